#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// The doors through which the ground stage runs the re-implemented 1990 walk routines: every
// routine is reached by its name, with a list of 16-bit argument words, under a call budget that
// stops runaway loops, and leaves an entry in the routine trace.
namespace ks1::walk {

struct WalkCall;

// A walk routine: the call context and the argument words; a missing argument reads as 0.
using Routine = std::function<std::uint32_t(WalkCall&, std::span<const std::uint16_t>)>;
// The routines by their 1990 names (matched exactly): the core routines that call_routine runs
// under the budget, and the services that only call_routine_wide runs, outside the budget.
struct RoutineTable {
    std::map<std::string, Routine, std::less<>> by_name;
    std::map<std::string, Routine, std::less<>> services;
};

// Byte: the vehicle the party sits in (0 on foot) to the walk routines; the main loop reads the
// same cell as the number of a digitized sound waiting to be played.
inline constexpr std::uint16_t kVehicle = dseg::kVehicle;

// Routine runs allowed in one top-level call.
inline constexpr std::uint64_t kCallBudget = 65536;

// The context of one top-level call, passed on by reference to every nested call.
struct WalkCall {
    GroundGame& game;
    const RoutineTable& routines;
    std::uint64_t budget = kCallBudget;
    std::uint32_t depth = 0;
};

// The walk routines and services of the ground stage. A core name whose routine is not
// re-implemented yet is not in the table and gives 0, as an unknown name does.
const RoutineTable& core_routines();
// Whether call_routine_wide hands the name to call_routine: the names of the core routines,
// re-implemented or not.
bool is_core_name(std::string_view name);

// A fresh top-level context over the game's routine table (the core table unless the game
// names another).
WalkCall top_level(GroundGame& game);

// Argument i, or 0 when the list is shorter.
inline std::uint16_t arg(std::span<const std::uint16_t> args, std::size_t i) {
    return i < args.size() ? args[i] : 0;
}

// Runs the routine of that name: host-call trace of "move_party" and "npc_tick", budget, routine
// trace frame with the entry memory, the party block cut back after "try_move", the trace handed
// to the host. An unknown name runs nothing and gives 0.
std::uint32_t call_routine(WalkCall& call, std::string_view name,
                           std::span<const std::uint16_t> args);
// call_routine in a fresh top-level context.
std::uint32_t run_routine(GroundGame& game, std::string_view name,
                          std::span<const std::uint16_t> args = {});

// Runs any walk service: the first eight argument words, cut to 16 bits, go on; core names and
// the second names "can_enter", "select_leader" and "update_position" go to call_routine; the
// other services run here without spending budget and are recorded as trace events; a name no
// service answers to writes a line to standard error and gives 0.
std::uint32_t call_routine_wide(WalkCall& call, std::string_view name,
                                std::span<const std::uint32_t> args);
inline std::uint32_t call_routine_wide(WalkCall& call, std::string_view name,
                                       std::initializer_list<std::uint32_t> args = {}) {
    return call_routine_wide(call, name, std::span(args.begin(), args.size()));
}

// Entry points for callers outside the walk routines, each with a fresh budget.
std::uint32_t move_party(GroundGame& game, std::uint16_t dx, std::uint16_t dy,
                         std::uint16_t facing);
std::uint32_t set_leader(GroundGame& game, std::uint16_t walker);
std::uint32_t run_party_order(GroundGame& game, std::uint16_t redraw);
std::uint32_t run_foot_terrain(GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                               std::uint16_t kind);
std::uint32_t run_sync_leader_pos(GroundGame& game);

// The far pointer (offset | segment << 16) to the 3-byte map cell one step ahead of the party
// leader in its facing direction; leader_cell (order.h) also gives its row and column.
std::uint32_t leader_cell_ptr(const GroundGame& game);

// Thrown to unwind the whole ground main loop when the game has ended.
struct GameEnded {};

// The end of the party, with the reason's far pointer. Without a scene, while draws are
// recorded or under a continuation: the reason and "You have failed." each for 50 ticks, the
// party dump, and the process ends with exit code 1. Otherwise the reason and "You have
// failed." go to the combat log and the message box, a key is awaited, `game_ended` is set and
// GameEnded unwinds the ground stage.
[[noreturn]] void game_over(GroundGame& game, std::uint16_t offset, std::uint16_t segment);

}  // namespace ks1::walk
