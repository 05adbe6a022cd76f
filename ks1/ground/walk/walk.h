#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "ks1/ground/state.h"

// The door through which the ground stage runs the re-implemented 1990 walk routines: every
// routine is reached by its name, with a list of 16-bit argument words, under a call budget that
// stops runaway loops, and leaves an entry in the routine trace.
namespace ks1::walk {

struct WalkCall;

// A walk routine: the call context and the argument words; a missing argument reads as 0.
using Routine = std::function<std::uint32_t(WalkCall&, std::span<const std::uint16_t>)>;
// The routines by their 1990 names (matched exactly).
struct RoutineTable {
    std::map<std::string, Routine, std::less<>> by_name;
};

// Routine runs allowed in one top-level call.
inline constexpr std::uint64_t kCallBudget = 65536;

// The context of one top-level call, passed on by reference to every nested call.
struct WalkCall {
    GroundGame& game;
    const RoutineTable& routines;
    std::uint64_t budget = kCallBudget;
    std::uint32_t depth = 0;
};

// The core walk routines of the ground stage. The ground routines are not re-implemented yet:
// the table is empty, so every name gives 0 as an unknown name does.
const RoutineTable& core_routines();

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

// Runs the command bound to a key; true when the ground main loop shall end. Until the key
// commands exist no key ends the loop.
bool dispatch_key(GroundGame& game, std::uint8_t key, std::uint32_t now, std::uint16_t npc_moved);
// The far pointer (offset | segment << 16) to the 3-byte map cell under the party leader. Until
// the map code exists: 0, a pointer to no cell of the image.
std::uint32_t leader_cell_ptr(const GroundGame& game);
// Plays digitized sound n. Until the speaker routine exists nothing is played.
void play_digitized_sound(GroundGame& game, std::uint8_t n);

// Thrown to unwind the whole ground main loop when the game has ended.
struct GameEnded {};

// The end of the party: sets `game_ended` and unwinds the loop. Until the ground routines exist
// nothing is shown first.
[[noreturn]] void game_over(GroundGame& game);

}  // namespace ks1::walk

namespace ks1::ending {

// The ending with its three message numbers: sets `game_ended` and unwinds the loop. Until the
// ending screens exist nothing is shown first.
[[noreturn]] void show_ending(GroundGame& game, std::uint16_t first, std::uint16_t second,
                              std::uint16_t third);

}  // namespace ks1::ending

namespace ks1::seen {

// Records the party's position in the seen-cells memory. Until the seen-cells code exists it
// records nothing.
void mark_seen(GroundGame& game);

}  // namespace ks1::seen
