#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/mcp/server.h"

namespace {

// One request served in memory, again and again.
void serve_one(benchmark::State& state, const std::string& line) {
    auto reader = std::make_unique<app::mcp::TextLineReader>(line);
    auto writer = std::make_unique<app::mcp::TextWriter>();
    app::mcp::TextLineReader* in = reader.get();
    app::mcp::TextWriter* out = writer.get();
    app::mcp::McpServer server("g", "e", std::move(reader), std::move(writer));
    server.initialized = true;
    for (auto _ : state) {
        in->rewind();
        out->text.clear();
        benchmark::DoNotOptimize(app::mcp::serve_until_answer(server, nullptr));
    }
    state.counters["answer_bytes"] = static_cast<double>(out->text.size());
}

}  // namespace

// A tools/call with arguments checked against the choose schema (the tool itself answers at
// once without a game).
static void BM_McpServeToolsCall(benchmark::State& state) {
    serve_one(state, R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"choose",)"
                     R"("arguments":{"decision":"d:12","pick":{"row":"r3","qty":2}}}})"
                     "\n");
}
BENCHMARK(BM_McpServeToolsCall);

static void BM_McpServeToolsList(benchmark::State& state) {
    serve_one(state, "{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"tools/list\"}\n");
}
BENCHMARK(BM_McpServeToolsList);
