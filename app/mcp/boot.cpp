/*
 * Forwards to the window game's title and save-chooser functions. title_step adds a generator
 * seeded afresh on each call and the default DAC, so calls with equal seeds start from the same
 * generator state.
 */
#include "app/mcp/boot.h"

#include "engine/data/pal.h"

namespace app::mcp::boot {

std::uint64_t title_hash(const ks1::TitleState& state, const main::TitleFrame& frame,
                         engine::Clock& clock) {
    return main::title_state_hash(state, frame, clock);
}

bool title_step(ks1::TitleState& state, std::uint16_t seed, engine::Clock& clock,
                engine::GameHost& host) {
    title_random random(seed);
    const engine::pal::Dac dac = engine::pal::default_dac();
    return main::run_title_screen(state, random, clock, host, dac);
}

std::optional<ks1::SaveState> continue_saved_game(ks1::CgContext& cg,
                                                  const std::filesystem::path& saves) {
    return main::choose_saved_game(cg, saves);
}

}  // namespace app::mcp::boot
