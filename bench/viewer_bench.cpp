#include <benchmark/benchmark.h>

#include <vector>

#include "app/viewer/viewer.h"
#include "bench/ratio.h"
#include "engine/data/pal.h"
#include "engine/present/fb.h"

namespace {

// One viewer draw of a full-screen picture: the clear, the blit and the capture of page 0;
// against a memcpy of the 256 KiB planar screen.
void BM_ViewerDraw(benchmark::State& state) {
    app::viewer::Entry e;
    e.name = "FULL.PIC";
    e.kind = app::viewer::Kind::Pictures;
    engine::bin::Pic pic;
    pic.height = 200;
    pic.width = 40;
    pic.data.resize(std::size_t{200} * 40 * 4);
    for (std::size_t i = 0; i < pic.data.size(); ++i)
        pic.data[i] = static_cast<std::uint8_t>(i * 29 + 7);
    e.pictures.push_back(pic);
    e.items = app::main::picture_lines(e.pictures);
    std::vector<app::viewer::Entry> entries;
    entries.push_back(std::move(e));
    app::viewer::Browser browser(std::move(entries), engine::pal::kDefaultRegisters);
    bench::VsMemcpy ratio(engine::fb::kPlanesBytes);
    ratio.start();
    for (auto _ : state) {
        browser.key(13);
        const engine::fb::Frame frame = browser.frame();
        benchmark::DoNotOptimize(frame.data());
    }
    ratio.report(state);
}
BENCHMARK(BM_ViewerDraw);

}  // namespace
