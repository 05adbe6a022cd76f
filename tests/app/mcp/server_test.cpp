/*
 * Runs an MCP server wholly in memory: request lines go in as text, and the answer lines it writes
 * are checked. Small builders make the requests and the expected answers, so a case reads as a
 * session from first line to last. Nearly all tests go through serve_text, which runs a session to
 * its end and keeps both the outcome and the output; the last test steps a server by hand, one
 * request per call. Most answers are compared as exact text, so key order, spacing and wording in
 * the server's output all count.
 */
#include "app/mcp/server.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/mcp/serve.h"
#include "app/mcp/skill.h"
#include "engine/core/json/read.h"
#include "engine/core/json/write.h"

namespace {

using engine::json::Value;

// How a session ended together with what it wrote. Both are needed because a failed write ends the
// session with an error but leaves the earlier answers in the output.
struct Served {
    engine::Result<void> ended;
    std::string out;
};

// Serves `input` in memory until it ends; the writer fails once `fail_after` bytes are out.
Served serve_text(std::string input, std::size_t fail_after = std::string::npos) {
    // The server takes over the writer, so the raw pointer taken before the move is the only way
    // back to its text. It may be read while `server` is alive, which here lasts to the end of the
    // function.
    auto writer = std::make_unique<app::mcp::TextWriter>(fail_after);
    app::mcp::TextWriter* out = writer.get();
    auto server = std::make_shared<engine::ExclusiveCell<app::mcp::McpServer>>(
        std::in_place, "games", "exe", std::make_unique<app::mcp::TextLineReader>(std::move(input)),
        std::move(writer));
    // The session has to run before its text can be copied, so `out` starts empty and is filled
    // once serve has returned.
    Served served{app::mcp::serve(server), {}};
    served.out = out->text;
    return served;
}

// `id` and `params` are pasted in as raw JSON, so a string id brings its own quotes, as in
// "\"s\"", and a wrong kind of value can be sent on purpose. `method` is quoted here but not
// escaped. Empty `params` leaves the key out, which is a different request from one with "null" or
// "{}".
std::string request(const std::string& id, const std::string& method,
                    const std::string& params = "") {
    std::string line = R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + "\"";
    if (!params.empty()) line += R"(,"params":)" + params;
    return line + "}\n";
}

// Takes id 0, which leaves 1 and up to the cases. It has no params, so the answer carries the
// version the server gives when none is asked for.
const std::string kInit = request("0", "initialize");
// The document goes through compact, which quotes it and escapes its line ends; the answer
// therefore stays on one line and its only real newline is the last byte.
const std::string kInitAnswer =
    "{\"jsonrpc\":\"2.0\",\"id\":0,\"result\":{\"protocolVersion\":\"2025-06-18\","
    "\"capabilities\":{\"tools\":{},\"resources\":{}},\"serverInfo\":{\"name\":\"ks1\","
    "\"version\":\"0.1.0\"},\"instructions\":" +
    engine::json::compact(Value(std::string(app::mcp::skill::document()))) + "}}\n";

// An error answer; "null" for a request whose id could not be read, which the answer leaves out.
std::string error(const std::string& id, int code, const std::string& message) {
    const std::string with_id = id == "null" ? std::string() : R"("id":)" + id + ",";
    // Doubled braces are how fmt writes a literal one, so the four at the end close the error
    // object and the answer. `message` goes in unescaped and must hold no quotes or backslashes.
    return fmt::format(R"({{"jsonrpc":"2.0",{}"error":{{"code":{},"message":"{}"}}}})", with_id,
                       code, message) +
           "\n";
}

// `value` is raw JSON too: result("1", "{}") is the answer to a ping with id 1, 37 bytes with its
// newline.
std::string result(const std::string& id, const std::string& value) {
    return fmt::format(R"({{"jsonrpc":"2.0","id":{},"result":{}}})", id, value) + "\n";
}

// A tool that fails still answers with a result, marked by isError, and not with a JSON-RPC error.
// The text is itself JSON, {"error":"..."}, held in a string, which is why its quotes are written
// with backslashes. `text` is not escaped here.
std::string tool_error(const std::string& id, const std::string& text) {
    return result(id, R"({"content":[{"type":"text","text":"{\"error\":\")" + text +
                          R"(\"}"}],"isError":true})");
}

