/*
 * Checks the chargen window system: opening, painting, selecting and closing windows, and the
 * printing and drawing calls that work relative to them. Expected screens come from Paint, which
 * sets pixels itself instead of calling the window code, so a painting error cannot hide in both.
 * Window 0 is the base that closing and resetting return to, and the other slots are handed out by
 * open_window. Illegal calls end in the context's fatal sink, which most tests replace with one
 * that throws so that the message can be compared.
 */
#include <gtest/gtest.h>

#include "engine/present/fb.h"
#include "ks1/chargen/windows.h"
#include "tests/kit/screen.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

using cgtest::Cg;
using cgtest::FatalCall;

// An independent painter of the expected screens, pixel by pixel.
struct Paint {
    engine::fb::Framebuffer screen = engine::fb::new_screen();
    // Takes a height and width, while row and column below take both end positions inclusively,
    // hence their + 1.
    void rect(int row, int col, int h, int w, std::uint8_t colour) {
        for (int r = row; r < row + h; ++r)
            for (int c = col; c < col + w; ++c) kit::poke_pixel(screen, 0, r, c, colour);
    }
    void row(int r, int c0, int c1, std::uint8_t colour) { rect(r, c0, 1, c1 - c0 + 1, colour); }
    void column(int c, int r0, int r1, std::uint8_t colour) { rect(r0, c, r1 - r0 + 1, 1, colour); }
};

// The window shared by the style tests covers rows 20..59 and columns 30..89, clear of the screen
// edges, so paint outside it shows up as a difference.
constexpr int kRow = 20, kCol = 30, kH = 40, kW = 60;
constexpr std::uint8_t kBack = 5;

// Builds the screen a style should give. Styles 2 and 3 give up two rows and two columns to a
// shadow: the body covers rows 20..57 and columns 30..87, the shadow rows 58 and 59 and columns 88
// and 89.
Paint expected(std::uint16_t style) {
    Paint p;
    if (style < 2) {
        p.rect(kRow, kCol, kH, kW, kBack);
        if (style == 1) {  // frame in border word 0 = colour 0
            p.row(kRow, kCol, kCol + kW - 1, 0);
            p.row(kRow + kH - 1, kCol, kCol + kW - 1, 0);
            p.column(kCol, kRow, kRow + kH - 1, 0);
            p.column(kCol + kW - 1, kRow, kRow + kH - 1, 0);
        }
        return p;
    }
    // Border words 1, 0, 3.
    p.rect(kRow, kCol, kH - 2, kW - 2, kBack);
    p.row(kRow, kCol, kCol + kW - 3, 1);
    p.row(kRow + kH - 3, kCol, kCol + kW - 3, 1);
    p.column(kCol, kRow, kRow + kH - 3, 1);
    p.column(kCol + kW - 3, kRow, kRow + kH - 3, 1);
    p.row(kRow + kH - 2, kCol + 1, kCol + kW - 2, 0);
    p.row(kRow + kH - 1, kCol + 2, kCol + kW - 1, 0);
    // These columns must come after the shadow rows: they overlap at (58, 88) and (59, 89), where
    // colour 3 has to win over 0.
    p.column(kCol + kW - 2, kRow + 1, kRow + kH - 2, 3);
    p.column(kCol + kW - 1, kRow + 2, kRow + kH - 1, 3);
    if (style == 3) {  // a 12-row title bar with line top and bottom 0
        p.row(kRow + 11, kCol, kCol + kW - 3, 1);
        p.column(kCol, kRow, kRow + 11, 1);
        p.column(kCol + kW - 3, kRow, kRow + 11, 1);
        // Fills rows 21..30 between the frame lines in the frame's own colour, so the bar from row
        // 20 to 31 comes out solid.
        p.rect(kRow + 1, kCol + 1, 10, kW - 4, 1);
    }
    return p;
}

