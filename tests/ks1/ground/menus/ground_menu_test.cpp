/*
 * Checks the ground menus from the bottom up: the loop that turns keys and clicks into an item
 * index, the outline and page copy it draws with, and the presentation of whole menu records with
 * sub-menus, actions and decisions. A world is prepared by writing records, rectangles and key
 * characters into the data segment image before booting. Most tests then queue input on the fake
 * host, run a menu to its end, and compare the result with memory cells and pixels. Input must be
 * queued before the call, since the menu does not return until something ends it. The result
 * 0xFFFF means cancelled.
 */
#include "ks1/ground/menus/ground_menu.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ks1/display/menu.h"
#include "ks1/display/pages.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/ground/game_init.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/services.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/ground_menus.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"

namespace menus_ground_menu_test {

namespace {

using engine::input::InputEvent;
using engine::input::Key;
using engine::input::MouseEvent;
using ks1::GroundGame;
namespace menu = ks1::menu;
namespace render = ks1::render;
namespace state = ks1::state;

// These offsets share one data segment with the game's own cells. Records and texts sit 0x100
// bytes apart, so a longer plan must not grow into its neighbour.
constexpr std::uint16_t kMenu = 0xC000;  // the menu under test
constexpr std::uint16_t kSub = 0xC100;   // a sub-menu
constexpr std::uint16_t kTexts = 0xC200;
constexpr std::uint16_t kSubTexts = 0xC300;
constexpr std::uint16_t kTable = 0xC800;  // a choose_rect table

// Keys without a character are 0x100 plus the scan code, so F1 with scan code 0x3B is 0x13B. Esc
// and Enter use their character codes.
constexpr std::uint16_t kF1 = 0x13B;
constexpr std::uint16_t kEsc = 0x1B;
constexpr std::uint16_t kEnter = 0x0D;
constexpr std::uint16_t kUp = 0x148;
constexpr std::uint16_t kRight = 0x14D;

std::uint32_t ds(const GroundGame& g, std::uint16_t at, unsigned w) {
    return state::peek_ds(g, at, w);
}

// Keys one poll apart: each followed by an idle step, so that one poll takes one key.
std::deque<InputEvent> keys(const std::vector<InputEvent>& events) {
    // One key F2 becomes F2, Idle. Tests that expect an empty queue therefore expect the trailing
    // idle step to be consumed as well.
    std::deque<InputEvent> out;
    for (const InputEvent& e : events) {
        out.push_back(e);
        out.push_back(engine::input::Idle{});
    }
    return out;
}

InputEvent fkey(unsigned n) {
    // Function keys count from 1 but items from 0: fkey(2) gives 0x13C and picks item 1. The codes
    // run on without a gap up to F10, 0x144.
    return Key{static_cast<std::uint16_t>(kF1 + n - 1)};
}

// The booted world with a four-item menu (A, B, C, ESC) at kMenu, the menu rectangles and the
// hot-key characters of A, B, C, G, T and X.
struct MenuWorld {
    kit::BootWorld world = kit::boot_world();
    GroundGame game;

