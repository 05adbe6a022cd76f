#include "tests/kit/road_folder.h"

#include <fmt/format.h>

#include <array>
#include <map>
#include <stdexcept>

#include "engine/io/files.h"
#include "ks1/ground/state/state_world.h"
#include "tests/kit/cg_career.h"
#include "tests/kit/encounter_places.h"
#include "tests/kit/ground.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/ground_screen.h"
#include "tests/kit/pictures.h"
#include "tests/kit/road_ground.h"
#include "tests/kit/road_sounds.h"
#include "tests/kit/road_space.h"
#include "tests/kit/space.h"
#include "tests/kit/starport.h"
#include "tests/kit/world.h"
#include "tests/kit/world_file.h"

namespace kit {

namespace {

// CG.DAT's file menu heading (its text in place) and the new character's screen texts (seven
// bytes each: row and column words, the text's offset, the colour; a colour 0xFF ends them).
constexpr std::uint16_t kCgFileHeading = 0x2BBC;
constexpr std::uint16_t kCgScreenTexts = 0x2CC0;

// CG.LY's screens that the character generation draws at the origin: the pool's (12) black over
// the whole picture, the pick list's (20) black below the heading band (rows 0..50), whose
// heading stays over the list, the character sheet's (19) the whole picture with the green band
// of the character screen under its black texts. The kit's other drawings stay the font's
// glyphs.
constexpr std::size_t kCgPoolScreen = 12, kCgSheetScreen = 19, kCgPickScreen = 20;

// CG.LY with its full screens painted over the whole screen, as the 1990 drawings paint it: the
// sheet then covers the pool's screen and the pool's covers the sheet's.
Bytes road_cg_drawings(const Bytes& font_ly) {
    auto drawings = engine::ly::parse(font_ly);
    if (!drawings) throw std::logic_error("kit: CG.LY does not parse");
    const engine::ly::Drawing black = {{0, 0, 199, 319, 2, 0}};
    drawings->at(kCgPoolScreen) = black;
    drawings->at(kCgPickScreen) = {{51, 0, 199, 319, 2, 0}};
    drawings->at(kCgSheetScreen) = {{0, 0, 50, 319, 2, 2}, {51, 0, 199, 319, 2, 0}};
    return build_ly(*drawings);
}

}  // namespace

CgDat road_cg_dat() {
    CgDat d = career_cg_dat();
    // The character screens measure their texts in the road's font (FONT.LY) too: with the
    // kit's 8-pixel advances the saved-games list's lines, which the 1990 font fits on the
    // screen, were cut at its edge, through the time of day.
    std::array<std::uint8_t, 256> classes{};
    for (int c = 'A'; c <= 'Z'; ++c) classes[c] = 1;
    d.font_tables(road_font().advance, classes);
    // A standalone "Esc" on each screen whose menus a player answers (the main and pool
    // menus' heading, the file menu's, the new character's screen): the window boxes it while
    // a menu waits for its key (kit::esc_boxed).
    d.word(kCgHeading, d.add_text("CHARACTER GENERATION  Esc"));
    d.text_at(kCgFileHeading, "FILES  Esc");
    // The new character's screen texts: one, in the bottom right corner; then the list's end.
    d.word(kCgScreenTexts, 186).word(kCgScreenTexts + 2, 292);
    d.word(kCgScreenTexts + 4, d.add_text("Esc")).byte(kCgScreenTexts + 6, 2);
    d.byte(kCgScreenTexts + 7 + 6, 0xFF);
    d.pointer_table(kCgMainItems, {"CHARACTERS", "SAVED GAMES", "DEFAULT PARTY", "QUIT"});
    for (std::uint16_t s = 0; s < 5; ++s) {
        // Enlistment and survival always pass; no commission, promotion or skill bonus; the
        // reenlistment is refused but on a twelve, which forces another term.
        d.bytes(static_cast<std::uint16_t>(0x1502 + 6 * s), Bytes{2, 2, 13, 13, 13, 14});
        d.bytes(static_cast<std::uint16_t>(0x355E + 4 * s), Bytes{4, 0xFF, 5, 0xFF});
        // No rank skills.
        d.bytes(static_cast<std::uint16_t>(0x17D3 + 9 * s),
                Bytes{0xEE, 0xFF, 0, 0xEE, 0xFF, 0, 0xEE, 0xFF, 0});
        // Every benefit roll brings nothing.
        for (std::uint16_t r = 0; r < 7; ++r)
            d.bytes(static_cast<std::uint16_t>(0x15EE + 2 * (5 * r + s)), Bytes{7, 0});
    }
    return d;
}

const std::vector<std::string>& road_chargen_keys() {
    // The main menu's first item, the file menu's second (a new disk), then the first item of
    // every menu on: a new character, the roll kept, enlisted in the first service, the picks
    // from the first table, the benefits. A forced term adds two menus and a benefit roll;
    // the name box takes the Returns left over as empty names and asks again. The pool menu
    // then adds the character to the party and starts.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k = {"Return", "Down", "Return"};
        for (int i = 0; i < 30; ++i) k.emplace_back("Return");
        for (const char* key : {"H", "e", "r", "o", "Return"}) k.emplace_back(key);
        // The pool menu: Add (the sixth item), the one character, Start (the sixth again).
        for (int round = 0; round < 2; ++round) {
            for (int i = 0; i < 5; ++i) k.emplace_back("Down");
            k.emplace_back("Return");
            if (round == 0) k.emplace_back("Return");
        }
        return k;
    }();
    return keys;
}

