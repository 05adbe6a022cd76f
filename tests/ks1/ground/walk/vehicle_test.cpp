/*
 * Checks the vehicle menu and the debug keys by running them inside a booted game world and then
 * looking at what they left behind. A typical test builds a VehicleWorld, pokes the data segment
 * or the party block into a starting state, queues the keys the call will ask for, and makes the
 * call. The outcome is read back from memory, from the host text segment, or from the pixels of
 * the message box, which are compared with a second world that showed the expected texts. Keys
 * have to be queued before the call, since it takes its input from the fake host's event list.
 */
#include "ks1/ground/walk/vehicle.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/ground/game_init.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/debug_keys.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/ground_menus.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"

namespace walk_vehicle_test {

namespace {

using engine::input::InputEvent;
using engine::input::Key;
using ks1::GroundGame;
namespace state = ks1::state;
namespace walk = ks1::walk;

constexpr std::uint16_t kF1 = 0x13B;
constexpr std::uint16_t kEsc = 0x1B;

// The width stands beside the address in the tests: 1 for bytes such as kVehicle, 2 for words such
// as kRow.
std::uint32_t ds(const GroundGame& g, std::uint16_t at, unsigned w) {
    return state::peek_ds(g, at, w);
}

std::string host_text(const GroundGame& g) {
    return state::peek_c_string(g, ks1::render::kHostTextSegment, 0);
}

// The booted world on level 0 of world 0 (the party at cell (22, 6)), with the vehicle menu
// (Leave, Condition, ESC), the 1990 texts of the debug keys and a step record for facing 2
// (one row up, one column right).
struct VehicleWorld {
    kit::BootWorld world = kit::boot_world();
    GroundGame game;

