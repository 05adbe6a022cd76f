// Starport: the whole starport screen drawn (layout, title, labels, greeting, cursor frame)
// beside a memcpy of the 262,144-byte screen, and one shop menu of 15 rows opened, drawn and
// left by Enter.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/ratio.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/screen.h"
#include "ks1/starport/shop_menu.h"
#include "tests/kit/pictures.h"

namespace {

// A host whose every poll brings Enter.
class EnterHost final : public engine::GameHost {
public:
    // All three input calls agree on Enter (0x0D), so a wait for input ends at once whether it
    // asks for a key, checks for one or polls for an event.
    std::uint16_t read_key() override { return 0x0D; }
    bool key_available() override { return true; }
    engine::input::InputEvent poll_event(engine::Clock&) override {
        return engine::input::Key{0x0D};
    }
};

// Stores s with a closing zero at next and a far pointer to it in the four bytes at cell, low
// bytes first, with segment 0x3062. The pointer is written before the loop because the loop moves
// next. next ends one past the zero, so successive calls pack their strings: "ovrel" at 0xD000
// leaves it at 0xD006.
void put_text(engine::Bytes& ds, std::uint16_t& next, std::uint16_t cell, const std::string& s) {
    ds[cell] = static_cast<std::uint8_t>(next);
    ds[cell + 1] = static_cast<std::uint8_t>(next >> 8);
    ds[cell + 2] = 0x62;
    ds[cell + 3] = 0x30;
    for (const char c : s) ds[next++] = static_cast<std::uint8_t>(c);
    ds[next++] = 0;
}

ks1::GroundGame starport_game() {
    engine::Bytes ds(0x10000, 0);
    // Writes only the segment half of a far pointer; the offset half stays 0 from the zero fill,
    // so the first call yields A000:0000.
    const auto far = [&](std::uint16_t at, std::uint16_t segment) {
        ds[at + 2] = static_cast<std::uint8_t>(segment);
        ds[at + 3] = static_cast<std::uint8_t>(segment >> 8);
    };
    far(0x716C, 0xA000);
    far(0x7168, 0xA200);
    far(0x503A, 0xA200);
    const kit::FontFiles font = kit::build_font(kit::FontPlan());
    const kit::FontPlan plan;
    for (std::size_t i = 0; i < 256; ++i) ds[0x5128 + i] = plan.advance[i];
    ds[0x1AFE] = 0xFF;  // port class 0: every service
    // Seven little-endian words from 0x1E65 on. The last two edges exceed 255 and need the high
    // byte: 313 is stored as 0x39, 0x01.
    const std::uint16_t edges[] = {15, 67, 112, 154, 207, 260, 313};
    for (std::size_t i = 0; i < 7; ++i) {
        ds[0x1E65 + 2 * i] = static_cast<std::uint8_t>(edges[i]);
        ds[0x1E66 + 2 * i] = static_cast<std::uint8_t>(edges[i] >> 8);
    }
    std::uint16_t next = 0xD000;
    put_text(ds, next, 0x15E1, "ovrel");
    for (std::uint16_t r = 0; r < 5; ++r) put_text(ds, next, 0x1C5F + 4 * r, "Row");
    // Buttons lie 8 bytes apart but only the first 4 of each are filled. The ten end at 0x1CC3,
    // just where the ship cells begin.
    for (std::uint16_t b = 0; b < 10; ++b) put_text(ds, next, 0x1C73 + 8 * b, "Button");
    for (std::uint16_t i = 0; i < 6; ++i) put_text(ds, next, 0x1CC3 + 4 * i, "Ship");
    const std::string greeting = "Welcome to the starport of Ovrel. Trade, refuel and rest here.";
    // The greeting lies in place without a pointer; the zero fill supplies its end.
    for (std::size_t i = 0; i < greeting.size(); ++i) ds[0x5E2A + i] = std::uint8_t(greeting[i]);
    ds[0x503E] = 1;  // no blink
    auto files = std::make_unique<engine::files::OverlayFiles>();
    (void)files->write("FONT.LY", font.ly);
    engine::ly::Drawings items;
    // The last field cycles through 1 to 15 and is never 0: item 14 gets 15, item 15 gets 1 again.
    for (std::uint8_t i = 0; i < 20; ++i)
        items.push_back({{0, 0, 40, 60, 2, static_cast<std::uint8_t>(1 + i % 15)}});
    (void)files->write("STPT.LY", kit::build_ly(items));
    ks1::GroundGame game = ks1::state::new_game(
        std::move(ds), engine::Bytes(ks1::kPartyBlockBytes, 0), std::make_unique<EnterHost>(),
        std::make_unique<engine::VirtualClock>(), std::move(files));
    game.mode = 0;
    // ds has been moved into the game by now, so later values must be poked through game.
    ks1::state::poke_ds_word(game, 0x6DF5, 67);
    ks1::state::poke_ds_word(game, 0x6DFE, 112);
    ks1::state::poke_ds_word(game, 0x6DF9, 104);
    ks1::state::poke_ds_word(game, 0x6E02, 122);
    return game;
}

void BM_DrawStarportScreen(benchmark::State& state) {
    ks1::GroundGame game = starport_game();
    bench::VsMemcpy vs(262144);
    vs.start();
    for (auto _ : state) {
        ks1::starport::draw_starport_screen(game, 0);
        benchmark::DoNotOptimize(game.screen.planes.data());
    }
    vs.report(state);
}
BENCHMARK(BM_DrawStarportScreen);

void BM_ShopMenu15Rows(benchmark::State& state) {
    ks1::GroundGame game = starport_game();
    ks1::shop_menu::set_text_window(game, ks1::shop_menu::kStarportWindow);
    ks1::shop_menu::ShopRequest r;
    r.title = {'G', 'o', 'o', 'd', 's'};
    for (int i = 0; i < 15; ++i) {
        const std::string t = "Item number " + std::to_string(i);
        r.texts.emplace_back(t.begin(), t.end());
        r.prices.push_back(10 * (i + 1));
    }
    // texts, prices, amounts and limits are parallel: 15 entries each, matching visible.
    r.amounts.assign(15, 0);
    r.limits.assign(15, 9);
    r.visible = 15;
    r.mode = ks1::shop_menu::kPickPlain;
    for (auto _ : state) {
        if (ks1::shop_menu::shop_menu(game, r) != 1) {
            state.SkipWithError("Enter did not pick the first row");
            return;
        }
    }
}
BENCHMARK(BM_ShopMenu15Rows);

}  // namespace
