/*
 * Checks how drawing characters on a screen is recorded as text runs, each with its cell, its
 * colours and the pixels from before and after the draw. A surface attached to the screen holds
 * two lists: runs drawn since the last capture, and runs still visible. Drawing fills both, while
 * reading a page takes the drawn list and copies the visible runs of that page. The fixture tests
 * use a ready screen and font; the plain ones that need recording switch it on with a scoped
 * TextLogOn. The later tests cover limits, saving and restoring, font records and reset.
 */
#include "engine/present/textlog.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/present/prim.h"
#include "tests/kit/screen.h"

namespace present_textlog_test {

namespace {

namespace fb = engine::fb;
namespace textlog = engine::textlog;
namespace prim = engine::prim;
using kit::run_at;
using kit::text_of;

using TextLogCapture = kit::LoggedScreenTest;
using TextLogLimits = kit::LoggedScreenTest;
using TextLogRecord = kit::LoggedScreenTest;
using TextLogReset = kit::LoggedScreenTest;
using TextLogSaved = kit::LoggedScreenTest;

const auto kDac = engine::pal::default_dac();

TEST(TextLogSwitch, OffRecordsNothingAndCapturesEmpty) {
    kit::TestFont font;
    auto screen = fb::new_screen();
    screen.palette[2] = 0x3F;
    font.print(screen, 0, "Hi", 10, 10, 15);
    EXPECT_EQ(screen.text.get(), nullptr);
    const textlog::PageText text = textlog::page_text(screen, 3);
    // Page 3 was asked for and palette entry 2 was changed, yet the result equals a default
    // PageText: with the log off, neither is taken over from the call or the screen.
    EXPECT_EQ(text, textlog::PageText{});
    EXPECT_EQ(text.palette, engine::pal::kDefaultRegisters);
    EXPECT_FALSE(textlog::export_surface(screen).has_value());
    // Capturing still works with the log off, but it leaves no text behind for a later lookup by
    // frame.
    fb::capture_page(screen, 0, kDac);
    EXPECT_FALSE(textlog::log_cell().last_capture.has_value());
}

TEST(TextLogSwitch, OffAndOnForgetsEverySurface) {
    kit::TestFont font;
    auto one = fb::new_screen(), two = fb::new_screen();
    // The counter is shared by the whole process, so the checks below compare with this starting
    // value and not with fixed numbers.
    const std::uint64_t generation = textlog::surface_count_slot();
    {
        kit::TextLogOn on;
        font.print(one, 0, "AB", 0, 0, 15);
        font.print(two, 1, "CD", 0, 0, 15);
        ASSERT_EQ(kit::text_surface(one).drawn.size(), 2u);
    }
    // The scope switched the log on and off, which gives +2; switching it on again below gives +3.
    // The two surfaces filled in between add nothing.
    EXPECT_EQ(textlog::surface_count_slot(), generation + 2);
    kit::TextLogOn on;
    EXPECT_EQ(textlog::surface_count_slot(), generation + 3);
    EXPECT_TRUE(textlog::page_text(one, 0).drawn.empty());
    // This surface still held "CD" from the first scope. The draw must start it afresh and not
    // append, so both lists read "E".
    font.draw(two, 1, 'E', 0, 16, 15);
    EXPECT_EQ(text_of(kit::text_surface(two).drawn), "E");
    EXPECT_EQ(text_of(kit::text_surface(two).shown), "E");
}

TEST_F(TextLogRecord, RunTakesTheCellAndItsPixels) {
    // Marks 'g' as a lowered letter for the height cases further down; the 'A' drawn first is not
    // affected.
    font.lowered['g'] = 1;
    prim::fill_rect(screen, 1, 0, 0, 0, 40, 64, 2, prim::kReplace);
    // The arguments are page, code, y, x and colour, then the shadow switch and its colour, so the
    // cell starts at row 20, column 16.
    font.draw(screen, 0, 'A', 20, 16, 12, true, 3);

    const textlog::TextSurface& s = kit::text_surface(screen);
    ASSERT_EQ(s.drawn.size(), 1u);
    const textlog::TextRun& run = s.drawn[0];
    EXPECT_EQ(run.text, engine::Bytes{'A'});
    EXPECT_EQ(run.page, 0u);
    EXPECT_EQ(run.x, 16);
    EXPECT_EQ(run.y, 20);
    EXPECT_EQ(run.width, 9);   // advance + shadow
    EXPECT_EQ(run.height, 9);  // 8 | shadow
    EXPECT_EQ(run.colour, 12);
    EXPECT_EQ(run.shadow, std::optional<std::uint8_t>(3));
    EXPECT_EQ(run.ink_width, 8);
    EXPECT_EQ(run.font, font.record().font);
    // The fill covers rows 0 to 39 and columns 0 to 63, so the whole 9 by 9 cell, shadow included,
    // lay on colour 2: 81 bytes of it.
    EXPECT_EQ(run.before, engine::Bytes(81, 2));
    ASSERT_EQ(run.after.size(), 81u);
    for (int r = 0; r < 9; ++r)
        for (int c = 0; c < 9; ++c)
            EXPECT_EQ(run.after[r * 9 + c], kit::peek_pixel(screen, 0, 20 + r, 16 + c));
    EXPECT_EQ(s.shown, s.drawn);
    // A run costs 120 fixed bytes, one for its single character and 81 for each of its two images,
    // 283 in total. Both lists are charged that much, so churn is 566, while the run count goes up
    // by one and not two.
    const std::uint64_t cost = 120 + 1 + 81 + 81;
    EXPECT_EQ(s.drawn_bytes, cost);
    EXPECT_EQ(s.shown_bytes, cost);
    EXPECT_EQ(s.runs, 1u);
    EXPECT_EQ(s.churn, 2 * cost);

    // Heights: lowered, the alternative digits, both bits OR-ed with the shadow; cut at row 200.
    struct Case {
        std::uint32_t code;
        int y;
        bool shadow;
        int height;
    };
    // Worked out: a lowered 'g' is 8 | 2 = 10 rows, or 11 with the shadow bit; 210 is 8 | 4 = 12,
    // and 217 with shadow is 13. 'A' at row 196 has 200 - 196 = 4 rows left, and the 11 rows of
    // 'g' at row 195 are cut to 5.
    const Case cases[] = {{'g', 0, false, 10}, {'g', 0, true, 11},   {210, 0, false, 12},
                          {217, 0, true, 13},  {'A', 196, false, 4}, {'g', 195, true, 5}};
    for (const auto& c : cases) {
        auto other = fb::new_screen();
        font.draw(other, 2, c.code, c.y, 100, 7, c.shadow, 1);
        const textlog::TextRun& r = kit::text_surface(other).drawn.at(0);
        EXPECT_EQ(r.height, c.height) << c.code << " " << c.y;
        // The cut applies to the stored images too: the shadowed 'g' at row 195 keeps 9 * 5 = 45
        // bytes.
        EXPECT_EQ(r.before.size(), std::size_t{r.width} * r.height) << c.code;
        EXPECT_EQ(r.lowered, c.code == 'g');
    }
}

TEST_F(TextLogRecord, OffScreenCellsKeepNoPixelsAndStayOutOfShown) {
    font.advance['z'] = 0;
    // Four of the eight columns are on screen. That is enough for the run to keep images of the
    // full 8 by 8 cell and to count as shown.
    font.draw(screen, 0, 'A', 10, 316, 15);  // partly on screen
    font.draw(screen, 0, 'B', 10, 320, 15);
    font.draw(screen, 0, 'C', -8, 10, 15);
    font.draw(screen, 0, 'z', 30, 10, 15);  // no glyph width
    // Unlike 'z', which has a table entry with advance 0 and still leaves a run in the drawn list,
    // a code beyond the 256 entries leaves no run at all.
    font.draw(screen, 0, 300, 30, 10, 15);  // no such code
    const textlog::TextSurface& s = kit::text_surface(screen);
    EXPECT_EQ(text_of(s.drawn), "ABCz");
    EXPECT_EQ(text_of(s.shown), "A");
    for (const auto& run : s.drawn)
        EXPECT_EQ(run.before.empty() && run.after.empty(), run.text[0] != 'A') << run.text[0];
    EXPECT_EQ(s.drawn[1].width, 8);
    // 'A' costs 249 with its two 64-byte images; the other three cost 121 each because they hold
    // no pixels.
    EXPECT_EQ(s.drawn_bytes, (120 + 1 + 128) + 3 * 121u);
}

TEST_F(TextLogRecord, OverdrawReplacesAndKeepsTheFirstBackground) {
    prim::fill_rect(screen, 1, 0, 0, 0, 30, 40, 2, prim::kReplace);
    font.draw(screen, 0, 'A', 10, 8, 14);
    font.draw(screen, 0, 'B', 10, 8, 9);
    const textlog::TextSurface& s = kit::text_surface(screen);
    EXPECT_EQ(text_of(s.drawn), "B");
    ASSERT_EQ(text_of(s.shown), "B");
    // B's glyph lies over A's, yet its background is the fill under A.
    EXPECT_EQ(s.shown[0].before, engine::Bytes(64, 2));
    EXPECT_EQ(s.shown_bytes, textlog::run_cost(s.shown[0]));

    // A wider run at the same place makes the new cell as wide.
    font.advance['i'] = 3;
    // The 'i' advances by just 3 columns but replaces a run 8 columns wide, so its cell stays 8
    // wide and still covers the columns 3 to 7 that 'B' occupied.
    font.draw(screen, 0, 'i', 10, 8, 9);
    EXPECT_EQ(s.shown.at(0).width, 8);
}

// Cells redrawn again and again without a capture: the shown list holds each cell's latest
// run, in the order they were drawn, with its byte total, on every reading. Every other round
// is drawn as one batch, so the places of replaced runs stay vacant from character to
// character until the list is settled.
TEST_F(TextLogRecord, RedrawnCellsKeepShownInDrawingOrder) {
    const std::int64_t xs[] = {0, 8, 16, 24, 32};
    std::vector<std::pair<std::int64_t, char>> model;  // x and character, oldest first
    // Draws on the screen and repeats the effect in the model: the entry for that x is dropped and
    // a new one appended, so a redrawn cell moves to the end of the list.
    auto draw = [&](std::size_t cell, char c) {
        font.draw(screen, 0, static_cast<std::uint8_t>(c), 10, xs[cell], 15);
        std::erase_if(model, [&](const auto& m) { return m.first == xs[cell]; });
        model.emplace_back(xs[cell], c);
    };
    for (std::size_t cell = 0; cell < 5; ++cell) draw(cell, static_cast<char>('A' + cell));
    // Cell 0 comes twice in a row, which replaces the newest run, and cell 1 comes first and last,
    // which replaces a run made earlier in the same batch. By last occurrence the cells end up as
    // 3, 0, 4, 2, 1, so round 0 reads "daecb".
    const std::size_t order[] = {1, 3, 0, 0, 4, 2, 1};
    for (int round = 0; round < 12; ++round) {
        std::optional<textlog::RecordingBatch> batch;
        if (round % 2 == 1) batch.emplace(screen);
        for (const std::size_t cell : order)
            draw(cell, static_cast<char>('a' + (round + cell) % 26));
        // The batch has to end before the surface is read, since that settles the list. In even
        // rounds the optional is empty and this does nothing.
        batch.reset();
        const textlog::TextSurface& s = kit::text_surface(screen);
        std::string expected;
        for (const auto& [x, c] : model) expected += c;
        ASSERT_EQ(text_of(s.shown), expected) << round;
        // Adds up the cost of the runs that are really in the list, to catch a running total that
        // was not reduced when a run was replaced.
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < s.shown.size(); ++i) {
            EXPECT_EQ(s.shown[i].x, model[i].first) << round;
            EXPECT_EQ(s.shown[i].page, 0u);
            bytes += textlog::run_cost(s.shown[i]);
        }
        EXPECT_EQ(s.shown_bytes, bytes) << round;
        // Copies of the screen carry the same list.
        const fb::Framebuffer copy = screen;
        EXPECT_EQ(text_of(kit::text_surface(copy).shown), expected);
    }
    // After twelve rounds of seven draws there is still one run for each of the five cells, and
    // they all agree with the pixels on the screen.
    EXPECT_EQ(text_of(textlog::page_text(screen, 0).shown).size(), 5u);
}

TEST_F(TextLogRecord, ControlGlyphMarksTextDirtyAndLeavesIt) {
    font.glyphs[5] = {};
    font.glyphs[5][7] = 0xFF;  // an underline cursor
    font.draw(screen, 0, 'A', 10, 8, 14);
    font.draw(screen, 0, 5, 10, 8, 15);
    const textlog::TextSurface& s = kit::text_surface(screen);
    // The cursor shares the cell of 'A' but does not replace it, so both runs are kept.
    EXPECT_EQ(s.drawn.size(), 2u);
    ASSERT_NE(run_at(s.shown, 0, 8, 10), nullptr);
    EXPECT_TRUE(s.shown[0].dirty);
    EXPECT_EQ(s.shown[0].text[0], 'A');
    // A second cursor replaces the first, not the character.
    font.draw(screen, 0, 5, 10, 8, 15);
    EXPECT_EQ(text_of(s.shown), std::string("A\x05"));
    // A character replaces both runs at its cell, the one below the cursor too.
    font.draw(screen, 0, 'C', 0, 0, 15);
    // 'C' was drawn elsewhere first, so the list holds 'A', the cursor and 'C'. Removing the first
    // two must leave 'C' in place, with 'B' added after it.
    font.draw(screen, 0, 'B', 10, 8, 15);
    EXPECT_EQ(text_of(s.shown), "CB");
    EXPECT_EQ(text_of(s.drawn), "CB");
}

// A run installed from a saved surface may have no pixels at all; a character drawn at its
// cell replaces it with the rest.
TEST_F(TextLogSaved, ACharacterReplacesAnInstalledRunWithoutPixels) {
    font.draw(screen, 0, 'A', 10, 8, 14);
    font.draw(screen, 0, 'Z', 10, 40, 14);
    auto saved = *textlog::export_surface(screen);
    // Copies the run of 'A' so that page and position match its cell, then takes away the width
    // and both images. The import must accept such a run.
    textlog::TextRun empty = saved.shown[0];
    empty.text = {'E'};
    empty.width = 0;
    empty.before.clear();
    empty.after.clear();
    saved.shown.push_back(empty);
    saved.drawn.push_back(empty);
    ASSERT_TRUE(textlog::import_surface(screen, saved, {}).has_value());
    // The cell now has two runs, 'A' and the one without pixels. Both must go, although the second
    // has no area that the new character could overlap.
    font.draw(screen, 0, 'B', 10, 8, 15);
    const textlog::TextSurface& s = kit::text_surface(screen);
    EXPECT_EQ(text_of(s.shown), "ZB");
    EXPECT_EQ(text_of(s.drawn), "ZB");
}

TEST_F(TextLogLimits, TooManyRunsEmptyTheSurfaceUntilTheNextCapture) {
    // Column 400 is past the right edge of the screen, so these runs carry no pixels and reach the
    // limit on their number. Exactly 4096 still fit.
    for (int i = 0; i < 4096; ++i) font.draw(screen, 0, 'x', 0, 400, 15);
    ASSERT_EQ(kit::text_surface(screen).runs, 4096u);
    EXPECT_FALSE(kit::text_surface(screen).full);
    // Run number 4097 is not stored: it empties the surface and sets the full flag, and draws are
    // ignored from then on.
    font.draw(screen, 0, 'y', 0, 0, 15);
    const textlog::TextSurface& s = kit::text_surface(screen);
    EXPECT_TRUE(s.full);
    EXPECT_TRUE(s.drawn.empty());
    EXPECT_EQ(s.drawn_bytes + s.runs + s.churn, 0u);
    font.draw(screen, 0, 'z', 0, 0, 15);
    EXPECT_TRUE(s.drawn.empty());

    screen.palette[1] = 9;
    // Page 2 never had any text, but the overflow is still reported, because the flag belongs to
    // the whole surface. Page number and palette are filled in as usual, and the reading clears
    // the flag so that recording starts again with 'w'.
    const textlog::PageText text = textlog::page_text(screen, 2);
    EXPECT_TRUE(text.overflowed);
    EXPECT_TRUE(text.drawn.empty() && text.shown.empty());
    EXPECT_EQ(text.page, 2u);
    EXPECT_EQ(text.palette[1], 9);
    font.draw(screen, 0, 'w', 0, 0, 15);
    EXPECT_EQ(text_of(s.drawn), "w");
    EXPECT_FALSE(textlog::page_text(screen, 0).overflowed);
}

TEST_F(TextLogCapture, PageTextTakesDrawnAndCopiesShownOfThePage) {
    font.print(screen, 0, "ab", 0, 0, 15);
    font.print(screen, 1, "cd", 0, 0, 15);
    const fb::Frame frame = fb::capture_page(screen, 1, kDac);
    // The capture was of page 1, yet the drawn runs of page 0 are gone as well. The shown list
    // keeps the runs of both pages.
    EXPECT_TRUE(kit::text_surface(screen).drawn.empty());
    EXPECT_EQ(kit::text_surface(screen).drawn_bytes, 0u);
    EXPECT_EQ(text_of(kit::text_surface(screen).shown), "abcd");

    fb::Frame changed = frame;
    changed[100] ^= 1;
    // One flipped bit is enough for the frame not to match. The failed lookup also uses up the
    // stored text, which is why the unchanged frame finds nothing on the next line.
    EXPECT_FALSE(textlog::text_of_capture(changed).has_value());
    EXPECT_FALSE(textlog::text_of_capture(frame).has_value());  // handed out at most once

    font.draw(screen, 1, 'e', 20, 0, 15);
    const fb::Frame again = fb::capture_page(screen, 1, kDac);
    const auto text = textlog::text_of_capture(again);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text_of(text->drawn), "e");
    // The shown text is limited to page 1, so "ab" on page 0 is left out, while "cd" from before
    // the earlier capture is still there.
    EXPECT_EQ(text_of(text->shown), "cde");
    EXPECT_EQ(text->page, 1u);
    EXPECT_FALSE(textlog::text_of_capture(again).has_value());
}

