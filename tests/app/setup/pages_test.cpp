/*
 * Checks the setup pages in two forms: as lists of lines, and as the 320 by 200 picture and glyph
 * records drawn from them. For the first, show flattens a page into strings, which are compared
 * with lists put together from kHeader, a box and with_blanks. For the second, a page goes through
 * render_screen or render_page and single pixels or glyphs are looked up. Positions follow from
 * the line number: a line is 8 pixels high, so a message that wraps differently moves the box and
 * the button below it.
 */
#include "app/setup/pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace app::setup;

// A page as one "kind|text" string a line: T title, x text, D drop box, B button, E error.
std::vector<std::string> show(const Page& page) {
    std::vector<std::string> out;
    // The kind's numeric value picks the letter, so 3 gives B. The order of the enumerators in
    // LineKind must match "TxDBE", or lines would be shown under the wrong letter.
    for (const SetupLine& l : page)
        out.push_back(std::string(1, "TxDBE"[int(l.kind)]) + "|" + l.text);
    return out;
}

// A full page has 25 lines, with the footer on the last. The first start page has 4 header lines,
// 4 of text, 9 for the box and 3 for the button, 20 in all, so four blanks are added before the
// footer.
std::vector<std::string> with_blanks(std::vector<std::string> lines, std::string footer) {
    while (lines.size() < 24) lines.push_back("x|");
    lines.push_back("x|" + footer);
    return lines;
}

// The three T lines form the title band over pixel rows 0 to 23; the blank line after it belongs
// to the page, not the band.
const std::vector<std::string> kHeader = {"T|", "T|Kestrion 1 Ovrel", "T|", "x|"};

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<std::string> kStartBox = {"x|",
                                            "D|",
                                            "D|",
                                            "D|Drop the folder of your original",
                                            "D|Kestrion 1 game here",
                                            "D|",
                                            "D|",
                                            "x|It is the folder that contains",
                                            "x|the file SKYF.COM"};

TEST(SetupPages, StartPages) {
    // Text wraps at 38 characters: "original 1990 game Kestrion 1: Signals" is exactly that long
    // and stays on one line.
    EXPECT_EQ(show(intro_page(std::nullopt, true)),
              with_blanks(concat({kHeader,
                                  {"x|To play you need the files of the",
                                   "x|original 1990 game Kestrion 1: Signals",
                                   "x|from the Ovrel Rim. They are not", "x|included."},
                                  kStartBox,
                                  {"x|", "x|", "B|Choose folder..."}}),
                          "Esc quits."));
    const std::string message =
        "No Kestrion 1 game is in the folder \"games\". Try the folder that contains the file "
        "SKYF.COM.";
    // A message takes the place of the introduction and wraps by the same rule. This one needs
    // three lines instead of four, so everything below it moves up by one line.
    EXPECT_EQ(
        show(intro_page(message, true)),
        with_blanks(concat({kHeader,
                            {"E|No Kestrion 1 game is in the folder",
                             "E|\"games\". Try the folder that contains", "E|the file SKYF.COM."},
                            kStartBox,
                            {"x|", "x|", "B|Choose folder..."}}),
                    "Esc quits."));
    // Nine message lines pass 24: the button goes first, the footer stays.
    const Page long_page = intro_page("1\n2\n3\n4\n5\n6\n7\n8\n9", true);
    // Header, message, box and button would need 4 + 9 + 9 + 3 = 25 lines, one more than fits
    // above the footer. Without the button it is 24, and the footer is the 25th.
    EXPECT_EQ(show(long_page),
              concat({kHeader,
                      {"E|1", "E|2", "E|3", "E|4", "E|5", "E|6", "E|7", "E|8", "E|9"},
                      kStartBox,
                      {"x|", "x|", "x|Esc quits."}}));
    // A page that lost its button has no rectangle, so a click has nothing to hit.
    EXPECT_FALSE(button_rect(long_page));
    // The label has 16 characters, 128 pixels, and is centred from x = 96 to 224; the button adds
    // 16 pixels on either side. Its line is number 19, rows 152 to 159, with 6 pixels added above
    // and below. The page with a message has the button one line higher, hence 138.
    EXPECT_EQ(button_rect(intro_page(std::nullopt, true)), (Rect{80, 146, 240, 166}));
    EXPECT_EQ(button_rect(intro_page(message, true)), (Rect{80, 138, 240, 158}));
    // With false as the second argument the page has no button but keeps its full 25 lines.
    EXPECT_EQ(show(intro_page(std::nullopt, false)).size(), 25u);
    EXPECT_FALSE(button_rect(intro_page(std::nullopt, false)));
}