// Each case is a whole session: the lines in and exactly the lines out.
TEST(McpServer, TranscriptsAnswerEveryRequestOnce) {
    // `what` is only the label shown when a case fails; `in` and `out` hold every line of the
    // session, newlines included.
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    // Put after a bad line, this request shows by its answer that the session went on.
    const std::string ping = request("1", "ping");
    // A line that does not parse gives -32700, and one that parses but is no valid request gives
    // -32600. Before initialize, even an unknown method gets -32000, so that check comes first.
    // The nesting row counts the request object as level one: 127 arrays inside it make 128 and
    // pass, 128 make 129 and fail. The long ids are the ends of the unsigned and signed 64-bit
    // ranges. The NUL is added as a char, because a literal turned into a string would be cut at
    // it.
    const std::vector<Case> cases = {
        {"blank lines are dropped", "\r\n \t \n\f\f\n\n" + ping, result("1", "{}")},
        {"non-objects are invalid, batches too",
         "[]\n3\n[" + ping.substr(0, ping.size() - 1) + "]\n",
         error("null", -32600, "invalid JSON-RPC request") +
             error("null", -32600, "invalid JSON-RPC request") +
             error("null", -32600, "invalid JSON-RPC request")},
        {"ids of other kinds are invalid and not echoed",
         R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})"
         "\n"
         R"({"jsonrpc":"2.0","id":null,"method":"ping"})"
         "\n"
         R"({"jsonrpc":"2.0","id":true,"method":"ping"})"
         "\n"
         R"({"jsonrpc":"2.0","id":1e0,"method":"ping"})"
         "\n"
         R"({"jsonrpc":"2.0","id":[1],"method":"ping"})"
         "\n",
         error("null", -32600, "invalid JSON-RPC request") +
             error("null", -32600, "invalid JSON-RPC request") +
             error("null", -32600, "invalid JSON-RPC request") +
             error("null", -32600, "invalid JSON-RPC request") +
             error("null", -32600, "invalid JSON-RPC request")},
        {"readable ids are echoed exactly, in errors too",
         request("-7", "ping") + request("\"s\"", "ping") +
             request("18446744073709551615", "ping") +
             R"({"jsonrpc":"1.0","id":5,"method":"ping"})"
             "\n"
             R"({"jsonrpc":"2.0","id":"m","method":7})"
             "\n"
             R"({"id":-9223372036854775808,"method":"ping"})"
             "\n",
         result("-7", "{}") + result("\"s\"", "{}") + result("18446744073709551615", "{}") +
             error("5", -32600, "invalid JSON-RPC request") +
             error("\"m\"", -32600, "invalid JSON-RPC request") +
             error("-9223372036854775808", -32600, "invalid JSON-RPC request")},
        {"notifications get no answer before and after initialize",
         R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
         "\n"
         R"({"jsonrpc":"2.0","method":"initialize"})"
         "\n" +
             kInit +
             R"({"jsonrpc":"2.0","method":"tools/list","params":3})"
             "\n" +
             ping,
         kInitAnswer + result("1", "{}")},
        {"only ping and initialize before initialize",
         ping + request("2", "tools/list") + request("3", "resources/list") +
             request("4", "nothing") + kInit + request("5", "initialize"),
         result("1", "{}") + error("2", -32000, "initialize first") +
             error("3", -32000, "initialize first") + error("4", -32000, "initialize first") +
             kInitAnswer + error("5", -32600, "already initialized")},
        {"params must be objects, even for ping",
         request("1", "ping", "null") + request("2", "ping", "[]") +
             request("3", "initialize", "\"x\""),
         error("1", -32602, "params must be an object") +
             error("2", -32602, "params must be an object") +
             error("3", -32602, "params must be an object")},
        {"methods compare exactly",
         kInit + request("1", "Ping") + request("2", "tools/list ") + request("3", "x"),
         kInitAnswer + error("1", -32601, "unknown method") + error("2", -32601, "unknown method") +
             error("3", -32601, "unknown method")},
        {"tools/call refusals",
         kInit + request("1", "tools/call", R"({"name":"nope"})") +
             request("2", "tools/call", "{}") + request("3", "tools/call", R"({"name":1})") +
             request("4", "tools/call", R"({"name":"state","arguments":{"x":1}})") +
             request("5", "tools/call", R"({"name":"choose"})") +
             request("6", "tools/call", R"({"name":"state","arguments":null})"),
         kInitAnswer + error("1", -32602, "unknown tool") + error("2", -32602, "unknown tool") +
             error("3", -32602, "unknown tool") + error("4", -32602, "invalid tool arguments") +
             error("5", -32602, "invalid tool arguments") +
             error("6", -32602, "invalid tool arguments")},
        {"tool errors are tool results",
         kInit + request("1", "tools/call", R"({"name":"state"})") +
             request("2", "tools/call", R"({"name":"game_new","arguments":{}})"),
         kInitAnswer + tool_error("1", "no active game; call game_new or game_load") +
             tool_error("2", "gamefiles A0.PIC: No such file or directory")},
        {"resources",
         kInit + request("1", "resources/list") +
             request("2", "resources/read", R"({"uri":"skill://other"})") +
             request("3", "resources/read") +
             request("4", "resources/read", R"({"uri":["skill://ks1-play"]})"),
         kInitAnswer +
             result("1", R"({"resources":[{"uri":"skill://ks1-play","name":"KS1 play skill",)"
                         R"("mimeType":"text/markdown",)"
                         R"("description":"Read before the first gameplay decision."}]})") +
             error("2", -32602, "unknown resource") + error("3", -32602, "unknown resource") +
             error("4", -32602, "unknown resource")},
        {"unreadable lines: two values, a form feed after, a BOM, a repeated key, bad UTF-8",
         R"({"jsonrpc":"2.0","id":1,"method":"ping"} {})"
         "\n"
         R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
         "\f\n"
         "\xEF\xBB\xBF"
         R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
         "\n"
         R"({"jsonrpc":"2.0","id":1,"id":2,"method":"ping"})"
         "\n"
         "{\"jsonrpc\":\"2.0\",\"id\":\"\xC3\",\"method\":\"ping\"}\n" +
             ping,
         error("null", -32700, "parse error") + error("null", -32700, "parse error") +
             error("null", -32700, "parse error") + error("null", -32700, "parse error") +
             error("null", -32700, "parse error") + result("1", "{}")},
        {"a NUL byte and garbage after a request",
         std::string(R"({"jsonrpc":"2.0","id":31,"method":"ping"})") + '\0' + "garbage\n" + ping,
         error("null", -32700, "parse error") + result("1", "{}")},
        {"nesting up to 128 levels",
         R"({"jsonrpc":"2.0","id":1,"method":"ping","x":)" + std::string(127, '[') +
             std::string(127, ']') + "}\n" + R"({"jsonrpc":"2.0","id":2,"method":"ping","x":)" +
             std::string(128, '[') + std::string(128, ']') + "}\n",
         result("1", "{}") + error("null", -32700, "parse error")},
        {"a last line without its newline is read",
         "{\"jsonrpc\":\"2.0\",\"id\":9,\"method\":\"ping\"}", result("9", "{}")},
    };
    // Every row gets a server of its own, so having been initialized does not carry over to the
    // next row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Served served = serve_text(c.in);
        // Refused lines do not count as a failure of the session: running out of input is a normal
        // end.
        EXPECT_TRUE(served.ended.has_value());
        // Comparing the whole output also shows that blank lines and notifications wrote nothing
        // at all.
        EXPECT_EQ(served.out, c.out);
    }
}

