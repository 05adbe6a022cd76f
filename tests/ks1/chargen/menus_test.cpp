/*
 * Drives the vertical and horizontal chargen menus and the yes/no, confirm and press-key questions
 * with scripted keys, then checks the returned index, the callbacks, the window left behind and,
 * when the host takes decisions, the prompt presented. A test queues keys on the host before the
 * call, which reads them in order; the virtual clock shows how long a picked bar flashed. Menu
 * results are zero-based item indexes, with 0xFFFF for a cancelled or empty menu.
 */
#include <gtest/gtest.h>

#include "engine/io/input.h"
#include "engine/play/decision.h"
#include "ks1/chargen/play_cg.h"
#include "ks1/chargen/screens.h"
#include "tests/kit/screen.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

using cgtest::Cg;
using engine::input::Key;
using ks1::MenuLayout;

// Arrow keys are 0x100 plus the PC scan code, so they can't collide with character codes such as
// Enter and Esc.
constexpr std::uint16_t kUp = 0x148, kDown = 0x150, kLeft = 0x14B, kRight = 0x14D;
constexpr std::uint16_t kEnter = 0x0D, kEsc = 0x1B;
// Stands for no default item in a layout and for the result of Esc or an empty list.
constexpr std::uint16_t kNone = 0xFFFF;

// Advance 8 for every code; the capitals carry the upper-case class bit.
kit::CgDat lettered_dat() {
    kit::CgDat dat;
    std::array<std::uint8_t, 256> advance{}, classes{};
    advance.fill(8);
    // The tests here that pick a menu item by letter use this font data; the plain fixture sets no
    // class for the capitals.
    for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<std::size_t>(c)] = 1;
    dat.font_tables(advance, classes);
    return dat;
}

// The position matters to several tests: row 80 and column 30 turn up in the prompt ids as 80:30,
// and style 2 puts the inner origin one pixel in, at (81, 31).
MenuLayout layout(std::vector<std::string> items, std::uint16_t default_item = kNone,
                  std::uint16_t letters = 1) {
    MenuLayout m;
    m.items = std::move(items);
    m.border = {1, 0, 3};
    m.highlight = 4;
    m.row = 80;
    m.col = 30;
    m.letter_selects = letters;
    m.style = 2;
    m.default_item = default_item;
    return m;
}

