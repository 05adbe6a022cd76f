/*
 * Checks how a painter draws into the pages of a game whose variables live in a 16-bit data
 * segment. The tests fill an image through PaintFixture and open a painter with begin, which
 * copies the text variables out of the segment. After drawing they look at the painter's fields,
 * the words in the segment, and the pixels or text log of page 1. The cursor stays in the painter
 * until commit, so a second begin without one sees the old position. The fixture's list of file
 * requests shows what was read and how often.
 */
#include "ks1/display/paint.h"

#include <gtest/gtest.h>

#include "engine/present/textlog.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_screen.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using ks1::GroundGame;
namespace paint = ks1::paint;

std::uint32_t ds(const GroundGame& g, std::uint16_t at, unsigned width) {
    return ks1::state::peek_ds(g, at, width);
}

// A data image with the game font's tables, drawing on page 1 (A200:0000), and the files.
struct PaintFixture {
    // The order of these members matters: art is built from image, and make() uses both image and
    // art to build game, so game has to be declared last.
    kit::DsImage image;
    kit::GroundArt art;
    GroundGame game;

    explicit PaintFixture(bool with_font = true,
                          const std::function<void(kit::DsImage&)>& more = {})
        : art(kit::ground_art(image.far_ptr(0x503A, 0, 0xA200))), game(make(with_font, more)) {}

    GroundGame make(bool with_font, const std::function<void(kit::DsImage&)>& more) {
        if (more) more(image);
        GroundGame g = ground_test::make_game(image.image());
        auto& files = static_cast<kit::FakeFiles&>(*g.files);
        art.install(files);
        if (!with_font) files.put("FONT.LY", engine::Bytes{0x01});  // does not parse
        // Forgets the requests made while the game was set up, so that a test can compare the list
        // with exactly the reads its own drawing causes.
        files.requests.clear();
        return g;
    }
    kit::FakeFiles& files() { return static_cast<kit::FakeFiles&>(*game.files); }
};

TEST(Painter, BeginTakesTheTextVariablesAndCommitWritesBackOnlyItsSeven) {
    // Words are read as signed: 0xFFF0 has to come back as -16, and 0x8001, which is 32769
    // unsigned, as 32769 - 65536 = -32767.
    PaintFixture f(true, [](kit::DsImage& d) {
        d.word(0x5228, 0xFFF0).word(0x522A, 100).word(0x7139, 0x8001).word(0x713B, 7);
        d.word(0x6E08, 20).bytes(0x52C4, engine::Bytes{0, 8, 16, 24}).byte(0x52C8, 5);
        d.byte(0x52B2, 16).byte(0x713E, 9).byte(0x707A, 3).byte(0x713D, '\t');
        d.byte(0x713F, 0xF3);
    });
    paint::Painter p = paint::begin(f.game, 2);
    EXPECT_EQ(p.text.left, -16);
    EXPECT_EQ(p.text.second_left, 100);
    EXPECT_EQ(p.text.row, -32767);
    EXPECT_EQ(p.text.x, 7);
    EXPECT_EQ(p.text.indent, 20);
    EXPECT_EQ(p.page, 1u);
    EXPECT_EQ(p.pen.colour, 5);
    EXPECT_EQ(p.pen.mode, 16);
    EXPECT_EQ(p.text.text_colour, 9);
    EXPECT_EQ(p.text.shadow_colour, 3);
    EXPECT_EQ(p.text.column_char, '\t');
    EXPECT_EQ(p.text.shadow, 1);
    EXPECT_EQ(p.draw_mode, 2);
    EXPECT_TRUE(f.files().requests.empty());  // the font is read at its first use

    // This row does not fit in a word: commit keeps its low 16 bits, 0x2345. The x of -2 becomes
    // its two's complement, 0xFFFE.
    p.text.row = 0x12345;
    p.text.x = -2;
    p.text.shadow = 0;
    p.pen.colour = 11;
    p.pen.mode = 24;
    p.text.text_colour = 12;
    p.text.shadow_colour = 13;
    paint::commit(p);
    EXPECT_EQ(ds(f.game, 0x7139, 2), 0x2345u);
    EXPECT_EQ(ds(f.game, 0x713B, 2), 0xFFFEu);
    // The byte held 0xF3 and the shadow is now 0, so commit clears bit 0 and leaves the other
    // seven bits alone, giving 0xF2. Writing a plain 0 would lose them.
    EXPECT_EQ(ds(f.game, 0x713F, 1), 0xF2u);
    EXPECT_EQ(ds(f.game, 0x52C8, 1), 11u);
    EXPECT_EQ(ds(f.game, 0x52B2, 1), 24u);
    EXPECT_EQ(ds(f.game, 0x713E, 1), 12u);
    EXPECT_EQ(ds(f.game, 0x707A, 1), 13u);
    EXPECT_EQ(ds(f.game, 0x5228, 2), 0xFFF0u);  // not written back
}

