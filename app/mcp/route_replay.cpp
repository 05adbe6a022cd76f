/*
 * Builds the snapshot of a recorded run in three stages, each of which returns its failure at
 * once: the records become journal entries, the decision id becomes a sequence number, and the
 * assembled snapshot is checked as a whole.
 */
#include "app/mcp/route_replay.h"

#include <string>

#include "app/mcp/route.h"
#include "engine/play/replay.h"
#include "ks1/build_info.h"

namespace app::mcp::route {

engine::Result<engine::play::Snapshot> snapshot_from_trace(const engine::play::Root& root,
                                                           std::span<const trace::Record> records,
                                                           std::string_view decision,
                                                           std::string_view state) {
    engine::play::Journal journal;
    journal.entries.reserve(records.size());
    for (const trace::Record& record : records) {
        auto entry = trace::record_to_entry(record);
        if (!entry) return engine::fail(std::move(entry.error()));
        journal.entries.push_back(std::move(*entry));
    }
    // The fault is read only when no number came back: a prefix fault blames the decision id,
    // other faults the number in it.
    IdFault fault{};
    const auto sequence = decision_number(decision, &fault);
    if (!sequence) {
        return engine::fail(fault == IdFault::Prefix ? "invalid trace decision"
                                                     : "invalid trace sequence");
    }
    engine::play::Snapshot snapshot{
        "replay",           "Replay",           "",       std::string(ks1::kBuildId), root,
        std::move(journal), std::string(state), *sequence};
    // The check needs the finished snapshot, so it runs last. The local journal has been moved
    // from by now and must not be read again.
    if (auto ok = engine::replay::validate_journal(snapshot); !ok)
        return engine::fail(std::move(ok.error()));
    return snapshot;
}

}  // namespace app::mcp::route
