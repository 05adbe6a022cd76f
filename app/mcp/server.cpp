/*
 * Reads JSON-RPC requests a line at a time, checks them from the outside in and writes the
 * answers. serve_until_answer checks the line's size, its JSON, the envelope and the params, then
 * hands a valid request to dispatch, which checks the method, the handshake and a tool's
 * arguments. A bad request gets an error answer and serving goes on, except after an over-long
 * line. End of input and stream failures are thrown as ServerUnwind, so that they also leave a
 * running game. The boolean passed back up tells the caller whether the session's decision has
 * been answered.
 */
#include "app/mcp/server.h"

#include <utility>

#include "app/mcp/skill.h"
#include "app/mcp/wire/args.h"
#include "app/mcp/wire/tools.h"
#include "engine/core/json/write.h"

namespace app::mcp {

namespace {

constexpr std::string_view kLatestVersion = "2025-06-18";
constexpr std::string_view kVersions[] = {"2024-11-05", "2025-03-26", "2025-06-18"};

// An empty view counts as blank too, but the caller has already taken an empty line as the end of
// input.
bool blank(std::string_view line) {
    for (const char c : line) {
        if (c != '\t' && c != '\n' && c != '\f' && c != '\r' && c != ' ') return false;
    }
    return true;
}

// 7 and "a" are valid ids; 1.5, null and objects are not.
bool valid_id(const Value& id) {
    return id.is_string() || id.is_number_integer();
}

// The request's member `name`, or null when it has none.
const Value& member(const Value& object, const char* name) {
    // Static because a reference to it is returned. Otherwise the reference points into `object`
    // and is good only as long as that is.
    static const Value kNull;
    const auto it = object.find(name);
    return it == object.end() ? kNull : *it;
}

Value initialize_result(const Value& params) {
    // Stays the answer when the client names no version or one that is not listed. A listed one is
    // echoed: asking for "2024-11-05" gets "2024-11-05".
    std::string_view version = kLatestVersion;
    const Value& asked = member(params, "protocolVersion");
    if (asked.is_string()) {
        for (std::string_view known : kVersions) {
            if (engine::json::text(asked) == known) version = known;
        }
    }
    return Value{
        {"protocolVersion", version},
        {"capabilities", Value{{"tools", Value::object()}, {"resources", Value::object()}}},
        {"serverInfo", Value{{"name", "ks1"}, {"version", "0.1.0"}}},
        {"instructions", skill::document()}};
}

Value resources_list() {
    return Value{{"resources", Value::array({Value{{"uri", skill::kUri},
                                                   {"name", skill::kName},
                                                   {"mimeType", skill::kMimeType},
                                                   {"description", skill::kDescription}}})}};
}

// Answers one valid request with an id; true when a tools/call answered the decision.
bool dispatch(McpServer& server, const Value& id, std::string_view method, const Value& params,
              engine::play::PlaySession* session) {
    // Handled ahead of the handshake check, so a client may ping before it initializes.
    if (method == "ping") {
        result_response(server, id, Value::object());
        return false;
    }
    if (method == "initialize") {
        if (server.initialized) {
            error_response(server, id, -32600, "already initialized");
            return false;
        }
        Value result = initialize_result(params);
        server.initialized = true;
        result_response(server, id, std::move(result));
        return false;
    }
    // Everything below needs the handshake. Before it, even an unknown method gets this error and
    // not "unknown method".
    if (!server.initialized) {
        error_response(server, id, -32000, "initialize first");
        return false;
    }
    if (method == "tools/list") {
        result_response(server, id, Value{{"tools", wire::tools_list()}});
        return false;
    }
    if (method == "tools/call") {
        const Value& tools = wire::tools_list();
        // A missing name reads as null, which equals no name string, so the call ends as "unknown
        // tool".
        const Value& name = member(params, "name");
        const Value* entry = nullptr;
        for (const Value& tool : tools) {
            if (tool["name"] == name) {
                entry = &tool;
                break;
            }
        }
        if (entry == nullptr) {
            error_response(server, id, -32602, "unknown tool");
            return false;
        }
        const auto given = params.find("arguments");
        // A copy, because the number pass below works on it in place and the request is const.
        // That pass has to come before the schema check, so that the check and the tool see the
        // same arguments.
        Value arguments = given == params.end() ? Value::object() : *given;
        wire::integral_numbers_as_integers(arguments);
        if (!wire::args_match_schema(arguments, member(*entry, "inputSchema"))) {
            error_response(server, id, -32602, "invalid tool arguments");
            return false;
        }
        const ToolOutcome outcome =
            call_tool(server, engine::json::text((*entry)["name"]), arguments, id, session);
        // Just the two outcomes that carry data are written here. Answered leaves the call's
        // result for later, and Written has already sent its response. A game start does not come
        // back at all: it unwinds through this frame.
        if (const auto* value = std::get_if<outcome::Value>(&outcome)) {
            tool_result(server, id, value->value, false);
        } else if (const auto* failed = std::get_if<outcome::Failed>(&outcome)) {
            tool_result(server, id, Value{{"error", failed->text}}, true);
        }
        // True lets answer_decision return to the game. The other outcomes keep it reading
        // requests for the same decision.
        return std::holds_alternative<outcome::Answered>(outcome);
    }
    if (method == "resources/list") {
        result_response(server, id, resources_list());
        return false;
    }
    if (method == "resources/read") {
        const Value& uri = member(params, "uri");
        if (!uri.is_string() || engine::json::text(uri) != skill::kUri) {
            error_response(server, id, -32602, "unknown resource");
            return false;
        }
        result_response(server, id,
                        Value{{"contents", Value::array({Value{{"uri", skill::kUri},
                                                               {"mimeType", skill::kMimeType},
                                                               {"text", skill::document()}}})}});
        return false;
    }
    error_response(server, id, -32601, "unknown method");
    return false;
}

}  // namespace

void write_message(McpServer& server, const Value& message) {
    std::string text = engine::json::compact(message);
    text += '\n';
    // Flushed after each message, because the client may be waiting for this answer before it
    // sends more.
    auto written = server.output->write(text);
    if (written) written = server.output->flush();
    // Thrown and not returned, so that a failed write in the middle of a game's decision leaves
    // the game and reaches the serve loop.
    if (!written) throw ServerUnwind(ServerUnwind::StreamFailed{std::move(written.error())});
}

void result_response(McpServer& server, const Value& id, Value result) {
    write_message(server, Value{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void error_response(McpServer& server, const Value& id, std::int32_t code,
                    std::string_view message) {
    // A request whose id could not be read gets an answer without one: MCP's clients take an
    // id only as a string or a number, and drop a message whose id is null unread.
    Value answer{{"jsonrpc", "2.0"}};
    if (!id.is_null()) answer["id"] = id;
    answer["error"] = Value{{"code", code}, {"message", message}};
    write_message(server, answer);
}

void tool_result(McpServer& server, const Value& id, const Value& value, bool is_error) {
    tool_result_text(server, id, engine::json::compact(value), is_error);
}

void tool_result_text(McpServer& server, const Value& id, std::string text, bool is_error) {
    // The text is itself compact JSON when it comes from tool_result, so the value is encoded
    // twice: once here as a string and again with the whole message.
    Value content = Value{{"type", "text"}, {"text", std::move(text)}};
    result_response(server, id,
                    Value{{"content", Value::array({std::move(content)})}, {"isError", is_error}});
}

// False covers refused requests and notifications as well as handled ones, so callers call again.
// Blank lines and lines that do not parse are passed over inside the loop without returning.
bool serve_until_answer(McpServer& server, engine::play::PlaySession* session) {
    static const Value kNullId;
    for (;;) {
        std::string& line = server.line;
        // Asks for one byte more than the limit, so that a line at the limit can be told from a
        // longer one: 1048576 bytes pass, 1048577 fail the size test below.
        if (auto read = server.input->read_line(line, kMaxLineBytes + 1); !read) {
            throw ServerUnwind(ServerUnwind::StreamFailed{std::move(read.error())});
        }
        // A line keeps its newline, so a blank line still holds at least one character and an
        // empty string stands for the end of input.
        if (line.empty()) throw ServerUnwind(ServerUnwind::InputEnded{});
        if (line.size() > kMaxLineBytes) {
            error_response(server, kNullId, -32600, "request exceeds 1 MiB");
            // The rest of the over-long line is still unread and would be taken for the next
            // request, so serving ends once the error is sent.
            throw ServerUnwind(ServerUnwind::InputEnded{});
        }
        if (blank(line)) continue;

        auto parsed = engine::json::read(line, {.max_depth = kMaxRequestDepth});
        if (!parsed) {
            error_response(server, kNullId, -32700, "parse error");
            continue;
        }
        const Value& request = *parsed;
        // An id that can be read goes with every answer, errors included.
        const bool is_object = request.is_object();
        const bool has_id = is_object && request.contains("id");
        const Value& id = has_id ? request["id"] : kNullId;
        // An id such as 1.5 is present but unusable: the request is refused below, and the answer
        // goes out without an id.
        const Value& echo = valid_id(id) ? id : kNullId;

        // A missing id is allowed, but one that is present must be valid. So "id": null is refused
        // here and not mistaken for a notification.
        const bool valid = is_object && member(request, "jsonrpc") == "2.0" &&
                           member(request, "method").is_string() && (!has_id || valid_id(id));
        if (!valid) {
            error_response(server, echo, -32600, "invalid JSON-RPC request");
            return false;
        }
        if (!has_id) return false;  // a notification: no answer, no effect

        const auto given = request.find("params");
        // Missing params count as an empty object. An explicit null or an array does not, and is
        // refused by the next test.
        const Value params = given == request.end() ? Value::object() : *given;
        if (!params.is_object()) {
            error_response(server, id, -32602, "params must be an object");
            return false;
        }
        return dispatch(server, id, engine::json::text(request["method"]), params, session);
    }
}

}  // namespace app::mcp