TEST(Painter, TheColumnCharacterMovesThePenToTheNextStop) {
    // Stops at 10 and 20: left of a stop goes to it; at a stop, to the next; past both, stay.
    const std::pair<std::int64_t, std::int64_t> cases[] = {{9, 10},  {10, 20}, {11, 20},
                                                           {19, 20}, {20, 20}, {25, 25}};
    for (const auto& [from, to] : cases) {
        SCOPED_TRACE(from);
        PaintFixture f(
            true, [](kit::DsImage& d) { d.word(0x5228, 10).word(0x522A, 20).byte(0x713D, '~'); });
        paint::Painter p = paint::begin(f.game, 0);
        p.text.x = from;
        paint::glyph_step(p, '~');
        EXPECT_EQ(p.text.x, to);
    }
}

TEST(Painter, PagesOfTheDrawingPointer) {
    // Pairs are offset, then segment. The expected pages fit the address segment * 16 + offset
    // counted in steps of 0x2000 bytes, modulo 8: A200:0000 is 0xA2000, step 0x51, page 1;
    // 0000:A000 is step 5, page 5; AE00:0000 is step 0x57, page 7.
    const std::pair<std::pair<std::uint16_t, std::uint16_t>, std::uint32_t> cases[] = {
        {{0x0000, 0xA000}, 0}, {{0x0000, 0xA200}, 1}, {{0xA000, 0x0000}, 5}, {{0x0000, 0xAE00}, 7}};
    for (const auto& [ptr, page] : cases) {
        kit::DsImage d;
        d.far_ptr(0x503A, ptr.first, ptr.second);
        GroundGame g = ground_test::make_game(d.image());
        EXPECT_EQ(paint::begin(g, 0).page, page) << ptr.first << ":" << ptr.second;
    }
}

TEST(Painter, PrintedTextReadsBackThroughTheTextLog) {
    kit::TextLogOn log_on;
    PaintFixture f(true, [](kit::DsImage& d) {
        // For the print below, A and B go at x 40 and 48, '|' takes the cursor to 15 plus the
        // indent of 2, C is drawn there at 17 and moves it to 25, '~' finds both stops (10 and 20)
        // passed, and D leaves x at 33.
        d.word(0x7139, 60).word(0x713B, 40).word(0x6E08, 2).byte(0x713D, '~');
        d.word(0x5228, 10).word(0x522A, 20).byte(0x52C8, 14);
    });
    paint::Painter p = paint::begin(f.game, 0);
    // '|' goes left of the cursor to box_left + 15; '~' beyond both stops does nothing.
    EXPECT_EQ(paint::print_text(p, "AB|C~D"), 17 + 8 + 8);
    const auto text = engine::textlog::page_text(f.game.screen, 1);
    EXPECT_EQ(kit::text_of(text.drawn), "ABCD");
    ASSERT_NE(kit::run_at(text.drawn, 1, 17, 60), nullptr);
    EXPECT_EQ(kit::run_at(text.drawn, 1, 17, 60)->text, engine::Bytes{'C'});
    ASSERT_NE(kit::run_at(text.drawn, 1, 25, 60), nullptr);
    EXPECT_EQ(p.pen.mode, 0);

    // -7 with the offset 0x80: the codes 0xAD and 0xB7.
    p.text.x = 100;
    // The offset is added to each character code: '-' is 0x2D and gives 0xAD, '7' is 0x37 and
    // gives 0xB7, one glyph of 8 pixels further on.
    paint::print_number(p, -7, 0x80);
    const auto after = engine::textlog::page_text(f.game.screen, 1);
    ASSERT_NE(kit::run_at(after.drawn, 1, 100, 60), nullptr);
    EXPECT_EQ(kit::run_at(after.drawn, 1, 100, 60)->text, engine::Bytes{0xAD});
    ASSERT_NE(kit::run_at(after.drawn, 1, 108, 60), nullptr);
    EXPECT_EQ(kit::run_at(after.drawn, 1, 108, 60)->text, engine::Bytes{0xB7});
}

