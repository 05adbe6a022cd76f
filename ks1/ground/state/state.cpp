#include "ks1/ground/state/state.h"

#include <algorithm>

#include "ks1/machine/memory_access.h"

namespace ks1::state {

GroundGame new_game(ByteView ds, Bytes party, std::unique_ptr<engine::GameHost> host,
                    std::unique_ptr<engine::Clock> clock,
                    std::unique_ptr<engine::files::GameFiles> files) {
    GroundGame game;
    game.memory.bios_ticks = clock->now();
    game.memory.ds = make_ds(ds);
    game.memory.segments[kPartySegment] = std::move(party);
    poke_far_ptr(game, kPartyPointer, FarPtr{0, kPartySegment});
    game.host = std::move(host);
    game.clock = std::move(clock);
    game.files = std::move(files);
    return game;
}

std::optional<GroundGame> boot(ByteView t_dat, Bytes party, std::unique_ptr<engine::GameHost> host,
                               std::unique_ptr<engine::Clock> clock,
                               std::unique_ptr<engine::files::GameFiles> files) {
    if (party.size() != kPartyBlockBytes) return std::nullopt;
    const std::optional<Ds> ds = data_segment_from_exe(t_dat);
    if (!ds) return std::nullopt;
    // Until the 1990 start routine runs, the image keeps the party pointer the program starts
    // with; putting it back is not a write of the program's and is not traced.
    std::array<std::uint8_t, 4> pointer{};
    std::copy_n(ds->begin() + kPartyPointer, pointer.size(), pointer.begin());
    GroundGame game = new_game(*ds, Bytes(kPartyBlockBytes, 0), std::move(host), std::move(clock),
                               std::move(files));
    std::copy(pointer.begin(), pointer.end(), game.memory.ds.begin() + kPartyPointer);
    game.rng_state = peek(game, kDataSegment, kRngStateCell, 4);
    for (std::uint8_t i = 0; i < game.screen.palette.size(); ++i) game.screen.palette[i] = i;
    game.pending_start = std::move(party);
    return game;
}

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

bool apply_scenario(GroundGame& game) {
    if (!game.scenario) return false;
    Lent<ScenarioHooks> hooks(game.scenario);
    return hooks->apply(game);
}

}  // namespace ks1::state
