#pragma once

#include <cstdint>
#include <string>

#include "engine/core/result.h"
#include "ks1/ground/state/state.h"

// The starport's offices: training, information, recruiting and pensions on the starport menu;
// the doctor and the casino among the buildings of the starport city.

namespace ks1::services {
// Raises one practised skill for a price; true when the starport menu should go on with its
// own loop, false when it should call the service again.
bool training(GroundGame& game);
// Member m's name up to its first NUL, each byte the character of the same code.
std::string member_name(const GroundGame& game, std::uint16_t m);
void info_service(GroundGame& game);
void recruit(GroundGame& game);
void pensions(GroundGame& game);
// The roster bytes are usable: a count of at least 1 and more than 256 bytes a record.
bool roster_usable(const engine::Bytes& file);
}  // namespace ks1::services

namespace ks1::offices {
void doctor(GroundGame& game);
}  // namespace ks1::offices

namespace ks1::offices {
// Closes the draw routine "office_reply" and waits for a key, unless nobody sits at the
// keyboard (the mode byte 8, a continuation or a recording).
void office_reply(GroundGame& game);
}  // namespace ks1::offices

namespace ks1::offices {
// The society's words for digit `field` (0 size .. 6 technology) of the world profile.
engine::Bytes profile_word(const GroundGame& game, unsigned field, std::uint8_t digit);
void aide_society(GroundGame& game);
// The library: messages first up to end, at most five, rented and shown.
void information_office(GroundGame& game, std::uint16_t first, std::uint16_t end);
}  // namespace ks1::offices
