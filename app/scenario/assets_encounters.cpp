/*
 * Checks encounter definitions and selects those that belong to a place. encounters_for_place
 * validates the whole data file against its schema shape, resolves each entry's area and map, and
 * passes the map's size and the area's record count to check_encounter_def. That function tests
 * which fields may stand together before it tests rectangles, the trigger and participants against
 * the map, items and records. Matching an entry to a place is a second pass, so a bad definition
 * anywhere in the file refuses every place.
 */
#include <set>
#include <utility>

#include <fmt/format.h>

#include "app/scenario/assets.h"
#include "app/scenario/assets_values.h"
#include "app/scenario/records.h"
#include "app/scenario/validate.h"
#include "engine/core/json/write.h"
#include "engine/data/bin.h"

namespace app::assets {
namespace {

using scenario::int_field_or;
using scenario::str_field_or;

// Equal JSON values, integers compared by value whatever their sign kind; an integer never
// equals a float.
bool same_value(const Value* a, const Value* b) {
    // A missing member is treated as a JSON null, so two missing members are equal and a missing
    // one equals an explicit null.
    static const Value kNull;
    const Value& x = a ? *a : kNull;
    const Value& y = b ? *b : kNull;
    // The same number can be stored as signed in one value and unsigned in the other. The sign is
    // tested before the cast because -1 would otherwise become 18446744073709551615 and equal that
    // unsigned number.
    if (x.is_number_integer() && y.is_number_integer()) {
        if (x.is_number_unsigned() != y.is_number_unsigned()) {
            const Value& u = x.is_number_unsigned() ? x : y;
            const Value& s = x.is_number_unsigned() ? y : x;
            return s.get<std::int64_t>() >= 0 &&
                   static_cast<std::uint64_t>(s.get<std::int64_t>()) == u.get<std::uint64_t>();
        }
    }
    return validate::json_equal(x, y);
}

// The fields of a trigger kind, in the order they are required; none for an unknown kind.
std::optional<std::vector<std::string_view>> trigger_fields(const Value& trigger) {
    // The list serves twice in check_trigger: each field in it must be present, and no field
    // outside it may be. A new trigger field therefore has to be added here, or it is refused.
    const Value* kind = member(trigger, "kind");
    const std::string_view k =
        kind && kind->is_string() ? std::string_view(engine::json::text(*kind)) : "";
    if (k == "area_entry") return std::vector<std::string_view>{"kind", "rect"};
    if (k == "story_flag") {
        // The flag decides which subject is named: spawn_taken needs "spawn", and any other flag,
        // or none, asks for "npc_id".
        const bool spawn = str_field_or(trigger, "flag", "") == "spawn_taken";
        return std::vector<std::string_view>{"kind", "flag", spawn ? "spawn" : "npc_id"};
    }
    if (k == "object_taken") return std::vector<std::string_view>{"kind", "item"};
    if (k == "dialogue") return std::vector<std::string_view>{"kind", "record", "state"};
    return std::nullopt;
}

engine::Result<void> check_trigger(const ScenarioData& data, const Value& trigger,
                                   std::uint8_t down, std::uint8_t across, std::int64_t records,
                                   std::string_view key) {
    const auto fields = trigger_fields(trigger);
    if (!fields) return engine::fail(fmt::format("{}: unknown trigger", key));
    for (const std::string_view f : *fields)
        if (!has(trigger, f))
            return engine::fail(fmt::format("{}/trigger/{}: required field", key, f));
    // After this loop the fields present fit the kind, so below a rect implies area_entry, an item
    // object_taken and a record dialogue.
    for (const auto& [name, unused] : trigger.items()) {
        bool listed = false;
        for (const std::string_view f : *fields) listed = listed || name == f;
        if (!listed)
            return engine::fail(fmt::format("{}: trigger has fields for another kind", key));
    }
    if (const Value* rect = member(trigger, "rect")) {
        if (auto ok = check_rect(down, across, *rect, key); !ok) return ok;
    }
    if (has(trigger, "item")) {
        // A negative id becomes a huge unsigned number here, which check_item refuses as outside
        // the table.
        const auto id = static_cast<std::uint64_t>(int_field_or(trigger, "item", 0));
        if (auto item = check_item(data, id, std::nullopt, key); !item)
            return engine::fail(item.error());
    }
    // Records count from 1, so a number equal to `records` is the last one and is accepted. A
    // trigger without a record reads as 0 and passes.
    if (int_field_or(trigger, "record", 0) > records)
        return engine::fail(fmt::format("{}: trigger record outside area", key));
    return {};
}

engine::Result<void> check_participants(const Value& participants, std::int64_t records,
                                        const NpcIds* ids, std::string_view key) {
    for (const Value& p : participants) {
        // A participant is either a record number or the text id of an npc. In an area of 3
        // records, 1 to 3 pass, while 0, 4 and values that are neither integer nor text reach the
        // last message.
        if (is_record(p, records)) continue;
        if (p.is_string()) {
            const std::string_view text = engine::json::text(p);
            // With null `ids`, as for the data file, every text participant is refused.
            if (ids && ids->contains(text)) continue;
            return engine::fail(
                fmt::format("{}: participant {} has no npc id", key, engine::bin::quoted(text)));
        }
        return engine::fail(fmt::format("{}: participant record outside area", key));
    }
    return {};
}

}  // namespace

engine::Result<void> check_encounter_def(const ScenarioData& data, const Value& entry,
                                         std::uint8_t down, std::uint8_t across,
                                         std::int64_t records, const NpcIds* ids,
                                         std::string_view key) {
    const Value* trigger = member(entry, "trigger");
    // Both sides must agree: a scripted start without a trigger fails, and so does a trigger with
    // any other start or with none.
    if ((str_field_or(entry, "start", "") == "scripted") != (trigger != nullptr))
        return engine::fail(fmt::format("{}: scripted needs trigger; sight takes none", key));
    const Value* boundary = member(entry, "boundary");
    const Value* rect = member(entry, "rect");
    // The same two-way rule as for the trigger: boundary "area" and rect come together or not at
    // all.
    if ((str_field_or(entry, "boundary", "") == "area") != (rect != nullptr))
        return engine::fail(fmt::format("{}: boundary area needs rect, only area takes rect", key));
    // A radius without any boundary is allowed; only a boundary text other than "radius" conflicts
    // with it.
    if (has(entry, "radius") && boundary && boundary->is_string() &&
        engine::json::text(*boundary) != "radius")
        return engine::fail(fmt::format("{}: radius requires boundary radius", key));
    const std::string end = str_field_or(entry, "end", "");
    const Value* escape = member(entry, "escape_zone");
    // These two rules apply only when `end` is written out. Without it, neither escape_zone nor
    // n_rounds is refused here.
    if (end == "open" && escape)
        return engine::fail(fmt::format("{}: escape_zone requires locked", key));
    if (end == "locked" && has(entry, "n_rounds"))
        return engine::fail(fmt::format("{}: n_rounds requires open", key));
    if (rect) {
        if (auto ok = check_rect(down, across, *rect, key); !ok) return ok;
    }
    if (escape) {
        if (auto ok = check_rect(down, across, *escape, key); !ok) return ok;
    }
    if (trigger) {
        if (auto ok = check_trigger(data, *trigger, down, across, records, key); !ok) return ok;
    }
    if (const Value* participants = member(entry, "participants");
        participants && participants->is_array()) {
        if (auto ok = check_participants(*participants, records, ids, key); !ok) return ok;
    }
    return {};
}

engine::Result<std::vector<Value>> encounters_for_place(const ScenarioData& data,
                                                        const Value& place) {
    const engine::Result<Value>& schema = validate::scenario_schema();
    if (!schema) return engine::fail(schema.error());
    // The definitions file has its own shape inside the scenario schema, so the whole schema is
    // passed along as the root with that shape as the part to match.
    const Value* defs = member(*schema, "$defs");
    const Value* shape = defs ? member(*defs, "encounter_file") : nullptr;
    if (!shape) return engine::fail("scenario schema: no encounter_file shape");
    if (auto fault = validate::check_node(*schema, *shape, data.encounters, "data/encounters.toml"))
        return engine::fail(*fault);

    const Value* table = member(data.encounters, "encounter");
    std::vector<Value> found;
    if (!table || !table->is_array()) return found;
    std::set<std::pair<std::string, std::string>> seen;
    for (const Value& entry : *table) {
        const Value& where = member_or_null(entry, "where");
        auto area =
            world_area(data.areas, int_field_or(where, "world", 0), int_field_or(where, "area", 0));
        if (!area) return engine::fail(area.error());
        // A negative level turns into a huge unsigned one, which level_map refuses.
        auto map = level_map(**area, static_cast<std::uint64_t>(int_field_or(where, "level", 0)));
        if (!map) return engine::fail(map.error());
        const std::string id = str_field_or(entry, "id", "");
        const std::string key = "data/encounters.toml encounter " + id;
        // An id must be unique within one `where`, not in the file: the same id may appear on
        // level 2 and again on level 3.
        if (!seen.emplace(engine::json::compact(where), id).second)
            return engine::fail(key + ": duplicate id on level");
        const auto records = static_cast<std::int64_t>((*area)->objects.size());
        // The data file is not tied to a scenario, so no npc ids are passed and its participants
        // must be record numbers.
        if (auto ok = check_encounter_def(data, entry, (*map)->header.block_rows,
                                          (*map)->header.blocks_per_row, records, nullptr, key);
            !ok)
            return engine::fail(ok.error());
    }
    // Runs only after every entry has passed. The entries are copied, so the result does not
    // depend on the lifetime of `data`.
    for (const Value& entry : *table)
        if (scenario::encounter_matches_place(entry, place)) found.push_back(entry);
    return found;
}

bool same_id(const Value& a, const Value& b) {
    return same_value(member(a, "id"), member(b, "id"));
}

}  // namespace app::assets

namespace app::scenario {

// The entry's position sits under `where`, while the place holds the same three members directly.
// same_value is local to this source file, so this function has to stay beside it.
bool encounter_matches_place(const engine::json::Value& entry, const engine::json::Value& place) {
    const engine::json::Value& where = assets::member_or_null(entry, "where");
    for (const std::string_view key : {"world", "area", "level"})
        if (!assets::same_value(assets::member(where, key), assets::member(place, key)))
            return false;
    return true;
}

}  // namespace app::scenario