TEST(CgWindows, FourStylesPaintTheirGoldenScreensAndInnerAreas) {
    struct Case {
        std::uint16_t style;
        // The offset of the usable area inside the window, and its size. Style 2 loses one pixel
        // to the frame on each side and two to the shadow, so height 40 leaves 36. Style 3 loses
        // 12 more rows to the title bar: the area starts at row 13 and 24 rows remain.
        std::int16_t ins_row, ins_col, inner_h, inner_w;
    };
    for (const Case& c : {Case{0, 0, 0, kH, kW}, Case{1, 1, 1, kH - 2, kW - 2},
                          Case{2, 1, 1, kH - 4, kW - 4}, Case{3, 13, 1, kH - 16, kW - 4}}) {
        SCOPED_TRACE(c.style);
        Cg cg;
        cg->store_cursor(0);
        const std::uint16_t index = cg->open_window(kRow, kCol, kH, kW, 0, c.style, kBack);
        EXPECT_EQ(index, 1);
        EXPECT_EQ(cg->current_window(), 0) << "OPENWINDOW selects nothing";
        EXPECT_EQ(kit::screen_difference(cg->fb, expected(c.style).screen), "");
        const ks1::Win& w = cg->windows[1];
        EXPECT_EQ(w.ins_row, c.ins_row);
        EXPECT_EQ(w.ins_col, c.ins_col);
        EXPECT_EQ(w.inner_h, c.inner_h);
        EXPECT_EQ(w.inner_w, c.inner_w);
        // Only a borderless window becomes the message window; after the other styles it is still
        // 0.
        EXPECT_EQ(cg->message_window, c.style == 0 ? 1 : 0);
    }
}

// Window 0 counts towards the ten, so nine opens succeed with indices 1 to 9 and the next is
// fatal. After window 4 is closed, the following open gets index 4 again.
TEST(CgWindows, EleventhWindowIsFatalAndClosingFreesThatIndex) {
    Cg cg;
    // Without a throwing sink the fatal call would end the test process.
    cg->fatal_sink = cgtest::throwing_sink();
    for (std::uint16_t i = 1; i < 10; ++i) EXPECT_EQ(cg->open_window(0, 0, 4, 4, 0, 0, 1), i);
    try {
        cg->open_window(0, 0, 4, 4, 0, 0, 1);
        FAIL() << "no fatal";
    } catch (const FatalCall& f) {
        EXPECT_EQ(f.text, "OPENWINDOW: Maximum number of windows [10] already in use.");
    }
    cg->close_window(4);
    EXPECT_EQ(cg->open_window(0, 0, 4, 4, 0, 0, 1), 4);
}

TEST(CgWindows, BadStylesAndClosesGoToTheSink) {
    struct Case {
        const char* what;
        // Each call gets a fresh context, so no window but 0 is open when it runs. Index 12, past
        // the last slot, is reported in the same words as a free slot.
        std::function<void(ks1::CgContext&)> call;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"style 4", [](ks1::CgContext& c) { c.open_window(0, 0, 4, 4, 0, 4, 1); },
         "OPENWINDOW: Illegal border value [4]."},
        {"window 0", [](ks1::CgContext& c) { c.close_window(0); },
         "CLOSEWINDOW: You cannot close window number 0"},
        {"free window", [](ks1::CgContext& c) { c.close_window(3); },
         "CLOSEWINDOW: Attempt to close a non-open window [3]"},
        {"index 12", [](ks1::CgContext& c) { c.close_window(12); },
         "CLOSEWINDOW: Attempt to close a non-open window [12]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cg cg;
        cg->fatal_sink = cgtest::throwing_sink();
        try {
            c.call(*cg);
            ADD_FAILURE() << "no fatal";
        } catch (const FatalCall& f) {
            EXPECT_EQ(f.text, c.text);
        }
        EXPECT_FALSE(cg->windows[1].used) << "an illegal style leaves its slot free";
    }
}

// Keeps the default sink, so the statement has to run in a child process; the test checks its exit
// code and matches the message against its error output.
TEST(CgWindowsDeath, DefaultSinkEndsTheProcessWithCodeOne) {
    EXPECT_EXIT(
        {
            Cg cg;
            cg->close_window(0);
        },
        ::testing::ExitedWithCode(1), "CLOSEWINDOW: You cannot close window number 0");
}

TEST(CgWindows, CloseRepaintsOnlyRestoringWindowsAndSelectsWindowZero) {
    Cg cg;
    const std::uint16_t keep = cg->open_window(10, 16, 8, 16, 0, 0, 4);
    // The fifth argument, 1 here and 0 for the window above, asks for the area to be repainted on
    // closing.
    const std::uint16_t restore = cg->open_window(40, 16, 8, 16, 1, 0, 4);
    cg->store_cursor(restore);
    cg->set_cursor(3, 7);
    cg->close_window(restore);
    cg->close_window(keep);
    EXPECT_EQ(cg->current_window(), 0);
    EXPECT_EQ(cg->windows[restore].cur_row, 3) << "the cursor is stored on closing";
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 12, 20), 4) << "no restore: the pixels stay";
    // Colour 18: the dither of colours 1 and 2.
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 40, 16) + kit::peek_pixel(cg->fb, 0, 40, 17), 3);
}

