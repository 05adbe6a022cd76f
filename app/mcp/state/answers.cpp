/*
 * Turns observations of the game into the JSON that the tools send back. diff_states runs a fixed
 * series of comparisons that append to one list, so the order of its calls is the order of the
 * events. Lookups go through member(), whose null for anything absent lets nested keys be read
 * without a test at each level. The help and journal answers both carry the decision's state hash
 * as "ref", which ties them to the decision they were made for.
 */
#include "app/mcp/state/answers.h"

#include <algorithm>
#include <string_view>

#include "app/ovrel/help.h"
#include "engine/core/json/equal.h"

namespace app::mcp::state {

namespace {

// Accepts a value that is not an object, so calls can be chained: with "ship" missing, looking up
// "flight" and then "encounter" gives null each time. The null is static because a reference to it
// is returned.
const Value& member(const Value& object, std::string_view key) {
    static const Value kNull;
    if (!object.is_object()) return kNull;
    const auto it = object.find(key);
    return it == object.end() ? kNull : *it;
}

void before_after(std::vector<Value>& events, std::string_view type, const Value& before,
                  const Value& after, std::string_view key) {
    const Value& b = member(before, key);
    const Value& a = member(after, key);
    // A key that appears counts as a change: missing before and 50 after gives "before" null and
    // "after" 50. Missing on one side and null on the other are equal and give no event.
    if (engine::json::equal(b, a)) return;
    Value event = Value::object();
    event["type"] = type;
    event["before"] = b;
    event["after"] = a;
    events.push_back(std::move(event));
}

bool in_encounter(const Value& observation) {
    if (!member(observation, "combat").is_null()) return true;
    const Value& encounter = member(member(member(observation, "ship"), "flight"), "encounter");
    // An encounter number counts from 0 up; -1, null and a missing key mean none. The unsigned
    // test comes first, so that a value too large for int64 is not converted and read as negative.
    return encounter.is_number_unsigned() ||
           (encounter.is_number_integer() && encounter.get<std::int64_t>() >= 0);
}

// Reordering the party gives no events, because members are paired by slot and not by place in the
// array. With slot 0 going from 100 to 80 credits while slot 1 joins with 50, the one event is
// slot 0, 100 to 80.
void member_money(std::vector<Value>& events, const Value& before, const Value& after) {
    const Value& old_party = member(before, "party");
    const Value& new_party = member(after, "party");
    if (!old_party.is_array() || !new_party.is_array()) return;
    for (const Value& m : new_party) {
        const Value& slot = member(m, "slot");
        const auto partner = std::ranges::find_if(old_party, [&](const Value& o) {
            return engine::json::equal(member(o, "slot"), slot);
        });
        // A member who has just joined has no earlier amount to compare. One who left is not
        // visited, since the loop runs over the new party.
        if (partner == old_party.end()) continue;
        const Value& was = member(*partner, "credits");
        const Value& now = member(m, "credits");
        if (engine::json::equal(was, now)) continue;
        Value event = Value::object();
        event["type"] = "money";
        event["slot"] = slot;
        event["before"] = was;
        event["after"] = now;
        events.push_back(std::move(event));
    }
}

Value typed(std::string_view type) {
    Value event = Value::object();
    event["type"] = type;
    return event;
}

}  // namespace

std::vector<Value> diff_states(const Value& before, const Value& after) {
    std::vector<Value> events;
    before_after(events, "program", before, after, "program");
    before_after(events, "moved", before, after, "position");
    before_after(events, "money", before, after, "credits");
    before_after(events, "time", before, after, "time");
    member_money(events, before, after);
    // Only a crossing gives an event. Going from a flight encounter into combat leaves both values
    // true, so it neither ends nor starts one.
    const bool was = in_encounter(before);
    const bool is = in_encounter(after);
    if (is && !was) events.push_back(typed("encounter_start"));
    if (was && !is) events.push_back(typed("encounter_end"));
    const Value& messages = member(after, "messages");
    if (!engine::json::equal(member(before, "messages"), messages)) {
        Value event = typed("messages");
        // Carries the whole new value of "messages", not just what was added since the last
        // observation.
        event["text"] = messages;
        events.push_back(std::move(event));
    }
    return events;
}

Value location_summary(const Value& observation) {
    const Value& position = member(observation, "position");
    return Value::array({member(observation, "program"), member(position, "system"),
                         member(position, "area"), member(position, "level")});
}

engine::Result<Value> help_answer(const engine::play::Decision& decision, const SharedView& view) {
    if (!view.snapshot) return engine::fail("no observed screen");
    Value answer = Value::object();
    answer["ref"] = decision.state_hash;
    answer["text"] = help::help_text(view.snapshot->scene, &decision);
    return answer;
}

Value journal_entries(const std::vector<journal::JournalEntry>& table,
                      const std::set<std::string>& unlocked) {
    Value entries = Value::array();
    for (const journal::JournalEntry& e : table) {
        Value entry = Value::object();
        entry["id"] = e.id;
        entry["unlocked"] = unlocked.contains(e.id);
        // A locked entry shows only its id: the other keys are left out, not set to null.
        if (unlocked.contains(e.id)) {
            std::string condition = e.unlock;
            // Lowers ASCII letters alone, whatever the locale, which is enough for the ASCII word
            // searched for: "Candidate" and "CANDIDATE" both match.
            for (char& c : condition)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            entry["text"] = e.entry;
            entry["source"] = e.source;
            entry["candidate"] = condition.find("candidate") != std::string::npos;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

Value journal_answer(const engine::play::Decision& decision, const SharedView& view) {
    Value answer = Value::object();
    answer["ref"] = decision.state_hash;
    // The table is the same for each game and only the unlocked ids come from the view, so with
    // nothing unlocked the answer still lists the full table, as locked entries.
    answer["entries"] = journal_entries(journal::journal_table(), view.journal.unlocked);
    return answer;
}

}  // namespace app::mcp::state
