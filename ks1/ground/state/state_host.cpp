#include "ks1/ground/state/state_host.h"

#include "ks1/ground/state/delay_poll.h"

#include <fmt/format.h>

#include <optional>
#include <utility>
#include <variant>

#include "engine/core/panic.h"
#include "engine/io/host_notes.h"
#include "engine/io/scancode.h"
#include "engine/present/fb.h"
#include "ks1/display/menu.h"
#include "ks1/display/pointer.h"
#include "ks1/ground/scene_build.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_observe.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/machine/memory_access.h"

namespace ks1::state {

namespace {

using engine::input::Boundary;
using engine::input::Idle;
using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using engine::input::MouseEvent;

constexpr std::uint16_t kClickBits = 16;
constexpr std::uint8_t kClickKey = 1;
constexpr std::uint8_t kMouseKey = 110;
constexpr std::uint8_t kReleaseBit = 0x80;
// How long a release may wait for the loop to take its key (about two seconds): a step on a
// loaded machine is over well within it, and a wait for the release itself ends after it.
constexpr std::uint32_t kReleaseHoldTicks = 36;
// The same bound in polls, for a clock that only the polls' waits move.
constexpr std::uint32_t kReleaseHoldPolls = 64;

void feed_key(GroundGame& game, std::uint16_t word) {
    game.last_key = word;
    if (const std::optional<std::uint8_t> scan = engine::harness::key_scancode(word))
        menu::feed_scan_code(game, *scan);
}

void feed_key_up(GroundGame& game, std::uint16_t word) {
    if (const std::optional<std::uint8_t> scan = engine::harness::key_scancode(word))
        menu::feed_scan_code(game, static_cast<std::uint8_t>(*scan | kReleaseBit));
}

void feed_mouse(GroundGame& game, const MouseEvent& m) {
    game.mouse_seen = true;
    game.mouse_event = {m.event, m.buttons, static_cast<std::uint16_t>(m.col),
                        static_cast<std::uint16_t>(m.row)};
    poke_ds_word(game, kMouseBits, m.event);
    poke_ds_word(game, kMouseButtons, m.buttons);
    poke_ds_word(game, kMouseCol, static_cast<std::uint16_t>(m.col));
    poke_ds_word(game, kMouseRow, static_cast<std::uint16_t>(m.row));
    poke_ds_byte(game, kKeyByte, m.event == kClickBits ? kClickKey : kMouseKey);
}

// The scan code a press of a held key (one its release clears) puts in the key byte.
std::optional<std::uint8_t> pressed_scan(const InputEvent& e) {
    const auto* key = std::get_if<Key>(&e);
    if (!key) return std::nullopt;
    const auto scan = engine::harness::key_scancode(key->word);
    return scan && *scan >= menu::kHeldKeyFloor ? scan : std::nullopt;
}

bool is_fed(const InputEvent& e) {
    return std::holds_alternative<Key>(e) || std::holds_alternative<KeyUp>(e) ||
           std::holds_alternative<MouseEvent>(e);
}

// The 1990 mouse state and the drawn pointer after input was taken.
void update_mouse(GroundGame& game) {
    menu::read_mouse(game);
    offices::pointer_follow_mouse(game);
}

// Input of a person at the keyboard (not a script, a recording or an agent).
bool person_input(const GroundGame& game) {
    return !game.recording && !game.continuation && !game.host->agent_driven();
}

// A person's press of a held key is unread until the loop takes it.
void note_press(GroundGame& game, std::optional<std::uint8_t> scan) {
    if (!scan || !person_input(game)) return;
    game.unread_press = scan;
    game.unread_since = game.clock->now();
    game.unread_polls = 0;
}

// Whether the release of `scan` waits: the key byte still holds a press of it that the loop has
// not taken, and not for longer than the bound.
bool release_waits(GroundGame& game, std::uint8_t scan) {
    return person_input(game) && game.unread_press == scan &&
           peek(game, kDataSegment, kKeyByte, 1) == scan &&
           game.clock->now() - game.unread_since < kReleaseHoldTicks &&
           game.unread_polls < kReleaseHoldPolls;
}

InputEvent take_event(GroundGame& game) {
    offer_observation(game);
    return game.host->poll_event(*game.clock);
}

// One tick of a wait answer, let pass by the host's poll. Outside a fight the squad clock runs by
// what the party does (a step costs its ticks), so the wait's ticks are added to it as time the
// party spent; without that clock the host's tick is the game's.
void pass_waited_tick(GroundGame& game) {
    if (!game.combat || game.combat->p1.encounter) return;
    ++game.combat->p1.pending;
    ++game.combat->p1.explore_ticks;
}

// Returns true when the poll found its scenario start key and ends here.
bool inject_scenario_key(GroundGame& game) {
    if (!game.scenario || !game.scenario->pending()) {
        game.scenario_keys = 0;
        return false;
    }
    if (game.in_key_wait || peek(game, kDataSegment, kKeyByte, 1) != 0 ||
        game.scenario_keys >= kScenarioKeyLimit)
        return false;
    ++game.scenario_keys;
    poke_ds_byte(game, kKeyByte, kClickKey);
    return true;
}

}  // namespace

std::uint32_t get_ticks(GroundGame& game) {
    const std::uint32_t tick = game.clock->now();
    trace_host_call(game, "get_ticks", {}, tick);
    return tick;
}

void sync_bios_ticks(GroundGame& game) {
    const std::uint32_t tick = game.clock->now();
    if (tick != game.memory.bios_ticks) poke(game, kBiosSegment, kBiosTicks, tick, 4);
}

void set_clock(GroundGame& game, std::uint32_t tick) {
    game.clock->set(tick);
    sync_bios_ticks(game);
}

void feed_event(GroundGame& game, const InputEvent& event) {
    if (const auto* key = std::get_if<Key>(&event))
        feed_key(game, key->word);
    else if (const auto* up = std::get_if<KeyUp>(&event))
        feed_key_up(game, up->word);
    else if (const auto* mouse = std::get_if<MouseEvent>(&event))
        feed_mouse(game, *mouse);
}

void key_taken(GroundGame& game) {
    game.unread_press.reset();
    game.pause_key.reset();
}

void clear_key_byte_for_wait(GroundGame& game) {
    const bool kept = game.pause_key && peek(game, kDataSegment, kKeyByte, 1) == *game.pause_key;
    key_taken(game);
    if (!kept) poke_ds_byte(game, kKeyByte, 0);
}

namespace {

// A person's key press fed by a pause's poll is marked as the pause's key; one fed elsewhere
// replaces any mark.
void mark_pause_key(GroundGame& game, const InputEvent& event, bool waiting_ticks) {
    const auto* key = std::get_if<Key>(&event);
    if (!key) return;
    game.pause_key.reset();
    if (!waiting_ticks || !person_input(game)) return;
    const std::optional<std::uint8_t> scan = engine::harness::key_scancode(key->word);
    if (!scan || peek(game, kDataSegment, kKeyByte, 1) != *scan) return;
    game.pause_key = scan;
    game.pause_key_polls = 0;
}

void feed_marking(GroundGame& game, const InputEvent& event, bool waiting_ticks) {
    feed_event(game, event);
    mark_pause_key(game, event, waiting_ticks);
}

// Whether a person's newer input waits behind the pause's key: the key byte still holds it and,
// outside pauses, the bound of a release's wait has not run out (a loop that polls for some
// other key still gets its input).
bool behind_pause_key(GroundGame& game, bool waiting_ticks) {
    if (!game.pause_key) return false;
    if (peek(game, kDataSegment, kKeyByte, 1) != *game.pause_key) {
        game.pause_key.reset();
        return false;
    }
    if (waiting_ticks) return true;
    if (game.pause_key_polls++ == 0) game.pause_key_since = game.clock->now();
    if (game.pause_key_polls > kReleaseHoldPolls ||
        game.clock->now() - game.pause_key_since >= kReleaseHoldTicks) {
        game.pause_key.reset();
        return false;
    }
    return true;
}

// The keyboard, mouse and timer poll; `waiting_ticks` while a wait for ticks polls. Input is fed
// as it comes, so a pause that ends on a key sees it. A person's key press fed here is marked as
// the pause's key (see clear_key_byte_for_wait), and a person's input behind it is parked in
// `held_key_up`, the rest left with the host, until the key is taken; a person's second key
// press in one poll waits for the next poll.
void poll(GroundGame& game, bool waiting_ticks) {
    if (game.continuation) {
        Lent<GroundContinuation> continuation(game.continuation);
        continuation->record(game);
        return;
    }
    if (game.trace.closed.size() > kTraceRecordLimit)
        engine::fatal(3, fmt::format("ground: runaway: {} trace records without a step boundary",
                                     kTraceRecordLimit));
    if (inject_scenario_key(game)) return;
    if (game.recording && game.draw_depth != 0)
        engine::fatal(
            3, fmt::format("ground: poll inside an open draw routine (depth {})", game.draw_depth));

    const bool person = person_input(game);
    if (person && behind_pause_key(game, waiting_ticks)) {
        update_mouse(game);
        return;
    }
    // A parked press comes first, as this poll's event.
    std::optional<std::uint8_t> pressed;
    bool taken = false;
    if (game.held_key_up && std::holds_alternative<Key>(*game.held_key_up)) {
        const InputEvent event = *std::exchange(game.held_key_up, std::nullopt);
        sync_bios_ticks(game);
        feed_marking(game, event, waiting_ticks);
        pressed = pressed_scan(event);
        note_press(game, pressed);
        taken = true;
    }
    bool pressed_here = taken;  // a key press fed by this poll
    // A release held back comes before anything newer; while it still waits for the loop to
    // take its key, the newer input waits behind it. Other parked input is fed before newer.
    if (game.held_key_up) {
        const auto* up = std::get_if<KeyUp>(&*game.held_key_up);
        const auto scan = up ? engine::harness::key_scancode(up->word) : std::nullopt;
        if (scan && release_waits(game, *scan)) {
            ++game.unread_polls;
            update_mouse(game);
            return;
        }
        feed_event(game, *std::exchange(game.held_key_up, std::nullopt));
    }
    // First phase: one event; a recording run waits here until clock time has passed.
    while (!taken) {
        const std::uint32_t counter = game.clock->counter();
        // Each tick a wait answer lets pass is owed to the game, the one of the poll that takes
        // the answer too.
        const bool agent = game.host->agent_driven();
        const std::uint64_t waited = agent ? engine::waited_ticks(*game.host) : 0;
        const InputEvent event = take_event(game);
        if (agent && engine::waited_ticks(*game.host) != waited) pass_waited_tick(game);
        sync_bios_ticks(game);
        if (std::holds_alternative<Boundary>(event)) {
            dump_party(game);
            continue;
        }
        if (std::holds_alternative<Idle>(event)) {
            if (game.recording && game.clock->counter() == counter) continue;
            break;
        }
        if (const auto* up = std::get_if<KeyUp>(&event)) {
            const auto scan = engine::harness::key_scancode(up->word);
            if (scan && release_waits(game, *scan)) {
                game.held_key_up = event;
                update_mouse(game);
                return;
            }
        }
        feed_marking(game, event, waiting_ticks);
        pressed = pressed_scan(event);
        note_press(game, pressed);
        pressed_here = std::holds_alternative<Key>(event);
        break;
    }
    // Second phase: interactive runs take every queued event at once, but the release of a key
    // pressed in this poll and not yet read waits for the next poll, and so do a person's second
    // key press and anything behind the pause's key.
    if (!game.recording) {
        while (game.host->more_input()) {
            const InputEvent event = take_event(game);
            if (!is_fed(event)) break;
            if (const auto* up = std::get_if<KeyUp>(&event)) {
                const auto scan = engine::harness::key_scancode(up->word);
                if (scan && ((scan == pressed && peek(game, kDataSegment, kKeyByte, 1) == *scan) ||
                             release_waits(game, *scan))) {
                    game.held_key_up = event;
                    break;
                }
            }
            if ((person && pressed_here && std::holds_alternative<Key>(event)) ||
                (person && game.pause_key)) {
                game.held_key_up = event;
                break;
            }
            feed_marking(game, event, waiting_ticks);
            pressed_here = pressed_here || std::holds_alternative<Key>(event);
            if (const auto scan = pressed_scan(event)) {
                pressed = scan;
                note_press(game, scan);
            }
        }
    }
    update_mouse(game);
    // Third phase: recorded runs go on with the script while it lasts.
    if (game.recording) {
        while (game.recording && game.host->scripted_input_pending()) {
            const InputEvent event = game.host->poll_event(*game.clock);
            if (std::holds_alternative<Idle>(event)) continue;
            if (std::holds_alternative<Boundary>(event)) {
                dump_party(game);
                continue;
            }
            feed_event(game, event);
            update_mouse(game);
        }
    }
}

}  // namespace

void poll_input(GroundGame& game) {
    poll(game, false);
}

void poll_input_waiting_ticks(GroundGame& game) {
    poll(game, true);
}

void present_shown_page(GroundGame& game) {
    const engine::fb::Frame& frame =
        engine::fb::capture_page(game.shown_capture, game.screen, shown_page(game), game.dac);
    game.host->present_revised(frame, game.shown_capture.revision());
}

std::uint16_t get_key(GroundGame& game) {
    trace_host_call(game, "get_key", {}, game.clock->now());
    present_shown_page(game);
    publish_scene(game);
    const std::uint8_t scan = offices::wait_for_key(game);
    switch (scan) {
        case 1:
            return 27;
        case 14:
            return 8;
        case 15:
            return 9;
        case 28:
            return 13;
        default:
            break;
    }
    const std::uint8_t c = static_cast<std::uint8_t>(peek(game, kDataSegment, kKeyChars + scan, 1));
    return c != 0 ? c : static_cast<std::uint16_t>(0x100 + scan);
}

std::uint16_t trace_rng_draw(GroundGame& game, std::uint16_t n) {
    if (n == 0) return 0;
    if (game.rng_recording && game.rng_draws.size() >= kRngDrawLimit)
        engine::fatal(
            3, fmt::format("ground: runaway: RNG trace exceeds {} draws without a step boundary",
                           kRngDrawLimit));
    game.rng_state = game.rng_state * 22695477u + 1u;
    const std::uint16_t v = static_cast<std::uint16_t>((game.rng_state >> 16) & 0x7FFF);
    if (game.rng_recording) game.rng_draws.push_back(v);
    // A signed 16-bit division of a dividend that is never negative.
    const std::int16_t divisor = static_cast<std::int16_t>(n);
    const int magnitude = divisor < 0 ? -int{divisor} : int{divisor};
    return static_cast<std::uint16_t>(v % magnitude);
}

std::uint16_t random(GroundGame& game, std::uint16_t n) {
    const std::uint16_t args[] = {n};
    trace_host_call(game, "random", args, game.clock->now());
    if (n == 0) return 0;
    game.rng_recording = game.recording;
    const std::uint16_t result = trace_rng_draw(game, n);
    poke_ds_dword(game, kRngStateCell, game.rng_state);
    const std::uint16_t ret[] = {result};
    trace_host_call(game, "random_return", ret, game.clock->now());
    return result;
}

void publish_scene(GroundGame& game) {
    if (game.mode == kModeHeadless || !game.host->wants_scenes()) return;
    const std::uint8_t mode = game.mode;
    game.mode = kModeHeadless;  // a capture inside the build must not publish again
    const scene::ScreenKind kind = scene::screen_kind_of(mode == 7 ? 3 : mode);
    scene::Scene built = scene::build_scene(game, kind, game.scene_map);
    game.host->notify(engine::AnyRef(built));
    game.scene_map = built.map;
    game.mode = mode;
}

void record_note(GroundGame& game, std::string_view text) {
    if (game.recording) push_text_record(game, engine::TextNote{std::string(text)});
    if (game.host->agent_driven()) {
        engine::TextNote note{std::string(text)};
        game.host->notify(engine::AnyRef(note));
    }
}

}  // namespace ks1::state
