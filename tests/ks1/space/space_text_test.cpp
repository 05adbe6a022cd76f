/*
 * Checks the text side of the space screens: respelling and decoding of bytes, names and
 * assignment labels read from the party block, and the drawing routines. The pure functions are
 * compared by their results. The drawing tests run on a fresh game fixture and mostly read back
 * the memory cells that the routines leave behind, such as text row, column and colour, while the
 * rectangle test reads pixels. Within a drawing test, calls build on the cells set by earlier
 * ones, so their order matters.
 */
#include "ks1/space/space_text.h"

#include <gtest/gtest.h>

#include "engine/present/fb.h"
#include "ks1/space/space_image.h"
#include "tests/kit/space.h"

namespace space_text_test {

namespace {

using namespace ks1;
using namespace ks1::state;
using engine::Bytes;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The last letter is replaced in place, so the length stays the same. Only the spellings "Commo"
// and "COMMO" match, also inside a longer word; other mixes of case are left alone.
TEST(SpaceText, SpellComms) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Commo", "Comms"},
        {"COMMO station", "COMMS station"},
        {"TheCommoCOMMOx", "TheCommsCOMMSx"},
        {"CoMMO commo", "CoMMO commo"},
        {"Comm", "Comm"},
        {"", ""},
    };
    for (const auto& c : cases) {
        Bytes text = bytes_of(c.in);
        ui::spell_comms(text);
        EXPECT_EQ(text, bytes_of(c.out)) << c.in;
    }
}

// Only a leading letter is raised, so "3rd" stays as it is. A lone 0xFF is not valid UTF-8 and
// comes out as the three bytes of U+FFFD.
TEST(SpaceText, TextFromBytes) {
    EXPECT_EQ(space_text_from_bytes(bytes_of("abc")), "Abc");
    EXPECT_EQ(space_text_from_bytes({}), "");
    EXPECT_EQ(space_text_from_bytes(bytes_of("3rd")), "3rd");
    EXPECT_EQ(space_text_from_bytes(Bytes{'a', 0xFF}), "A\xEF\xBF\xBD");
}

TEST(SpaceText, RecordNamesAndAssignmentLabels) {
    Bytes party(3974, 0);
    auto name = [&](int m, std::string_view text) {
        // Member m's record starts at 256 * m, with the name at offset 2. Byte 160 + s holds the
        // number of the member in slot s, so slot 10 is byte 170 and names member 3.
        std::copy(text.begin(), text.end(), party.begin() + 256 * m + 2);
    };
    name(1, "Ana");
    name(2, "Bo");
    name(3, std::string(25, 'x'));  // only 20 bytes count
    party[160] = 1;                 // pilot
    party[161] = 6;                 // not a member
    party[167] = 2;                 // sick bay and the further places
    party[170] = 3;
    EXPECT_EQ(ui::record_name(party, 0), "Ana");
    EXPECT_EQ(ui::record_name(party, 1), std::nullopt);
    EXPECT_EQ(ui::record_name(party, 10), std::string(20, 'x'));
    const std::vector<std::string> labels = {"PILOT", "GUNNER 1", "MEDICAL", "SICK BAY"};
    // Label i stands for slot 5 + i here, so "MEDICAL" is slot 7 and gathers the members in bytes
    // 167 and 170.
    const auto got = ui::assignment_labels(party, labels, 5);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], "PILOT: Unassigned");                     // slot 5
    EXPECT_EQ(got[2], "MEDICAL: Bo, " + std::string(20, 'x'));  // slot 7 covers 7..11
    EXPECT_EQ(got[3], "SICK BAY: Unassigned");                  // slot 8 is itself only
    EXPECT_EQ(ui::assignment_labels(party, {"PILOT"}, 0)[0], "PILOT: Ana");
}

TEST(SpaceText, ColourCellsAndViewMode2) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    set_color(g, 9);
    EXPECT_EQ(space_peek_byte(g, kTextColour), 9);
    EXPECT_EQ(space_peek_byte(g, kColourCopy), 9);
    EXPECT_EQ(space_peek_word(g, kColourWord), 9);
    EXPECT_EQ(g.assets.style.colour, 9);
    // In view mode 2 the colour 9 is stored as 6, while 0 stays 0.
    space_poke_word(g, kSpaceViewMode, 2);
    set_color(g, 9);
    EXPECT_EQ(space_peek_byte(g, kTextColour), 6);
    set_color(g, 0);
    EXPECT_EQ(space_peek_byte(g, kTextColour), 0);
    select_font(g, 1);
    EXPECT_EQ(space_peek_byte(g, kTextFlags), 1);
    EXPECT_EQ(space_peek_word(g, kColourWord), 6);
    finish_text(g, 1);
    EXPECT_EQ(space_peek_byte(g, kTextFlags), 0);
    set_palette_color(g, 3, 0x7F);
    EXPECT_EQ(space_peek_byte(g, kPaletteBytes + 3), 0x7F);
    // The memory cell keeps the full byte, but the frame buffer's palette takes only the low six
    // bits: 0x7F becomes 0x3F.
    EXPECT_EQ(g.assets.fb.palette[3], 0x3F);
    set_palette_color(g, 16, 5);
    EXPECT_EQ(space_peek_byte(g, kPaletteBytes + 16), 5);
}

