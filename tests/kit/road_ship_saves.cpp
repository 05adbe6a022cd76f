/*
 * Builds saves by taking the road folder's ground game and poking single bytes of its party block
 * before turning it into file bytes. The hostile and station saves start from a shared seating
 * helper; the launcher save seats its own changed table, and the recruiting save edits the seats
 * the ground game already has. Seats hold member numbers from 1 with 0 for an empty one, while the
 * leading member is counted from 0, so the code converts between the two.
 */
#include "tests/kit/road_ship_saves.h"

#include <array>
#include <utility>

#include "ks1/ground/party.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"
#include "ks1/space/gun_station.h"
#include "ks1/space/space_entry.h"
#include "ks1/space/weapon_panel.h"
#include "ks1/starport/format.h"
#include "tests/kit/road_fight.h"
#include "tests/kit/road_save.h"
#include "tests/kit/road_space.h"

namespace kit {

namespace {

constexpr std::uint16_t kLeadingMember = 1;        // party byte: the leading member, from 0
// First of five consecutive bytes, 0xC2 to 0xC6, one a section.
constexpr std::uint16_t kSeatedShipDamage = 0xC2;  // five sections' damage
// With members counted from 1, member 2's value lies at 256 * 2 + 23 = 535.
constexpr std::uint16_t kGunneryValue = 23;        // party block: crew member m's at 256 m + 23

// Members 1..5 at slots 0, 1, 3, 4 and 6.
constexpr std::array<std::uint8_t, ks1::state::kStationSlots> kRoadSeatTable = {1, 2, 0, 3, 4, 0,
                                                                                5, 0, 0, 0, 0, 0};

// The slot must be a seated one: an empty seat's 0 would wrap to 255 as the leading member, and a
// slot past the table makes at() throw.
ks1::GroundGame seated_game(std::uint8_t slot) {
    ks1::GroundGame game = road_save_game(false);
    arm_road_party(game);
    // Writes the zeros too, so that no seat set earlier survives in a slot meant to be empty.
    for (std::size_t k = 0; k < kRoadSeatTable.size(); ++k)
        ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(ks1::state::kStationTable + k),
                                    kRoadSeatTable[k]);
    // Slot 3 seats member 3, for example, so the byte becomes 2.
    ks1::state::party_poke_byte(game, kLeadingMember,
                                static_cast<std::uint8_t>(kRoadSeatTable.at(slot) - 1));
    return game;
}

}  // namespace

Bytes road_hostile_save() {
    ks1::GroundGame game = seated_game(kRoadGunnerSlot);
    // A sharp gunner: a shot with a target in the sight misses one time in a hundred.
    ks1::state::party_poke_byte(
        game, static_cast<std::uint16_t>(256 * kRoadSeatTable[kRoadGunnerSlot] + kGunneryValue),
        kRoadGunneryValue);
    // Both bays get weapon type 1.
    for (std::uint16_t k = 0; k < 2; ++k)
        ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(ks1::state::kWeaponFitted + k),
                                    1);
    return ground_save_bytes(game);
}

Bytes road_launcher_save() {
    ks1::GroundGame game = road_save_game(false);
    arm_road_party(game);
    // The hostile save's crew with its gunner moved to the second gun, which is a launcher
    // with missiles in the magazine.
    std::array<std::uint8_t, ks1::state::kStationSlots> seats = kRoadSeatTable;
    // Slot 2 was empty, so the swap leaves slot 1 vacant and the rest of the crew in place.
    std::swap(seats[kRoadGunnerSlot], seats[kRoadGunnerSlot + 1]);
    for (std::size_t k = 0; k < seats.size(); ++k)
        ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(ks1::state::kStationTable + k),
                                    seats[k]);
    // Read after the swap, from the new seat: still member 2, so the leading byte becomes 1.
    const std::uint8_t gunner = seats[kRoadGunnerSlot + 1];
    ks1::state::party_poke_byte(game, kLeadingMember, static_cast<std::uint8_t>(gunner - 1));
    ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(256 * gunner + kGunneryValue),
                                kRoadGunneryValue);
    ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(ks1::state::kWeaponFitted), 1);
    ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(ks1::state::kWeaponFitted + 1),
                                ks1::state::kLauncher);
    // The magazine takes one byte a missile, so four consecutive bytes are set.
    for (std::uint16_t n = 0; n < kRoadMissiles; ++n)
        ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(ks1::state::kMagazine + n), 1);
    return ground_save_bytes(game);
}

Bytes road_station_save(std::uint8_t slot) {
    ks1::GroundGame game = seated_game(slot);
    // Each section gets a different damage, 2 to 6, so a screen that mixes up sections shows a
    // wrong number.
    if (slot == kRoadEngineerSlot)
        for (std::uint16_t section = 0; section < 5; ++section)
            ks1::state::party_poke_byte(game,
                                        static_cast<std::uint16_t>(kSeatedShipDamage + section),
                                        static_cast<std::uint8_t>(2 + section));
    return ground_save_bytes(game);
}

Bytes road_recruit_save() {
    ks1::GroundGame game = road_save_game(false);
    ks1::starport::set_payer_money(game, ks1::starport::kPartyAccount, kRoadTradeCredits);
    // The record index counts from 0, so 4 is the fifth member, whom the seats call 5.
    const auto record = static_cast<std::uint16_t>(ks1::party::kMembers + 256 * kRoadEmptyMember);
    for (std::uint16_t i = 0; i < 256; ++i)
        ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(record + i), 0);
    // Clears the seat as well; otherwise a station would still name a member whose record is all
    // zeros.
    for (std::uint16_t k = 0; k < ks1::state::kStationSlots; ++k)
        if (ks1::state::party_peek_byte(
                game, static_cast<std::uint16_t>(ks1::state::kStationTable + k)) ==
            kRoadEmptyMember + 1)
            ks1::state::party_poke_byte(
                game, static_cast<std::uint16_t>(ks1::state::kStationTable + k), 0);
    return ground_save_bytes(game);
}

}  // namespace kit
