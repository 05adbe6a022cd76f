/*
 * Connects the flight loop to the station routines, which run against a 64 KiB scratch memory held
 * by a StationHost. dispatch_ship_stations starts the outermost call and decides whether a fault
 * ends the program or is shown to the player. station_menu serves menus opened from inside such a
 * call, either directly through select_rect or as a nested routine that borrows the caller's
 * scratch memory and gives it back.
 */
#include "ks1/space/ship_stations.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/panic.h"
#include "engine/io/host_notes.h"
#include "ks1/space/flight_screens.h"
#include "ks1/space/select_rect.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_host.h"
#include "ks1/space/stations/stations.h"
#include "ks1/space/system_view.h"

namespace ks1::state {
namespace {

constexpr std::string_view kFaultBanner = "STATION FAULT - press a key";
constexpr std::uint32_t kFrameBytes = 1024;

void print_fault(SpaceGame& game, std::string_view text) {
    engine::report_fault(game.host.get(), "S: " + std::string(text));
}

}  // namespace

// Runs the station routines once. The inner block ends the host's lifetime before a fault is
// handled, and the party's death also arrives as an error but counts as a normal end.
void dispatch_ship_stations(SpaceGame& game) {
    space_pump_events(game);
    host::RoutineResult r;
    {
        StationHost host(engine::Bytes(0x10000, 0), game, kStationStack, 0);
        r = call_station_table(host, "dispatch_ship_stations", {}, kStationStack);
    }
    if (!r.is_err() || r.text == kPartyDead) return;

    // A fault is shown and survived only in a session with a screen that is neither observed nor
    // driven by an agent.
    if (!game.ui_mode || game.observer || game.host->agent_driven())
        station_fault_fatal(game, r.text);
    print_fault(game, r.text);
    space_poke_dword(game, kActiveStation, 0xFFFFFFFF);
    // The waiting key is moved aside, so none is pending when the banner asks for one.
    if (game.pending_key) {
        game.pending_key_value = *game.pending_key;
        game.pending_key.reset();
    }
    if (!game.host->agent_driven()) {
        const engine::ByteView banner(reinterpret_cast<const std::uint8_t*>(kFaultBanner.data()),
                                      kFaultBanner.size());
        draw_banner(game, banner, static_cast<std::int16_t>(banner.size()));
        read_flight_key(game);
    }
}

// The finish notice goes out first, because the fatal call comes next.
void station_fault_fatal(SpaceGame& game, std::string_view text) {
    space_notify_finished(game, "error: " + std::string(text));
    engine::fatal(3, "S: " + std::string(text));
}

host::RoutineResult station_menu(StationCallRecord& record, SpaceGame& game,
                                 std::span<const MenuEntry> entries, std::size_t count,
                                 std::int16_t limit, std::int16_t current,
                                 std::optional<engine::ByteView> hot_keys, bool use_routine) {
    // The smallest of the three wins: a count of 8, a limit of 5 and 12 entries offer 5. A
    // negative limit counts as 0, which also keeps it from turning into a huge unsigned number.
    const std::size_t k = std::min(
        {count, static_cast<std::size_t>(std::max<std::int16_t>(limit, 0)), entries.size()});
    const auto offered = entries.first(k);
    if (!use_routine) {
        // With the agent check off, select_rect always returns an answer, 0xFFFF for Esc.
        const auto chosen = select_rect(game, offered, k, current, 6, 8, hot_keys, false);
        return host::RoutineResult::ok(chosen.value_or(0xFFFF));
    }

    const std::uint32_t s = record.stack;
    // Two frames of 1024 bytes are needed below the caller's stack: the upper one for the boxes
    // and hot keys, the lower one as the start of the nested routine's stack.
    if (s < kScratchStart + 2 * kFrameBytes)
        return host::RoutineResult::err("S host: station call nesting too deep");
    const std::uint32_t b = s - kFrameBytes;
    StationHost host(std::move(record.scratch), game, b, 0);
    std::uint16_t at = static_cast<std::uint16_t>(b);
    for (const MenuEntry& entry : offered)
        for (const std::int16_t v : entry) {
            host.write_far(at, state::kSidePartySegment, static_cast<std::uint16_t>(v), 2);
            at = static_cast<std::uint16_t>(at + 2);
        }
    std::int32_t keys_offset = 0;
    std::int32_t keys_segment = 0;
    // The keys follow the boxes directly, so three boxes put them at b + 24, and a zero byte ends
    // them. Without hot keys both pointer words stay 0.
    if (hot_keys) {
        keys_offset = at;
        keys_segment = state::kSidePartySegment;
        for (const std::uint8_t c : *hot_keys) host.set_far_byte(at++, state::kSidePartySegment, c);
        host.set_far_byte(at, state::kSidePartySegment, 0);
    }
    const std::vector<std::int32_t> words = {static_cast<std::int32_t>(b),
                                             state::kSidePartySegment,
                                             static_cast<std::int32_t>(k),
                                             current,
                                             6,
                                             8,
                                             keys_offset,
                                             keys_segment,
                                             0};
    host::RoutineResult r = call_station_table(host, "station_menu", words, s - 2 * kFrameBytes);
    // The scratch memory goes back to the record before the result is tested, so the caller has it
    // again on the error paths too.
    record.scratch = std::move(host.scratch);
    if (r.is_not_handled()) return host::RoutineResult::err("S host: station_menu missing");
    if (r.is_err()) return r;
    return host::RoutineResult::ok(r.ax);
}

}  // namespace ks1::state
