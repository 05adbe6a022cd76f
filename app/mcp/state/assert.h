#pragma once

// Route assertions: the small observation of fourteen keys that a route's checks are answered
// against, and the match of an assertion object with it, term by term in the file's order.

#include <map>
#include <string>

#include "app/mcp/host/shared_view.h"
#include "engine/core/json/read.h"
#include "engine/core/result.h"
#include "engine/play/decision.h"

namespace app::mcp::route {

using engine::json::Value;

// The assertion observation of the latest snapshot and the latest registered decision (none
// before the first); "expected game state; seen no observation" without a snapshot and
// "expected game state; seen no party observation" with a party block of 252 bytes or fewer.
engine::Result<Value> build_observation(const SharedView& view,
                                        const engine::play::Decision* decision);

// Matches `assertion` against `current`. `before_pick` is the observation taken just before the
// step's pick (for {"cell": {"changed": true}}), `snapshots` the observations kept at the named
// snapshots (for {"clock_days": {"since", "delta"}}). The first failing term gives
// "<key>: expected <value>, seen <value>" in compact JSON.
engine::Result<void> match_assert(const Value& assertion, const Value& current,
                                  const Value* before_pick,
                                  const std::map<std::string, Value>& snapshots);

}  // namespace app::mcp::route
