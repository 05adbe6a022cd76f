/*
 * Forwards the ground's calls to the starport through one process-wide table of function pointers,
 * so this code needs no starport header. The table starts with null entries, and
 * install_starport_door must fill it before the first forwarded call. Each forwarder fetches its
 * entry through door_entry, which panics on a null one.
 */
#include "ks1/ground/state/starport_door.h"

#include <string>

#include "engine/core/panic.h"

namespace ks1::state {

namespace {

// A function-local static is built on first use, so installing works even during static
// initialisation.
StarportDoor& installed_starport_door() {
    static StarportDoor door;
    return door;
}

// Entries are checked when called, not when installed, so a partly filled table fails only at the
// missing entry, by name.
template <typename Entry>
Entry door_entry(Entry entry, std::string_view name) {
    if (entry == nullptr) {
        engine::panic("starport door: " + std::string(name) +
                      " is not installed (starport::install_door runs at start)");
    }
    return entry;
}

}  // namespace

// The whole table is copied over, so an entry left null here also clears the one installed before.
void install_starport_door(const StarportDoor& door) {
    installed_starport_door() = door;
}

void enter_starport(GroundGame& game) {
    door_entry(installed_starport_door().enter_starport, "enter_starport")(game);
}

bool enter_building(GroundGame& game) {
    return door_entry(installed_starport_door().enter_building, "enter_building")(game);
}

void resume_starport(GroundGame& game) {
    door_entry(installed_starport_door().resume_starport, "resume_starport")(game);
}

void save_restore_service(GroundGame& game, std::uint8_t restore) {
    door_entry(installed_starport_door().save_restore_service, "save_restore_service")(game,
                                                                                       restore);
}

bool confirm_on_ground(GroundGame& game, std::string_view question) {
    return door_entry(installed_starport_door().confirm_on_ground, "confirm_on_ground")(game,
                                                                                        question);
}

void slot_save_restore(GroundGame& game, std::uint8_t restore, bool from_starport) {
    door_entry(installed_starport_door().slot_save_restore, "slot_save_restore")(game, restore,
                                                                                 from_starport);
}

}  // namespace ks1::state