// A capture right after another passes over the check of the shown runs: each change of the
// screen between them must still reach it. The reference is a copy of the screen (planes of
// their own), whose capture always checks.
TEST_F(TextLogCapture, ACaptureAfterAnotherSeesEveryChangeOfTheScreen) {
    const std::uint32_t under_a = fb::address(0, 2, 0);  // a plane byte inside the cell of 'a'
    struct Case {
        const char* name;
        // The lambdas below convert to this plain function pointer because they capture nothing,
        // so the address has to be passed in as an argument.
        void (*change)(fb::Framebuffer&, kit::TestFont&, std::uint32_t);
        const char* shown;
    };
    const Case cases[] = {
        {"nothing", [](fb::Framebuffer&, kit::TestFont&, std::uint32_t) {}, "abcd"},
        {"a byte through the planes",
         [](fb::Framebuffer& s, kit::TestFont&, std::uint32_t at) { s.planes[at] ^= 0xFF; }, "bcd"},
        {"a marked raw write",
         [](fb::Framebuffer& s, kit::TestFont&, std::uint32_t at) {
             s.planes.raw()[at] ^= 0xFF;
             s.planes.touch(at, 1);
         },
         "bcd"},
        {"a character drawn elsewhere",
         [](fb::Framebuffer& s, kit::TestFont& f, std::uint32_t) { f.draw(s, 0, 'e', 40, 0, 15); },
         "abcde"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        screen = fb::new_screen();
        font.print(screen, 0, "ab", 0, 0, 15);
        font.print(screen, 0, "cd", 20, 0, 15);
        (void)fb::capture_page(screen, 0, kDac);
        (void)fb::capture_page(screen, 0, kDac);  // the second of a pair finds the first's check
        c.change(screen, font, under_a);
        // The copy must be taken after the change and before either reading, because a reading
        // takes the drawn list away.
        fb::Framebuffer reference = screen;
        const textlog::PageText want = textlog::page_text(reference, 0);
        const textlog::PageText got = textlog::page_text(screen, 0);
        // The fixed string guards against both readings being wrong in the same way, which
        // comparing them with each other would not show.
        EXPECT_EQ(text_of(got.shown), c.shown);
        EXPECT_EQ(got.shown, want.shown);
        EXPECT_EQ(got.drawn, want.drawn);
    }
}

TEST_F(TextLogSaved, ExportImportCarriesRunsAndCapture) {
    font.print(screen, 0, "Go", 50, 50, 11);
    const fb::Frame frame = fb::capture_page(screen, 0, kDac);
    font.draw(screen, 0, 'X', 10, 318, 11);  // partly off screen
    font.draw(screen, 0, 'Y', 10, 330, 11);  // off screen: no images

    const auto saved = textlog::export_surface(screen);
    ASSERT_TRUE(saved.has_value());
    // "Go" left the drawn list with the capture, so just the two later characters remain. 'Y' lies
    // wholly off screen and is therefore missing from the shown list.
    EXPECT_EQ(text_of(saved->drawn), "XY");
    EXPECT_EQ(text_of(saved->shown), "GoX");
    ASSERT_TRUE(saved->capture.has_value());
    EXPECT_EQ(text_of(saved->capture->drawn), "Go");
    // In a saved surface the font id of a run is 0 and not the number given to the font when it
    // was registered.
    for (const auto* list : {&saved->drawn, &saved->shown, &saved->capture->shown})
        for (const auto& run : *list) EXPECT_EQ(run.font, 0u);
    EXPECT_EQ(saved->runs, 2u);

    auto restored = fb::new_screen();
    // Copies the planes alone. Assigning the whole screen would bring its text surface along, and
    // the import would prove nothing.
    restored.planes = screen.planes;
    // The frame goes in with the saved surface so that the restored capture can be looked up by
    // that same picture below.
    ASSERT_TRUE(textlog::import_surface(restored, saved, frame).has_value());
    const textlog::TextSurface& s = kit::text_surface(restored);
    EXPECT_EQ(s.drawn, saved->drawn);
    EXPECT_EQ(s.shown, saved->shown);
    EXPECT_EQ(s.drawn_bytes, kit::text_surface(screen).drawn_bytes);
    EXPECT_EQ(s.churn, kit::text_surface(screen).churn);
    const auto capture = textlog::text_of_capture(frame);
    ASSERT_TRUE(capture.has_value());
    EXPECT_EQ(*capture, *saved->capture);

    // Importing no surface is valid and removes the one that is there.
    ASSERT_TRUE(textlog::import_surface(restored, std::nullopt, {}).has_value());
    EXPECT_EQ(restored.text.get(), nullptr);
}

TEST_F(TextLogSaved, ImportRefusesMalformedRunsAndChangesNothing) {
    font.draw(screen, 0, 'Q', 0, 0, 15);
    // A copy and not a reference, as it must keep the state from before the refused imports.
    const textlog::TextSurface kept = kit::text_surface(screen);
    const auto good = textlog::export_surface(screen);

    auto bad = [&](auto&& change) {
        auto saved = *good;
        change(saved);
        return saved;
    };
    // The good run is 8 by 8 with 64 bytes in each image. Each case spoils one thing: an image of
    // 63 bytes, a page, height or width out of range, a width of 7 that would need 56 bytes, and
    // last a run inside the saved capture, which is checked like the others.
    const std::vector<textlog::SavedTextSurface> cases = {
        bad([](auto& s) { s.drawn[0].after.pop_back(); }),
        bad([](auto& s) { s.shown[0].page = 16; }),
        bad([](auto& s) { s.shown[0].height = 201; }),
        bad([](auto& s) { s.drawn[0].width = 321; }),
        bad([](auto& s) { s.drawn[0].width = 7; }),  // images no longer the cell's shape
        bad([](auto& s) {
            s.capture = textlog::PageText{};
            s.capture->shown.push_back(s.shown[0]);
            s.capture->shown[0].before.clear();
        }),
    };
    for (const auto& saved : cases) {
        const auto result = textlog::import_surface(screen, saved, {});
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error(), "play: invalid text surface");
        EXPECT_EQ(kit::text_surface(screen), kept);
    }
    {
        // With the log off a valid surface is accepted and nothing installed.
        textlog::set_enabled(false);
        auto other = fb::new_screen();
        EXPECT_TRUE(textlog::import_surface(other, good, {}).has_value());
        // The check does not depend on the switch: a malformed surface is refused even when
        // nothing would be installed.
        EXPECT_FALSE(textlog::import_surface(other, cases[0], {}).has_value());
        EXPECT_EQ(other.text.get(), nullptr);
        textlog::set_enabled(true);
    }
}

