/*
 * Reads the live ground squad back as JSON. squad_view joins two sources: bytes in the data
 * segment, which give the mode, the selected member and the walker records, and the party-combat
 * state, which gives turns, NPC states, the encounter and its definitions. It takes its two lists
 * from skyfarer_views and npc_views, which can also be called on their own.
 */
#include <variant>

#include "app/scenario/squad.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace app::squad {
namespace {

namespace round = ks1::round;

constexpr std::uint16_t kViewSquadBroken =
    ks1::dseg::kBrokenUp;                              // u16: non-zero while the party is broken up
constexpr std::uint16_t kLeader = ks1::dseg::kLeader;  // byte: the leader of the grouped party
constexpr std::uint16_t kWalker = ks1::dseg::kWalker;  // byte: the walker steered while broken up
// The record of slot n starts at 0x5C54 + 86 * n, so slot 2 starts at 0x5D00.
constexpr std::uint16_t kWalkers = 0x5C54;             // 86-byte walker records
constexpr std::uint16_t kWalkerBytes = 86;
// This and the next two constants are byte offsets within one walker record.
constexpr std::uint16_t kWalkerFacing = 1;
constexpr std::uint16_t kWalkerTarget = 5;
constexpr std::uint16_t kWalkerRouteLen = 0x16;
constexpr std::uint8_t kSlots = 5;

// Slot 1 with field 0x16 reads 0x5C54 + 0x56 + 0x16 = 0x5CC0. The slot is not checked here, so
// callers must keep it in 0..4.
std::uint32_t walker_byte(const ks1::GroundGame& game, std::uint8_t slot, std::uint16_t field) {
    return ks1::state::peek_ds(
        game, static_cast<std::uint16_t>(kWalkers + kWalkerBytes * slot + field), 1);
}

// Null tells "no side" apart from either side.
Value optional_side(std::optional<round::Side> side) {
    if (!side) return Value();
    return *side == round::Side::Npcs ? "NPCs" : "party";
}

Value encounter_view(const round::Encounter& e) {
    return Value{{"id", e.def},
                 {"round", e.round},
                 {"to_act", e.side == round::Side::Npcs ? "NPCs" : "party"},
                 {"surprised", optional_side(e.surprised)},
                 {"pools", Value::array({e.pools.first, e.pools.second})},
                 {"grouped", e.grouped}};
}

// Only a summary of each definition; locked comes from which alternative the end variant holds.
Value def_views(const std::vector<round::Def>& defs) {
    Value out = Value::array();
    for (const round::Def& d : defs)
        out.push_back(Value{{"id", d.id},
                            {"locked", std::holds_alternative<round::ending::Locked>(d.end)},
                            {"allow_save", d.allow_save}});
    return out;
}

}  // namespace

Value skyfarer_views(const ks1::GroundGame& game) {
    Value out = Value::array();
    for (std::uint8_t n = 0; n < kSlots; ++n) {
        // Absent members leave no gap, so an element's index can differ from its slot; readers
        // must use the "slot" field.
        if (!round::member_present(game, n)) continue;
        const round::Cell cell = round::member_cell(game, n);
        // Without a party-combat state there are no turn records, so a default turn stands in.
        const round::Turn turn = game.combat ? game.combat->p1.turns[n] : round::Turn{};
        out.push_back(Value{{"slot", n},
                            {"cell", Value::array({cell.row, cell.col})},
                            {"facing", walker_byte(game, n, kWalkerFacing)},
                            {"acted", turn.done},
                            {"attacked", turn.attacked},
                            {"route_len", walker_byte(game, n, kWalkerRouteLen)},
                            {"target", walker_byte(game, n, kWalkerTarget)}});
    }
    return out;
}

Value npc_views(const ks1::squad::CombatState& state) {
    Value out = Value::array();
    for (const auto& [record, st] : state.p1.npcs) {
        Value skills = Value::object();
        for (const auto& [name, level] : st.skills) skills[name] = level;
        // Hits live in a separate map under the same record number. A missing entry gives null,
        // which is not the same as 0 hits.
        const auto pool = state.pools.find(record);
        out.push_back(Value{{"record", record},
                            {"role", st.role ? Value(*st.role) : Value()},
                            {"skills", std::move(skills)},
                            {"hits", pool != state.pools.end() ? Value(pool->second) : Value()},
                            {"engaged", st.engaged},
                            {"alerted_rounds", st.alerted ? Value(*st.alerted) : Value()},
                            {"speed", st.speed}});
    }
    return out;
}

Value squad_view(const ks1::GroundGame& game) {
    if (!game.combat) return Value();
    const ks1::squad::CombatState& state = *game.combat;
    const bool broken = ks1::state::peek_ds(game, kViewSquadBroken, 2) != 0;
    // The mode must be known first, because it picks which byte holds the selection. The mask
    // leaves 0..7.
    const std::uint32_t selected = ks1::state::peek_ds(game, broken ? kWalker : kLeader, 1) & 7;
    Value view = Value::object();
    view["mode"] = broken ? "broken" : "grouped";
    // Slots end at 4, so 5..7 are capped: a byte of 0x0E masks to 6 and is shown as 4.
    view["selected"] = selected > 4 ? 4 : selected;
    view["skyfarers"] = skyfarer_views(game);
    view["npc"] = npc_views(state);
    view["encounter"] = state.p1.encounter ? encounter_view(*state.p1.encounter) : Value();
    view["alerted"] = round::count_fx(game);
    view["defs"] = def_views(state.p1.defs);
    view["strip"] = state.p1.strip;
    return view;
}

}  // namespace app::squad
