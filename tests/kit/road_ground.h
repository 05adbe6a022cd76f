#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/data/world.h"
#include "tests/kit/bytes.h"
#include "tests/kit/ground_boot.h"

// The road's stops on the ground, a few steps north of the party's start (22, 6), away from the
// starport's door column and the launch column: a standing NPC who answers the talk key, an
// object lying on a cell, and a door into a second small area, level 1 of the same world.
//
// The road's walk (Up, Up, Left) leaves the party at (20, 6) facing west, where the talker
// stands; Up turns north, Up steps onto the object's cell, Up onto the door.
namespace kit {

// The talker: NPC number 2 (the world's second NPC record), standing (type 4), unarmed and
// neutral, with a portrait that has no conversation screen, so that it answers in the message
// box.
inline constexpr std::uint8_t kRoadTalkerRow = 20;
inline constexpr std::uint8_t kRoadTalkerCol = 5;
inline constexpr std::uint16_t kRoadTalkerNumber = 2;
inline constexpr std::uint8_t kRoadTalkerPortrait = 30;
// Its message in SKYF.MSG, after the intro's five, and the words it says.
inline constexpr std::uint16_t kRoadTalkMessage = 5;
inline constexpr std::string_view kRoadTalkText = "WELL MET STRANGER";

// The object: area object 0 of level 0, definition 3 of SKYF.ITM (the first three stay as the
// boot world has them), taken-object bit 0 in world 0.
inline constexpr std::uint8_t kRoadObjectRow = 19;
inline constexpr std::uint8_t kRoadObjectCol = 6;
inline constexpr std::uint8_t kRoadObjectId = 3;
inline constexpr std::string_view kRoadObjectName = "ROPE";

// The door: a cell with the terrain flag and tile 1, the event that enters level 1 of the
// current area (map word: terrain byte + 1 low, tile high).
inline constexpr std::uint8_t kRoadDoorRow = 18;
inline constexpr std::uint8_t kRoadDoorCol = 6;
inline constexpr std::uint16_t kRoadDoorCell = 0x0102;
// Level 1: one sector named "T1" like level 0 but of other tiles, the party's place on entering
// it, and its name, which the entry greets with "Welcome to " + name.
inline constexpr std::uint8_t kRoadAnnexRow = 5;
inline constexpr std::uint8_t kRoadAnnexCol = 10;
inline constexpr std::string_view kRoadAnnexName = "THE ANNEX";

// The annex's street of buildings, a door cell each in row kRoadBuildingRow, two columns apart
// from column 2: the vehicle rental office, the casino, the information office, the aide
// society, the doctor, the weapons store, the armour shop, the general store and the imperial
// base (door events 11 to 19: tiles 6 to 14 without the terrain flag). Three steps north of the
// party's place on entering the annex stands the doctor's. The level record's first nine bytes,
// each non-zero, say that somebody is in.
inline constexpr std::uint8_t kRoadBuildingRow = 2;
inline constexpr std::uint8_t kRoadFirstBuilding = 11;
inline constexpr std::uint8_t kRoadBuildings = 9;
inline constexpr std::uint8_t road_building_col(std::uint8_t event) {
    return static_cast<std::uint8_t>(2 + 2 * (event - kRoadFirstBuilding));
}

// The annex's gate, south of the party's place on entering it: the gate cell (tile 38) where the
// officials ask to search the party for illegal weapons before it leaves the starport area,
// and two cells further the return cell (tile 39) where they hold a party with a record and
// hand back what they took. Past the gate the party is in the open, and world 0's air is
// hostile (an atmosphere code below 4): a member without an air supply in both cells 19 and 20
// dies at the first air tick. World 0's law level is strict (8 or above): a party that refuses
// the search stays in the starport area. The gate's menus: the search (Submit, Refuse), the
// claim (Claim, Leave), the arrest (Use release; its leave item pays the bail).
inline constexpr std::uint8_t kRoadGateRow = kRoadAnnexRow + 3;
inline constexpr std::uint8_t kRoadReturnRow = kRoadGateRow + 2;
inline constexpr std::uint8_t kRoadGateCol = kRoadAnnexCol;
inline constexpr std::uint8_t kRoadLaw = 9;
inline constexpr std::uint8_t kRoadAtmosphere = 2;

// Below the annex, level 2: the cellar, through a door cell (tile 2, the event that enters level
// 2) at the annex's west end; its exit (tile 0) leads back to level 0, by the annex door. Two
// traps lie in the annex's floor east of the gate (tiles 15 and 16: sprung, they hurt the
// party).
inline constexpr std::uint8_t kRoadCellarDoorRow = 8;
inline constexpr std::uint8_t kRoadCellarDoorCol = 2;
inline constexpr std::uint8_t kRoadCellarRow = 5;
inline constexpr std::uint8_t kRoadCellarCol = 10;
inline constexpr std::uint8_t kRoadCellarExitRow = 2;
inline constexpr std::uint8_t kRoadCellarExitCol = 10;
inline constexpr std::string_view kRoadCellarName = "THE CELLAR";
inline constexpr std::uint8_t kRoadCellarLevel = 2;
// The cellar's picture begins with "I" and its level needs keys: two locked doors (flagged tiles
// 236 and up) in two walls down the level either side of its entry place: east the ones the
// key in the fifth member's hand of the outfitted save opens (door value: the column modulo 4),
// west ones that key does not fit. A door opened is walked through and shuts behind the party.
inline constexpr std::uint8_t kRoadKeyedDoorCol = kRoadCellarCol + 4;
inline constexpr std::uint8_t kRoadRefusedDoorCol = kRoadCellarCol - 3;
inline constexpr std::uint8_t kRoadKeyedDoorTile = 236;
inline constexpr std::uint8_t kRoadRefusedDoorTile = 237;
inline constexpr std::uint8_t kRoadKeyId = 12;  // SKYF.ITM: after the gear
inline constexpr std::string_view kRoadKeyName = "KEY";
// SKYF.ITM's last record, past fillers: the imperial release (its id is the game's), carried in
// the second member's pack in the outfitted save.
inline constexpr std::string_view kRoadReleaseName = "RELEASE";
inline constexpr std::string_view kRoadKeySuffix = " fits.";
inline constexpr std::string_view kRoadLockedText = "The door is locked.";
// East of the locked doors a wall of doors (tile 0 without the terrain flag: the event that
// enters level 5 of the current world) leads into the vault, an interior map of its own
// (W.DAT entry 23 + 5), whose west wall (flagged tile 2) leads back to the cellar.
inline constexpr std::uint8_t kRoadVaultDoorCol = 18;
inline constexpr std::uint8_t kRoadVaultLevel = 5;
inline constexpr std::size_t kRoadVaultEntry = 23 + kRoadVaultLevel;
inline constexpr std::uint8_t kRoadVaultRow = 5;
inline constexpr std::uint8_t kRoadVaultCol = 10;
inline constexpr std::uint8_t kRoadVaultExitCol = 2;
inline constexpr std::string_view kRoadVaultName = "THE VAULT";
inline constexpr std::uint8_t kRoadTrapRow = 8;
inline constexpr std::uint8_t kRoadTrapCols[] = {14, 16};

// SKYF.MSG's messages: the intro's, the talker's, then the town's up to kRoadMessages. The
// information office offers messages 29 + kRoadLibrary to 32 + kRoadLibrary (level record
// byte 24). The last three are the game's closing messages (kRoadClosingMessage on).
inline constexpr std::size_t kRoadClosingMessage = 189;
inline constexpr std::size_t kRoadMessages = kRoadClosingMessage + 3;
// The word of the default talk message (ks1::commands_talk::kDefaultMessage): SKYF.DAT has no
// such word.
inline constexpr std::uint16_t kRoadMissingWord = 999;
inline constexpr std::uint8_t kRoadLibrary = 0;
// The vehicle rental office's models offered (level record byte 22: bit c, model c + 1): the
// first two of its three.
inline constexpr std::uint8_t kRoadRentalModels = 0x03;

// SKYF.ITM's gear after the object: one item of each kind the ground's item commands use, as
// definitions 4 on (kRoadGear + k), for the outfitted party's packs (kit::road_outfitted_save).
// Each is priced (dword 33) for the stores; the rifle, a weapon (type 2), is legal below law 30
// (byte 43), so that the weapons store of the road's world (law 21) sells it.
struct RoadGear {
    std::string_view name;
    std::uint16_t type;   // the definition's object type (word 29)
    std::uint8_t bulk;    // byte 38: 100 or more fills two pack cells
    std::uint8_t kind;    // byte 39: the drug's kind, the medical kit's uses
    std::uint8_t charge;  // byte 40
    std::uint8_t air;     // byte 41: non-zero supplies air
    std::uint16_t price;  // dword 33
    std::uint8_t law;     // byte 43: sold where the world's law is below it
};
inline constexpr std::uint8_t kRoadGear = 4;
inline constexpr RoadGear kRoadGearItems[] = {
    {"STIM", 7, 1, 1, 0, 0, 40, 0},      {"MEDKIT", 9, 2, 3, 0, 0, 150, 0},
    {"LAMP", 11, 1, 0, 50, 0, 30, 0},    {"CHARGE", 12, 2, 0, 0, 0, 200, 0},
    {"OXYGEN", 13, 2, 0, 60, 1, 120, 0}, {"VEST", 3, 3, 0, 0, 0, 400, 0},
    {"HELMET", 4, 2, 0, 0, 0, 250, 0},   {"RIFLE", 2, 120, 0, 0, 0, 900, 30},
};

// The stores' menus (far texts in the data image): the weapons store's buy and sell, its
// weapons, ammunition and grenades, the general store's supplies and selling, the grenade kinds.
inline constexpr std::string_view kRoadBuyMenu[] = {"Buy", "Sell"};
inline constexpr std::string_view kRoadWeaponMenu[] = {"Weapons", "Ammunition", "Grenades"};
inline constexpr std::string_view kRoadGeneralMenu[] = {"Supplies", "Sell items"};
inline constexpr std::string_view kRoadGrenades[] = {"Frag", "Smoke", "Flash"};

// The item menu of the I key (Take, Use, then its leave item) and the member menu of the take
// question (the five members, then its leave item), with the menu items' boxes; the use
// question's hand menu (Primary, Second, then its leave item) stands at its own place.
inline constexpr std::uint16_t kRoadItemMenu = 0x4568;
inline constexpr std::uint16_t kRoadMemberMenu = 0x427A;

// Two more people stand in the annex, either side of the party's place on entering it, each
// with a conversation screen (a portrait outside 25..53): the broker east of it, who asks a
// price for his message (kRoadBrokerPrice) and takes bribes, and the collector west of it, who
// wants the rope (the object) in hand and pays kRoadCollectorReward for it, else gives a hint.
// The talk screen's menus (Talk, Bribe; Raise, Lower, Offer; the amounts' steps) and the five
// greetings stand in the data image.
inline constexpr std::uint8_t kRoadBrokerCol = kRoadAnnexCol + 2;
inline constexpr std::uint8_t kRoadCollectorCol = kRoadAnnexCol - 2;
inline constexpr std::uint32_t kRoadBrokerPrice = 500;
inline constexpr std::uint32_t kRoadCollectorReward = 500;
std::vector<engine::world::ObjectRecord> road_annex_people();

// Puts the stops into the world: the menus, level 1's entry place and the talker's and object's
// files (SKYF.ITM, SKYF.DAT, SKYF.MSG) into the world, and frees the party's item instances.
void put_road_stops(BootWorld& world);

// Puts the door cell into `cells` (level 0's map words, see road_cell).
void put_road_door(std::vector<std::uint16_t>& cells);

// The vault's W.DAT entry (an INSIDE map).
Bytes road_vault_entry();

// The talker's W.DAT record.
engine::world::ObjectRecord road_talker();

// `level` with world 0's law level (kRoadLaw) and air (kRoadAtmosphere). Only world 0's entry
// has them: a new game's party arrives on world 2 outside the starport area, where hostile air
// would kill it at once.
engine::world::LevelRecord with_gate_law_and_air(engine::world::LevelRecord level);

// An outdoor W.DAT entry of the road: `level0` (area bytes) as level 0 and the annex as level 1,
// `npcs`, the object lying on level 0 (its taken-object bit `taken_bit`) and level 1's name in
// `level`. With `spare_levels` levels 2 to 4 (the cellar door leads to level 2 there) name level
// 0's map, so that places of the encounter data on them find one.
Bytes road_entry(const Bytes& level0, const std::vector<engine::world::ObjectRecord>& npcs,
                 engine::world::LevelRecord level, std::uint8_t taken_bit = 0,
                 bool spare_levels = false);

}  // namespace kit
