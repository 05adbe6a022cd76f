// The window host's GameHost operations: frames, decisions, keys, scenes and the pointer as
// the game sees them. Every wait runs passes of the window's event processing.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "app/window/commands.h"
#include "app/window/host.h"
#include "app/window/idle.h"
#include "app/window/layout.h"
#include "app/window/routing.h"
#include "engine/core/panic.h"
#include "engine/io/audio.h"
#include "engine/io/clock.h"
#include "engine/io/real_ticks.h"

namespace app::window {

using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;

namespace {

bool is_key(const InputEvent& e) {
    return std::holds_alternative<Key>(e);
}

// The rows [first, last) outside which two 320 x 200 frames are equal; equal frames give an
// empty range.
std::pair<std::size_t, std::size_t> changed_rows(std::span<const std::uint32_t> a,
                                                 std::span<const std::uint32_t> b) {
    constexpr std::size_t kRow = 320;
    auto same = [&](std::size_t r) {
        return std::memcmp(a.data() + r * kRow, b.data() + r * kRow, kRow * 4) == 0;
    };
    std::size_t first = 0, last = 200;
    while (first < last && same(first)) ++first;
    while (last > first && same(last - 1)) --last;
    return {first, last};
}

// The frame indexed as screen::index_frame does, through the last frame indexed: only its rows
// that differ are indexed again while the palette registers stay.
screen::IndexedScreen index_presented(WindowApp::IndexedFrame& kept,
                                      std::span<const std::uint32_t> pixels,
                                      engine::textlog::PageText text) {
    screen::IndexedScreen indexed;
    indexed.palette = text.palette;
    indexed.text = std::move(text);
    std::size_t first = 0, last = 200;
    if (kept.pixels.size() == pixels.size() && kept.palette == indexed.palette) {
        std::tie(first, last) = changed_rows(kept.pixels, pixels);
    } else {
        kept.pixels.assign(pixels.size(), 0);
        kept.indices.assign(indexed.indices.size(), 0);
        kept.palette = indexed.palette;
    }
    std::copy(pixels.begin() + first * 320, pixels.begin() + last * 320,
              kept.pixels.begin() + first * 320);
    screen::index_pixels(pixels, kept.palette, kept.indices, first * 320, last * 320);
    indexed.indices = kept.indices;
    return indexed;
}

}  // namespace

bool WindowHost::observes_state() {
    return !app.faithful;
}

bool WindowHost::wants_decision() {
    if (app.faithful) return false;
    if (!std::ranges::all_of(app.decision_input.events,
                             [](const InputEvent& e) { return std::holds_alternative<KeyUp>(e); }))
        return false;
    if (!app.ui_state.view.pending || app.decision_restored) return true;
    const std::uint8_t kind = app.ui_state.view.pending->kind;
    if (kind == 6 || kind == 7 || kind == 8) return app.output_since_decision;
    return false;
}

void WindowHost::present_decision(engine::play::Decision&& decision) {
    app.ui_state.view.pending = engine::play::decision_of_prompt(decision);
    app.output_since_decision = false;
    app.decision_input.parked.reset();
    app.decision_input.hold_key_ups = false;
    app.decision_fresh = true;
    app.decision_restored = false;
    UiCommands door;
    {
        auto click = app.ui_state.view.pending_click.take();
        if (app.ui_state.view.pending->kind == engine::play::kGround && app.ui_scene)
            door = walk::replay_door_key(*click, *app.ui_scene);
        else
            click->state = 3;
    }
    if (!door.empty()) apply_ui_commands(app, std::move(door));
    redraw_all(app);
}

void WindowHost::store_save(std::string_view tag, engine::OfferedSave save) {
    if (app.faithful) return;
    bug::keep_save(app.bug_cache, tag, save);
}

bool WindowHost::stop_requested() {
    return app.stop_requested;
}

engine::Result<InputEvent> WindowHost::poll_event_checked(engine::Clock& clock) {
    return poll_event(clock);
}

std::uint16_t WindowHost::read_key() {
    if (!app.faithful) pump_events(*this, 0);
    for (;;) {
        decision::restore_parked(answer_view(app));
        if (const auto word = decision::next_key_press(app.decision_input)) return *word;
        while (!app.input.events.empty()) {
            const InputEvent e = app.input.events.front();
            app.input.events.pop_front();
            if (const auto* k = std::get_if<Key>(&e)) {
                decision::retire_on_key(answer_view(app), e);
                return k->word;
            }
        }
        pump_events(*this, 16'000'000);
    }
}

bool WindowHost::key_available() {
    pump_events(*this, 0);
    if (std::ranges::any_of(app.decision_input.events, is_key)) return true;
    auto& raw = app.input.events;
    while (!raw.empty()) {
        if (is_key(raw.front())) return true;
        raw.pop_front();
    }
    return false;
}

// An event pass; answers queued by the panels and not yet taken are dropped. Keys typed in the
// window stay in the input ring for the game's next read.
void WindowHost::pump() {
    pump_events(*this, 0);
    app.decision_input.events.clear();
}

void WindowHost::present(std::span<const std::uint32_t> pixels) {
    if (pixels.size() != 64000) return;
    // A frame with the pixels and text already shown changes nothing: it is neither indexed nor
    // composed nor uploaded again.
    engine::textlog::PageText text;
    bool text_differs = false;
    if (!app.faithful) {
        text = screen::frame_text(pixels);
        text_differs = text != app.ui_state.view.frame.text;
    }
    if (app.kept_frame.size() != 64000)
        engine::fatal(101, "window: the kept frame does not hold 64,000 pixels");
    const auto [first, last] = changed_rows(app.kept_frame, pixels);
    if (!text_differs && first == last) return;
    app.output_since_decision = true;
    std::copy(pixels.begin() + first * 320, pixels.begin() + last * 320,
              app.kept_frame.begin() + first * 320);
    // While a step plays back, the frame waits beside it until the playback ends.
    if (!app.faithful) {
        screen::IndexedScreen indexed = index_presented(app.indexed_frame, pixels, std::move(text));
        if (replay::busy(app.playback))
            app.playback.held_frame = std::move(indexed);
        else
            app.ui_state.view.frame = std::move(indexed);
    }
    redraw_all(app);
}

void WindowHost::play_sound(std::uint32_t /*sound*/, std::uint32_t rate, engine::Bytes samples,
                            std::uint8_t flag) {
    if (!app.audio) return;
    app.audio->mixer()->with([&](engine::audio::SoundQueue& queue) {
        engine::audio::queue_clip(queue, rate, std::move(samples), flag);
    });
}

InputEvent WindowHost::poll_event(engine::Clock& clock) {
    decision::restore_parked(answer_view(app));
    pump_events(*this, 0);
    auto& in = app.decision_input;
    in.from_answers = false;
    if (!in.events.empty() &&
        !(in.hold_key_ups && std::holds_alternative<KeyUp>(in.events.front()))) {
        const InputEvent e = in.events.front();
        in.events.pop_front();
        in.from_answers = true;
        return e;
    }
    if (!app.input.events.empty()) {
        const InputEvent e = app.input.events.front();
        app.input.events.pop_front();
        decision::retire_on_key(answer_view(app), e);
        return e;
    }
    // Nothing to hand over: the poll sleeps until an event, the clock's next tick or the idle
    // work's next due time, so an idle game runs its loop once a tick and not once a millisecond.
    const bool real = dynamic_cast<const engine::RealClock*>(&clock) != nullptr;
    const auto wait =
        poll_wait(app, std::chrono::steady_clock::now(),
                  real ? std::optional(engine::until_next_real_tick()) : std::nullopt);
    pump_events(*this, static_cast<std::uint32_t>(
                           std::min<std::int64_t>(wait.count(), std::int64_t{1'000'000'000})));
    return engine::input::Idle{};
}

bool WindowHost::more_input() {
    return !app.input.events.empty() && !app.decision_input.from_answers;
}

engine::PointerState WindowHost::pointer() {
    const FaithfulPointer& fp = app.faithful_pointer;
    if (app.faithful) {
        // The faithful pointer keeps its last position over the screen once it had one.
        if (!fp.over) return {fp.buttons, 160, 100};
        return {fp.buttons, fp.x, fp.y};
    }
    constexpr engine::PointerState none{0, -1, -1};
    // No panel mirrors a region of the screen yet but the Viewport, which gives no position.
    if (app.pointer_focus && app.pointer_focus->panel == "Viewport") return none;
    if (app.ui_scene) return none;
    const auto p = pointer_to_screen(app);
    if (!p || p->x < 0 || p->x >= 320 || p->y < 0 || p->y >= 200) return none;
    return {0, p->x, p->y};
}

void WindowHost::notify(engine::AnyRef value) {
    if (app.faithful) return;
    if (const auto* probe = value.get<ks1::prompts::StateProbe>()) {
        // An unchanged game offers the same probe at every poll: nothing new to publish.
        if (const auto& kept = app.bug_cache.probe;
            kept && kept->hash == probe->hash && kept->flag == probe->flag &&
            kept->scenario == probe->scenario && kept->seen_cells == probe->seen_cells &&
            kept->ground == probe->ground)
            return;
        app.page_services->publish_seen_map(probe->ground);
        app.page_services->publish_scenario_error(probe->scenario);
        app.bug_cache.probe = *probe;
        return;
    }
    if (const auto* scene = value.get<ks1::scene::Scene>()) {
        app.output_since_decision = true;
        if (app.ui_scene && app.ui_scene->kind != scene->kind && !app.decision_fresh)
            app.ui_state.view.pending.reset();
        app.decision_fresh = false;
        bug::forget_on_mode(app.bug_cache, *scene);
        journal::update_unlocks(app.page_services->journal, *scene);
        app.game_scene = *scene;
        app.playback.pace_ms = app.look.npc_playback_ms;
        // Space skips a step only while steps are paced: without a pace they end at once.
        app.ui_state.view.skip_hint = app.look.npc_playback_ms != 0 ? 1 : 0;
        if (auto entry = replay::record_frame(app.playback, *scene, app.ui_state.view.frame,
                                              std::chrono::steady_clock::now()))
            install_scene(app, std::move(*entry));
    }
}

}  // namespace app::window
