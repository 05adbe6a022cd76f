#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/core/panic.h"
#include "ks1/display/menu.h"
#include "ks1/display/pointer.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/prompt_game.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using engine::input::Key;
using engine::input::MouseEvent;
using ks1::GroundGame;
namespace menu = ks1::menu;
namespace state = ks1::state;

std::uint32_t ds(const GroundGame& g, std::uint16_t at, unsigned w) {
    return state::peek_ds(g, at, w);
}

// A host whose pointer stands where the test puts it.
class PointerHost : public kit::FakeHost {
public:
    engine::PointerState at;
    std::vector<std::pair<std::int16_t, std::int16_t>> moved;
    engine::PointerState pointer() override { return at; }
    void set_pointer(std::int16_t x, std::int16_t y) override { moved.emplace_back(x, y); }
};

GroundGame pointer_game(const kit::DsImage& image) {
    return state::new_game(
        image.image(), kit::PartyBlockBuilder().block(), std::make_unique<PointerHost>(),
        std::make_unique<engine::VirtualClock>(0), std::make_unique<kit::FakeFiles>());
}

PointerHost& pointer_host(GroundGame& g) {
    return static_cast<PointerHost&>(*g.host);
}

TEST(ScanCodes, TranslateToThe1990KeyValues) {
    kit::DsImage image;
    image.byte(0x504D + 0x1E, 'a').byte(0x504D + 0x39, ' ');
    GroundGame g = ground_test::make_game(image.image());
    const std::pair<std::uint8_t, std::uint16_t> cases[] = {
        {1, 27},  {14, 14}, {28, 13}, {71, 7},     {72, 1},     {73, 5},
        {74, 45}, {75, 3},  {77, 4},  {78, 43},    {79, 8},     {80, 2},
        {81, 6},  {70, 0},  {76, 0},  {0x1E, 'a'}, {0x39, ' '}, {0x3B, 0},
    };
    for (const auto& [scan, value] : cases)
        EXPECT_EQ(menu::translate_scan_code(g, scan), value) << int{scan};
}

