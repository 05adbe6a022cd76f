/*
 * The three bodies are empty and leave the game state unchanged.
 */
#include "ks1/ground/walk/starport_seams.h"

namespace ks1::starport {

void enter_starport(GroundGame&) {}
void enter_building(GroundGame&) {}
void resume_starport(GroundGame&) {}

}  // namespace ks1::starport