TEST(Painter, WithoutFontPrintingDrawsNothingButAdvancesByTheWidthTable) {
    // The width table starts at 0x5128 and is indexed by character code. Printing adds these
    // widths to the x of 3, so "ab" ends at 17 although no glyph is drawn.
    PaintFixture f(false, [](kit::DsImage& d) {
        d.word(0x713B, 3);
        d.byte(0x5128 + 'a', 5).byte(0x5128 + 'b', 9);
    });
    paint::Painter p = paint::begin(f.game, 0);
    EXPECT_TRUE(p.font().glyphs.empty());
    EXPECT_EQ(paint::print_text(p, "ab"), 3 + 5 + 9);
    EXPECT_EQ(kit::planes_hash(f.game.screen), kit::planes_hash(engine::fb::new_screen()));

    // The next painter draws with the same font; a changed width table makes a new one.
    const auto first = p.shared_font;
    // The shared pointer in first keeps that font alive, so a new font cannot turn up at its
    // address and pass for the same one.
    EXPECT_EQ(&paint::begin(f.game, 0).font(), first.get());
    ks1::state::poke_ds_byte(f.game, 0x5128 + 'a', 6);
    paint::Painter q = paint::begin(f.game, 0);
    EXPECT_NE(q.shared_font, first);
    // The start is 3 again and not 17, because p was not committed and begin found the old word at
    // 0x713B.
    EXPECT_EQ(paint::print_text(q, "ab"), 3 + 6 + 9);
}

TEST(Painter, LayoutsAreReadOncePerPainterAndFontIsMatchedExactly) {
    PaintFixture f;
    paint::Painter p = paint::begin(f.game, 0);
    p.pen.colour = 7;
    paint::draw_layout_item(p, "GROUND", 4, 100, 100);
    paint::draw_layout_item(p, "GROUND", 5, 100, 120);
    // The name FONT has to match exactly to mean the game font. FONT.LY is taken as a layout name
    // like GROUND and gets the suffix as well, hence the request for FONT.LY.LY. The second call
    // for it makes no further read.
    paint::draw_layout_item(p, "FONT.LY", 0, 0, 0);
    paint::draw_layout_item(p, "FONT.LY", 1, 0, 0);
    paint::draw_layout_item(p, "GROUND", 90, 0, 0);  // beyond the list
    // The font is read at its first use, not when the painter opens.
    EXPECT_EQ(f.files().requests, (std::vector<std::string>{"read GROUND.LY", "read FONT.LY.LY"}));
    engine::fb::Framebuffer want = engine::fb::new_screen();
    // poke_pixel takes the row before the column. A kit layout item is one pixel at (1, 1) from
    // its place, so item 5 at row 100, column 120 lands at (101, 121).
    kit::poke_pixel(want, 1, 101, 101, kit::layout_item_colour(4));
    kit::poke_pixel(want, 1, 101, 121, kit::layout_item_colour(5));
    EXPECT_EQ(kit::screen_difference(f.game.screen, want), "");

    // "FONT" draws the game font's glyph drawing (code 'A' at (10, 10)).
    paint::draw_layout_item(p, "FONT", 'A', 10, 10);
    paint::draw_layout_item(p, "FONT", 'B', 10, 20);
    EXPECT_NE(kit::screen_difference(f.game.screen, want), "");
    EXPECT_EQ(f.files().requests,
              (std::vector<std::string>{"read GROUND.LY", "read FONT.LY.LY", "read FONT.LY"}));
}

