#pragma once

#include <array>
#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/stage_state/round.h"
#include "tests/kit/bytes.h"

// The road's fights with hostiles that stand on the level: saves of the road folder's ground for
// the real program (and an agent's game_load) to continue from. The party is the default one,
// its five members armed (kit::arm_road_party).
namespace kit {

// The story fight that waits where a new game's party arrives (world 2, area 0, level 0): the
// ambush of the three gunmen, NPC records 14, 15 and 16, which the road's W.DAT keeps off every
// level. In the save they stand on level 0 inside the ambush's rectangle, hostile, armed and
// weak enough for the party to win; the party stands at its arrival cell (22, 6), inside the
// ambush's trigger, so that the fight starts at the first combat tick. The fight is locked: it
// ends in "Victory" once the three are down.
inline constexpr std::array<std::uint8_t, 3> kAmbushers = {14, 15, 16};
inline constexpr std::array<std::array<std::uint8_t, 2>, 3> kAmbusherCells = {
    {{20, 4}, {20, 9}, {25, 7}}};
inline constexpr std::uint8_t kAmbusherHits = 2;
Bytes road_ambush_save();

// The ambush with the game's end in it: the third gunman is the NPC of kind 321, whose death
// arms the end of the game; once the fight is won the ground loop shows the ending (A2.PIC, the
// closing messages 189-191 and the winning code) and the game is over.
inline constexpr std::uint8_t kEndingGunman = 16;
inline constexpr std::uint16_t kEndingNpcId = 321;
Bytes road_ending_save();

// The ambush's definition as the game's encounter data gives it for that place (the window and
// the MCP server install it when the party is there): started by entering rows 20..24, columns
// 1..12; the gunmen of rows 17..27, columns 0..16 take part; locked, no escape; they attack.
ks1::round::Def road_ambush_def();

// The road's hostile of world 0 (kit::road_save(true)) met by the armed party: a fight open to
// its end, which ends ("Encounter over") once the hostile is down or the party has walked out
// of its screen. The party's scout sees the hostile first: it is surprised in the first round,
// whatever the dice, and has not engaged when the party walks away.
Bytes road_sighting_save();

// The road's world 0 with nobody about (kit::road_save(false)) and money in the party
// account, for the starport's desks: a party that walks west to the port can buy fuel (the
// tank holds 120 of 124 tons) and cargo.
inline constexpr std::uint32_t kRoadTradeCredits = 5000;
Bytes road_trade_save();

// The road's world 0 with nobody about and a party outfitted for the town and the port's
// desks: kRoadOutfitCredits in the party account and kRoadMemberCredits (+ 500 m) in member
// m's purse, armed (arm_road_party), the gear of SKYF.ITM (kit::kRoadGearItems) in the members'
// packs, hands and worn cells, three lots in the hold (goods 0, 1 and 1), damage to two
// ship sections and the hull, two guns in the bays, the crew at five ship stations (pilot,
// first gun, navigation, engineering, communications), every member in the aide society, and a
// retirement pension due to the fifth member (its next payment day the party's start day).
inline constexpr std::uint32_t kRoadOutfitCredits = 20000;
inline constexpr std::uint32_t kRoadMemberCredits = 2000;
Bytes road_outfitted_save();

// The party's weapon: item 2 of the folder's item file (the 10 mm snub pistol of the fight's
// weapon table), as the saves make it.
inline constexpr std::uint8_t kRoadWeaponItem = 2;
inline constexpr std::uint8_t kRoadWeaponRounds = 6;

// Arms the game's party as the saves do: each member holds the weapon loaded, with spare
// magazines, and is trained with it (dexterity 12, pistol 3, tactics 2).
void arm_road_party(ks1::GroundGame& game);

}  // namespace kit
