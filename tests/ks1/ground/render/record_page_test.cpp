/*
 * Checks the record pages that draw_record_item paints for page items 14 to 20, given a member and
 * a line. Each test fills a Fixture, lets page_game plant the label tables and build the game, and
 * then draws. Whole pages are compared with a Model, while single values are read through text_at,
 * far_text or peek_pixel. The pages store text pointers in the label cells, so those cells can be
 * checked even without a text log.
 */
#include "ks1/ground/render/record_page.h"

#include <gtest/gtest.h>

#include "ks1/ground/items/inventory.h"
#include "tests/ks1/ground/render/inventory_fixture.h"

namespace {

using namespace inventory_test;
namespace inv = ks1::inventory;
namespace state = ks1::state;

// The pages' label tables: the entries the pages set, at places of their own.
void page_labels(Fixture& f) {
    f.label(inv::kSheetLabels, 0, 0, 0, "", 3);
    for (unsigned e = 1; e < 14; ++e) f.label(inv::kSheetLabels, e, 0, 0, "", 1);
    f.label(inv::kSheetLabels, 14, 0, 80, "", 4);
    f.end_labels(inv::kSheetLabels, 15);
    // Title pointers are 4 bytes each and indexed by the last profile digit. The fixture's profile
    // is 789ABC, so its C, 12, selects this entry.
    f.pointer_to_text(inv::kSocialTitles + 4 * 12, "Baron");

    f.label(inv::kHealthLabels, 0, 0, 0, "Health", 3);
    f.label(inv::kHealthLabels, 1, 0, 0, "", 1);
    // Row and x are offsets from the page corner at (84, 184), so this label prints at (96, 264).
    // Its empty text is filled in by the page, here with the condition word.
    f.label(inv::kHealthLabels, 2, 12, 80, "", 4);
    f.label(inv::kHealthLabels, 3, 0, 0, "", 1);
    f.label(inv::kHealthLabels, 4, 30, 60, "", 5);
    f.end_labels(inv::kHealthLabels, 5);

    f.label(inv::kFirearmLabels, 0, 40, 0, "number of", 3);
    for (unsigned e = 1; e < 4; ++e) f.label(inv::kFirearmLabels, e, 40, 8 * e, "", 3);
    f.label(inv::kFirearmLabels, 4, 40, 32, "reloads", 3);
    f.end_labels(inv::kFirearmLabels, 5);
    for (unsigned e = 0; e < 3; ++e) f.label(inv::kSlot20Labels, e, 50, 8 * e, "", 3);
    f.end_labels(inv::kSlot20Labels, 3);
    // An end mark at entry 0 makes this table empty, so that page prints no labels of its own.
    f.end_labels(inv::kBytesLabels, 0);
}

GroundGame page_game(Fixture& f) {
    // The labels have to be in the image before the game is made from it.
    page_labels(f);
    return f.game();
}

// Follows the far pointer stored in a label cell and reads the text there, so it sees what a page
// set even if nothing was printed.
std::string far_text(const GroundGame& g, std::uint16_t cell) {
    return state::peek_c_string(g, state::peek_far_ptr(g, cell).segment,
                                state::peek_far_ptr(g, cell).offset);
}

TEST(RecordPage, TheCharacterSheetMatchesTheModel) {
    Fixture f;
    GroundGame g = page_game(f);
    inv::draw_record_item(g, 0, 0, 14);
    Model w;
    w.ch_item(14, 84, 184);
    w.colour = 3;
    w.text(84, 184, "Alda Vorn");
    w.colour = 4;
    w.text(84, 264, "Baron");
    w.colour = 0;
    for (int i = 0; i < 6; ++i) w.text(104 + 8 * i, 229, std::string(1, "6789AB"[i]));
    w.colour = 10;
    w.text(95, 211, "789ABC");
    for (int i = 0; i < 6; ++i) w.text(104 + 8 * i, 213, std::string(1, "789ABC"[i]));
    w.number(179, 251, 3);  // (30 - 18) / 4 terms
    w.number(154, 254, 1234);
    w.number(161, 254, 56000);
    // number() returns the x just after its last digit, which places the slash. The text after it
    // starts three characters on, past two digits and the slash.
    w.glyph(186, w.number(186, 261, 60), 0xAF);
    w.text(186, 261 + 3 * kAdvance, "mo.");
    w.glyph(120, w.number(120, 277, 30), 0xAF);
    w.number(120, 277 + 3 * kAdvance, 10);
    w.text(171, 187, "ex-Navy Captain");
    w.colour = 0;
    w.glyph(181, 189, 1);
    w.colour = 1;
    w.glyph(182, 199, 178);
    w.colour = 10;  // a load of 9.0 kg within (7 + 9) x 3 kg
    int x = w.number(104, 258, 9);
    x = w.text(104, x, ".");
    w.text(104, w.number(104, x, 0), " kg.");
    w.colour = 0;
    x = w.number(110, 258, 48);
    for (int c : {0x2E, 0xB0, 0x20, 0x6B, 0x67, 0x2E})
        x = w.glyph(110, x, static_cast<std::uint8_t>(c));
    // This marker is painted after the page's texts and at a fixed place, not as an offset from
    // the page corner.
    w.ch_item(22, 93, 268);
    EXPECT_EQ(kit::screen_difference(g.screen, w.want), "");
    EXPECT_NE(kit::screen_difference(w.want, Model().want), "");
    EXPECT_EQ(far_text(g, 0x3C44), "Alda Vorn");
}

TEST(RecordPage, TheHealthPageMatchesTheModel) {
    Fixture f;
    GroundGame g = page_game(f);
    inv::draw_record_item(g, 0, 0, 15);
    Model w;
    w.ch_item(15, 84, 184);
    w.picture(f.art, 7, 110, 184);
    w.fill(141, 211, 3, 44, 10);  // oxygen 20 reads 44
    w.colour = 10;
    w.number(137, 187, 44);
    // Whole-number arithmetic: 30 x 125 / 40 gives 93 pixels, and the split 10 gives 31, so its
    // mark starts at x 216. The mark lies inside the bar and has to be painted after it.
    w.fill(105, 185, 4, 30 * 125 / 40, 10);
    w.fill(105, 185 + 10 * 125 / 40, 4, 2, 6);
    w.colour = 3;
    w.text(84, 184, "Health");
    w.colour = 4;
    w.text(96, 264, "good");
    w.colour = 5;
    w.text(114, 244, "Medkit");
    w.colour = 0;
    w.glyph(85, w.number(85, 222, 30), 0xAF);
    w.number(85, 222 + 3 * kAdvance, 10);
    w.colour = 10;
    w.number(94, 222, 20);
    w.colour = 0;
    w.glyph(94, 222 + 2 * kAdvance, 0xAF);
    w.number(94, 222 + 3 * kAdvance, 10);
    EXPECT_EQ(kit::screen_difference(g.screen, w.want), "");
}

TEST(RecordPage, ConditionWordsAndTheGuardedHitsBar) {
    struct Case {
        std::uint8_t hits, split, max;
        std::string_view word;
        int bar;  // pixels of the hits bar
    };
    // At or below the split the word is "uncon", even where hits exceed the maximum, as in the
    // last row. Between split and maximum the words part at the midpoint, (10 + 40) / 2 = 25: 25
    // is "fair" and 26 "good". "perfect" needs hits equal to the maximum, so 5 of 0 is only
    // "good".
    const Case cases[] = {
        {40, 10, 40, "perfect", 125}, {10, 10, 40, "uncon", 31},  {0, 10, 40, "dead", 0},
        {30, 10, 40, "good", 93},     {25, 10, 40, "fair", 78},   {26, 10, 40, "good", 81},
        {5, 0, 0, "good", 125},       {50, 60, 40, "uncon", 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        Fixture f;
        f.member(0x25, c.hits).member(0x24, c.split).member(0x23, c.max);
        GroundGame g = page_game(f);
        inv::draw_record_item(g, 0, 0, 15);
        EXPECT_EQ(far_text(g, 0x3D9A), c.word);
        // A split above the maximum is held at the bar's end, 185 + 125 = 310. The test for 0
        // comes before the division, because the row with a split of 0 also has a maximum of 0.
        const int mark = c.split > c.max ? 310 : c.split == 0 ? 185 : 185 + c.split * 125 / c.max;
        for (int x = 185; x < 312; ++x) {
            // The mark is tested first because it covers the bar, and it is expected even where
            // the bar is empty.
            const int want = (x == mark || x == mark + 1) ? 6 : x < 185 + c.bar ? 10 : kBackground;
            ASSERT_EQ(kit::peek_pixel(g.screen, kPage, 106, x), want) << x;
        }
    }
}

TEST(RecordPage, LoadColourTermsAndOxygen) {
    struct Case {
        std::uint8_t crate_weight, age, oxygen;
        int load_colour;
        std::string terms;
        int oxygen_bar;  // 0: neither bar nor reading
    };
    const Case cases[] = {
        {30, 17, 45, 10, "0", 99},  // a load of exactly (1 + 2) x 30 tenths
        {31, 22, 46, 6, "1", 99},   // one tenth more
        {30, 14, 0, 10, "-1", 0},   // terms rounded toward zero
        {30, 18, 10, 10, "0", 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.age));
        const kit::TextLogOn log;
        Fixture f;
        // Fields 14h and 16h set the load limit, 30 tenths of a kilogram for each point: (1 + 2) x
        // 30 = 90. The rest of the load weighs 60 tenths, so a crate of 30 just reaches the limit
        // and one of 31 passes it.
        f.member(0x14, 1).member(0x16, 2).member(0x22, c.age).member(0x26, c.oxygen);
        kit::put_item(f.image, kItems, 2,
                      kit::ItemDef().name("Crate").type(5).b38(101).byte(31, c.crate_weight));
        page_labels(f);
        GroundGame sheet = f.game();
        inv::draw_record_item(sheet, 0, 0, 14);
        EXPECT_EQ(text_at(sheet, 104, 258).second, c.load_colour);
        // Terms are (age - 18) / 4. Age 17 gives -1 / 4, which rounds to 0 and not to -1, while 14
        // gives a true -1.
        EXPECT_EQ(text_at(sheet, 179, 251).first, small(c.terms));
        GroundGame g = f.game();
        inv::draw_record_item(g, 0, 0, 15);
        EXPECT_EQ(kit::peek_pixel(g.screen, kPage, 142, 211), c.oxygen_bar ? 10 : kBackground);
        // The bar covers x 211 to 210 + its length, so these two pixels are its last one and the
        // first one beyond it. Oxygen 10 gives 22, and both 45 and 46 give 99.
        if (c.oxygen_bar != 0) {
            EXPECT_EQ(kit::peek_pixel(g.screen, kPage, 142, 210 + c.oxygen_bar), 10);
            EXPECT_EQ(kit::peek_pixel(g.screen, kPage, 142, 211 + c.oxygen_bar), kBackground);
            EXPECT_EQ(text_at(g, 137, 187).first, small(std::to_string(c.oxygen_bar)));
        } else {
            EXPECT_EQ(text_at(g, 137, 187).first, "");
        }
    }
}

TEST(RecordPage, FirearmDataEntriesByTheAmmunitionBar) {
    struct Case {
        std::int16_t line;  // 2: the primary hand, 3: the secondary, 7: the picked slot
        std::uint8_t flags;
        std::string_view kind, count;  // entry 1 and entry 3
        bool heading;                  // entry 0 left as "number of"
    };
    const Case cases[] = {
        {2, 0x40, "clip", "1", true},  // the fixture's rifle, one reload
        {2, 0x80, "pwr", "1", true},
        {2, 0x00, " ", " ", false},    // a firearm without an ammunition bar
        {3, 0x00, "pwr", "0", true},   // the knife: no firearm at all
        {7, 0x40, "clip", "2", true},  // the rifle of carried slot 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const kit::TextLogOn log;
        Fixture f;
        kit::put_item(f.image, kItems, 1,
                      kit::ItemDef().name("Rifle").type(2).b38(3).b39(c.flags).b40(6));
        f.image.word(inv::kPicked, 1);
        GroundGame g = page_game(f);
        g.trace.on = true;
        // Writes are recorded in an open trace entry, so one is entered before drawing and its
        // list of writes is searched afterwards.
        g.trace.trace_enter("page", {}, g.memory);
        inv::draw_record_item(g, 0, c.line, 16);
        // The five label cells read here are 9 bytes apart, one for each entry from 3DEBh to
        // 3E0Fh.
        EXPECT_EQ(far_text(g, 0x3DF4), c.kind);
        EXPECT_EQ(far_text(g, 0x3E06), c.count);
        EXPECT_EQ(far_text(g, 0x3DFD), c.line == 3 ? "Knife" : "Rifle");
        // Printed at (84 + 8l + 40, 184 + 8e): entry 0 only while it held "number of".
        EXPECT_EQ(text_at(g, 124 + 8 * c.line, 184).first.empty(), !c.heading);
        // Holds even in the case where the heading was not printed, so the page has to put the
        // text back before it returns.
        EXPECT_EQ(far_text(g, 0x3DEB), "number of");
        EXPECT_EQ(far_text(g, 0x3E0F), "reloads");
        // A numeric count is written into the buffer at kCountText and the cell points there. The
        // blank count comes from elsewhere, and then no write to the buffer may be traced.
        const bool written = state::peek_far_ptr(g, 0x3E06).offset == inv::kCountText;
        EXPECT_EQ(written, c.count != " ");
        bool traced = false;
        for (const auto& wr : g.trace.open.front().writes)
            traced = traced || (wr.segment == 0x3062 && wr.offset == inv::kCountText);
        EXPECT_EQ(traced, written);
    }
}

TEST(RecordPage, EmptyDetailSlotsDrawOnlyTheLayout) {
    Fixture f;
    GroundGame g = page_game(f);
    inv::draw_record_item(g, 0, 1, 17);  // slot 20 is empty
    inv::draw_record_item(g, 0, 7, 16);  // nothing picked
    Model w;
    // The layout moves down 8 rows for each line, 84 + 8 = 92 and 84 + 56 = 140, and is drawn even
    // though the slot gives nothing to show.
    w.ch_item(17, 92, 184);
    w.ch_item(16, 84 + 56, 184);
    EXPECT_EQ(kit::screen_difference(g.screen, w.want), "");
    EXPECT_EQ(far_text(g, 0x3DF4), "");  // no entry set
}

TEST(RecordPage, ChargedItemBarAndFirearmReloads) {
    struct Case {
        std::uint8_t count, capacity;
        int bar;
    };
    // The bar is count x 100 / capacity, held to 100 pixels: 3 of 8 gives 37 and 9 of 8 the full
    // bar. A capacity of 0 also counts as full, which avoids the division.
    for (const Case c : {Case{3, 8, 37}, Case{9, 8, 100}, Case{2, 0, 100}, Case{0, 8, 0}}) {
        SCOPED_TRACE(int(c.count));
        const kit::TextLogOn log;
        Fixture f;
        kit::put_item(f.image, kItems, 4,
                      kit::ItemDef().name("Medkit").type(9).b38(7).b39(c.capacity).byte(31, 10));
        f.party.object(3, {4, c.count, 0, 0, 0});  // the medkit of slot 19
        GroundGame g = page_game(f);
        inv::draw_record_item(g, 0, 0, 17);
        // The 100 columns are checked in full: colour 6 for the charge, then 8 for the rest, so a
        // bar that is one pixel off fails.
        for (int x = 191; x < 291; ++x)
            ASSERT_EQ(kit::peek_pixel(g.screen, kPage, 112, x), x < 191 + c.bar ? 6 : 8) << x;
        EXPECT_EQ(text_at(g, 101, 187).first, "Medkit");
        EXPECT_TRUE(text_at(g, 117, 187).first.starts_with(small("1") + "." + small("0")));
    }
    const kit::TextLogOn log;
    Fixture f;
    GroundGame g = page_game(f);
    inv::draw_record_item(g, 0, 2, 17);  // the rifle of the primary hand
    EXPECT_TRUE(text_at(g, 103, 236).first.starts_with("reloads:"));
    EXPECT_TRUE(text_at(g, 143, 187).first.starts_with(small("0")));
}

TEST(RecordPage, TheFirearmListStopsAtTwelveLines) {
    const kit::TextLogOn log;
    Fixture f;
    for (unsigned s = 0; s < 19; ++s) f.hold(s, 1);
    GroundGame g = page_game(f);
    inv::draw_record_item(g, 0, 0, 18);
    int lines = 0;
    // Scans 21 places, more than the 19 carried rifles need, so a thirteenth line would be counted
    // wherever it fell.
    for (int r = 0; r < 21; ++r)
        if (text_at(g, 84 + 6 * r, 186).first == "Rifle") ++lines;
    EXPECT_EQ(lines, 12);
    EXPECT_EQ(text_at(g, 84 + 6 * 12, 186).first, "");
}

TEST(RecordPage, Slot20BarTakesASigned16BitProduct) {
    struct Case {
        std::uint8_t count, loaded, capacity, flags;
        int from, to;  // the bar's pixels on row 122, [from, to]
    };
    // The rows fit an amount of 20 for each count plus 20 x loaded / capacity, against a most of
    // 20 x (flags + 1). The third row gives 40 + 10 = 50 of 80, hence 75 pixels. In the second,
    // 400 x 120 would wrap as well, so the limit has to be applied before the product is taken.
    const Case cases[] = {
        {15, 0, 0, 15, 92, 185},   // 300 x 120 wraps to -29536: -92 pixels, drawn leftwards
        {20, 0, 0, 15, 185, 304},  // 400 over the most of 320: the full 120
        {2, 3, 6, 3, 185, 185 + 50 * 120 / 80 - 1},
        {0, 0, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.count));
        Fixture f;
        kit::put_item(
            f.image, kItems, 5,
            kit::ItemDef().name("Pack").type(3).b38(9).b39(c.flags).b40(c.capacity).byte(31, 25));
        f.hold(20, 5, c.count, c.loaded);
        GroundGame g = page_game(f);
        g.trace.on = true;
        g.trace.trace_enter("page", {}, g.memory);
        inv::draw_record_item(g, 0, 0, 19);
        for (int x = 60; x < 320; ++x) {
            const bool in_picture = x >= 184 && x < 208;
            // The item's picture lies over the start of the bar, so the columns from 184 to 207
            // say nothing about the bar's length.
            if (in_picture) continue;
            ASSERT_EQ(kit::peek_pixel(g.screen, kPage, 122, x),
                      x >= c.from && x <= c.to ? 10 : kBackground)
                << x;
        }
        EXPECT_EQ(far_text(g, 0x3DC7), "Pack");
        EXPECT_EQ(far_text(g, 0x3DD0), "2.5 kilograms");
        // The weight of 25 tenths is composed in the buffer at kWeightText. The cell must point
        // there, and the write must appear in the trace.
        EXPECT_EQ(state::peek_far_ptr(g, 0x3DD0).offset, inv::kWeightText);
        bool traced = false;
        for (const auto& wr : g.trace.open.front().writes)
            traced = traced || (wr.segment == 0x3062 && wr.offset == inv::kWeightText);
        EXPECT_TRUE(traced);
    }
    // Slot 20 is empty in a plain fixture. The page must then still set both cells, or text from
    // an earlier item would stay.
    Fixture f;
    GroundGame g = page_game(f);
    inv::draw_record_item(g, 0, 0, 19);
    EXPECT_EQ(far_text(g, 0x3DC7), "none");
    EXPECT_EQ(far_text(g, 0x3DD0), "0.0 kilograms");
}

TEST(RecordPage, TheSheetMarkerKeepsItsRowAndPage20ShowsTheBytes) {
    const kit::TextLogOn log;
    Fixture f;
    f.member(0xC9, 4).member(0xCA, 56).member(0xCB, 0);
    GroundGame g = page_game(f);
    inv::draw_record_item(g, 0, 7, 14);
    EXPECT_EQ(kit::peek_pixel(g.screen, kPage, 84 + 56 + 1, 185), ch_colour(14));
    EXPECT_EQ(kit::peek_pixel(g.screen, kPage, 94, 269), ch_colour(22));
    inv::draw_record_item(g, 0, 0, 20);
    // Gives digits the form in which this page logs them, ASCII plus A0h: the character 4 is 34h
    // and becomes D4h.
    const auto raised = [](std::string_view s) {
        std::string out;
        for (char c : s) out.push_back(static_cast<char>(static_cast<std::uint8_t>(c) + 0xA0));
        return out;
    };
    EXPECT_EQ(text_at(g, 96, 198).first, raised("4"));
    EXPECT_EQ(text_at(g, 96, 220).first, raised("56"));
    EXPECT_EQ(text_at(g, 96, 242).first, raised("0"));
}

}  // namespace