    // The hook runs after the standard records are written and before the boot, so it can replace
    // them or add tables the game will see.
    explicit MenuWorld(const kit::MenuPlan& plan = {{"A", "B", "C", "ESC"}},
                       const std::function<void(kit::DsImage&)>& more = {}) {
        kit::menu_record(world.ds, kMenu, plan, kTexts);
        kit::rect_table(world.ds, menu::kMenuRects, kit::menu_rects(6));
        // The main menu shows only its last caption, "Main" at row 191, x 262.
        kit::menu_record(world.ds, render::kMainMenu, {{"", "", "", "", "", "Main"}}, 0xC700);
        // Far pointers take four bytes, so entries 0 to 4 are at offsets 0 to 16. Nulling them
        // leaves only the sixth, at offset 20.
        for (std::uint16_t i = 0; i < 5; ++i)
            world.ds.far_ptr(static_cast<std::uint16_t>(render::kMainMenu + 4 * i), 0, 0);
        const std::pair<std::uint8_t, char> chars[] = {{0x1E, 'A'}, {0x30, 'B'}, {0x2E, 'C'},
                                                       {0x22, 'G'}, {0x14, 'T'}, {0x2D, 'X'}};
        // The table is indexed by scan code and holds capitals, which is why a typed 'a' matches
        // an 'A' in a hot-key string.
        for (const auto& [scan, c] : chars)
            world.ds.byte(static_cast<std::uint16_t>(state::kKeyChars + scan),
                          static_cast<std::uint8_t>(c));
        if (more) more(world.ds);
        game = kit::boot_game(world);
        // A constructor cannot use gtest's ASSERT macros, so a failed init is recorded and the
        // test carries on.
        EXPECT_TRUE(ks1::boot::game_init(game));
    }
    kit::FakeHost& host() { return ground_test::host_of(game); }
    std::uint16_t present(std::uint16_t depth = 0, std::uint16_t initial = 0,
                          const menu::MenuHandler& handler = menu::ground_handler()) {
        return menu::present_menu(game, kMenu, ks1::kDataSegment, depth, initial, handler);
    }
};

// The colours of the main menu's caption (rows 191..199, x 262..319) on the shown page.
std::vector<std::uint8_t> main_caption(const GroundGame& g) {
    std::vector<std::uint8_t> out;
    // The page is looked up on each call, because the shown page changes as menus draw and flip.
    const unsigned page = menu::page_of_cell(g, render::shown_cell(g));
    for (int r = 191; r < 200; ++r)
        for (int x = 262; x < 320; ++x) out.push_back(kit::peek_pixel(g.screen, page, r, x));
    return out;
}

TEST(MenuLoop, KeysChooseWrapAndCancel) {
    struct Case {
        const char* what;
        std::size_t rects;
        std::uint16_t initial;
        std::optional<std::string> hot_keys;
        std::vector<InputEvent> input;
        std::uint16_t result;
    };
    // Results are zero-based. Where a key must be ignored, later keys prove it: after F6 with five
    // items, Right moves from 0 to 1 and Enter returns 1. T is special once a hot-key string
    // exists: listed, it gives its position, and unlisted, it takes the current item. A hot key's
    // position is returned even when it lies beyond the last item, as 'g' does with 4 of 3.
    const Case cases[] = {
        {"F2", 4, 0, {}, {fkey(2)}, 1},
        {"Enter takes the initial item", 4, 2, {}, {Key{kEnter}}, 2},
        {"an initial item past the end starts at 0", 4, 9, {}, {Key{kEnter}}, 0},
        {"an initial item with bit 15 starts at 0", 4, 0x8002, {}, {Key{kEnter}}, 0},
        {"Up on the first item wraps to the last", 4, 0, {}, {Key{kUp}, Key{kEnter}}, 3},
        {"Right on the last item wraps to the first", 4, 3, {}, {Key{kRight}, Key{kEnter}}, 0},
        {"F6 of five items is no key", 5, 0, {}, {fkey(6), Key{kRight}, Key{kEnter}}, 1},
        {"F10 of twelve rectangles", 12, 0, {}, {fkey(10)}, 9},
        {"the arrows reach item 11", 12, 0, {}, {Key{kUp}, Key{kEnter}}, 11},
        {"T without T among the hot keys", 4, 2, "ABC", {Key{'t'}}, 2},
        {"T among the hot keys is a hot key", 4, 0, "XTA", {Key{'t'}}, 1},
        {"T without hot keys is no key", 4, 1, {}, {Key{'t'}, Key{kEsc}}, 0xFFFF},
        {"a hot key", 4, 0, "ABC", {Key{'c'}}, 2},
        {"a hot key index beyond the items", 3, 0, "ABCXG", {Key{'g'}}, 4},
        {"a character outside the hot keys", 4, 0, "ABC", {Key{'x'}, fkey(1)}, 0},
        {"an empty hot-key string still lets T choose", 4, 3, "", {Key{'a'}, Key{'t'}}, 3},
        {"Esc", 4, 1, {}, {Key{kEsc}}, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuWorld w({{"A"}}, [&](kit::DsImage& d) {
            std::vector<kit::MenuRect> rects;
            // Boxes are nine rows high and ten apart, so twelve of them stack without touching.
            for (std::size_t i = 0; i < c.rects; ++i)
                rects.push_back({static_cast<std::int16_t>(10 + 10 * i), 20, 9, 40});
            kit::rect_table(d, kTable, rects);
            if (c.hot_keys) {
                // The string is zero-terminated, so an empty one is still a lone 0 byte at a real
                // address. That differs from a null pointer: with the empty string T chooses the
                // current item, with none it is no key.
                engine::Bytes b(c.hot_keys->begin(), c.hot_keys->end());
                b.push_back(0);
                d.bytes(0xCF00, b);
            }
        });
        w.host().events = keys(c.input);
        // The arguments 6 and 7 are the two outline colours: the current item is drawn in the
        // first and blinks or is erased in the second.
        const std::uint16_t r = menu::choose_rect(
            w.game, kTable, ks1::kDataSegment, static_cast<std::uint16_t>(c.rects), c.initial, 6, 7,
            c.hot_keys ? 0xCF00 : 0, c.hot_keys ? ks1::kDataSegment : 0);
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(w.host().events.empty());
        // Every exit draws on the hidden page again with the key byte cleared.
        EXPECT_EQ(ds(w.game, render::kDrawingShown, 2), 0u);
        EXPECT_EQ(ds(w.game, state::kKeyByte, 1), 0u);
    }
}

// Keys a person typed during the pause before a menu (a picked row's blink, a message's wait,
// a step) are the menu's: a cursor key tapped then moves the outline and the Enter typed behind
// it picks the second item. The menu's clearing of the key byte had dropped the cursor key.
TEST(MenuLoop, KeysTypedDuringThePauseBeforeItReachIt) {
    MenuWorld w;
    // No idle steps separate these events, so they are all waiting when the pause polls for input.
    // 0x150 is the Down arrow, which moves from item 0 to item 1.
    w.host().events = {Key{0x150}, engine::input::KeyUp{0x150}, Key{kEnter}};
    state::wait_ticks(w.game, 3);
    const std::vector<ks1::menus::ItemRect> rects = {
        {141, 200, 9, 50}, {151, 200, 9, 50}, {161, 200, 9, 50}};
    EXPECT_EQ(menu::menu_loop(w.game, rects, 0, 6, 7, std::nullopt, state::poll_input), 1);
    EXPECT_TRUE(w.host().events.empty());
    // The release of the arrow key may be held back during the pause, but must not remain once the
    // menu has ended.
    EXPECT_FALSE(w.game.held_key_up.has_value());
}

TEST(MenuLoop, PublishesTheButtonsAndAClickInItemTwoChoosesIt) {
    MenuWorld w;
    // A click outside every button keeps the loop waiting; then one inside item 2's box (rows
    // 161..169, columns 200..249).
    w.host().events = keys({MouseEvent{2, 1, 150, 60}, MouseEvent{2, 1, 210, 163}});
    const std::vector<ks1::menus::ItemRect> rects = {
        {141, 200, 9, 50}, {151, 200, 9, 50}, {161, 200, 9, 50}, {171, 200, 9, 50}};
    EXPECT_EQ(menu::menu_loop(w.game, rects, 0, 6, 7, std::nullopt, state::poll_input), 2);
    EXPECT_TRUE(w.host().events.empty());
    EXPECT_EQ(ds(w.game, ks1::offices::kClickLatch, 1), 0u);
    for (std::uint16_t i = 0; i < 4; ++i) {
        // Each published button takes nine bytes: row, column, height and width as words, then a
        // one-byte number. Item 2 starts at offset 18 with row 161 and the number 3, since numbers
        // count from 1.
        const auto at = static_cast<std::uint16_t>(menu::kMenuButtons + 9 * i);
        EXPECT_EQ(ds(w.game, at, 2), 141u + 10 * i);
        EXPECT_EQ(ds(w.game, at + 2, 2), 200u);
        EXPECT_EQ(ds(w.game, at + 4, 2), 9u);
        EXPECT_EQ(ds(w.game, at + 6, 2), 50u);
        EXPECT_EQ(ds(w.game, at + 8, 1), i + 1u);
    }
    // The entry after the fourth button starts at offset 36; its number 0 marks the end of the
    // list, which is why real buttons cannot be numbered 0.
    EXPECT_EQ(ds(w.game, menu::kMenuButtons + 36 + 8, 1), 0u);
}

TEST(MenuLoop, TheWeaponMenuServicePassesItsEightWordsToChooseRect) {
    MenuWorld w({{"A"}}, [](kit::DsImage& d) {
        kit::rect_table(d, kTable, {{20, 30, 9, 40}, {40, 30, 9, 40}, {60, 30, 9, 40}});
        d.bytes(0xCF00, engine::Bytes{'X', 'A', 0});
    });
    // In the hot-key string "XA" the letter A is at position 1, so the service must return 1
    // although item 2 is current.
    w.host().events = keys({Key{'a'}});
    const unsigned page = menu::page_of_cell(w.game, render::shown_cell(w.game));
    // Taken before the call at the corner of item 1, the one to be chosen, to show later that a
    // hot key returns without outlining it.
    const std::uint8_t other = kit::peek_pixel(w.game.screen, page, 40, 30);
    ks1::walk::WalkCall call = ks1::walk::top_level(w.game);
    EXPECT_EQ(ks1::walk::call_routine_wide(call, "weapon_menu",
                                           {kTable, 0x3062, 3, 2, 0x106, 0x108, 0xCF00, 0x3062}),
              1u);
    // The current item 2 was left erased in the sixth word's colour, cut to a byte.
    EXPECT_EQ(kit::peek_pixel(w.game.screen, page, 60, 30), 8);
    EXPECT_EQ(kit::peek_pixel(w.game.screen, page, 40, 30), other);
}

// A poll step that lets one tick pass, notes the colour of the outline's corner on the shown
// page, and presses Esc at poll `stop`.
struct BlinkLog {
    std::vector<std::uint8_t> colours;
    std::size_t stop = 0;
};
// The poll function receives only the game, so it reaches its log through this pointer. It must be
// set before the loop starts and must not outlive the log it points to.
BlinkLog* blink_log = nullptr;

void blink_poll(GroundGame& g) {
    const unsigned page = menu::page_of_cell(g, render::shown_cell(g));
    // The colour is read before the tick passes, so each entry shows what the loop had drawn by
    // the end of the previous poll.
    blink_log->colours.push_back(kit::peek_pixel(g.screen, page, 141, 200));
    g.clock->wait_tick();
    // The key byte takes a scan code, and 1 is Esc; the loop then cancels, which bounds the number
    // of entries at `stop`.
    if (blink_log->colours.size() == blink_log->stop) state::poke_ds_byte(g, state::kKeyByte, 1);
}

TEST(MenuLoop, TheOutlineBlinksOnlyWhenTheClockIsMoreThanNineTicksPast) {
    for (const std::uint16_t lock : {0, 2}) {
        SCOPED_TRACE(lock);
        MenuWorld w;
        state::poke_ds_word(w.game, ks1::boot::kPaletteLock, lock);
        // With the palette lock at 2 the steady outline is drawn in colour 0 instead of the 6 that
        // was passed; the blink colour 7 stays the same.
        const std::uint8_t base = lock == 2 ? 0 : 6;
        BlinkLog log;
        // Enough polls to see the steady outline, a whole blink of ten, and the start of the next
        // steady phase.
        log.stop = 25;
        blink_log = &log;
        const std::vector<ks1::menus::ItemRect> rects = {{141, 200, 9, 50}};
        w.game.clock->wait_tick();  // a clock set by the boot runs again
        const std::uint32_t start = w.game.clock->now();
        EXPECT_EQ(menu::menu_loop(w.game, rects, 0, 6, 7, std::nullopt, blink_poll), 0xFFFF);
        blink_log = nullptr;
        // Drawn at tick t: polls 1..10 find the clock at t + 0 .. t + 9 and see the outline;
        // the tenth poll's clock (t + 10) blinks it, the twentieth brings it back.
        ASSERT_EQ(log.colours.size(), 25u);
        for (std::size_t p = 0; p < 25; ++p) {
            // The index is one behind the poll number: entries 0 to 9 are steady, 10 to 19 show
            // the blink colour, and entry 20 is the first steady one again.
            const std::uint8_t want = p < 10 || p >= 20 ? base : 7;
            EXPECT_EQ(log.colours[p], want) << "poll " << p + 1 << " from tick " << start;
        }
    }
}

TEST(OutlineMenuItem, DrawsTheGoldenFrameOnTheDrawingPage) {
    GroundGame g =
        ground_test::make_game(kit::DsImage().far_ptr(menu::kDrawPage, 0, 0xA200).image());
    const ks1::menus::ItemRect r{150, 201, 9, 52};
    menu::outline_menu_item(g, r, 13);
    // The model: rows 150..158 (the row and the height less one), columns 201..253 (the column
    // and the width), the border alone, on page 1.
    engine::fb::Framebuffer want = engine::fb::new_screen();
    for (int row = 150; row <= 158; ++row)
        for (int x = 201; x <= 253; ++x)
            if (row == 150 || row == 158 || x == 201 || x == 253)
                kit::poke_pixel(want, 1, row, x, 13);
    // Hashing the whole screen also catches stray pixels inside the frame, beyond it or on the
    // other page.
    EXPECT_EQ(kit::planes_hash(g.screen), kit::planes_hash(want));
    EXPECT_EQ(ds(g, ks1::menu::kColour, 1), 13u);
    // Drawing must leave its nesting count where it began, at 0.
    EXPECT_EQ(g.draw_depth, 0u);
}

TEST(ShowMenu, ShowsTheMenuAreaOfTheHiddenPage) {
    // Page 0 shown, page 1 hidden: rows 141..199, byte columns 24..39 are copied to the shown
    // page, nothing beside them.
    GroundGame g = ground_test::make_game(
        kit::DsImage().far_ptr(0x716C, 0, 0xA000).far_ptr(0x7168, 0, 0xA200).image());
    // Pairs are row, then column. Byte columns 24 to 39 are pixels 192 to 319, so the points
    // beside include the nearest misses: row 140 and column 191.
    const std::pair<int, int> inside[] = {{141, 192}, {199, 319}, {170, 250}};
    const std::pair<int, int> beside[] = {{140, 192}, {141, 191}, {170, 100}};
    for (const auto& [row, x] : inside) kit::poke_pixel(g.screen, 1, row, x, 5);
    for (const auto& [row, x] : beside) kit::poke_pixel(g.screen, 1, row, x, 5);
    menu::show_menu(g, state::FarPtr{});
    for (const auto& [row, x] : inside) EXPECT_EQ(kit::peek_pixel(g.screen, 0, row, x), 5) << row;
    for (const auto& [row, x] : beside) EXPECT_EQ(kit::peek_pixel(g.screen, 0, row, x), 0) << row;
}

TEST(PresentMenu, RaisesBothDecisionsInOrderAndNoneWithAContinuation) {
    MenuWorld w;
    w.host().decisions = true;
    w.host().events = keys({fkey(2)});
    // F2 and the initial item are both 1, so the same item is the default in both decisions and
    // the final answer.
    EXPECT_EQ(w.present(0, 1), 1);
    ASSERT_EQ(w.host().presented.size(), 2u);
    const engine::play::Decision& labelled = w.host().presented[0];
    // The labelled decision comes first, from the menu record with its captions; the generic one
    // follows from the loop, which knows only item numbers.
    EXPECT_EQ(labelled.context.program, "t");
    EXPECT_EQ(labelled.context.routine, "AF79");
    ASSERT_EQ(labelled.options.size(), 5u);  // the items and "back"
    EXPECT_EQ(labelled.options[1].id, "menu:af79.C000/1");
    EXPECT_EQ(labelled.options[1].label, "B");
    EXPECT_EQ(labelled.options[1].input, (engine::play::Events{fkey(2)}));
    EXPECT_EQ(labelled.default_id, "menu:af79.C000/1");
    const engine::play::Decision& generic = w.host().presented[1];
    EXPECT_EQ(generic.context.routine, "DE5E");
    ASSERT_EQ(generic.options.size(), 5u);
    EXPECT_EQ(generic.options[2].id, "menu:de5e/2");
    // An option carries the input that would choose it, so option 2 replays as F3.
    EXPECT_EQ(generic.options[2].input, (engine::play::Events{fkey(3)}));
    EXPECT_EQ(generic.options[4].id, "back");
    // Going back is offered as Esc in its scan-code form, 0x100 plus 1.
    EXPECT_EQ(generic.options[4].input, (engine::play::Events{Key{0x101}}));
    EXPECT_EQ(generic.default_id, "menu:de5e/1");

    // With a continuation installed the keys come from it and no decision is raised.
    struct F2Continuation : ks1::GroundContinuation {
        // Scan code 0x3C is F2. The host's queue is empty in this part, so the result 1 can only
        // have come from here.
        void record(GroundGame& g) override { menu::feed_scan_code(g, 0x3C); }
        void at_point(GroundGame&, std::string_view) override {}
        void call(GroundGame&, std::string_view) override {}
        std::shared_ptr<ks1::SpaceObserver> space_hooks() override { return nullptr; }
        void bind(GroundGame&, std::shared_ptr<ks1::SpaceObserver>) override {}
    };
    MenuWorld c;
    c.host().decisions = true;
    c.game.continuation = std::make_unique<F2Continuation>();
    EXPECT_EQ(c.present(), 1);
    EXPECT_TRUE(c.host().presented.empty());
}

TEST(PresentMenu, ACancelledSubMenuBringsTheParentBackWithItsInitialItem) {
    kit::MenuPlan plan{{"Sub", "B", "C", "ESC"}};
    plan.submenus = {kSub};
    MenuWorld w(plan, [](kit::DsImage& d) {
        kit::menu_record(d, kSub, {{"X", "ESC"}}, kSubTexts);
    });
    w.host().decisions = true;
    // Into the sub-menu with F1, out of it with Esc, then B.
    w.host().events = keys({fkey(1), Key{kEsc}, fkey(2)});
    EXPECT_EQ(w.present(0, 2), 1);
    std::vector<std::string> labelled;
    // Each showing raises a labelled and a generic decision; keeping only the labelled ones leaves
    // one entry per showing, with its menu's address.
    for (const auto& d : w.host().presented)
        if (d.context.routine == "AF79")
            labelled.push_back(d.context.table.value_or("") + " " + d.default_id.value_or(""));
    EXPECT_EQ(labelled, (std::vector<std::string>{"C000 menu:af79.C000/2", "C100 menu:af79.C100/0",
                                                  "C000 menu:af79.C000/2"}));
}

TEST(PresentMenu, ActionsRunThroughTheHandlerAndFFFFShowsTheMenuAgain) {
    kit::MenuPlan plan{{"Sub", "Act", "C", "ESC"}};
    plan.submenus = {kSub};
    // Item 0 has action 0 because it opens the sub-menu; only item 1 has a code for the handler.
    plan.actions = {0, 0x1234};
    kit::MenuPlan sub{{"Zero", "ESC"}};
    sub.actions = {0x4321};
    MenuWorld w(plan, [&](kit::DsImage& d) { kit::menu_record(d, kSub, sub, kSubTexts); });
    std::vector<std::pair<std::uint16_t, std::uint16_t>> calls;
    std::vector<std::uint16_t> answers = {0xFFFF, 5};
    const menu::MenuHandler handler = [&](GroundGame&, std::uint16_t code, std::uint16_t item) {
        calls.emplace_back(code, item);
        // Each call uses up one answer, so the list must hold at least as many as the handler
        // calls a test provokes.
        const std::uint16_t a = answers.front();
        answers.erase(answers.begin());
        return a;
    };
    // The first F2 is answered with 0xFFFF, which shows the menu again instead of ending it. The
    // second F2 is answered with 5, and that becomes the menu's result.
    w.host().events = keys({fkey(2), fkey(2)});
    EXPECT_EQ(w.present(0, 0, handler), 5);
    EXPECT_EQ(calls,
              (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x1234, 1}, {0x1234, 1}}));