TEST(Painter, PicturesContainersAndSingleFilesByTheirExactSuffix) {
    PaintFixture f;
    const kit::Sheet single = kit::pattern_sheet(4, 1, 9);
    f.files().put("x.dat", kit::pic_file(single));  // lower case: one picture, not a container
    paint::Painter p = paint::begin(f.game, 0);
    paint::draw_picture(p, "x.dat", 0, 10, 20, 0, 0, 4, 8, false, 0);
    paint::draw_picture(p, "x.dat", 1, 30, 20, 0, 0, 4, 8, false, 0);  // beyond the list
    paint::draw_picture(p, "OBJ.DAT", 3, 40, 300, 2, 3, 10, 40, true, 1);
    paint::draw_picture(p, "OBJ.DAT", 2, 190, -4, 0, 0, 16, 32, false, 0);
    paint::draw_picture(p, "MISSING.PIC", 0, 0, 0, 0, 0, 8, 8, false, 0);
    // A file that could not be read is not tried again by the same painter: the list below has
    // this name once.
    paint::draw_picture(p, "MISSING.PIC", 0, 0, 0, 0, 0, 8, 8, false, 0);
    engine::fb::Framebuffer want = engine::fb::new_screen();
    kit::expect_window(want, 1, single, 10, 20, 0, 0, 4, 8, false, 0);
    kit::expect_window(want, 1, f.art.obj[3], 40, 300, 2, 3, 10, 40, true, 1);
    kit::expect_window(want, 1, f.art.obj[2], 190, -4, 0, 0, 16, 32, false, 0);
    EXPECT_EQ(kit::screen_difference(f.game.screen, want), "");
    EXPECT_EQ(f.files().requests,
              (std::vector<std::string>{"read x.dat", "read OBJ.DAT", "read MISSING.PIC"}));
}

TEST(Painter, SpriteAndObjectWindowsAreStoredBeforeDrawing) {
    // The byte at 0x4CDE plus the sprite number takes part in choosing the picture. With 1 there,
    // sprite 2 is expected from picture 5; sprite 1, whose byte is not set here, is expected from
    // picture 1.
    PaintFixture f(true, [](kit::DsImage& d) { d.byte(0x4CDE + 2, 1); });
    paint::Painter p = paint::begin(f.game, 0);
    paint::draw_cdat_sprite(p, 2, 60, 30, 3, -12, 16, 20);
    EXPECT_EQ(ds(f.game, 0x719C, 2), 3u);
    EXPECT_EQ(ds(f.game, 0x7196, 2), 0xFFFFu);  // -12 / 8 truncates toward zero
    EXPECT_EQ(ds(f.game, 0x719E, 2), 16u);
    // The stored width is 20 / 8 = 2, with the rest dropped. The drawing still uses the exact -12
    // and 20, as the first expected window below shows.
    EXPECT_EQ(ds(f.game, 0x71A0, 2), 2u);
    paint::draw_cdat_sprite(p, 1, 100, 100, 0, 16, 16, 16);

    paint::draw_object_picture(p, 14, 20, 200);   // sheet 0: cell (1, 2)
    paint::draw_object_picture(p, 107, 40, 200);  // sheet 1: cell (1, 1)
    // These words now describe the second object. Cell (1, 1) of sheet 1 starts at row 15, column
    // 48, and 48 / 8 = 6 is stored for the column and for the width. The first object's cell (1,
    // 2) starts at the same place, since its cells are 24 wide.
    EXPECT_EQ(ds(f.game, 0x719C, 2), 15u);
    EXPECT_EQ(ds(f.game, 0x7196, 2), 6u);
    EXPECT_EQ(ds(f.game, 0x719E, 2), 15u);
    EXPECT_EQ(ds(f.game, 0x71A0, 2), 6u);

    engine::fb::Framebuffer want = engine::fb::new_screen();
    kit::expect_window(want, 1, f.art.c[5], 60, 30, 3, -12, 16, 20, true, 1);
    kit::expect_window(want, 1, f.art.c[1], 100, 100, 0, 16, 16, 16, true, 1);
    kit::expect_window(want, 1, f.art.obj[0], 20, 200, 15, 48, 15, 24, false, 0);
    kit::expect_window(want, 1, f.art.obj[1], 40, 200, 15, 48, 15, 48, false, 0);
    EXPECT_EQ(kit::screen_difference(f.game.screen, want), "");
}

