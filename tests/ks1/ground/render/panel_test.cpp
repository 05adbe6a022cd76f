/*
 * Checks the drawing of the party panel: gauges, hands, formation, the selected member's panel,
 * weapon lines and titles. A PanelFixture gathers a data image, a party block and art, and game()
 * turns them into a game, so the setters have to run first. A Painter is then begun on that game
 * and passed to the render functions. Results are read as pixels of page 1, as logged text runs
 * with their colours, or as return values.
 */
#include "ks1/ground/render/panel.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "engine/present/textlog.h"
#include "ks1/ground/render/lines.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_screen.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using ks1::GroundGame;
namespace paint = ks1::paint;
namespace render = ks1::render;

constexpr std::uint16_t kItems = 0xC000;

// Member m's record field and item slot words, instances from 1, drawing on page 1.
struct PanelFixture {
    kit::DsImage image;
    kit::PartyBlockBuilder party;
    // Built from image, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    kit::GroundArt art = kit::ground_art(image);

    // The far pointer at 503Ah selects the page to draw on: segment A200h is page 1, and A000h is
    // the shown page 0.
    PanelFixture() { image.far_ptr(0x503A, 0, 0xA200); }
    PanelFixture& member(unsigned m, std::size_t field, std::uint8_t v) {
        party.member_byte(m, field, v);
        return *this;
    }
    // Slot words are two bytes each, from CCh in a 256-byte member record. Slot 22 of member 1
    // lies 256 + 204 + 44 = 504 bytes past the start of the members.
    PanelFixture& slot(unsigned m, unsigned s, std::uint16_t instance) {
        party.word(kit::PartyBlockBuilder::kMembers + 256 * m + 0xCC + 2 * s, instance);
        return *this;
    }
    // A slot word counts instances from 1 and the object array from 0, hence w - 1. An instance
    // number of 0 would wrap around, so w must be at least 1.
    PanelFixture& instance(unsigned w, std::uint8_t item, std::uint8_t count, std::uint8_t loaded) {
        party.object(w - 1, {item, count, loaded, 0, 0});
        return *this;
    }
    GroundGame game() {
        GroundGame g = ground_test::make_game(image.image(), party.block());
        // The art goes into the game's file store, so the cast relies on make_game having supplied
        // a FakeFiles.
        art.install(static_cast<kit::FakeFiles&>(*g.files));
        return g;
    }
};

// The shown runs' characters with their colours, in order.
std::vector<std::pair<std::string, int>> runs(const GroundGame& g) {
    std::vector<std::pair<std::string, int>> out;
    for (const auto& r : engine::textlog::page_text(g.screen, 1).shown)
        out.emplace_back(std::string(r.text.begin(), r.text.end()), r.colour);
    return out;
}

TEST(Gauges, BarLengthAndThresholdMarkWithGuardedDivisions) {
    struct Case {
        std::uint8_t hits, max, split;
        int length, mark;  // mark -1: nothing drawn
    };
    // The length is hits x 45 / max, held to 45: 20 of 40 gives 22. The mark starts at 48 less
    // split x 45 / max, held the same way: 10 of 40 gives 37 and 50 of 40 gives 3. A max of 0
    // gives a full bar instead of a division, and 0 hits draw nothing.
    for (const Case& c :
         {Case{0, 40, 10, 0, -1}, Case{50, 40, 10, 45, 37}, Case{10, 0, 0, 45, 48},
          Case{20, 40, 50, 22, 3}, Case{20, 40, 10, 22, 37}, Case{40, 40, 0, 45, 48}}) {
        SCOPED_TRACE(::testing::Message()
                     << int(c.hits) << "/" << int(c.max) << "/" << int(c.split));
        PanelFixture f;
        f.member(2, 0x25, c.hits).member(2, 0x23, c.max).member(2, 0x24, c.split);
        GroundGame g = f.game();
        // Column 119 is member 2's gauge, 39 + 2 x 40. It is filled with 9 first because an empty
        // gauge is painted 0: only a planted colour tells that from a gauge not drawn at all.
        for (int r = 0; r < 52; ++r) kit::poke_pixel(g.screen, 1, r, 119, 9);
        paint::Painter p = paint::begin(g, 0);
        render::draw_gauge(g, p, 2);
        for (int r = 3; r <= 47; ++r) {
            int want = c.mark < 0 ? 9 : r >= 48 - c.length ? 3 : 0;
            // The mark overrides the bar on its two rows. A mark at 48 falls below the rows
            // checked here, so a split of 0 leaves the bar unbroken.
            if (c.mark >= 0 && (r == c.mark || r == c.mark + 1)) want = 6;
            ASSERT_EQ(kit::peek_pixel(g.screen, 1, r, 119), want) << r;
        }
    }
}