// A font's lowered flags are its class bytes that are not 0, whatever their value.
TEST(TextLogFonts, LoweredFlagsFollowEveryNonZeroByte) {
    kit::TextLogOn on;
    std::array<std::uint8_t, 256> lowered{}, widths{};
    for (std::size_t c = 0; c < 256; ++c) {
        // Multiples of 5 get 0. For the others, c * 37 is cut to a byte and cannot become 0,
        // because 37 is odd and c is below 256; 11 gives 407, stored as 151.
        lowered[c] = static_cast<std::uint8_t>(c % 5 == 0 ? 0 : c * 37);
        widths[c] = static_cast<std::uint8_t>(c);
    }
    // Values with just the top bit, with all bits but the top one and with all bits set, for flags
    // that may be worked out several bytes at a time.
    lowered[7] = 0x80;
    lowered[8] = 0x7F;
    lowered[9] = 0xFF;
    lowered[255] = 1;
    const std::array<std::uint8_t, 4> identity{};
    // The reference is kept on purpose: later registrations with the same pointer and length
    // update this record in place, and the checks below read them through it.
    const textlog::FontRecord& record =
        textlog::register_font({identity.data(), identity.size()}, lowered, widths);
    for (std::size_t c = 0; c < 256; ++c) {
        EXPECT_EQ(record.lowered[c], lowered[c] != 0) << c;
        EXPECT_EQ(record.widths[c], widths[c]) << c;
    }
    // Registering again takes the tables as they are now, also when they differ in one byte.
    lowered[9] = 0;
    widths[3] = 99;
    textlog::register_font({identity.data(), identity.size()}, lowered, widths);
    EXPECT_FALSE(record.lowered[9]);
    EXPECT_EQ(record.widths[3], 99);
    for (auto& b : lowered) b = b != 0;
    lowered[200] = 0;
    textlog::register_font({identity.data(), identity.size()}, lowered, widths);
    EXPECT_FALSE(record.lowered[200]);
    EXPECT_TRUE(record.lowered[201]);
}

