// Key routing: the Ovrel page's keys and text, the Text input panel, and the key words' way to
// the panels and the game's input ring, on a real host of SDL's dummy driver.

#include "app/window/keys.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/ovrel/characters.h"
#include "app/ovrel/tabs.h"
#include "app/window/host.h"
#include "app/window/panel_input.h"
#include "tests/app/window/recording_page_services.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/xvfb.h"

namespace {

using app::window::KeyCode;

TEST(OvrelTabs, StripOrderAndPartySlots) {
    struct Tab {
        std::uint8_t from, next, previous;
    };
    // Seven tabs form the ring 2, 9, 4, 3, 16, 1, 0. Tabs 7 and 12 step like 4, and 20 steps like
    // 16, so going on from 7 to 3 and then back ends on 4, not 7.
    const Tab tabs[] = {
        {2, 9, 0},  {9, 4, 2},  {4, 3, 9},  {7, 3, 9},  {12, 3, 9},
        {3, 16, 4}, {16, 1, 3}, {20, 1, 3}, {1, 0, 16}, {0, 2, 1},
    };
    for (const Tab& t : tabs) {
        EXPECT_EQ(app::ovrel::cycle_tab(t.from, false), t.next) << int(t.from);
        EXPECT_EQ(app::ovrel::cycle_tab(t.from, true), t.previous) << int(t.from);
    }
    struct Slot {
        std::uint8_t mask, slot;
        bool backward;
        std::uint8_t to;
    };
    // Each set bit of the mask is an occupied slot. With 0b10101, slot 4 wraps forward to 0 and
    // slot 0 backward to 4; a lone member stays put, and an empty mask gives back the slot it was
    // given.
    const Slot slots[] = {
        {0b10101, 0, false, 2}, {0b10101, 4, false, 0}, {0b10101, 0, true, 4},
        {0b10101, 2, true, 0},  {0b00100, 2, false, 2}, {0, 3, false, 3},
        {0b11111, 4, true, 3},
    };
    for (const Slot& s : slots)
        EXPECT_EQ(app::ovrel::next_party_slot(s.mask, s.slot, s.backward), s.to)
            << int(s.mask) << " " << int(s.slot) << " " << s.backward;
}

// Panels that note every key they are offered; the Viewport answers "z" with a zoom.
void record_panel_keys(app::window::WindowApp& app, std::string& asked) {
    // The hook writes through a reference, so asked has to live as long as keys are routed. A
    // non-empty answer means the panel used the key, which then stays out of the game's ring.
    app.key_hooks.panel_key = [&asked](app::window::WindowApp&, const std::string& panel,
                                       std::uint16_t k, std::int32_t, std::int32_t) {
        asked += panel + ":" + std::to_string(k) + " ";
        app::window::UiCommands answer;
        if (panel == "Viewport" && k == 'z') answer.push_back(app::window::ui::Zoom{2.0f});
        return answer;
    };
}

// A window host of SDL's dummy driver with look.toml in `dir`, in a child process.
template <typename F>
kit::ChildRun on_host(const kit::TempDir& dir, F body) {
    return kit::run_headless_window_child([&] {
        auto made = app::window::run_gui_at(dir / "look.toml", 0, false, false, false);
        // A separate exit code tells a host that failed to start from one that printed the wrong
        // text.
        if (!made) return 9;
        body(**made);
        // A redirected stdout is buffered; the flush hands over the lines that the parent compares
        // in r.out.
        std::fflush(stdout);
        return 0;
    });
}

std::string page_line(const app::ovrel::PageState& p) {
    return "shown " + std::to_string(p.shown) + " tab " + std::to_string(p.tab) + " kind " +
           std::to_string(p.kind) + " scroll " + std::to_string(p.scroll) + " bug [" + p.bug_text +
           "] status [" + p.status + "]";
}

// One session on one page: each step starts from the state the last one left, and the child prints
// the results as it goes. The parent compares the whole transcript, so a moved or added step can
// change the lines after it.
TEST(KeyRouting, OvrelPageKeysAndText) {
    kit::TempDir dir;
    const kit::ChildRun r = on_host(dir, [&](app::window::WindowHost& host) {
        auto& app = host.app;
        // A tab of 30 lines, 10 shown at once; two test sheets.
        auto services = std::make_shared<kit::RecordingPageServices>();
        services->lines = {std::vector<app::ovrel::PageTextLine>(30), 10};
        app.page_services = services;
        // Counts submits by their log entries. Moving at on by one takes the search past the hit
        // just found; without it the loop would find the same entry for ever.
        auto submits = [&] {
            std::size_t n = 0;
            for (std::size_t at = 0; (at = services->log.find("bug ", at)) != std::string::npos;
                 ++at)
                ++n;
            return n;
        };
        // release comes last here but third in ovrel_key; the defaults stand for a first press
        // with the page focused.
        auto key = [&](std::optional<KeyCode> k, std::optional<std::string_view> text,
                       bool repeat = false, bool focused = true, bool release = false) {
            return app::window::ovrel_key(app, k, text, release, repeat, focused);
        };
        auto& page = app.ui_state.view.page;
        // The result is stored first because printf's arguments are evaluated in no fixed order,
        // and page_line must read the page after the key.
        const bool f12 = key(KeyCode::F12, std::nullopt, false, false);
        std::printf("F12 %d: %s\n", f12, page_line(page).c_str());
        key(KeyCode::F12, std::nullopt, true, false);
        std::printf("held F12: %s\n", page_line(page).c_str());
        key(KeyCode::F12, std::nullopt, false, false);
        std::printf("F12 again: %s\n", page_line(page).c_str());
        std::printf("'a' in the main window taken %d\n", key(KeyCode::Other, "a", false, false));
        const bool help = key(std::nullopt, "?", false, false);
        std::printf("'?' taken %d: %s\n", help, page_line(page).c_str());
        key(KeyCode::Tab, std::nullopt);
        std::printf("Tab from Help: %s\n", page_line(page).c_str());
        // On the focused page ? is text like any other, while from the main window it opened Help
        // above.
        key(KeyCode::Other, "?");
        key(KeyCode::Other, "ab");
        std::printf("typed on the page: %s\n", page_line(page).c_str());
        key(KeyCode::Backspace, std::nullopt);
        // Backspace acts on repeats too: from ?ab the press takes the b and the repeat the a.
        key(KeyCode::Backspace, std::nullopt, true);
        std::printf("Backspace held: %s\n", page_line(page).c_str());
        // The kinds wrap both ways: three steps right go 1, 2, 0, and one step left from 0 gives
        // 2.
        for (int i = 0; i < 3; ++i) {
            key(KeyCode::ArrowRight, std::nullopt);
            std::printf("right %d ", page.kind);
        }
        key(KeyCode::ArrowLeft, std::nullopt);
        std::printf("left %d\n", page.kind);
        services->fail = "refused";  // so that no report is saved
        key(KeyCode::Enter, std::nullopt);
        // Repeats of Enter are ignored, so a held key submits once; the refused attempt is still
        // logged and counted.
        key(KeyCode::Enter, std::nullopt, true);
        key(KeyCode::Enter, std::nullopt, true);
        services->fail.reset();
        std::printf("Enter held: %zu submit(s)\n", submits());
        key(KeyCode::PageDown, std::nullopt);
        // PageDown moves by the 10 lines shown and the arrow, which does act on repeats, by one
        // more: 10 + 1 = 11.
        key(KeyCode::ArrowDown, std::nullopt, true);
        std::printf("scrolled %llu\n", static_cast<unsigned long long>(page.scroll));

        // Characters tabs follow the party mask; without a scene the mask is empty.
        page.tab = 5;
        key(KeyCode::ArrowRight, std::nullopt);
        std::printf("no scene: tab %d ", page.tab);
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        // Bits 0, 1 and 3 are set. Tab 5 stands for slot 1, so right skips the empty slot 2 and
        // lands on slot 3, tab 7; left skips it again on the way back.
        ground.party_masks = {0b01011};
        host.notify(engine::AnyRef(ground));
        key(KeyCode::ArrowRight, std::nullopt);
        std::printf("mask 01011: tab %d ", page.tab);
        key(KeyCode::ArrowLeft, std::nullopt);
        std::printf("back %d\n", page.tab);

        // The Test tab of the second sheet: the status line is the tester's note; Shift+Enter
        // records a FAIL with it, Enter a PASS.
        page.tab = 17;
        // An earlier result is not a note, so the first typed text replaces it instead of being
        // added to it. Control characters are dropped, here \x01 and the two bytes of U+0085,
        // which leaves ok!.
        page.status = "Recorded PASS";
        app::window::ovrel_text(app, "ok\x01\xc2\x85!");
        std::printf("note: [%s]\n", page.status.c_str());
        app.key_mods = KMOD_LSHIFT;
        key(KeyCode::Enter, std::nullopt);
        // ovrel_key reads the modifiers from the app and not from its arguments; with Shift left
        // set, the next Enter would record a FAIL too.
        app.key_mods = 0;
        std::printf("Shift+Enter on a sheet: kind %d [%s], %zu submit(s)\n", page.kind,
                    page.status.c_str(), submits());
        // The status now holds the FAIL result, which is not taken as a note, so the PASS is
        // logged with empty brackets.
        key(KeyCode::Enter, std::nullopt);
        std::printf("Enter: [%s]\n", page.status.c_str());
        const std::string& log = services->log;
        // find gives npos when no verdict was logged, and substr would throw on that; capping it
        // at the size prints an empty line instead.
        std::printf("%s\n", log.substr(std::min(log.find("verdict "), log.size())).c_str());
        key(KeyCode::Escape, std::nullopt, false, true, true);
        std::printf("Esc released: shown %d ", page.shown);
        key(KeyCode::Escape, std::nullopt);
        std::printf("Esc: shown %d; text while hidden taken %d\n", page.shown,
                    app::window::ovrel_text(app, "x"));
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "F12 1: shown 1 tab 0 kind 0 scroll 0 bug [] status []\n"
              "held F12: shown 1 tab 0 kind 0 scroll 0 bug [] status []\n"
              "F12 again: shown 0 tab 0 kind 0 scroll 0 bug [] status []\n"
              "'a' in the main window taken 0\n"
              "'?' taken 1: shown 1 tab 1 kind 0 scroll 0 bug [] status []\n"
              "Tab from Help: shown 1 tab 0 kind 0 scroll 0 bug [] status []\n"
              "typed on the page: shown 1 tab 0 kind 0 scroll 0 bug [?ab] status []\n"
              "Backspace held: shown 1 tab 0 kind 0 scroll 0 bug [?] status []\n"
              "right 1 right 2 right 0 left 2\n"
              "Enter held: 1 submit(s)\n"
              "scrolled 11\n"
              "no scene: tab 5 mask 01011: tab 7 back 5\n"
              "note: [ok!]\n"
              "Shift+Enter on a sheet: kind 2 [Recorded FAIL for sheet1], 1 submit(s)\n"
              "Enter: [Recorded PASS for sheet1]\n"
              "verdict FAIL sheet1 [ok!] dc04ab2827cc now; verdict PASS sheet1 [] dc04ab2827cc "
              "now; \n"
              "Esc released: shown 1 Esc: shown 0; text while hidden taken 0\n");
}

// Writes key-downs as their word numbers and other events as ?, so that a stray event shows in the
// comparison.
std::string ring_text(const app::window::InputRing& ring) {
    std::string s;
    for (const auto& e : ring.events) {
        if (const auto* k = std::get_if<engine::input::Key>(&e))
            s += std::to_string(k->word) + " ";
        else
            s += "? ";
    }
    return s.empty() ? "empty" : s;
}

TEST(KeyRouting, WordsReachTheRingThePanelsAndTheWindow) {
    kit::TempDir dir;
    const kit::ChildRun r = on_host(dir, [&](app::window::WindowHost& host) {
        auto& app = host.app;
        std::string asked;
        record_panel_keys(app, asked);
        auto route = [&](std::initializer_list<std::uint16_t> ks) {
            app::window::KeyWords words(ks);
            app::window::route_keys(app, words);
        };
        // No scene: straight into the ring, which keeps 15 key-downs.
        app::window::KeyWords many(300, 'a');
        // The list is emptied even though 285 of the 300 words find no room among the ring's
        // key-downs.
        app::window::route_keys(app, many);
        std::printf("300 without a scene: %zu events, list left %zu\n", app.input.events.size(),
                    many.size());
        app.input.events.clear();

        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        host.notify(engine::AnyRef(ground));
        engine::play::Decision menu;
        menu.kind = engine::play::kMenu;
        host.present_decision(std::move(menu));
        // While a menu prompt is pending the keys go to the game without a panel being asked,
        // hence the empty brackets.
        route({'x', 13});
        std::printf("menu prompt: %s asked [%s]\n", ring_text(app.input).c_str(), asked.c_str());
        app.input.events.clear();
        app.ui_state.view.pending.reset();

        // Function keys and Enter go to the game; L and ] are the window's on the ground.
        route({315, 13});
        // Read before L is routed, so the check holds whatever the log's state was. L itself is
        // missing from the ring because the window used it.
        const bool expanded = app.ui_state.view.log_expanded;
        route({'L'});
        std::printf("F1 Enter: %s L toggles the log %d\n", ring_text(app.input).c_str(),
                    app.ui_state.view.log_expanded != expanded);
        app.input.events.clear();

        // Esc in a fight selects the acting member at half its position.
        ks1::scene::Scene fight = ground;
        fight.fight = true;
        fight.acting = 1;
        // The position is two little-endian 16-bit numbers from byte 1: 21, and 0xFFF9, which is
        // -7. Halved toward zero they give 10 and -3; an arithmetic shift would give -4.
        fight.members = {engine::Bytes{1}, engine::Bytes{1, 21, 0, 0xF9, 0xFF}};
        host.notify(engine::AnyRef(fight));
        app.ui_commands.clear();
        // With an EndTurn already waiting, the size check below shows that Esc drops it: one
        // command is left, the selection.
        app.ui_commands.push_back(app::window::ui::EndTurn{});
        route({27});
        const auto* select = app.ui_commands.size() == 1
                                 ? std::get_if<app::window::ui::OpenMenu>(&app.ui_commands[0])
                                 : nullptr;
        if (select)
            std::printf("Esc in a fight: select member %d at %d,%d; ring %s\n", select->target.sub,
                        select->x, select->y, ring_text(app.input).c_str());
        else
            std::printf("Esc in a fight: %zu commands\n", app.ui_commands.size());
        app.ui_commands.clear();
        host.notify(engine::AnyRef(ground));
        route({27});
        std::printf("Esc after the selection: ring %s ", ring_text(app.input).c_str());
        route({27});
        std::printf("then %s\n", ring_text(app.input).c_str());
        app.input.events.clear();

        // Other keys: the panel under the pointer, else the first active centre panel.
        asked.clear();
        // z is answered with a zoom and stays out of the ring; q is not offered to the hook and
        // goes on as 113.
        route({'z', 'q'});
        std::printf("z q: asked [%s] ring %s\n", asked.c_str(), ring_text(app.input).c_str());
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "300 without a scene: 15 events, list left 0\n"
              "menu prompt: 120 13  asked []\n"
              "F1 Enter: 315 13  L toggles the log 1\n"
              "Esc in a fight: select member 1 at 10,-3; ring empty\n"
              // The scene after the fight drops the remembered selection: both go on.
              "Esc after the selection: ring 27  then 27 27 \n"
              // The Viewport answers q itself: the key for the game.
              "z q: asked [Viewport:122 ] ring 113 \n");
}

TEST(KeyRouting, TextInputPanelTakesPromptKeys) {
    kit::TempDir dir;
    const kit::ChildRun r = on_host(dir, [&](app::window::WindowHost& host) {
        auto& app = host.app;
        std::string asked;
        record_panel_keys(app, asked);
        auto keys = [&](std::optional<KeyCode> k, std::optional<std::string_view> text,
                        bool release = false) {
            return app::window::text_input_keys(app, k, text, release);
        };
        // Without a text prompt the panel takes nothing, and the key is left to the caller.
        std::printf("no prompt: %d ", keys(KeyCode::Other, "a"));
        engine::play::Decision text;
        text.kind = engine::play::kText;
        text.text = engine::play::TextInput{};
        host.present_decision(std::move(text));
        // The text is offered one word at a time, 97 and 98, then Enter as 13. Separate statements
        // fix that order, which printf's arguments would not.
        const bool typed = keys(KeyCode::Other, "ab");
        const bool enter = keys(KeyCode::Enter, {});
        std::printf("text prompt: %d %d ", typed, enter);
        // F11 and keys with Ctrl are not taken even during the prompt, so the caller can still
        // treat them as window commands.
        std::printf("F11 %d ", keys(KeyCode::F11, {}));
        app.key_mods = KMOD_LCTRL;
        std::printf("Ctrl %d ", keys(KeyCode::KeyS, "s"));
        app.key_mods = 0;
        // A release is taken but offered to no panel: c would show as 99 in the list.
        std::printf("release %d asked [%s]\n", keys(KeyCode::Other, "c", true), asked.c_str());
        // One byte over the text limit. The message is not returned but left in the app's
        // fatal_message.
        const std::string big(1025, 'x');
        keys(std::nullopt, big);
        std::printf("too long: %s\n", app.fatal_message.value_or("none").c_str());
        app.fatal_message.reset();
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "no prompt: 0 text prompt: 1 1 F11 0 Ctrl 0 release 1 asked [Text input:97 "
              "Text input:98 Text input:13 ]\n"
              "too long: native input text byte budget exceeded\n");
}

}  // namespace
