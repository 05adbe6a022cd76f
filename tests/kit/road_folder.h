#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/cg_dat.h"
#include "tests/kit/game_folder.h"
#include "tests/kit/ground_boot.h"

// The game folder the real program plays from its title on: the 64 files of the default plan,
// with the ground of the kit's boot world (an open level, an NPC, the party kept alive) and
// CG.DAT's career tables (no default characters on a new disk), so that the title, the
// character generation and the walk follow one another in the window. A starport's door stands
// west of the party's start (the kit's starport, every service row enabled).
// East of the start a launch column takes the ship into space (tests/kit/road_space.h).
namespace kit {

// CG.DAT's segment: the career tables, set so that a character's way from the enlistment to the
// name box needs the same answers whatever the dice say, with the main menu's default party. The
// headings of the main, pool and file menus and the new character's screen show a standalone
// "Esc", which the window boxes while a menu waits (kit::esc_boxed).
CgDat road_cg_dat();

// The xdotool key names that generate a character named "Hero" from the main menu, put it in
// the party and start.
const std::vector<std::string>& road_chargen_keys();

// The column of the starport's door, west of the party's start: a wall of door cells down the
// whole map, which the first few steps west reach. Map words carry the terrain byte + 1 in the
// low byte and the tile in the high byte: tile 4 without the terrain flag is the starport event.
inline constexpr std::uint8_t kRoadStarportCol = 2;
inline constexpr std::uint16_t kStarportDoor = 0x0401;

// The road's ground stands three times in W.DAT: as area 0 of world 0, where the default party
// starts, as area kRoadSecondArea of world 1, where the ship lands after the jump to the second
// system (tests/kit/road_space.h), and as area 0 of world 2, where a new game's party arrives
// after the intro. The last map is a sector row taller (rows 0 to 35), so that the encounter
// rectangles of that place lie on it; its object records run up to the highest one its
// encounters name, the records past the road's own two gone from every level (kRoadGoneLevel),
// so that none stands on the road or joins a fight. Its levels 2 to 4 share level 0's map, as an
// encounter waits on its level 2.
inline constexpr std::uint8_t kRoadSectorRows = kBootMapRows;
inline constexpr std::uint8_t kNewGameRoadSectorRows = 3;
inline constexpr std::size_t kNewGameRoadRecords = 32;
inline constexpr std::uint8_t kRoadGoneLevel = 20;
// World 2's road keeps its own taken-object bit for the object.
inline constexpr std::uint8_t kNewGameRoadTakenBit = 1;

// The index of the map word of cell (row, col) of the walked ground.
std::size_t road_cell(std::uint8_t row, std::uint8_t col);

// The party's five formation places on the strip (x, y of their 27 x 15 boxes): front, middle
// left and right, rear left and right. The folder's image holds them twice: as the formation
// box's places (DS 029Bh, a (row, x) word pair each) and as the boxes of the marching-order menu
// the O key opens (DS 02AFh, row, column, height and width words each, as every menu table).
inline constexpr std::uint16_t kFormationPlaces = 0x029B;
inline constexpr std::uint16_t kMarchingMenu = 0x02AF;
inline constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 5> kRoadMarchingPlaces{
    {{270, 4}, {258, 18}, {285, 18}, {258, 32}, {285, 32}}};

// The party account of the main menu's default party (DEFAULT.SAV): the money a new party holds
// once its intro has run, which the game gives a party made at the character generation. The
// default party boots without the intro, so its block holds the money from the start, and it
// can buy at the starport as a generated party can.
inline constexpr std::uint32_t kRoadNewPartyCredits = 30000;

// The files; every name of the set, as game_folder_files gives them. With `sounds` the ground's
// two digitized sounds can play (kit::add_road_sounds).
GameFolderFiles road_folder_files(bool sounds = false);

// Writes them into `folder` (created when missing).
void write_road_folder(const std::filesystem::path& folder, bool sounds = false);

}  // namespace kit