// The three listed versions come back as asked for. An unknown one, a number in place of a string
// and a missing key all fall back to 2025-06-18, and none of them is refused.
TEST(McpServer, ProtocolVersions) {
    struct Case {
        std::string params;
        std::string version;
    };
    const std::vector<Case> cases = {
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"2025-03-26"})", "2025-03-26"},
        {R"({"protocolVersion":"2025-06-18"})", "2025-06-18"},
        {R"({"protocolVersion":"2099-01-01"})", "2025-06-18"},
        {R"({"protocolVersion":20241105})", "2025-06-18"},
        {"{}", "2025-06-18"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const Served served = serve_text(request("1", "initialize", c.params));
        // The output is a single answer line, read with its newline still on it.
        const auto answer = engine::json::read(served.out);
        ASSERT_TRUE(answer.has_value()) << answer.error();
        EXPECT_EQ((*answer)["result"]["protocolVersion"], c.version);
    }
}

// The instructions and the resource are the same document, carriage returns kept and written
// as escapes.
TEST(McpServer, InstructionsAreTheSkillDocument) {
    const Served served =
        serve_text(kInit + request("1", "resources/read", R"({"uri":"skill://ks1-play"})"));
    // An answer takes one line, so the first newline parts the initialize answer from the resource
    // answer.
    const std::size_t first = served.out.find('\n');
    // This has to stop the test: with npos, first + 1 would wrap to 0 and the whole output would
    // be read as the second answer.
    ASSERT_NE(first, std::string::npos);
    // The document's line ends must show up as the four characters of the escapes, while a real
    // carriage return anywhere in the output fails the next check.
    EXPECT_NE(served.out.find("\\r\\n"), std::string::npos);
    EXPECT_EQ(served.out.find('\r'), std::string::npos);
    const auto init = engine::json::read(served.out.substr(0, first + 1));
    const auto read = engine::json::read(served.out.substr(first + 1));
    ASSERT_TRUE(init.has_value() && read.has_value());
    const std::string doc(app::mcp::skill::document());
    EXPECT_EQ((*init)["result"]["instructions"], doc);
    // Both sides go through compact, so the written text is compared and a difference shows as two
    // readable strings.
    EXPECT_EQ(
        engine::json::compact((*read)["result"]),
        engine::json::compact(Value{{"contents", Value::array({Value{{"uri", "skill://ks1-play"},
                                                                     {"mimeType", "text/markdown"},
                                                                     {"text", doc}}})}}));
    EXPECT_TRUE(doc.starts_with("---\r\nname: ks1-play\r\ndescription: "));
    EXPECT_NE(doc.find("\r\n# Play Kestrion 1\r\n"), std::string::npos);
    EXPECT_TRUE(doc.ends_with("\r\n"));
    // The document's fixed shape: its size, its lines, each ended by CR LF, and its ten sections
    // in their order.
    EXPECT_EQ(doc.size(), 10516u);
    std::vector<std::string> sections;
    std::size_t lines = 0;
    // `at` is the start of the current line and `lines` counts the finished ones. The loop reaches
    // doc.size() exactly when the last line ends in CR LF; a tail without it finds no end and
    // stops at the ASSERT.
    for (std::size_t at = 0; at < doc.size(); ++lines) {
        const std::size_t end = doc.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = doc.substr(at, end - at);
        // The pair that ends the line is already cut off, so a CR or LF found here is a lone one
        // inside the line.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        // The space in the prefix keeps deeper headings out: "### x" has a third # where the space
        // should be. substr(3) then drops the marker and leaves the title.
        if (line.starts_with("## ")) sections.push_back(line.substr(3));
        at = end + 2;
    }
    EXPECT_EQ(lines, 127u);
    EXPECT_EQ(sections, (std::vector<std::string>{
                            "Decision kinds", "Tool arguments", "At each decision", "Creation",
                            "Ground and starport (the town equivalent)", "Flight and jumps (space)",
                            "Camp / rest equivalents", "Combat (remake squad turns, the default)",
                            "The plot (Journal order)", "Basis"}));
}

// 1,048,576 bytes with the newline are a request; one more byte ends the session after the
// error, and what follows is never read.
TEST(McpServer, LineLimit) {
    const std::string head = R"({"jsonrpc":"2.0","id":1,"method":"ping"})";
    // Spaces after the value are valid JSON white space, so only the length changes and not the
    // request. `head` has 40 bytes, so 1048535 spaces and the newline bring the line to 1048576.
    const std::string fits = head + std::string(1048576 - head.size() - 1, ' ') + "\n";
    ASSERT_EQ(fits.size(), 1048576u);
    EXPECT_EQ(serve_text(fits + request("2", "ping")).out, result("1", "{}") + result("2", "{}"));

    // One space more than in `fits`, so the newline is byte 1048577.
    const std::string over = head + std::string(1048576 - head.size(), ' ') + "\n";
    const Served served = serve_text(over + request("2", "ping"));
    // Going over the limit is reported to the client as an error answer, yet the session itself
    // ends without an error. The missing answer to request 2 shows that reading stopped.
    EXPECT_TRUE(served.ended.has_value());
    EXPECT_EQ(served.out, error("null", -32600, "request exceeds 1 MiB"));
}

TEST(McpServer, AFailedWriteEndsTheSessionWithItsText) {
    // The first answer is 37 bytes and fits in the limit of 40; the second would bring the total
    // to 74, so its write fails.
    const Served served = serve_text(request("1", "ping") + request("2", "ping"), 40);
    ASSERT_FALSE(served.ended.has_value());
    EXPECT_EQ(served.ended.error(), "mcp: writing standard output: Broken pipe");
    // Nothing of the second answer is kept, not even the three bytes that were still left.
    EXPECT_EQ(served.out, result("1", "{}"));
}

// One call handles one request; blank lines and parse errors do not count.
TEST(McpServer, OneServeCallHandlesOneRequest) {
    // As in serve_text, the pointer is taken before the server owns the writer. Here it is read
    // between calls, to see what each call has written.
    auto writer = std::make_unique<app::mcp::TextWriter>();
    app::mcp::TextWriter* out = writer.get();
    app::mcp::McpServer server("g", "e",
                               std::make_unique<app::mcp::TextLineReader>(
                                   "\n{x\n" + request("1", "ping") + request("2", "ping")),
                               std::move(writer));
    // This call passes over the blank line, answers the broken `{x` with a parse error, and
    // returns only after it has answered request 1.
    EXPECT_FALSE(app::mcp::serve_until_answer(server, nullptr));
    // Checked before the next call, so it also shows that request 2 has not been answered yet.
    EXPECT_EQ(out->text, error("null", -32700, "parse error") + result("1", "{}"));
    EXPECT_FALSE(app::mcp::serve_until_answer(server, nullptr));
    // The input is used up by now, and its end leaves the function as a thrown ServerUnwind, not
    // as a return value.
    EXPECT_THROW(app::mcp::serve_until_answer(server, nullptr), app::mcp::ServerUnwind);
}

}  // namespace
