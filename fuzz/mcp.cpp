// MCP request lines and the JSON reader: the input is served as the lines of a session, and
// read as one JSON document.
#include <memory>
#include <string>
#include <string_view>

#include "app/mcp/serve.h"
#include "engine/core/json/read.h"
#include "engine/core/json/record.h"
#include "engine/core/json/write.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Every answer is one well-formed JSON-RPC message on its own line.
    auto writer = std::make_unique<app::mcp::TextWriter>();
    app::mcp::TextWriter* out = writer.get();
    auto server = std::make_shared<engine::ExclusiveCell<app::mcp::McpServer>>(
        std::in_place, "g", "e", std::make_unique<app::mcp::TextLineReader>(text),
        std::move(writer));
    fuzz::require(app::mcp::serve(server).has_value());
    std::string_view rest = out->text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        fuzz::require(end != std::string_view::npos);
        const auto message = engine::json::read(rest.substr(0, end));
        fuzz::require(message.has_value() && message->is_object() &&
                      (*message)["jsonrpc"] == "2.0");
        rest.remove_prefix(end + 1);
    }

    // A document that reads writes back to text that reads the same, and every value of it
    // has its place.
    if (auto doc = engine::json::read_document(text)) {
        const std::string once = engine::json::compact(doc->value);
        const auto again = engine::json::read(once, {.max_depth = 128});
        fuzz::require(again.has_value() && engine::json::compact(*again) == once);
        fuzz::require(doc->marks.size() >= 1 && doc->marks[0].span == doc->marks.size());
        (void)engine::json::root(*doc).fault("x");
    }
    return 0;
}