TEST(ScanCodes, FeedingSetsTheKeyByteAndReleasesOnlyHeldKeys) {
    struct Case {
        std::uint8_t before, scan, after;
    };
    const Case cases[] = {
        {0, 0x1E, 0x1E},     // a letter
        {0x1E, 0x9E, 0x1E},  // its release leaves it
        {0x48, 0xC8, 0},     // releasing a held arrow clears it
        {0xC8, 0x9E, 0},     // bit 7 is ignored in the held test
        {0x1E, 0x1D, 0x1E},  // Ctrl changes no key byte
        {0x1E, 0x46, 0x1E},  // nor Scroll Lock
        {0x48, 0x80, 0x80},  // 0x80 is no release
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{:#x} then {:#x}", c.before, c.scan));
        GroundGame g = ground_test::make_game();
        state::poke_ds_byte(g, state::kKeyByte, c.before);
        menu::feed_scan_code(g, c.scan);
        EXPECT_EQ(ds(g, state::kKeyByte, 1), c.after);
        EXPECT_EQ(ds(g, state::kRawKey, 1), c.scan);
        EXPECT_EQ(ds(g, state::kKeyToggle, 1), 0x10u);
        menu::feed_scan_code(g, c.scan);
        EXPECT_EQ(ds(g, state::kKeyToggle, 1), 0u);
    }
}

TEST(ClickButton, APromptsMouseOptionFedThroughThePollHitsItsButton) {
    kit::DsImage image;
    // The Bank button (key 204) at rows 20..24, columns 100..139 of the starport table.
    kit::button(image, ks1::lists::kStarportButtons, 20, 100, 5, 40, 204);
    GroundGame g = ground_test::make_game(image.image());
    const engine::play::Decision d = ks1::lists::starport_prompt(g, 0xFF, 0);
    const auto bank = std::ranges::find(d.options, "cmd:bank", &engine::play::DecisionOption::id);
    ASSERT_NE(bank, d.options.end());
    ASSERT_FALSE(bank->input.empty());
    state::feed_event(g, bank->input[0]);
    menu::click_button(g, ks1::lists::kStarportButtons, 64);
    EXPECT_EQ(ds(g, state::kKeyByte, 1), 204u);
    EXPECT_EQ(ds(g, ks1::offices::kClickLatch, 1), 1u);
}

TEST(ClickButton, TestsRowsAgainstWordsZeroAndFourAndColumnsAgainstTwoAndSix) {
    struct Case {
        std::int16_t row, col;
        std::uint8_t key;
    };
    // A button at rows 20..24, columns 10..19 (key 0x1E); one of width 0; then a record with key
    // 0 that ends the table before a button that would hit everywhere.
    const Case cases[] = {{20, 10, 0x1E}, {24, 19, 0x1E}, {25, 10, 0}, {20, 20, 0},
                          {10, 20, 0},    {60, 60, 0},    {19, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("row {} col {}", c.row, c.col));
        kit::DsImage image;
        kit::button(image, 0x0200, 20, 10, 5, 10, 0x1E);
        kit::button(image, 0x0209, 60, 60, 5, 0, 0x2E);
        kit::button(image, 0x0212, 0, 0, 1, 1, 0);
        kit::button(image, 0x021B, -100, -100, 500, 500, 0x30);
        image.byte(state::kKeyByte, 0x6E).word(0x7008, c.row).word(0x700A, c.col);
        GroundGame g = ground_test::make_game(image.image());
        menu::click_button(g, 0x0200, 0x1C71);
        EXPECT_EQ(ds(g, state::kKeyByte, 1), c.key == 0 ? 0x6Eu : c.key);
    }
}

TEST(ReadMouse, KeepsThePointerOutOfTheLowerLeftArea) {
    struct Case {
        std::int16_t prev_y, x, y, want_x, want_y;
        bool moved;
    };
    const Case cases[] = {
        {40, 100, 50, 100, 46, true},   // from above
        {50, 100, 60, 193, 60, true},   // from the right
        {40, 193, 50, 193, 50, false},  // x 193 is outside the area
        {40, 100, 46, 100, 46, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("({}, {})", c.x, c.y));
        kit::DsImage image;
        image.word(0x7012, 1).word(0x6FFE, static_cast<std::uint16_t>(c.prev_y));
        GroundGame g = pointer_game(image);
        pointer_host(g).at = {3, c.x, c.y};
        menu::read_mouse(g);
        EXPECT_EQ(ds(g, 0x6FFC, 2), static_cast<std::uint16_t>(c.want_x));
        EXPECT_EQ(ds(g, 0x6FFE, 2), static_cast<std::uint16_t>(c.want_y));
        EXPECT_EQ(ds(g, 0x6FF8, 2), 3u);
        EXPECT_EQ(pointer_host(g).moved.size(), c.moved ? 1u : 0u);
    }
}

TEST(WaitKey, AnswersAListClickByItsRowClass) {
    struct Case {
        std::int16_t y;
        std::uint16_t value;
        std::uint16_t row;
    };
    const Case cases[] = {{9, 5, 0xFFFF}, {10, 5000, 10}, {190, 5000, 190}, {191, 6, 0xFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        kit::DsImage image;
        image.byte(0x6E2D, 1);
        GroundGame g = pointer_game(image);
        pointer_host(g).at = {0, 50, c.y};
        pointer_host(g).events.push_back(MouseEvent{2, 1, 50, c.y});
        EXPECT_EQ(menu::wait_key(g), c.value);
        EXPECT_EQ(ds(g, 0x6E0C, 2), c.row);
        EXPECT_EQ(ds(g, state::kKeyByte, 1), 0x6Eu);  // left as it is
    }
}

TEST(WaitKey, AMissedClickIsKey2CAndKeysWithoutValueAreSkipped) {
    for (const std::uint8_t set : {0, 1}) {
        SCOPED_TRACE(int{set});
        kit::DsImage image;
        image.byte(0x6E2C, set).byte(0x504D + 0x2C, 'z');
        GroundGame g = ground_test::make_game(image.image());
        ground_test::host_of(g).events.push_back(MouseEvent{2, 1, 300, 150});
        EXPECT_EQ(menu::wait_key(g), set == 0 ? 'z' : 0x2C);
        EXPECT_EQ(ds(g, state::kKeyByte, 1), 0u);
    }
    GroundGame g = ground_test::make_game();
    // Keypad 5 has no value: the wait goes on to Enter.
    ground_test::host_of(g).events = {Key{0x14C}, Key{13}};
    EXPECT_EQ(menu::wait_key(g), 13);
}

// Under an agent, a key the menu's wait does not take is dropped and the wait asks again, so
// the next answer is read instead of the same key for ever.
TEST(KeyWaits, AnUntakenKeyAsksTheAgentAgain) {
    GroundGame g = ground_test::make_game();
    kit::FakeHost& host = ground_test::host_of(g);
    host.agent = true;
    host.decisions = true;
    // The idle event ends the first poll with the space bar in the key byte.
    host.events = {Key{0x20}, engine::input::Idle{}, Key{13}};
    EXPECT_EQ(menu::wait_key(g), 13);
    ASSERT_EQ(host.presented.size(), 2u);
    EXPECT_EQ(host.presented[1].context.routine, "161EE");
}

TEST(KeyWaits, RaiseTheirPromptsOnlyWhenADecisionIsDue) {
    struct Case {
        const char* routine;
        bool decisions;
        bool space_bar;              // the key table gives the space bar a character
        std::uint16_t continue_key;  // what Continue presses
    };
    // The menu's key wait takes only keys the table gives a character (Enter always): without
    // one for the space bar, Continue is Enter.
    for (const Case& c : {Case{"161EE", true, true, 0x20}, Case{"161EE", true, false, 0x0D},
                          Case{"D2C3", true, false, 0x20}, Case{"161EE", false, false, 0}}) {
        SCOPED_TRACE(c.routine);
        GroundGame g = ground_test::make_game();
        if (c.space_bar) state::poke_ds_byte(g, state::kKeyChars + 0x39, ' ');
        kit::FakeHost& host = ground_test::host_of(g);
        host.decisions = c.decisions;
        host.events.push_back(Key{13});
        if (std::string_view(c.routine) == "161EE")
            menu::wait_key(g);
        else
            EXPECT_EQ(ks1::offices::wait_for_key(g), 28);
        ASSERT_EQ(host.presented.size(), c.decisions ? 1u : 0u);
        if (!c.decisions) continue;
        const engine::play::Decision& d = host.presented[0];
        EXPECT_EQ(d.context.program, "t");
        EXPECT_EQ(d.context.routine, c.routine);
        EXPECT_EQ(d.kind, 5);
        ASSERT_EQ(d.options.size(), 2u);
        EXPECT_EQ(d.options[0].id, "continue");
        EXPECT_EQ(d.options[0].label, "Continue");
        EXPECT_EQ(d.options[0].input, (engine::play::Events{Key{c.continue_key}}));
        EXPECT_EQ(d.options[1].id, "back");
        EXPECT_EQ(d.options[1].label, "Back");
        EXPECT_EQ(d.options[1].input, (engine::play::Events{Key{0x1B}}));
    }
}

// The screen services run on a bare machine: a stage reaches them only through the hooks it sets.
struct HookLog {
    std::vector<std::string> calls;
    std::uint32_t polls = 0;
};
HookLog* hook_log = nullptr;

ks1::Machine hooked_machine() {
    ks1::Machine m;
    m.memory.ds = ks1::state::make_ds(kit::DsImage().word(ks1::offices::kMousePresent, 1).image());
    m.host = std::make_unique<kit::FakeHost>();
    m.clock = std::make_unique<engine::VirtualClock>(0);
    m.files = std::make_unique<kit::FakeFiles>();
    m.mode = 0;  // an interactive screen: the pointer marks its draws without pixels
    m.hooks.open_draw = [](ks1::Machine&, std::string_view r) {
        hook_log->calls.push_back(fmt::format("open {}", r));
    };
    m.hooks.close_draw = [](ks1::Machine&, std::string_view r) {
        hook_log->calls.push_back(fmt::format("close {}", r));
    };
    m.hooks.poll_input = [](ks1::Machine& machine) {
        // The key arrives at the third poll.
        if (++hook_log->polls == 3) state::poke_ds_byte(machine, ks1::dseg::kKeyByte, 0x1C);
    };
    m.hooks.key_prompt = [](ks1::Machine&, std::string_view r, std::uint16_t key) {
        hook_log->calls.push_back(fmt::format("prompt {} {:#x}", r, key));
    };
    m.hooks.clear_key_for_wait = [](ks1::Machine& machine) {
        hook_log->calls.push_back("clear");
        state::poke_ds_byte(machine, ks1::dseg::kKeyByte, 0);
    };
    return m;
}

TEST(StageHooks, KeyWaitOnABareMachineGoesThroughTheHooks) {
    HookLog log;
    hook_log = &log;
    ks1::Machine m = hooked_machine();
    state::poke_ds_byte(m, ks1::offices::kClickLatch, 1);
    state::poke_ds_byte(m, ks1::dseg::kKeyByte, 0x39);  // a key from before the wait: cleared
    EXPECT_EQ(ks1::offices::wait_for_key(m), 0x1C);
    EXPECT_EQ(log.polls, 3u);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"prompt D2C3 0x20", "clear", "open cursor_show",
                                                   "close cursor_show", "open cursor_hide",
                                                   "close cursor_hide"}));
    EXPECT_EQ(state::peek_ds(m, ks1::dseg::kKeyByte, 1), 0u);
    EXPECT_EQ(state::peek_ds(m, ks1::offices::kClickLatch, 1), 0u);
    hook_log = nullptr;
}

TEST(StageHooks, AMachineWithoutAStageFailsLoudly) {
    ks1::Machine m;
    EXPECT_THROW(state::poll_machine_input(m), engine::Panic);
    EXPECT_THROW(state::close_draw(m, "x"), engine::Panic);
    EXPECT_THROW(state::raise_key_prompt(m, "x"), engine::Panic);
    EXPECT_THROW(state::clear_key_for_wait(m), engine::Panic);
}

}  // namespace
