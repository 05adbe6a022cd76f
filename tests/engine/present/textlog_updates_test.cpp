#include <gtest/gtest.h>

#include "engine/present/fb.h"
#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "tests/kit/screen.h"

namespace {

namespace fb = engine::fb;
namespace prim = engine::prim;
namespace textlog = engine::textlog;
using kit::run_at;
using kit::text_of;

using TextLogCopy = kit::LoggedScreenTest;
using TextLogErase = kit::LoggedScreenTest;
using TextLogLines = kit::LoggedScreenTest;
using TextLogSpan = kit::LoggedScreenTest;
using TextLogSweep = kit::LoggedScreenTest;
using TextLogXor = kit::LoggedScreenTest;

const textlog::TextSurface& surface(const fb::Framebuffer& screen) {
    return kit::text_surface(screen);
}

TEST_F(TextLogErase, FillOverTheLowerRowsCutsOrRemoves) {
    for (int r = 4; r < 16; ++r) font.glyphs['a'][r] = 0;  // ink in rows 0..3 only
    for (int r = 0; r < 12; ++r) font.glyphs['b'][r] = font.glyphs[210][r] = 0x3C;
    font.print(screen, 0, "ab", 20, 0, 15);
    font.draw(screen, 0, 210, 20, 16, 15);  // a 12-row digit on the same line
    font.draw(screen, 0, 210, 60, 0, 15);

    prim::fill_rect(screen, 1, 0, 24, 0, 20, 100, 0, prim::kReplace);
    prim::fill_rect(screen, 1, 0, 68, 0, 20, 100, 0, prim::kReplace);
    const auto& s = surface(screen);
    // 'a' loses only blank rows; 'b' and the first digit would lose ink from their glyph's
    // first 8 rows; the second digit is cut 8 rows below its top, keeping its upper part.
    EXPECT_EQ(text_of(s.shown), "a\xD2");
    EXPECT_EQ(text_of(s.drawn), "a\xD2");
    const textlog::TextRun* a = run_at(s.shown, 0, 0, 20);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->height, 4);
    EXPECT_EQ(a->before.size(), 32u);
    EXPECT_EQ(a->after.size(), 32u);
    const textlog::TextRun* digit = run_at(s.shown, 0, 0, 60);
    ASSERT_NE(digit, nullptr);
    EXPECT_EQ(digit->height, 8);
    EXPECT_EQ(s.shown_bytes, textlog::run_cost(s.shown[0]) + textlog::run_cost(s.shown[1]));
    // The cut runs still agree with the screen.
    EXPECT_EQ(text_of(textlog::page_text(screen, 0).shown), "a\xD2");

    prim::fill_rect(screen, 1, 0, 20, 0, 4, 100, 0, prim::kReplace);  // the rest of the line
    EXPECT_EQ(text_of(s.shown), "\xD2");
}

TEST_F(TextLogErase, StrictFillOffScreenRemovesEveryRun) {
    struct Case {
        std::uint8_t clip;
        std::string left;
    };
    for (const Case& c : {Case{1, ""}, Case{0, "AB"}}) {
        auto screen = fb::new_screen();
        font.draw(screen, 0, 'A', 0, 0, 15);
        font.draw(screen, 3, 'B', 100, 100, 15);
        font.draw(screen, 5, 'C', 0, 304, 15);
        prim::fill_rect(screen, c.clip, 5, 0, 300, 20, 21, 1, prim::kReplace);  // to x = 321
        EXPECT_EQ(text_of(surface(screen).drawn), c.left) << int(c.clip);
        EXPECT_EQ(text_of(surface(screen).shown), c.left) << int(c.clip);
    }
}

TEST_F(TextLogErase, SmallBlockMarksDirtyAndTheMajorityRuleDecides) {
    font.glyphs[200] = {};  // a code whose cell shows no ink
    font.draw(screen, 0, 'A', 10, 8, 14);
    font.draw(screen, 0, ' ', 10, 16, 14);
    font.draw(screen, 0, 200, 10, 24, 14);
    font.draw(screen, 0, 'B', 10, 40, 14);
    for (int x : {8, 16, 24}) prim::fill_rect(screen, 1, 0, 16, x, 2, 8, 15, prim::kReplace);

    const auto& s = surface(screen);
    EXPECT_EQ(text_of(s.shown), "A B");
    EXPECT_EQ(text_of(s.drawn), "A B");
    for (auto [x, dirty] : {std::pair{8, true}, {16, true}, {40, false}}) {
        const textlog::TextRun* run = run_at(s.shown, 0, x, 10);
        ASSERT_NE(run, nullptr) << x;
        EXPECT_EQ(run->dirty, dirty) << x;
    }
    EXPECT_EQ(text_of(textlog::page_text(screen, 0).shown), "A B");

    // A block of the character's own colour over its whole cell buries it; a clean run
    // whose pixels change fails the exact test.
    prim::fill_rect(screen, 1, 0, 10, 8, 8, 8, 14, prim::kReplace);
    prim::draw_span(screen.view(), 0, 12, 40, 47, 3, prim::kReplace);  // the planes alone
    EXPECT_EQ(text_of(textlog::page_text(screen, 0).shown), " ");
}

