#pragma once

// What the pick runs and the help and journal tools make of state observations: the change
// events between two observations, the place summary, and the two tool answers. None of them
// changes any state.

#include <set>
#include <string>
#include <vector>

#include "app/mcp/host/shared_view.h"
#include "app/ovrel/journal.h"
#include "engine/core/json/read.h"
#include "engine/core/result.h"
#include "engine/play/decision.h"

namespace app::mcp::state {

using engine::json::Value;

// The change events from `before` to `after`, in the order program, moved, money, time,
// per-member money (matched by "slot"), encounter start and end, messages. A missing key reads
// as null; values compare as JSON values, objects whatever their key order.
std::vector<Value> diff_states(const Value& before, const Value& after);

// [program, position.system, position.area, position.level], null where missing.
Value location_summary(const Value& observation);

// {"ref", "text": the help text of the observed scene}; "no observed screen" before the first
// snapshot.
engine::Result<Value> help_answer(const engine::play::Decision& decision, const SharedView& view);

// {"ref", "entries": journal_entries of the shared table and the view's unlocked ids}.
Value journal_answer(const engine::play::Decision& decision, const SharedView& view);

// One object per table entry in table order: {"id", "unlocked": true, "text", "source",
// "candidate"} when unlocked, else {"id", "unlocked": false}. "candidate" is whether the unlock
// condition mentions "candidate" in any letter case.
Value journal_entries(const std::vector<journal::JournalEntry>& table,
                      const std::set<std::string>& unlocked);

}  // namespace app::mcp::state
