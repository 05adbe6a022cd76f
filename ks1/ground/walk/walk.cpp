#include "ks1/ground/walk/walk.h"

#include <array>
#include <cstdio>

#include "ks1/ground/state_draw.h"
#include "ks1/ground/state_memory.h"
#include "ks1/ground/trace.h"

namespace ks1::walk {

namespace {

// The routines whose result the routine trace records.
bool returns_value(std::string_view name) {
    static constexpr std::array<std::string_view, 9> kNames = {
        "npc_tick",   "try_move",        "npc_can_step",       "foot_terrain",      "try_reload",
        "move_party", "vehicle_terrain", "atmosphere_hostile", "atmosphere_tainted"};
    for (std::string_view n : kNames)
        if (n == name) return true;
    return false;
}

// Nested calls are compared under the names the 1990 program's callers used.
void rename_nested_calls(Mem& mem) {
    if (mem.open.empty()) return;
    for (TraceCall& c : mem.open.back().calls) {
        if (c.name == "scroll_view_to_player")
            c.name = "update_position";
        else if (c.name == "set_leader")
            c.name = "select_leader";
        else if (c.name == "try_move")
            c.name = "can_enter";
    }
}

bool party_block_exact(const GroundGame& game) {
    const auto it = game.memory.segments.find(kPartySegment);
    return it != game.memory.segments.end() && it->second.size() == kPartyBlockBytes;
}

}  // namespace

const RoutineTable& core_routines() {
    static const RoutineTable table;
    return table;
}

WalkCall top_level(GroundGame& game) {
    return WalkCall{game, game.routines ? *game.routines : core_routines()};
}

std::uint32_t call_routine(WalkCall& call, std::string_view name,
                           std::span<const std::uint16_t> args) {
    GroundGame& game = call.game;
    if ((name == "move_party" || name == "npc_tick") && game.trace_host_calls)
        state::trace_host_call(game, name, args, game.clock->now());
    if (call.budget == 0) return 0;
    if (--call.budget == 0)
        std::fprintf(stderr,
                     "ground: walk call budget spent at %.*s: every further 1990 routine in this "
                     "call returns 0 (a runaway loop or a desync)\n",
                     static_cast<int>(name.size()), name.data());
    const bool party_exact = party_block_exact(game);
    const bool tracing = game.trace.on;
    if (tracing) game.trace.trace_enter(name, args, game.memory);

    std::uint32_t result = 0;
    if (const auto it = call.routines.by_name.find(name); it != call.routines.by_name.end())
        result = it->second(call, args);

    if (name == "try_move" && party_exact) {
        Bytes& party = game.memory.segments[kPartySegment];
        if (party.size() > kPartyBlockBytes) party.resize(kPartyBlockBytes);
    }
    if (tracing) {
        trace::leave_routine(game.trace, returns_value(name) ? 1 : 0,
                             static_cast<std::uint16_t>(result));
        rename_nested_calls(game.trace);
    }
    trace::flush_to_host(game);
    return result;
}

std::uint32_t run_routine(GroundGame& game, std::string_view name,
                          std::span<const std::uint16_t> args) {
    WalkCall call = top_level(game);
    return call_routine(call, name, args);
}

bool dispatch_key(GroundGame& /*game*/, std::uint8_t /*key*/, std::uint32_t /*now*/,
                  std::uint16_t /*npc_moved*/) {
    return false;
}

std::uint32_t leader_cell_ptr(const GroundGame& /*game*/) {
    return 0;
}

void play_digitized_sound(GroundGame& /*game*/, std::uint8_t /*n*/) {}

void game_over(GroundGame& game) {
    game.game_ended = true;
    throw GameEnded{};
}

}  // namespace ks1::walk

namespace ks1::ending {

void show_ending(GroundGame& game, std::uint16_t /*first*/, std::uint16_t /*second*/,
                 std::uint16_t /*third*/) {
    game.game_ended = true;
    throw walk::GameEnded{};
}

}  // namespace ks1::ending

namespace ks1::seen {

void mark_seen(GroundGame& /*game*/) {}

}  // namespace ks1::seen
