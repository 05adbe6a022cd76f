// The window host's game operations: the answer state on its own, then a real host on SDL's
// dummy video driver (each in a child process: one event loop per process).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/panels/combat_log.h"
#include "app/window/answers.h"
#include "app/window/host.h"
#include "app/window/idle.h"
#include "engine/data/pal.h"
#include "engine/io/clock.h"
#include "engine/present/fb.h"
#include "engine/present/textlog.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;
using engine::play::Decision;

// Each event's text is followed by one space, so a non-empty queue ends in a space in every
// expected string, and an empty queue gives "".
std::string text_of(const std::deque<InputEvent>& events) {
    std::string out;
    for (const InputEvent& e : events) out += engine::input::to_text(e) + " ";
    return out;
}

// Builds one option per key code. The option's id is the code in decimal ('Y' gives "89") and its
// input is a single press with no release, so the releases seen in the queues come from
// push_key_events. An empty key list gives a decision that no option can answer.
Decision decision_with(std::uint8_t kind, std::string program,
                       std::vector<std::uint16_t> option_keys) {
    Decision d;
    d.kind = kind;
    d.context.program = std::move(program);
    for (const std::uint16_t k : option_keys) {
        engine::play::DecisionOption o;
        o.id = std::to_string(k);
        o.input = {Key{k}};
        d.options.push_back(o);
    }
    return d;
}

// Holds the three pieces of state the answer functions work on. The view must refer to these
// members and not copy them: the tests pass a temporary view() and then read the outcome from the
// struct.
struct Answers {
    std::optional<Decision> held;
    app::decision::DecisionInput input;
    bool restored = false;
    app::decision::AnswerView view() { return {held, input, restored}; }
};

TEST(AnswerQueue, PushAddsReleasesAndDropsTheShownDecision) {
    struct Case {
        std::vector<InputEvent> batch;
        std::string queued;
    };
    // A press gets its own release unless the batch already has it as the next event. In the third
    // case Key(65) is followed by another press, so KeyUp(65) goes in between. In the fourth the
    // release that follows is for 66, so KeyUp(65) is added and the stray KeyUp(66) is still
    // queued. Pointer events pass through unchanged.
    const std::vector<Case> cases = {
        {{Key{13}}, "Key(13) KeyUp(13) "},
        {{Key{13}, KeyUp{13}}, "Key(13) KeyUp(13) "},
        {{Key{65}, Key{66}, KeyUp{66}}, "Key(65) KeyUp(65) Key(66) KeyUp(66) "},
        {{Key{65}, KeyUp{66}}, "Key(65) KeyUp(65) KeyUp(66) "},
        {{MouseEvent{4, 0, 1, 2}}, "Mouse(MouseEvent { event: 4, buttons: 0, col: 1, row: 2 }) "},
    };
    for (const Case& c : cases) {
        Answers a;
        // All three places that can remember a decision are filled first, so the check below fails
        // if the push leaves even one of them set.
        a.held = decision_with(0, "t", {'Y'});
        a.input.parked = decision_with(0, "t", {'N'});
        a.restored = true;
        app::decision::push_key_events(a.view(), c.batch);
        EXPECT_EQ(text_of(a.input.events), c.queued);
        EXPECT_FALSE(a.held || a.input.parked || a.restored);
        EXPECT_FALSE(a.input.hold_key_ups);
    }
    // With no events in the batch the shown decision has to stay, or a panel that sends nothing
    // would take the question away unanswered.
    Answers empty;
    empty.held = decision_with(0, "t", {});
    app::decision::push_key_events(empty.view(), {});
    EXPECT_TRUE(empty.held) << "an empty batch answers nothing";
}

