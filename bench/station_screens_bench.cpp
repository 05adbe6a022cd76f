#include <benchmark/benchmark.h>

#include <memory>
#include <string_view>

#include "bench/idle_host.h"
#include "bench/ratio.h"
#include "bench/space_game.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_host.h"

namespace {

void put_text(ks1::SpaceGame& game, std::uint16_t at, std::string_view text) {
    for (const char c : text) ks1::state::space_poke_byte(game, at++, static_cast<std::uint8_t>(c));
    ks1::state::space_poke_byte(game, at, 0);
}

// The engineering screen's table of ten labels, its format strings, an engineer and four
// damaged systems, one of them under repair.
ks1::SpaceGame engineering_game() {
    ks1::SpaceGame game = bench::screen_space_game();
    ks1::state::space_poke_word(game, 0x3458, 0x9000);  // the party block at 9000:0000
    std::uint16_t text = 0xC000;
    for (std::uint16_t k = 0; k < 10; ++k, text += 8) {
        const auto at = static_cast<std::uint16_t>(0x0853 + 9 * k);
        ks1::state::space_poke_word(game, at, 2 + 8 * k);
        ks1::state::space_poke_word(game, at + 2, 40);
        ks1::state::space_poke_word(game, at + 4, text);
        ks1::state::space_poke_word(game, at + 6, 0x261D);
        ks1::state::space_poke_byte(game, at + 8, static_cast<std::uint8_t>(k + 1));
        put_text(game, text, "Row 12");
    }
    ks1::state::space_poke_byte(game, 0x0853 + 9 * 10 + 8, 0xFF);
    put_text(game, 0x162A, "Eng: %s");
    put_text(game, 0x1637, "Ok");
    put_text(game, 0x1645, "Hot");
    put_text(game, 0x1654, "Bad");
    put_text(game, 0x1663, "%d");
    put_text(game, 0x1666, "%s%s");
    put_text(game, 0x166E, "%d");
    ks1::state::set_party_byte(game, 164, 1);
    for (std::uint16_t j = 0; j < 4; ++j) {
        ks1::state::set_party_byte(game, 194 + j, static_cast<std::uint8_t>(40 + 15 * j));
        ks1::state::space_poke_word(game, 0x34BC + 2 * j, j == 1 ? 0 : 0xFFFF);
    }
    ks1::state::set_party_byte(game, 198, 70);
    return game;
}

// The engineering screen redrawn as at each repair step, through the dispatcher and the
// support routines, beside a memcpy of one 32,768-byte page.
void BM_DrawEngineerStation(benchmark::State& state) {
    ks1::SpaceGame game = engineering_game();
    ks1::StationHost host(engine::Bytes(0x10000, 0), game, 0xFEFE);
    bench::VsMemcpy vs(32768);
    vs.start();
    for (auto _ : state) {
        const auto r = host.call_routine("draw_engineer_station", {});
        if (!r.is_ok()) state.SkipWithError(r.text.c_str());
        benchmark::DoNotOptimize(r);
    }
    vs.report(state);
}
BENCHMARK(BM_DrawEngineerStation);

}  // namespace
