/*
 * Applies a scenario's starport flag, party members, ground items and optional squad section to a
 * ground game. The steps share one Apply, which writes state through symbolic targets and collects
 * notes for a later read-back. Within the squad section the order matters: the combat state is
 * created first because turns, NPCs and the encounter live in it, a broken party is placed before
 * routes are measured from its cells, and the encounter comes last because it builds on the turns
 * and NPCs. The first failure ends the work, and earlier changes stay.
 */
#include "app/scenario/squad.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "app/scenario/sections_values.h"
#include "engine/core/debug_text.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/items/party.h"
#include "ks1/ground/rules/compendium_load.h"
#include "ks1/ground/rules/default_npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace app::squad {
namespace {

namespace round = ks1::round;
using engine::Result;
using scenario::int_field_or;
using scenario::ReadbackEntry;
using scenario::str_field_or;
using scenario::sections::boolean;
using scenario::sections::integer;
using scenario::sections::low32;
using scenario::sections::member;
using scenario::sections::non_negative;

constexpr std::uint16_t kSquadBroken =
    ks1::dseg::kBrokenUp;                      // u16: non-zero while the party is broken up
constexpr std::uint16_t kDirections = 0x02F5;  // nine (row step, column step) signed byte pairs
constexpr std::uint8_t kDirectionCount = 9;
constexpr std::uint64_t kRouteBytes = 23;  // a walker record's route codes start at this byte
constexpr std::int32_t kFreshMp = 10;
constexpr std::uint32_t kRemovedLevel = 20;
constexpr std::uint16_t kDefaultAlert = 10;

constexpr std::array<const char*, 6> kAttributes = {"str", "dex", "end", "int", "edu", "soc"};
constexpr std::array<const char*, 3> kGrenades = {"explosive", "chemical", "radiation"};

// Context of one application.
struct Apply {
    // Apart from nothing owned here, the members are references, so an Apply must not outlive the
    // arguments of apply_squad.
    const Value& scenario;
    const assets::ScenarioData& data;
    ks1::GroundGame& game;
    pokes::SymbolicModel& model;
    const scenario::Extensions& ext;
    std::vector<ReadbackEntry>& readback;