TEST_F(TextLogXor, TwoFillsRestoreRunsAndColours) {
    prim::fill_rect(screen, 1, 0, 28, 30, 14, 60, 1, prim::kReplace);
    font.print(screen, 0, "Go", 30, 40, 10);
    font.draw(screen, 0, '!', 30, 56, 10, true, 4);
    textlog::page_text(screen, 0);
    const auto original = surface(screen).shown;

    prim::fill_rect(screen, 1, 0, 28, 38, 12, 40, 15, prim::kXor);
    const auto& s = surface(screen);
    ASSERT_EQ(text_of(s.shown), "Go!");
    EXPECT_EQ(s.shown[0].colour, 10 ^ 15);
    EXPECT_EQ(s.shown[2].shadow, std::optional<std::uint8_t>(4 ^ 15));
    // The toggled images match the toggled pixels.
    EXPECT_EQ(text_of(textlog::page_text(screen, 0).shown), "Go!");

    prim::fill_rect(screen, 1, 0, 28, 38, 12, 40, 15, prim::kXor);
    EXPECT_EQ(s.shown, original);
    EXPECT_EQ(text_of(textlog::page_text(screen, 0).shown), "Go!");

    // Half a glyph toggled: its ink received 0 and the colour, so it is no longer legible.
    prim::fill_rect(screen, 1, 0, 28, 40, 12, 4, 15, prim::kXor);
    EXPECT_EQ(text_of(s.shown), "o!");
    EXPECT_EQ(text_of(s.drawn), "");
}

TEST_F(TextLogCopy, PageCopyMovesRunsAndReplacesTheTarget) {
    font.print(screen, 1, "AB", 0, 0, 15);
    font.print(screen, 1, "CD", 0, 40, 15);
    font.draw(screen, 1, 'P', 20, 20, 13);  // straddles the right edge of the second block
    font.print(screen, 0, "xy", 0, 0, 12);
    font.print(screen, 0, "zz", 100, 100, 12);

    fb::copy_rect(screen, 1, 0, 0, 8, 2, 0, 0, 0);
    const auto& s = surface(screen);
    EXPECT_EQ(text_of(s.drawn), "ABCDPzz");
    EXPECT_EQ(text_of(textlog::page_text(screen, 0).shown), "zzAB");
    const textlog::TextRun* b = run_at(s.shown, 0, 8, 0);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text, engine::Bytes{'B'});

    // Bytes 0..2 of rows 16..31 go to x 40, row 50: 'P' lands at x 60, its right half outside
    // the target where page 0 is blank, so the copy is cut to the four columns brought over.
    fb::copy_rect(screen, 1, 16, 0, 16, 3, 0, 50, 5);
    const textlog::TextRun* p = run_at(s.shown, 0, 60, 54);
    ASSERT_NE(p, nullptr);
    const textlog::TextRun* original = run_at(s.shown, 1, 20, 20);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(p->width, 4);
    EXPECT_EQ(p->ink_width, 4);
    EXPECT_EQ(p->height, 8);
    ASSERT_EQ(p->after.size(), 32u);
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(p->after[r * 4 + c], original->after[r * 8 + c]);
            EXPECT_EQ(p->before[r * 4 + c], original->before[r * 8 + c]);
        }
    EXPECT_EQ(text_of(textlog::page_text(screen, 0).shown), "zzABP");
}

TEST_F(TextLogCopy, StrictCopyLeavingTheScreenKeepsTheRuns) {
    font.print(screen, 1, "AB", 0, 0, 15);
    font.print(screen, 0, "xy", 195, 0, 12);
    const textlog::TextSurface kept = surface(screen);
    const auto pixels_before = kit::planes_hash(screen);
    fb::copy_rect(screen, 1, 0, 0, 8, 2, 0, 195, 0);
    EXPECT_EQ(surface(screen), kept);
    EXPECT_NE(kit::planes_hash(screen), pixels_before);  // the pixels still move
}

TEST_F(TextLogSpan, DirectWritesRemoveRunsWithPixelsInTheSpan) {
    font.draw(screen, 1, 'A', 3, 0, 15);        // rows 3..10 of page 1
    font.draw(screen, 1, 'B', 11, 0, 15);       // rows 11..18
    font.draw(screen, 1, 'C', 3, 320 - 4, 15);  // row 10, byte 39
    font.draw(screen, 0, 'D', 10, 0, 15);       // row 10 of page 0
    font.draw(screen, 0, 'E', 0, 24, 15);       // byte 3 of page 0
    font.draw(screen, 0, 'F', 0, 32, 15);       // byte 4
    textlog::erase_span(screen, 8192 + 40 * 10, 40);
    EXPECT_EQ(text_of(surface(screen).shown), "BDEF");
    textlog::erase_span(screen, 65530, 10);  // wraps to bytes 0..3
    EXPECT_EQ(text_of(surface(screen).shown), "BDF");
    EXPECT_EQ(text_of(surface(screen).drawn), "BDF");
}

TEST_F(TextLogSweep, NewerRunsArePeeledOffOlderOnesAndStaleRunsGo) {
    font.draw(screen, 0, 'A', 0, 0, 14);
    font.draw(screen, 0, 'B', 0, 4, 9);  // overlaps A's right half
    font.draw(screen, 0, 'C', 20, 0, 14);
    prim::draw_span(screen.view(), 0, 22, 0, 7, 14, prim::kReplace);  // over C, unlogged
    EXPECT_EQ(text_of(textlog::page_text(screen, 0).shown), "AB");
}

TEST_F(TextLogLines, LoggedLinesEraseWhatTheyCross) {
    font.print(screen, 0, "AB", 0, 0, 15);
    font.print(screen, 0, "CD", 20, 0, 15);
    prim::draw_line_logged(screen, 1, 0, 3, 0, 3, 5, 4, prim::kReplace);
    prim::draw_line_logged(screen, 1, 0, 20, 0, 27, 7, 4, prim::kReplace);
    EXPECT_EQ(text_of(surface(screen).shown), "BD");

    textlog::muted_flag() = true;
    prim::draw_line_logged(screen, 1, 0, 3, 0, 3, 15, 4, prim::kReplace);
    textlog::release_mute();
    EXPECT_EQ(text_of(surface(screen).shown), "BD");
}

}  // namespace