TEST(SetupPages, ConfirmAndDonePages) {
    ks1::gamefiles::FileSetCheck check;
    check.different = {"A0.PIC", "A1.PIC", "A2.PIC", "A3.PIC", "A4.PIC"};
    const Page confirm = confirm_page("/games/My_Game/", check);
    // The slash at the end of the path does not make the folder name empty, and of the five
    // differing files four are named and the fifth is counted.
    EXPECT_EQ(show(confirm),
              with_blanks(
                  concat({kHeader,
                          {"x|Found the game in the folder", "x|\"My_Game\".", "x|",
                           "x|5 of its files differ from the usual",
                           "x|1990 ones (A0.PIC, A1.PIC, A2.PIC,",
                           "x|A3.PIC and 1 more). The game may still", "x|work.", "x|", "D|", "D|",
                           "D|Press Enter or click here", "D|to copy its files", "D|", "D|"}}),
                  "Esc goes back."));
    EXPECT_FALSE(button_rect(confirm));

    const std::vector<std::string> done_box = {
        "x|", "D|", "D|", "D|Press any key or click here", "D|to play", "D|", "D|"};
    // An empty check gives no note about differing files. The flag chooses between "are copied"
    // and "are in place".
    EXPECT_EQ(show(done_page({}, true)),
              with_blanks(concat({kHeader, {"x|The files of the game are copied."}, done_box}),
                          "Esc quits."));
    ks1::gamefiles::FileSetCheck two;
    two.different = {"X.PIC", "Y.PIC"};
    EXPECT_EQ(show(done_page(two, false)),
              with_blanks(concat({kHeader,
                                  {"x|The files of the game are in place.", "x|",
                                   "x|2 of its files differ from the usual",
                                   "x|1990 ones (X.PIC, Y.PIC). The game may", "x|still work."},
                                  done_box}),
                          "Esc quits."));
}

TEST(SetupPages, Texts) {
    const std::vector<std::string> names = {"A", "B", "C", "D", "E"};
    // Four names are still listed in full; a fifth turns the ending into "and 1 more".
    EXPECT_EQ(join_names(std::span(names).first(4)), "A, B, C, D");
    EXPECT_EQ(join_names(names), "A, B, C, D and 1 more");
    EXPECT_EQ(join_names({}), "");
    EXPECT_EQ(differing_note(std::span(names).first(1)),
              "1 of its files differ from the usual 1990 ones (A). The game may still work.");
    EXPECT_EQ(folder_label("/games/Kestrion_1"), "Kestrion_1");
    EXPECT_EQ(folder_label("/games/k1/"), "k1");
    // The root has no last component, so the path itself is the label.
    EXPECT_EQ(folder_label("/"), "/");
    // The byte 0xFF cannot occur in UTF-8; it is replaced so that the label is valid text.
    EXPECT_EQ(folder_label("/games/k\xFF"), "k\uFFFD");
    std::string shown;
    // The underscore becomes a hyphen and the backslash a slash. The eight marks from "[" to the
    // backtick and the é become nine question marks, while letters, digits, space and full stop
    // stay as they are.
    for (const char32_t c : std::u32string(U"Az09 _\\[]{}^|~`\u00E9.")) shown += display_char(c);
    EXPECT_EQ(shown, "Az09 -/?????????.");
}

// Pixels are stored row by row, so (319, 23) is at 23 * 320 + 319 = 7679. An x of 320 would
// silently read the start of the next row.
std::uint32_t at(const std::vector<std::uint32_t>& f, int x, int y) {
    return f[static_cast<std::size_t>(y * 320 + x)];
}

struct Pixel {
    int x, y;
    std::uint32_t colour;
};

void expect_pixels(const std::vector<std::uint32_t>& f, const std::vector<Pixel>& pixels) {
    // The size must be right before pixels are read by index: 320 * 200 = 64000. ASSERT leaves
    // only this helper, so the calling test goes on.
    ASSERT_EQ(f.size(), 64000u);
    for (const Pixel& p : pixels) EXPECT_EQ(at(f, p.x, p.y), p.colour) << p.x << "," << p.y;
}

constexpr std::uint32_t W = 0xFFFFFF, K = 0, BLUE = 0x0000AA, GREY = 0xAAAAAA, DARK = 0x555555;

TEST(SetupPages, ScreenBandsBoxAndButton) {
    const auto f = render_screen(intro_page("a problem", true));
    // Title band over lines 0..2, the error line 4 in red, black elsewhere; the box over lines
    // 6..11 (rows 48..95): its side columns dashed with period 12 from its top, blue inside.
    expect_pixels(f, {{0, 0, 0xAA00AA},
                      {319, 23, 0xAA00AA},
                      {0, 24, K},
                      {160, 32, 0xAA0000},
                      {319, 39, 0xAA0000},
                      {0, 40, K},
                      {20, 48, W},
                      {7, 48, K},
                      {312, 48, K},
                      {10, 50, BLUE},
                      {309, 93, BLUE},
                      {7, 70, K},
                      {8, 96, K}});
    // Counted from the box top at row 48, row 50 is 2 into the dash and white, row 56 is 8 in and
    // black, and row 60 is 12 in, where the next dash begins.
    for (const int x : {8, 9, 310, 311}) expect_pixels(f, {{x, 50, W}, {x, 56, K}, {x, 60, W}});
    // The dash period on the edge rows at x = 8..19: eight white, four black.
    for (int x = 8; x <= 19; ++x)
        for (const int y : {48, 49, 94, 95}) expect_pixels(f, {{x, y, x < 16 ? W : K}});

    // The button at 80, 146, 240, 166: white edges, grey inside, a two-pixel shadow inside
    // the right and bottom edges.
    expect_pixels(render_screen(intro_page(std::nullopt, true)), {{80, 146, W},
                                                                  {239, 146, W},
                                                                  {240, 146, K},
                                                                  {79, 150, K},
                                                                  {80, 145, K},
                                                                  {80, 150, W},
                                                                  {239, 150, W},
                                                                  {81, 147, GREY},
                                                                  {236, 162, GREY},
                                                                  {237, 150, DARK},
                                                                  {100, 163, DARK},
                                                                  {238, 164, DARK},
                                                                  {150, 165, W},
                                                                  {150, 166, K}});

    // A button on line 0, wider than 38 characters: its edges lie outside and are skipped.
    const Page wide = {{LineKind::Button, std::string(40, 'w')}};
    EXPECT_EQ(button_rect(wide), (Rect{-8, -6, 328, 14}));
    // The left, right and top edges are off the screen, so the corner pixel is already grey
    // inside. The bottom edge, row 13, is still drawn.
    expect_pixels(render_screen(wide), {{0, 0, GREY}, {319, 10, GREY}, {0, 13, W}});
}

