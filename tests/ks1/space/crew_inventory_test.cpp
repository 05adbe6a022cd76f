/*
 * Tests the crew record: item queries, inventory drawing, value bars, weapons, skills, attributes
 * and the equipment panel. A party block is built from numbered item instances and copied into a
 * game; most routines are then called by name through a StationHost and checked by their return
 * value, by game memory and by the pixels or logged text they leave. Slot words name an instance,
 * which names a definition. Expected pictures are modelled pixel by pixel on a copy of the screen.
 */
#include "ks1/space/crew_inventory.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/present/textlog.h"
#include "ks1/chargen/skills.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_text.h"
#include "ks1/space/station_host.h"
#include "ks1/space/system_view.h"
#include "tests/kit/crew_items.h"
#include "tests/kit/ground.h"
#include "tests/kit/pictures.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/scripted_pointer.h"
#include "tests/ks1/space/space_view_kit.h"

namespace {

using namespace ks1;
using host::RoutineResult;
using state::space_peek_byte;
using state::space_peek_word;
using state::space_poke_byte;
using state::space_poke_dword;
using state::space_poke_word;

// Definitions: 1 a rifle (picture 5, shots in glyph 8), 2 a two-slot launcher (picture 103),
// 3 a suit worn in slot 19 (category 4), 4 a helmet worn in slot 20 (category 3), 5 a two-slot
// crate (picture 101), 6 a pistol with its number shown and glyph 7.
const std::vector<kit::ItemDefinition> kItems = {
    {},
    {"Rifle", 2, 12, 5, 0x80, 6},
    {"Launcher", 2, 30, 103, 0x20, 0},
    {"Suit", 4, 20, 13, 0, 0},
    {"Helmet", 3, 3, 7, 0, 0},
    {"Crate", 1, 40, 101, 0, 0},
    {"Pistol", 2, 2, 2, 0x60, 4},
};

// Holds the party block builder beside the game. The builder outlives each game, so a test can add
// items and start over with fresh().
class CrewRecord : public ::testing::Test {
protected:
    void SetUp() override {
        // Instance n has definition n for 1 to 6, so in most tests a slot word can be read as the
        // number of a kItems entry.
        for (unsigned n = 1; n <= 6; ++n) block.instance(n, static_cast<std::uint8_t>(n));
        block.instance(7, 1, 0, 2);   // a rifle with 2 shots loaded
        block.instance(8, 6, 42, 1);  // a pistol numbered 42
        fresh();
    }
    // A new game (and screen) over the items and the party block built so far.
    void fresh() {
        // Replaces the whole game: pokes, drawings and party bytes that were set directly are
        // lost, and only what is in block carries over.
        f = kit::space_fixture();
        kit::use_crew_items(g(), kItems);
        g().party = block.block();
    }
    // The flag belongs to the skills module, not to the game, so a new fixture would not clear it
    // for the next test.
    void TearDown() override { skills::set_unused_skills_flag(0); }
    SpaceGame& g() { return f->game; }

    RoutineResult run(std::string_view name, std::vector<std::int32_t> words) {
        // Each call gets a new host with its own zeroed 64 KB memory. Effects last between calls
        // only in the game.
        StationHost h(engine::Bytes(0x10000, 0), g(), 0xFEFE, 0);
        return h.call_routine(name, words);
    }
    void slot(unsigned m, unsigned s, std::uint16_t w) {
        // Copies the whole block into the game, which also overwrites party bytes set with
        // set_party_byte. Such bytes must be set again afterwards.
        block.slot(m, s, w);
        g().party = block.block();
    }
    std::uint32_t page() const { return state::space_draw_page(f->game); }