// store_cursor saves the live cursor in the window being left and loads that of the window
// selected. Window 0 therefore keeps (1, 2) and w keeps (5, 6) through the switches below.
TEST(CgWindows, SelectingKeepsEachWindowsCursorAndCapsTheIndexAtNine) {
    Cg cg;
    const std::uint16_t w = cg->open_window(50, 60, 20, 40, 0, 1, 0);
    cg->set_cursor(1, 2);
    cg->store_cursor(w);
    // Style 1 has a one pixel frame, so the origin is (50 + 1, 60 + 1).
    EXPECT_EQ(cg->window_origin(), (ks1::CursorPos{51, 61}));
    EXPECT_EQ(cg->cursor(), (ks1::CursorPos{0, 0}));
    cg->set_cursor(5, 6);
    cg->store_cursor(0);
    EXPECT_EQ(cg->cursor(), (ks1::CursorPos{1, 2}));
    cg->store_cursor(12);
    // Index 12 is cut to 9 instead of being refused, unlike in close_window.
    EXPECT_EQ(cg->current_window(), 9);
    cg->store_cursor(w);
    EXPECT_EQ(cg->cursor(), (ks1::CursorPos{5, 6}));
    cg->reset_windows();
    EXPECT_EQ(cg->current_window(), 0);
    EXPECT_FALSE(cg->windows[w].used);
    EXPECT_EQ(cg->cursor(), (ks1::CursorPos{5, 6})) << "reset leaves the cursor";
}

TEST(CgWindows, PrintLogsTheTextAndAdvancesByGameByteWidths) {
    kit::CgDat dat = cgtest::plain_cg_dat();
    std::array<std::uint8_t, 256> advance{};
    advance.fill(8);
    advance['i'] = 0;
    // The width belongs to the game's single byte for é. Measuring the two UTF-8 bytes apart would
    // add 8 for each of them, where the test expects 5.
    advance[0xE9] = 5;
    dat.font_tables(advance, {});
    Cg cg(dat);
    cg->set_cursor(10, 20);
    cg->print("\xC3\xA9i");  // U+00E9 then a zero-width letter
    EXPECT_EQ(cg->cursor(), (ks1::CursorPos{10, 25})) << "é is one glyph of width 5";
    ASSERT_EQ(cg->texts.size(), 1u);
    EXPECT_EQ(std::get<engine::ShownText>(cg->texts[0]).text, "\xC3\xA9i");
    EXPECT_EQ(cg->text_width("\xC3\xA9\xC3\xA9"), 10);
}

TEST(CgWindows, OperationsOfTheScreenInterface) {
    Cg cg;
    cg->set_top(10);
    cg->set_bottom(6);
    // The row count is top minus bottom but at least 8: 10 - 6 and 10 - 12 both give 8, and 10 - 1
    // gives 9.
    EXPECT_EQ(cg->text_rows(), 8) << "a difference of 4 reads as 8";
    cg->set_bottom(12);
    EXPECT_EQ(cg->text_rows(), 8) << "a negative difference reads as 8";
    cg->set_bottom(2);
    EXPECT_EQ(cg->text_rows(), 8);
    cg->set_bottom(1);
    EXPECT_EQ(cg->text_rows(), 9);
    EXPECT_EQ(cg->line_width(), 160);
    // The hash is taken before the reserved calls and the draw of character -1, so a change to any
    // hashed state by one of them would show; the screen is compared separately.
    const std::string before = ks1::cg::state_hash(*cg);
    cg->reserved_23();
    cg->reserved_25();
    cg->reserved_29();
    cg->draw_char_at(-1, 0, 0);
    EXPECT_EQ(ks1::cg::state_hash(*cg), before);
    EXPECT_EQ(kit::screen_difference(cg->fb, engine::fb::new_screen()), "");
    cg->frame_rect(10, 10, 5, 6, 7);
    cg->fill_rect(30, 30, 2, 3, 0x1800 | 6);  // the high byte is the write mode: XOR
    // The second XOR covers row 30 only and cancels the first there, giving 0, while row 31 keeps
    // 6.
    cg->fill_rect(30, 30, 1, 3, 0x1800 | 6);
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 10, 15), 7);
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 14, 10), 7);
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 12, 12), 0) << "the outline only";
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 30, 31), 0);
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 31, 32), 6);
    cg->set_print_position(33, 44);
    EXPECT_EQ(cg->cursor(), (ks1::CursorPos{44, 33})) << "x is the column, y the row";
}

}  // namespace