    // An action giving 0 in a sub-menu ends every level with 0.
    calls.clear();
    answers = {0};
    // The first F1 opens the sub-menu and the second picks its item "Zero", so the handler sees
    // code 0x4321 with index 0. The parent is not shown again, so no further key is needed.
    w.host().events = keys({fkey(1), fkey(1)});
    EXPECT_EQ(w.present(0, 0, handler), 0);
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0x4321, 0}}));
}

TEST(PresentMenu, TheLeaveItemCancelsAndTheMainMenuIsDrawnAgain) {
    struct Case {
        const char* what;
        std::vector<std::string> items;
        InputEvent key;
        std::uint16_t result;
    };
    // The last item is the way out: choosing it gives 0xFFFF and not its index, so F4 on four
    // items does not return 3. With one item, that item is the way out.
    const Case cases[] = {
        {"the leave item", {"A", "B", "C", "ESC"}, fkey(4), 0xFFFF},
        {"a one-item menu", {"ESC"}, fkey(1), 0xFFFF},
        {"Esc", {"A", "ESC"}, Key{kEsc}, 0xFFFF},
        {"a plain item", {"A", "B", "ESC"}, fkey(2), 1},
    };
    // The boot shows the main menu; the menus under test start with its caption wiped.
    MenuWorld reference;
    const auto wipe = [](GroundGame& g) {
        // Both pages are wiped, since a caption left on the hidden one could come back with a page
        // flip without being drawn again.
        for (unsigned page = 0; page < 2; ++page)
            for (int r = 191; r < 200; ++r)
                for (int x = 262; x < 320; ++x) kit::poke_pixel(g.screen, page, r, x, 0);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuWorld w(kit::MenuPlan(c.items));
        wipe(w.game);
        // Guards the comparison below: if the wipe had no visible effect, matching captions at the
        // end would prove nothing.
        ASSERT_NE(main_caption(w.game), main_caption(reference.game));
        w.host().events = keys({c.key});
        EXPECT_EQ(w.present(), c.result);
        EXPECT_EQ(main_caption(w.game), main_caption(reference.game));
        EXPECT_EQ(w.game.draw_depth, 0u);
    }
}