// A space menu answered with a cursor key withholds its release until the next decision.
TEST(AnswerQueue, SpaceMenuCursorKeyHoldsTheRelease) {
    Answers a;
    // Key 0x148 is 328 in decimal, the number seen in the queue texts. The hold depends on the
    // program "s" together with this key; the last part of the test changes only the program.
    a.held = decision_with(0, "s", {0x148});
    const std::vector<InputEvent> up = {Key{0x148}};
    app::decision::push_key_events(a.view(), up);
    EXPECT_TRUE(a.input.hold_key_ups);
    // Taking the press marks it as coming from the answers. The second call finds only the
    // release, so it returns nothing and clears the mark, but leaves KeyUp(328) in the queue.
    EXPECT_EQ(app::decision::next_key_press(a.input), 0x148);
    EXPECT_TRUE(a.input.from_answers);
    EXPECT_EQ(app::decision::next_key_press(a.input), std::nullopt);
    EXPECT_FALSE(a.input.from_answers);
    EXPECT_EQ(text_of(a.input.events), "KeyUp(328) ");
    // A further space-menu answer drops the withheld release before queuing its own.
    a.held = decision_with(0, "s", {0x150});
    // KeyUp(328) is still queued at this point. The expected text starts with Key(336), which
    // shows that the old release was removed and not delivered ahead of the new answer.
    const std::vector<InputEvent> down = {Key{0x150}};
    app::decision::push_key_events(a.view(), down);
    EXPECT_EQ(text_of(a.input.events), "Key(336) KeyUp(336) ");
    // A menu of another program does not hold.
    Answers t;
    t.held = decision_with(0, "t", {0x148});
    app::decision::push_key_events(t.view(), up);
    EXPECT_FALSE(t.input.hold_key_ups);
}