TEST(Gauges, ThresholdMarkComesAfterTheCapturedFrame) {
    PanelFixture f;
    f.image.far_ptr(0x503A, 0, 0xA000);  // drawing on the shown page
    f.member(0, 0x25, 20).member(0, 0x23, 40).member(0, 0x24, 10);
    GroundGame g = f.game();
    paint::Painter p = paint::begin(g, 0);
    render::draw_gauge(g, p, 0);
    const auto& frame = ground_test::host_of(g).last_frame;
    // One byte for each pixel of 320 x 200, so a pixel is found at row x 320 + x.
    ASSERT_EQ(frame.size(), 64000u);
    EXPECT_EQ(kit::peek_pixel(g.screen, 0, 37, 39), 6);
    // With 20 of 40 hits the bar fills rows 26 to 47. Row 37 must still match row 30 inside the
    // bar and differ from row 10 above it, which shows that the frame was captured before the mark
    // was painted.
    EXPECT_EQ(frame[37 * 320 + 39], frame[30 * 320 + 39]);  // still the bar's colour
    EXPECT_NE(frame[37 * 320 + 39], frame[10 * 320 + 39]);
}

TEST(Gauges, OxygenBarsAndHandsSkipMembersWithoutHits) {
    PanelFixture f;
    // The oxygen bar's height is the oxygen value itself, ending on row 47. Member 1's 10 gives
    // rows 38 to 47, so row 40 is painted and row 20 is not.
    f.member(0, 0x25, 5).member(0, 0x26, 50).member(1, 0x25, 5).member(1, 0x26, 10);
    f.member(3, 0x26, 30);  // no hits: no oxygen bar
    f.slot(0, 19, 1).instance(1, 4, 1, 0);
    kit::put_item(f.image, kItems, 4, kit::ItemDef().name("Tank").type(13).b38(14));
    GroundGame g = f.game();
    paint::Painter p = paint::begin(g, 0);
    render::draw_gauges(g, p, false);
    // Oxygen 50 runs from row -2: cut at the screen's top.
    for (int r = 0; r <= 47; ++r) ASSERT_EQ(kit::peek_pixel(g.screen, 1, r, 34), 6) << r;
    EXPECT_EQ(kit::peek_pixel(g.screen, 1, 40, 74), 8);  // the dither of 7 and 8
    EXPECT_EQ(kit::peek_pixel(g.screen, 1, 40, 75), 7);
    EXPECT_EQ(kit::peek_pixel(g.screen, 1, 20, 74), 0);
    EXPECT_EQ(kit::peek_pixel(g.screen, 1, 40, 154), 0);

    render::draw_member_hands(g, p, 0);
    // Member 3 has no hits, so this call must leave the place 120 pixels to the right of member
    // 0's untouched.
    render::draw_member_hands(g, p, 3);
    engine::fb::Framebuffer want = engine::fb::new_screen();
    // Paints the expected picture on a separate screen, so that a pixel of the hand can be
    // compared with the same pixel of the art.
    kit::expect_window(want, 1, f.art.obj[0], 17, 8, 15, 48, 15, 24, false, 0);  // picture 14
    for (int r = 17; r <= 31; ++r) EXPECT_EQ(kit::peek_pixel(g.screen, 1, r, 8), 0) << r;
    EXPECT_EQ(kit::peek_pixel(g.screen, 1, 18, 20), kit::peek_pixel(want, 1, 18, 20));
    EXPECT_EQ(kit::peek_pixel(g.screen, 1, 34, 10), kit::layout_item_colour(30));
    EXPECT_EQ(kit::peek_pixel(g.screen, 1, 34, 130), 0);  // member 3: nothing
}