TEST(Painter, BoxedTextWrapsAndAFullBoxShowsMoreThenStartsAgainAtTheTop) {
    kit::TextLogOn log_on;
    PaintFixture f;
    paint::Painter p = paint::begin(f.game, 0);
    // Empty text still places the cursor at the box's top left and sets the colour, but the page
    // stays untouched: the box is not even filled.
    paint::print_boxed_text(p, {}, 70, 10, 40, 20, 8, 6, 9);
    EXPECT_EQ(p.text.row, 70);
    EXPECT_EQ(p.text.x, 10);
    EXPECT_EQ(p.pen.colour, 6);
    EXPECT_EQ(ds(f.game, 0x707B, 2), 6u);
    EXPECT_EQ(kit::planes_hash(f.game.screen), kit::planes_hash(engine::fb::new_screen()));

    // A box of 40 pixels (five glyphs) and 20 lines at spacing 8: a line below the first
    // leaves no room for a third, so every wrap fills the box.
    const std::string text = "aaa bbb ccc";
    paint::print_boxed_text(
        p, engine::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 70,
        10, 40, 20, 8, 6, 9);
    const auto drawn = engine::textlog::page_text(f.game.screen, 1);
    // "aaa" on the first line, "bbb" does not fit after it: "(more)" below, the box cleared,
    // "bbb" at the top; then "ccc" the same way. Only the ')' of "(more)" lies outside the box.
    EXPECT_EQ(kit::text_of(drawn.shown), ")ccc");
    // "(more)" starts at x 10 with glyphs 8 wide, so its ')' lies at 10 + 5 * 8 = 50, one past the
    // box's last column. The row is 70 + 8.
    ASSERT_NE(kit::run_at(drawn.shown, 1, 50, 78), nullptr);
    EXPECT_EQ(kit::peek_pixel(f.game.screen, 1, 89, 49), 9);  // the box's bottom-right pixel
    EXPECT_EQ(p.text.row, 70);
    EXPECT_EQ(p.text.x, 10 + 24);
}

TEST(Painter, ServiceBadgeDrawsEmblemAndRankDigit) {
    kit::TextLogOn log_on;
    const auto offsets = [](kit::DsImage& d) {
        // Both tables are indexed by the service number and give pixel offsets from the column
        // passed in: the one at 0x522C for the emblem, the one at 0x5231 for the rank digit.
        d.byte(0x522C + 1, 2).byte(0x5231 + 1, 6).byte(0x522C + 3, 1);
    };
    struct Case {
        std::uint8_t service, rank;
        std::string text;
        int rank_x;
    };
    // The digit's code is 0xB0 plus the rank, so rank 9 gives 0xB9; rank 1 stands one pixel
    // further right. For rank 80 the sum is 0x100, which does not fit in a byte, and no digit is
    // expected, as for rank 0 and service 3.
    for (const Case& c : {Case{1, 1, "\x01\xB1", 50 + 6 + 1}, Case{1, 9, "\x01\xB9", 50 + 6},
                          Case{1, 0, "\x01", 0}, Case{3, 4, "\x03", 0}, Case{1, 80, "\x01", 0}}) {
        PaintFixture f(true, offsets);
        paint::Painter p = paint::begin(f.game, 0);
        paint::draw_service_badge(p, 2, c.service, c.rank, 30, 50);
        const auto drawn = engine::textlog::page_text(f.game.screen, 1).drawn;
        EXPECT_EQ(kit::text_of(drawn), c.text) << int(c.service) << " " << int(c.rank);
        ASSERT_FALSE(drawn.empty());
        EXPECT_EQ(drawn[0].x, 50 + (c.service == 3 ? 1 : 2));
        EXPECT_EQ(drawn[0].colour, 0);
        if (c.rank_x != 0) {
            ASSERT_EQ(drawn.size(), 2u);
            EXPECT_EQ(drawn[1].x, c.rank_x);
            EXPECT_EQ(drawn[1].y, 31);
            EXPECT_EQ(drawn[1].colour, 3);  // member + 1
            EXPECT_EQ(p.pen.colour, 0);
        }
    }
}

}  // namespace
