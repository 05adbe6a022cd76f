/*
 * Pins down how the space stage deals with its host, clock and input, by poking words of the game
 * image, making a call and reading back the image, the host's call log and the fake clock. Input
 * events become a scan code in the pending-key byte 0x483A, which hand-offs, waits and click maps
 * then fill, test or clear. The task runner goes through ten slots in the image and acts on those
 * that are due. The drawn-pointer flag lives outside the fixture, so the test that sets it also
 * has to put it back.
 */
#include "ks1/space/space_frames.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "ks1/play/prompts.h"
#include "ks1/space/pointer_flag.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "tests/kit/space.h"

namespace {

using namespace ks1;
using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;

// Counts exact matches in the host's call log, so a test can tell one call from none or from
// several.
std::size_t count(const kit::FakeHost& host, std::string_view call) {
    return static_cast<std::size_t>(std::count(host.calls.begin(), host.calls.end(), call));
}

// The pending scan code; 0 means that no key waits.
std::uint8_t key(const SpaceGame& game) {
    return state::space_peek_byte(game, 0x483A);
}

// Checks when a hand-off shows the frame and when it polls for input. The two are separate
// decisions: an agent that is deciding while a prompt waits gets polled without a present.
TEST(SpaceFrames, HandOff) {
    struct Row {
        const char* name;
        bool agent, decisions, prompt_waiting, in_key_wait;
        std::uint8_t key;
        bool presents, polls;
    };
    // A human gets both in each row, whatever the key byte or the decisions flag says. For an
    // agent a pending key, a decision or a key wait holds both back, but a waiting prompt brings
    // the polling back, and the present too if no decision is due.
    const Row rows[] = {
        {"human", false, false, false, false, 0, true, true},
        {"human with a key", false, true, false, false, 30, true, true},
        {"agent", true, false, false, false, 0, true, true},
        {"agent with a key", true, false, false, false, 30, false, false},
        {"agent deciding", true, true, false, false, 0, false, false},
        {"agent prompt waiting with a key", true, false, true, false, 30, true, true},
        {"agent prompt waiting deciding", true, true, true, false, 0, false, true},
        {"agent in a key wait", true, false, false, true, 0, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto f = kit::space_fixture();
        SpaceGame& game = f->game;
        f->host->agent = r.agent;
        f->host->decisions = r.decisions;
        game.prompt_waiting = r.prompt_waiting;
        game.in_key_wait = r.in_key_wait;
        state::space_poke_byte(game, 0x483A, r.key);
        // The Idle in the middle marks where one hand-off has to stop: "a" and "s" are taken, with
        // "s" overwriting "a", and "d" stays queued for the next frame.
        f->host->events = {Key{'a'}, Key{'s'}, engine::input::Idle{}, Key{'d'}};
        state::space_hand_frame(game);
        EXPECT_EQ(count(*f->host, "present"), r.presents ? 1u : 0u);
        EXPECT_EQ(count(*f->host, "notify"), 0u);  // not in UI mode, not observing
        if (r.polls) {
            EXPECT_EQ(count(*f->host, "poll_event"), 3u);  // two keys, then the idle stops it
            EXPECT_EQ(key(game), 31);                      // 's'
            EXPECT_EQ(f->host->events.size(), 1u);
        } else {
            EXPECT_EQ(count(*f->host, "poll_event"), 0u);
        }
        // In a key wait the hand-off moves the clock by one tick instead of polling. Without that
        // tick a wait that polls nothing could not reach its end.
        EXPECT_EQ(f->clock->count, r.in_key_wait ? 1u : 0u);
    }
}

// Keys a person types within one frame in the window all count: each press waits with the host
// until the key before it was read, where each had overwritten the key byte and only the last
// counted. Recorded and agent runs take every queued event as before (HandOff).
TEST(SpaceFrames, KeysTypedWithinOneFrameAllCount) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    // UI mode with a host that is no agent is what makes the hand-off stop after a single key
    // press.
    game.ui_mode = true;
    f->host->events = {Key{'a'}, KeyUp{'a'}, Key{'s'}};
    state::space_hand_frame(game);
    EXPECT_EQ(key(game), 30);
    // The release of "a" and the press of "s" are still queued, so the second press can't
    // overwrite the first.
    EXPECT_EQ(f->host->events.size(), 2u);
    state::space_poke_byte(game, 0x483A, 0);  // read and cleared
    state::space_hand_frame(game);            // the release, then "s"
    EXPECT_EQ(key(game), 31);
    EXPECT_TRUE(f->host->events.empty());
}

TEST(SpaceFrames, HandOffNotifiesSceneAndProbe) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    game.ui_mode = true;
    f->host->observes = true;
    // These words feed the scene: 0x0395 says that the stations run and 0x0399 holds the station
    // number, 13, which comes back as `spare`.
    state::space_poke_word(game, 0x0395, 1);
    state::space_poke_word(game, 0x0399, 13);
    state::space_poke_word(game, 0x01C3, 0x8002);
    std::vector<std::string> seen;
    // The expectations in here run only if the host is notified, so the list of names checked at
    // the end proves that both values came, and in which order.
    f->host->on_notify = [&](engine::AnyRef value) {
        if (const auto* scene = value.get<scene::Scene>()) {
            EXPECT_EQ(scene->kind, scene::ScreenKind::Space);
            EXPECT_EQ(scene->party, game.party);
            EXPECT_TRUE(scene->station);
            EXPECT_EQ(scene->spare, 13);
            seen.emplace_back("scene");
        }
        if (const auto* probe = value.get<prompts::StateProbe>()) {
            // The hash is worked out again at the moment of the call, so it has to match the game
            // as it stands during the hand-off.
            EXPECT_EQ(probe->hash, play::space_state_hash(game));
            EXPECT_EQ(probe->flag, 0);  // the encounter word is negated
            EXPECT_FALSE(probe->seen_cells.has_value());
            seen.emplace_back("probe");
        }
    };
    state::space_hand_frame(game);
    EXPECT_EQ(seen, (std::vector<std::string>{"scene", "probe"}));
    // One byte for each pixel of a 320 by 200 screen.
    EXPECT_EQ(f->host->last_frame.size(), 64000u);
}

