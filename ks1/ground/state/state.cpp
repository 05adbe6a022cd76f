/*
 * Creates ground games and connects them to the machine layer beneath. The constructor sets hooks
 * that turn a Machine back into its GroundGame and pass the call on to the ground's drawing, input
 * and prompt code. boot builds on new_game: it takes the data segment from the program and leaves
 * the party block pending. The last three functions call the optional continuation and scenario
 * objects, and do nothing when those are absent.
 */
#include "ks1/ground/state/state.h"

#include <algorithm>
#include <array>

#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"

namespace ks1 {

namespace {

// The machine behind the screen services' calls is always the ground game that set the hooks.
GroundGame& ground_of(Machine& machine) {
    // The cast is unchecked, so these hooks must never be set on a Machine that is not a
    // GroundGame.
    return static_cast<GroundGame&>(machine);
}

void ground_open_draw(Machine& machine, std::string_view routine) {
    state::enter_draw(ground_of(machine), routine);
}

void ground_close_draw(Machine& machine, std::string_view routine) {
    state::capture_frame(ground_of(machine), routine);
}

void ground_poll_input(Machine& machine) {
    state::poll_input(ground_of(machine));
}

void ground_key_prompt(Machine& machine, std::string_view routine, std::uint16_t continue_key) {
    GroundGame& game = ground_of(machine);
    if (!lists::decision_due(game)) return;
    // Back answers with 1Bh, the Escape code, while Continue answers with whatever key the caller
    // passes in.
    const std::array<prompts::OptionEntry, 2> options{{
        {"continue", "Continue", continue_key},
        {"back", "Back", 0x1B},
    }};
    prompts::raise(game, prompts::list_prompt("t", routine, 5, options));
}

void ground_clear_key_for_wait(Machine& machine) {
    state::clear_key_byte_for_wait(ground_of(machine));
}

}  // namespace

GroundGame::GroundGame() {
    // The order matters: the two draw hooks share a signature, as do the poll and clear hooks, so
    // a swapped pair would still compile.
    hooks = StageHooks{ground_open_draw, ground_close_draw, ground_poll_input, ground_key_prompt,
                       ground_clear_key_for_wait};
}

}  // namespace ks1

namespace ks1::state {

GroundGame new_game(ByteView ds, Bytes party, std::unique_ptr<engine::GameHost> host,
                    std::unique_ptr<engine::Clock> clock,
                    std::unique_ptr<engine::files::GameFiles> files) {
    GroundGame game;
    // Read while the parameter still owns the clock, which is moved into the game below; it must
    // not be null.
    game.memory.bios_ticks = clock->now();
    game.memory.ds = make_ds(ds);
    game.memory.segments[kPartySegment] = std::move(party);
    // The party block starts at offset 0 of its own segment, and the program's data reaches it
    // through this pointer.
    poke_far_ptr(game, kPartyPointer, FarPtr{0, kPartySegment});
    game.host = std::move(host);
    game.clock = std::move(clock);
    game.files = std::move(files);
    return game;
}

std::optional<GroundGame> boot(ByteView t_dat, Bytes party, std::unique_ptr<engine::GameHost> host,
                               std::unique_ptr<engine::Clock> clock,
                               std::unique_ptr<engine::files::GameFiles> files) {
    // On either failure the host, clock and files are destroyed with the parameters, so a caller
    // cannot retry with them.
    if (party.size() != kPartyBlockBytes) return std::nullopt;
    const std::optional<Ds> ds = data_segment_from_exe(t_dat);
    if (!ds) return std::nullopt;
    // Until the 1990 start routine runs, the image keeps the party pointer the program starts
    // with; putting it back is not a write of the program's and is not traced.
    std::array<std::uint8_t, 4> pointer{};
    // Copied out first because new_game overwrites these four bytes with its own party pointer.
    std::copy_n(ds->begin() + kPartyPointer, pointer.size(), pointer.begin());
    // The game starts with a zeroed party block of the right size; the real one is handed over as
    // pending_start below.
    GroundGame game = new_game(*ds, Bytes(kPartyBlockBytes, 0), std::move(host), std::move(clock),
                               std::move(files));
    std::copy(pointer.begin(), pointer.end(), game.memory.ds.begin() + kPartyPointer);
    // The generator starts from the four bytes that the program's own data segment holds.
    game.rng_state = peek(game, kDataSegment, kRngStateCell, 4);
    // Each palette entry starts as its own index. The counter is a byte, so the loop ends only for
    // fewer than 256 entries.
    for (std::uint8_t i = 0; i < game.screen.palette.size(); ++i) game.screen.palette[i] = i;
    game.pending_start = std::move(party);
    return game;
}

// Needs the enabled flag as well as an object, unlike call_continuation, which ignores the flag.
void run_continuation(GroundGame& game, std::string_view point) {
    if (!game.continuation || !game.continuation_enabled) return;
    Lent<GroundContinuation> continuation(game.continuation);
    continuation->at_point(game, point);
}

void call_continuation(GroundGame& game, std::string_view point) {
    if (!game.continuation) return;
    Lent<GroundContinuation> continuation(game.continuation);
    continuation->call(game, point);
}

// False can mean no hooks or hooks that returned false; the caller cannot tell which.
bool apply_scenario(GroundGame& game) {
    if (!game.scenario) return false;
    Lent<ScenarioHooks> hooks(game.scenario);
    return hooks->apply(game);
}

}  // namespace ks1::state