    // The menu record, rectangles, texts and step record go into the image first, because
    // boot_game takes the finished world. The game it returns then goes through game_init,
    // init_world and enter_area in that order.
    VehicleWorld() {
        kit::menu_record(world.ds, ks1::vehicle::kVehicleMenu, {{"Leave", "Condition", "ESC"}},
                         0xC000);
        kit::rect_table(world.ds, ks1::menu::kMenuRects, kit::menu_rects(6));
        const std::pair<std::uint16_t, std::string> texts[] = {{0x12BA, "Boosted"},
                                                               {0x1216, "World?"},
                                                               {0x1239, "Area?"},
                                                               {0x1268, "No such world"},
                                                               {0x125C, "Jumped"}};
        for (const auto& [at, text] : texts) world.ds.bytes(at, engine::bytes_of(text));
        // 0xFF is -1 as a signed byte, so the step from the party's cell (22, 6) leads to (21, 7),
        // the cell that the parking test prepares.
        world.ds.byte(walk::kNpcSteps + 2, 1)
            .bytes(walk::kStepRows + 3, engine::Bytes{0xFF, 0x01, 0});
        game = kit::boot_game(world);
        EXPECT_TRUE(ks1::boot::game_init(game));
        EXPECT_TRUE(state::init_world(game, 0, 0));
        state::poke_ds_byte(game, walk::kLevel, 0xFF);
        walk::WalkCall call = walk::top_level(game);
        EXPECT_TRUE(walk::enter_area(call, 0, 0, 0));
        // Set last, so that nothing done on entering the area can replace it.
        state::poke_ds_word(game, walk::kFacing, 2);
    }
    kit::FakeHost& host() { return ground_test::host_of(game); }
    // Queues two events for a key, the key itself and an Idle after it. JumpToWorld expects an
    // empty queue at the end, so the code under test has to take the Idles too.
    void press(std::initializer_list<std::uint16_t> words) {
        for (const std::uint16_t w : words) {
            host().events.push_back(Key{w});
            host().events.push_back(engine::input::Idle{});
        }
    }
    // The message box of the shown page.
    std::vector<std::uint8_t> message_box() const {
        // Collects 34 rows of 192 pixels, 6528 values, from the page on display, so that two boxes
        // can be compared as plain vectors.
        std::vector<std::uint8_t> out;
        const unsigned page = ks1::menu::page_of_cell(game, ks1::render::shown_cell(game));
        for (int r = 166; r < 200; ++r)
            for (int x = 0; x < 192; ++x) out.push_back(kit::peek_pixel(game.screen, page, r, x));
        return out;
    }
};

// The message box after showing these texts in turn (the boot art's empty box is no more than a
// pixel, so earlier texts show through).
std::vector<std::uint8_t> box_with(std::initializer_list<std::string_view> texts) {
    // A fresh world keeps the texts of the world under test out of the reference picture.
    VehicleWorld w;
    for (const std::string_view text : texts)
        ks1::render::show_message(w.game, engine::bytes_of(text));
    return w.message_box();
}

TEST(VehicleMenu, TheConditionWords) {
    // The values sit on both sides of each limit: 99 and 70 are good, 69 and 50 fair, 49 and 20
    // poor, 19 and below pitiful. Perfect needs exactly 100, as 150 falls back to good.
    const std::pair<int, const char*> cases[] = {
        {100, "perfect"}, {99, "good"}, {150, "good"}, {70, "good"},    {69, "fair"},
        {50, "fair"},     {49, "poor"}, {20, "poor"},  {19, "pitiful"}, {0, "pitiful"}};
    for (const auto& [c, word] : cases)
        EXPECT_EQ(ks1::vehicle::condition_word(static_cast<std::uint8_t>(c)), word) << c;

    VehicleWorld w;
    // The menu's items answer to consecutive function keys, so kF1 + 1 picks the second one,
    // Condition.
    w.press({kF1 + 1});
    ks1::vehicle::vehicle_menu(w.game);
    EXPECT_EQ(host_text(w.game), "You have not rented a vehicle on this world.");
    state::poke_ds_byte(w.game, ks1::vehicle::kRented, 1);
    // 55 lies in the range 50 to 69, hence "fair" below.
    state::poke_ds_byte(w.game, walk::kCondition, 55);
    w.press({kF1 + 1});
    ks1::vehicle::vehicle_menu(w.game);
    EXPECT_EQ(host_text(w.game), "Your vehicle is in fair shape.");
}

TEST(VehicleMenu, LeavingParksAheadOnlyWhereBothTerrainsAllowIt) {
    struct Case {
        const char* what;
        std::uint8_t vehicle;
        std::uint8_t tile;  // of the cell ahead, its terrain flag set
        std::uint8_t mode;
        const char* message;
        bool left;
    };
    const Case cases[] = {
        {"on foot", 0, 40, 3, "You are not in a vehicle.", false},
        {"a tile below 5 refuses the vehicle", 1, 4, 3, "You can't park your vehicle here.", false},
        {"kind 7 passes the vehicle, not the walk", 1, 140, 3, "You can't park your vehicle here.",
         false},
        {"parked", 1, 40, 3, "You leave the vehicle.", true},
        {"parked without a screen kind says nothing", 1, 40, 8, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleWorld w;
        w.game.mode = c.mode;
        state::poke_ds_byte(w.game, walk::kVehicle, c.vehicle);
        const state::FarPtr ahead = walk::cell_at(w.game, 21, 7);
        // The flag is or-ed into the cell's first byte so that its other bits survive; the tile
        // number goes into the byte after it.
        state::poke(w.game, ahead.segment, ahead.offset,
                    state::peek(w.game, ahead.segment, ahead.offset, 1) | 1, 1);
        state::poke(w.game, ahead.segment, static_cast<std::uint16_t>(ahead.offset + 1), c.tile, 1);
        // Replaces the host text with a single zero byte, so the text compared below can't be a
        // leftover from booting.
        state::alloc_segment(w.game, ks1::render::kHostTextSegment, 1);
        // Cleared first, so that a 0xFFFF found afterwards must come from leaving the vehicle.
        state::poke_ds_word(w.game, walk::kViewRebuild, 0);
        w.press({kF1});
        ks1::vehicle::vehicle_menu(w.game);
        EXPECT_EQ(host_text(w.game), c.message);
        EXPECT_EQ(ds(w.game, walk::kVehicle, 1), c.left ? 0u : c.vehicle);
        // The position counts two units to a cell: the party starts at 22 * 2 = 44 and 6 * 2 = 12,
        // and parking moves it to 21 * 2 = 42 and 7 * 2 = 14.
        EXPECT_EQ(ds(w.game, walk::kRow, 2), c.left ? 42u : 44u);
        EXPECT_EQ(ds(w.game, walk::kCol, 2), c.left ? 14u : 12u);
        // Compares two truth values: a refusal must not ask for the rebuild, just as a departure
        // must.
        EXPECT_EQ(ds(w.game, walk::kViewRebuild, 2) == 0xFFFF, c.left);
    }
}

TEST(DebugKeys, BoostMemberSetsTheRecordAndTheCreditsAndFlipsTheMasterKey) {
    VehicleWorld w;
    state::poke_ds_byte(w.game, walk::kLeader, 2);
    // Member records are 0x100 bytes apart from 0x102 on, so leader 2 has the one at 0x302.
    const std::uint16_t rec = 0x102 + 0x200;
    // The high bit is set beforehand to show that the boost keeps it: 0x80 becomes 0x81.
    state::party_poke_byte(w.game, rec + 0x28, 0x80);
    state::party_poke_byte(w.game, rec + 0x40, 6);
    state::poke_ds_byte(w.game, walk::kMasterKey, 3);
    ks1::debug::boost_member(w.game);
    EXPECT_EQ(state::party_peek_byte(w.game, rec + 0x28), 0x81u);
    // The credits are a doubleword with its low word first: 900000 is 0xDBBA0, so 0x88 holds
    // 0xBBA0 and 0x8A holds 0x000D.
    EXPECT_EQ(state::party_peek_word(w.game, 0x88) | state::party_peek_word(w.game, 0x8A) << 16,
              900000u);
    for (const std::uint16_t f : {0x2E, 0x43, 0x64})
        EXPECT_EQ(state::party_peek_byte(w.game, rec + f), 4u);
    EXPECT_EQ(state::party_peek_byte(w.game, rec + 0x39), 8u);
    EXPECT_EQ(state::party_peek_byte(w.game, rec + 0x40), 7u);
    EXPECT_EQ(state::party_peek_byte(w.game, rec + 0x25), 100u);
    EXPECT_EQ(state::party_peek_byte(w.game, rec + 0x23), 100u);
    EXPECT_EQ(state::party_peek_byte(w.game, 0x102 + 0x28), 0u);  // only the selected member
    // 3 becomes 2: the low bit is flipped and the bit above it stays.
    EXPECT_EQ(ds(w.game, walk::kMasterKey, 1), 2u);
    EXPECT_EQ(w.message_box(), box_with({"Boosted"}));
}

TEST(DebugKeys, KeyCodesStandForDigits) {
    // These are keyboard scan codes: 2 to 10 give the code less one, 11 is the 0 key, and 1 is
    // Esc, which counts as 0. Code 0 is no digit and gives 0xFF.
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {{11, 0}, {1, 0},  {2, 1},
                                                           {4, 3},  {10, 9}, {0, 0xFF}};
    for (const auto& [key, digit] : cases) EXPECT_EQ(ks1::debug::key_digit(key), digit) << int{key};
}

TEST(DebugKeys, JumpToWorldTakesTwoDigitsAndEscIsZero) {
    struct Case {
        const char* what;
        std::uint16_t world_key, area_key;
        int world, area;  // -1: refused
        const char* message;
    };
    const Case cases[] = {
        {"Esc and Esc: world 0, area 0", kEsc, kEsc, 0, 0, "Jumped"},
        {"0 and Esc", '0', kEsc, 0, 0, "Jumped"},
        {"world 9 is refused", '9', '1', -1, -1, "No such world"},
        {"area 6 is refused", '1', '6', -1, -1, "No such world"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VehicleWorld w;
        // World and area start at 5, a value no case jumps to, so both a jump to 0 and a refusal
        // can be told from the starting state.
        state::party_poke_byte(w.game, 6, 5);
        state::party_poke_byte(w.game, 7, 5);
        state::party_poke_word(w.game, 0xF84, 10);
        state::poke_ds_byte(w.game, walk::kOrdersMode, 1);
        // Two objects in the slot list: 3 and 7.
        state::poke_ds_byte(w.game, 0x6B96, 2);
        // The list entries are four bytes apart, with the object number in the first word.
        state::poke_ds_word(w.game, 0x6C43, 3);
        state::poke_ds_word(w.game, 0x6C47, 7);
        w.press({c.world_key, c.area_key});
        ks1::debug::jump_to_world(w.game);
        // Holds for refusals as well: world 9 is turned down only after the area key has been
        // taken, which is why "Area?" is in the expected box too.
        EXPECT_TRUE(w.host().events.empty());
        EXPECT_EQ(w.message_box(), box_with({"World?", "Area?", c.message}));
        // Proves that the closing message leaves pixels of its own; otherwise the comparison above
        // could pass without it.
        EXPECT_NE(w.message_box(), box_with({"World?", "Area?"}));
        if (c.world < 0) {
            EXPECT_EQ(state::party_peek_byte(w.game, 6), 5u);
            EXPECT_EQ(state::party_peek_byte(w.game, 0x128), 0u);
            continue;
        }
        EXPECT_EQ(state::party_peek_byte(w.game, 6), static_cast<unsigned>(c.world));
        EXPECT_EQ(state::party_peek_byte(w.game, 7), static_cast<unsigned>(c.area));
        // 0x128 is offset 0x26 in the first member record at 0x102, and the loop checks that field
        // for five members.
        for (unsigned m = 0; m < 5; ++m)
            EXPECT_EQ(state::party_peek_byte(w.game, static_cast<std::uint16_t>(0x128 + 0x100 * m)),
                      45u);
        // The object number times five gives the position: 3 * 5 = 15 and 7 * 5 = 35.
        EXPECT_EQ(state::party_peek_byte(w.game, 0xA7D + 15), 0xFFu);
        EXPECT_EQ(state::party_peek_byte(w.game, 0xA7D + 35), 0xFFu);
        EXPECT_EQ(state::party_peek_word(w.game, 0xF84), 17u);
        EXPECT_EQ(ds(w.game, walk::kOrdersMode, 1), 0u);
    }
}

TEST(DebugKeys, WorldUwpSpellsTheStarportAndTheProfile) {
    VehicleWorld w;
    state::poke_ds_byte(w.game, ks1::debug::kStarport, 1);
    // The digits are spelled in hexadecimal, so 10 and 12 come out as A and C, while starport 1
    // becomes the leading B.
    const std::uint8_t digits[] = {8, 7, 10, 5, 4, 3, 12};
    for (std::uint16_t i = 0; i < 7; ++i)
        state::poke_ds_byte(w.game, static_cast<std::uint16_t>(ks1::debug::kProfile + i),
                            digits[i]);
    ks1::debug::world_uwp(w.game);
    EXPECT_EQ(host_text(w.game), "World UWP: B87A543C");
}

}  // namespace

}  // namespace walk_vehicle_test
