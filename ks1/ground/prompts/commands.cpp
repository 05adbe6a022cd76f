/*
 * Builds the ground command prompt, whose options each stand for one key press, and turns a chosen
 * map cell into a turn action. The prompt reads the menu byte, the broken-up word, the combat
 * state and the mode, and these decide which options are listed and which of the listed ones are
 * enabled. Routing a cell is separate from the prompt and works from reach data its caller
 * supplies.
 */
#include "ks1/ground/prompts/commands.h"

#include <algorithm>

#include <fmt/format.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/machine/memory_access.h"
#include "ks1/play/prompts.h"

namespace ks1::commands {

namespace {

// The scancode here lacks the 0x100 that push_command adds, while the words in kDirections already
// contain it: 33 becomes 0x121, but north is stored as 0x148.
struct Command {
    std::string_view id;
    std::string_view label;
    std::uint8_t scancode;
};

// The fight commands offered while the party is broken up, before the member selections.
constexpr Command kFightCommands[] = {
    {"fire", "Fire", 33},           {"target", "Target", 20},
    {"attack", "Attack", 28},       {"next_target", "Next target", 15},
    {"fire_mode", "Fire mode", 13},
};

// Keypad keys by direction name, as the time input stores them (sorted by name).
constexpr std::pair<std::string_view, std::uint16_t> kDirections[] = {
    {"east", 0x14D},  {"north", 0x148},     {"northeast", 0x149}, {"northwest", 0x147},
    {"south", 0x150}, {"southeast", 0x151}, {"southwest", 0x14F}, {"west", 0x14B},
};

}  // namespace

bool party_broken_up(const GroundGame& game) {
    return state::peek(game, kDataSegment, kBrokenUp, 2) != 0;
}

void push_command(std::vector<engine::play::DecisionOption>& options, std::string_view id,
                  std::string_view label, std::uint8_t scancode, bool enabled) {
    // Fresh strings are passed on because callers hand in views of temporaries, such as the result
    // of fmt::format.
    engine::play::DecisionOption option = prompts::new_option_owned(
        fmt::format("cmd:{}", id), std::string(label),
        {engine::input::Key{static_cast<std::uint16_t>(0x100 + scancode)}});
    option.enabled = enabled;
    options.push_back(std::move(option));
}

engine::play::Decision offer_ground_commands(const GroundGame& game) {
    engine::play::Decision d = prompts::new_prompt(engine::play::kGround, "t", "6923");
    const bool menus_open = state::peek(game, kDataSegment, kMenuBusy, 1) == 0;
    const bool broken_up = party_broken_up(game);
    const bool combat = game.combat.has_value();

    auto& o = d.options;
    push_command(o, "back", "Back / cancel", 1, true);
    push_command(o, "game", "Game", 34, true);
    push_command(o, "talk", "Converse", 46, !broken_up);
    push_command(o, "party", "Party", 25, menus_open);
    push_command(o, "inventory", "Items", 23, menus_open);
    push_command(o, "vehicle", "Vehicle", 47, menus_open);
    push_command(o, "orders", "Orders", 24, !combat);
    push_command(o, "reload", "Reload", 19, true);
    // In mode 8 the option is left out altogether, whereas the ones above stay listed and are
    // merely disabled.
    if (game.mode != kModeCombat) push_command(o, "light", "Light", 38, true);
    // Scancodes 59 to 63 are F1 to F5; the select options below use 2 to 6, the digit keys 1 to 5.
    for (std::uint8_t n = 0; n < 5; ++n)
        push_command(o, fmt::format("char/{}", n), fmt::format("Skyfarer {}", n + 1),
                     static_cast<std::uint8_t>(59 + n), true);
    if (broken_up) {
        for (const Command& c : kFightCommands) push_command(o, c.id, c.label, c.scancode, true);
        for (std::uint8_t n = 0; n < 5; ++n)
            push_command(o, fmt::format("select/{}", n), fmt::format("Select Skyfarer {}", n + 1),
                         static_cast<std::uint8_t>(2 + n), round::member_is_up(game, n));
    }

    engine::play::TimeInput time;
    time.max_ticks = 0xFFFF;
    for (const auto& [name, key] : kDirections) time.directions.emplace(name, key);
    d.time = std::move(time);
    return d;
}

engine::Result<turns::TurnAction> route_to_cell(const turns::ReachContext& reach, std::int16_t row,
                                                std::int16_t col, bool menu) {
    const round::Cell cell{row, col};
    // Comes before the reach tests, so the menu opens for an unreachable cell too.
    if (menu) return turns::action::OpenMenu{cell};
    const turns::TurnAction move = turns::action::Command{turns::Verb::Move, cell};
    if (std::binary_search(reach.cells.begin(), reach.cells.end(), cell)) return move;
    // The longer search runs only when the cell is not within this turn's reach. Both binary
    // searches need cells sorted in Cell's own order.
    const std::vector<round::Cell> longest = orders::reachable_cells(reach.grid, orders::kMaxReach);
    if (std::binary_search(longest.begin(), longest.end(), cell)) return move;
    return std::unexpected(std::string(kNoRoute));
}

}  // namespace ks1::commands
