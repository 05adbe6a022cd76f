// NPC conversation: converse on the kit's booted world up to its talk menu (the shop portrait,
// the greeting in the reply box, the menu shown), which the first poll escapes, and the ground
// screen restored; beside a copy of the 262,144-byte planar screen.

#include <benchmark/benchmark.h>

#include <string>

#include "bench/ratio.h"
#include "ks1/ground/boot.h"
#include "ks1/ground/commands_talk.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/ground_menus.h"

namespace {

namespace ct = ks1::commands_talk;

void BM_ConverseToTheTalkMenu(benchmark::State& state) {
    kit::BootWorld w = kit::boot_world();
    kit::keep_alive(w);
    kit::menu_record(w.ds, ct::kTalkMenu, {{"Talk", "Bribe", "ESC"}}, 0xC000);
    kit::rect_table(w.ds, ks1::menu::kMenuRects, kit::menu_rects(6));
    for (std::uint16_t i = 0; i < 5; ++i) {
        const auto at = static_cast<std::uint16_t>(0xC400 + 32 * i);
        const std::string g = "\"Greetings, traveller number " + std::to_string(i) + ".\"";
        w.ds.bytes(at, engine::Bytes(g.begin(), g.end()));
        w.ds.far_ptr(static_cast<std::uint16_t>(ct::kGreetings + 4 * i), at, 0x3062);
    }
    ks1::GroundGame game = kit::boot_game(w);
    if (!ks1::boot::game_init(game)) {
        state.SkipWithError("boot world did not boot");
        return;
    }
    game.mode = ks1::render::kKindGround;
    ks1::state::poke_ds_word(game, ks1::walk::kFacing, 2);
    const std::uint32_t cell = ks1::walk::leader_cell_ptr(game);
    ks1::state::poke(game, static_cast<std::uint16_t>(cell >> 16),
                     static_cast<std::uint16_t>((cell & 0xFFFF) + 2), 3, 1);
    ks1::state::poke_far(game, ct::npc_record(3), ct::kNpcPicture, 3, 1);
    ks1::state::poke_far(game, ct::npc_record(3), ct::kNpcMessage, 1, 2);
    auto& host = static_cast<kit::FakeHost&>(*game.host);

    bench::VsMemcpy vs(262144);
    vs.start();
    for (auto _ : state) {
        host.events.push_back(engine::input::Key{0x1B});
        ct::converse(game);
        benchmark::DoNotOptimize(game.screen);
    }
    vs.report(state);
    if (!host.events.empty()) state.SkipWithError("the talk menu did not take the Esc key");
}
BENCHMARK(BM_ConverseToTheTalkMenu);

}  // namespace
