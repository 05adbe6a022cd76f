#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/ground/walk/walk.h"

// Walk services whose routines belong to parts of the ground stage not re-implemented yet. Each
// has the signature its own module gives it; until that module exists it does nothing and gives
// 0. The dispatcher names them already, so those modules replace only the bodies.

namespace ks1::combat {

// A party member takes a hit; the routine's 16-bit value.
std::uint16_t take_hit(GroundGame& game, std::uint16_t member, std::uint16_t penetration,
                       std::uint16_t damage);
// The NPC on the cell takes a hit; true when it was killed.
bool hit_npc(GroundGame& game, std::uint16_t row, std::uint16_t col, std::uint16_t kind,
             std::uint16_t damage);
// Removes the killed NPC of the cell.
void npc_dies(GroundGame& game, std::uint16_t row, std::uint16_t col);
// A party member dies.
void char_dies(GroundGame& game, std::uint16_t member);
// The walker fires in the classic combat; non-zero when it fired.
std::uint16_t party_fire(GroundGame& game, std::uint16_t walker);
// The NPC of the record attacks the party; the routine's value.
std::uint16_t monster_attack(GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                             std::uint16_t attitude);
// An attack on the party.
void hit_party(GroundGame& game, std::uint16_t first, std::uint16_t second);

}  // namespace ks1::combat