std::size_t road_cell(std::uint8_t row, std::uint8_t col) {
    // Sector by sector, each 12 rows of 20 cells.
    const std::size_t sector = std::size_t{row} / 12 * kBootMapCols + col / 20;
    return sector * 240 + std::size_t{row} % 12 * 20 + col % 20;
}

namespace {

// The world numbers (W.DAT entries) of the ship's landings in systems 1 and 2.
constexpr std::uint8_t kRoadSecondWorld = ks1::state::kWorldFirstEntry[1] + kRoadSecondArea;
constexpr std::uint8_t kRoadThirdWorld = ks1::state::kWorldFirstEntry[2];

// GROUND.LY's areas: the map view (item 1 at row 54, x 0), the message box (2 at 166, 0), the
// member panel (3 at 54, 193) and the location box with the menu (4 at 141, 193), whose system
// and planet names (printed in colour 0 at rows 147 and 161 from x 266) stand in light grey
// wells, as the 1990 drawing's names stand on a light ground.
constexpr LayoutArea kRoadGroundAreas[] = {{1, 112, 192},        {2, 34, 192},
                                           {3, 87, 127},         {4, 59, 127},
                                           {4, 8, 54, 6, 71, 7}, {4, 8, 54, 20, 71, 7}};
// The top strip's frame (TOP.LY item 9), which the main screen draws first at the screen's
// corner: rows 0..53 across the screen, under the members' gauges and the formation box.
constexpr LayoutArea kRoadTopAreas[] = {{9, 54, 320}};

void put_marching_places(DsImage& ds) {
    for (std::uint16_t k = 0; k < kRoadMarchingPlaces.size(); ++k) {
        const auto [x, y] = kRoadMarchingPlaces[k];
        // The formation box's (row, x) pair, each one before the place's corner.
        const auto pair = static_cast<std::uint16_t>(kFormationPlaces + 4 * k);
        ds.word(pair, static_cast<std::uint16_t>(y - 1))
            .word(static_cast<std::uint16_t>(pair + 2), static_cast<std::uint16_t>(x - 1));
        // The menu's box as every menu table holds one: row, column, height, width.
        const auto box = static_cast<std::uint16_t>(kMarchingMenu + 8 * k);
        ds.word(box, y).word(box + 2, x).word(box + 4, 15).word(box + 6, 27);
    }
}

// The road's map of `sector_rows` x kBootMapCols sectors: open ground, every mover may walk it,
// in two tiles so that a step changes the view; the starport's door column and the launch column
// down its whole height; the annex door.
Bytes road_map(std::uint8_t sector_rows) {
    const auto header = area_header(sector_rows, kBootMapCols, "T1");
    std::vector<std::uint16_t> cells(std::size_t{sector_rows} * kBootMapCols * 240, 0x0A02);
    for (std::size_t i = 0; i < cells.size(); i += 3) cells[i] = 0x0B02;
    for (std::uint8_t row = 0; row < sector_rows * 12; ++row)
        cells.at(road_cell(row, kRoadStarportCol)) = kStarportDoor;
    put_launch_cells(cells);
    put_road_door(cells);
    return area_bytes(header, cells);
}

// The road's W.DAT: the encounter places, world 0's road over entry 0, world 2's over the
// entry of its area 0, and world 1's, where the ship of the second system lands, over its area
// kRoadSecondArea.
Bytes road_world_file() {
    std::vector<engine::world::ObjectRecord> npcs = {boot_npc(3, 5, 0x01, 10), road_talker()};
    for (const auto& person : road_annex_people()) npcs.push_back(person);
    std::vector<engine::world::ObjectRecord> padded = npcs;
    // Standing, neutral and unarmed besides gone, as none of them is meant to act.
    engine::world::ObjectRecord gone = boot_npc(0, 0, 4, 0, 2);
    gone.byte2 = kRoadGoneLevel;
    padded.resize(kNewGameRoadRecords, gone);
    std::map<std::size_t, Bytes> entries = encounter_place_entries();
    // Each world names its system and itself: its entry number is its world number.
    const auto level = [](std::uint8_t system, std::size_t entry) {
        return with_port(boot_level(), system, static_cast<std::uint8_t>(entry));
    };
    entries[0] = road_entry(road_map(kRoadSectorRows), npcs, with_gate_law_and_air(level(0, 0)));
    entries[kRoadSecondWorld] =
        road_entry(road_map(kRoadSectorRows), npcs, level(1, kRoadSecondWorld));
    entries[kRoadThirdWorld] = road_entry(road_map(kNewGameRoadSectorRows), padded,
                                          level(2, kRoadThirdWorld), kNewGameRoadTakenBit, true);
    entries[kRoadVaultEntry] = road_vault_entry();
    return world_file(entries, 31);
}

}  // namespace