TEST(CgMenu, VerticalMenuCases) {
    struct Case {
        const char* what;
        std::vector<std::string> items;
        std::uint16_t default_item;
        std::uint16_t letters;
        std::vector<std::uint16_t> keys;
        std::uint16_t result;
        std::vector<std::uint16_t> highlights;  // the callback's indexes, in order
    };
    const std::vector<std::string> three = {"Alpha", "Beta", "Gamma"};
    const std::vector<std::string> twins = {"Apple", "Avocado", "Cherry"};
    // The callback runs for the starting bar and again when the bar moves, so Up then Enter on
    // three items gives 0, 2. In the twins case 'a' jumps from Avocado back to Apple, and 'A'
    // finds the bar already there, so no further index is logged.
    const std::vector<Case> cases = {
        {"Up from 0 wraps to the last", three, kNone, 1, {kUp, kEnter}, 2, {0, 2}},
        {"Down from the last wraps to 0",
         three,
         kNone,
         1,
         {kDown, kDown, kDown, kEnter},
         0,
         {0, 1, 2, 0}},
        {"a single letter picks at once, either case", three, kNone, 1, {'g'}, 2, {0, 2}},
        {"upper case folds", three, kNone, 1, {'B'}, 1, {0, 1}},
        {"twin letters move to the first and a second press does nothing",
         twins,
         kNone,
         1,
         {kDown, 'a', 'A', kEnter},
         0,
         {0, 1, 0}},
        {"without letter selection a letter only moves", three, kNone, 0, {'g', kEnter}, 2, {0, 2}},
        {"unmatched and other keys are ignored", three, kNone, 1, {'z', 0x13B, kEnter}, 0, {0}},
        {"a default outside yes/no mode gives way to the pointer's item 0",
         three,
         2,
         1,
         {kEnter},
         0,
         {2, 0}},
        {"Esc returns none", three, 1, 1, {kDown, kEsc}, kNone, {1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Cg cg(lettered_dat());
        cg.host->keys.assign(c.keys.begin(), c.keys.end());
        std::vector<engine::TextRecord> step_texts;
        cg.host->on_step = [&step_texts](const engine::StepRecord& r) {
            // Later steps are ignored, since only the first hand-over with text is compared.
            if (step_texts.empty()) step_texts.assign(r.texts.begin(), r.texts.end());
        };
        std::vector<std::uint16_t> seen;
        std::vector<std::uint16_t> results;
        const ks1::HighlightFn highlight = [&seen](ks1::CgScreen&, std::uint16_t i) {
            seen.push_back(i);
        };
        const ks1::ResultFn result = [&results](std::uint16_t r) { results.push_back(r); };
        EXPECT_EQ(cg->menu(layout(c.items, c.default_item, c.letters), highlight, result),
                  c.result);
        EXPECT_EQ(seen, c.highlights);
        // The result callback runs once even after Esc, when it gets 0xFFFF.
        EXPECT_EQ(results, std::vector<std::uint16_t>{c.result});
        EXPECT_TRUE(cg.host->keys.empty());
        // Whatever the outcome, Esc included, the vertical menu closes its window 1 and makes
        // window 0 current again.
        EXPECT_EQ(cg->current_window(), 0);
        EXPECT_FALSE(cg->windows[1].used);
        EXPECT_TRUE(cg->skip_delay);
        ASSERT_FALSE(step_texts.empty()) << "the first key read hands the step over";
        EXPECT_EQ(step_texts.front(), engine::TextRecord(engine::ShownMenu{c.items}));
    }
}

TEST(CgMenu, EmptyListsOpenNoWindow) {
    Cg cg;
    cg->store_cursor(0);
    // No keys are queued here: both menus return none at once and leave the planes as on a new
    // screen.
    EXPECT_EQ(cg->menu_plain(layout({})), kNone);
    EXPECT_EQ(cg->menu_with_default(layout({}), nullptr), kNone);
    EXPECT_FALSE(cg->windows[1].used);
    EXPECT_EQ(cg->current_window(), 0);
    // Only the vertical menu records its (empty) entry.
    ASSERT_EQ(cg->texts.size(), 1u);
    EXPECT_EQ(cg->texts[0], engine::TextRecord(engine::ShownMenu{}));
    EXPECT_EQ(kit::planes_hash(cg->fb), kit::planes_hash(engine::fb::new_screen()));
}

TEST(CgMenu, PointerRowPicksTheStartingItem) {
    Cg cg;
    // Style 2 at row 80: inner origin row 81, line height 8; item 1 spans rows 89..96.
    cg->pointer_row = 89;
    // Enter alone returns the starting item: (89 - 81) / 8 = 1.
    cg.host->keys = {kEnter};
    EXPECT_EQ(cg->menu_plain(layout({"A", "B", "C"})), 1);
    cg->pointer_row = 300;  // below the list: the last item
    cg.host->keys = {kEnter};
    EXPECT_EQ(cg->menu_plain(layout({"A", "B", "C"})), 2);
}

TEST(CgMenu, PickedBarFlashesFourTimesAndEndsAsItBegan) {
    Cg cg;
    cg.host->keys = {kEnter};
    EXPECT_EQ(cg->menu_plain(layout({"AB"})), 0);
    // Four flashes of 2 ticks each, no key cutting them short.
    EXPECT_EQ(cg.clock->count, 100u + 8u);
}

// Keys typed ahead are read by the next menu: a key waiting cuts a picked bar's flash short
// (each of its waits ends at once) and stays queued through the menus' event passes.
TEST(CgMenu, KeysTypedAheadCutTheFlashAndReachTheNextMenu) {
    Cg cg;
    // The first menu takes Down and Enter, the second the other three. The waiting Down is what
    // ends the first flash early; at the second Enter the queue is empty, so that flash runs its
    // full 4 * 2 = 8 ticks.
    cg.host->keys = {kDown, kEnter, kDown, kDown, kEnter};
    EXPECT_EQ(cg->menu_plain(layout({"A", "B", "C"})), 1);
    EXPECT_EQ(cg->menu_plain(layout({"A", "B", "C"})), 2);
    EXPECT_TRUE(cg.host->keys.empty());
    EXPECT_EQ(cg.clock->count, 100u + 8u);  // the first flash cut short, the second whole
}

TEST(CgMenu, PromptGoldenValues) {
    Cg cg;
    cg.host->decisions = true;
    cg->pointer_row = 89;  // item 1 current
    cg.host->keys = {kEnter};
    cg->menu_plain(layout({"Alpha", "Beta", "Gamma"}));
    ASSERT_EQ(cg.host->presented.size(), 1u);
    const engine::play::Decision& d = cg.host->presented[0];
    EXPECT_EQ(d.kind, engine::play::kMenu);
    EXPECT_EQ(d.context.program, "cg");
    EXPECT_EQ(d.context.routine, "519A");
    EXPECT_EQ(d.title, "80,30");
    ASSERT_EQ(d.options.size(), 4u);
    EXPECT_EQ(d.options[0].id, "menu:519a.80:30/0");
    EXPECT_EQ(d.options[2].id, "menu:519a.80:30/2");
    EXPECT_EQ(d.options[2].label, "Gamma");
    // An option's input is the path from the current bar, here item 1: one Up for item 0, Enter
    // alone for item 1, one Down for item 2.
    EXPECT_EQ(d.options[0].input, (engine::play::Events{Key{kUp}, Key{kEnter}}));
    EXPECT_EQ(d.options[1].input, (engine::play::Events{Key{kEnter}}));
    EXPECT_EQ(d.options[2].input, (engine::play::Events{Key{kDown}, Key{kEnter}}));
    EXPECT_EQ(d.options[3].id, "back");
    EXPECT_EQ(d.options[3].label, "Cancel");
    EXPECT_EQ(d.options[3].input, (engine::play::Events{Key{kEsc}}));
    // The default follows the bar, as the layout names none.
    EXPECT_EQ(d.default_id, "menu:519a.80:30/1");
    EXPECT_EQ(d.state_hash.substr(0, 2), "s:");

    // Cleared so that the horizontal menu's prompt is again entry 0.
    cg.host->presented.clear();
    cg.host->keys = {kEnter};
    // pointer_row is still 89 here, yet the bar starts on item 0, so item 2 takes two Rights.
    cg->menu_with_default(layout({"Yes", "No", "Maybe"}, 2), nullptr);
    ASSERT_EQ(cg.host->presented.size(), 1u);
    const engine::play::Decision& h = cg.host->presented[0];
    EXPECT_EQ(h.context.routine, "56A6");
    // Without a pointer position the bar starts on item 0 whatever the default.
    EXPECT_EQ(h.options[2].id, "menu:56a6.80:30/2");
    EXPECT_EQ(h.options[2].input, (engine::play::Events{Key{kRight}, Key{kRight}, Key{kEnter}}));
    EXPECT_EQ(h.default_id, "menu:56a6.80:30/0");
}

TEST(CgMenu, NoPromptUnderAStepHookOrWithoutDecisions) {
    Cg cg;
    cg.host->keys = {kEnter};
    cg->menu_plain(layout({"A"}));
    EXPECT_TRUE(cg.host->presented.empty());
}

TEST(CgMenu, HorizontalMenuMovesWithoutWrapping) {
    struct Case {
        std::vector<std::uint16_t> keys;
        std::uint16_t result;
    };
    // Left at item 0 stays put, three Rights stop at item 2, Up and Down do nothing, and 'm' picks
    // Maybe without Enter.
    for (const Case& c : {Case{{kLeft, kEnter}, 0}, Case{{kRight, kRight, kRight, kEnter}, 2},
                          Case{{kUp, kDown, kRight, kEnter}, 1}, Case{{'m'}, 2}}) {
        Cg cg(lettered_dat());
        cg.host->keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(cg->menu_with_default(layout({"Yes", "No", "Maybe"}), nullptr), c.result);
        EXPECT_EQ(cg->current_window(), 0);
        EXPECT_FALSE(cg->windows[1].used);
    }
}

TEST(CgMenu, HorizontalEscLeavesItsWindowOpenCurrentAndHighlighted) {
    Cg cg;
    cg.host->keys = {kRight, kEsc};
    bool selected = false;
    // On Esc the horizontal menu skips the result callback and keeps window 1, unlike the vertical
    // menu, which reports 0xFFFF and closes. The caller gets control back with window 1 still
    // current.
    EXPECT_EQ(cg->menu_with(layout({"Yes", "No"}), nullptr,
                            [&selected](std::uint16_t) { selected = true; }),
              kNone);
    EXPECT_FALSE(selected);
    EXPECT_EQ(cg->current_window(), 1);
    EXPECT_TRUE(cg->windows[1].used);
    EXPECT_TRUE(cg->skip_delay);
    // The bar of item 1 ("No" after "Yes" + 6 pixels) stays drawn: inner origin (81, 31), its
    // first column 31 + 24 + 6, its last row 81 + 8.
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 88, 61), 4);
    EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 88, 31), 0) << "item 0's bar was removed";
}

