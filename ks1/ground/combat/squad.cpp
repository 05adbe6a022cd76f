/*
 * Drains the host's queue of player input into ground commands and keeps the party-combat state
 * that they work on. sync_squad accepts finished commands as well as turn actions, which it
 * translates first; commands that switch modes or set rule options take effect at once and the
 * others go back to the caller in order. The rest rolls dice, builds fresh combat states and keeps
 * NPC hit pools, which exist only while there is a combat state.
 */
#include <algorithm>
#include <any>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "engine/io/host_notes.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/prompts/turns.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/state/state.h"
#include "ks1/ground/state/state_host.h"

namespace ks1::squad {

namespace {

orders::Op op_of(turns::Verb verb) {
    switch (verb) {
        case turns::Verb::Move:
            return orders::Op::moving(orders::MoveMode::Auto);
        case turns::Verb::Fire:
            return orders::Op::of(orders::OpKind::Fire);
        case turns::Verb::Take:
            return orders::Op::of(orders::OpKind::Take);
        case turns::Verb::Converse:
            return orders::Op::of(orders::OpKind::Converse);
        case turns::Verb::Hold:
            // Hold shares the return after the switch, which gives the function a result for every
            // value.
            break;
    }
    return orders::Op::of(orders::OpKind::Hold);
}

// The command that carries out a turn action of the combat-turn prompt.
GroundCommand command_of(const turns::TurnAction& action) {
    namespace a = turns::action;
    if (const auto* open = std::get_if<a::OpenMenu>(&action))
        return GroundCommand::aimed(kCommandOpenMenu, open->target);
    if (std::holds_alternative<a::CloseMenu>(action)) return GroundCommand::of(kCommandCloseMenu);
    if (const auto* select = std::get_if<a::SelectMember>(&action))
        return GroundCommand::select(select->slot);
    if (const auto* command = std::get_if<a::Command>(&action))
        return GroundCommand::run_op(op_of(command->verb), command->target);
    if (const auto* entry = std::get_if<a::MenuEntry>(&action))
        return GroundCommand::choose(entry->index);
    if (std::holds_alternative<a::EndTurn>(action)) return GroundCommand::of(kCommandFinishTurn);
    // An action that matched none of the types above carries on with the standing orders.
    return GroundCommand::of(kCommandCarryOn);
}

}  // namespace

std::vector<GroundCommand> sync_squad(GroundGame& game) {
    std::vector<GroundCommand> out;
    if (!game.host) return out;
    // An empty value marks the end of the queue.
    for (std::any value = game.host->next_command(); value.has_value();
         value = game.host->next_command()) {
        GroundCommand command;
        // The pointer form of any_cast gives null on another type instead of throwing, so a value
        // of neither type is taken off the queue and skipped.
        if (const auto* c = std::any_cast<GroundCommand>(&value))
            command = *c;
        else if (const auto* a = std::any_cast<turns::TurnAction>(&value))
            command = command_of(*a);
        else
            continue;
        if (command.kind == kCommandClassic) {
            // A non-zero byte drops the combat state with all it holds. Zero creates one only if
            // there is none, so repeating the command does not wipe a running fight. Both happen
            // before the caller sees any order from the same batch, even one queued earlier.
            if (command.byte1 != 0)
                game.combat.reset();
            else if (!game.combat)
                game.combat = round::combat_state_new();
        } else if (command.kind == kCommandBalance) {
            game.grenade_range = command.byte1;
            game.npc_selective_autofire = command.byte2;
        } else {
            out.push_back(std::move(command));
        }
    }
    return out;
}

std::pair<std::int32_t, std::int32_t> roll_2d(GroundGame& game) {
    const std::int32_t d1 = state::random(game, 6) + 1;
    const std::int32_t d2 = state::random(game, 6) + 1;
    return {d1, d2};
}

std::optional<std::int32_t> npc_profile_or_warn(GroundGame& game, std::uint8_t n) {
    if (!game.combat) return std::nullopt;
    CombatState& combat = *game.combat;
    // A kept pool wins over the profile, even at 0, so hits already lost are not given back.
    if (const auto it = combat.pools.find(n); it != combat.pools.end()) return it->second;
    const adapters::RulesProfile profile = adapters::npc_profile(game, n, combat.compendium);
    // The list of reported NPCs is separate from the pools, so an NPC whose pool entry is gone
    // gets a new pool but no second report.
    if (std::holds_alternative<adapters::source::Derived>(profile.source) &&
        std::ranges::find(combat.derived, n) == combat.derived.end()) {
        combat.derived.push_back(n);
        engine::report_fault(
            game.host.get(),
            fmt::format("squad: NPC record {} has no compendium entry: derived (R-9)", n));
    }
    combat.pools[n] = profile.hits;
    return profile.hits;
}

}  // namespace ks1::squad

namespace ks1::round {

squad::CombatState combat_state_new() {
    return squad::CombatState{};
}

squad::CombatState combat_state_with_defs(compendium::Compendium compendium) {
    squad::CombatState state = combat_state_new();
    state.compendium = std::move(compendium);
    return state;
}

}  // namespace ks1::round