TEST(SetupPages, GlyphEntries) {
    Page page = intro_page(std::nullopt, true);
    page.push_back({LineKind::Title, "beyond line 25"});  // never shown
    const RenderedPage r = render_page(page);
    // Both functions must give the same picture, even with a 26th line on the page.
    EXPECT_EQ(r.frame, render_screen(page));
    std::size_t chars = 0;
    // A glyph is recorded for every character shown, spaces included, up to 38 on a line and from
    // the first 25 lines.
    for (std::size_t i = 0; i < 25; ++i) chars += std::min<std::size_t>(page[i].text.size(), 38);
    ASSERT_EQ(r.glyphs.size(), chars);

    // The button line 19, "Choose folder...": 16 characters from x = 96.
    std::vector<const engine::textlog::TextRun*> line;
    for (const auto& g : r.glyphs)
        if (g.y == 152) line.push_back(&g);
    ASSERT_EQ(line.size(), 16u);
    // One 8 by 8 cell filled with the button's background index, as it is before a character is
    // drawn.
    const engine::Bytes grey(64, 7);
    for (std::size_t j = 0; j < line.size(); ++j) {
        const auto& g = *line[j];
        // Characters are 8 pixels apart: the space at j = 6 is at x = 144.
        EXPECT_EQ(g.x, 96 + 8 * static_cast<std::int64_t>(j));
        EXPECT_EQ(g.text, engine::Bytes{static_cast<std::uint8_t>("Choose folder..."[j])});
        EXPECT_EQ(g.before, grey);
        EXPECT_EQ(g.colour, 0);
        EXPECT_EQ(g.width, 8);
        EXPECT_EQ(g.height, 8);
        EXPECT_EQ(g.ink_width, 8);
        EXPECT_EQ(g.page, 0u);
        EXPECT_EQ(g.font, 0u);
        EXPECT_FALSE(g.shadow);
        EXPECT_FALSE(g.lowered || g.dirty);
        // The expected ink is the same for every character but the space: column 3 in rows 1 to 6,
        // which are offsets 11, 19 and so on to 51, set to the text colour 0.
        engine::Bytes after = grey;
        if (j != 6)  // the space keeps its cell
            for (const int row : {1, 2, 3, 4, 5, 6}) after[row * 8 + 3] = 0;
        EXPECT_EQ(g.after, after) << j;
    }
    // A title character: white on magenta; display characters replace the text's.
    const auto title = std::ranges::find_if(r.glyphs, [](const auto& g) { return g.y == 8; });
    ASSERT_NE(title, r.glyphs.end());
    EXPECT_EQ(title->x, 96);  // "Kestrion 1 Ovrel", 16 characters
    EXPECT_EQ(title->colour, 15);
    EXPECT_EQ(title->before, engine::Bytes(64, 5));

    const RenderedPage wide = render_page({{LineKind::Text, std::string(40, 'a') + "_"}});
    // Of 41 characters 38 remain, and the underscore at the end is cut off with the rest. They
    // take 304 pixels, so the line starts at (320 - 304) / 2 = 8.
    ASSERT_EQ(wide.glyphs.size(), 38u);
    EXPECT_EQ(wide.glyphs.front().x, 8);
    const RenderedPage odd = render_page({{LineKind::Error, "a_b\\"}});
    ASSERT_EQ(odd.glyphs.size(), 4u);
    // The record holds the character as drawn, not as written in the page: the underscore and the
    // backslash have already gone through the replacement tested in Texts.
    EXPECT_EQ(odd.glyphs[1].text, engine::Bytes{'-'});
    EXPECT_EQ(odd.glyphs[3].text, engine::Bytes{'/'});
    EXPECT_EQ(odd.glyphs[0].colour, 15);
    EXPECT_EQ(odd.glyphs[0].before, engine::Bytes(64, 4));
}

}  // namespace
