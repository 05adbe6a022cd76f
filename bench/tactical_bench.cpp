#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "bench/ratio.h"
#include "bench/space_game.h"
#include "engine/present/ly.h"
#include "ks1/space/encounters.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/system_view.h"

namespace {

using namespace ks1::state;

// Gives Enter at the first mouse tick of each map, so that the selection ends at once.
struct EnterAtOnce final : ks1::SpaceObserver {
    std::optional<std::uint32_t> clock_reading(ks1::SpaceGame&) override { return 0; }
    void event(ks1::SpaceGame& game, std::uint8_t code) override {
        if (code == kEventMouseTick && space_peek_byte(game, kSpaceKeyByte) == 0)
            space_poke_byte(game, kSpaceKeyByte, 28);
    }
    std::optional<std::uint32_t> seed(ks1::SpaceGame&) override { return std::nullopt; }
    void finished(ks1::SpaceGame&, std::string_view) override {}
};

// An encounter of four ships and a missile around the party's ship at (4, 4), with drawings for
// every station item the tactical screens draw and both guns crewed.
ks1::SpaceGame tactical_game() {
    ks1::SpaceGame game = bench::screen_space_game();
    engine::ly::Drawings boxes(200);
    for (std::size_t n = 0; n < boxes.size(); ++n)
        boxes[n] = {{0, 0, 7, 11, 2, static_cast<std::uint8_t>(1 + n % 15)}};
    game.assets.drawings["STATIONS.LY"] = boxes;
    space_poke_word(game, kCurrentGroup, 1);
    space_poke_word(game, kOwnGridX, 4);
    space_poke_word(game, kOwnGridY, 4);
    space_poke_dword(game, kHostileTick, 0xFFFFFFFF);
    for (std::uint16_t s = 0; s < 4; ++s) {
        space_poke_word(game, ship_record(s), static_cast<std::uint16_t>(20 + 8 * s));
        space_poke_byte(game, static_cast<std::uint16_t>(kTacticalGrid + 15 * (2 + s) + 3 + s % 2),
                        static_cast<std::uint8_t>(s + 1));
    }
    space_poke_byte(game, kTacticalGrid + 15 * 5 + 6, 100);
    set_party_byte(game, 161, 3);
    set_party_byte(game, 162, 4);
    return game;
}

// The full-screen map in selection mode: 260 star tile copies from the generator, the grid's
// drawings, the marker and the flip back, beside a memcpy of one 32,768-byte page.
void BM_ShowTacticalMap(benchmark::State& state) {
    ks1::SpaceGame game = tactical_game();
    space_poke_word(game, kStationsRun, 1);
    space_poke_word(game, kActiveStation, 15);
    game.observer = std::make_shared<EnterAtOnce>();
    bench::VsMemcpy vs(32768);
    vs.start();
    for (auto _ : state) {
        const auto r = show_tactical_map(game);
        if (!r || *r != 0) state.SkipWithError("the map did not pick the first ship");
        benchmark::DoNotOptimize(r);
    }
    vs.report(state);
}
BENCHMARK(BM_ShowTacticalMap);

// The tactical panel below mode 99 (the shown page copied, the 6 x 6 window drawn, the flip),
// beside a memcpy of one 32,768-byte page.
void BM_RedrawTactical(benchmark::State& state) {
    ks1::SpaceGame game = tactical_game();
    bench::VsMemcpy vs(32768);
    vs.start();
    for (auto _ : state) benchmark::DoNotOptimize(redraw_tactical(game, 0));
    vs.report(state);
}
BENCHMARK(BM_RedrawTactical);

// F1's crew record with a routine that draws nothing: the save and restore of the image, the
// planes, the palette and the text surface around it, beside a memcpy of the 327,680 bytes of
// image and planes.
void BM_CrewRecordSaveRestore(benchmark::State& state) {
    ks1::SpaceGame game = tactical_game();
    game.ui_mode = true;
    space_poke_word(game, kStationsRun, 1);
    const ks1::state::StationTableScope scope(
        [](ks1::host::SpaceServices&, std::string_view name, ks1::host::Args, std::uint32_t) {
            return name == "crew_record" ? ks1::host::RoutineResult::ok()
                                         : ks1::host::RoutineResult::not_handled();
        });
    bench::VsMemcpy vs(327680);
    vs.start();
    for (auto _ : state) {
        space_poke_byte(game, kSpaceKeyByte, 59);
        if (translate_station_key(game) != 256) state.SkipWithError("no crew record");
    }
    vs.report(state);
}
BENCHMARK(BM_CrewRecordSaveRestore);

}  // namespace
