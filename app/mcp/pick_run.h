#pragma once

// Pick runs: choose answers the pending decision with one pick, choose_until with a list of
// picks that stops early on what the player watches for. The result of a run is written at a
// later decision, by continue_pick_run from the session's answer hook.

#include <string_view>

#include "app/mcp/server.h"
#include "engine/core/result.h"
#include "engine/play/decision.h"
#include "engine/play/journal.h"
#include "engine/play/session.h"

namespace app::mcp {

inline constexpr std::string_view kBadPick =
    "pick must be an offered id, text, signed integer or {row,qty}";

// An answer to `decision`: the id copied, the pick moved.
engine::play::Answer keyed_value_new(std::string_view decision, engine::play::Pick pick);

// A client's pick read against the pending decision, or kBadPick.
engine::Result<engine::play::Pick> parse_pick(const Value& pick,
                                              const engine::play::Decision& decision);

// The choose and choose_until tools at the pending decision.
ToolOutcome choose(McpServer& server, engine::play::PlaySession& session, const Value& id,
                   const Value& arguments);
ToolOutcome choose_until(McpServer& server, engine::play::PlaySession& session, const Value& id,
                         const Value& arguments);

// Continues the pending run at the session's new decision: true when it applied the next pick,
// false when there was no run or it ended (its result written).
bool continue_pick_run(McpServer& server, engine::play::PlaySession& session);

// The observation at the session's pending decision; null without one.
Value observe_pending(McpServer& server, const engine::play::PlaySession& session);

}  // namespace app::mcp