TEST(SpaceFrames, PresentingCarriesTheDrawnPointerToTheShownPage) {
    // This flag is shared by the whole test program. It goes back to 0 right after the present,
    // ahead of the assertions that can leave the test early; otherwise later tests would run with
    // it set.
    state::drawn_pointer_flag() = 1;
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    state::init_space_screen(game);
    // Fills the planes so that neighbouring bytes and neighbouring pages differ. The same place
    // one page on, 8192 bytes further, differs by 32, so a block restored from the wrong page or
    // row shows up.
    for (std::size_t i = 0; i < game.assets.fb.planes.size(); ++i)
        game.assets.fb.planes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8));
    const engine::fb::Framebuffer before = game.assets.fb;
    state::space_poke_word(game, 0x4856, 1);
    f->host->pointer_state = {0, 40, 50};
    state::space_cursor_show(game);  // on page 0, the shown page
    // The mouse moves between drawing the pointer and presenting. The present therefore has to
    // restore the old place on one page and draw at the new place on the other.
    f->host->pointer_state = {0, 80, 60};
    state::space_present_frame(game);
    state::drawn_pointer_flag() = 0;

    EXPECT_EQ(state::space_peek_byte(game, 0x2A5A) & 1, 1);  // page 1 is shown
    EXPECT_EQ(state::space_draw_page(game), 0u);             // and page 0 is drawn on
    // The drawn position is stored as row, then column: 60 and 80 from the host's x 80, y 60.
    EXPECT_EQ(state::space_peek_word(game, 0x4862), 60);
    EXPECT_EQ(state::space_peek_word(game, 0x4864), 80);
    const auto pixel = [](const engine::fb::Framebuffer& fb, unsigned page, int row, int x) {
        return engine::fb::pixel_index(fb.view(), page, row, x);
    };
    bool glyph = false;
    for (int r = 0; r < 8; ++r) {
        for (int x = 0; x < 16; ++x) {
            // The hidden page lost the old pointer; the first slot holds what the new one covers.
            ASSERT_EQ(pixel(game.assets.fb, 0, 50 + r, 40 + x), pixel(before, 0, 50 + r, 40 + x));
            ASSERT_EQ(pixel(game.assets.fb, 5, 120 + r, x), pixel(before, 1, 60 + r, 80 + x));
            // One changed pixel is enough, since some pixels of the block may look the same with
            // the pointer on top.
            glyph = glyph ||
                    pixel(game.assets.fb, 1, 60 + r, 80 + x) != pixel(before, 1, 60 + r, 80 + x);
        }
    }
    EXPECT_TRUE(glyph);

    // With the pointer down a present only flips the pages.
    state::space_cursor_hide(game);
    // Copied after the hide, so the restored background is already part of the picture that must
    // not change.
    const engine::fb::Framebuffer shown = game.assets.fb;
    state::space_present_frame(game);
    EXPECT_EQ(state::space_peek_byte(game, 0x2A5A) & 1, 0);
    EXPECT_EQ(state::space_draw_page(game), 1u);
    EXPECT_EQ(game.assets.fb.planes, shown.planes);
}