TEST(Formation, EachPlaceOfTheTableShowsItsMemberTheOneAboveItsThresholdFirst) {
    // The five (row, x) pairs at 029Bh, place k at + 4k: the strip's formation places.
    constexpr std::array<std::pair<std::uint16_t, std::uint16_t>, 5> kPlaces = {
        {{3, 269}, {17, 257}, {17, 284}, {31, 257}, {31, 284}}};
    for (const bool anyone_up : {true, false}) {
        SCOPED_TRACE(anyone_up ? "members 2 and 4 above their thresholds" : "nobody above");
        PanelFixture f;
        for (unsigned m = 0; m < 5; ++m) f.party.byte(1 + m, static_cast<std::uint8_t>(m));
        // Hits equal to the threshold do not count as above it, so at this point nobody qualifies
        // to stand in front.
        for (unsigned m = 0; m < 5; ++m) f.member(m, 0x25, 5).member(m, 0x24, 5);
        if (anyone_up) f.member(2, 0x25, 9).member(4, 0x25, 8);
        // Different bytes for members 2 and 4 show which of them sets the palette: member 4 ends
        // in front, and the low four bits of its 4Ch give 0Ch.
        f.image.byte(0x0111 + 2, 0x47).byte(0x0111 + 4, 0x4C).byte(0x522C, 10);
        for (std::uint16_t k = 0; k < 5; ++k)
            f.image.word(static_cast<std::uint16_t>(0x029B + 4 * k), kPlaces[k].first)
                .word(static_cast<std::uint16_t>(0x029D + 4 * k), kPlaces[k].second);
        GroundGame g = f.game();
        const std::uint8_t before = g.screen.palette[10];
        paint::Painter p = paint::begin(g, 0);
        render::draw_formation(g, p);
        // Member 2 swapped to the front, then member 4 swapped with it.
        const std::array<std::uint8_t, 5> order = anyone_up
                                                      ? std::array<std::uint8_t, 5>{4, 1, 0, 3, 2}
                                                      : std::array<std::uint8_t, 5>{0, 1, 2, 3, 4};
        for (std::size_t k = 0; k < 5; ++k) {
            const auto [row, x] = kPlaces[k];
            // The layout item for a member is 10 plus its number, sampled two pixels inside the
            // place: place 0 at (3, 269) is read at (5, 271).
            EXPECT_EQ(kit::peek_pixel(g.screen, 1, row + 1 + 1, x + 1 + 1),
                      kit::layout_item_colour(10 + order[k]))
                << "place " << k;
        }
        EXPECT_EQ(g.screen.palette[10], anyone_up ? 0x0C : before);
        // The swaps serve the drawing alone. Writing them back would change the order of the party
        // each time the strip is painted.
        EXPECT_EQ(ks1::state::party_peek_byte(g, 1), 0u);  // the party block keeps its order
    }
}

