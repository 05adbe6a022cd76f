#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "bench/ratio.h"
#include "engine/data/pal.h"
#include "engine/present/fb.h"
#include "engine/present/prim.h"
#include "engine/present/textlog.h"

namespace {

namespace fb = engine::fb;
namespace prim = engine::prim;
namespace textlog = engine::textlog;

fb::Framebuffer busy_screen() {
    auto screen = fb::new_screen();
    for (std::size_t i = 0; i < screen.planes.size(); ++i)
        screen.planes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    return screen;
}

// Every key wait and frame end captures the shown page: a whole conversion beside a memcpy of
// the 256,000 bytes of the frame it writes.
void BM_CapturePage(benchmark::State& state) {
    const auto screen = busy_screen();
    const auto dac = engine::pal::default_dac();
    bench::VsMemcpy vs(fb::kPagePixels * sizeof(std::uint32_t));
    vs.start();
    for (auto _ : state) benchmark::DoNotOptimize(fb::capture_page(screen, 1, dac));
    vs.report(state);
    state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_CapturePage);

// The capture a ground game keeps, after one message box of 31 rows x 24 bytes changed (the
// page alternates between two texts), beside a memcpy of the page's 32,000 plane bytes it
// compares.
void BM_CapturePageKeptAfterMessage(benchmark::State& state) {
    auto screen = busy_screen();
    const auto dac = engine::pal::default_dac();
    fb::PageCapture kept;
    (void)fb::capture_page(kept, screen, 1, dac);
    bench::VsMemcpy vs(4 * fb::kPageBytes);
    vs.start();
    for (auto _ : state) {
        for (std::size_t p = 0; p < 4; ++p)
            for (std::size_t r = 169; r < 200; ++r)
                for (std::size_t k = 0; k < 24; ++k)
                    screen.planes[p * fb::kPlaneBytes + 8192 + r * 40 + k] ^= 0xFF;
        benchmark::DoNotOptimize(fb::capture_page(kept, screen, 1, dac).data());
    }
    vs.report(state);
}
BENCHMARK(BM_CapturePageKeptAfterMessage);

// A full-screen filled rectangle, one span a row; argument: the write mode.
void BM_FillRect(benchmark::State& state) {
    auto screen = busy_screen();
    const auto mode = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) {
        prim::fill_rect(screen, 1, 0, 0, 0, 200, 320, 0x5A, mode);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 64000);
}
BENCHMARK(BM_FillRect)->Arg(0)->Arg(8)->Arg(16)->Arg(24);

// One row from x 3 to 316; argument: the write mode.
void BM_DrawSpan(benchmark::State& state) {
    auto screen = busy_screen();
    const auto mode = static_cast<std::uint8_t>(state.range(0));
    for (auto _ : state) {
        prim::draw_span(screen.view(), 0, 77, 3, 316, 0x0B, mode);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawSpan)->Arg(0)->Arg(8)->Arg(16)->Arg(24);

// A screen of 40 x 25 logged characters under a full-screen XOR fill, which keeps them: the
// verification sweep of a page capture then tests all 1,000 runs against the page.
void BM_TextLogSweepAfterFill(benchmark::State& state) {
    textlog::set_enabled(true);
    std::array<std::uint8_t, 256> lowered{}, widths{};
    widths.fill(8);
    static const int glyphs = 0;
    const textlog::FontRecord font = textlog::register_font({&glyphs, 256}, lowered, widths);
    auto screen = fb::new_screen();
    for (int row = 0; row < 25; ++row) {
        for (int col = 0; col < 40; ++col) {
            const std::uint32_t code = 33 + (row * 40 + col) % 90;
            auto run =
                textlog::begin_text_run(screen, font, 0, code, row * 8, col * 8, 15, false, 0);
            for (int r = 0; r < 7; ++r)
                prim::draw_span(screen.view(), 0, row * 8 + r, col * 8 + 1 + (code + r) % 3,
                                col * 8 + 4 + (code * r) % 3, 15, prim::kReplace);
            textlog::end_text_run(screen, std::move(*run), 15);
        }
    }
    prim::fill_rect(screen, 1, 0, 0, 0, 200, 320, 9, prim::kXor);
    // Against a copy of the page's 64,000 pixels.
    bench::VsMemcpy ratio(64000);
    ratio.start();
    for (auto _ : state) benchmark::DoNotOptimize(textlog::page_text(screen, 0));
    ratio.report(state);
    if (screen.text.get()->shown.size() != 1000) state.SkipWithError("runs were lost");
    textlog::set_enabled(false);
}
BENCHMARK(BM_TextLogSweepAfterFill);

}  // namespace
