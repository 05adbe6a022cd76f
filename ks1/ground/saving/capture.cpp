/*
 * Copies the machine state of a ground game into a SaveState and back. capture and
 * captured_matches go over the same fields, one copying and one comparing, while apply overwrites
 * a running game and resets some state around it. from_save_image starts from a blank game,
 * applies the state at once and leaves it pending, so the main loop applies it again at its first
 * top.
 */
#include "ks1/ground/saving/capture.h"

#include <algorithm>
#include <utility>

#include "engine/present/fb.h"
#include "ks1/ground/state/state.h"

namespace ks1 {

namespace save {

SaveState capture(const GroundGame& game, std::uint8_t mode, std::string_view label) {
    SaveState s;
    s.label = std::string(label);
    s.mode = mode;
    s.ds.assign(game.memory.ds.begin(), game.memory.ds.end());
    s.segments = game.memory.segments;
    s.bios_ticks = game.memory.bios_ticks;
    s.rng = game.rng_state;
    s.clock_counter = game.clock->counter();
    s.clock_now = game.clock->now();
    s.landed = game.landed;
    s.drive = game.drive;
    s.key_toggle = game.key_toggle;
    s.palette_regs = game.screen.palette;
    s.dac = game.dac;
    s.loop_state = game.loop;
    return s;
}

// A state without a loop state never matches, and images of different length compare unequal,
// because std::equal is given both ends.
bool captured_matches(const SaveState& s, const GroundGame& game) {
    // Every field that capture() takes, so a field added there must be compared here too.
    // The cheap fields first: a state that moved on most often differs in the clock.
    return s.clock_now == game.clock->now() && s.clock_counter == game.clock->counter() &&
           s.rng == game.rng_state && s.bios_ticks == game.memory.bios_ticks &&
           s.landed == game.landed && s.drive == game.drive && s.key_toggle == game.key_toggle &&
           s.loop_state == game.loop && s.palette_regs == game.screen.palette &&
           s.dac == game.dac &&
           std::equal(s.ds.begin(), s.ds.end(), game.memory.ds.begin(), game.memory.ds.end()) &&
           s.segments == game.memory.segments;
}

void apply(SaveState state, GroundGame& game) {
    game.memory.ds = state::make_ds(state.ds);
    game.memory.segments = std::move(state.segments);
    game.memory.bios_ticks = state.bios_ticks;
    // A running combat clock keeps its distance to the clock, which jumps to the saved tick.
    const std::uint32_t tick = game.clock->now();
    // Needs the tick read before the clock is set below. With the clock at 200, a combat clock at
    // 220 and a saved tick of 500, the combat clock moves to 520 and stays 20 ahead.
    if (game.combat && game.combat->p1.clock) {
        *game.combat->p1.clock += state.clock_now - tick;
    }
    game.rng_state = state.rng;
    game.clock->set(state.clock_now);
    game.landed = state.landed;
    game.drive = state.drive;
    game.key_toggle = state.key_toggle;
    game.loop = state.loop_state.value_or(LoopState{});
    // Replaces the whole screen, palette included, so the saved palette has to be written after
    // it.
    game.screen = engine::fb::new_screen();
    game.screen.palette = state.palette_regs;
    game.dac = state.dac;
    // The values from here on are not taken from the saved state; they are reset so that those of
    // the replaced game do not carry over.
    game.mouse_seen = false;
    game.launch_requested = false;
    game.game_ended = false;
    game.keep_party_bytes = 0;
    game.continuation_enabled = false;
    game.program = "t";
    game.scene_map.reset();
}

}  // namespace save

namespace state {

GroundGame from_save_image(SaveState state, std::unique_ptr<engine::GameHost> host,
                           std::unique_ptr<engine::Clock> clock,
                           std::unique_ptr<engine::files::GameFiles> files,
                           std::unique_ptr<ScenarioHooks> scenario,
                           std::unique_ptr<GroundContinuation> continuation) {
    GroundGame game = new_game(Bytes(0x10000, 0), Bytes(kPartyBlockBytes, 0), std::move(host),
                               std::move(clock), std::move(files));
    game.scenario = std::move(scenario);
    game.continuation = std::move(continuation);
    // Passes a copy, because the next statement moves the state into the pending restore; the two
    // cannot change places.
    save::apply(state, game);
    game.pending_restore = std::move(state);
    return game;
}

}  // namespace state
}  // namespace ks1
