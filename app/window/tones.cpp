/*
 * Picks a menu tone from a batch of key presses, queues its kind, and later turns the queue into
 * clips for the mixer. menu_tone_kind depends on its arguments alone, while queue_tone and
 * play_menu_tones share the app's menu_tones list. The list holds kinds, not samples, so the sound
 * setting is looked at when queuing and again when playing.
 */
#include "app/window/tones.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "app/window/audio.h"
#include "app/window/host.h"
#include "app/window/menu_tone.h"
#include "engine/io/audio.h"

namespace app::window {

using engine::input::InputEvent;
using engine::input::Key;

namespace {

// The enabled option whose input is exactly one press of the key, if any.
const engine::play::DecisionOption* option_of_key(const engine::play::Decision& d,
                                                  std::uint16_t key) {
    for (const engine::play::DecisionOption& o : d.options) {
        if (!o.enabled || o.input.size() != 1) continue;
        const auto* k = std::get_if<Key>(&o.input.front());
        if (k && k->word == key) return &o;
    }
    return nullptr;
}

}  // namespace

std::uint8_t menu_tone_kind(const std::optional<engine::play::Decision>& decision,
                            std::span<const InputEvent> events) {
    if (!decision || decision->kind == 3 || decision->kind == 4) return kNoTone;
    std::vector<std::uint16_t> keys;
    for (const InputEvent& e : events)
        if (const auto* k = std::get_if<Key>(&e)) keys.push_back(k->word);
    const auto has = [&](std::uint16_t k) { return std::ranges::find(keys, k) != keys.end(); };
    // Esc is tested before the other keys, so a batch of 13 and 27 gives kToneBack in either
    // order.
    if (has(27)) return kToneBack;
    const bool enter = has(13);
    if (decision->kind == engine::play::kAck) {
        if (keys.empty()) return kNoTone;
        // An acknowledgement without a match falls through; the checks below then end in kNoTone
        // too, since 13 and the option keys are already ruled out.
        for (const std::uint16_t k : keys)
            if (k == 13 || k == 32 || option_of_key(*decision, k)) return kToneConfirm;
    }
    if (keys.empty()) return kNoTone;
    if (decision->options.empty()) return enter ? kToneSelect : kNoTone;
    // The whole batch is searched for "pay" before the select check, so 13 followed by the pay
    // option's key confirms rather than selects.
    for (const std::uint16_t k : keys) {
        const auto* o = option_of_key(*decision, k);
        if (o && o->id == "pay") return kToneConfirm;
    }
    for (const std::uint16_t k : keys)
        if (k == 13 || option_of_key(*decision, k)) return kToneSelect;
    return kNoTone;
}

void queue_tone(WindowApp& app, std::uint8_t kind) {
    if (app.faithful || app.look.menu_sound == OnOff::Off) return;
    if (app.ui_scene && app.ui_scene->sound_off) {
        // The game's own Sound switch silences the menu too; said once per process.
        static std::atomic<bool> said{false};
        // exchange returns the old value, so only the first caller sees false and logs.
        if (!said.exchange(true))
            log_sound("menu tone skipped: the game's own Sound is off (DS:6D0B, Game > Sound)");
        return;
    }
    app.menu_tones.push_back(kind);
}

void play_menu_tones(WindowApp& app) {
    // The queue is taken before the audio check, so without audio the waiting tones are dropped,
    // not kept for a later pass.
    const std::vector<std::uint8_t> tones = std::move(app.menu_tones);
    app.menu_tones.clear();
    if (!app.audio) return;
    const bool off = app.look.menu_sound == OnOff::Off;
    for (const std::uint8_t t : tones) {
        const engine::Bytes tone = setup::menu_tone(off, t);
        if (tone.empty()) continue;
        app.audio->mixer()->with([&](engine::audio::SoundQueue& queue) {
            engine::audio::queue_clip_relative(queue, 16000, tone);
        });
    }
}

}  // namespace app::window