GameFolderFiles road_folder_files(bool sounds) {
    GameFolderPlan plan = default_game_folder();
    plan.space_data_segment = road_space_image().dgroup();
    put_road_systems(plan);
    put_road_jump_screen(plan);
    plan.cg_data_segment = road_cg_dat().segment();
    // A new disk starts with no default characters, so the generated one is the pool's only.
    plan.roster.clear();
    GameFolderFiles files = game_folder_files(plan);
    BootWorld world = boot_world();
    put_step_tables(world.ds);
    put_marching_places(world.ds);
    put_road_stops(world);
    world.files.put("W.DAT", road_world_file());
    keep_alive(world);
    put_road_ship(world.party);
    world.party.word(0x88, static_cast<std::uint16_t>(kRoadNewPartyCredits))
        .word(0x8A, static_cast<std::uint16_t>(kRoadNewPartyCredits >> 16));
    const PlaceName worlds[] = {{kRoadSecondWorld, "World1"}, {kRoadThirdWorld, "World2"}};
    add_starport(world, 0xFF, "ovrel", place_names(worlds));
    set_sound_table(world, {"WALK.VMF", "DOOR.VMF"});
    for (const char* name : {"W.DAT", "SKYF.ITM", "SKYF.DAT", "SKYF.MSG", "START.PIC", "OBJ.DAT",
                             "X.DAT", "C.DAT", "GROUND.LY", "TOP.LY", "LED.LY", "STPT.LY"}) {
        const Bytes* bytes = world.files.get(name);
        if (bytes == nullptr)
            throw std::logic_error(fmt::format("kit: the boot world has no {}", name));
        files.at(name) = *bytes;
    }
    // The ground's screen areas are painted by their layout items, as the 1990 drawings paint
    // them: a message, a menu or a panel drawn there clears the one before it.
    files.at("GROUND.LY") = layout_file(60, kRoadGroundAreas);
    // The top strip too: the screen a starport desk left on the page the ground draws on next
    // showed through it, its words over the gauges.
    files.at("TOP.LY") = layout_file(40, kRoadTopAreas);
    // The ground's font tables too: with the kit's 8-pixel advances a line the game broke for the
    // 1990 font's width ran past its window and off the screen.
    files.at("FONT.LY") = ground_font(world.ds, road_font());
    files.at("STPT.LY") = port_screen_layout();
    files.at("CG.LY") = road_cg_drawings(files.at("CG.LY"));
    if (sounds) add_road_sounds(world, files);
    files.at("T.DAT") = t_dat(world.ds.image());
    files.at("DEFAULT.SAV") = world.party.block();
    return files;
}

void write_road_folder(const std::filesystem::path& folder, bool sounds) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : road_folder_files(sounds)) {
        if (!engine::files::write_path(folder / name, bytes))
            throw std::runtime_error(fmt::format("kit: cannot write {}", (folder / name).string()));
    }
}

}  // namespace kit
