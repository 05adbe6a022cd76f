#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/play/decision.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/state/state.h"
#include "ks1/stage_state/orders.h"

// The combat-turn prompt: what the acting member may do now in a party-combat encounter, each
// option carrying the turn action that the ground combat carries out.
namespace ks1::turns {

// A target: a map cell, a unit (party member or NPC) or an object; portraits are not offered.
using orders::Target;

enum class Verb : std::uint8_t { Move, Fire, Take, Converse, Hold };

namespace action {
struct OpenMenu {
    Target target;
    bool operator==(const OpenMenu&) const = default;
};
struct CloseMenu {
    bool operator==(const CloseMenu&) const = default;
};
struct SelectMember {
    std::uint8_t slot = 0;
    bool operator==(const SelectMember&) const = default;
};
struct Command {
    Verb verb = Verb::Move;
    Target target;
    bool operator==(const Command&) const = default;
};
struct MenuEntry {
    std::size_t index = 0;
    bool operator==(const MenuEntry&) const = default;
};
struct EndTurn {
    bool operator==(const EndTurn&) const = default;
};
struct Continue {
    bool operator==(const Continue&) const = default;
};
}  // namespace action

// The value an option carries for the ground combat; the host hands it back through
// GameHost::next_command.
using TurnAction =
    std::variant<action::OpenMenu, action::CloseMenu, action::SelectMember, action::Command,
                 action::MenuEntry, action::EndTurn, action::Continue>;

// The turn action a stage action produces; none for a value of another type.
std::optional<TurnAction> turn_action_of(const engine::play::StageAction& action);

// An option with no input events, the action and enabled.
engine::play::DecisionOption action_option(std::string id, std::string label, TurnAction action);

// What the cell resolver captures: the passability grid (with origin, bounds and whether the
// member may act) and the cells reachable this turn.
struct ReachContext {
    orders::ReachGrid grid;
    std::vector<round::Cell> cells;  // ascending
};

// The map the prompt scans: the image's rows and columns, bounded so that every cell lies in the
// one 64 KiB segment that holds the map.
struct MapBounds {
    std::int16_t rows = 0;
    std::int16_t cols = 0;
};
MapBounds map_bounds(const GroundGame& game);

// Appends the options of a target: its menu, then its fire, converse, take and hold actions.
void add_target_actions(const GroundGame& game, engine::play::Decision& prompt,
                        const Target& target, std::string_view text);

// The same from a given list of entries, for the acting member `acting`.
void add_target_entries(engine::play::Decision& prompt, const Target& target, std::string_view text,
                        std::span<const orders::ActionEntry> entries, std::uint8_t acting);

// The combat-turn prompt of the moment, or none when none is due. It changes nothing.
std::optional<engine::play::Decision> offer_combat_turn(const GroundGame& game);

}  // namespace ks1::turns
