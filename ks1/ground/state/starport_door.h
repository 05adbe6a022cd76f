#pragma once

#include <cstdint>
#include <string_view>

namespace ks1 {
struct GroundGame;
}

// The starport's entry points that the ground calls: the port's door, its buildings, the port
// screen put back after a restore, and the save dialogs. The starport stands above the ground,
// so it hands them in (starport::install_door) where the program is assembled.
namespace ks1::state {

struct StarportDoor {
    void (*enter_starport)(GroundGame&) = nullptr;
    bool (*enter_building)(GroundGame&) = nullptr;
    void (*resume_starport)(GroundGame&) = nullptr;
    void (*save_restore_service)(GroundGame&, std::uint8_t restore) = nullptr;
    bool (*confirm_on_ground)(GroundGame&, std::string_view question) = nullptr;
    void (*slot_save_restore)(GroundGame&, std::uint8_t restore, bool from_starport) = nullptr;
};

// Replaces the door every game of the process goes through.
void install_starport_door(const StarportDoor& door);

// The installed entries; an entry left unset has broken an invariant (engine::panic).
void enter_starport(GroundGame& game);
bool enter_building(GroundGame& game);
void resume_starport(GroundGame& game);
void save_restore_service(GroundGame& game, std::uint8_t restore);
bool confirm_on_ground(GroundGame& game, std::string_view question);
void slot_save_restore(GroundGame& game, std::uint8_t restore, bool from_starport);

}  // namespace ks1::state