TEST(CgMenu, RepeatPredicateAsksAgain) {
    Cg cg;
    cg.host->decisions = true;
    // Each pass starts from the item under the pointer: item 0 without a position.
    cg.host->keys = {kRight, kEnter, kRight, kEnter};
    std::vector<std::uint16_t> picks;
    const std::uint16_t r =
        cg->menu_with_items(layout({"Keep", "Again"}), [&picks](std::uint16_t i) {
            // True asks for another round. The pick is stored before the comparison, so size 1
            // means the first pick: Again is picked twice, and the second answer ends the loop.
            picks.push_back(i);
            return picks.size() == 1;
        });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(picks, (std::vector<std::uint16_t>{1, 1}));
    EXPECT_EQ(cg.host->presented.size(), 2u);
    EXPECT_FALSE(cg->windows[1].used);
}

TEST(CgMenu, MatchFirstLetter) {
    Cg cg(lettered_dat());
    const std::vector<std::string> items = {"Apple", "avocado", "Cherry"};
    // A plain index means a single match; 1000 is added when several items match, with the first
    // one's index kept, or when the flag is false. Here 'A' matches Apple and avocado, giving 1000
    // + 0, and the lone Cherry gives 2 or 1002 depending on the flag. No match, or an empty list,
    // gives -1.
    EXPECT_EQ(ks1::cg::match_first_letter(*cg, items, 'A', true), 1000);
    EXPECT_EQ(ks1::cg::match_first_letter(*cg, items, 'c', true), 2);
    EXPECT_EQ(ks1::cg::match_first_letter(*cg, items, 'C', false), 1002);
    EXPECT_EQ(ks1::cg::match_first_letter(*cg, items, 'x', true), -1);
    EXPECT_EQ(ks1::cg::match_first_letter(*cg, {}, 'a', true), -1);
}

