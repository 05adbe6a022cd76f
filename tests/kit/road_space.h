#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/kit/game_folder.h"
#include "tests/kit/ground.h"
#include "tests/kit/pictures.h"
#include "tests/kit/space.h"

// The road's way into space: a launch cell on the walked ground, the space image's system,
// world and jump tables, four star systems within reach of one another (encounter groups in the
// third), the crew stations' tables and texts, a ship that can jump, and grounds for the second
// and third systems to land on.
namespace kit {

// The launch cells: a column east of the party's start. Tile 3 without the terrain flag is the
// launch event.
inline constexpr std::uint8_t kRoadLaunchCol = 9;
inline constexpr std::uint16_t kLaunchCell = 0x0301;

// The road ship's days at the start; a jump adds seven.
inline constexpr std::uint16_t kRoadDays = 100;
// The road ship's fuel at the start: enough for a jump without a misjump roll.
inline constexpr std::uint8_t kRoadFuel = 120;

// The world of system 1: its dock number, the ground area it lands on plus 1. The ground's
// world 1 holds the encounter data's places in its areas 0 and 1; the road's ground stands as
// its area 2 (kit::road_folder_files).
inline constexpr std::uint8_t kRoadSecondArea = 2;
inline constexpr std::uint8_t kRoadSecondDock = kRoadSecondArea + 1;
// System 2's world lands on world 2's area 0 (the new game's road); it is the system whose
// encounter groups fly about its world.
inline constexpr std::uint8_t kRoadThirdDock = 1;
inline constexpr std::uint8_t kRoadHostileSystem = 2;

// The map cells of the jump screen: (row, column, height, width) of each system's cell, in the
// screen's 320 x 200 pixels. Systems 0 to 3 reach one another in a ring with a chord: 0 reaches
// 1, 2 and 3; 1 reaches 0 and 2; 2 reaches 0, 1 and 3; 3 reaches 0 and 2. Systems from
// kRoadSystemsInReach on lie out of every reach.
inline constexpr std::uint16_t kRoadSystemsInReach = 4;
inline constexpr std::array<std::int16_t, 4> kRoadSystemCell0 = {40, 30, 20, 40};
inline constexpr std::array<std::int16_t, 4> kRoadSystemCell1 = {40, 130, 30, 60};
// The map cell of position p (system p): the two above, and for 2 to 7 a 12 x 20 cell at row
// 100, column 20 + 36 (p - 2), all of them left of the flight screen's button column (x 253 on),
// which the jump map leaves showing.
std::array<std::int16_t, 4> road_system_cell(std::uint16_t p);

// The road's font: proportional, as the 1990 one is, so that the space screens' texts fit the
// boxes drawn for them ("rotate" in its 37 pixels, the jump map's heading and status lines on
// the screen). Small letters and the commonest punctuation are 6 pixels wide, a space 4, the
// rest 7 (the kit's glyphs with 8-pixel advances otherwise). Its advances are the space font's
// table; its glyphs are the folder's FONT.LY.
FontPlan road_font();

// The space image of the road: the default one with the station keys, a proportional font, the
// ship heading east, the flight labels (the title row, the Jump or Land and Quit or Take off
// buttons), the names of the eight systems ("Sys0".."Sys7") and of the worlds of
// systems 0 to 3 ("World0".."World3"), the jump screen's tables and texts, system 2's encounter
// groups, and the crew stations' label tables, formats and texts.
SpaceImage road_space_image();

// Systems 0 to 3: each one world (in system 0 its area 0, in system 1 kRoadSecondArea, in system
// 2 world 2's area 0, in system 3 none to land on) on a still orbit at the middle of the system,
// where a ship that arrives by a jump comes out; systems 1 to 3 also a sun on an orbit of its own.
void put_road_systems(GameFolderPlan& plan);

// STATIONS.LY's jump screen (item 20, drawn at the screen's corner before the jump map): a grey
// header strip over the title row, rows 0..10 left of the button column, where the jump screen
// prints its own header in black. The items between the folder's own and it draw nothing.
void put_road_jump_screen(GameFolderPlan& plan);

// The party's ship: Navigation and the near jump program running, a rating-1 drive, the fuel
// and the days above.
void put_road_ship(PartyBlockBuilder& party);

// The launch column in the walked ground's map words (see road_cell), over all its sector rows.
void put_launch_cells(std::vector<std::uint16_t>& cells);

}  // namespace kit
