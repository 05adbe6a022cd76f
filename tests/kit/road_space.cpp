#include "tests/kit/road_space.h"

#include <fmt/format.h>

#include <initializer_list>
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
constexpr std::size_t kJumpScreenItem = 20;       // STATIONS.LY's jump screen
constexpr std::uint16_t kHeading = 0x0353;        // u16: 1..8, the direction thrust pushes the ship
constexpr std::uint16_t kFontAdvance = 0x288A;    // u8 a character: the pen's move
constexpr std::uint16_t kSystemGroups = 0x03B1;   // u16 a system: its encounter groups
constexpr std::uint16_t kReturnStation = 0x039B;  // u16: the station the crew comes back to

// The still orbit: the orbit byte + 1 is the orbit factor, and a factor of 0 keeps an object at
// the middle of the system, (186, 186), whatever the day.
constexpr std::uint8_t kStillOrbit = 0xFF;
constexpr std::uint16_t kMiddle = 186 | 186 << 8;
constexpr std::uint8_t kWorldSprite = 23;  // three tiles a side
constexpr std::uint8_t kSunSprite = 6;

// The gunner's sight: what the gun sees of the tactical grid and where the sight meets it.
// Direction d's four slots see the grid along the direction's unit step from the ship: slot s
// the cell s + 1 steps on, so that the eight directions see the ship's rows, columns and
// diagonals to the grid's edge (nearly half of the grid). Every slot's target is drawn at column
// 200 and every frame's bounds reach over the whole sight (columns 122..301, rows 99..143), so that
// a shot with a target in view hits it. Each weapon's damage outweighs any hull at a tenth of a
// charge.
constexpr std::int16_t kStep[8][2] = {{0, -1}, {1, -1}, {1, 0},  {1, 1},
                                      {0, 1},  {-1, 1}, {-1, 0}, {-1, -1}};
constexpr std::uint16_t kSightBounds = 0x01CD;   // eight-byte records: top, left, bottom, right
constexpr std::uint16_t kBoundsBlocks = 0x028D;  // u16 a block of eight frames (all block 0)
constexpr std::uint16_t kViewTable = 0x029B;     // dx, dy of direction d and slot s
constexpr std::uint16_t kSlotColumns = 0x0333;   // column base, then column range at + 8
constexpr std::uint16_t kWeaponDamage = 0x0E84;  // i16 a weapon type, from type 1
constexpr std::int16_t kSightDamage = 20000;

// The names the communications station's ship report points at: the thirteen group kinds, the
// seven sides and the three texts of the numbered lines. They fill the text bytes after the
// report's last format (its 1990 wording is longer), which nothing else reads.
constexpr std::uint16_t kKindNames = 0x0431;  // far pointers by group kind - 1
constexpr std::uint16_t kSideNames = 0x0465;  // far pointers by (side - 110) / 10
constexpr std::uint16_t kLineTexts = 0x0F86;  // far pointers by equipment word / 4
constexpr std::uint16_t kReportNamesAt = 0x192E;
constexpr std::uint16_t kReportNamesEnd = 0x1986;

void put_report_names(SpaceImage& image) {
    auto at = kReportNamesAt;
    const auto name = [&](std::uint16_t cell, const std::string& text) {
        if (at + text.size() + 1 > kReportNamesEnd)
            throw std::logic_error("road space: the report's names overrun the station formats");
        image.far_string(cell, at, text);
        at = static_cast<std::uint16_t>(at + text.size() + 1);
    };
    for (std::uint16_t k = 0; k < 13; ++k)
        name(static_cast<std::uint16_t>(kKindNames + 4 * k), fmt::format("K{}", k));
    for (std::uint16_t s = 0; s < 7; ++s)
        name(static_cast<std::uint16_t>(kSideNames + 4 * s), fmt::format("S{}", s));
    for (std::uint16_t l = 0; l < 3; ++l)
        name(static_cast<std::uint16_t>(kLineTexts + 4 * l), fmt::format("L{}", l));
}