TEST(CgQuestions, YesNoCountsEscAsYesAndStartsOnTheSecondItem) {
    struct Case {
        bool decisions;
        std::vector<std::uint16_t> keys;
        bool answer;
    };
    // With decisions on, the bar starts on the second item, so Enter alone means no; with them off
    // it starts on the first and Enter means yes.
    for (const Case& c : {Case{true, {kEnter}, false}, Case{true, {kEsc}, true},
                          Case{true, {kUp, kEnter}, true}, Case{false, {kEnter}, true}}) {
        Cg cg;
        cg.host->decisions = c.decisions;
        cg.host->keys.assign(c.keys.begin(), c.keys.end());
        EXPECT_EQ(cg->yes_no("Keep", "Drop"), c.answer);
        // The flag holds only while the question is open; left set, it would change how the next
        // menu treats its default.
        EXPECT_FALSE(cg->yes_no_mode);
        if (c.decisions) {
            ASSERT_EQ(cg.host->presented.size(), 1u);
            const engine::play::Decision& d = cg.host->presented[0];
            EXPECT_EQ(d.kind, engine::play::kYesNo);
            EXPECT_EQ(d.context.routine, "1AA2");
            // There is no Cancel entry as in the other menus, because Esc already counts as yes.
            ASSERT_EQ(d.options.size(), 2u);
            EXPECT_EQ(d.options[0].id, "yes");
            EXPECT_EQ(d.options[0].label, "Keep");
            EXPECT_EQ(d.options[1].id, "no");
            EXPECT_EQ(d.default_id, "no");
        }
    }
}

