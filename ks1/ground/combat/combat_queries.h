#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ks1/ground/state/state.h"
#include "ks1/stage_state/orders.h"
#include "ks1/stage_state/round.h"

// What the decision prompts ask of the party combat: who is up and where, what a member may do
// against a target, which cells a member can reach. Only the queries the prompts need, read
// from the image and the party-combat state without changing either.
namespace ks1::round {

// Slot m is filled (party block slot mask), its hits are not 0 and above its split mark.
bool member_is_up(const GroundGame& game, std::uint8_t slot);

// The slots from `first` up to `end` (exclusive) whose members are up, ascending.
std::vector<std::uint8_t> acting_members(const GroundGame& game, std::uint8_t first,
                                         std::uint8_t end);

// The member's map cell: its walker record's position while the party is broken up and the
// record is in use, else the party position; both kept in half cells by the image.
Cell member_cell(const GroundGame& game, std::uint8_t slot);

// Appends the bytes from..to (exclusive) of the member's record up to the first zero byte, each
// byte the character of the same code.
void push_member_name(std::string& text, const GroundGame& game, std::uint8_t slot,
                      std::uint8_t from, std::uint8_t to);

// The member's name as the combat log writes it: the record's 20-byte name field.
std::string member_name(const GroundGame& game, std::uint8_t slot);

}  // namespace ks1::round

namespace ks1::orders {

// An action open to the acting member against a target; `reason` set means not possible now.
struct ActionEntry {
    std::string label;
    std::optional<std::string> reason;
    std::uint8_t kind = 0;  // 0 move, 2 fire, 4 converse, 5 take, 10 hold; others exist
    std::uint8_t flag = 0;
};

inline constexpr std::uint8_t kEntryMove = 0;
inline constexpr std::uint8_t kEntryFire = 2;
inline constexpr std::uint8_t kEntryConverse = 4;
inline constexpr std::uint8_t kEntryTake = 5;
inline constexpr std::uint8_t kEntryHold = 10;

// The entries open to the acting member against the target.
std::vector<ActionEntry> target_actions(const GroundGame& game, const Target& target);
// The entries of target_actions that the combat-turn prompt offers (fire, converse, take and
// hold), in the same order, with the same labels and reasons; the others are not built.
std::vector<ActionEntry> prompt_actions(const GroundGame& game, const Target& target);
// prompt_actions of each target in turn, with what every menu asks (the acting member's turn
// tests and weapon, the cells of the objects on the map) read once for all of them.
std::vector<std::vector<ActionEntry>> prompt_actions(const GroundGame& game,
                                                     std::span<const Target> targets);

// What a reach search runs on: a passability byte per cell row by row (non-zero passable), the
// start cell and whether the member may act at all.
struct ReachGrid {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<std::uint8_t> cells;
    round::Cell start;
    bool present = false;
};

// Searches never go beyond this many steps.
inline constexpr std::uint32_t kMaxReach = 62;

// The cells reachable within `limit` steps (capped at 62), without the start cell, in ascending
// (row, column) order; none for a limit of 0 or an absent grid.
std::vector<round::Cell> reachable_cells(const ReachGrid& grid, std::uint32_t limit);

}  // namespace ks1::orders

namespace ks1::standing {

// The member's standing-order line (what it would do next), or none.
std::optional<std::string> advice(const GroundGame& game, std::uint8_t slot);

}  // namespace ks1::standing