    std::unique_ptr<kit::SpaceFixture> f;
    kit::PartyBlockBuilder block;
};

TEST_F(CrewRecord, QueriesReadTheSlotsItemOrNothing) {
    struct Case {
        std::uint16_t word;
        std::uint16_t type, category, marker;
        bool item;
    };
    // 0 is an empty slot and 0xFFFF a marker; a word with its high bit set, such as 0x8001, is no
    // item either. Word 2 is the launcher: picture 103, category 2.
    const Case cases[] = {
        {0, 0xFFFF, 0xFFFF, 0, false},
        {0xFFFF, 0xFFFF, 0xFFFF, 1, false},
        {0x8001, 0xFFFF, 0xFFFF, 0, false},
        {2, 103, 2, 0, true},
        {4, 7, 3, 0, true},
    };
    for (const Case& c : cases) {
        slot(1, 6, c.word);
        EXPECT_EQ(run("get_inventory_item_type", {1, 6}).ax, c.type) << c.word;
        EXPECT_EQ(run("inventory_item_category", {1, 6}).ax, c.category) << c.word;
        EXPECT_EQ(run("inventory_slot_marker", {1, 6}).ax, c.marker) << c.word;
        const auto instance = run("get_inventory_instance", {1, 6});
        const auto definition = run("get_inventory_definition", {1, 6});
        if (c.item) {
            // Instances are 5 bytes each from 2685 and definitions 46 bytes each from 0: word 2
            // gives offsets 2695 and 92.
            EXPECT_EQ(instance, RoutineResult::ok(2685 + 5 * c.word, 0x9000));
            EXPECT_EQ(definition, RoutineResult::ok(46 * c.word, 0x9100));
        } else {
            EXPECT_EQ(instance, RoutineResult::ok()) << c.word;
            EXPECT_EQ(definition, RoutineResult::ok()) << c.word;
        }
    }
    // Weights of the items in slots 0..22; markers and empty slots add nothing, and a member past
    // the party block carries nothing.
    slot(1, 0, 1);
    slot(1, 6, 2);
    slot(1, 7, 0xFFFF);
    slot(1, 19, 3);
    slot(1, 22, 6);
    // The rifle, launcher, suit and pistol weigh 64 together; the 0xFFFF after the launcher adds
    // nothing.
    EXPECT_EQ(run("carried_weight", {1}).ax, 12 + 30 + 20 + 2);
    EXPECT_EQ(run("carried_weight", {40}).ax, 0);
    // An instance beyond the party block reads definition 0.
    slot(1, 6, 0x7FFF);
    EXPECT_EQ(run("get_inventory_item_type", {1, 6}).ax, 0);
}

TEST_F(CrewRecord, NextItemGoesRoundThePackFromTheCursor) {
    slot(0, 3, 0x8001);  // taken as an item here
    slot(0, 17, 1);
    slot(0, 18, 0xFFFF);
    // The pack is slots 0 to 18. The search starts at 17, skips the marker in 18 and wraps to 3.
    space_poke_word(g(), state::kItemCursor, 17);
    std::vector<std::uint16_t> seen;
    for (int i = 0; i < 3; ++i) seen.push_back(state::next_inventory_item(g(), 0).value_or(99));
    EXPECT_EQ(seen, (std::vector<std::uint16_t>{17, 3, 17}));
    // The cursor is left one past the slot returned, 17 + 1, so the next call does not find the
    // same item first.
    EXPECT_EQ(space_peek_word(g(), state::kItemCursor), 18);
    // A cursor past the pack counts as slot 0.
    space_poke_word(g(), state::kItemCursor, 40);
    EXPECT_EQ(state::next_inventory_item(g(), 0), 3);
    EXPECT_EQ(space_peek_word(g(), state::kItemCursor), 4);
    // An empty pack: none, the cursor stays.
    space_poke_word(g(), state::kItemCursor, 7);
    EXPECT_EQ(state::next_inventory_item(g(), 2), std::nullopt);
    EXPECT_EQ(space_peek_word(g(), state::kItemCursor), 7);
}

// The independent model of an item picture: cell (p mod 12, p div 12) of sheet 0 or
// ((p - 100) mod 6, (p - 100) div 6) of sheet 1, copied pixel by pixel.
void model_icon(engine::fb::Framebuffer& want, unsigned page, int picture, int row, int x) {
    // Pictures from 100 up are the double-width ones. 103 is cell 3 of sheet 1, from x 144; 13 is
    // column 1, row 1 of sheet 0, from x 24, row 15.
    const unsigned sheet = picture < 100 ? 0 : 1;
    const int k = picture < 100 ? picture : picture - 100;
    const int per_row = sheet == 0 ? 12 : 6;
    const int width = sheet == 0 ? 24 : 48;
    for (int r = 0; r < 15; ++r)
        for (int c = 0; c < width; ++c)
            kit::poke_pixel(
                want, page, row + r, x + c,
                kit::sheet_colour(sheet, 15 * (k / per_row) + r, width * (k % per_row) + c));
}

void model_frame(engine::fb::Framebuffer& want, unsigned page, int top, int left, int bottom,
                 int right, std::uint8_t colour) {
    // All four edges are inclusive, so the frame spans right - left + 1 columns.
    for (int x = left; x <= right; ++x) {
        kit::poke_pixel(want, page, top, x, colour);
        kit::poke_pixel(want, page, bottom, x, colour);
    }
    for (int r = top; r <= bottom; ++r) {
        kit::poke_pixel(want, page, r, left, colour);
        kit::poke_pixel(want, page, r, right, colour);
    }
}

TEST_F(CrewRecord, InventoryDrawsEachItemOnceAndFramesTheSelection) {
    slot(1, 0, 1);        // picture 5
    slot(1, 4, 2);        // picture 103, two slots
    slot(1, 5, 3);        // an item word in the second half: skipped, never drawn
    slot(1, 12, 0x8001);  // no item
    slot(1, 18, 4);       // picture 7, the last pack slot
    slot(1, 19, 3);       // picture 13
    slot(1, 22, 5);       // picture 101
    // Slot 5 is the second half of the launcher in slot 4. Choosing it must frame the whole item
    // from slot 4, as the model does below.
    space_poke_word(g(), state::kChosenSlot, 5);

    engine::fb::Framebuffer want;
    // The model starts from the planes as they are now, so the comparison shows only what the
    // routine adds.
    want.planes = g().assets.fb.planes;
    const unsigned p = page();
    const auto place = [](unsigned s) { return kit::slot_place(s); };
    for (const auto& [s, picture] :
         std::vector<std::pair<unsigned, int>>{{0, 5}, {4, 103}, {18, 7}, {19, 13}, {22, 101}}) {
        model_icon(want, p, picture, place(s).first, place(s).second);
    }
    const auto [row, column] = place(4);
    // The frame leaves column 0 of the cell free and covers columns 1 to 47 and all 15 rows.
    model_frame(want, p, row, column + 1, row + 14, column + 47, 10);

    EXPECT_EQ(run("draw_character_inventory", {1}), RoutineResult::ok());
    EXPECT_EQ(kit::screen_difference(g().assets.fb, want), "");
    // The last picture drawn: slot 22's cell (1, 0) of sheet 1.
    EXPECT_EQ(space_peek_word(g(), 0x49EC), 6);
    EXPECT_EQ(space_peek_word(g(), 0x49F2), 0);
    EXPECT_EQ(space_peek_word(g(), 0x49F4), 15);
    EXPECT_EQ(space_peek_word(g(), 0x49F6), 6);

    // 0xFFFF reports that nothing was drawn, here because 0x8001 is no item; otherwise the picture
    // number comes back.
    EXPECT_EQ(run("draw_inventory_slot", {1, 12}).ax, 0xFFFF);
    EXPECT_EQ(run("draw_inventory_slot", {1, 4}).ax, 103);
    model_icon(want, p, 103, row, column);  // over the frame's top row
    EXPECT_EQ(kit::screen_difference(g().assets.fb, want), "");
    // Without the sheets nothing is drawn.
    g().assets.objects.clear();
    EXPECT_EQ(run("draw_inventory_slot", {1, 7}).ax, 0xFFFF);
    EXPECT_EQ(run("draw_item_icon", {30, 150, 10}), RoutineResult::ok());
    EXPECT_EQ(kit::screen_difference(g().assets.fb, want), "");
}

TEST_F(CrewRecord, EraseClearsTheCellsAndTheSeparatorByPlace) {
    struct Case {
        unsigned slot;
        std::uint16_t word;
        int separator;  // the colour of column +24; -1 when it is left alone
    };
    // A two-slot item also clears the second cell and redraws column 24: in colour 8 for pack slot
    // 4, in 0 for worn slot 19. A single item or an empty slot leaves that column alone.
    const Case cases[] = {{4, 2, 8}, {0, 1, -1}, {19, 5, 0}, {7, 0, -1}};
    for (const Case& c : cases) {
        slot(0, c.slot, c.word);
        const auto [row, column] = kit::slot_place(c.slot);
        // Paints one row above and below the cell and both border columns, so clearing too much is
        // visible.
        for (int r = row - 1; r <= row + 15; ++r)
            for (int x = column; x <= column + 48; ++x)
                kit::poke_pixel(g().assets.fb, page(), r, x, 3);
        state::erase_inventory_slot(g(), 0, static_cast<std::uint16_t>(c.slot));
        const auto at = [&](int r, int x) { return kit::peek_pixel(g().assets.fb, page(), r, x); };
        for (const int r : {row, row + 14}) {
            // Columns 0 and 48 are outside the erased area and must keep the paint.
            EXPECT_EQ(at(r, column), 3) << c.slot;
            EXPECT_EQ(at(r, column + 1), 0) << c.slot;
            EXPECT_EQ(at(r, column + 23), 0) << c.slot;
            EXPECT_EQ(at(r, column + 24), c.separator < 0 ? 3 : c.separator) << c.slot;
            EXPECT_EQ(at(r, column + 25), c.separator < 0 ? 3 : 0) << c.slot;
            EXPECT_EQ(at(r, column + 47), c.separator < 0 ? 3 : 0) << c.slot;
            EXPECT_EQ(at(r, column + 48), 3) << c.slot;
        }
        EXPECT_EQ(at(row - 1, column + 5), 3) << c.slot;
        EXPECT_EQ(at(row + 15, column + 5), 3) << c.slot;
        // Emptied so that the next case works with its own item alone.
        slot(0, c.slot, 0);
    }
    // The frame of a two-slot item is 47 pixels wide, of any other 23.
    slot(0, 4, 2);
    slot(0, 0, 1);
    for (const auto& [s, right] : std::vector<std::pair<unsigned, int>>{{4, 47}, {0, 23}}) {
        const auto [row, column] = kit::slot_place(s);
        EXPECT_EQ(run("highlight_inventory_slot", {0, static_cast<std::int32_t>(s), 9}),
                  RoutineResult::ok());
        EXPECT_EQ(kit::peek_pixel(g().assets.fb, page(), row + 14, column + right), 9);
        // The pixel right of the frame must be free of colour 9, which fails if a single item gets
        // the wide frame.
        EXPECT_NE(kit::peek_pixel(g().assets.fb, page(), row + 7, column + right + 1), 9);
        EXPECT_EQ(kit::peek_pixel(g().assets.fb, page(), row + 7, column + 1), 9);
    }
}

TEST_F(CrewRecord, ValueBarsByValueAndMaximum) {
    struct Case {
        std::int32_t value, maximum;
        std::uint16_t width;
        int first, last;  // the columns drawn; last < first: none
    };
    // The width is value * 50 / maximum, rounded down and held within 0 to 50: 1 of 3 gives 16,
    // columns 100 to 115. A maximum of 0 gives a full bar for 10. A negative value has width 0 yet
    // marks columns 99 and 100, while value 0 draws nothing.
    const Case cases[] = {
        {30, 20, 50, 100, 149}, {10, 20, 25, 100, 124}, {10, 0, 50, 100, 149},
        {-5, 0, 0, 99, 100},    {-5, 20, 0, 99, 100},   {0, 20, 0, 1, 0},
        {20, 20, 50, 100, 149}, {1, 3, 16, 100, 115},
    };
    for (const Case& c : cases) {
        // Wipes the last case's bar, which could be longer than the next one.
        for (int x = 90; x < 160; ++x) kit::poke_pixel(g().assets.fb, page(), 40, x, 0);
        EXPECT_EQ(run("draw_value_bar", {40, 100, 3, 5, c.value, c.maximum, 50}).ax, c.width)
            << c.value << "/" << c.maximum;
        for (int x = 90; x < 160; ++x)
            EXPECT_EQ(kit::peek_pixel(g().assets.fb, page(), 40, x),
                      x >= c.first && x <= c.last ? 5 : 0)
                << c.value << "/" << c.maximum << " x " << x;
    }
}

// The characters drawn on the page (text log on) as colour -> codes.
std::map<int, std::string> drawn_by_colour(const SpaceGame& game, unsigned page) {
    std::map<int, std::string> out;
    // Runs of one colour are joined in page order, so positions are lost but the number of glyphs
    // is kept.
    for (const auto& run : engine::textlog::page_text(game.assets.fb, page).shown)
        out[run.colour].append(run.text.begin(), run.text.end());
    return out;
}

TEST_F(CrewRecord, WeaponCapacityAndNames) {
    // The text log must be on while drawing, since the checks read characters from it and not from
    // pixels.
    kit::TextLogOn log;
    block.slot(0, 21, 7);  // rifle, 2 of 6 shots loaded
    block.slot(0, 22, 8);  // pistol 42, 1 of 4, glyph 7
    block.slot(0, 20, 4);  // helmet: no weapon
    block.slot(0, 19, 2);  // launcher: flags 0x20
    // block.slot changes only the builder; the game sees the new slots after fresh().
    fresh();
    EXPECT_EQ(run("draw_weapon_capacity", {0, 21, 130, 200}).ax, 0x80);
    // Two loaded shots in colour 10 and the remaining four of six in colour 8.
    EXPECT_EQ(drawn_by_colour(g(), page()),
              (std::map<int, std::string>{{10, "\x08\x08"}, {8, "\x08\x08\x08\x08"}}));
    EXPECT_EQ(run("draw_weapon_capacity", {0, 20, 130, 200}).ax, 0xFFFF);
    // The launcher is a weapon but has no shots to show, so it returns 0; 0xFFFF means no weapon,
    // as for the helmet or an empty slot.
    EXPECT_EQ(run("draw_weapon_capacity", {0, 19, 130, 200}).ax, 0);
    EXPECT_EQ(run("draw_weapon_capacity", {0, 5, 130, 200}).ax, 0xFFFF);

    fresh();
    space_poke_word(g(), state::kSpaceViewMode, 2);
    // In view mode 2 the loaded count is ignored: all four of the pistol's glyphs appear in colour
    // 6, though it holds one shot.
    EXPECT_EQ(run("draw_weapon_capacity", {0, 22, 130, 200}).ax, 0x40);
    EXPECT_EQ(drawn_by_colour(g(), page()), (std::map<int, std::string>{{6, "\x07\x07\x07\x07"}}));

    fresh();
    EXPECT_EQ(run("draw_equipped_weapon", {0, 22, 92}).ax, 1);
    EXPECT_EQ(run("draw_equipped_weapon", {0, 21, 100}).ax, 1);
    EXPECT_EQ(run("draw_equipped_weapon", {0, 20, 108}).ax, 0);
    EXPECT_EQ(run("draw_equipped_weapon", {0, 3, 116}).ax, 0);
    // The pistol shows its number (in the numeric glyphs) at column 294.
    std::string number = "42";
    // The numeric glyphs are the digit codes with the high bit flipped: '4' (0x34) becomes 0xB4.
    for (char& c : number) c = static_cast<char>(c ^ 0x80);
    EXPECT_EQ(space_view_test::text_in_rows(g(), page(), 92, 92), "Pistol" + number);
    // Rows 100 to 116 hold just the rifle's name, so the helmet and the empty slot wrote nothing.
    EXPECT_EQ(space_view_test::text_in_rows(g(), page(), 100, 116), "Rifle");
}

TEST_F(CrewRecord, SkillPagesStopAtTwentyOneBeforeTheLastSkill) {
    kit::TextLogOn log;
    struct Case {
        std::uint8_t unused;
        std::int16_t first;
        std::vector<int> held;  // skills of level 1 (skill 0 has level 3)
        int shown;
        std::uint16_t end;
    };
    std::vector<int> all;
    for (int i = 0; i < 80; ++i) all.push_back(i);
    // A page holds 21 skills of the 80. From 0 it ends at skill 20 with more to come, so the end
    // flag is 0; from 59 the 21 rows end exactly at 79 and the flag is 1.
    const Case cases[] = {
        {0, 0, all, 21, 0},          // stopped after the 21st, below skill 79
        {0, 59, all, 21, 1},         // the 21st is skill 79: the list is complete
        {0, 60, all, 20, 1},         //
        {0, 80, all, 0, 1},          // past the end: only the flag
        {1, 0, {1, 2, 4, 5}, 2, 1},  // 1 and 2 are unused skills
        {0, 0, {1, 2, 4, 5}, 4, 1},
    };
    for (const Case& c : cases) {
        f = kit::space_fixture();
        for (std::uint16_t i = 0; i < 80; ++i) {
            // Gives each skill a one-letter name, A to Z repeating, reached through a table of
            // four-byte far pointers at 0x1ADB.
            const auto text = static_cast<std::uint16_t>(0xC000 + 4 * i);
            space_poke_word(g(), static_cast<std::uint16_t>(0x1ADB + 4 * i), text);
            space_poke_word(g(), static_cast<std::uint16_t>(0x1ADB + 4 * i + 2), 0x261D);
            space_poke_byte(g(), text, static_cast<std::uint8_t>('A' + i % 26));
            space_poke_byte(g(), static_cast<std::uint16_t>(text + 1), 0);
        }
        skills::set_unused_skills_flag(c.unused);
        // Member 2's record starts at 256 * 2 and its skill levels at byte 299. All are cleared
        // first, so only the held skills can appear.
        for (int i = 0; i < 80; ++i) state::set_party_byte(g(), 256 * 2 + 299 + i, 0);
        for (const int i : c.held) state::set_party_byte(g(), 256 * 2 + 299 + i, i == 0 ? 3 : 1);
        // 0x46F6 is the first skill to show; 0x46F8 starts at 0 so that a set end flag must come
        // from the call.
        space_poke_word(g(), 0x46F6, static_cast<std::uint16_t>(c.first));
        space_poke_word(g(), 0x46F8, 0);
        EXPECT_EQ(run("draw_character_skills", {2}), RoutineResult::ok());
        EXPECT_EQ(space_peek_word(g(), 0x46F8), c.end) << c.first;
        const std::string text = space_view_test::text_in_rows(g(), page(), 60, 199);
        // Text rows are joined with '/', so there is one more row than slashes, except that empty
        // text has none.
        const auto rows = c.shown == 0 ? 0 : std::count(text.begin(), text.end(), '/') + 1;
        EXPECT_EQ(rows, c.shown) << c.first << ": " << text;
        if (c.shown == 21 && c.first == 0) {
            std::string one = "1";
            one[0] = static_cast<char>(one[0] ^ 0x80);
            std::string three = "3";
            three[0] = static_cast<char>(three[0] ^ 0x80);
            EXPECT_EQ(text.substr(0, 5), "A" + three + "/B" + one);
        }
        if (c.unused == 1) {
            // Skills 1 and 2 are skipped, so the list opens with skill 4, the letter E.
            EXPECT_EQ(text.substr(0, 1), "E");
        }
    }
}

TEST_F(CrewRecord, AttributesNumbersAndActions) {
    kit::TextLogOn log;
    fresh();
    // 7, A, C, 9, B, F from the far bytes, across and then down.
    const std::array<std::uint8_t, 6> values{7, 10, 12, 9, 11, 15};
    state::set_text_position(g(), 150, 10);
    state::draw_attributes(g(), values, false);
    EXPECT_EQ(space_view_test::text_in_rows(g(), page(), 150, 150), "7AC9BF");
    // Each character moves the text position 8 pixels: 10 + 48 = 58 across, and 100 + 48 = 148 in
    // the downward layout below.
    EXPECT_EQ(space_peek_word(g(), state::kTextColumn), 10 + 6 * 8);
    state::set_text_position(g(), 100, 200);
    state::draw_attributes(g(), values, true);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(space_view_test::text_in_rows(g(), page(), 100 + 8 * i, 100 + 8 * i),
                  std::string(1, "7AC9BF"[i]));
    EXPECT_EQ(space_peek_word(g(), state::kTextRow), 148);

    const auto text_at = [&](std::uint16_t at) {
        return reinterpret_cast<const char*>(&g().image[at]);
    };
    // The lowest 16-bit number has no positive counterpart in 16 bits, so it is the value most
    // likely to break sign handling.
    EXPECT_EQ(run("number_to_string", {-32768}), RoutineResult::ok(0x486C, 0x261D));
    EXPECT_EQ(std::string(text_at(0x486C)), "-32768");
    EXPECT_EQ(run("long_to_string", {0, 0}), RoutineResult::ok(0x48AF, 0x261D));
    EXPECT_EQ(std::string(text_at(0x48AF)), "0");
    // The low word comes first: 0xFFFE7960 as a signed 32-bit number is -100000.
    EXPECT_EQ(run("long_to_string", {0x7960, 0xFFFE}).ax, 0x48AF);  // -100,000
    EXPECT_EQ(std::string(text_at(0x48AF)), "-100000");

    // Action 6 draws nothing; 0 fills its box in colour 6 and copies its byte; 4 fills its line.
    const std::uint64_t before = kit::planes_hash(g().assets.fb);
    // Action 6 lies past the last action and must be ignored.
    EXPECT_EQ(run("draw_inventory_action", {6}), RoutineResult::ok());
    EXPECT_EQ(kit::planes_hash(g().assets.fb), before);
    // Actions 0 and 1 copy their own byte from 0x2020 on to 0x1E80: 0x41, then 0x42.
    space_poke_byte(g(), 0x2020, 0x41);
    space_poke_byte(g(), 0x2021, 0x42);
    // The far pointer to action 0's text, here a single S at 0xC100.
    space_poke_word(g(), 0x2008, 0xC100);
    space_poke_word(g(), 0x200A, 0x261D);
    space_poke_byte(g(), 0xC100, 'S');
    EXPECT_EQ(run("draw_inventory_action", {0}), RoutineResult::ok());
    EXPECT_EQ(space_peek_byte(g(), 0x1E80), 0x41);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page(), 86, 163), 6);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page(), 87, 163), 0);
    EXPECT_EQ(drawn_by_colour(g(), page())[0].back(), 'S');
    EXPECT_EQ(run("draw_inventory_action", {4}), RoutineResult::ok());
    // Action 4 has no byte to copy, so action 0's value stays.
    EXPECT_EQ(space_peek_byte(g(), 0x1E80), 0x41);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page(), 102, 186), 10);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page(), 106, 296), 10);
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page(), 107, 296), 0);
    EXPECT_EQ(run("draw_inventory_action", {1}), RoutineResult::ok());
    EXPECT_EQ(space_peek_byte(g(), 0x1E80), 0x42);

    // The unhighlight is the two-colour pattern of colours 8 and 7.
    EXPECT_EQ(run("unhighlight_inventory_action", {1}), RoutineResult::ok());
    for (int r = 84; r <= 92; ++r)
        for (int x = 176; x <= 181; ++x) {
            const auto c = kit::peek_pixel(g().assets.fb, page(), r, x);
            EXPECT_TRUE(c == 7 || c == 8) << r << "," << x;
        }
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, page(), 93, 176), 0);
    space_poke_dword(g(), 0x4987, 0x12345678);
    EXPECT_EQ(run("highlight_inventory_action", {1}), RoutineResult::ok());
    // Highlighting copies the four bytes at 0x4987 to 0x4996.
    EXPECT_EQ(state::space_peek_dword(g(), 0x4996), 0x12345678u);
}

