// The Log tab's rows over synthetic combat-log entries: glyph groups read in screen order with
// the 3-pixel join, the log's own byte map, names picked out at word boundaries and the mark on
// the first row of a round line.

#include "app/ovrel/log_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/ground.h"

namespace {

using app::ovrel::LogRow;
using app::ovrel::LogSegment;
using app::ovrel::PageFont;

engine::textlog::TextRun glyph(std::uint8_t code, std::int64_t x, std::int64_t y = 170,
                               std::uint8_t width = 8) {
    engine::textlog::TextRun run;
    run.text.push_back(code);
    run.x = x;
    run.y = y;
    run.ink_width = width;
    return run;
}

app::combat_log::Entry glyphs(std::vector<engine::textlog::TextRun> runs) {
    app::combat_log::Entry e;
    e.glyphs = std::move(runs);
    return e;
}

app::combat_log::Entry text(std::string t) {
    return {1, std::move(t)};
}

ks1::scene::Scene party_scene(std::uint8_t mask, const std::vector<std::string>& names) {
    kit::PartyBlockBuilder b;
    b.byte(0, mask);
    for (std::size_t s = 0; s < names.size(); ++s)
        for (std::size_t i = 0; i < names[s].size(); ++i)
            b.member_byte(unsigned(s), i, std::uint8_t(names[s][i]));
    ks1::scene::Scene scene(ks1::scene::ScreenKind::Ground);
    scene.party = b.block();
    return scene;
}

TEST(OvrelLogLines, GlyphGroupsJoinWithinThreePixels) {
    const struct {
        std::vector<engine::textlog::TextRun> runs;
        std::string line;
    } cases[] = {
        {{glyph('A', 10), glyph('B', 21)}, "AB"},
        {{glyph('A', 10), glyph('B', 22)}, "A B"},
        // Screen order: by y, then by x, whatever the drawing order; only x decides a blank.
        {{glyph('C', 5, 180), glyph('B', 18), glyph('A', 10)}, "ABC"},
        {{glyph('C', 40, 180), glyph('B', 18), glyph('A', 10)}, "AB C"},
        {{glyph(0xB3, 0), glyph(0xD3, 8), glyph(0xAF, 16), glyph(0xB0, 24), glyph(0xD9, 32)},
         "33/09"},
        // Brackets, underscore, braces and bar show nothing; their gaps still count.
        {{glyph('[', 0), glyph('_', 8), glyph('{', 16), glyph('|', 24), glyph('}', 32),
          glyph(']', 40), glyph('a', 48)},
         "a"},
        {{glyph('x', 0), engine::textlog::TextRun{}}, "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(app::ovrel::entry_line(glyphs(c.runs)), c.line);
    EXPECT_EQ(app::ovrel::entry_line(text("Fired.")), "Fired.");
}

TEST(OvrelLogLines, NamesAtWordBoundaries) {
    const auto scene = party_scene(0b10111, {"Ann", "X", "Bo", "Cy", "Dee"});
    app::combat_log::CombatLog log;
    log.entries = {text("Ann hits Annette and Bo."), text("X runs; Dee waits for Ann2 and Cy")};
    const std::vector<LogRow> expected = {
        {false, {{"Ann", 1}, {" hits Annette and ", 0}, {"Bo", 3}, {".", 0}}},
        {false, {{"X runs; ", 0}, {"Dee", 5}, {" waits for Ann2 and Cy", 0}}},
    };
    EXPECT_EQ(app::ovrel::screen_text_lines(scene, log, PageFont()), expected)
        << "slot 3 (Cy) is absent; a one-letter name is never picked out";
}

TEST(OvrelLogLines, RoundLinesMarkTheirFirstRow) {
    const auto scene = party_scene(0, {});
    app::combat_log::CombatLog log;
    EXPECT_TRUE(app::ovrel::screen_text_lines(scene, log, PageFont()).empty());
    const std::string round = "Round 3: " + std::string(50, 'r');  // 59 characters, 52 a row
    log.entries = {text(round), text("Encounter!"), text("Encounter! again"), text("Rounds")};
    const auto rows = app::ovrel::screen_text_lines(scene, log, PageFont());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_TRUE(rows[0].marked);
    EXPECT_FALSE(rows[1].marked);
    EXPECT_EQ(rows[0].segments[0].text + rows[1].segments[0].text,
              "Round 3:" + std::string(50, 'r'));
    EXPECT_TRUE(rows[2].marked);
    EXPECT_FALSE(rows[3].marked);
    EXPECT_FALSE(rows[4].marked);
}

}  // namespace
