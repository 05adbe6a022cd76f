#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ratio.h"
#include "bench/space_game.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/space/flight_screens.h"
#include "ks1/space/fuel_panel.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "ks1/space/system_objects.h"
#include "ks1/space/system_view.h"

namespace {

// A space game with the page variables of the space entry, no objects and a patterned screen.
ks1::SpaceGame view_game() {
    ks1::SpaceGame game = bench::screen_space_game();
    for (std::size_t i = 0; i < game.assets.fb.planes.size(); ++i)
        game.assets.fb.planes[i] = static_cast<std::uint8_t>(i * 37);
    ks1::state::space_poke_word(game, ks1::state::kShipDrawing, 5);
    return game;
}

// One view step for a scroll direction (0: 10 tiles, 1: 25, 0xFFFF: all 150), beside a copy of
// the window's 19,200 bytes.
void BM_SystemViewStep(benchmark::State& state) {
    ks1::SpaceGame game = view_game();
    const auto d = static_cast<std::uint16_t>(state.range(0));
    bench::VsMemcpy vs(160 * 30 * 4);
    vs.start();
    for (auto _ : state) {
        ks1::state::space_poke_word(game, ks1::state::kScrollDirection, d);
        benchmark::DoNotOptimize(ks1::state::update_system_view(game, false));
    }
    vs.report(state);
}
BENCHMARK(BM_SystemViewStep)->Arg(0)->Arg(1)->Arg(0xFFFF);

// The whole flight screen redrawn on both pages and handed over.
void BM_FlightFrame(benchmark::State& state) {
    ks1::SpaceGame game = view_game();
    game.ui_mode = true;
    ks1::state::space_poke_word(game, ks1::state::kCurrentObject, 0xFFFF);
    bench::VsMemcpy vs(64000 * 4);
    vs.start();
    for (auto _ : state) ks1::state::flight_frame(game);
    vs.report(state);
}
BENCHMARK(BM_FlightFrame);

}  // namespace
