/*
 * Drives enter_area and the routines around it on a small boot world, from unpacking a level's
 * sectors to moving the party between areas. A level is decoded into its own map segment, the map
 * pointer and header are set, and the position and view follow from it. Refused entries must leave
 * memory untouched, and a level that is still resident is reused with its changes. The closing
 * tests reach the same code through go_to_area and resolve_event, where entering can also end the
 * game or the process.
 */
#include "ks1/ground/walk/area.h"

#include <gtest/gtest.h>

#include "ks1/ground/state/state_world.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/world.h"

namespace {

using namespace ks1;
using state::peek_ds;

// The boot world after init_world of world 0, area 0, with no level entered.
GroundGame world_game(const kit::BootWorld& world = kit::boot_world()) {
    GroundGame game = kit::boot_game(world);
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a game.
    EXPECT_TRUE(state::init_world(game, 0, 0));
    state::poke_ds_byte(game, walk::kLevel, 0xFF);
    return game;
}

bool enter(GroundGame& game, std::uint16_t w, std::uint16_t a, std::uint16_t level) {
    walk::WalkCall call = walk::top_level(game);
    return walk::enter_area(call, w, a, level);
}

// Cells are three bytes long: the two bytes of the map word, low byte first, and then a flag byte.
std::array<std::uint8_t, 3> cell(const GroundGame& game, std::uint16_t r, std::uint16_t c) {
    const auto p = walk::cell_at(game, r, c);
    std::array<std::uint8_t, 3> out{};
    for (std::uint16_t i = 0; i < 3; ++i)
        out[i] = static_cast<std::uint8_t>(
            state::peek(game, p.segment, static_cast<std::uint16_t>(p.offset + i), 1));
    return out;
}

TEST(EnterArea, BuildsTheLevelFromItsSectors) {
    GroundGame game = world_game();
    ASSERT_TRUE(enter(game, 0, 0, 0));
    EXPECT_EQ(state::peek_far_ptr(game, walk::kMapPointer), (state::FarPtr{0, 0x5000}));
    EXPECT_EQ(state::peek_far_ptr(game, walk::kResidentMaps), (state::FarPtr{0, 0x5000}));
    // Four sectors of 12 by 20 cells at three bytes each, so 720 bytes for one sector.
    EXPECT_EQ(game.memory.segments.at(0x5000).size(), 4u * 720);
    EXPECT_EQ(peek_ds(game, walk::kMapColumns, 2), 40u);
    EXPECT_EQ(peek_ds(game, walk::kLevel, 1), 0u);
    // Word k of the map is 0x0101 + k / 7; sector s lies at sector row s / 2, column s % 2.
    EXPECT_EQ(cell(game, 0, 0), (std::array<std::uint8_t, 3>{0x00, 0x01, 0}));
    // Sector 1 begins at word 240, and 240 / 7 is 34, so the word is 0x0101 + 0x22 = 0x0123. In
    // each cell checked here, the stored low byte is one less than the word's, so 0x23 is read
    // back as 0x22.
    EXPECT_EQ(cell(game, 0, 20), (std::array<std::uint8_t, 3>{0x22, 0x01, 0}));
    EXPECT_EQ(cell(game, 12, 0), (std::array<std::uint8_t, 3>{0x44, 0x01, 0}));
    EXPECT_EQ(cell(game, 1, 0), (std::array<std::uint8_t, 3>{0x02, 0x01, 0}));
    // 960 words in runs of seven end with a literal of one; the last fill was 0x0189.
    EXPECT_EQ(peek_ds(game, walk::kLastRunKind, 2), 2u);
    EXPECT_EQ(peek_ds(game, walk::kLastFill, 2), 0x0189u);
    const std::string pic = state::peek_c_string(game, kDataSegment, walk::kDoorLetter);
    EXPECT_EQ(pic, "T1.PIC");
    EXPECT_EQ(state::peek_c_string(game, kDataSegment, walk::kPictureNames), "T1.PIC");
    EXPECT_EQ(peek_ds(game, walk::kLevelHeader, 1), 2u);
    // The start position (22, 6): the view stops at the map's bottom edge.
    EXPECT_EQ(peek_ds(game, walk::kRow, 2), 44u);
    EXPECT_EQ(peek_ds(game, walk::kCol, 2), 12u);
    // Six above row 44 would be 38, but the map is 48 half-cells high and the view 14, so 34 is
    // the largest value allowed.
    EXPECT_EQ(peek_ds(game, walk::kViewRow, 2), 34u);
    EXPECT_EQ(peek_ds(game, walk::kViewCol, 2), 0u);
    // The palette register keeps the low six bits, 0x20, while the shadow in memory keeps the
    // whole byte.
    EXPECT_EQ(game.screen.palette[12], 0xA0 & 0x3F);
    EXPECT_EQ(peek_ds(game, walk::kPaletteShadow, 1), 0xA0u);
}

// A picture name fills all eight header bytes: every letter is kept.
TEST(EnterArea, AnEightLetterPictureNameKeepsEveryLetter) {
    // With eight letters the name has no room for a closing zero, so its length has to be limited
    // by the field and not by a terminator.
    kit::BootWorld world = kit::boot_world();
    const auto header = kit::area_header(kit::kBootMapRows, kit::kBootMapCols, "ABCDEFGH");
    world.files.put("W.DAT",
                    kit::boot_wdat(kit::kBootMapRows, kit::kBootMapCols,
                                   kit::area_bytes(header, kit::map_words(header, 0x0101))));
    GroundGame game = world_game(world);
    ASSERT_TRUE(enter(game, 0, 0, 0));
    EXPECT_EQ(state::peek_c_string(game, kDataSegment, walk::kDoorLetter), "ABCDEFGH.PIC");
    EXPECT_EQ(state::peek_c_string(game, kDataSegment, walk::kPictureNames), "ABCDEFGH.PIC");
}

// Every check has to come before the first write, because the whole data segment and all segments
// are compared after each refusal.
TEST(EnterArea, RefusalsLeaveTheImageAsItWas) {
    struct Case {
        const char* what;
        // A plain function pointer, so the setup lambdas cannot capture anything.
        void (*setup)(GroundGame&);
        std::uint16_t w, a, level;
    };
    // Several cases sit just past a limit, such as 41 NPCs and 31 objects. In the case without
    // room, a block from 0x50000 of 0x30000 - 16 bytes leaves just 16 bytes below 0x80000.
    const Case cases[] = {
        {"level 8", [](GroundGame&) {}, 0, 0, 8},
        {"world 8", [](GroundGame&) {}, 8, 0, 0},
        {"area past the world's", [](GroundGame&) {}, 1, 3, 0},
        {"current level 9", [](GroundGame& g) { state::poke_ds_byte(g, walk::kLevel, 9); }, 0, 0,
         0},
        {"41 NPCs", [](GroundGame& g) { state::poke_ds_byte(g, walk::kMonsterCount, 41); }, 0, 0,
         0},
        {"31 objects", [](GroundGame& g) { state::poke_ds_byte(g, walk::kAreaObjectCount, 31); }, 0,
         0, 0},
        {"no map at the level's offset", [](GroundGame&) {}, 0, 0, 1},
        {"level 6 of an outdoor area", [](GroundGame&) {}, 0, 0, 6},
        {"no W.DAT",
         [](GroundGame& g) { static_cast<kit::FakeFiles&>(*g.files).put("W.DAT", kit::Bytes{}); },
         0, 0, 0},
        {"no room below 80000h",
         [](GroundGame& g) { state::alloc_segment(g, 0x5000, 0x30000 - 16); }, 0, 0, 0},
        {"a resident map of the wrong size",
         [](GroundGame& g) {
             state::poke_far_ptr(g, walk::kResidentMaps, state::FarPtr{0, 0x6000});
             // A saved header of 2 by 2 sectors calls for 4 x 720 = 2880 bytes, and the segment
             // allocated next has only 100.
             state::poke_ds_byte(g, walk::kSavedHeaders, 2);
             state::poke_ds_byte(g, walk::kSavedHeaders + 1, 2);
             state::alloc_segment(g, 0x6000, 100);
         },
         0, 0, 0},
    };
    for (const Case& c : cases) {
        kit::BootWorld world = kit::boot_world();
        GroundGame game = world_game(world);
        c.setup(game);
        // The copies are taken after the setup, so its own changes do not count as damage done by
        // the refused entry.
        const Ds ds = game.memory.ds;
        const Segments segments = game.memory.segments;
        EXPECT_FALSE(enter(game, c.w, c.a, c.level)) << c.what;
        EXPECT_TRUE(game.memory.ds == ds) << c.what;
        EXPECT_TRUE(game.memory.segments == segments) << c.what;
    }
}

TEST(EnterArea, RunsAndSectorLimits) {
    using kit::area_header;
    // Makes a single run: a negative count and then the word to repeat. For 240 cells the count is
    // stored as 0xFF10.
    const auto runs = [](std::size_t cells) {
        kit::ByteWriter w;
        w.put_u16(static_cast<std::uint16_t>(-static_cast<std::int32_t>(cells))).put_u16(0x0201);
        return std::move(w).take();
    };
    struct Case {
        const char* what;
        std::uint8_t rows, cols;
        kit::Bytes level;
        bool entered;
    };
    // 91 sectors take 91 x 720 = 65,520 bytes and still fit in one 64 KB segment, while 92 would
    // need 66,240. One sector has 240 cells, which the run lengths 239 and 241 miss by one on
    // either side.
    const auto h91 = area_header(7, 13, "T1"), h92 = area_header(4, 23, "T1");
    const auto h1 = area_header(1, 1, "T1");
    const Case cases[] = {
        {"one run covering the map", 1, 1, kit::area_runs(h1, runs(240)), true},
        {"one cell too few", 1, 1, kit::area_runs(h1, runs(239)), false},
        {"one cell too many", 1, 1, kit::area_runs(h1, runs(241)), false},
        {"91 sectors", 7, 13, kit::area_bytes(h91, kit::map_words(h91, 0x0101)), true},
        {"92 sectors", 4, 23, kit::area_bytes(h92, kit::map_words(h92, 0x0101)), false},
    };
    for (const Case& c : cases) {
        kit::BootWorld world = kit::boot_world();
        world.files.put("W.DAT", kit::boot_wdat(c.rows, c.cols, c.level));
        GroundGame game = kit::boot_game(world);
        const bool world_ok = state::init_world(game, 0, 0);
        state::poke_ds_byte(game, walk::kLevel, 0xFF);
        // A refusal by init_world counts as not entered too, and enter is then not called.
        EXPECT_EQ(world_ok && enter(game, 0, 0, 0), c.entered) << c.what;
    }
}

TEST(EnterArea, AResidentLevelKeepsItsCells) {
    GroundGame game = world_game();
    ASSERT_TRUE(enter(game, 0, 0, 0));
    // An object entry dropped on cell (3, 4), then the interior and back.
    const auto at = walk::cell_at(game, 3, 4);
    state::poke(game, at.segment, at.offset, 5 << 1, 1);
    // World 9 and area 9 are accepted with level 5, though world 8 is refused for level 0: the
    // interior does not depend on them.
    ASSERT_TRUE(enter(game, 9, 9, 5));
    EXPECT_EQ(peek_ds(game, walk::kLevel, 1), 5u);
    EXPECT_NE(state::peek_far_ptr(game, walk::kMapPointer).segment, 0x5000);
    ASSERT_TRUE(enter(game, 0, 0, 0));
    // The return must find the old segment again. Decoding the level anew would discard what was
    // poked into the cell.
    EXPECT_EQ(state::peek_far_ptr(game, walk::kMapPointer), (state::FarPtr{0, 0x5000}));
    EXPECT_EQ(cell(game, 3, 4)[0], 5 << 1);
    EXPECT_EQ(state::party_peek_byte(game, 6), 0u);
}

TEST(SetPosition, ClampsTheViewToTheMap) {
    struct Case {
        std::int16_t row, col;
        std::uint16_t view_row, view_col;
    };
    // 2 x 2 sectors: 24 rows, 40 columns.
    const Case cases[] = {{10, 20, 14, 28}, {1, 2, 0, 0}, {23, 39, 34, 56}, {3, 6, 0, 0}};
    for (const Case& c : cases) {
        GroundGame game = world_game();
        ASSERT_TRUE(enter(game, 0, 0, 0));
        walk::set_position(game, c.row, c.col);
        EXPECT_EQ(peek_ds(game, walk::kRow, 2), 2u * c.row);
        // The previous position is set along with the current one.
        EXPECT_EQ(peek_ds(game, walk::kPrevCol, 2), 2u * c.col);
        EXPECT_EQ(peek_ds(game, walk::kViewRow, 2), c.view_row) << c.row;
        EXPECT_EQ(peek_ds(game, walk::kViewCol, 2), c.view_col) << c.col;
    }
}

TEST(EnterWorld, DeferredCallsArmTheEndFirst) {
    kit::BootWorld world = kit::boot_world();
    kit::add_ending_picture(world);
    GroundGame game = world_game(world);
    // A screen game, so that the ending unwinds after its three messages and Esc.
    auto keys = std::make_unique<kit::ScreenKeysHost>();
    keys->script = {'a', 'b', 'c', 27};
    game.host = std::move(keys);
    game.mode = 3;
    walk::WalkCall call = walk::top_level(game);
    // The first call only arms the end and leaves the world byte in the party block at 0. The
    // second finds it armed, plays the ending and leaves by an exception.
    walk::go_to_area(call, 1, 0, 1, 0);
    EXPECT_EQ(peek_ds(game, walk::kEndArmed, 1), 1u);
    EXPECT_EQ(state::party_peek_byte(game, 6), 0u);
    EXPECT_THROW(walk::go_to_area(call, 2, 0, 1, 0), walk::GameEnded);
    EXPECT_TRUE(game.game_ended);
}

TEST(WorldEvent, TakeOffLeavesThePartyAlone) {
    GroundGame game = world_game();
    ASSERT_TRUE(enter(game, 0, 0, 0));
    state::poke_ds_byte(game, walk::kEvent, 8);
    state::poke_ds_word(game, walk::kFacing, 1);
    const auto row = peek_ds(game, walk::kRow, 2);
    walk::run_routine(game, "resolve_event");
    // Event 8 only raises a request for the caller to act on; row and facing stay as they were.
    EXPECT_TRUE(game.launch_requested);
    EXPECT_EQ(peek_ds(game, walk::kRow, 2), row);
    EXPECT_EQ(peek_ds(game, walk::kFacing, 2), 1u);
    // Code 12 with its office shut: back to the saved place, facing the other way. The casino
    // inside, its bank empty, shows its closed text and takes a key.
    static_cast<kit::FakeHost&>(*game.host).events = {engine::input::Key{27},
                                                      engine::input::Idle{}};
    state::poke_ds_byte(game, walk::kEvent, 12);
    walk::run_routine(game, "resolve_event");
    // The opposite direction is four steps on, so 1 becomes 5. The event cell is reset to 0xFF
    // once it has been dealt with.
    EXPECT_EQ(peek_ds(game, walk::kFacing, 2), 5u);
    EXPECT_EQ(peek_ds(game, walk::kEvent, 1), 0xFFu);
}

// The event code itself serves as the level number here, and bytes 6 and 7 of the party block stay
// 0, so the way back out is still known.
TEST(ResolveEventAreas, CodeSixEntersTheInteriorKeepingWorldAndArea) {
    GroundGame game = world_game();
    ASSERT_TRUE(enter(game, 0, 0, 0));
    state::poke_ds_byte(game, walk::kEvent, 6);
    walk::run_routine(game, "resolve_event");
    EXPECT_EQ(peek_ds(game, walk::kLevel, 1), 6u);
    EXPECT_EQ(peek_ds(game, walk::kLevelHeader + 2, 1), 'I');  // the INSIDE map of entry 29
    EXPECT_EQ(state::party_peek_byte(game, 6), 0u);
    EXPECT_EQ(state::party_peek_byte(game, 7), 0u);
    // The position on level 0 was saved when it was left.
    EXPECT_EQ(peek_ds(game, walk::kSavedPos, 1), 22u);
    EXPECT_EQ(peek_ds(game, walk::kSavedPos + 1, 1), 6u);
}

// enter_area reports a level that is not there by returning false, but resolve_event cannot go on
// without it and ends the process with a message.
TEST(ResolveEventAreasDeathTest, AMissingLevelEndsWithExitCode3) {
    GroundGame game = world_game();
    ASSERT_TRUE(enter(game, 0, 0, 0));
    state::poke_ds_byte(game, walk::kEvent, 3);
    EXPECT_EXIT(walk::run_routine(game, "resolve_event"), testing::ExitedWithCode(3),
                "ground: unable to load W.DAT world/level");
}

}  // namespace
