// The Ovrel page's tabs: names, strip, cycling, the lines of each tab with how many are shown,
// and the two published slots with their broken state.

#include "app/ovrel/tabs.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/ovrel/cards.h"
#include "engine/core/panic.h"
#include "tests/kit/ground.h"

namespace {

using app::ovrel::PageFont;
using app::ovrel::TabLines;
using app::ovrel::TabState;

TEST(OvrelTabs, NamesAndStrip) {
    EXPECT_EQ(
        app::ovrel::tab_names(app::ovrel::kStripPacked),
        (std::array<std::string, 7>{"Journal", "Log", "Characters", "Map", "Test", "Help", "Bug"}));
    // The argument packs one tab number per byte. 5 has no name and gives an empty string, while
    // 17 in the byte at bit 48 panics.
    EXPECT_EQ(app::ovrel::tab_names(0x0505050505050505)[3], "");
    EXPECT_EQ(app::ovrel::tab_names(0)[6], "Bug");
    EXPECT_THROW(app::ovrel::tab_names(std::uint64_t{17} << 48), engine::Panic);
    const auto rects = app::ovrel::tab_strip_rects();
    EXPECT_EQ(rects[0], (app::panels::PanelRect{4, 4, 42, 16}));
    // Fits seven tabs of the first one's width with gaps of 3: 4 + 6 * 45 + 42 = 316.
    EXPECT_EQ(rects[6].x + std::int32_t(rects[6].width), 316);
}

TEST(OvrelTabs, CyclingAcrossTheStrip) {
    // Several numbers can belong to one tab: 7 and 13 step as Characters does, forward to Map (3),
    // and 21 and 255 as Test does, forward to Help (1) or back to Map. Entering such a tab lands
    // on its first number, 4 or 16.
    const struct {
        std::uint8_t from;
        bool backward;
        std::uint8_t to;
    } cases[] = {{0, false, 2},  {2, true, 0},  {7, false, 3},  {3, true, 4},
                 {21, false, 1}, {1, true, 16}, {13, false, 3}, {255, true, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(app::ovrel::cycle_tab(c.from, c.backward), c.to) << int(c.from);
}

// The state holds pointers to the fixture's own journal and log, so a test can change those and
// the next call sees it.
struct Tabs : ::testing::Test {
    ks1::scene::Scene scene{ks1::scene::ScreenKind::Ground};
    app::journal::Journal journal;
    app::combat_log::CombatLog log;
    TabState state;
    const PageFont font;  // none: lines wrap at fixed widths

    void SetUp() override {
        kit::PartyBlockBuilder party;
        // Bits 0 and 4 mark the occupied slots; the two bytes written for each member spell the
        // names "Al" and "Ed".
        party.byte(0, 0b10001).member_byte(0, 0, 'A').member_byte(0, 1, 'l');
        party.member_byte(4, 0, 'E').member_byte(4, 1, 'd');
        scene.party = party.block();
        state.journal = &journal;
        state.log = &log;
    }
    // Only the tab changes between calls; whatever a test put into the state earlier, such as a
    // pending decision, stays in force.
    TabLines at(std::uint8_t tab) {
        state.tab = tab;
        return app::ovrel::tab_lines(scene, state, {}, font);
    }
};

TEST_F(Tabs, EachTabsLinesAndShownCount) {
    EXPECT_EQ(at(0), (TabLines{{}, 1}));
    EXPECT_EQ(at(3), (TabLines{{}, 1}));

    // Characters numbers start at 4, so 8 is slot 4. 12 lies past the last slot and must show the
    // same lines, while 5 is the empty slot 1.
    const TabLines slot4 = at(8);
    EXPECT_EQ(slot4.shown, 22u);
    ASSERT_FALSE(slot4.lines.empty());
    EXPECT_EQ(slot4.lines[0], (app::ovrel::PageTextLine{"Ed", 4, 64 + 5}));
    EXPECT_EQ(at(12), slot4);
    EXPECT_EQ(at(4).lines[0].text, "Al");
    EXPECT_EQ(at(5).lines, (std::vector<app::ovrel::PageTextLine>{
                               {"No Skyfarer in this slot on this screen.", 4, 0}}));

    const TabLines help = at(1);
    EXPECT_EQ(help.shown, 24u);
    EXPECT_EQ(help.lines, app::ovrel::layout_entries(app::ovrel::help_cards(scene, nullptr), font));
    // With a decision pending, the help tab lists its options, so the label "Walk" turns up as the
    // second line.
    engine::play::Decision pending;
    pending.options = {{"a", "Walk", {}, {}, true}};
    state.pending = &pending;
    EXPECT_EQ(at(1).lines[1].text, "Walk");

    const TabLines journal_lines = at(2);
    EXPECT_EQ(journal_lines.shown, 14u);
    EXPECT_EQ(journal_lines.lines.size(),
              app::ovrel::wrap_to_width(app::journal::visible_entries(journal), 312, font).size());

    // Without a font a line holds 52 characters, so 60 letters with no space to break at are cut
    // into 52 and 8.
    log.entries = {{1, "Al fires at the thug."}, {1, std::string(60, 'z')}};
    const TabLines log_lines = at(9);
    EXPECT_EQ(log_lines.shown, 24u);
    EXPECT_EQ(log_lines.lines,
              (std::vector<app::ovrel::PageTextLine>{{"Al fires at the thug.", 4, 0},
                                                     {std::string(52, 'z'), 4, 0},
                                                     {std::string(8, 'z'), 4, 0}}));

    // Sheet numbers start at tab 16, so 17 is the second sheet, "2 of 2". The sheet itself is
    // taken from the state, which is why resetting it below leads to the message.
    state.sheet_count = 2;
    state.sheet = app::ovrel::parse_test_sheet("# T1 Walking\n", "t1.md");
    EXPECT_EQ(at(17).lines.front(), (app::ovrel::PageTextLine{"T1 Walking  (2 of 2)", 4, 64}));
    EXPECT_EQ(at(17).shown, 22u);
    state.sheet.reset();
    EXPECT_EQ(at(40), (TabLines{{{"No such sheet.", 4, 0}}, 22}));
}

TEST(OvrelSlots, SeenMapAndScenarioError) {
    ks1::prompts::GroundSummary map;
    map.map = {1, 2, 3};
    map.rows = 1;
    map.row_size = 1;
    app::ovrel::publish_seen_map(map);
    EXPECT_EQ(app::ovrel::read_seen_map(), map);
    // The slot outlives the test, so publishing none also clears it for whatever runs next.
    app::ovrel::publish_seen_map(std::nullopt);
    EXPECT_FALSE(app::ovrel::read_seen_map());

    const struct {
        std::optional<std::string> text;
        std::optional<std::string> kept;
    } cases[] = {
        {"bad step 3", "bad step 3"}, {" word ", " word "},
        {"   ", std::nullopt},        {" \t\n\xE3\x80\x80", std::nullopt},  // ideographic space too
        {"", std::nullopt},           {std::nullopt, std::nullopt}};
    for (const auto& c : cases) {
        // An earlier text is published first, so that blank input is seen to clear the slot and
        // not merely to leave it empty. Text that is kept is not trimmed, as " word " shows.
        app::ovrel::publish_scenario_error("before");
        app::ovrel::publish_scenario_error(c.text);
        EXPECT_EQ(app::ovrel::published_scenario_error(), c.kept) << c.text.value_or("none");
        EXPECT_EQ(app::ovrel::error_line_offset(), c.kept ? 9 : 0);
    }
}

TEST(OvrelSlots, AHolderThatFailsBreaksTheSlot) {
    app::ovrel::PoisonSlot<std::string> slot;
    slot.update([](auto& v) { v = "kept"; });
    EXPECT_EQ(slot.read(), "kept");
    // The holder changes the value in place before it throws. The exception reaches the caller,
    // and the slot is marked broken so that "half" is never read.
    EXPECT_THROW(slot.update([](auto& v) {
        v = "half";
        throw std::runtime_error("holder failed");
    }),
                 std::runtime_error);
    EXPECT_TRUE(slot.broken());
    EXPECT_FALSE(slot.read()) << "a broken slot reads as none";
    // A later update does not mend the slot: it goes on reading as none.
    slot.update([](auto& v) { v = "dropped"; });
    EXPECT_FALSE(slot.read());
}

}  // namespace