    Result<void> write(const std::string& name, std::uint64_t value) {
        return pokes::write_target(model, game, name, low32(value));
    }
    // Records a name and the value expected there; it changes nothing in the game.
    void note(std::string name, Value value) {
        readback.push_back({std::move(name), std::move(value)});
    }
    // Needs a combat state in the game, so new_combat_state must have succeeded before this is
    // called.
    ks1::squad::CombatState& combat() { return *game.combat; }
};

// Lets callers loop without a null test. The result refers either into `object`, which must stay
// alive, or to one shared empty array.
const Value& array_or_null(const Value& object, std::string_view key) {
    static const Value kNone = Value::array();
    const Value* v = member(object, key);
    return v && v->is_array() ? *v : kNone;
}

// Element i of an array that is a signed 64-bit integer.
std::optional<std::int64_t> element(const Value* array, std::size_t i) {
    if (!array || !array->is_array() || array->size() <= i) return std::nullopt;
    return assets::as_int((*array)[i]);
}

Result<void> apply_starport(Apply& a) {
    const auto inside = boolean(assets::member_or_null(a.scenario, "place"), "starport_area");
    if (!inside) return {};
    // The stored flag is inverted: true in the scenario writes 0 and false writes 1. Without the
    // field the game keeps its value.
    return a.write("t.starport_area", *inside ? 0 : 1);
}

Result<void> apply_members(Apply& a) {
    const Value& party = assets::member_or_null(a.scenario, "party");
    for (const Value& m : array_or_null(party, "members")) {
        const std::int64_t slot = int_field_or(m, "slot", 0);
        const Value& attr = assets::member_or_null(m, "attr");
        // The position in kAttributes is the index in the record, so "dex" of slot 2 goes to
        // party.chars[2].attr[1]. Attributes the scenario leaves out are not touched.
        for (std::size_t k = 0; k < kAttributes.size(); ++k)
            if (const auto v = non_negative(attr, kAttributes[k]))
                if (auto r = a.write(fmt::format("party.chars[{}].attr[{}]", slot, k), *v); !r)
                    return r;
        const Value& grenades = assets::member_or_null(m, "grenades");
        for (std::size_t k = 0; k < kGrenades.size(); ++k)
            if (const auto v = non_negative(grenades, kGrenades[k]))
                if (auto r = a.write(fmt::format("party.chars[{}].grenades[{}]", slot, k), *v); !r)
                    return r;
    }
    return {};
}

// Creates an object record for the item, drops it on its cell through the walk code, then writes
// the item's own values over the result. The drop decides which ground slot is used, so the final
// writes depend on the numbers it returns.
Result<void> apply_ground_item(Apply& a, const Value& item, std::size_t i) {
    const std::string key = fmt::format("ground[{}]", i);
    const std::int64_t id = int_field_or(item, "id", 0);
    const Value* name = member(item, "name");
    std::optional<std::string_view> named;
    if (name && name->is_string()) named = engine::json::text(*name);
    // The id, the optional name and the cell are checked before the allocation, so a bad entry
    // takes up no object record.
    if (auto r = assets::check_item(a.data, static_cast<std::uint64_t>(id), named, key); !r)
        return engine::fail(r.error());
    const Value* cell = member(item, "cell");
    const auto row = element(cell, 0);
    if (!row) return engine::fail(key + "/cell: row");
    const auto col = element(cell, 1);
    if (!col) return engine::fail(key + "/cell: col");

    ks1::walk::WalkCall call = ks1::walk::top_level(a.game);
    // A positive result is an object number counted from 1; zero or less means none was available.
    const std::int16_t k = ks1::walk::add_active_npc(call, static_cast<std::uint16_t>(id));
    if (k <= 0) return engine::fail(key + ": no free object record");
    const std::int16_t g =
        ks1::walk::drop_object_at(call, static_cast<std::uint16_t>(*row),
                                  static_cast<std::uint16_t>(*col), static_cast<std::uint16_t>(k));
    if (g <= 0)
        return engine::fail(
            key + ": the cell takes no object (no free ground slot, or it swallows items)");

    // Object numbers start at 1 but the array at 0: number 5 is party.objects[4], while the ground
    // slot below stores the 5 itself.
    const std::string object = fmt::format("party.objects[{}]", k - 1);
    if (auto r = a.write(object + ".id", static_cast<std::uint64_t>(id)); !r) return r;
    for (const char* field : {"qty", "charge"}) {
        const std::string target = object + "." + field;
        std::uint64_t value = 0;
        if (const auto given = non_negative(item, field)) {
            value = *given;
        } else {
            // Written back as the allocation left it, so that the final read-back covers it.
            auto kept = pokes::read_target(a.model, a.game, target);
            if (!kept) return engine::fail(kept.error());
            value = *kept;
        }
        if (auto r = a.write(target, value); !r) return r;
    }
    // The ground slot number is used as the index unchanged, unlike the object number.
    const std::string ground = fmt::format("party.ground[{}]", g);
    if (auto r = a.write(ground + ".item", static_cast<std::uint64_t>(k)); !r) return r;
    if (auto r = a.write(ground + ".row", static_cast<std::uint64_t>(*row)); !r) return r;
    return a.write(ground + ".col", static_cast<std::uint64_t>(*col));
}

// Builds a fresh combat state from the NPC compendium and the scenario's own encounters, replacing
// the one in the game. It is assembled in a local first, so a read or parse failure leaves the
// former state in place.
Result<void> new_combat_state(Apply& a) {
    auto text =
        assets::read_data_file(a.data.data_folder, "npcs.toml", ks1::compendium::DEFAULT_NPCS_TOML);
    if (!text) return engine::fail(text.error());
    auto compendium = ks1::compendium::load(*text);
    if (!compendium) return engine::fail("data/npcs.toml: " + compendium.error());
    ks1::squad::CombatState state = round::combat_state_with_defs(std::move(*compendium));
    state.p1.defs.reserve(a.ext.encounter_defs.size());
    // The scenario's encounters are appended, so definitions already in the list keep their
    // places. That matters because the default alert is taken from the first one.
    for (const Value& d : a.ext.encounter_defs)
        state.p1.defs.push_back(encounter_def(d, a.ext.npc_sheets));
    a.game.combat = std::move(state);
    return {};
}

std::string walker(std::int64_t slot) {
    return fmt::format("t.walkers[{}]", slot);
}

// Breaks the party up where needed, places the walkers the scenario gives cells, makes the
// selected member the leader and records the party position that the change left.
Result<void> apply_broken(Apply& a, const Value& squad, std::int64_t selected) {
    // A party that is already broken up is not split again. Otherwise the split must succeed, or
    // the scenario is refused before any walker is moved.
    if (ks1::state::peek_ds(a.game, kSquadBroken, 2) == 0 &&
        !ks1::commands_party::split_party(a.game))
        return engine::fail("squad/mode: not enough room to break the party here (the 1990 rule)");
    if (auto r = a.write("t.squad_broken", 1); !r) return r;
    for (const Value& s : array_or_null(squad, "skyfarers")) {
        const std::string p = walker(int_field_or(s, "slot", 0));
        if (const Value* cell = member(s, "cell")) {
            const auto row = element(cell, 0);
            if (!row) return engine::fail("squad/skyfarers/cell: row");
            const auto col = element(cell, 1);
            if (!col) return engine::fail("squad/skyfarers/cell: col");
            // Walker positions are in half cells, with x holding the row and y the column: cell
            // [7, 12] becomes x 14 and y 24. The aim gets the same point as the position.
            const auto half_row = static_cast<std::uint64_t>(*row) * 2;
            const auto half_col = static_cast<std::uint64_t>(*col) * 2;
            for (const auto& [field, value] :
                 {std::pair{".active", std::uint64_t{1}}, std::pair{".x", half_row},
                  std::pair{".y", half_col}, std::pair{".aim_x", half_row},
                  std::pair{".aim_y", half_col}})
                if (auto r = a.write(p + field, value); !r) return r;
        }
        // Independent of the cell, so a member can be turned without being moved.
        if (const auto facing = non_negative(s, "facing"))
            if (auto r = a.write(p + ".facing", *facing); !r) return r;
    }
    // Follows the placements, so that the leader is chosen with the walkers already in their given
    // cells.
    ks1::walk::set_leader(a.game, static_cast<std::uint16_t>(selected));
    if (auto r = a.write("t.walker", static_cast<std::uint64_t>(selected)); !r) return r;
    for (const char* target : {"t.row", "t.col", "t.facing"}) {
        // The values must be read after set_leader: an earlier read would write the position from
        // before the change back over the new one.
        auto now = pokes::read_target(a.model, a.game, target);
        if (!now) return engine::fail(now.error());
        if (auto r = a.write(target, *now); !r) return r;
    }
    return {};
}

Value cell_value(round::Cell cell) {
    return Value::array({cell.row, cell.col});
}

// Turns a list of neighbouring cells into direction codes. From cell (5, 5), the route [5, 6], [6,
// 6] gives the steps (0, 1) and (1, 0), and each is looked up in the game's own direction table.
Result<void> apply_route(Apply& a, const Value& route, std::int64_t slot) {
    // Starts from the cell the game holds now, so apply_broken must already have placed the
    // walker.
    const round::Cell start = round::member_cell(a.game, static_cast<std::uint8_t>(slot));
    std::int64_t row = start.row;
    std::int64_t col = start.col;
    std::vector<std::uint8_t> codes;
    for (const Value& step : route) {
        const std::int64_t r = element(&step, 0).value_or(0);
        const std::int64_t c = element(&step, 1).value_or(0);
        const auto d = step_direction(engine::ByteView(a.game.memory.ds), r - row, c - col);
        // Every accepted step has added one code, so the number of codes is also the index of the
        // step that failed.
        if (!d)
            return engine::fail(
                fmt::format("squad/skyfarers slot {}/route[{}]: not one step from the cell before",
                            slot, codes.size()));
        codes.push_back(*d);
        row = static_cast<std::int16_t>(r);
        col = static_cast<std::int16_t>(c);
    }
    const std::string p = walker(slot);
    // Written after the whole route has been converted, so a bad step leaves the walker's old
    // route and length alone.
    if (auto r = a.write(p + ".route_len", codes.size()); !r) return r;
    // Code k goes to raw byte 23 + k, so the third code lands at raw+25.
    for (std::size_t k = 0; k < codes.size(); ++k)
        if (auto r = a.write(fmt::format("{}.raw+{}", p, kRouteBytes + k), codes[k]); !r) return r;
    return {};
}

// Applies a member's route and target, then builds its turn record. Routes and targets act on
// separate walkers, so they are refused while the party is grouped.
Result<void> apply_skyfarer(Apply& a, const Value& s, bool broken) {
    const std::int64_t slot = int_field_or(s, "slot", 0);
    if (const Value* route = member(s, "route"); route && route->is_array()) {
        if (!broken) return engine::fail("squad/skyfarers/route: routes need mode = broken");
        if (auto r = apply_route(a, *route, slot); !r) return r;
    }
    if (const auto target = non_negative(s, "target")) {
        if (!broken) return engine::fail("squad/skyfarers/target: targets need mode = broken");
        if (auto r = a.write(walker(slot) + ".target", *target); !r) return r;
    }
    const bool acted = boolean(s, "acted").value_or(false);
    // Having acted includes having attacked, so a member marked "acted" has both set whatever
    // "attacked" says.
    const bool attacked = acted || boolean(s, "attacked").value_or(false);
    // Keeps the index within 0 to 4. A slot above 4 ends at 4, and so does a negative one, because
    // it becomes a huge number when cast.
    const auto index = std::min<std::uint64_t>(static_cast<std::uint64_t>(slot), 4);
    // A member that has acted is done, with no movement points left. One that has just attacked
    // keeps its 10 points and is not done.
    a.combat().p1.turns[index] = round::Turn{.moved = acted,
                                             .attacked = attacked,
                                             .done = acted,
                                             .hold = false,
                                             .speed = 0,
                                             .evade = false,
                                             .mp = acted ? 0 : kFreshMp};
    // The cell is taken from the game rather than from the scenario, so grouped members, which
    // have no cell applied, are noted too.
    a.note(fmt::format("squad.skyfarers[{}].cell", slot),
           cell_value(round::member_cell(a.game, static_cast<std::uint8_t>(slot))));
    // Since acting implies attacking, this one test covers both marks; a fresh member gets no
    // note.
    if (attacked)
        a.note(fmt::format("squad.skyfarers[{}].pips", slot),
               Value{{"acted", acted}, {"attacked", attacked}});
    return {};
}

Value skills_value(const std::map<std::string, std::int32_t>& skills) {
    Value out = Value::object();
    for (const auto& [name, level] : skills) out[name] = level;
    return out;
}

// Builds the NPC's state in a local, notes it and stores it under its record number. An entry
// already stored under that number is replaced.
Result<void> apply_npc(Apply& a, const Value& n, std::uint16_t default_alert) {
    // Record numbers are bytes and serve as the key for both the pools and the NPC states.
    const auto record = static_cast<std::uint8_t>(int_field_or(n, "record", 0));
    round::NpcSt st;
    if (const Value* role = member(n, "role"); role && role->is_string())
        st.role = role->get<std::string>();
    if (const Value* skills = member(n, "skills"); skills && skills->is_object())
        for (const auto& [name, level] : skills->items())
            if (const auto v = assets::as_int(level))
                st.skills[std::string(name)] = static_cast<std::int32_t>(*v);
    st.engaged = boolean(n, "engaged").value_or(false);
    // A given count becomes both the rounds left and the full length. Without it the NPC has no
    // alert running, and just the full length is set from the default.
    if (const auto alert = non_negative(n, "alerted_rounds")) {
        st.alerted = static_cast<std::uint16_t>(*alert);
        st.alert_full = *st.alerted;
    } else {
        st.alert_full = default_alert;
    }
    st.speed = static_cast<std::uint8_t>(int_field_or(n, "speed", 0));

    if (const auto hits = non_negative(n, "hits")) {
        a.combat().pools[record] = static_cast<std::int32_t>(low32(*hits));
        // No hits left also marks the monster as removed: record 3 with 0 hits sets pool 3 to 0
        // and the level of t.monsters[2] to 20.
        if (*hits == 0) {
            // Formed on the byte: record 0 names index 255, which no table holds.
            const auto index = static_cast<std::uint8_t>(record - 1);
            if (auto r = a.write(fmt::format("t.monsters[{}].level", index), kRemovedLevel); !r)
                return r;
        }
        a.note(fmt::format("squad.npc[{}].hits", record), *hits);
    }
    a.note(fmt::format("squad.npc[{}]", record),
           Value{{"role", st.role ? Value(*st.role) : Value()},
                 {"skills", skills_value(st.skills)},
                 {"engaged", st.engaged},
                 {"alerted_rounds", st.alerted ? Value(*st.alerted) : Value()},
                 {"speed", st.speed}});
    // The move comes last because the note above still reads the state.
    a.combat().p1.npcs[record] = std::move(st);
    return {};
}

const char* side_text(round::Side side) {
    return side == round::Side::Npcs ? "NPCs" : "party";
}

// Starts the named encounter in the middle of play: finds its definition, fills in round, side and
// surprise, and installs it in the combat state made by new_combat_state.
Result<void> apply_encounter(Apply& a, const Value& e, bool broken) {
    const std::string id = str_field_or(e, "id", "");
    const round::Def* def = round::find_def(a.combat().p1, id);
    if (!def)
        return engine::fail(
            fmt::format("squad/encounter: {} is no encounter of this level or of this file",
                        engine::debug_text::quoted(id)));
    const auto number = static_cast<std::uint16_t>(int_field_or(e, "round", 1));
    // Anything other than "npcs" gives the party the first move.
    const round::Side first =
        str_field_or(e, "to_act", "party") == "npcs" ? round::Side::Npcs : round::Side::Party;
    const std::string surprise = str_field_or(e, "surprised", "none");
    // Stays empty for "none" and for any text that names neither side.
    std::optional<round::Side> surprised;
    if (surprise == "party") surprised = round::Side::Party;
    if (surprise == "npcs") surprised = round::Side::Npcs;

    const auto pools = round::tactics_pools(a.game);
    ks1::squad::CombatState& state = a.combat();
    // Encounters that start from an area are entered in the done list as they are installed; other
    // kinds of start are not.
    if (std::holds_alternative<round::start::Area>(def->start)) state.p1.done.push_back(id);
    round::Encounter encounter;
    encounter.def = id;
    encounter.round = number;
    encounter.side = first;
    encounter.first = first;
    encounter.surprised = surprised;
    // Must agree with the squad's mode: a broken party fights ungrouped.
    encounter.grouped = !broken;
    encounter.pools = pools;
    state.p1.encounter = std::move(encounter);
    state.round = number;
    state.encounter = true;
    // Asked only now: the NPCs in the fight are those of the new encounter.
    state.p1.encounter->npc_start = round::npcs_by_distance(a.game);
    // A surprised party has its attacks marked as used. This has to follow apply_skyfarer, which
    // assigns whole turn records and would overwrite the mark.
    if (surprised == round::Side::Party)
        for (round::Turn& turn : state.p1.turns) turn.attacked = true;
    // For round 3 with the NPCs first this reads "Round 3 - NPCs to act".
    state.p1.strip = fmt::format("Round {} - {} to act", number, side_text(first));
    a.note("squad.encounter",
           Value{{"id", id},
                 {"round", number},
                 {"to_act", side_text(first)},
                 {"surprised", surprised ? Value(side_text(*surprised)) : Value()}});
    return {};
}

Result<void> apply_squad_section(Apply& a, const Value& squad) {
    // Has to come first: the later steps reach the combat state through Apply::combat, which needs
    // one to exist.
    if (auto r = new_combat_state(a); !r) return r;
    const std::int64_t selected = int_field_or(squad, "selected", 0);
    const bool broken = str_field_or(squad, "mode", "grouped") == "broken";
    if (auto r = a.write("t.leader", static_cast<std::uint64_t>(selected)); !r) return r;
    if (broken)
        if (auto r = apply_broken(a, squad, selected); !r) return r;
    a.note("squad.mode", broken ? "broken" : "grouped");
    a.note("squad.selected", low32(static_cast<std::uint64_t>(selected)));

    // Runs after the party is broken up, because routes and noted cells use the positions set
    // there.
    for (const Value& s : array_or_null(squad, "skyfarers"))
        if (auto r = apply_skyfarer(a, s, broken); !r) return r;

    // NPCs without an alert of their own use the length from the first encounter definition, or 10
    // when there are none.
    const auto& defs = a.combat().p1.defs;
    const std::uint16_t default_alert = defs.empty() ? kDefaultAlert : defs.front().alerted_rounds;
    for (const Value& n : array_or_null(squad, "npc"))
        if (auto r = apply_npc(a, n, default_alert); !r) return r;

    // Left to the end because it looks up which NPCs are in the fight and may change the turns set
    // above.
    if (const Value* encounter = member(squad, "encounter"))
        return apply_encounter(a, *encounter, broken);
    return {};
}

}  // namespace

