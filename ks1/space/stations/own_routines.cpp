/*
 * Adapts three stage functions to the call form of the station table: each takes the game from the
 * host, narrows the words it needs and packs the answer into a RoutineResult.
 */
#include "ks1/space/stations/own_routines.h"

#include "ks1/space/encounters.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/station_host.h"

namespace ks1 {

host::RoutineResult state::own::translate_station_key(StationHost& h, host::Args) {
    // The state:: prefix picks the stage function; the bare name would find this adapter first.
    return host::RoutineResult::ok(state::translate_station_key(h.game));
}

host::RoutineResult state::own::inventory_slot_empty(StationHost& h, host::Args a) {
    const bool empty =
        state::inventory_slot_empty(h.game, static_cast<std::uint8_t>(host::arg(a, 0)),
                                    static_cast<std::uint16_t>(host::arg(a, 1)));
    return host::RoutineResult::ok(empty ? 1 : 0);
}

host::RoutineResult state::own::show_tactical_map(StationHost& h, host::Args) {
    auto r = state::show_tactical_map(h.game);
    if (!r) return host::RoutineResult::err(std::move(r.error()));
    return host::RoutineResult::ok(static_cast<std::uint16_t>(*r));
}

}  // namespace ks1