TEST(MemberPanel, SelectedWalkersWeaponAmmunitionNumbersAndLabels) {
    kit::TextLogOn log_on;
    struct Case {
        std::uint8_t loaded;
        std::string bar;
    };
    // The bar has as many marks as the larger of the rounds loaded and the capacity of 5. With 3
    // loaded, three of the five marks have colour 10 and two have colour 8; with 6 loaded there
    // are six, all in colour 10.
    for (const Case& c : {Case{3, "\x07\x07\x07\x07\x07"}, Case{6, "\x07\x07\x07\x07\x07\x07"}}) {
        PanelFixture f;
        f.image.word(0x6D0E, 1).word(0x6B6A, 1).byte(0x5C54 + 86 + 2, 1);
        f.slot(1, 22, 2).instance(2, 5, 4, c.loaded);
        kit::put_item(f.image, kItems, 5,
                      kit::ItemDef().name("Rifle").type(2).b38(3).b39(0x60).b40(5));
        f.member(1, 0, 'B').member(1, 1, 'O').member(1, 2, 'B');
        f.member(1, 201, 7).member(1, 202, 12).member(1, 203, 0);
        f.image.bytes(0x9000, engine::Bytes{'X', 0, 'H', 'i', 't', 's', 0});
        const std::uint16_t t = 0x01FD;
        // Table entries are 9 bytes: the row at +0, x at +2, a far pointer to the text at +4 and
        // one more byte at +8. The 255 set at +8 of the sixth entry ends the table.
        for (unsigned i = 0; i < 5; ++i) {
            f.image.word(static_cast<std::uint16_t>(t + 9 * i),
                         static_cast<std::uint16_t>(140 + 8 * i));
            f.image.word(static_cast<std::uint16_t>(t + 9 * i + 2), 150);
            f.image.byte(static_cast<std::uint16_t>(t + 9 * i + 8),
                         static_cast<std::uint8_t>(11 + i));
        }
        // Offset 9002h skips the X and its zero, so the text read is "Hits". A pointer to the
        // start of the bytes would give "X".
        f.image.far_ptr(t + 9 * 4 + 4, 0x9002, 0x3062);  // entry 3 has no text
        f.image.byte(t + 9 * 5 + 8, 255);
        GroundGame g = f.game();
        paint::Painter p = paint::begin(g, 2);
        render::draw_member_panel(g, p, false);

        std::string text;
        for (const auto& [chars, colour] : runs(g)) text += chars;
        // Digits are logged as their ASCII code plus A0h. D4h is the instance's count of 4,
        // followed by 7, 12 and 0 from bytes 201 to 203. The name is stored as BOB and comes out
        // in lower case.
        const std::string want = c.bar + "\xD4" +
                                 "\xD7"
                                 "\xD1\xD2"
                                 "\xD0" +
                                 "bob" + "Rifle" + "secondary weapon" + "Hits";
        EXPECT_EQ(text, want);
        const auto all = runs(g);
        ASSERT_GE(all.size(), c.bar.size());
        for (std::size_t i = 0; i < c.bar.size(); ++i)
            EXPECT_EQ(all[i].second, i < c.loaded ? 10 : 8) << i;
        EXPECT_EQ(kit::peek_pixel(g.screen, 1, 55, 194), kit::layout_item_colour(3));
        EXPECT_EQ(kit::peek_pixel(g.screen, 1, 63, 196), kit::layout_item_colour(5));
    }
}

