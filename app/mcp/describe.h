#pragma once

// The JSON forms the MCP tools, bug reports and route runs show of the play session: the pending
// decision, recorded picks, the answer journal, the time grants of a pick run and stored
// snapshots. Members keep a fixed order and are always present: an absent value is null, an
// empty list []. Integers are JSON integers (signed 16-bit coordinates keep their sign); no
// member is a float. None of these can fail.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "engine/core/json/read.h"
#include "engine/play/decision.h"
#include "engine/play/journal.h"
#include "engine/play/session.h"

namespace app::mcp {

using engine::json::Value;

// {"id", "kind", "prompt", "default", "state", "options", "list", "input", "time", "movement",
// "context"}: a projection of a copy of `decision` (the pending one, as callers pass it).
Value decision_json(const engine::play::Decision& decision);
// compact(decision_json(decision)), the movement's cells written straight into the text.
std::string decision_text(const engine::play::Decision& decision);
// The compact text of the object `object` with {"decision": decision_text or null} put before
// its members.
std::string with_decision_text(const engine::play::Decision* decision, const Value& object);

// Append one {"id", "label", "enabled"} per option, and one {"id", "label", "enabled", "price",
// "limit", "qty", "min_qty"} per row, in order, to the array `out`.
void options_json(Value& out, std::span<const engine::play::OptionView> options);
void rows_json(Value& out, std::span<const engine::play::RowView> rows);

// An option id and a text answer as their string (the two look alike), a number as a signed
// integer, a row pick as {"row", "qty"}.
Value pick_to_value(const engine::play::Pick& pick);

// {"hash_version", "entries"}: the journal since the replay root, oldest first.
Value trace_answer(const engine::play::Journal& journal);

// One {"decision", "pick", "before", "after", "label_hash", "grant": {"requested", "used",
// "remaining"}} per entry, in order.
Value trace_entries_json(std::span<const engine::play::JournalEntry> entries);

// {"decision", "requested", "used", "remaining"} for each entry after the first `journal_start`
// ones (those existed before the pick run began).
Value grants_json(std::span<const engine::play::JournalEntry> entries, std::size_t journal_start);

// What a pick at `decision` may be, in words: its enabled option ids, and the forms its list,
// text, time or movement part takes ("this decision accepts ...").
std::string accepted_picks(const engine::play::Decision& decision);

// {"id", "name", "created", "build", "at": {"decision", "state"}} of a stored snapshot.
Value snapshot_list_json(const engine::play::Snapshot& snapshot);

}  // namespace app::mcp
