/*
 * Answers the walk's combat calls without touching the game: the party takes no damage, no NPC is
 * reported killed, and party_fire gives 0, which its callers read as no shot fired.
 */
#include "ks1/ground/walk/service_seams.h"

namespace ks1::combat {

std::uint16_t take_hit(GroundGame&, std::uint16_t, std::uint16_t, std::uint16_t) {
    return 0;
}
bool hit_npc(GroundGame&, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
    return false;
}
void npc_dies(GroundGame&, std::uint16_t, std::uint16_t) {}
void char_dies(GroundGame&, std::uint16_t) {}
std::uint16_t party_fire(GroundGame&, std::uint16_t) {
    return 0;
}
std::uint16_t monster_attack(GroundGame&, std::uint16_t, std::uint16_t, std::uint16_t) {
    return 0;
}
void hit_party(GroundGame&, std::uint16_t, std::uint16_t) {}

}  // namespace ks1::combat