// Applies one event to a fresh game and reads both the pending key and 0x4840, the last scan code
// seen. The two differ where an event is noted without counting as a key press.
TEST(SpaceFrames, ApplyEvent) {
    struct Row {
        const char* name;
        InputEvent event;
        bool agent, ui;
        std::uint8_t key_before;
        std::uint8_t key_after, last_scan;
    };
    // Codes from 0x100 carry the scan code in their low byte, so 0x11D gives 29. A release sets
    // bit 7: 0x48 becomes 0xC8 and 30 becomes 0x9E. A release clears the held cursor key 72 but
    // not a letter, and for a human in UI mode the cursor release changes neither byte. Mouse
    // events put 1 or 110 into the key byte and leave the last scan code alone.
    const Row rows[] = {
        {"letter down", Key{'a'}, false, false, 0, 30, 30},
        {"ctrl down", Key{0x11D}, false, false, 30, 30, 29},
        {"break code down clears a held key", Key{0x181}, false, false, 72, 0, 129},
        {"break code down keeps a letter", Key{0x181}, false, false, 30, 30, 129},
        {"held cursor up for a human in UI mode", KeyUp{0x148}, false, true, 72, 72, 0},
        {"held cursor up for an agent", KeyUp{0x148}, true, true, 72, 0, 0xC8},
        {"held cursor up outside UI mode", KeyUp{0x148}, false, false, 72, 0, 0xC8},
        {"letter up", KeyUp{'a'}, false, true, 30, 30, 0x9E},
        {"no scan code", Key{0x200}, false, false, 5, 5, 0},
        {"right button released", MouseEvent{16, 0, 10, 10}, false, false, 0, 1, 0},
        {"click", MouseEvent{2, 1, 10, 10}, false, false, 0, 110, 0},
        {"boundary", engine::input::Boundary{}, false, false, 7, 7, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto f = kit::space_fixture();
        SpaceGame& game = f->game;
        f->host->agent = r.agent;
        game.ui_mode = r.ui;
        state::space_poke_byte(game, 0x483A, r.key_before);
        state::space_apply_event(game, r.event);
        EXPECT_EQ(key(game), r.key_after);
        EXPECT_EQ(state::space_peek_byte(game, 0x4840), r.last_scan);
    }
}

TEST(SpaceFrames, PumpEventsDropsAClickButKeepsKeys) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    game.ui_mode = true;
    // The click comes first, and the key that follows it must be what remains in the key byte.
    f->host->events = {MouseEvent{2, 1, 5, 5}, Key{'a'}, engine::input::Idle{}, Key{'s'}};
    state::space_pump_events(game);
    EXPECT_EQ(key(game), 30);
    EXPECT_EQ(f->host->events.size(), 2u);  // a person's key press ends the pump
    // A release doesn't end the pump as a press does, so it runs on to the idle event and leaves
    // "s" queued.
    f->host->events = {KeyUp{'a'}, engine::input::Idle{}, Key{'s'}};
    state::space_pump_events(game);
    EXPECT_EQ(f->host->events.size(), 1u);  // stopped at the idle event

    // A click left over from earlier, as key 110 with its button word set. With no events queued
    // the pump itself has to clear both.
    state::space_poke_byte(game, 0x483A, 110);
    state::space_poke_word(game, 0x485A, 2);
    f->host->events.clear();
    state::space_pump_events(game);
    EXPECT_EQ(key(game), 0);
    EXPECT_EQ(state::space_peek_word(game, 0x485A), 0);

    f->host->agent = true;  // an agent's events are not drained
    f->host->events = {Key{'a'}};
    state::space_pump_events(game);
    EXPECT_EQ(f->host->events.size(), 1u);
}

