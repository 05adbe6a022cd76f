/*
 * Checks which tone a batch of input earns against the pending decision, and when a tone is queued
 * at all. The first test runs a table of decisions and batches through the choice; the second
 * follows the queue from filling to emptying without an audio device.
 */
#include "app/window/tones.h"

#include <gtest/gtest.h>

#include "app/window/host.h"
#include "tests/kit/decisions.h"

namespace {

using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using engine::play::Decision;

Decision decision(std::uint8_t kind, std::vector<std::pair<std::string, std::uint16_t>> options,
                  bool enabled = true) {
    return kit::key_decision(kind, options, enabled);
}

TEST(MenuTone, KindOfABatch) {
    using app::window::menu_tone_kind;
    struct Case {
        const char* name;
        std::optional<Decision> d;
        std::vector<InputEvent> events;
        std::uint8_t tone;
    };
    // Tone 3 is the answer when nothing in the batch fits: a disabled option, a lone key release,
    // an empty batch, or a text or number prompt whatever the key. The batch counts as a whole:
    // 'a' then 27 gives 1, not the 0 of a selection, and 'l' then 'p' gives 2 because pay outranks
    // it.
    const std::vector<Case> cases = {
        {"no decision", std::nullopt, {Key{13}}, 3},
        {"text prompt", decision(3, {}), {Key{13}}, 3},
        {"number prompt", decision(4, {}), {Key{27}}, 3},
        {"escape", decision(0, {{"a", 'a'}}), {Key{'a'}, Key{27}}, 1},
        {"ack without keys", decision(5, {}), {KeyUp{13}}, 3},
        {"ack space", decision(5, {}), {Key{32}, KeyUp{32}}, 2},
        {"ack option key", decision(5, {{"go", 'g'}}), {Key{'g'}}, 2},
        {"ack other key", decision(5, {{"go", 'g'}}), {Key{'x'}}, 3},
        {"pay", decision(0, {{"look", 'l'}, {"pay", 'p'}}), {Key{'l'}, Key{'p'}}, 2},
        {"option key selects", decision(0, {{"look", 'l'}}), {Key{'l'}, KeyUp{'l'}}, 0},
        {"enter selects", decision(0, {{"look", 'l'}}), {Key{13}}, 0},
        {"disabled option", decision(0, {{"look", 'l'}}, false), {Key{'l'}}, 3},
        {"disabled pay", decision(0, {{"pay", 'p'}}, false), {Key{'p'}}, 3},
        {"no options, enter", decision(1, {}), {Key{13}}, 0},
        {"no options, other", decision(1, {}), {Key{'y'}}, 3},
        {"no keys", decision(0, {{"look", 'l'}}), {}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(menu_tone_kind(c.d, c.events), c.tone) << c.name;
}

TEST(MenuTone, QueuedUnlessFaithfulOrSilent) {
    app::window::WindowApp app;
    app::window::queue_tone(app, 2);
    app.look.menu_sound = app::OnOff::Off;
    app::window::queue_tone(app, 1);
    // Sound goes back on so that the faithful flag alone has to keep tone 0 out; of the three
    // calls just the first leaves its tone.
    app.look.menu_sound = app::OnOff::On;
    app.faithful = true;
    app::window::queue_tone(app, 0);
    EXPECT_EQ(app.menu_tones, std::vector<std::uint8_t>{2});
    app::window::play_menu_tones(app);  // no audio output: dropped
    EXPECT_TRUE(app.menu_tones.empty());
}

}  // namespace
