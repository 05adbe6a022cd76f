/*
 * Finds walk routines by name and runs them, keeping the budget, the trace and the party block in
 * order around each one. Callers outside the walk code enter through run_routine, which makes a
 * fresh context; code already inside a routine passes its own context on, so nested runs share one
 * budget. call_routine_wide is the broader door: it narrows the arguments, translates second
 * names, and then picks either call_routine or a service. The default table is built once and
 * shared by every context that has no table of its own.
 */
#include "ks1/ground/walk/walk.h"

#include <algorithm>
#include <array>

#include "engine/io/host_notes.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/walk/dispatch.h"
#include "ks1/ground/walk/tables.h"
#include "ks1/machine/memory_access.h"
#include "ks1/machine/trace.h"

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
    // back() on an empty vector is undefined, so this test must come first.
    if (mem.open.empty()) return;
    for (TraceCall& c : mem.open.back().calls) {
        // Reverses the name translation of call_routine_wide: a call asked for as can_enter runs
        // as try_move and is traced as can_enter again.
        if (c.name == "scroll_view_to_player")
            c.name = "update_position";
        else if (c.name == "set_leader")
            c.name = "select_leader";
        else if (c.name == "try_move")
            c.name = "can_enter";
    }
}

// Looks the segment up with find; a missing block and one of another size both count as not exact.
bool party_block_exact(const GroundGame& game) {
    const auto it = game.memory.segments.find(kPartySegment);
    return it != game.memory.segments.end() && it->second.size() == kPartyBlockBytes;
}

}  // namespace

// A listed name with no table entry still goes to call_routine, where it costs one unit of budget
// and gives 0 without the fault that an unknown service reports.
bool is_core_name(std::string_view name) {
    static constexpr std::array<std::string_view, 23> kNames = {"move_party",
                                                                "try_move",
                                                                "npc_can_step",
                                                                "foot_terrain",
                                                                "vehicle_terrain",
                                                                "release_cell",
                                                                "set_cell_flags",
                                                                "npc_tick",
                                                                "walker_set_pose",
                                                                "try_reload",
                                                                "party_order",
                                                                "set_leader",
                                                                "scroll_view_to_player",
                                                                "atmosphere_hostile",
                                                                "atmosphere_tainted",
                                                                "atmosphere_tick",
                                                                "air_tick",
                                                                "self_destruct_tick",
                                                                "check_party_alive",
                                                                "resolve_event",
                                                                "sync_leader_pos",
                                                                "play_pending_sounds",
                                                                "alarm_tick"};
    for (std::string_view n : kNames)
        if (n == name) return true;
    return false;
}

const RoutineTable& core_routines() {
    // Built on the first call and kept until the program ends, so the references held by WalkCall
    // stay valid.
    static const RoutineTable table = [] {
        RoutineTable t;
        add_core_routines(t);
        add_services(t);
        add_key_services(t);
        return t;
    }();
    return table;
}

WalkCall top_level(GroundGame& game) {
    // The context keeps a reference to the table, so a table supplied by the game must outlive the
    // call.
    return WalkCall{game, game.routines ? *game.routines : core_routines()};
}

std::uint32_t call_routine(WalkCall& call, std::string_view name,
                           std::span<const std::uint16_t> args) {
    GroundGame& game = call.game;
    // Comes before the budget test, so these two names reach the host trace even when the budget
    // is spent and nothing runs.
    if ((name == "move_party" || name == "npc_tick") && game.trace_host_calls)
        state::trace_host_call(game, name, args, game.clock->now());
    if (call.budget == 0) return 0;
    // The fault is reported once, as the count reaches 0, and this run still goes ahead. With
    // 65536 units, run 65536 reports and executes; run 65537 returns 0 at the test above.
    if (--call.budget == 0)
        engine::report_fault(game.host.get(),
                             "ground: walk call budget spent at " + std::string(name) +
                                 ": every further 1990 routine in this call returns 0 (a runaway "
                                 "loop or a desync)");
    // Measured before the routine runs, because afterwards the original size of the block can no
    // longer be told.
    const bool party_exact = party_block_exact(game);
    const bool tracing = game.trace.on;
    if (tracing) game.trace.trace_enter(name, args, game.memory);

    std::uint32_t result = 0;
    if (const auto it = call.routines.by_name.find(name); it != call.routines.by_name.end())
        result = it->second(call, args);

    // Trims only a block that had the exact size on entry and grew during try_move; one that was
    // already larger keeps its size.
    if (name == "try_move" && party_exact) {
        Bytes& party = game.memory.segments[kPartySegment];
        if (party.size() > kPartyBlockBytes) party.resize(kPartyBlockBytes);
    }
    if (tracing) {
        // The trace takes the low 16 bits of the result, so 0x12345 is recorded as 0x2345 while
        // the caller gets all 32 bits.
        trace::leave_routine(game.trace, returns_value(name) ? 1 : 0,
                             static_cast<std::uint16_t>(result));
        // Follows leave_routine, so the names are changed in the frame that is open once this
        // routine has been left.
        rename_nested_calls(game.trace);
    }
    trace::flush_to_host(game);
    return result;
}

std::uint32_t run_routine(GroundGame& game, std::string_view name,
                          std::span<const std::uint16_t> args) {
    // Each call starts with a full budget; a routine calling this instead of passing its context
    // on would escape the limit of its caller.
    WalkCall call = top_level(game);
    return call_routine(call, name, args);
}

std::uint32_t call_routine_wide(WalkCall& call, std::string_view name,
                                std::span<const std::uint32_t> args) {
    // The span handed on covers count words, not all eight, so arg supplies 0 for the rest. With
    // three arguments, index 3 is already past the end.
    std::array<std::uint16_t, 8> words{};
    const std::size_t count = std::min(args.size(), words.size());
    for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(args[i]);
    const std::span<const std::uint16_t> cut(words.data(), count);

    if (name == "can_enter") return call_routine(call, "try_move", cut);
    if (name == "select_leader") return call_routine(call, "set_leader", cut);
    if (name == "update_position") return call_routine(call, "scroll_view_to_player", cut);
    // The table is asked as well, so a routine registered under a name outside the core list still
    // runs under the budget.
    if (is_core_name(name) || call.routines.by_name.contains(name))
        return call_routine(call, name, cut);

    std::uint32_t result = 0;
    if (const auto it = call.routines.services.find(name); it != call.routines.services.end()) {
        result = it->second(call, cut);
    } else {
        engine::report_fault(call.game.host.get(),
                             "ground: unavailable walk service " + std::string(name));
    }
    // An unavailable service is recorded too, with result 0.
    trace::record_event(call.game.trace, name, cut, 1, result);
    return result;
}

std::uint32_t move_party(GroundGame& game, std::uint16_t dx, std::uint16_t dy,
                         std::uint16_t facing) {
    const std::uint16_t args[] = {dx, dy, facing};
    return run_routine(game, "move_party", args);
}

std::uint32_t set_leader(GroundGame& game, std::uint16_t walker) {
    const std::uint16_t args[] = {walker};
    return run_routine(game, "set_leader", args);
}

std::uint32_t run_party_order(GroundGame& game, std::uint16_t redraw) {
    const std::uint16_t args[] = {redraw};
    return run_routine(game, "party_order", args);
}

std::uint32_t run_foot_terrain(GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                               std::uint16_t kind) {
    const std::uint16_t args[] = {offset, segment, kind};
    return run_routine(game, "foot_terrain", args);
}

std::uint32_t run_sync_leader_pos(GroundGame& game) {
    return run_routine(game, "sync_leader_pos");
}

}  // namespace ks1::walk