TEST(SpaceFrames, ClickMaps) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    // One area at x 100, y 40, 10 wide and 20 high, that answers with key 0x3B. Replacing the
    // image discards earlier pokes, so this has to come before them.
    game.image = kit::SpaceImage().click_map(0x0A58, {{100, 40, 10, 20, 0x3B}}).image();
    state::space_poke_word(game, 0x485E, 105);
    state::space_poke_word(game, 0x4860, 50);
    state::space_poke_word(game, 0x485A, 2);
    // A hit uses up the click: the area's key replaces the key byte and the button word goes back
    // to 0.
    EXPECT_TRUE(state::mouse_command(game, 0x0A58));
    EXPECT_EQ(key(game), 0x3B);
    EXPECT_EQ(state::space_peek_byte(game, 0x486A), 1);
    EXPECT_EQ(state::space_peek_word(game, 0x485A), 0);
    // The lower edge is outside the area: 40 + 20 = 60 no longer hits, while 50 did. A miss leaves
    // key 110 in place.
    state::space_poke_word(game, 0x4860, 60);
    state::space_poke_byte(game, 0x483A, 110);
    EXPECT_FALSE(state::mouse_command(game, 0x0A58));
    EXPECT_EQ(key(game), 110);

    struct Row {
        std::uint8_t transfer;
        std::uint16_t running, station;
        std::uint8_t weapon;  // party byte 189 + station
        std::pair<bool, std::uint16_t> want;
    };
    // The transfer flag gives map 0x0C8F even with the stations stopped. Without it, stopped
    // stations give the same address but false. Running stations choose by number, and 0xFFFF has
    // no map at all.
    const Row rows[] = {
        {1, 0, 0, 0, {true, 0x0C8F}},  {0, 0, 10, 0, {false, 0x0C8F}},
        {0, 1, 10, 0, {true, 0x0A58}}, {0, 1, 11, 9, {true, 0x0C35}},
        {0, 1, 12, 3, {true, 0x0BE4}}, {0, 1, 13, 0, {true, 0x0AA9}},
        {0, 1, 14, 0, {true, 0x0AF1}}, {0, 1, 15, 0, {true, 0x0B27}},
        {0, 1, 17, 0, {true, 0x0B6F}}, {0, 1, 0xFFFF, 0, {false, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.station);
        state::space_poke_byte(game, 0x4626, r.transfer);
        state::space_poke_word(game, 0x0395, r.running);
        state::space_poke_word(game, 0x0399, r.station);
        // Keeps the 0xFFFF row from writing to party byte 189 + 65535.
        if (r.station < 20) game.party[189 + r.station] = r.weapon;
        EXPECT_EQ(state::station_click_map(game), r.want);
    }
}

TEST(SpaceFrames, WaitReturnsAtOnceForAHumanInUiModeWhenUnmarked) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    game.ui_mode = true;
    // 0xFFFF in the clock mark at 0x0188 means that no start time was taken. For a human in UI
    // mode the wait then ends without reading the clock.
    state::space_poke_dword(game, 0x0188, 0xFFFF);
    EXPECT_EQ(state::space_wait_ticks(game, 5), 0);
    EXPECT_EQ(game.clock_reads, 0u);
}

TEST(SpaceFrames, AnUnmarkedWaitUnderAnAgentRunsFromTick65535AndKeepsItsKey) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    f->host->agent = true;
    f->host->events = {Key{'a'}};  // never polled: the hand-off only lets ticks pass
    state::space_poke_dword(game, 0x0188, 0xFFFF);
    // The key byte and the result byte 0x463C both start out filled, to show that this wait
    // neither ends on a key nor overwrites either of them.
    state::space_poke_byte(game, 0x483A, 31);
    state::space_poke_byte(game, 0x463C, 4);
    EXPECT_EQ(state::space_wait_ticks(game, 3), 0);
    // The unset mark counts as a start time, so the clock runs from 0 to 65535 + 3 = 65538, one
    // tick for each hand-off.
    EXPECT_EQ(f->clock->count, 0xFFFFu + 3);
    EXPECT_EQ(state::space_peek_dword(game, 0x0188), 0xFFFFu);
    EXPECT_EQ(key(game), 31);
    EXPECT_EQ(state::space_peek_byte(game, 0x463C), 4);
    // The wait has to drop this flag again, since later hand-offs would otherwise move the clock
    // instead of polling.
    EXPECT_FALSE(game.in_key_wait);
    EXPECT_EQ(f->host->events.size(), 1u);
    EXPECT_EQ(count(*f->host, "present"), 0u);
}