// Searches the nine step pairs in the game's data image and returns the index of the first match.
// Pair 2 is read from bytes 0x02F9 and 0x02FA. A step that matches no pair, such as one of two
// rows when the table lacks it, gives nothing.
std::optional<std::uint8_t> step_direction(engine::ByteView image, std::int64_t row_step,
                                           std::int64_t col_step) {
    const auto signed_byte = [&](std::size_t at) {
        // The bytes are signed, so 0xFF is a step of -1. Positions beyond the image read as 0
        // instead of running past its end.
        return std::int64_t{static_cast<std::int8_t>(at < image.size() ? image[at] : 0)};
    };
    for (std::uint8_t d = 0; d < kDirectionCount; ++d)
        if (signed_byte(kDirections + 2u * d) == row_step &&
            signed_byte(kDirections + 2u * d + 1) == col_step)
            return d;
    return std::nullopt;
}

Result<void> apply_squad(const Value& scenario, const assets::ScenarioData& data,
                         ks1::GroundGame& game, pokes::SymbolicModel& model,
                         const scenario::Extensions& ext, std::vector<ReadbackEntry>& readback) {
    Apply a{scenario, data, game, model, ext, readback};
    if (auto r = apply_starport(a); !r) return r;
    if (auto r = apply_members(a); !r) return r;
    // The items are placed in list order, since each one takes an object record and a ground slot
    // from those still free.
    const Value& ground = array_or_null(scenario, "ground");
    for (std::size_t i = 0; i < ground.size(); ++i)
        if (auto r = apply_ground_item(a, ground[i], i); !r) return r;
    const Value* squad = member(scenario, "squad");
    // Without a squad section the combat state is not replaced.
    if (!squad) return {};
    return apply_squad_section(a, *squad);
}

}  // namespace app::squad