TEST_F(CrewRecord, MemberEquipmentInTheTopPanel) {
    slot(2, 19, 3);       // suit, picture 13
    slot(2, 20, 0x8001);  // no item: picture 0xFFFF
    block.member_byte(2, 37, 1);
    g().party = block.block();
    // Byte 295 of the member's record puts the member in the top panel. It is set after the party
    // block was copied in, which would have overwritten it.
    state::set_party_byte(g(), 256 * 2 + 295, 1);
    space_poke_dword(g(), 0x4622, 0xCAFEF00D);

    // One page: the suit's cell at row 17, byte column 11, and the line at column 88.
    engine::fb::Framebuffer want;
    want.planes = g().assets.fb.planes;
    const unsigned p = page();
    model_icon(want, p, 13, 17, 88);
    // These lines come after the suit in the model because they blank the first column of its
    // picture.
    for (int r = 17; r <= 31; ++r) kit::poke_pixel(want, p, r, 88, 0);
    for (int r = 33; r <= 47; ++r) kit::poke_pixel(want, p, r, 88, 0);
    // Picture 0xFFFF is cell -1 of sheet 0: its columns fall left of the sheet, nothing drawn.
    const std::uint32_t copies = g().page_copies;
    state::draw_member_equipment(g(), 2, false);
    EXPECT_EQ(kit::screen_difference(g().assets.fb, want), "");
    EXPECT_EQ(g().page_copies, copies);

    // An empty worn slot draws its SPTOP.LY drawing and takes the panel's shapes.
    slot(2, 20, 0);
    // slot() has just replaced the party bytes, so the panel flag has to be set again.
    state::set_party_byte(g(), 256 * 2 + 295, 1);
    state::draw_member_equipment(g(), 2, false);
    EXPECT_EQ(state::space_peek_dword(g(), 0x4996), 0xCAFEF00Du);

    // Both pages: drawn on the hidden page, rows 0..52 copied to the shown one.
    state::draw_member_equipment(g(), 2, true);
    EXPECT_EQ(g().page_copies, copies + 1);
    // page() reports the currently selected page, so each page must be read right after its own
    // select call.
    state::select_draw_page(g());
    const unsigned shown = page();
    state::back_buffer(g());
    const unsigned hidden = page();
    ASSERT_NE(shown, hidden);
    // Every fourth row and third column is compared, a sample that covers the whole copied area.
    for (int r = 0; r <= 52; r += 4)
        for (int x = 0; x < 320; x += 3)
            ASSERT_EQ(kit::peek_pixel(g().assets.fb, shown, r, x),
                      kit::peek_pixel(g().assets.fb, hidden, r, x))
                << r << "," << x;
    // Picture 13 starts at row 15, x 24 of sheet 0; row 3, column 5 inside it avoids the blanked
    // column 88.
    EXPECT_EQ(kit::peek_pixel(g().assets.fb, hidden, 17 + 3, 88 + 5),
              kit::sheet_colour(0, 15 + 3, 24 + 5));

    // A member not in the top panel draws nothing.
    state::set_party_byte(g(), 256 * 3 + 295, 0);
    const std::uint64_t before = kit::planes_hash(g().assets.fb);
    state::draw_member_equipment(g(), 3, true);
    EXPECT_EQ(kit::planes_hash(g().assets.fb), before);
    EXPECT_EQ(g().page_copies, copies + 1);
}

TEST_F(CrewRecord, TranslatedKeyWaitsForTheButtonsAndAKey) {
    auto pointer = std::make_unique<space_view_test::ScriptedPointer>();
    // Ownership moves to the game on the next line; the raw pointer remains valid while the game
    // keeps this pointer object.
    auto* script = pointer.get();
    g().pointer = std::move(pointer);
    // The key arrives at tick 3, so the call has to wait; the tick count at the end shows that it
    // returned at once after that.
    script->at[3] = [](SpaceGame& game) { space_poke_byte(game, 0x483A, 0x1C); };
    space_poke_byte(g(), 0x486A, 1);
    space_poke_word(g(), 0x4856, 1);
    f->host->decisions = true;
    EXPECT_EQ(run("read_translated_key", {}), RoutineResult::ok(0x1C));
    ASSERT_EQ(f->host->presented.size(), 1u);  // the inventory screen's prompt
    // The key byte is cleared when the key is returned, so the same press is not read twice.
    EXPECT_EQ(space_peek_byte(g(), 0x483A), 0);
    EXPECT_EQ(space_peek_byte(g(), 0x486A), 0);
    EXPECT_EQ(script->ticks, 3u);
}

}  // namespace
