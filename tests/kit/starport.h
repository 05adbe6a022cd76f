#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/data/world.h"
#include "engine/present/fb.h"
#include "tests/kit/ground_boot.h"

// A synthetic starport in the booted world: port class, services mask, button edges and
// records, labels, greetings, the world's name and profile, the desks' texts, the cargo desk's
// goods and trade records, STPT.LY, the letter keys and the space bar, the tab character and the
// party account's name.
namespace kit {

inline constexpr std::uint8_t kPortClass = 2;
inline constexpr std::uint8_t kPortProfileClass = 5;  // first byte of the world profile
inline constexpr std::uint16_t kPortTexts = 0xD000;   // where the texts go in the image
inline constexpr std::uint8_t kPortTab = '^';
// The x edges of the button columns: labels 15..67, then 67..112, 112..154 and the bottom row.
inline constexpr std::uint16_t kPortEdges[] = {15, 67, 112, 154, 207, 260, 313};
inline constexpr std::uint16_t kStptItems = 20;

// The colour of the one pixel STPT item i draws at (1, 1) of its origin.
std::uint8_t stpt_colour(unsigned item);

// The cargo desk's base price of good g: kGoodBasePrice + 20 g.
inline constexpr std::uint16_t kGoodBasePrice = 200;

// The table of place names (far pointers at DS 0x15E1 + 4 i): the location box's system and
// planet, the save list's place and the side panel's world read it. A world's name is at its
// world number (world 0's, the port's, at 0); the systems' names, "Sys<s>" as the space stage
// names them, at kSystemNames + s, which as the picture choice is STPT item 10 + that.
inline constexpr std::uint8_t kSystemNames = 1;
struct PlaceName {
    std::uint8_t index = 0;
    std::string name;
};
// The names of systems 0 to 2 and of the worlds `worlds` (world number and name).
std::vector<PlaceName> place_names(std::span<const PlaceName> worlds);

// Puts the starport into the world; `name` is the world's name (the title adds " STARPORT").
void add_starport(BootWorld& world, std::uint8_t mask, const std::string& name = "ovrel",
                  std::span<const PlaceName> places = {});

// STPT.LY whose pictures cover what they stand for, as the 1990 pictures do: item 0, the
// starport screen's ground, fills the screen in colour kPortGround (the buttons' labels are in
// colour 0), and item 7, the wide window's screen, fills the whole screen too, in colour
// kPortWideGround, with the window's ground in its cleared colour over kPortWideWindow: the
// window's rows from its title at row 5 to its "<<more>>" line (rows 181 to 188) and its 309
// columns from column 6, with a pixel's margin all round. Item 7 is the whole screen because
// clearing the wide window draws it on the hidden page and copies all of that page to the shown
// one, and the hidden page then holds a screen from before (the port's screen is drawn there and
// the pages flipped). Every item then draws its pixel as add_starport's do. A service's screen thus
// hides the one before. The road folder's port draws these.
inline constexpr std::uint8_t kPortGround = 3;
inline constexpr std::uint8_t kPortWindowGround = 9;
inline constexpr std::uint8_t kPortWideGround = 7;
struct PortRect {
    std::int16_t top, left, bottom, right;  // inclusive
};
inline constexpr PortRect kPortWideWindow{4, 5, 189, 315};
Bytes port_screen_layout();

// `level` holding the starport's cells that entering its world copies from the level record
// (DS 0x5E06 on): the port class (byte 14), the picture choice, which is also the system's name
// index, and the world's name index (bytes 25 and 26) and the two greetings (bytes 36 and 186),
// as add_starport puts them.
engine::world::LevelRecord with_port(engine::world::LevelRecord level, std::uint8_t system = 0,
                                     std::uint8_t world = 0);

// The frame (left, right, top, bottom) of button position p with the kit's edges.
struct PortFrame {
    std::int16_t left, right, top, bottom;
};
PortFrame port_frame(unsigned p);

// The text runs shown on a page, by row: each row's characters in x order.
std::map<std::int64_t, std::string> page_lines(const engine::fb::Framebuffer& screen,
                                               unsigned page);

}  // namespace kit
