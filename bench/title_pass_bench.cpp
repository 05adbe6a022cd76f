#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "app/game_road/title_pass.h"
#include "bench/ratio.h"
#include "engine/present/fb.h"

namespace {

// Keeps the presented frame, as the window host does.
class FrameHost final : public engine::GameHost {
public:
    std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(engine::fb::kPagePixels);
    std::uint16_t read_key() override { return 0; }
    bool key_available() override { return false; }
    engine::input::InputEvent poll_event(engine::Clock&) override { return engine::input::Idle{}; }
    void present(std::span<const std::uint32_t> pixels) override {
        std::copy(pixels.begin(), pixels.end(), frame.begin());
    }
};

// What a logo frame costs a host that wants decisions besides drawing it: the state hash, the
// capture of the shown page and its hand-over; against a copy of the 256,000-byte frame.
void BM_TitleFrame(benchmark::State& state) {
    ks1::TitleState title;
    for (std::size_t i = 0; i < title.screen.planes.size(); ++i)
        title.screen.planes[i] = static_cast<std::uint8_t>(i * 37);
    engine::VirtualClock clock(1234);
    FrameHost host;
    app::main::TitleFrame frame;
    const engine::pal::Dac dac = engine::pal::default_dac();
    bench::VsMemcpy ratio(engine::fb::kPagePixels * 4);
    ratio.start();
    for (auto _ : state) {
        frame.n = (frame.n + 1) % 8;
        const std::uint64_t hash = app::main::title_state_hash(title, frame, clock);
        benchmark::DoNotOptimize(hash);
        const engine::fb::Frame picture =
            engine::fb::capture_page(title.screen, title.shown_page, dac);
        host.present(picture);
        benchmark::ClobberMemory();
    }
    ratio.report(state);
}
BENCHMARK(BM_TitleFrame);

}  // namespace
