#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/ovrel/layout.h"
#include "app/ovrel/page_render.h"
#include "app/ovrel/tabs.h"
#include "app/panels/canvas.h"
#include "app/pipeline/text.h"
#include "bench/ratio.h"

namespace {

// A page as the Help tab fills it: the strip of seven labelled buttons and 24 lines of 90
// characters 9 units apart from y 26.
app::panels::PanelCanvas help_page() {
    app::panels::PanelCanvas c = app::panels::new_canvas(320, 250);
    std::ranges::fill(c.pixels, std::uint8_t{7});
    const auto names = app::ovrel::tab_names(app::ovrel::kStripPacked);
    const auto rects = app::ovrel::tab_strip_rects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const auto& r = rects[i];
        for (std::uint32_t y = r.y; y < r.y + r.height; ++y)
            for (std::uint32_t x = r.x; x < r.x + r.width; ++x)
                c.pixels[y * c.width + x] = i == 5 ? 15 : 8;
        const auto w = static_cast<std::int32_t>(3 * names[i].size());
        app::ovrel::put_text_line(c, names[i], r.x + (42 - w) / 2, r.y + 4, i == 5 ? 0 : 15);
    }
    std::string line;
    for (std::size_t i = 0; line.size() < 90; ++i) line += i % 7 == 6 ? ' ' : char('a' + i % 26);
    for (std::int32_t k = 0; k < 24; ++k)
        app::ovrel::put_text_line(c, line, 4, 26 + 9 * k, k % 5 == 0 ? 64 : 0);
    return c;
}

// The page window of a full Help tab at width x height pixels (face 1), beside a memcpy of the
// output buffer.
void BM_RenderPageWindow(benchmark::State& state) {
    const auto w = static_cast<std::uint64_t>(state.range(0));
    const auto h = static_cast<std::uint64_t>(state.range(1));
    app::Look look;
    look.font = app::SavedFont{app::SavedFont::Builtin{1}};
    const app::panels::PanelCanvas page = help_page();
    const app::ovrel::OvrelWindowLayout layout{0, 0, w, h, w, h, 320, 250};
    bench::VsMemcpy ratio(w * h * 4);
    ratio.start();
    for (auto _ : state) {
        std::vector<app::render::DrawnPanel> panels;
        panels.push_back({"Ovrel", {0, 0, 320, 250}, std::nullopt, page});
        benchmark::DoNotOptimize(app::ovrel::render_page_window(std::move(panels), layout, look));
    }
    ratio.report(state);
}
BENCHMARK(BM_RenderPageWindow)->Args({640, 500})->Args({1920, 1500});

// The automatic colour of every pixel of a 1920 x 1500 buffer of covered pixels, beside a
// memcpy of the buffer.
void BM_AutomaticColour(benchmark::State& state) {
    std::vector<std::uint32_t> pixels(1920 * 1500);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint32_t>(i * 2654435761u) & 0xFFFFFF;
    bench::VsMemcpy ratio(pixels.size() * 4);
    ratio.start();
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (const std::uint32_t p : pixels) sum += app::text::contrast_colour(p, (p & 1) != 0);
        benchmark::DoNotOptimize(sum);
    }
    ratio.report(state);
}
BENCHMARK(BM_AutomaticColour);

}  // namespace
