/*
 * Drives the inventory drawing functions on a game built from a Fixture and checks what they leave
 * behind. Expected pictures are painted step by step into a Model, and kit::screen_difference
 * gives an empty string when the drawn screen equals it. Results that are not pixels, such as
 * flags and far pointers, are read back from the game's memory. Changes to a Fixture have to come
 * before f.game(), because the game is made from it. The unused-skills flag outlives a test, so a
 * guard object puts it back.
 */
#include "ks1/ground/render/inventory_screen.h"

#include <gtest/gtest.h>

#include "ks1/chargen/skills.h"
#include "ks1/ground/items/inventory.h"
#include "tests/ks1/ground/render/inventory_fixture.h"

namespace {

using namespace inventory_test;
namespace inv = ks1::inventory;
namespace state = ks1::state;

// Keeps the process-wide unused-skills flag at a value for one test.
class UnusedSkills {
public:
    // The old value is taken in the initialiser list, before the body overwrites it. Reading it
    // later would make the destructor restore the test's own value.
    explicit UnusedSkills(std::uint8_t v) : before_(ks1::skills::unused_skills_flag()) {
        ks1::skills::set_unused_skills_flag(v);
    }
    ~UnusedSkills() { ks1::skills::set_unused_skills_flag(before_); }
    UnusedSkills(const UnusedSkills&) = delete;
    UnusedSkills& operator=(const UnusedSkills&) = delete;

private:
    std::uint8_t before_;
};

// The screen of the fixture's member as the model paints it, with the title given.
Model expected_screen(const Fixture& f, std::string_view title) {
    // The colour set last applies to the text, glyph and number calls after it, so the colour
    // changes have to stay in step with the painting.
    Model w;
    w.ch_item(0, 54, 0);
    w.colour = 3;
    w.text(150, 100, "Inventory");
    w.colour = 5;
    w.text(160, 100, "primary weapon");
    w.text(168, 100, "secondary object");
    w.colour = 11;
    w.text(176, 100, title);
    w.colour = 0;  // the service emblem, then the rank digit in the member's colour
    w.glyph(58, 98, 1);
    w.colour = 1;
    w.glyph(59, 108, 178);
    w.colour = 0;
    w.text(57, 126, "ex-Navy Captain");
    w.text(65, 126, "Alda Vorn");
    w.picture(f.art, 3, 80, 96);     // slot 0 at x 97, rounded down
    // Slot 3 starts at 97 + 3 x 26 = 175, which rounds down to the multiple of 8 at 168. Slots 21
    // and 22 start at 149 and 175 and come out at 144 and 168 the same way.
    w.picture(f.art, 101, 80, 168);  // slot 3, double width: slot 4 stays undrawn
    w.picture(f.art, 7, 130, 96);    // slot 19
    w.picture(f.art, 3, 130, 144);   // slot 21
    w.picture(f.art, 5, 130, 168);   // slot 22
    return w;
}

// Rows begin at 66 and lie 6 apart, so the caller lists the skills in screen order and omits those
// that must not show. The colour is left at 10.
void expect_skills(Model& w, std::initializer_list<std::pair<std::string_view, int>> rows) {
    w.colour = 10;
    int row = 66;
    for (const auto& [name, level] : rows) {
        w.text(row, 5, name);
        w.number(row, 76, level);
        row += 6;
    }
}

TEST(InventoryScreenDrawing, TheWholeScreenMatchesTheModel) {
    const UnusedSkills off(0);
    Fixture f;
    GroundGame g = f.game();
    inv::draw_inventory_screen(g, 0, false);
    Model w = expected_screen(f, "Pick object");
    expect_skills(w, {{"Brawling", 3}, {"Unused", 2}, {"Pistol", 1}, {"Zero-G", 4}});
    EXPECT_EQ(kit::screen_difference(g.screen, w.want), "");
    // A check on the comparison itself: a painted model has to differ from an empty one, or the
    // equality above would prove nothing.
    EXPECT_NE(kit::screen_difference(w.want, Model().want), "");
    EXPECT_EQ(state::peek_ds(g, inv::kSkillEnd, 2), 1u);
    // The palette entry equals the low four bits of the byte at 011Ah: 4Bh gives 0Bh.
    EXPECT_EQ(g.screen.palette[10], 0x0B);
    EXPECT_EQ(state::peek_ds(g, 0x011A, 1), 0x4Bu);
    EXPECT_EQ(state::peek_ds(g, 0x52F4, 2), 0u);  // no pointer update: the pages stay
}

TEST(InventoryScreenDrawing, APickedSlotIsFramedUnderTheMoveTitle) {
    const UnusedSkills on(1);
    Fixture f;
    // The picked word is the slot number plus one, with 0 for nothing picked. Here 1 means slot 0,
    // at x 97, so its frame begins at x 98.
    f.image.word(inv::kPicked, 1);
    GroundGame g = f.game();
    inv::draw_inventory_screen(g, 0, true);
    Model w = expected_screen(f, "Move object");
    // Painted after the slot pictures, since the frame lies over the picture of slot 0.
    w.fill(80, 98, 1, 23, 10);  // the frame from (80, 98) to (94, 120)
    w.fill(94, 98, 1, 23, 10);
    w.fill(80, 98, 15, 1, 10);
    w.fill(80, 120, 15, 1, 10);
    expect_skills(w, {{"Brawling", 3}, {"Pistol", 1}, {"Zero-G", 4}});  // skill 1 left out
    EXPECT_EQ(kit::screen_difference(g.screen, w.want), "");
    EXPECT_EQ(state::peek_ds(g, 0x52F4, 2), 1u);  // the pointer update flipped the pages
}

TEST(InventoryScreenDrawing, TitleAndHandLabelsAreFoundByContent) {
    struct Case {
        std::uint16_t picked;
        std::uint8_t browsing, moving;
        bool second_firearm;
        std::string_view title, second;  // empty: the image lacks the text
    };
    // The move title needs a picked slot and both bytes at 0. With a slot picked, setting either
    // byte brings "Pick object" back, as the last two rows show.
    const Case cases[] = {
        {0, 1, 1, false, "Pick object", "secondary object"},
        {1, 0, 0, false, "Move object", "secondary object"},
        {1, 1, 0, false, "Pick object", "secondary object"},
        {1, 0, 1, true, "Pick object", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Fixture f;
        f.image.word(inv::kPicked, c.picked).byte(0x6ECA, c.browsing).byte(0x6ECB, c.moving);
        // Two firearms in the hands ask for a label whose text this image does not hold, so the
        // search by content fails and the pointer must be null.
        if (c.second_firearm) f.hold(22, 1);
        GroundGame g = f.game();
        inv::draw_inventory_screen(g, 0, false);
        // Comparing pointers, not characters, proves that the cell refers to the text inside the
        // image and not to a copy elsewhere.
        EXPECT_EQ(state::peek_far_ptr(g, inv::kTitleText), state::find_text(g, c.title));
        const state::FarPtr second = state::peek_far_ptr(g, inv::kSecondLabel);
        if (c.second.empty())
            EXPECT_EQ(second, state::FarPtr{});
        else
            EXPECT_EQ(second, state::find_text(g, c.second));
    }
}

TEST(InventoryScreenDrawing, SkillListRowsAndItsEnd) {
    struct Case {
        std::uint8_t unused_flag;
        std::vector<std::uint16_t> skills;
        std::uint16_t start;
        unsigned rows;
        std::uint16_t end;
    };
    // Skills 0 to 21 are one more than a page holds, while 59 to 79 are exactly 21 and finish on
    // the last skill. Both fill the page, but only the second may report the end of the list.
    std::vector<std::uint16_t> first22, last21;
    for (std::uint16_t k = 0; k < 22; ++k) first22.push_back(k);
    for (std::uint16_t k = 59; k <= 79; ++k) last21.push_back(k);
    const Case cases[] = {
        {1, {1, 2, 71}, 0, 0, 1},  // only unused skills: an empty list that reached the end
        {0, {0, 5}, 80, 0, 1},     // a start above 79
        {0, first22, 0, 21, 0},    // 21 rows end the page before skill 21
        {0, last21, 0, 21, 1},     // the 21st row is skill 79
        {0, {0, 5, 79}, 5, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skills.size());
        const UnusedSkills flag(c.unused_flag);
        // The rows are counted from logged text, not from pixels, so the log is on before the
        // screen is drawn.
        const kit::TextLogOn log;
        Fixture f;
        // Clears the levels of all 80 skills, fields 29h to 78h, so that the fixture's own skills
        // cannot add rows to the count.
        for (unsigned k = 0; k < 80; ++k) f.member(0x29 + k, 0);
        for (std::uint16_t k : c.skills) f.member(0x29 + k, 7);
        f.image.word(inv::kSkillStart, c.start);
        GroundGame g = f.game();
        inv::draw_inventory_screen(g, 0, false);
        unsigned rows = 0;
        // Looks at 25 rows, four more than a page holds, so a list that runs past its 21 rows is
        // caught. Level 7 marks a listed skill.
        for (int r = 0; r < 25; ++r)
            if (text_at(g, 66 + 6 * r, 76).first == small("7")) ++rows;
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(state::peek_ds(g, inv::kSkillEnd, 2), c.end);
    }
}

TEST(InventoryScreenDrawing, ThePaletteIsLeftAloneInModeTwo) {
    Fixture f;
    // 21h is planted here so that an overwritten byte would show; the palette entry is compared
    // with its value before drawing.
    f.image.word(0x503E, 2).byte(0x011A, 0x21);
    GroundGame g = f.game();
    const std::uint8_t before = g.screen.palette[10];
    inv::draw_inventory_screen(g, 0, false);
    EXPECT_EQ(g.screen.palette[10], before);
    EXPECT_EQ(state::peek_ds(g, 0x011A, 1), 0x21u);
}

TEST(InventoryScreenDrawing, ButtonsFillTheirPlaceAndSetTheCommandKey) {
    struct Case {
        std::uint16_t b;
        int row, x, rows, width;
        std::uint8_t colour;
        int text_row;
        std::uint8_t key;  // the command key afterwards
    };
    // Buttons 0 and 1 share a place and load their own entry of the key table, 31h or 32h. Buttons
    // 2 and 3 share another, 4 and 5 a third, and these four leave the key at 19h.
    const Case cases[] = {
        {0, 80, 98, 7, 66, 6, 80, 0x31},      {1, 80, 98, 7, 66, 6, 80, 0x32},
        {2, 94, 186, 5, 111, 10, 92, 0x19},   {3, 94, 186, 5, 111, 10, 92, 0x19},
        {4, 102, 186, 5, 111, 10, 100, 0x19}, {5, 102, 186, 5, 111, 10, 100, 0x19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        Fixture f;
        // The texts differ by number because buttons share places: a wrong table entry would
        // otherwise draw the same picture.
        for (std::uint16_t b = 0; b < 6; ++b)
            f.pointer_to_text(static_cast<std::uint16_t>(inv::kButtonTexts + 4 * b),
                              "Cmd" + std::to_string(b));
        f.image.byte(inv::kCommandKeys, 0x31).byte(inv::kCommandKeys + 1, 0x32);
        f.image.byte(inv::kCommandKey, 0x19);
        GroundGame g = f.game();
        inv::draw_button(g, c.b);
        Model w;
        w.fill(c.row, c.x, c.rows, c.width, c.colour);
        w.colour = 0;
        w.text(c.text_row, c.x, "Cmd" + std::to_string(c.b));
        EXPECT_EQ(kit::screen_difference(g.screen, w.want), "");
        EXPECT_EQ(state::peek_ds(g, inv::kCommandKey, 1), c.key);
    }
    Fixture f;
    GroundGame g = f.game();
    // Button 6 is one past the last. The data segment is kept from before the call to show that
    // nothing in it changes, the command key included.
    const auto ds = g.memory.ds;
    inv::draw_button(g, 6);
    EXPECT_EQ(kit::screen_difference(g.screen, Model().want), "");
    EXPECT_EQ(g.memory.ds, ds);
}

TEST(InventoryScreenDrawing, ClearAndFrameTakeTheWidthOfThePicture) {
    struct Case {
        std::uint16_t s;
        bool held_double;  // a crate put into the slot first
    };
    for (const Case c : {Case{0, false}, Case{3, false}, Case{20, true}, Case{7, false}}) {
        SCOPED_TRACE(c.s);
        Fixture f;
        if (c.held_double) f.hold(c.s, 2);
        GroundGame g = f.game();
        // Slots 0 to 18 stand in lines of seven, 16 rows and 26 pixels apart, and slots 19 to 22
        // on row 130. Slot 7 is therefore at row 96, x 97, and slot 20 at row 130, x 123.
        const int row = c.s < 19 ? 80 + 16 * (c.s / 7) : 130;
        const int x = c.s < 19 ? 97 + 26 * (c.s % 7) : 97 + 26 * (c.s - 19);
        const bool wide = c.s == 3 || c.held_double;
        inv::clear_slot(g, 0, c.s);
        Model w;
        w.fill(row, x + 1, 15, 23, 0);
        // A wide picture also covers the column between two slots. Clearing gives that column
        // colour 8 among the carried slots and 0 on row 130, then clears the second slot's 23
        // pixels.
        if (wide) {
            w.fill(row, x + 24, 15, 1, c.s < 19 ? 8 : 0);
            w.fill(row, x + 25, 15, 23, 0);
        }
        EXPECT_EQ(kit::screen_difference(g.screen, w.want), "");
        inv::frame_slot(g, 0, c.s, 12);
        // The last column of the frame: slot 3 starts at x 175 and is wide, so its frame runs from
        // 176 to 222, which is 47 pixels.
        const int right = x + (wide ? 47 : 23);
        w.fill(row, x + 1, 1, right - x, 12);
        w.fill(row + 14, x + 1, 1, right - x, 12);
        w.fill(row, x + 1, 15, 1, 12);
        w.fill(row, right, 15, 1, 12);
        EXPECT_EQ(kit::screen_difference(g.screen, w.want), "");
        // An empty slot draws nothing and answers FFFFh.
        if (c.s == 7) {
            EXPECT_EQ(inv::draw_slot_picture(g, 0, c.s), 0xFFFF);
            EXPECT_EQ(kit::screen_difference(g.screen, w.want), "");
        }
    }
}

TEST(InventoryScreenDrawing, TheGaugeShowsHitsAndTheSplitMark) {
    Fixture f;
    GroundGame g = f.game();
    // The bar is 30 x 45 / 40 = 33 rows, cut from 33.75, and fills rows 15 to 47. The split gives
    // 10 x 45 / 40 = 11, so its mark starts at row 48 - 11 = 37.
    inv::draw_gauge(g, 0);
    // 30 of 40 hits: 33 rows in the member's colour; the split 10 marks rows 37 and 38.
    for (int r = 3; r <= 47; ++r) {
        const int want = (r == 37 || r == 38) ? 6 : r >= 15 ? 1 : 0;
        ASSERT_EQ(kit::peek_pixel(g.screen, kPage, r, 39), want) << r;
    }
    EXPECT_EQ(kit::peek_pixel(g.screen, kPage, 2, 39), kBackground);
}

}  // namespace
