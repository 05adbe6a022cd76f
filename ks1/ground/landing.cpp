/*
 * Starts ground play by two routes. main_loop installs a party handed over at start, initialises
 * the ground and enters the loop, while land moves a running game onto a fresh data segment and
 * carries over only the party and item segments. A failed load ends the program in main_loop, but
 * land puts its saved state back and returns an error.
 */
#include "ks1/ground/landing.h"

#include <utility>
#include <variant>

#include "engine/core/panic.h"
#include "ks1/ground/game_init.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_loop.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/machine/memory_access.h"

namespace ks1::landing {

namespace {

// The generator's seed: the run's fixed seed, else the clock.
void seed(GroundGame& game) {
    const std::uint32_t now = game.clock->now();
    const std::uint32_t value = game.fixed_seed ? *game.fixed_seed : now;
    game.rng_state = value;
    // The state is kept both in the game object and in the data segment, so the two are written
    // together.
    state::poke_ds_dword(game, kRngStateCell, value);
}

// What a landing replaces, put back when the world cannot be loaded.
struct Replaced {
    GroundMemory memory;
    engine::fb::Framebuffer screen;
    std::uint32_t rng_state;
    std::vector<std::uint16_t> rng_draws;
    bool rng_recording, mouse_seen, landed, launch_requested, continuation_enabled;
    std::uint8_t key_toggle;
    std::string program;
    std::uint8_t quick_key;

    // Takes full copies, since land overwrites the originals. Any further field that land changes
    // has to be added here and in restore.
    explicit Replaced(const GroundGame& g)
        : memory(g.memory),
          screen(g.screen),
          rng_state(g.rng_state),
          rng_draws(g.rng_draws),
          rng_recording(g.rng_recording),
          mouse_seen(g.mouse_seen),
          landed(g.landed),
          launch_requested(g.launch_requested),
          continuation_enabled(g.continuation_enabled),
          key_toggle(g.key_toggle),
          program(g.program),
          quick_key(save::pending_quick_key()) {}

    // Moves the saved buffers out, so it can be called only on an rvalue and the object is spent
    // afterwards.
    void restore(GroundGame& g) && {
        g.memory = std::move(memory);
        g.screen = std::move(screen);
        g.rng_state = rng_state;
        g.rng_draws = std::move(rng_draws);
        g.rng_recording = rng_recording;
        g.mouse_seen = mouse_seen;
        g.landed = landed;
        g.launch_requested = launch_requested;
        g.continuation_enabled = continuation_enabled;
        g.key_toggle = key_toggle;
        g.program = std::move(program);
        // The pending quick key is held outside the game object, so copying the game's fields
        // would miss it.
        save::pending_quick_key() = quick_key;
    }
};

}  // namespace

void seed_from_host(GroundGame& game) {
    // Taking the party empties pending_start, so a second call returns without seeding again.
    std::optional<Bytes> party = std::exchange(game.pending_start, std::nullopt);
    if (!party) return;
    if (game.recording) {
        // A recorded run must open with a boundary event, which is consumed here before the party
        // is installed.
        const engine::input::InputEvent first = game.host->poll_event(*game.clock);
        if (!std::holds_alternative<engine::input::Boundary>(first))
            engine::fatal(3, "ground: missing initial script boundary");
        state::dump_party(game);
    }
    seed(game);
    game.memory.segments[kPartySegment] = std::move(*party);
    state::poke_far_ptr(game, kPartyPointer, state::FarPtr{0, kPartySegment});
    state::poke_ds_word(game, kMouseWord, game.mouse ? 0xFFFF : 0);
}

void main_loop(GroundGame& game) {
    seed_from_host(game);
    game.continuation_enabled = true;
    if (!boot::game_init(game)) {
        state::dump_party(game);
        engine::fatal(3, "ground: unable to load W.DAT world/level");
    }
    state::checkpoint_if_recording(game, "main_loop");
    // Patches are applied after the checkpoint, which therefore shows the world as loaded, and
    // before the loop first runs.
    if (!game.fixture_patches.empty()) {
        if (!game.recording) engine::fatal(3, "ground: fixture patches require --script");
        for (const auto& [offset, value] : std::exchange(game.fixture_patches, {}))
            state::poke_ds_byte(game, offset, value);
    }
    state::run_main_loop(game, false);
}

// All checks that can fail early come before the first change, so those errors leave the game
// untouched.
engine::Result<void> land(GroundGame& game) {
    const std::optional<Bytes> t_dat = state::read_game_file(game, "T.DAT");
    if (!t_dat) return engine::fail("landing: missing T.DAT");
    std::optional<Ds> fresh = state::data_segment_from_exe(*t_dat);
    if (!fresh) return engine::fail("landing: invalid T.DAT");
    // The party is looked up by its segment number below, so the pointer has to be the one
    // seed_from_host writes.
    if (state::peek_far_ptr(game, kPartyPointer) != state::FarPtr{0, kPartySegment})
        return engine::fail("landing: invalid party allocation");
    Segments& segments = game.memory.segments;
    const auto party = segments.find(kPartySegment);
    const auto items = segments.find(boot::kItemSegment);
    if (party == segments.end() || items == segments.end())
        return engine::fail("landing: missing shared party/item allocation");

    // The snapshot must come before the data segment is replaced, or restore would bring back the
    // new one.
    Replaced replaced(game);
    // Clearing the segments invalidates both iterators, so the bytes are copied out first.
    Bytes party_copy = party->second;
    Bytes items_copy = items->second;
    game.memory.ds = std::move(*fresh);
    segments.clear();
    segments[kPartySegment] = std::move(party_copy);
    segments[boot::kItemSegment] = std::move(items_copy);
    // The fresh data segment does not hold the running game's pointers, so both are set again
    // before game_init.
    state::poke_far_ptr(game, kPartyPointer, state::FarPtr{0, kPartySegment});
    state::poke_far_ptr(game, kItemPointer, state::FarPtr{0, boot::kItemSegment});

    game.rng_draws.clear();
    game.rng_recording = false;
    game.rng_state = 0;
    // Has to follow the replacement of the data segment, which would otherwise overwrite the
    // stored generator state.
    seed(game);

    game.screen = engine::fb::new_screen();
    // Starts from an identity palette, with register r holding value r.
    for (unsigned r = 0; r < game.screen.palette.size(); ++r)
        engine::fb::set_palette_register(game.screen, r, static_cast<std::uint8_t>(r));

    game.mouse_seen = false;
    game.key_toggle = 0;
    game.program = "t";
    game.landed = true;
    game.launch_requested = false;
    game.continuation_enabled = true;

    if (!boot::game_init(game)) {
        std::move(replaced).restore(game);
        return engine::fail("landing: unable to load T world/assets");
    }
    state::checkpoint_if_recording(game, "main_loop");
    // Reached only after a successful load, so a failed landing keeps the pending key and requests
    // no autosave.
    save::pending_quick_key() = 0;
    save::request_autosave(game);
    return {};
}

}  // namespace ks1::landing