TEST(SpaceText, TabsBarsAndLabels) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    space_poke_byte(g, kTabChar, 9);
    // The two tab stops are columns 40 and 100. A tab goes to the next stop to the right, so from
    // 40 it moves on to 100, and at or past 100 it does not move.
    set_text_origin(g, 40, 100);
    space_poke_word(g, kBarBase, 200);
    const struct {
        std::uint16_t from;
        std::uint16_t to;
    } tabs[] = {{10, 40}, {40, 100}, {99, 100}, {100, 100}, {150, 150}};
    for (const auto& t : tabs) {
        set_text_position(g, 20, t.from);
        draw_character(g, 9);
        EXPECT_EQ(space_peek_word(g, kTextColumn), t.to) << t.from;
    }
    // The bar tab only in texts; the character routine draws '|'.
    set_text_position(g, 20, 10);
    draw_text(g, bytes_of("|"));
    // The bar tab lands 15 past the bar base: 200 + 15. Drawn as a character, the same byte moves
    // one glyph of 8 from column 10 to 18.
    EXPECT_EQ(space_peek_word(g, kTextColumn), 215);
    set_text_position(g, 20, 10);
    draw_character(g, '|');
    EXPECT_EQ(space_peek_word(g, kTextColumn), 18);
    // 0xE1 is two letters in the character routine, one glyph in a text.
    set_text_position(g, 20, 10);
    draw_character(g, 0xE1);
    EXPECT_EQ(space_peek_word(g, kTextColumn), 26);
    set_text_position(g, 20, 10);
    draw_text(g, Bytes{0xE1});
    EXPECT_EQ(space_peek_word(g, kTextColumn), 18);

    set_color(g, 4);
    draw_labels(g, {SpaceLabel{std::nullopt, 1, 2, 11}, SpaceLabel{bytes_of("ab"), 5, 6, 12}}, 100,
                50);
    // The label's own row and column are added to the given origin: 100 + 5, and 50 + 6 plus two
    // glyphs of 8. Its colour 12 stays set afterwards; the earlier 4 is not restored.
    EXPECT_EQ(space_peek_word(g, kTextRow), 105);
    EXPECT_EQ(space_peek_word(g, kTextColumn), 56 + 16);
    EXPECT_EQ(space_peek_byte(g, kTextColour), 12);
    draw_labels(g, {SpaceLabel{std::nullopt, 1, 2, 11}}, 0, 0);
    EXPECT_EQ(space_peek_byte(g, kTextColour), 12);  // a label without a text sets nothing
}

TEST(SpaceText, RectangleWithBottomAtTopIsTwoLines) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    const std::uint32_t page = space_draw_page(g);
    // The arguments run top, left, bottom, right, colour. With top equal to bottom the fill must
    // stay on row 50, so rows 49 and 51 are checked; the second rectangle shows that the inside is
    // left empty.
    draw_rectangle(g, 50, 10, 50, 20, 5);
    EXPECT_EQ(engine::fb::pixel_index(g.assets.fb.view(), page, 50, 10), 5);
    EXPECT_EQ(engine::fb::pixel_index(g.assets.fb.view(), page, 50, 20), 5);
    EXPECT_EQ(engine::fb::pixel_index(g.assets.fb.view(), page, 51, 10), 0);
    EXPECT_EQ(engine::fb::pixel_index(g.assets.fb.view(), page, 49, 10), 0);
    draw_rectangle(g, 60, 10, 63, 20, 3);
    EXPECT_EQ(engine::fb::pixel_index(g.assets.fb.view(), page, 61, 10), 3);
    EXPECT_EQ(engine::fb::pixel_index(g.assets.fb.view(), page, 62, 20), 3);
    EXPECT_EQ(engine::fb::pixel_index(g.assets.fb.view(), page, 61, 15), 0);
}

TEST(SpaceText, StationIconSources) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    // The values fit 20 icons of width 2 to a row: 25 is place 5 of the second row, giving row 16
    // and column 10. Only 7 of the wide cases has a source of its own, 4 wide at column 32. 0xFFFF
    // counts as -1, so its column wraps to 0xFFFE.
    const struct {
        std::uint16_t n;
        bool wide;
        std::uint16_t row, column, width;
    } cases[] = {
        {25, false, 16, 10, 2}, {12, true, 0, 24, 2}, {7, true, 0, 32, 4},
        {7, false, 0, 14, 2},   {3, true, 0, 6, 2},   {0xFFFF, false, 0, 0xFFFE, 2},
    };
    for (const auto& c : cases) {
        draw_station_icon(g, c.n, 40, 5, c.wide);
        EXPECT_EQ(space_peek_word(g, 0x49F2), c.row) << c.n;
        EXPECT_EQ(space_peek_word(g, 0x49F4), 16) << c.n;
        EXPECT_EQ(space_peek_word(g, 0x49EC), c.column) << c.n;
        EXPECT_EQ(space_peek_word(g, 0x49F6), c.width) << c.n;
    }
}

TEST(SpaceText, PortraitStopsAtGlyph3) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    space_poke_byte(g, kPortraitFirst + 2, 3);
    space_poke_byte(g, kPortraitSecond + 2, 4);
    // The call that answers 0 leaves the text row at 30. In the calls that answer 1, the fourth
    // argument shifts the row: 0 gives 30 and 1 gives 31.
    EXPECT_EQ(draw_portrait(g, 4, 3, 90, 30, 100), 0);
    EXPECT_EQ(space_peek_word(g, kTextRow), 30);
    EXPECT_EQ(draw_portrait(g, 4, 2, 0, 30, 100), 1);
    EXPECT_EQ(space_peek_word(g, kTextRow), 30);
    EXPECT_EQ(draw_portrait(g, 4, 2, 1, 30, 100), 1);
    EXPECT_EQ(space_peek_word(g, kTextRow), 31);
    EXPECT_EQ(space_peek_word(g, kTextColumn), 100 + 4 + 1 + 8);
    EXPECT_EQ(space_peek_byte(g, kTextColour), 0);
}

}  // namespace

}  // namespace space_text_test
