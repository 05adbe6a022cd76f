/*
 * Checks a scenario document against the game data it refers to and returns the first failure as a
 * text, without changing either. check_assets resolves the place first, giving the area, level map
 * and record count that the later checks read from one shared Place, then goes on through party,
 * record changes, vehicle, role characters, encounters, ground items and squad. The order matters:
 * record changes claim record numbers before the role characters do, and the role characters fill
 * the id table that the encounter check receives. The checks read fields through helpers that turn
 * missing members into defaults, so an absent section mostly passes as an empty one.
 */
#include "app/scenario/assets.h"

#include <set>
#include <utility>

#include <fmt/format.h>

#include "app/scenario/assets_values.h"
#include "app/scenario/records.h"
#include "engine/data/bin.h"

namespace app::assets {
namespace {

namespace world = engine::world;
using scenario::int_field_or;
using scenario::str_field_or;

// Highest record number an [[npc]] entry may take, whether it names the record or is appended.
constexpr std::int64_t kMaxRecords = 32;
// Weapon number used when neither the entry nor its role's equipment gives one; it still goes
// through item_check.
constexpr std::int64_t kNoWeapon = 255;
// Slots from here up may not carry a "present" key at all.
constexpr std::int64_t kFirstHiddenSlot = 5;

using Check = engine::Result<void>;

// Lives at namespace scope because array_of returns a reference, which must outlast the call.
const Value kEmptyArray = Value::array();

// The member when it is an array, else an empty one.
const Value& array_of(const Value& object, std::string_view key) {
    // A member of another type counts as missing, so loops over the result pass it by in silence.
    const Value* v = member(object, key);
    return v && v->is_array() ? *v : kEmptyArray;
}

// Nothing when the member is missing or not a string. The result is a view, not a copy, so use it
// only while the document lives.
std::optional<std::string_view> text_of(const Value& object, std::string_view key) {
    const Value* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return engine::json::text(*v);
}

std::uint64_t id_of(const Value& object, std::string_view key) {
    // A missing id reads as 0. A negative one wraps to a huge number, -1 becoming 2^64 - 1, so a
    // bounds test against the item table's size catches it.
    return static_cast<std::uint64_t>(int_field_or(object, key, 0));
}

// Runs check_item for its error alone and drops the item found.
Check item_check(const ScenarioData& data, std::uint64_t id, std::optional<std::string_view> name,
                 std::string_view key) {
    if (auto item = check_item(data, id, name, key); !item) return engine::fail(item.error());
    return {};
}

// What the checks of one scenario share.
struct Place {
    // These are references: the data and the document must outlive the Place.
    const ScenarioData& data;
    const Value& scenario;
    const Value& place;
    // Null until check_assets has resolved the place; the checks dereference both pointers without
    // a test.
    const world::Outdoor* area = nullptr;
    const world::Area* map = nullptr;
    bool outdoors = false;
    // Number of objects in the area. Record numbers start at 1, so valid existing ones are
    // 1..records.
    std::int64_t records = 0;
    std::set<std::int64_t> used;  // record numbers taken by [npcs] changes and [[npc]] entries
    // Ids of the [[npc]] entries, with pointers into the scenario document; filled by
    // check_role_npcs.
    NpcIds ids;
};

// False when the data has no role table.
bool has_role(const ScenarioData& data, std::string_view role) {
    const Value* roles = member(data.npcs, "role");
    return roles && has(*roles, role);
}

// The level is looked up first, because the cell's limits depend on that level's map. An error
// from the lookup is passed on without the key.
Check map_and_cell(const Place& p, std::int64_t level, const Value& cell, std::string_view key) {
    auto map = level_map(*p.area, static_cast<std::uint64_t>(level));
    if (!map) return engine::fail(map.error());
    return check_cell(**map, cell, key);
}

Check check_slots(const Value& party) {
    for (const std::string_view group : {"members", "items"}) {
        // A fresh set for each group, so slot 3 may appear once under members and once under
        // items.
        std::set<std::int64_t> seen;
        for (const Value& entry : array_of(party, group)) {
            const std::int64_t slot = int_field_or(entry, "slot", 0);
            if (!seen.insert(slot).second)
                return engine::fail(fmt::format("party/{}: duplicate slot {}", group, slot));
            // Missing hits read as 0, so a removed member that doesn't mention hits passes.
            if (is_bool(entry, "present", false) && int_field_or(entry, "hits", 0) > 0)
                return engine::fail(
                    fmt::format("party/members/{}/hits: a removed member has zero hits", slot));
            // The key alone counts, whether true or false: slot 4 passes, slot 5 fails.
            if (has(entry, "present") && slot >= kFirstHiddenSlot)
                return engine::fail(fmt::format("party/members/{}/present: only slots 0..4", slot));
        }
    }
    return {};
}

Check check_party_items(const ScenarioData& data, const Value& party) {
    for (const Value& entry : array_of(party, "items")) {
        const std::int64_t slot = int_field_or(entry, "slot", 0);
        for (const std::string_view list : {"hands", "armor", "pack"}) {
            const Value* items = member(entry, list);
            if (!items) continue;
            const std::string key = fmt::format("party/items/{}/{}", slot, list);
            const auto one = [&](const Value& item) {
                return item_check(data, id_of(item, "id"), text_of(item, "name"), key);
            };
            // Armor is a single item rather than a list, so its value is checked whole; hands and
            // pack are walked item by item.
            if (list == "armor") {
                if (auto ok = one(*items); !ok) return ok;
                continue;
            }
            if (!items->is_array()) continue;
            for (const Value& item : *items)
                if (auto ok = one(item); !ok) return ok;
        }
    }
    return {};
}

Check check_record_changes(Place& p) {
    const Value& changes = array_of(member_or_null(p.scenario, "npcs"), "set");
    for (const Value& entry : changes) {
        const std::int64_t r = int_field_or(entry, "record", 0);
        const std::string key = fmt::format("npcs/set/{}", r);
        // A removal must stand alone: together with one of these edits the entry would ask for two
        // different things.
        if (is_bool(entry, "present", false)) {
            for (const std::string_view edit :
                 {"cell", "level", "hostile", "hits", "weapon", "ammo"})
                if (has(entry, edit))
                    return engine::fail(key + "/present: removal conflicts with other edits");
        }
        // Record 0 and below are outside every area too: no record is read before this test.
        if (r < 1 || r > p.records)
            return engine::fail(fmt::format("{}: area has {} records", key, p.records));
        // A removal claims its number too, so a later [[npc]] entry can't take the record it
        // frees.
        if (!p.used.insert(r).second) return engine::fail(key + ": record already used");
        if (has(entry, "weapon")) {
            if (auto ok = item_check(p.data, id_of(entry, "weapon"), std::nullopt, key + "/weapon");
                !ok)
                return ok;
        }
        // Record 1 is objects[0]. The range test above must come first, or this index could fall
        // outside the vector.
        const world::ObjectRecord& record = p.area->objects[static_cast<std::size_t>(r - 1)];
        // Without a new level the record stays on its own, and a new cell is checked against that
        // level's map.
        const std::int64_t level = int_field_or(entry, "level", record_level(record));
        if (const Value* cell = member(entry, "cell")) {
            if (auto ok = map_and_cell(p, level, *cell, key + "/cell"); !ok) return ok;
        } else if (has(entry, "level")) {
            // The level changes but the cell doesn't, so the record's present cell must also fit
            // the new level's map.
            if (auto ok = map_and_cell(p, level, record_cell(record), key + "/level"); !ok)
                return ok;
        }
    }
    return {};
}

Check check_vehicle(const Place& p) {
    const Value* vehicle = member(p.scenario, "vehicle");
    if (!vehicle) return {};
    if (!p.outdoors) return engine::fail("vehicle: outdoor map required");
    const std::int64_t type = int_field_or(*vehicle, "type", 0);
    // Type 1 is bit 0, so type 3 needs bit 2 (mask 4) set. The & 7 keeps the shift within 0..7
    // whatever the type.
    const auto bit = static_cast<std::uint64_t>(type - 1) & 7;
    if (((rentable_vehicles(*p.area) >> bit) & 1) == 0)
        return engine::fail(fmt::format("vehicle/type: world does not rent type {}", type));
    return {};
}

Check check_role_npcs(Place& p) {
    // Appended entries are numbered on from the area's last record. With 30 records, entries
    // without "record" get 31 and 32, and a third gets 33 and fails the limit.
    std::int64_t next = p.records;
    const std::int64_t place_level = int_field_or(p.place, "level", 0);
    for (const Value& entry : array_of(p.scenario, "npc")) {
        const std::string role = str_field_or(entry, "role", "");
        const std::string key = "npc " + role;
        if (!has_role(p.data, role)) return engine::fail(key + ": unknown role");
        if (const auto id = text_of(entry, "id")) {
            // The map keeps the entry's address, so the document must stay unmoved while the ids
            // are in use.
            if (!p.ids.emplace(std::string(*id), &entry).second)
                return engine::fail(fmt::format("{}/id: duplicate {}", key, *id));
        }
        // The place's level is the default, so an entry needs a level only to stand on another
        // one.
        const std::int64_t level = int_field_or(entry, "level", place_level);
        if (auto ok = map_and_cell(p, level, member_or_null(entry, "at"), key); !ok) return ok;
        std::int64_t n = 0;
        if (has(entry, "record")) {
            n = int_field_or(entry, "record", 0);
            // An explicit number must be an existing record; it replaces that one and does not
            // advance the append counter.
            if (n > p.records) return engine::fail(key + "/record: omit record to append");
        } else {
            n = ++next;
        }
        if (n > kMaxRecords) return engine::fail(key + "/record: no free slot (maximum 32)");
        // Catches a record already changed under [npcs] or named by an earlier entry. Appended
        // numbers can't collide, since they lie above the area's records and keep rising.
        if (!p.used.insert(n).second) return engine::fail(key + "/record: record already used");
        const Value& equipment =
            member_or_null(member_or_null(member_or_null(p.data.npcs, "role"), role), "equipment");
        // The entry's own weapon wins, then the role's equipment, then kNoWeapon.
        const std::int64_t weapon =
            int_field_or(entry, "weapon", int_field_or(equipment, "weapon", kNoWeapon));
        if (auto ok = item_check(p.data, static_cast<std::uint64_t>(weapon), std::nullopt,
                                 key + "/weapon");
            !ok)
            return ok;
    }
    return {};
}

// Must run after check_role_npcs, because the encounter definitions are checked with the ids
// gathered there.
Check check_scenario_encounters(const Place& p) {
    std::set<std::string> seen;
    for (const Value& entry : array_of(p.scenario, "encounter")) {
        const std::string id = str_field_or(entry, "id", "");
        const std::string key = "encounter " + id;
        // Entries without an id share one default, so a second such entry fails as a duplicate.
        if (!seen.insert(id).second) return engine::fail(key + ": duplicate id");
        if (auto ok = check_encounter_def(p.data, entry, p.map->header.block_rows,
                                          p.map->header.blocks_per_row, p.records, &p.ids, key);
            !ok)
            return ok;
    }
    return {};
}

Check check_ground(const Place& p) {
    std::size_t i = 0;
    for (const Value& entry : array_of(p.scenario, "ground")) {
        // Ground entries are named in errors by their position, counted from 0. They are not
        // compared with each other, so several items may lie on one cell.
        const std::string key = fmt::format("ground[{}]", i++);
        if (auto ok = check_cell(*p.map, member_or_null(entry, "cell"), key); !ok) return ok;
        if (auto ok = item_check(p.data, id_of(entry, "id"), text_of(entry, "name"), key); !ok)
            return ok;
    }
    return {};
}

// `broken` says the party's members stand on cells of their own; `engaged` says the squad has an
// encounter table.
Check check_walkers(const Place& p, const Value& squad, bool broken, bool engaged) {
    std::set<std::int64_t> seen;
    // Holds explicit cells only; members without one all stand on place.cell and don't count as
    // clashing.
    std::set<std::pair<std::uint64_t, std::uint64_t>> taken;
    for (const Value& entry : array_of(squad, "skyfarers")) {
        const std::int64_t slot = int_field_or(entry, "slot", 0);
        const std::string key = fmt::format("squad/skyfarers slot {}", slot);
        if (!seen.insert(slot).second) return engine::fail("squad/skyfarers: duplicate slot");
        const Value* cell = member(entry, "cell");
        if (cell) {
            if (!broken)
                return engine::fail(
                    "squad/skyfarers: cells need mode = broken (a grouped party stands on "
                    "place.cell)");
            if (auto ok = check_cell(*p.map, *cell, key); !ok) return ok;
            // check_cell has read both elements as non-negative integers.
            if (!taken.emplace((*cell)[0].get<std::uint64_t>(), (*cell)[1].get<std::uint64_t>())
                     .second)
                return engine::fail("squad/skyfarers: two Skyfarers on one cell");
        }
        // A route starts from the member's own cell, or from place.cell, which check_assets has
        // already checked.
        const Value* previous = cell ? cell : &member_or_null(p.place, "cell");
        std::size_t k = 0;
        for (const Value& step : array_of(entry, "route")) {
            const std::string step_key = fmt::format("{}/route[{}]", key, k++);
            // Comes before the distances, which read both elements of the step.
            if (auto ok = check_cell(*p.map, step, step_key); !ok) return ok;
            const std::uint64_t dr = axis_distance(*previous, step, 0);
            const std::uint64_t dc = axis_distance(*previous, step, 1);
            // Diagonal steps are allowed: from [4,4], [5,5] passes, while [4,6] is too far and
            // [4,4] again is no step.
            if (dr > 1 || dc > 1 || (dr == 0 && dc == 0))
                return engine::fail(step_key + ": each cell next to the one before");
            previous = &step;
        }
        if (const Value* target = member(entry, "target"); target && !is_record(*target, p.records))
            return engine::fail(key + "/target: record outside area");
        // Only a true value needs an encounter; an explicit false passes without one.
        if ((is_bool(entry, "acted", true) || is_bool(entry, "attacked", true)) && !engaged)
            return engine::fail("squad/skyfarers: acted / attacked need an active squad.encounter");
    }
    return {};
}

Check check_squad(const Place& p) {
    const Value* squad = member(p.scenario, "squad");
    if (!squad) return {};
    // A missing mode counts as grouped, in which case no member may have a cell.
    const bool broken = str_field_or(*squad, "mode", "") == "broken";
    const Value* encounter = member(*squad, "encounter");
    // The table's presence is enough here; whether its id names a known encounter is tested just
    // below.
    if (auto ok = check_walkers(p, *squad, broken, encounter != nullptr); !ok) return ok;
    if (encounter) {
        const std::string id = str_field_or(*encounter, "id", "");
        auto story = encounters_for_place(p.data, p.place);
        if (!story) return engine::fail(story.error());
        // The id may come from the story encounters of this place or from the scenario's own list.
        if (!has_id(Value(*story), id) && !has_id(array_of(p.scenario, "encounter"), id))
            return engine::fail(fmt::format(
                "squad/encounter: {} is no encounter of this level (data/encounters.toml) or of "
                "this file",
                engine::bin::quoted(id)));
        // With the defaults of "none" and round 1, surprise without a round passes, and surprise
        // with round 2 fails.
        if (str_field_or(*encounter, "surprised", "none") != "none" &&
            int_field_or(*encounter, "round", 1) != 1)
            return engine::fail("squad/encounter: surprise belongs to round 1");
    }
    for (const Value& entry : array_of(*squad, "npc")) {
        const std::int64_t r = int_field_or(entry, "record", 0);
        const std::string key = fmt::format("squad/npc record {}", r);
        // The limit is the area's own records, so a number given to an appended [[npc]] entry is
        // refused here.
        if (r < 1 || r > p.records) return engine::fail(key + ": record outside area");
        // A missing role and the word "none" both pass without a lookup.
        if (const auto role = text_of(entry, "role");
            role && *role != "none" && !has_role(p.data, *role))
            return engine::fail(key + "/role: unknown role");
        if (is_bool(entry, "engaged", true) && !encounter)
            return engine::fail(key + ": engaged needs an active squad.encounter");
    }
    return {};
}

}  // namespace

// True when an item in hands or pack has the light class and a charge other than 0. Armor is not
// looked at.
bool holds_lit_light(const ScenarioData& data, const Value& entry) {
    for (const std::string_view list : {"hands", "pack"}) {
        for (const Value& item : array_of(entry, list)) {
            const std::uint64_t id = id_of(item, "id");
            // An id past the table is skipped rather than reported, and must be, because the next
            // line indexes with it.
            if (id >= data.items.size()) continue;
            if (data.items[static_cast<std::size_t>(id)].class_word() == kLightClass &&
                int_field_or(item, "charge", 0) != 0)
                return true;
        }
    }
    return false;
}

// Exact match on string ids. Entries without one are passed over, and a value that is no array
// holds none.
bool has_id(const Value& entries, std::string_view id) {
    if (!entries.is_array()) return false;
    for (const Value& entry : entries)
        if (const auto own = text_of(entry, "id"); own && *own == id) return true;
    return false;
}

engine::Result<void> check_assets(const ScenarioData& data, const Value& scenario) {
    const Value& place_table = member_or_null(scenario, "place");
    // Starts with null pointers and no records; the lines below fill them in before a check
    // receives it.
    Place p{data, scenario, place_table, nullptr, nullptr, false, 0, {}, {}};

    // Place.
    auto area = world_area(data.areas, int_field_or(place_table, "world", 0),
                           int_field_or(place_table, "area", 0));
    if (!area) return engine::fail(area.error());
    p.area = *area;
    p.records = static_cast<std::int64_t>(p.area->objects.size());
    const std::int64_t level = int_field_or(place_table, "level", 0);
    auto map = level_map(*p.area, static_cast<std::uint64_t>(level));
    if (!map) return engine::fail(map.error());
    p.map = *map;
    if (auto ok = check_cell(*p.map, member_or_null(place_table, "cell"), "place/cell"); !ok)
        return ok;
    p.outdoors = is_outdoor(*p.map);
    // The key is optional and decides nothing: the map settles whether the place is outdoors, and
    // a stated boolean must agree.
    if (const Value* outdoors = member(place_table, "outdoors");
        outdoors && outdoors->is_boolean() && outdoors->get<bool>() != p.outdoors)
        return engine::fail("place/outdoors: disagrees with level map");

    // The party's entries and the dark levels.
    const Value& party = member_or_null(scenario, "party");
    if (auto ok = check_slots(party); !ok) return ok;
    if (auto ok = check_party_items(data, party); !ok) return ok;
    // These two levels need either a lit light carried by the party or an explicit dark = true in
    // the place.
    if (level == 1 || level == 2) {
        bool light = false;
        for (const Value& entry : array_of(party, "items"))
            light = light || holds_lit_light(data, entry);
        if (!light && !is_bool(place_table, "dark", true))
            return engine::fail(fmt::format(
                "place/level: level {} is a dark level: the 1990 draws a black room without a "
                "light turned on; give the party an electric torch (id 52) or electric lantern "
                "(53) with charge = 1",
                level));
    }

    // Keep this ahead of check_role_npcs: both claim numbers in p.used, and the second to claim
    // one gets the error.
    if (auto ok = check_record_changes(p); !ok) return ok;
    if (auto ok = check_vehicle(p); !ok) return ok;
    if (auto ok = check_role_npcs(p); !ok) return ok;
    if (auto ok = check_scenario_encounters(p); !ok) return ok;
    if (has(place_table, "starport_area") && !p.outdoors)
        return engine::fail(
            "place/starport_area: the starport area is outdoors; this level map is INSIDE");
    if (auto ok = check_ground(p); !ok) return ok;
    // Comes last, so the place, the area's records and the scenario's encounters that the squad
    // refers to have already passed.
    return check_squad(p);
}

}  // namespace app::assets