void put_gun_sight(SpaceImage& image) {
    for (std::uint16_t d = 0; d < 8; ++d)
        for (std::uint16_t s = 0; s < 4; ++s) {
            const auto cell = static_cast<std::uint16_t>(kViewTable + 16 * d + 4 * s);
            image.word(cell, static_cast<std::uint16_t>((s + 1) * kStep[d][0]))
                .word(cell + 2, static_cast<std::uint16_t>((s + 1) * kStep[d][1]));
        }
    for (std::uint16_t s = 0; s < 4; ++s)
        image.word(static_cast<std::uint16_t>(kSlotColumns + 2 * s), 200)
            .word(static_cast<std::uint16_t>(kSlotColumns + 8 + 2 * s), 0);
    for (std::uint16_t b = kBoundsBlocks; b < kViewTable; b += 2) image.word(b, 0);
    for (std::uint16_t f = 0; f < 8; ++f) {
        const auto record = static_cast<std::uint16_t>(kSightBounds + 8 * f);
        image.word(record, static_cast<std::uint16_t>(-40))
            .word(record + 2, static_cast<std::uint16_t>(-100))
            .word(record + 4, 60)
            .word(record + 6, 120);
    }
    for (std::uint16_t w = 0; w < 12; ++w)
        image.word(static_cast<std::uint16_t>(kWeaponDamage + 2 * w), kSightDamage);
}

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
    // System 2's world is dock kRoadThirdDock + base 5, system 3's (no dock) base 7.
    image.word(kWorldBase + 4, 5).word(kWorldBase + 6, 7);
    name(static_cast<std::uint16_t>(kWorldNames + 4 * (kRoadThirdDock + 5)), "World2");
    name(kWorldNames + 4 * 7, "World3");
    // Encounter groups only in system 2: one or two, as the arrival's draw takes one off.
    image.word(kSystemGroups + 2 * kRoadHostileSystem, 2);
    // No station to come back to: the crew station opens at the seat of the party's leading
    // member (party byte 1).
    image.word(kReturnStation, 0xFFFF);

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
    // Systems 0 to 3 form a ring with a chord: each reaches two or three of the others.
    image.byte(jump::kReachMasks + 0, 0b1110)
        .byte(jump::kReachMasks + 1, 0b0101)
        .byte(jump::kReachMasks + 2, 0b1011)
        .byte(jump::kReachMasks + 3, 0b0101);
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
    // A station screen's table of `count` nine-byte labels at `table` (row, column, far text,
    // colour) one under another from (row, column), then the end mark: the texts given, the
    // others left for the screen to set.
    const auto label_table =
        [&](std::uint16_t table, std::uint16_t count, std::int16_t row, std::int16_t column,
            std::initializer_list<std::pair<std::uint16_t, std::string>> texts = {}) {
            for (std::uint16_t k = 0; k <= count; ++k) {
                const auto cell = static_cast<std::uint16_t>(table + 9 * k);
                image.word(cell, static_cast<std::uint16_t>(row + 10 * k))
                    .word(cell + 2, static_cast<std::uint16_t>(column));
                image.dword(cell + 4, 0).byte(cell + 8, k < count ? 15 : 0xFF);
            }
            for (const auto& [k, text] : texts)
                name(static_cast<std::uint16_t>(table + 9 * k + 4), text);
        };
    // The computer station: its labels, the names of the five computer models, the ten
    // program positions' boxes and the members' numbers.
    label_table(0x05DE, 7, 20, 170);
    for (std::uint16_t m = 0; m < 5; ++m)
        name(static_cast<std::uint16_t>(0x0626 + 4 * m), fmt::format("Model {}", m));
    for (std::uint16_t k = 0; k < 10; ++k) {
        const auto box = static_cast<std::uint16_t>(0x0670 + 8 * k);
        image.word(box, 130).word(box + 2, static_cast<std::uint16_t>(144 + 16 * k));
        image.word(box + 4, 16).word(box + 6, 16);
    }
    for (std::uint16_t m = 0; m < 5; ++m)
        image.word(static_cast<std::uint16_t>(0x06C0 + 2 * m), static_cast<std::uint16_t>(m + 1));
    // The pilot's labels and the four sections' names, engineering's labels (3..6 name the
    // sections), the crew station's and communications'.
    label_table(0x07B3, 15, 20, 170);
    for (std::uint16_t j = 0; j < 4; ++j)
        name(static_cast<std::uint16_t>(0x0843 + 4 * j), fmt::format("Section {} ", j + 1));
    label_table(0x0853, 10, 20, 170,
                {{3, "Drive "}, {4, "Weapons "}, {5, "Sensors "}, {6, "Life "}});
    label_table(0x08D6, 17, 20, 170);
    label_table(0x0F92, 6, 20, 170);
    // The crew record's inventory: its sheet's labels, the panel's, and its drawings' library.
    label_table(7287, 15, 84, 184);
    label_table(7431, 9, 54, 8);
    image.bytes(9614, Bytes{'C', 'H', '.', 'L', 'Y', 0});
    // The station screens' formats, each in its place and taking the values its screen hands
    // it, and the ship's three states.
    const std::pair<std::uint16_t, std::string_view> formats[] = {
        {0x14FD, "%s"},
        {0x15AD, "%s"},
        {0x15B7, "%s%d"},
        {0x15BC, "Cruising"},
        {0x15CA, "Docked"},
        {0x15D6, "Combat"},
        {0x15E2, "%d"},
        {0x15E5, "%d"},
        {0x162A, "%s"},
        {0x1637, "Cruising"},
        {0x1645, "Docked"},
        {0x1654, "Combat"},
        {0x1663, "%d"},
        {0x1666, "%s%s"},
        {0x166E, "Hull %d"},
        {0x16A0, "%d/%d"},
        {0x16A6, "%d"},
        {0x16AB, "%d/%d"},
        {0x16B1, "%s"},
        {0x1986, "%s"},
        {0x1990, "%s %s"},
        {0x1996, "%s"},
        {0x19A1, "%s %s"},
        // The communications station's ship report: kind and side, goods, hull, the numbered
        // lines, and where the group heads.
        {0x189A, "%s %s"},
        {0x18A0, "Goods %d"},
        {0x18B0, "Hull %d"},
        {0x18C0, "Line %d"},
        {0x18DD, "%d %s"},
        {0x18F1, "No dock"},
        {0x1908, "Heading for us"},
        {0x1922, "Docks at %s"},
    };
    for (const auto& [offset, text] : formats) {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        image.bytes(offset, b);
    }
    for (const auto& [offset, text] : texts) {
        Bytes b(text.begin(), text.end());
        b.push_back(0);
        image.bytes(offset, b);
    }
    put_gun_sight(image);
    put_report_names(image);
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
    return {100, static_cast<std::int16_t>(20 + 36 * (p - 2)), 12, 20};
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
    // System 2's world, after a sun as in system 1, docks on world 2's area 0. System 3's world
    // has no dock to land on.
    plan.systems[2] = {
        kMiddle,
        {{0, 9, 0, 3, 0, kSunSprite}, {kRoadThirdDock, kStillOrbit, 0, 1, 0, kWorldSprite}}};
    plan.systems[3] = {kMiddle,
                       {{0, 9, 0, 3, 0, kSunSprite}, {0, kStillOrbit, 0, 1, 0, kWorldSprite}}};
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