TEST(SpaceFrames, AKeyEndsAMarkedWait) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    f->clock->count = 100;
    // Stores the current tick, 100, as the mark, so a wait of 50 would run to about tick 150 if no
    // key came.
    state::snapshot_clock(game);
    EXPECT_EQ(state::space_peek_dword(game, 0x0188), 100u);
    f->host->events = {Key{'a'}};
    EXPECT_EQ(state::space_wait_ticks(game, 50), 1);
    // The key moves from the pending byte to the result byte, so it can't be read a second time.
    EXPECT_EQ(state::space_peek_byte(game, 0x463C), 30);
    EXPECT_EQ(key(game), 0);
    EXPECT_EQ(game.mouse_ticks, 1u);
}

// Fixes the order within one pass of the wait: read the key byte, report event 8, then test the
// value read before the report.
TEST(SpaceFrames, EventEightTestsTheByteReadBeforeTheReport) {
    class KeyObserver : public SpaceObserver {
    public:
        int waits = 0;
        std::optional<std::uint32_t> clock_reading(SpaceGame&) override { return std::nullopt; }
        void event(SpaceGame& game, std::uint8_t code) override {
            // Each report leaves a different key, 5 and then 6, so the byte stored at the end
            // shows which pass it came from.
            if (code == 8)
                state::space_poke_byte(game, 0x483A, static_cast<std::uint8_t>(5 + waits++));
        }
        std::optional<std::uint32_t> seed(SpaceGame&) override { return std::nullopt; }
        void finished(SpaceGame&, std::string_view) override {}
    };
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    auto observer = std::make_shared<KeyObserver>();
    game.observer = observer;
    // 0 is a real mark here; 0xFFFF is the value that stands for none.
    state::space_poke_dword(game, 0x0188, 0);
    // The first pass reads 0, and the report then sets 5. The second reads 5, its report sets 6,
    // and the 5 ends the wait.
    EXPECT_EQ(state::space_wait_ticks(game, 10), 1);
    EXPECT_EQ(observer->waits, 2);  // the key set at the first report was tested the second time
    // 6 rather than 5: the result is taken from the key byte again after the second report.
    EXPECT_EQ(state::space_peek_byte(game, 0x463C), 6);
    EXPECT_EQ(count(*f->host, "present"), 0u);
}

// A pointer hook that hands no frames over, so that no poll lets clock time pass.
class QuietPointer : public SpacePointer {
public:
    void update_cursor(SpaceGame&) override {}
    void hide_cursor(SpaceGame&) override {}
    void show_cursor(SpaceGame&) override {}
    // False says that the redraw has no result to hand to run_tasks; the Tactical class below
    // returns true with a value instead.
    std::pair<bool, std::uint16_t> redraw_tactical(SpaceGame&, std::uint16_t) override {
        return {false, 0};
    }
    void redraw_station(SpaceGame&) override {}
};

// A game whose ten task slots are idle, with a quiet pointer hook.
std::unique_ptr<kit::SpaceFixture> idle_tasks() {
    auto f = kit::space_fixture();
    f->game.pointer = std::make_unique<QuietPointer>();
    // A slot word of 0xFFFF marks a task as idle. The words follow one another from 0x34BA, so
    // task 9 is at 0x34BA + 18 = 0x34CC.
    for (std::uint16_t i = 0; i < 10; ++i)
        state::space_poke_word(f->game, static_cast<std::uint16_t>(0x34BA + 2 * i), 0xFFFF);
    return f;
}

