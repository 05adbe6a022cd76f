// Ground menus: one key round of the item-choosing loop over a four-item menu: the button
// records, the outline drawn and erased on the shown page, one input poll that brings Enter,
// and the return to the hidden page.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/state/state.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"

namespace {

// A host whose every poll brings Enter.
class EnterHost final : public engine::GameHost {
public:
    std::uint16_t read_key() override { return 0x0D; }
    bool key_available() override { return true; }
    engine::input::InputEvent poll_event(engine::Clock&) override {
        return engine::input::Key{0x0D};
    }
};

void BM_MenuKeyRound(benchmark::State& state) {
    engine::Bytes ds(0x10000, 0);
    // The two shown pages' cells and the drawing page.
    const auto far = [&](std::uint16_t at, std::uint16_t segment) {
        ds[at + 2] = static_cast<std::uint8_t>(segment);
        ds[at + 3] = static_cast<std::uint8_t>(segment >> 8);
    };
    far(0x716C, 0xA000);
    far(0x7168, 0xA200);
    far(0x503A, 0xA200);
    ks1::GroundGame game = ks1::state::new_game(
        std::move(ds), engine::Bytes(ks1::kPartyBlockBytes, 0), std::make_unique<EnterHost>(),
        std::make_unique<engine::VirtualClock>(), std::make_unique<engine::files::OverlayFiles>());
    const std::vector<ks1::menus::ItemRect> rects = {
        {141, 200, 9, 50}, {151, 200, 9, 50}, {161, 200, 9, 50}, {171, 200, 9, 50}};
    std::uint16_t item = 0;
    for (auto _ : state) {
        const std::uint16_t r =
            ks1::menu::menu_loop(game, rects, item, 6, 7, std::nullopt, ks1::state::poll_input);
        if (r != item) {
            state.SkipWithError("Enter did not choose the current item");
            return;
        }
        item = static_cast<std::uint16_t>((item + 1) % rects.size());
    }
}
BENCHMARK(BM_MenuKeyRound);

}  // namespace