TEST(AnswerQueue, RawKeysRetireParkOrKeepTheShownDecision) {
    struct Case {
        const char* name;
        Decision shown;
        InputEvent event;
        bool shown_after, parked_after;
    };
    // The last two columns say whether the decision is still shown and whether it is parked. A
    // press that matches an option removes it for good, and one that matches none parks it. Kind 6
    // is dropped without parking. Kind 3 ignores letters, so typing 'a' leaves it shown, and only
    // Enter (13) ends it. Key 0x2FF parks the decision even though an option carries that very
    // code.
    const std::vector<Case> cases = {
        {"answering key", decision_with(0, "t", {'Y'}), Key{'Y'}, false, false},
        {"other key parks", decision_with(0, "t", {'Y'}), Key{'Q'}, false, true},
        {"ground prompt", decision_with(6, "t", {'Y'}), Key{'Q'}, false, false},
        {"letter in text", decision_with(3, "t", {13}), Key{'a'}, true, false},
        {"enter answers text", decision_with(3, "t", {13}), Key{13}, false, false},
        {"enter parks text", decision_with(3, "t", {27}), Key{13}, false, true},
        {"no scancode", decision_with(0, "t", {0x2FF}), Key{0x2FF}, false, true},
        {"key release", decision_with(0, "t", {'Y'}), KeyUp{'Y'}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answers a;
        a.held = c.shown;
        // The raw event is only looked at here: retire_on_key changes where the decision is held,
        // and the caller queues the event separately.
        app::decision::retire_on_key(a.view(), c.event);
        EXPECT_EQ(a.held.has_value(), c.shown_after);
        EXPECT_EQ(a.input.parked.has_value(), c.parked_after);
    }
    // A pointer event drops the shown decision and keeps the parked one.
    Answers m;
    // Both slots are filled with different decisions, so the checks can tell dropping the shown
    // one from clearing everything.
    m.held = decision_with(0, "t", {'Y'});
    m.input.parked = decision_with(1, "t", {'N'});
    m.restored = true;
    app::decision::retire_on_key(m.view(), MouseEvent{});
    EXPECT_FALSE(m.held || m.restored);
    EXPECT_TRUE(m.input.parked);
    // A key with nothing shown empties the parked slot.
    app::decision::retire_on_key(m.view(), Key{'Q'});
    EXPECT_FALSE(m.input.parked);
}

TEST(AnswerQueue, ParkedDecisionComesBackOnceOnlyReleasesRemain) {
    Answers a;
    // The queue holds a press and its release. The press blocks the restore; once next_key_press
    // has taken it, the KeyUp('A') left behind does not, so the second call moves the decision
    // back and sets the restored flag.
    a.input.parked = decision_with(0, "t", {'Y'});
    a.input.events = {Key{'A'}, KeyUp{'A'}};
    app::decision::restore_parked(a.view());
    EXPECT_FALSE(a.held) << "a key press is still queued";
    EXPECT_EQ(app::decision::next_key_press(a.input), 'A');
    app::decision::restore_parked(a.view());
    EXPECT_TRUE(a.held && a.restored);
    EXPECT_FALSE(a.input.parked);
}

// --- a real host on the dummy driver

class GameOps : public testing::Test {
protected:
    // Starts a host in a child process and hands it to body. Assertions made there would not reach
    // this process, so a body prints what it sees and the test compares the text in the returned
    // ChildRun.
    kit::ChildRun in_child(bool faithful,
                           const std::function<void(app::window::WindowHost&)>& body) {
        const fs::path look = dir / "look.toml";
        return kit::run_headless_window_child([&] {
            // The host is a local of this lambda, so it is dropped when the lambda returns, after
            // body has finished. That is the moment its look.toml gets written.
            auto host = app::window::run_gui_at(look, 0, false, faithful, false);
            if (!host) {
                // A failed start ends with code 9 and its reason on standard output, so a test
                // that compares the output shows the reason in its failure message.
                std::printf("run_gui: %s\n", host.error().c_str());
                return 9;
            }
            body(**host);
            // Flushed before the lambda returns, so that buffered lines are not lost however the
            // child process then ends.
            std::fflush(stdout);
            return 0;
        });
    }
    kit::TempDir dir;
};

// Fills a 320 x 200 frame with 24-bit colours. The multiplier is odd, so the low 24 bits differ
// for every pixel of a frame, and two different small seeds differ at every position. The product
// wraps modulo 2^32, which is defined for unsigned values. For example, frame(1)[0] is 0x9E3779B1
// masked to 0x3779B1.
std::vector<std::uint32_t> frame(std::uint32_t seed) {
    std::vector<std::uint32_t> f(64000);
    for (std::uint32_t i = 0; i < f.size(); ++i) f[i] = ((i + seed) * 2654435761u) & 0xFFFFFF;
    return f;
}

// A start that fails leaves look.toml alone; a host that started writes it when dropped.
TEST_F(GameOps, AFailedStartWritesNoLook) {
    const fs::path second = dir / "second" / "look.toml";
    // The folder is made beforehand, so a missing look.toml can only mean that nothing was
    // written, not that the path could not be created.
    fs::create_directories(second.parent_path());
    const kit::ChildRun r = in_child(false, [&](app::window::WindowHost&) {
        // in_child has already started a host in this process, so its event loop exists and this
        // second start has to return the error text.
        const auto again = app::window::run_gui_at(second, 0, false, false, false);
        std::printf("%s\n", again ? "started twice" : again.error().c_str());
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "event loop: the event loop can be created only once per process\n");
    EXPECT_FALSE(fs::exists(second));
    // The first host did start and was dropped as the child ended, so its own look.toml is there.
    // Without this check the test would also pass if no host ever wrote the file.
    EXPECT_TRUE(fs::exists(dir / "look.toml"));
}

TEST_F(GameOps, FramesAndSaves) {
    const kit::ChildRun r = in_child(false, [](app::window::WindowHost& host) {
        auto& app = host.app;
        const auto f = frame(1);
        // One pixel too few and one too many: present takes only frames of exactly 64000 pixels. A
        // wrong size must neither ask for a redraw nor count as output since the decision.
        for (const std::size_t n : {63999u, 64001u}) {
            std::vector<std::uint32_t> wrong(n, 0x123456);
            app.redraw_wanted = false;
            host.present(wrong);
            std::printf("%zu: redraw %d changed %d\n", n, app.redraw_wanted,
                        app.output_since_decision);
        }
        int redraws = 0;
        for (int i = 0; i < 2; ++i) {
            // Cleared before each call, so the flag tells what this one call did. The first pass
            // adds 1 and the second 0, which makes the sum 1.
            app.redraw_wanted = false;
            host.present(f);
            redraws += app.redraw_wanted;
        }
        std::printf("same frame twice: %d redraw, kept %d\n", redraws, app.kept_frame == f);
        // The shown picture's indices come from the frame's colours.
        std::printf("shown equals index_frame %d\n",
                    app.ui_state.view.frame.indices == app::screen::index_frame(f).indices);
        const engine::Bytes save = {1, 2, 3};
        // The tag has to match exactly. This one is a character short and the next a character
        // long, and neither may fill the kept save.
        host.store_save("cuskpv:g.569", save);
        host.store_save("cuskpv:g.56944", save);
        std::printf("near tags kept %d\n", app.bug_cache.kept_save.has_value());
        host.store_save("cuskpv:g.5694", save);
        // The second save under the right tag replaces the first and is not appended to it: the
        // size printed is 1, not 4, and the first byte is 9.
        host.store_save("cuskpv:g.5694", engine::Bytes{9});
        std::printf("loop save %zu %d\n", app.bug_cache.kept_save->size(),
                    (*app.bug_cache.kept_save)[0]);
    });
    EXPECT_EQ(r.out,
              "63999: redraw 0 changed 0\n64001: redraw 0 changed 0\n"
              "same frame twice: 1 redraw, kept 1\nshown equals index_frame 1\n"
              "near tags kept 0\nloop save 1 9\n")
        << r.err;
}

// A frame already shown is taken again only with text of its own that differs from the shown
// text: then it is indexed and the window redrawn.
TEST_F(GameOps, TheSameFrameRedrawsOnlyForOtherText) {
    const kit::ChildRun r = in_child(false, [](app::window::WindowHost& host) {
        auto& app = host.app;
        engine::textlog::set_enabled(true);
        const auto f = frame(5);
        // Shown once before the sequence starts, so every later present sends pixels that are
        // already on show and any redraw can come only from the text.
        host.present(f);
        engine::textlog::PageText text;
        text.page = 1;
        text.drawn.emplace_back().text = {'A'};
        // Prints two digits: whether the call asked for a redraw, and whether the shown text
        // equals `text`. Thus "11" is a new text taken over, "01" the same text left alone, and
        // "10" a redraw that removed it.
        auto present = [&](bool with_text) {
            // The capture is attached to these pixels just before they are presented, and again
            // for each call that should carry text. A call without it presents the frame with no
            // text.
            if (with_text) engine::textlog::attach_capture(text, f);
            app.redraw_wanted = false;
            host.present(f);
            std::printf("%d%d ", app.redraw_wanted, app.ui_state.view.frame.text == text);
        };
        present(false);  // nothing new
        present(true);   // the text arrives
        present(true);   // the same text again
        present(false);  // the text is gone
        std::printf("indices %d\n",
                    app.ui_state.view.frame.indices == app::screen::index_frame(f).indices);
        engine::textlog::set_enabled(false);
    });
    EXPECT_EQ(r.out, "00 11 01 10 indices 1\n") << r.err;
}

// A frame that differs from the last in some rows is indexed again in those rows alone: each
// shown picture still equals the frame indexed whole, through its own palette registers.
TEST_F(GameOps, FramesChangedInSomeRowsAreIndexedAsWholeOnes) {
    const kit::ChildRun r = in_child(false, [](app::window::WindowHost& host) {
        auto& app = host.app;
        engine::textlog::set_enabled(true);
        const engine::fb::ColourTable ega = engine::fb::ega_colour_table(
            engine::pal::kDefaultRegisters, engine::pal::default_dac());
        std::vector<std::uint32_t> f(64000);
        // Stripes seven pixels wide, moved on by one more colour in each row, so neighbouring rows
        // differ. Pixel 0 gets colour 0, and pixel 320, the start of the second row, gets (45 + 1)
        // % 16 = 14. Every colour comes from the table of the default registers.
        for (std::size_t i = 0; i < f.size(); ++i) f[i] = ega[(i / 7 + i / 320) % 16];
        // Paints whole rows of 320 pixels. rows(60, 20, c) fills pixels 19200 to 25599. The caller
        // keeps first + count within 200, as nothing here checks it.
        auto rows = [&](std::size_t first, std::size_t count, std::uint32_t colour) {
            std::fill_n(f.begin() + static_cast<std::ptrdiff_t>(first * 320), count * 320, colour);
        };
        engine::pal::Registers swapped = engine::pal::kDefaultRegisters;
        // Exchanging two registers changes which index stands for a colour. Pixels that have not
        // changed can then need other indices, so comparing rows of pixels is not enough.
        std::swap(swapped[1], swapped[9]);
        struct Step {
            const char* name;
            std::function<void()> change;
            engine::pal::Registers palette = engine::pal::kDefaultRegisters;
        };
        // The steps build on each other, as f is never reset. They cover a band in the middle,
        // both edges of the frame, a single pixel, and a colour missing from the table. The last
        // step changes no pixel at all: only the registers differ from the step before.
        const std::vector<Step> steps = {
            {"first", [] {}},
            {"a band of rows", [&] { rows(60, 20, ega[5]); }},
            {"the first and last rows",
             [&] {
                 rows(0, 1, ega[12]);
                 rows(199, 1, ega[3]);
             }},
            {"one pixel", [&] { f[123 * 320 + 7] = ega[14]; }},
            {"other registers", [&] { rows(100, 2, ega[9]); }, swapped},
            {"a colour of no register", [&] { rows(150, 3, 0x123456); }, swapped},
            {"the registers back", [] {}},
        };
        for (const Step& step : steps) {
            step.change();
            engine::textlog::PageText text;
            text.palette = step.palette;
            engine::textlog::attach_capture(text, f);
            host.present(f);
            const app::screen::IndexedScreen& shown = app.ui_state.view.frame;
            // The expected picture is indexed from nothing out of the same pixels and text, so an
            // index left over from an earlier step shows up as a 0 in the printed line.
            const app::screen::IndexedScreen whole = app::screen::index_frame(f, text);
            std::printf("%s: %d%d%d\n", step.name, shown.indices == whole.indices,
                        shown.palette == whole.palette, app.kept_frame == f);
        }
        engine::textlog::set_enabled(false);
    });
    EXPECT_EQ(r.out,
              "first: 111\na band of rows: 111\nthe first and last rows: 111\none pixel: 111\n"
              "other registers: 111\na colour of no register: 111\nthe registers back: 111\n")
        << r.err;
}

// A frame presented while a step plays back waits beside it; the first idle pass after the
// playback shows it.
TEST_F(GameOps, FrameHeldDuringPlaybackShowsAfterIt) {
    const kit::ChildRun r = in_child(false, [](app::window::WindowHost& host) {
        auto& app = host.app;
        const auto f = frame(3);
        // A copy taken before the present, so the comparison below is with the old picture and not
        // with whatever the view holds by then.
        const auto before = app.ui_state.view.frame.indices;
        // A set start time is what marks a step as playing. The frame then goes to held_frame, and
        // the view keeps its old picture.
        app.playback.step_started = std::chrono::steady_clock::now();
        host.present(f);
        std::printf("held %d shown kept %d\n", app.playback.held_frame.has_value(),
                    app.ui_state.view.frame.indices == before);
        app.playback.step_started.reset();
        // The idle pass is called by hand. With step_started empty it moves the held frame into
        // the view and leaves the slot empty.
        app::window::about_to_wait(app, std::chrono::steady_clock::now());
        std::printf("held %d shown %d\n", app.playback.held_frame.has_value(),
                    app.ui_state.view.frame.indices == app::screen::index_frame(f).indices);
    });
    EXPECT_EQ(r.out, "held 1 shown kept 1\nheld 0 shown 1\n") << r.err;
}

// Answers queued by a panel come before keys typed in the window; releases are skipped.
TEST_F(GameOps, AnswersComeBeforeTypedKeys) {
    const kit::ChildRun r = in_child(false, [](app::window::WindowHost& host) {
        auto& app = host.app;
        engine::VirtualClock clock;
        // The window's queue holds a press, its release, a pointer event and a second press, so
        // reading keys has to step over two events that are not presses.
        app::window::push_input(app.input, Key{'q'});
        app::window::push_input(app.input, KeyUp{'q'});
        app::window::push_input(app.input, MouseEvent{4, 0, 3, 4});
        app::window::push_input(app.input, Key{'w'});
        host.present_decision(decision_with(0, "t", {'1', '2'}));
        std::printf("wants %d\n", host.wants_decision());
        const std::vector<InputEvent> answer = {Key{'2'}};
        app::decision::push_key_events(
            {app.ui_state.view.pending, app.decision_input, app.decision_restored}, answer);
        // The decision is gone, but its answer is still unread, so the host reports more input and
        // does not yet want another decision.
        std::printf("held %d wants %d more %d\n", app.ui_state.view.pending.has_value(),
                    host.wants_decision(), host.more_input());
        std::printf("%d ", host.read_key());
        // Key 50 ('2') has been read and only its release is left among the answers. That does not
        // count as more input, and neither do the keys typed in the window, so a new decision is
        // wanted.
        std::printf("wants %d more %d ", host.wants_decision(), host.more_input());
        std::printf("%s ", engine::input::to_text(host.poll_event(clock)).c_str());
        std::printf("%d ", host.read_key());
        // After 'q' (113) the release and the pointer event stand before 'w' (119). They are
        // passed over and do not come back: once 'w' is read, poll_event gives Idle.
        std::printf("available %d ", host.key_available());
        std::printf("%d ", host.read_key());
        std::printf("available %d ", host.key_available());
        std::printf("%s\n", engine::input::to_text(host.poll_event(clock)).c_str());
    });
    EXPECT_EQ(r.out,
              "wants 0\nheld 0 wants 0 more 1\n50 wants 1 more 0 KeyUp(50) 113 available 1 119 "
              "available 0 Idle\n")
        << r.err;
}

// poll_event: answers first, a withheld release stays; raw events retire the shown decision.
TEST_F(GameOps, PollEventAndPump) {
    const kit::ChildRun r = in_child(false, [](app::window::WindowHost& host) {
        auto& app = host.app;
        engine::VirtualClock clock;
        // The answer to this decision puts Key(328) and a withheld KeyUp(328) in the answer queue,
        // while the Q pushed below goes to the window's own queue.
        host.present_decision(decision_with(0, "s", {0x148}));
        const std::vector<InputEvent> up = {Key{0x148}};
        app::decision::push_key_events(
            {app.ui_state.view.pending, app.decision_input, app.decision_restored}, up);
        app::window::push_input(app.input, Key{'Q'});
        auto poll = [&] {
            std::printf("%s ", engine::input::to_text(host.poll_event(clock)).c_str());
        };
        poll();
        poll();  // the release is withheld: the typed key comes out
        // Presenting any new decision ends the hold, so KeyUp(328) comes out first and is seen
        // before anything typed later.
        host.present_decision(decision_with(0, "t", {'Y'}));
        poll();  // the next decision lifts the hold
        app::window::push_input(app.input, Key{'Q'});
        poll();  // a key that does not answer parks the decision
        std::printf("parked %d ", app.decision_input.parked.has_value());
        // This poll finds both queues empty, returns Idle and puts the parked decision back. The
        // restored flag is set and the host wants a decision again.
        poll();  // nothing left: the parked decision is back on show
        std::printf("held %d restored %d wants %d\n", app.ui_state.view.pending.has_value(),
                    app.decision_restored, host.wants_decision());
        // The pump drops the answers not yet taken and keeps the keys typed in the window.
        app::window::push_input(app.input, Key{'Z'});
        const std::vector<InputEvent> answer = {Key{'Y'}};
        app::decision::push_key_events(
            {app.ui_state.view.pending, app.decision_input, app.decision_restored}, answer);
        // Y is in the answer queue and Z in the window's queue. The pump clears only the answers,
        // so the next poll gives Key(90), which is Z.
        host.pump();
        std::printf("after pump %zu typed, %zu answers; ", app.input.events.size(),
                    app.decision_input.events.size());
        poll();
        std::printf("\n");
    });
    EXPECT_EQ(r.out,
              "Key(328) Key(81) KeyUp(328) Key(81) parked 1 Idle held 1 restored 1 wants 1\n"
              "after pump 1 typed, 0 answers; Key(90) \n")
        << r.err;
}

// The log's title offers the Space skip only while the playback paces the steps: each scene
// takes the look's pace into the view.
TEST_F(GameOps, SkipHintFollowsThePlaybackPace) {
    const kit::ChildRun r = in_child(false, [](app::window::WindowHost& host) {
        auto& app = host.app;
        ks1::scene::Scene fight{ks1::scene::ScreenKind::Ground};
        fight.fight = true;
        fight.combat.present = true;
        fight.combat.phase = 1;
        // Going back to 0 after 250 shows that the hint is also taken away, not only switched on.
        for (const std::uint32_t pace : {0u, 250u, 0u}) {
            // The pace must be set before the scene is sent, since the view takes it over during
            // notify and does not follow the look by itself.
            app.look.npc_playback_ms = pace;
            host.notify(engine::AnyRef(fight));
            const auto title = app::combat_log::key_help(fight, app.ui_state.view, 600).at(0);
            std::printf("%u: %d %d\n", pace, app.ui_state.view.skip_hint,
                        title.ends_with(" (Space skips)"));
        }
    });
    EXPECT_EQ(r.out, "0: 0 0\n250: 1 1\n0: 0 0\n") << r.err;
}

// The handshake: a ground prompt comes back only after something new was shown; a scene of
// another kind keeps the decision once, the next change drops it.
TEST_F(GameOps, DecisionHandshakeWithScenes) {
    const kit::ChildRun r = in_child(false, [](app::window::WindowHost& host) {
        auto& app = host.app;
        using ks1::scene::Scene;
        using ks1::scene::ScreenKind;
        Scene ground{ScreenKind::Ground}, record{ScreenKind::Record};
        host.notify(engine::AnyRef(ground));
        // Kind 6 with no options. While it is shown and nothing new has appeared, wants_decision
        // is 0; the frame presented next turns it to 1.
        host.present_decision(decision_with(6, "t", {}));
        std::printf("wants %d ", host.wants_decision());
        host.present(frame(2));
        std::printf("after frame %d ", host.wants_decision());
        host.notify(engine::AnyRef(record));
        std::printf("held %d ", app.ui_state.view.pending.has_value());
        // The change to the record scene left the decision held. This second change uses up that
        // one exception and drops it.
        host.notify(engine::AnyRef(ground));
        std::printf("held %d ui %d game %d\n", app.ui_state.view.pending.has_value(),
                    static_cast<int>(app.ui_scene->kind), static_cast<int>(app.game_scene->kind));
        ks1::prompts::StateProbe probe{"s:0011223344556677", std::nullopt, "scn", 2};
        host.notify(engine::AnyRef(probe));
        int other = 5;
        // notify acts on the type behind the reference. An int is none it handles, so the probe
        // stored just before must stay as it was.
        host.notify(engine::AnyRef(other));
        std::printf("probe %s %d\n", app.bug_cache.probe->hash.c_str(), app.bug_cache.probe->flag);
    });
    EXPECT_EQ(r.out,
              "wants 0 after frame 1 held 1 held 0 ui 3 game 3\nprobe s:0011223344556677 2\n")
        << r.err;
}

TEST_F(GameOps, FaithfulIgnoresScenesAndKeepsThe1990Pointer) {
    const kit::ChildRun r = in_child(true, [](app::window::WindowHost& host) {
        auto& app = host.app;
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        host.notify(engine::AnyRef(ground));
        // The tag is the right one, so it is the faithful mode alone that keeps the save from
        // being stored.
        host.store_save(app::window::kLoopSaveTag, engine::Bytes{1});
        host.present_decision(decision_with(6, "t", {}));
        std::printf("scene %d save %d observes %d wants %d\n", app.ui_scene.has_value(),
                    app.bug_cache.kept_save.has_value(), host.observes_state(),
                    host.wants_decision());
        // Only the buttons are set here. Without a position of its own the pointer stands at (160,
        // 100), the middle of the 320 x 200 screen, but the buttons are already passed on.
        app.faithful_pointer.buttons = 2;
        auto p = host.pointer();
        std::printf("(%d, %d) %d\n", p.x, p.y, p.buttons);
        // With the last member true, the coordinates given here replace the middle of the screen.
        app.faithful_pointer = {12, 34, 1, true};
        p = host.pointer();
        std::printf("(%d, %d) %d\n", p.x, p.y, p.buttons);
    });
    EXPECT_EQ(r.out, "scene 0 save 0 observes 0 wants 0\n(160, 100) 2\n(12, 34) 1\n") << r.err;
}

// Ordinary mode: the mapped pixel without a scene; none with a scene or off the screen.
TEST_F(GameOps, OrdinaryPointer) {
    const kit::ChildRun r = in_child(false, [](app::window::WindowHost& host) {
        auto& app = host.app;
        auto show = [&] {
            const auto p = host.pointer();
            std::printf("(%d, %d) %d ", p.x, p.y, p.buttons);
        };
        // No pointer position has arrived yet, so the result is (-1, -1) with no buttons.
        show();
        app.faithful_pointer.buttons = 1;
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {320.0, 240.0}}) {
            app.main_pointer = std::pair{x, y};
            const auto want = app::window::pointer_to_screen(app);
            const auto p = host.pointer();
            // The host must agree with pointer_to_screen: the same pixel prints "mapped", and no
            // pixel with x at -1 prints "none". The window corner (0, 0) lies off the screen and
            // (320, 240) lies on it.
            std::printf("%s ", want && p.x == want->x && p.y == want->y ? "mapped"
                               : !want && p.x == -1                     ? "none"
                                                                        : "differs");
        }
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        host.notify(engine::AnyRef(ground));
        // The pointer is still over the screen and button 1 is still set, yet a scene hides both:
        // (-1, -1) and 0.
        show();
        std::printf("\n");
    });
    EXPECT_EQ(r.out, "(-1, -1) 0 none mapped (-1, -1) 0 \n") << r.err;
}

}  // namespace