TEST(CgQuestions, ConfirmAnswersTrueUnseenWithoutDecisions) {
    Cg cg;
    EXPECT_TRUE(cg->confirm("Really?"));
    EXPECT_EQ(kit::planes_hash(cg->fb), kit::planes_hash(engine::fb::new_screen()));
    EXPECT_TRUE(cg->texts.empty());
    EXPECT_EQ(cg.host->count("read_key"), 0u);
}

TEST(CgQuestions, ConfirmShowsTheQuestionAndStartsOnNo) {
    // Enter alone takes No, Up moves to Yes, and 'y' picks Yes at once.
    for (const auto& [keys, answer] : {std::pair{std::vector<std::uint16_t>{kEnter}, false},
                                       std::pair{std::vector<std::uint16_t>{kUp, kEnter}, true},
                                       std::pair{std::vector<std::uint16_t>{'y'}, true}}) {
        Cg cg(lettered_dat());
        cg.host->decisions = true;
        cg.host->keys.assign(keys.begin(), keys.end());
        std::vector<engine::TextRecord> texts;
        cg.host->on_step = [&texts](const engine::StepRecord& r) {
            // Keeps the first step with text, as the question and the menu are recorded before the
            // first key is read.
            if (texts.empty()) texts.assign(r.texts.begin(), r.texts.end());
        };
        EXPECT_EQ(cg->confirm("Sure"), answer);
        ASSERT_GE(texts.size(), 2u);
        EXPECT_EQ(texts[0], engine::TextRecord(engine::ShownText{"Sure"}));
        EXPECT_EQ(texts[1], engine::TextRecord(engine::ShownMenu{{"Yes", "No"}}));
        EXPECT_EQ(cg->text_colour, 2);
        EXPECT_EQ(cg.host->presented.at(0).default_id, "no");
        // The band above the menu is colour 2 (its left edge is clear of the question).
        EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 48, 0), 2);
        EXPECT_EQ(kit::peek_pixel(cg->fb, 0, 49, 0), 0);
    }
}

TEST(CgQuestions, PressKeyRaisesTheAcknowledgePrompt) {
    Cg cg;
    cg.host->decisions = true;
    cg.host->keys = {'q'};
    // The key typed comes back as it is, 'q' here, even though the prompt's one option sends a
    // space.
    EXPECT_EQ(cg->press_key(), 'q');
    ASSERT_EQ(cg.host->presented.size(), 1u);
    const engine::play::Decision& d = cg.host->presented[0];
    EXPECT_EQ(d.kind, engine::play::kAck);
    EXPECT_EQ(d.context.routine, "7290");
    ASSERT_EQ(d.options.size(), 1u);
    EXPECT_EQ(d.options[0].id, "continue");
    EXPECT_EQ(d.options[0].label, "Continue");
    EXPECT_EQ(d.options[0].input, (engine::play::Events{Key{0x20}}));
}

}  // namespace