TEST(ItemLines, WeaponLinesAndAmmunitionBars) {
    kit::TextLogOn log_on;
    struct Case {
        std::uint16_t type;
        std::uint8_t flags;
        std::uint16_t mode_word;
        std::uint16_t line, bar;
        std::string text;
        int empty_colour;
    };
    // The bar call returns the top two flag bits: A0h gives 80h. Where bit 20h is also set, the
    // count of 4 is printed before the marks. The type 3 item is no firearm, so its line answers 0
    // and its bar FFFFh, with no text.
    for (const Case& c : {Case{2, 0x40, 0, 1, 0x40, "Gun\x07\x07\x07", 8},
                          Case{2, 0xA0, 2, 1, 0x80, "Gun\xB4\x08\x08\x08", 0},
                          Case{2, 0xC0, 0, 1, 0xC0, "Gun\x08\x08\x08", 8},
                          Case{2, 0x00, 0, 1, 0, "Gun", -1}, Case{3, 0x60, 0, 0, 0xFFFF, "", -1}}) {
        SCOPED_TRACE(int(c.flags));
        PanelFixture f;
        f.image.word(0x503E, c.mode_word);
        f.slot(0, 5, 1).instance(1, 6, 4, 1);
        kit::put_item(f.image, kItems, 6,
                      kit::ItemDef().name("Gun").type(c.type).b39(c.flags).b40(3));
        GroundGame g = f.game();
        paint::Painter p = paint::begin(g, 0);
        EXPECT_EQ(render::draw_weapon_line(g, p, 0, 5, 60), c.line);
        EXPECT_EQ(render::draw_ammo_bar(g, p, 0, 5, 80, 30), c.bar);
        // The calls on the empty slot 6 must add no text either, since everything logged is
        // compared below.
        EXPECT_EQ(render::draw_ammo_bar(g, p, 0, 6, 80, 30), 0xFFFF);  // empty slot
        EXPECT_EQ(render::draw_weapon_line(g, p, 0, 6, 60), 0);
        std::string text;
        const auto all = runs(g);
        for (const auto& [chars, colour] : all) text += chars;
        EXPECT_EQ(text, c.text);
        // Guards the call to back() below, which is undefined on an empty vector. With one round
        // loaded out of three, the last run is a mark without a round and so has the empty colour.
        ASSERT_FALSE(all.empty() && c.empty_colour >= 0);
        if (c.empty_colour >= 0) {
            EXPECT_EQ(all.back().second, c.empty_colour);
        }
    }
}

TEST(ItemLines, ProfileDigitsAndServiceTitle) {
    kit::TextLogOn log_on;
    PanelFixture f;
    // Values from 10 up become letters, A for 10 and Z for 35. Nothing stops at 35, so 36 gives
    // the next ASCII character, the square bracket. The values 0, 9, 10 and 35 stand at the edges
    // of the two ranges.
    const std::uint8_t profile[] = {0, 9, 10, 35, 36, 16};
    for (unsigned i = 0; i < 6; ++i) f.member(1, 20 + i, profile[i]);
    f.member(1, 0x20, 1).member(1, 0x21, 2).member(2, 0x20, 3).member(2, 0x21, 2);
    f.image.bytes(0x9000, engine::Bytes{'N', 'a', 'v', 'y', 0, 'C', 'd', 'r', 0, 'S', 0});
    // The service pointers are 4 bytes apart and indexed by field 20h: service 1 finds "Navy" at +
    // 4 and service 3 finds "S" at + 12.
    f.image.far_ptr(0x1465 + 4, 0x9000, 0x3062).far_ptr(0x1465 + 12, 0x9009, 0x3062);
    // Service 1 with rank 2 reads the byte at 10 x 1 + (2 - 1), which holds 6. That picks the
    // pointer at 4 x 6 = 24, "Cdr". Service 3 has no such byte set here, and its title ends after
    // the service.
    f.image.byte(0x13F6 + 10 + 1, 6).far_ptr(0x1419 + 24, 0x9005, 0x3062);
    GroundGame g = f.game();
    paint::Painter p = paint::begin(g, 0);
    p.text.row = 20;
    p.text.x = 40;
    // The last argument chooses the direction. False steps x by 8, so the sixth digit is at 40 + 5
    // x 8 = 80; true keeps x and steps the row by 8.
    render::draw_hex_profile(p, 1, 0x116, false);
    p.text.row = 100;
    p.text.x = 40;
    render::draw_hex_profile(p, 1, 0x116, true);
    render::draw_service_title(p, 1, 150, 10);
    render::draw_service_title(p, 2, 170, 10);
    const auto drawn = engine::textlog::page_text(g.screen, 1).drawn;
    EXPECT_EQ(kit::text_of(drawn), "09AZ[G09AZ[Gex-Navy Cdrex-S");
    ASSERT_EQ(drawn.size(), 27u);
    EXPECT_EQ(drawn[5].x, 80);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(drawn[6 + i].x, 40);
        EXPECT_EQ(drawn[6 + i].y, 100 + 8 * i);
    }
}

}  // namespace