TEST(SpaceTasks, IdleSlotsReadNoTicks) {
    auto f = idle_tasks();
    SpaceGame& game = f->game;
    EXPECT_EQ(state::run_tasks(game, 0xFFFF), 0);
    // The pointer is ticked once for each of the ten slots, even though none has work to do.
    EXPECT_EQ(game.mouse_ticks, 10u);
    EXPECT_EQ(game.clock_reads, 0u);

    // With the stations running and an encounter, the tactical redraw's value is the result.
    class Tactical : public SpacePointer {
    public:
        std::pair<bool, std::uint16_t> redraw_tactical(SpaceGame&, std::uint16_t) override {
            return {true, 7};
        }
        void update_cursor(SpaceGame&) override {}
        void hide_cursor(SpaceGame&) override {}
        void show_cursor(SpaceGame&) override {}
        void redraw_station(SpaceGame&) override {}
    };
    // The tactical redraw needs all three: stations running, a station that shows it, and an
    // encounter number in 0x01C3.
    state::space_poke_word(game, 0x0395, 1);
    state::space_poke_word(game, 0x0399, 10);
    state::space_poke_word(game, 0x01C3, 2);
    game.pointer = std::make_unique<Tactical>();
    EXPECT_EQ(state::run_tasks(game, 0xFFFF), 7);
    state::space_poke_word(game, 0x0399, 15);  // not for communications
    EXPECT_EQ(state::run_tasks(game, 0xFFFF), 0);
    state::space_poke_word(game, 0x0399, 10);
    state::space_poke_word(game, 0x0397, 1);  // timed: not before its due tick
    // 0x347E is 0x345E + 4 * 8, entry 8 of the table in which DueTasks sets its due ticks.
    state::space_poke_dword(game, 0x347E, 5);
    f->clock->count = 5;
    EXPECT_EQ(state::run_tasks(game, 0xFFFF), 0);
    // The timed redraw starts strictly after its due tick: 5 is too early and 6 runs it.
    f->clock->count = 6;
    EXPECT_EQ(state::run_tasks(game, 0xFFFF), 7);
}

