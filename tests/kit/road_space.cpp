#include "tests/kit/road_space.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "ks1/space/jump.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/pictures.h"
#include "tests/kit/road_folder.h"

namespace kit {

namespace {

namespace jump = ks1::jump;

constexpr std::uint16_t kSystemNames = 0x0481;    // far pointers, four bytes a system
constexpr std::uint16_t kWorldBase = 0x039F;      // u16 a system: added to a world's dock
constexpr std::uint16_t kWorldNames = 0x049D;     // far pointers, four bytes a world
constexpr std::uint16_t kNamesAt = 0x3360;        // free DGROUP bytes for the names
constexpr std::uint16_t kCurrentGroup = 0x01C3;   // i16: -1 in free flight
constexpr std::uint16_t kTakeOffMarker = 0x01C9;  // i16: -i after leaving object i
constexpr std::uint16_t kNoMarker = 0xFFC9;
constexpr std::uint16_t kDockedLabel3 = 0x1779;  // texts of labels 3 and 4 while docked
constexpr std::uint16_t kDockedLabel4 = 0x177E;
constexpr std::size_t kJumpScreenItem = 20;     // STATIONS.LY's jump screen
constexpr std::uint16_t kHeading = 0x0353;      // u16: 1..8, the direction thrust pushes the ship
constexpr std::uint16_t kFontAdvance = 0x288A;  // u8 a character: the pen's move

// The still orbit: the orbit byte + 1 is the orbit factor, and a factor of 0 keeps an object at
// the middle of the system, (186, 186), whatever the day.
constexpr std::uint8_t kStillOrbit = 0xFF;
constexpr std::uint16_t kMiddle = 186 | 186 << 8;
constexpr std::uint8_t kWorldSprite = 23;  // three tiles a side
constexpr std::uint8_t kSunSprite = 6;

}  // namespace

SpaceImage road_space_image() {
    SpaceImage image = default_space_image();
    with_key_table(image);
    const FontPlan font = road_font();
    for (std::uint16_t c = 0; c < 256; ++c)
        image.byte(static_cast<std::uint16_t>(kFontAdvance + c), font.advance[c]);
    // No encounter under way, and no object just left, so that the ship docks where it starts.
    image.word(kCurrentGroup, 0xFFFF).word(kTakeOffMarker, kNoMarker);
    // Heading east, as the ship's drawing at the start (heading + 89 = 90) shows it: with no
    // heading the thrust of the take-off would push the ship nowhere.
    image.word(kHeading, 1);
    auto at = kNamesAt;
    const auto name = [&](std::uint16_t cell, const std::string& text) {
        image.far_string(cell, at, text);
        at = static_cast<std::uint16_t>(at + text.size() + 1);
    };
    for (std::uint16_t s = 0; s < 8; ++s)
        name(static_cast<std::uint16_t>(kSystemNames + 4 * s), fmt::format("Sys{}", s));
    // A world's name is entry dock + the system's base: 1 in system 0, 4 in system 1.
    image.word(kWorldBase + 2, 1);
    name(kWorldNames + 4 * 1, "World0");
    name(static_cast<std::uint16_t>(kWorldNames + 4 * (kRoadSecondDock + 1)), "World1");

    // The flight labels: the title row (its text the screen's own), and in the button column
    // the Jump and Quit buttons, which read Land and Take off while the ship is docked.
    const auto label = [&](unsigned k, std::int16_t row, std::int16_t column,
                           const std::string& text, std::uint8_t colour) {
        image.label(k, row, column, at, text, colour);
        at = static_cast<std::uint16_t>(at + text.size() + 1);
    };
    label(0, 3, 10, "", 15);
    label(3, 93, 257, "Jump", 0);
    label(4, 105, 257, "Quit", 0);
    image.bytes(kDockedLabel3, Bytes{'L', 'a', 'n', 'd', 0});
    image.bytes(kDockedLabel4, Bytes{'T', 'a', 'k', 'e', ' ', 'o', 'f', 'f', 0});

    // The jump screen: position p is system p and label row p; rows without a text.
    image.byte(jump::kReachMasks + 0, 0b10).byte(jump::kReachMasks + 1, 0b01);
    for (std::uint16_t p = 0; p < 8; ++p) {
        const std::array<std::int16_t, 4> cell = road_system_cell(p);
        for (std::uint16_t k = 0; k < 4; ++k)
            image.word(static_cast<std::uint16_t>(jump::kMapCells + 8 * p + 2 * k),
                       static_cast<std::uint16_t>(cell[k]));
        image.byte(static_cast<std::uint16_t>(jump::kPositionSystems + p),
                   static_cast<std::uint8_t>(p));
        image.byte(static_cast<std::uint16_t>(jump::kSystemRows + p), static_cast<std::uint8_t>(p));
    }
    for (std::uint16_t r = 0; r < 12; ++r) {
        const auto row = static_cast<std::uint16_t>(jump::kLabelRows + 9 * r);
        image.word(row, static_cast<std::uint16_t>(30 + 10 * r)).word(row + 2, 50);
        image.byte(row + 8, r < 8 ? 7 : 0xFF);
    }
    const std::pair<std::uint16_t, std::string_view> texts[] = {
        {jump::kNoFuel, "No fuel."},
        {jump::kNoDrive, "No drive."},
        {jump::kNoJumpProgram, "No jump program."},
        {jump::kNoNavigation, "No navigation."},
        {4995, "Jump program 1"},
        {5016, "Jump program 2"},
        {5037, " system"},
        {5050, "Jump blocked:"},
        {5068, "Low fuel: misjump"},
        {5097, "Jump-? in reach"},
        {5114, "12345678"},
        {5123, "Misjump!"},
        {5149, "Arrived."},
    };
    for (const auto& [offset, text] : texts) {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        image.bytes(offset, b);
    }
    return image;
}

FontPlan road_font() {
    FontPlan font;
    for (unsigned c = 0; c < 256; ++c) {
        const bool small = (c >= 'a' && c <= 'z') || c == '.' || c == ',' || c == ':' || c == ';' ||
                           c == '\'' || c == '-';
        font.advance[c] = c == ' ' ? 4 : small ? 6 : 7;
        // The bars above and below end a column earlier: the glyph fits its advance.
        if (small) {
            font.glyphs[c][0] &= 0xFD;
            font.glyphs[c][6] &= 0xFD;
        }
    }
    return font;
}

std::array<std::int16_t, 4> road_system_cell(std::uint16_t p) {
    if (p == 0) return kRoadSystemCell0;
    if (p == 1) return kRoadSystemCell1;
    return {100, static_cast<std::int16_t>(20 + 32 * p), 12, 20};
}

void put_road_systems(GameFolderPlan& plan) {
    // Records: dock, orbit, phase, type, moons, sprite.
    plan.systems[0] = {kMiddle, {{1, kStillOrbit, 0, 1, 0, kWorldSprite}}};
    // The sun comes first so that the world's index differs from the one left at take-off in
    // system 0: a ship that arrives on it docks there. Its dock names the ground's area
    // kRoadSecondArea of world 1, where the party lands.
    plan.systems[1] = {
        kMiddle,
        {{0, 9, 0, 3, 0, kSunSprite}, {kRoadSecondDock, kStillOrbit, 0, 1, 0, kWorldSprite}}};
}

void put_road_jump_screen(GameFolderPlan& plan) {
    engine::ly::Drawings& stations = plan.drawings["STATIONS.LY"];
    const engine::ly::Primitive end{0, 0, 0, 0, 0, 0};
    if (stations.size() < kJumpScreenItem + 1) stations.resize(kJumpScreenItem + 1, {end});
    stations[kJumpScreenItem] = {{0, 0, 10, 247, 2, 7}, end};
}

void put_road_ship(PartyBlockBuilder& party) {
    // Program slots: the running bit 0x20 and the program.
    party.byte(172, 0x20 | 4).byte(173, 0x20 | 9);
    party.byte(jump::kDriveByte, 1);
    party.byte(jump::kFuelByte, kRoadFuel);
    party.word(jump::kDayWord, kRoadDays);
}

void put_launch_cells(std::vector<std::uint16_t>& cells) {
    const std::size_t rows = cells.size() / (std::size_t{kBootMapCols} * 240) * 12;
    for (std::uint8_t row = 0; row < rows; ++row)
        cells.at(road_cell(row, kRoadLaunchCol)) = kLaunchCell;
}

}  // namespace kit
