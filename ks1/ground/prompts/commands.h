#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/play/decision.h"
#include "ks1/ground/prompts/turns.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// The ground command prompt: the key wait of the 1990 ground code as a decision whose options
// each press one key, with walking and waiting as its time input.
namespace ks1::commands {

// Data-segment cells the ground prompts read.
inline constexpr std::uint16_t kMenuBusy = 148;  // byte: non-zero shuts party, items, vehicle
inline constexpr std::uint16_t kBrokenUp =
    dseg::kBrokenUp;                                  // word: non-zero while members move apart
inline constexpr std::uint16_t kKeyWaiting = 0x6FE4;  // byte: non-zero while a key waits

// The mode byte of the party combat.
inline constexpr std::uint8_t kModeCombat = 8;

// Whether the party moves as separate members (the broken-up word is non-zero).
bool party_broken_up(const GroundGame& game);

// Appends "cmd:" + id with one Key event of key word 0x100 + scancode and no action.
void push_command(std::vector<engine::play::DecisionOption>& options, std::string_view id,
                  std::string_view label, std::uint8_t scancode, bool enabled);

// The ground command prompt of the moment; it changes nothing in the game.
engine::play::Decision offer_ground_commands(const GroundGame& game);

inline constexpr std::string_view kNoRoute = "play: no legal movement route to that cell";

// A cell answer as a turn action: the cell's menu with `menu`, else a move when the cell is
// reachable this turn or within the longest search.
engine::Result<turns::TurnAction> route_to_cell(const turns::ReachContext& reach, std::int16_t row,
                                                std::int16_t col, bool menu);

}  // namespace ks1::commands
