#pragma once

// A recorded run as the play session replays it: an in-memory snapshot at a given decision whose
// journal holds one entry per trace record, validated before anyone replays it.

#include <span>
#include <string_view>

#include "app/mcp/trace.h"
#include "engine/core/result.h"
#include "engine/play/journal.h"

namespace app::mcp::route {

// Id "replay", name "Replay", no creation text, this build; the records converted in order
// (the first conversion error ends it), then "invalid trace decision" for an id that does not
// begin with "d:", "invalid trace sequence" for a number that does not read, then the journal
// validation's own text.
engine::Result<engine::play::Snapshot> snapshot_from_trace(const engine::play::Root& root,
                                                           std::span<const trace::Record> records,
                                                           std::string_view decision,
                                                           std::string_view state);

}  // namespace app::mcp::route
