/*
 * Answers the calls around the title with fixed results (no title, no saved game, a default combat
 * state); the random draw alone computes something.
 */
#include "app/game_loop_needs.h"

namespace app::main {

// Unsigned arithmetic wraps modulo 2^32. From cell 0, the draws are 0 (cell 1), then 346 (cell
// 22695478).
std::uint32_t TitleRandom::next() {
    cell = cell * 22695477u + 1u;
    return (cell >> 16) & 0x7FFFu;
}

bool run_title_screen(ks1::TitleState&, ks1::title::Random&, engine::Clock&, engine::GameHost&,
                      const engine::pal::Dac&) {
    return false;
}

std::optional<ks1::SaveState> choose_saved_game(ks1::CgContext&, const std::filesystem::path&) {
    return std::nullopt;
}

std::optional<ks1::TitleState> load_title_assets(const GameFileListing&,
                                                 const engine::exepack::Unpacked&) {
    return std::nullopt;
}

ks1::squad::CombatState load_npcs_data(const std::filesystem::path&) {
    return {};
}

}  // namespace app::main
