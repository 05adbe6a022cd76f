/*
 * Fills the ground code's table of starport entry points with the functions of this and the
 * services namespace, so the ground can call them through the table once install_door has run.
 */
#include "ks1/starport/door.h"

#include "ks1/ground/state/starport_door.h"
#include "ks1/starport/buildings.h"
#include "ks1/starport/screen.h"
#include "ks1/starport/services.h"

namespace ks1::starport {

void install_door() {
    state::install_starport_door(state::StarportDoor{
        .enter_starport = enter_starport,
        .enter_building = enter_building,
        .resume_starport = resume_starport,
        .save_restore_service = services::save_restore_service,
        .confirm_on_ground = services::confirm_on_ground,
        .slot_save_restore = services::slot_save_restore,
    });
}

}  // namespace ks1::starport