TEST(TextLogFonts, IdsPerIdentityAndForgetting) {
    kit::TextLogOn on;
    kit::TestFont one, two;
    const std::uint64_t first = one.record().font;
    // Ids are handed out in sequence, so the second font gets the next one.
    EXPECT_EQ(two.record().font, first + 1);
    one.advance['A'] = 5;
    // A changed width table does not make a new font: the id stays, and the lookup below finds the
    // new width.
    EXPECT_EQ(one.record().font, first);
    EXPECT_EQ(textlog::font_of_glyphs(one.key()).widths['A'], 5);

    auto other_length = one.key();
    // The length is part of the key, so the same buffer with another length is an unknown image.
    other_length.length = 3;
    EXPECT_FALSE(textlog::font_of_image(other_length).has_value());
    // Forgetting goes by buffer: the font of this one is gone, and the other font stays
    // registered.
    textlog::forget_buffer(one.key().identity);
    EXPECT_FALSE(textlog::font_of_image(one.key()).has_value());
    EXPECT_TRUE(textlog::font_of_image(two.key()).has_value());
}

TEST_F(TextLogReset, RemovesTheSurfaceAndTheLastCapture) {
    font.draw(screen, 0, 'A', 0, 0, 15);
    // Puts a last capture in place. It is held outside the screen, so the reset has to clear it
    // separately from the surface.
    fb::capture_page(screen, 0, kDac);
    textlog::reset(screen);
    EXPECT_EQ(screen.text.get(), nullptr);
    EXPECT_FALSE(textlog::log_cell().last_capture.has_value());
}

}  // namespace

}  // namespace present_textlog_test
