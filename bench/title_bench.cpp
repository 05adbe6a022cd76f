#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "ks1/chargen/context.h"
#include "ks1/screens/title.h"
#include "tests/kit/cg_dat.h"
#include "tests/kit/exe.h"

namespace {

// A startup image whose logo frames are 10 byte columns wide, and an 81-row logo picture of 80
// byte columns.
ks1::TitleState title_state() {
    constexpr std::size_t kHeader = 32;
    engine::Bytes image(kHeader + 0x91BB, 0);
    image[8] = 2;
    for (std::size_t k = 0; k < 8; ++k) {
        image[kHeader + 0x8498 + k] = 10;
        image[kHeader + 0x84A0 + k] = static_cast<std::uint8_t>(10 * k);
        image[kHeader + 0x84A8 + k] = 0;
    }
    engine::bin::Pic logo;
    logo.height = 81;
    logo.width = 80;
    logo.data.assign(std::size_t{80} * 81 * 4, 0x5A);
    auto state = ks1::title::load_title(image, {}, engine::ly::Drawings(256), {}, std::move(logo));
    return std::move(*state);
}

// The animation draws one of these every 2 ticks.
void BM_TitleLogoFrame(benchmark::State& state) {
    ks1::TitleState title = title_state();
    std::uint32_t n = 0;
    for (auto _ : state) {
        ks1::title::draw_logo_frame(title, n++);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TitleLogoFrame);

// The floor: a copy of one 8 KiB page.
void BM_TitlePageCopy(benchmark::State& state) {
    std::vector<std::uint8_t> from(8192, 0x5A), to(8192);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 8192);
}
BENCHMARK(BM_TitlePageCopy);

// Answers every key read with Enter.
class EnterHost final : public engine::GameHost {
public:
    std::uint16_t read_key() override { return 0x0D; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
};

// One vertical menu opened, its pick flashed and the window closed.
void BM_CgVerticalMenu(benchmark::State& state) {
    kit::CgDat dat;
    std::array<std::uint8_t, 256> advance{};
    advance.fill(8);
    dat.font_tables(advance, {});
    auto cg = ks1::cg::run_session(
        kit::build_mz(dat.exe()), engine::ly::Drawings(256), {}, std::make_unique<EnterHost>(),
        std::make_unique<engine::VirtualClock>(), std::make_unique<engine::files::OverlayFiles>());
    ks1::MenuLayout layout;
    layout.items = {"Generate", "Save", "Delete", "Examine", "Start"};
    layout.border = {1, 0, 3};
    layout.highlight = 4;
    layout.row = 80;
    layout.col = 30;
    layout.style = 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(cg->menu_plain(layout));
        cg->texts.clear();
    }
}
BENCHMARK(BM_CgVerticalMenu);

}  // namespace
