/*
 * Checks fonts and printed text by drawing on one screen and building the expected picture on
 * another. A small font is made from a plan, the code under test draws with it, and `paint` sets
 * the wanted pixels straight from the plan's bitmaps, so the two pictures come about
 * independently. Where the text log is on, the recorded runs are read back per page and compared
 * as well. The last test works the other way round: it needs the log off, and takes the same call
 * with the log on as its reference.
 */
#include "engine/present/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "engine/present/textlog.h"
#include "tests/kit/pictures.h"
#include "tests/kit/screen.h"

namespace {

using engine::ByteView;
using engine::fb::Framebuffer;
using engine::ly::DrawStyle;
namespace text = engine::text;
namespace textlog = engine::textlog;

// A `const char*` passed here is first measured up to its NUL by the conversion to string_view, so
// the terminator is not part of the bytes and "" gives a size of 0.
ByteView bytes_of(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Builds the font by way of the same parser and `make_font` that the tests exercise. If `patch` is
// given, it receives the parsed drawings before the font is made, which leaves the caller with an
// equal list in an object of its own. Failures throw because gtest's ASSERT macros only work in
// functions that return void.
text::Font font_from(const kit::FontPlan& plan, engine::ly::Drawings* patch = nullptr) {
    const kit::FontFiles files = kit::build_font(plan);
    auto drawings = engine::ly::parse(files.ly);
    if (!drawings) throw std::runtime_error(drawings.error().to_text());
    if (patch) *patch = *drawings;
    auto font = text::make_font(patch ? *patch : *drawings, files.image, files.width_table,
                                files.class_table, files.class_mask);
    if (!font) throw std::runtime_error("no font");
    return std::move(*font);
}

// The glyph of `code` painted by its bitmap, as the character drawing should leave it.
void paint(Framebuffer& screen, const kit::FontPlan& plan, unsigned page, unsigned code, int row,
           int x, std::uint8_t colour) {
    // Bit 7 is the leftmost pixel, hence the shift by 7 - k. Clear bits leave the screen as it
    // was, which lets a glyph be painted over its shadow or over an earlier line.
    for (int r = 0; r < 16; ++r)
        for (int k = 0; k < 8; ++k)
            if ((plan.glyphs[code][r] >> (7 - k)) & 1)
                kit::poke_pixel(screen, page, row + r, x + k, colour);
}

// The hashes decide the result; the description of the difference is streamed, so gtest evaluates
// it only when they differ.
void expect_screen(const Framebuffer& got, const Framebuffer& want, const std::string& name) {
    EXPECT_EQ(kit::planes_hash(got), kit::planes_hash(want))
        << name << ": " << kit::screen_difference(got, want);
}

// A code's class byte counts as lowered through the mask: with mask 0x40, 'g' (0x40) is lowered
// and 'h' (0x01) is not. Codes whose advance the plan leaves alone, such as 'j', are 8 wide.
TEST(Font, BuiltFromTablesInsideTheImage) {
    kit::FontPlan plan;
    plan.advance['i'] = 3;
    plan.classes['g'] = 0x40;
    plan.classes['h'] = 0x01;
    const kit::FontFiles files = kit::build_font(plan);
    auto drawings = engine::ly::parse(files.ly).value();
    auto font = text::make_font(drawings, files.image, files.width_table, files.class_table, 0x40);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyphs, drawings);
    EXPECT_EQ(font->advance['i'], 3);
    EXPECT_EQ(font->advance['j'], 8);
    // 161, 175 and 191 must come out lowered although this test gives them no class; 160 and 192
    // below lie just outside them and must not.
    for (unsigned code : {unsigned{'g'}, 161u, 175u, 191u})
        EXPECT_EQ(font->lowered[code], 1) << code;
    for (unsigned code : {unsigned{'h'}, 160u, 192u, 0u}) EXPECT_EQ(font->lowered[code], 0) << code;

    // Each table takes 256 bytes, so an offset of n - 255 is one byte too far. The offsets near
    // SIZE_MAX catch a bounds check done by addition: SIZE_MAX - 10 + 256 wraps round to 245,
    // which would look like a valid end.
    const std::size_t n = files.image.size();
    for (auto [w, c] : {std::pair{n - 255, files.class_table},
                        {files.width_table, n - 255},
                        {SIZE_MAX - 10, files.class_table},
                        {files.width_table, SIZE_MAX}})
        EXPECT_FALSE(text::make_font(drawings, files.image, w, c, 0x40)) << w << " " << c;
    // The last offset that still fits, and both tables may lie on the same bytes.
    EXPECT_TRUE(text::make_font(drawings, files.image, n - 256, n - 256, 0x40));
}

TEST(Font, DrawsCharactersAndRecordsThem) {
    kit::TextLogOn log;
    kit::FontPlan plan;
    plan.classes['g'] = 0x40;
    plan.advance['W'] = 11;
    const text::Font font = font_from(plan);
    struct Case {
        unsigned code;
        bool shadow;
        int glyph_row;  // the row the glyph is drawn at, for text row 20
        std::uint8_t shadow_colour;
    };
    // 'g' is the lowered code, so its glyph goes two rows further down, from 20 to 22, with or
    // without a shadow.
    for (const Case& c : {Case{'A', false, 20, 0}, Case{'g', false, 22, 0}, Case{'W', true, 20, 4},
                          Case{'g', true, 22, 1}}) {
        const std::string name =
            std::string(1, static_cast<char>(c.code)) + (c.shadow ? " shadowed" : "");
        Framebuffer screen = engine::fb::new_screen();
        DrawStyle style{{0, 8, 16, 24}, 6, 24};
        const std::int64_t pen = text::draw_char(screen, 0, 3, font, c.code, 20, 40, style, 14,
                                                 c.shadow, c.shadow_colour);
        // The pen moves by the advance alone: 'A' ends at 48 and 'W' at 51. A shadow adds nothing
        // to it.
        EXPECT_EQ(pen, 40 + plan.advance[c.code]) << name;
        EXPECT_EQ(style.mode, 0) << name;
        // Without a shadow the style's own colour 6 is used. With one, the text colour 14 takes
        // its place and is still in the style after the call.
        const std::uint8_t colour = c.shadow ? 14 : 6;
        EXPECT_EQ(style.colour, colour) << name;

        Framebuffer want = engine::fb::new_screen();
        // The shadow lies one row down and one pixel right. It has to be painted first, since the
        // glyph covers it where the two overlap.
        if (c.shadow) paint(want, plan, 3, c.code, c.glyph_row + 1, 41, c.shadow_colour);
        paint(want, plan, 3, c.code, c.glyph_row, 40, colour);
        expect_screen(screen, want, name);

        const auto page = textlog::page_text(screen, 3);
        ASSERT_EQ(page.shown.size(), 1u) << name;
        const auto& run = page.shown[0];
        EXPECT_EQ(run.text, engine::Bytes{static_cast<std::uint8_t>(c.code)}) << name;
        EXPECT_EQ(run.x, 40) << name;
        // The log keeps the text row 20 even for 'g', whose pixels start at row 22; the shift is
        // recorded only in `lowered`.
        EXPECT_EQ(run.y, 20) << name;
        EXPECT_EQ(run.colour, colour) << name;
        EXPECT_EQ(run.lowered, c.glyph_row == 22) << name;
        EXPECT_EQ(run.shadow,
                  c.shadow ? std::optional<std::uint8_t>(c.shadow_colour) : std::nullopt)
            << name;
    }

    Framebuffer screen = engine::fb::new_screen();
    DrawStyle style;
    // Code 256 is one past the 256-entry tables: the pen comes back unchanged at 40, and nothing
    // is drawn or recorded.
    EXPECT_EQ(text::draw_char(screen, 0, 0, font, 256, 20, 40, style, 14, false, 0), 40);
    EXPECT_EQ(kit::planes_hash(screen), kit::planes_hash(engine::fb::new_screen()));
    EXPECT_TRUE(textlog::page_text(screen, 0).shown.empty());
}

TEST(Font, GlyphListsAreKnownOnlyWhileTheFontLives) {
    kit::TextLogOn log;
    Framebuffer screen = engine::fb::new_screen();
    engine::ly::Drawings plain;
    textlog::FontKey key;
    {
        const text::Font font = font_from(kit::FontPlan{}, &plain);
        // The key is the address and length of the glyph list, not its contents. `plain` holds
        // equal drawings at another address, so it must not be taken for this font.
        key = {font.glyphs.data(), font.glyphs.size()};
        ASSERT_TRUE(textlog::font_of_image(key));
        DrawStyle style{{0, 8, 16, 24}, 5, 0};
        textlog::draw_glyph(screen, 0, 0, font.glyphs, 'K', 10, 10, style);
        style.colour = 5;
        textlog::draw_glyph(screen, 0, 0, plain, 'L', 10, 30, style);  // an unknown list
    }
    // The font was destroyed at the end of the block, so its key must no longer be found. The key
    // itself is only a pointer and a size and can still be compared.
    EXPECT_FALSE(textlog::font_of_image(key));
    const auto page = textlog::page_text(screen, 0);
    // Both glyphs reach the screen, but only 'K' came from a known list. Its record stays readable
    // after the font is gone.
    EXPECT_EQ(kit::text_of(page.shown), "K");
    Framebuffer want = engine::fb::new_screen();
    kit::FontPlan plan;
    paint(want, plan, 0, 'K', 10, 10, 5);
    paint(want, plan, 0, 'L', 10, 30, 5);
    expect_screen(screen, want, "glyphs");
}

text::TextStyle window() {
    text::TextStyle style;
    style.left = 50;
    style.second_left = 100;
    style.row = 30;
    style.indent = 100;
    style.colour = 12;
    style.column_char = '\t';
    return style;
}

// The x of each shown run, in recording order.
std::vector<std::int64_t> xs(const std::vector<textlog::TextRun>& runs) {
    std::vector<std::int64_t> out;
    for (const auto& r : runs) out.push_back(r.x);
    return out;
}

TEST(TextWindow, PrintMovesThePen) {
    kit::TextLogOn log;
    const text::Font font = font_from(kit::FontPlan{});
    struct Case {
        const char* text;
        std::int64_t pen;
        std::string want;
        std::vector<std::int64_t> at;
        std::int64_t end;
    };
    // A tab moves the pen to the next of the stops 50 and 100 that lies to its right, and past
    // both it does nothing. In "AB\t\tC" from 30, A and B leave the pen at 46, the tabs take it to
    // 50 and then 100, and C ends at 108. Neither tabs nor `|` are recorded as characters.
    const std::vector<Case> cases = {
        {"A|B", 0, "AB", {0, 115}, 123},
        {"\tA", 10, "A", {50}, 58},
        {"\tA", 60, "A", {100}, 108},
        {"\tA", 120, "A", {120}, 128},
        {"AB\t\tC", 30, "ABC", {30, 38, 100}, 108},
        {"", 77, "", {}, 77},
    };
    for (const auto& c : cases) {
        Framebuffer screen = engine::fb::new_screen();
        text::TextStyle style = window();
        style.x = c.pen;
        EXPECT_EQ(text::print(style, screen, font, bytes_of(c.text)), c.end) << c.text;
        // The returned pen and the one kept in the style must agree, so that a following print
        // carries on from there.
        EXPECT_EQ(style.x, c.end) << c.text;
        const auto page = textlog::page_text(screen, 0);
        EXPECT_EQ(kit::text_of(page.shown), c.want) << c.text;
        EXPECT_EQ(xs(page.shown), c.at) << c.text;
    }
}

TEST(TextWindow, PrintCarriesTheColourAGlyphLeaves) {
    kit::TextLogOn log;
    engine::ly::Drawings drawings;
    kit::FontPlan plan;
    const kit::FontFiles files = kit::build_font(plan);
    drawings = engine::ly::parse(files.ly).value();
    // The drawing has to be replaced before `make_font` is called, which is why this test does not
    // use `font_from`.
    drawings['Z'] = {{0, 0, 0, 0, 4, 4}};  // one pixel that sets colour 4
    const text::Font font = text::make_font(drawings, files.image, files.width_table,
                                            files.class_table, files.class_mask)
                                .value();
    Framebuffer screen = engine::fb::new_screen();
    text::TextStyle style = window();
    style.page = 2;
    text::print(style, screen, font, bytes_of("ZA"));
    // The style began with colour 12. Z's drawing sets 4, and that colour is used for the A after
    // it and stays in the style when the print ends.
    EXPECT_EQ(style.colour, 4);
    auto page = textlog::page_text(screen, 2);
    EXPECT_EQ(kit::text_of(page.shown), "ZA");
    Framebuffer want = engine::fb::new_screen();
    kit::poke_pixel(want, 2, 30, 0, 4);
    paint(want, plan, 2, 'A', 30, 8, 4);
    expect_screen(screen, want, "ZA");

    // Shadowed text is drawn in the text colour over the shadow, whatever colour it had.
    screen = engine::fb::new_screen();
    // Only the pen is put back; the style still holds colour 4 from the first print, so the 9
    // expected below can only come from `text_colour`.
    style.x = 0;
    style.shadow = 1;
    style.text_colour = 9;
    style.shadow_colour = 1;
    text::print(style, screen, font, bytes_of("A"));
    EXPECT_EQ(style.colour, 9);
    page = textlog::page_text(screen, 2);
    ASSERT_EQ(page.shown.size(), 1u);
    EXPECT_EQ(page.shown[0].colour, 9);
    EXPECT_EQ(page.shown[0].shadow, std::optional<std::uint8_t>(1));
    want = engine::fb::new_screen();
    paint(want, plan, 2, 'A', 31, 1, 1);
    paint(want, plan, 2, 'A', 30, 0, 9);
    expect_screen(screen, want, "shadowed A");
}

TEST(TextWindow, WrapsWordsInsideTheBox) {
    kit::TextLogOn log;
    const kit::FontPlan plan;
    const text::Font font = font_from(plan);
    // Six characters a line from x 16; lines 10 rows apart from row 10.
    const text::Box box{10, 16, 48, 40, 10};
    Framebuffer screen = engine::fb::new_screen();
    text::TextStyle style = window();
    // "AB CD" takes five of the six places and EFGH no longer fits, so it starts the next line;
    // "EFGH IJ" would need seven, so IJ goes to a third. The pen ends at 16 + 2 * 8 = 32 on row
    // 30.
    const auto end = text::print_wrapped(style, screen, font, bytes_of("AB CD EFGH IJ"), box, 7, 0);
    EXPECT_EQ(end.x, 32);
    EXPECT_EQ(end.line_start, 32);
    EXPECT_EQ(style.row, 30);
    EXPECT_EQ(style.colour, 7);
    EXPECT_EQ(style.text_colour, 7);

    const auto page = textlog::page_text(screen, 0);
    // The space inside "AB CD" is recorded at x 32, while the two spaces where the lines break
    // leave no run.
    EXPECT_EQ(kit::text_of(page.shown), "AB CDEFGHIJ");
    EXPECT_EQ(xs(page.shown),
              (std::vector<std::int64_t>{16, 24, 32, 40, 48, 16, 24, 32, 40, 16, 24}));
    Framebuffer want = engine::fb::new_screen();
    const char* lines[] = {"AB CD", "EFGH", "IJ"};
    for (int l = 0; l < 3; ++l)
        for (int i = 0; lines[l][i]; ++i)
            paint(want, plan, 0, static_cast<unsigned char>(lines[l][i]), 10 + 10 * l, 16 + 8 * i,
                  7);
    expect_screen(screen, want, "wrapped");

    // An empty text only sets the colours and the position.
    text::TextStyle empty = window();
    const auto none = text::print_wrapped(empty, screen, font, {}, box, 3, 0);
    EXPECT_EQ(none.x, 16);
    EXPECT_EQ(none.line_start, 16);
    EXPECT_EQ(empty.row, 10);
    EXPECT_EQ(empty.colour, 3);
}

TEST(TextWindow, FullBoxPrintsMoreAndStartsAgainAtTheTop) {
    kit::TextLogOn log;
    const kit::FontPlan plan;
    const text::Font font = font_from(plan);
    // Room for one line and a half: the second word finds the box full.
    const text::Box box{10, 16, 48, 15, 10};
    Framebuffer screen = engine::fb::new_screen();
    // The ground is colour 1 and the box is cleared to 2, so cleared pixels can be told from ones
    // that were never touched.
    for (int r = 0; r < 40; ++r)
        for (int x = 0; x < 80; ++x) kit::poke_pixel(screen, 0, r, x, 1);
    text::TextStyle style = window();
    const auto end = text::print_wrapped(style, screen, font, bytes_of("ABCD EFGH"), box, 7, 2);
    EXPECT_EQ(end.x, 48);
    EXPECT_EQ(end.line_start, 48);
    EXPECT_EQ(style.row, 10);

    // "(more)" went on the second line, whose lower rows lie below the box and stay; the box
    // was cleared and the word drawn at its top.
    Framebuffer want = engine::fb::new_screen();
    for (int r = 0; r < 40; ++r)
        for (int x = 0; x < 80; ++x) kit::poke_pixel(want, 0, r, x, 1);
    for (int i = 0; i < 6; ++i)
        paint(want, plan, 0, static_cast<unsigned char>("(more)"[i]), 20, 16 + 8 * i, 7);
    // The order follows the print: the clear must come after "(more)", to cut off its rows 20 to
    // 24, and before EFGH, which it would otherwise erase.
    for (int r = 10; r < 25; ++r)
        for (int x = 16; x < 64; ++x) kit::poke_pixel(want, 0, r, x, 2);
    for (int i = 0; i < 4; ++i)
        paint(want, plan, 0, static_cast<unsigned char>("EFGH"[i]), 10, 16 + 8 * i, 7);
    expect_screen(screen, want, "more");
    // Clearing the box also drops ABCD and "(more)" from the shown text, although the lower rows
    // of "(more)" are still on the screen.
    EXPECT_EQ(kit::text_of(textlog::page_text(screen, 0).shown), "EFGH");
}

// A kept print (text log off) leaves the planes, the style and the capture's marks as the
// print itself does (text log on, which always draws exactly), over any ground, and serves no
// call whose inputs, font tables or glyph drawings changed since it was kept.
TEST(TextWindow, KeptPrintsDrawAsThePrintItself) {
    // With the log on each print would be drawn exactly, and the comparison below would never
    // reach a kept one.
    ASSERT_FALSE(textlog::enabled_flag());
    const kit::FontPlan plan;
    // Not const, because the end of the test edits its tables in place while prints made with it
    // may still be kept.
    text::Font font = font_from(plan);
    struct Call {
        std::string text;
        text::TextStyle style;
        bool wrapped;
        text::Box box;
        std::uint8_t colour;
    };
    const auto call = [&](const Call& c, Framebuffer& screen) {
        // Works on a copy of the style, so each repeat starts from the same inputs. The changed
        // style fields are returned with the positions, as a kept print has to restore them too.
        text::TextStyle s = c.style;
        std::int64_t x = 0, line_start = 0;
        if (c.wrapped) {
            const auto w =
                text::print_wrapped(s, screen, font, bytes_of(c.text), c.box, c.colour, 9);
            x = w.x;
            line_start = w.line_start;
        } else {
            x = text::print(s, screen, font, bytes_of(c.text));
        }
        return std::tuple{x, line_start, s.x, s.row, s.colour, s.text_colour};
    };
    // The same seed gives the same ground, so `want` and `got` start out equal. Different seeds
    // show up a kept print that brings back old background along with its text.
    const auto ground = [](unsigned seed) {
        Framebuffer screen = engine::fb::new_screen();
        std::uint32_t v = seed;
        for (std::size_t i = 0; i < engine::fb::kPlanesBytes; i += 7) {
            v = v * 1103515245u + 12345u;
            screen.planes[i] = static_cast<std::uint8_t>(v >> 16);
        }
        return screen;
    };
    const auto kDac = engine::pal::default_dac();
    const auto check = [&](const Call& c, const std::string& name) {
        // Seen once (drawn), twice (measured) and again (kept), each over other ground.
        for (unsigned seed = 1; seed <= 3; ++seed) {
            Framebuffer want = ground(seed), got = ground(seed);
            decltype(call(c, want)) want_out;
            {
                // The log is on only inside this block, so `want` is drawn exactly and the call on
                // `got` below runs with it off again.
                kit::TextLogOn log;
                want_out = call(c, want);
            }
            engine::fb::PageCapture kept;
            const unsigned page = static_cast<unsigned>(c.style.page) & 7;
            (void)engine::fb::capture_page(kept, got, page, kDac);
            EXPECT_EQ(call(c, got), want_out) << name << " " << seed;
            expect_screen(got, want, name + " " + std::to_string(seed));
            EXPECT_EQ(engine::fb::capture_page(kept, got, page, kDac),
                      engine::fb::capture_page(want, page, kDac))
                << name << " " << seed;
        }
    };
    text::TextStyle base = window();
    base.page = 1;
    const text::Box box{40, 8, 100, 30, 9};
    // The call the variants start from. Each one copies it and changes one aspect, so a kept print
    // that ignored that input would be served wrongly and show up as a difference.
    const Call plain{"ABC DEFG HIJ KLMNOP QRS", base, true, box, 6};
    check(plain, "wrapped");
    check({"AB|C\tD", base, false, {}, 0}, "print");
    Call c = plain;
    c.colour = 3;
    check(c, "colour");
    c = plain;
    c.box.row = 41;  // the other dither row
    check(c, "row");
    c = plain;
    // Unlike 8, a left edge of 11 is not a multiple of eight, so the glyphs straddle the bytes of
    // the planes.
    c.box.left = 11;
    check(c, "x");
    c = plain;
    c.style.page = 2;
    check(c, "page");
    c = plain;
    c.style.shadow = 1;
    c.style.shadow_colour = 4;
    check(c, "shadow");
    c = plain;
    // The box now ends at row 52, while the second line starts at 49 and needs nine rows.
    c.box.height = 12;  // full at the second line: "(more)" and the box cleared
    check(c, "more");
    for (const std::uint8_t clip : {std::uint8_t{0}, std::uint8_t{2}}) {
        c = plain;
        c.style.clip = clip;
        c.box = {192, 280, 200, 30, 9};  // past the screen's right and bottom edges
        check(c, "edge clip " + std::to_string(clip));
    }
    // The same font changed where it lies: a glyph's drawing, then an advance, then a lowered code.
    font.glyphs['B'] = {{0, 0, 5, 5, 2, 16}};
    check(plain, "glyph changed");
    font.advance['C'] = 13;
    check(plain, "advance changed");
    font.lowered['D'] = 1;
    check(plain, "lowered changed");
    // A glyph that draws another is drawn exactly, and sees the one it draws change.
    font.glyphs['E'] = {{0, 0, 0, 0, 6, 'Z'}};
    check(plain, "nested");
    // Z is not in the text and E's own drawing is unchanged, so comparing only the drawings of the
    // printed characters would miss this edit.
    font.glyphs['Z'] = {{0, 0, 3, 3, 1, 16}};
    check(plain, "nested changed");
}

}  // namespace