// Runs one task at a time with the other nine slots idle, so that the result and the changed bytes
// belong to that task. The set-up is the same for each row, and the switch looks only at what the
// row's task should have touched.
TEST(SpaceTasks, DueTasks) {
    struct Row {
        const char* name;
        unsigned task;
        std::uint16_t slot;
        std::uint16_t w;
        std::uint16_t result;
    };
    // `w` names the task the caller waits for, with 0xFFFF for none. Gun charging reports 1 when
    // asked for as 9. The repair in slot 2 also answers to 4, so it need not be the very number of
    // the slot.
    const Row rows[] = {
        {"gun charging", 9, 0, 0xFFFF, 0}, {"gun charging asked", 9, 0, 9, 1},
        {"repair", 2, 0, 0xFFFF, 0},       {"repair, any repair asked", 2, 0, 4, 1},
        {"sick bay", 0, 1, 0xFFFF, 0},     {"countdown", 5, 3, 0xFFFF, 0},
        {"fuel", 7, 0, 0xFFFF, 0},         {"task 6", 6, 0, 0xFFFF, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto f = idle_tasks();
        SpaceGame& game = f->game;
        state::init_space_screen(game);
        // The clock equals the due tick set below, and that already counts as due, unlike the
        // timed tactical redraw.
        f->clock->count = 1000;
        state::space_poke_word(game, static_cast<std::uint16_t>(0x34BA + 2 * r.task), r.slot);
        state::space_poke_dword(game, static_cast<std::uint16_t>(0x345E + 4 * r.task), 1000);
        // As a signed word 0xFFF6 is -10.
        state::space_poke_word(game, static_cast<std::uint16_t>(0x349A + 2 * r.task), 0xFFF6);
        // One charge lies just below 100 and the other just above it, to test the limit from both
        // sides.
        state::space_poke_word(game, 0x01BF, 97);
        state::space_poke_word(game, 0x01C1, 101);
        game.party[195] = 0;            // system 1's damage
        game.party[1 * 256 + 295] = 2;  // member 1's treatment
        game.party[1 * 256 + 293] = 4;
        state::space_poke_word(game, 0x039D, 5);  // task 5's countdown
        game.party[252] = 10;
        state::space_poke_word(game, 0x0343, 1);
        EXPECT_EQ(state::run_tasks(game, r.w), r.result);
        const std::uint32_t due =
            state::space_peek_dword(game, static_cast<std::uint16_t>(0x345E + 4 * r.task));
        const std::uint16_t slot =
            state::space_peek_word(game, static_cast<std::uint16_t>(0x34BA + 2 * r.task));
        switch (r.task) {
            case 9:
                // Charging stops at 100, and a value already past it, 101, is neither raised nor
                // pulled down.
                EXPECT_EQ(state::space_peek_word(game, 0x01BF), 100);
                EXPECT_EQ(state::space_peek_word(game, 0x01C1), 101);
                // 1000 + 26: the next due tick doesn't use the period of -10 set above.
                EXPECT_EQ(due, 1026u);
                break;
            case 2:
                EXPECT_EQ(game.party[195], 255);  // wrapped, still running
                EXPECT_EQ(slot, 0);
                // 1000 - 10. Read as unsigned, 0xFFF6 would have put the next run 65526 ticks
                // ahead.
                EXPECT_EQ(due, 990u);  // the period is signed
                break;
            case 0:
                EXPECT_EQ(game.party[1 * 256 + 295], 3);
                // The treatment is at 3 and its goal is 4, so the slot keeps member 1 for another
                // round.
                EXPECT_EQ(slot, 1);
                break;
            case 5:
                EXPECT_EQ(state::space_peek_word(game, 0x039D), 4);
                break;
            case 7:
                EXPECT_EQ(game.party[252], 9);
                EXPECT_EQ(due, 1072u);
                // The gauge is drawn on both pages. With 9 units left column 12 is still lit and
                // column 13 is blank.
                EXPECT_EQ(engine::fb::pixel_index(game.assets.fb.view(), 0, 183, 12), 9);
                EXPECT_EQ(engine::fb::pixel_index(game.assets.fb.view(), 1, 187, 13), 0);
                EXPECT_EQ(engine::fb::pixel_index(game.assets.fb.view(), 1, 187, 12), 9);
                break;
            case 6:
                // Task 6 runs once and then frees its slot.
                EXPECT_EQ(slot, 0xFFFF);
                break;
            default:
                break;
        }
    }
}

TEST(SpaceTasks, FinishingTasks) {
    auto f = idle_tasks();
    SpaceGame& game = f->game;
    f->clock->count = 50;
    // Sick bay: the treatment reaches its goal.
    state::space_poke_word(game, 0x34BA, 0x0002);
    // One step short of the goal, so the next run ends the treatment and frees the slot.
    game.party[2 * 256 + 295] = 3;
    game.party[2 * 256 + 293] = 4;
    // Countdown: program slot 3 gains 64 and the computer member (2) a point.
    state::space_poke_word(game, 0x34BA + 10, 3);
    // The last count, so this run finishes the countdown.
    state::space_poke_word(game, 0x039D, 1);
    game.party[172 + 3] = 0xE0;
    // Byte 163 is entry 3 of the crew table that starts at 160, and it names the member who earns
    // the point.
    game.party[163] = 2;
    game.party[2 * 256 + 136] = 7;
    EXPECT_EQ(state::run_tasks(game, 0xFFFF), 1);
    EXPECT_EQ(state::space_peek_word(game, 0x34BA), 0xFFFF);
    EXPECT_EQ(state::space_peek_word(game, 0x34BA + 10), 0xFFFF);
    // The sum wraps in a byte: 0xE0 + 64 = 0x120, which leaves 0x20.
    EXPECT_EQ(game.party[175], 0x20);
    EXPECT_EQ(game.party[2 * 256 + 136], 8);

    // Fuel with the stations running only drops the thrust flag.
    state::space_poke_word(game, 0x34BA + 14, 0);
    state::space_poke_word(game, 0x0395, 1);
    state::space_poke_word(game, 0x0343, 1);
    // Fuel is left in the tank, so the flag drops because the stations run and not because the
    // fuel is gone.
    game.party[252] = 10;
    state::run_tasks(game, 0xFFFF);
    EXPECT_EQ(state::space_peek_word(game, 0x0343), 0);
    EXPECT_EQ(game.party[252], 10);
}

}  // namespace
