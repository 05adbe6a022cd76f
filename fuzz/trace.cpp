// Decision traces: verified into branches, whose records write and read back the same and turn
// into replay snapshots or a refusal.
#include <string_view>

#include "app/mcp/route_replay.h"
#include "app/mcp/trace.h"
#include "engine/core/json/write.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace trace = app::mcp::trace;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto verified = trace::verify_trace_text(text);
    // A refused trace is an ordinary outcome; the requirements below hold only for records of an
    // accepted one.
    if (!verified) return 0;
    const engine::play::Root root{"s:0123456789abcdef", std::nullopt, std::nullopt, 0,
                                  engine::play::RootKind::NewGame};
    for (const trace::TraceBranch& branch : verified->branches) {
        for (const trace::Record& record : branch.entries) {
            // The record makes a full trip through compact JSON text, not just through a value in
            // memory, so a fault in the writer, the reader or the record's own conversion shows up
            // here.
            auto doc = engine::json::read_document(
                engine::json::compact(trace::record_to_json(record)), {.max_depth = 128});
            fuzz::require(doc.has_value());
            auto again = trace::read_record(engine::json::root(*doc));
            // Comparing with the original catches a field that is lost or altered on the way even
            // when the text reads back without error.
            fuzz::require(again.has_value() && trace::same_record(*again, record));
            (void)trace::record_to_entry(record);
        }
        (void)app::mcp::route::snapshot_from_trace(root, branch.entries, branch.boundary.decision,
                                                   branch.boundary.state);
    }
    return 0;
}