TEST(PresentMenu, InvalidRecordsAndDepthsAbove15DrawNothing) {
    struct Case {
        const char* what;
        std::uint8_t count;
        std::uint16_t depth;
    };
    const Case cases[] = {{"count 0", 0, 0}, {"count 7", 7, 0}, {"depth 16", 2, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::MenuPlan plan{{"A", "ESC"}};
        // Overrides only the count stored in the record; the captions remain those of a valid
        // two-item menu.
        plan.count = c.count;
        MenuWorld w(plan);
        // A known deadline shows that a refused menu returns before touching message state, not
        // merely before drawing.
        state::poke_ds_dword(w.game, render::kMessageDeadline, 1234);
        const std::uint64_t before = kit::planes_hash(w.game.screen);
        EXPECT_EQ(w.present(c.depth), 0xFFFF);
        EXPECT_EQ(kit::planes_hash(w.game.screen), before);
        EXPECT_EQ(ds(w.game, render::kMessageDeadline, 4), 1234u);
    }
    // Depth 15 still shows its menu.
    MenuWorld w;
    w.host().events = keys({fkey(2)});
    EXPECT_EQ(w.present(15), 1);
}

TEST(RunMenuAction, TheTableOfCodes) {
    MenuWorld w;
    // Picking an item stores its index in a cell and returns 1 whatever the index, so the caller
    // must read the choice from the cell.
    EXPECT_EQ(menu::run_menu_action({}, w.game, menu::kActionPickItem, 4), 1);
    EXPECT_EQ(ds(w.game, menu::kChosenItem, 2), 4u);

    EXPECT_EQ(menu::run_menu_action({}, w.game, menu::kActionNotImplemented, 0), 0);
    // Fifteen characters and the terminating zero make up the 16 bytes.
    EXPECT_EQ(w.game.memory.segments.at(render::kHostTextSegment).size(), 16u);
    EXPECT_EQ(state::peek_c_string(w.game, render::kHostTextSegment, 0), "Not Implemented");
    // The message is due to stay for 180 ticks from the current clock.
    EXPECT_EQ(ds(w.game, render::kMessageDeadline, 4), w.game.clock->now() + 180);

    // Capturing has to begin before the call, or the message would go to the real stderr.
    testing::internal::CaptureStderr();
    // An unknown code is reported with four hex digits, zero-padded, and answers 0xFFFF; a menu
    // that gets this from its handler is shown again.
    EXPECT_EQ(menu::run_menu_action({}, w.game, 0x0ABC, 0), 0xFFFF);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ground menu: no action for menu code 0ABC\n");
}

}  // namespace

}  // namespace menus_ground_menu_test
