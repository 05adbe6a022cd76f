#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/core/result.h"
#include "ks1/ground/state/state.h"

// The starport's offices: training, information, recruiting and pensions on the starport menu;
// the doctor, the vehicle rental office and the casino among the buildings of the starport city.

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
// The vehicle rental office: the greeting, then its menu until the menu is left; returning a
// vehicle refunds the deposit by its condition and where it stands.
void vehicle_office(GroundGame& game);
// The office menu's action handler: a rental of model c + 1 for the rent tag (the result 0),
// any other tag gives c back.
std::uint16_t vehicle_rental(GroundGame& game, std::uint16_t tag, std::uint16_t c);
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

namespace ks1::state {
using Reels = std::array<std::uint16_t, 3>;
// The class (1..12) of the symbol by the casino's class table; s + 75 when none holds it.
std::int32_t casino_symbol_class(const GroundGame& game, std::int16_t s);
// The final symbols of reels `stage`..2: reel 0 freely, reels 1 and 2 near reel 0 for a biased
// spin by a gambling leader.
void casino_spin_reels(GroundGame& game, Reels& reels, unsigned stage, bool biased);
// The spin's win, payout times (m / 10 + 1) on 16 bits.
std::uint16_t casino_win(const GroundGame& game, const Reels& reels);
// The choice between a spin and leaving, offered as the decision "1AC9C" (outside the modern
// mode also printed as a text pair on the given line); true to leave.
bool casino_choices(GroundGame& game, std::uint8_t line, bool again);
// The casino visit: the leader plays the slot machine at 100 a spin against the casino's bank.
void casino(GroundGame& game);
}  // namespace ks1::state
