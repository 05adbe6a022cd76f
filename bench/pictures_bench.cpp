#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

#include "bench/ratio.h"
#include "engine/present/fb.h"
#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "engine/present/text.h"
#include "engine/present/textlog.h"
#include "tests/kit/pictures.h"

namespace {

// A 320x200 picture as the 1990 pictures look when unpacked: flat areas of one colour pair
// between dithered and detailed stretches.
kit::PicFile screen_picture() {
    kit::PicFile pic;
    pic.height = 200;
    pic.width = 40;
    std::uint32_t x = 0x1990;
    while (pic.data.size() < 32000) {
        x = x * 1103515245u + 12345u;
        const std::size_t n = 4 + (x >> 16) % 120;
        const std::uint8_t base = static_cast<std::uint8_t>(x >> 24);
        for (std::size_t i = 0; i < n; ++i)
            pic.data.push_back((x >> 8) % 3 == 0 ? base : static_cast<std::uint8_t>(base + i * 29));
    }
    pic.data.resize(32000);
    return pic;
}

void BM_UnpackScreenPicture(benchmark::State& state) {
    const engine::Bytes file = kit::build_pic(screen_picture());
    for (auto _ : state) {
        auto pic = engine::bin::unpack_pic(file);
        if (!pic) state.SkipWithError(pic.error().to_text().c_str());
        benchmark::DoNotOptimize(pic);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * 32000));
    state.counters["packed_bytes"] = static_cast<double>(file.size());
}
BENCHMARK(BM_UnpackScreenPicture);

engine::bin::Pic unpacked_screen_picture() {
    auto pic = engine::bin::unpack_pic(kit::build_pic(screen_picture()));
    if (!pic) throw std::runtime_error(pic.error().to_text());
    return std::move(*pic);
}

// A full-screen background copied into page 1 as four plane images.
void BM_BlitPlanesFullScreen(benchmark::State& state) {
    const auto pic = unpacked_screen_picture();
    auto screen = engine::fb::new_screen();
    for (auto _ : state) {
        engine::pic::blit_planes(screen, pic, 8192);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 64000));
}
BENCHMARK(BM_BlitPlanesFullScreen);

// The same picture through the clipped pixel blit, opaque (0) or with colour 0 transparent (1).
void BM_BlitFullScreen(benchmark::State& state) {
    const auto pic = unpacked_screen_picture();
    auto screen = engine::fb::new_screen();
    const bool transparent = state.range(0) != 0;
    // Against a copy of the page's four 8,000-byte plane windows.
    bench::VsMemcpy ratio(32000);
    ratio.start();
    for (auto _ : state) {
        engine::pic::blit(screen, 0, pic, 0, 0, 0, 0, 200, 320, transparent, 0);
        benchmark::ClobberMemory();
    }
    ratio.report(state);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * 64000));
}
BENCHMARK(BM_BlitFullScreen)->Arg(0)->Arg(1);

// A line of 40 characters printed into a text window, with the text log off (0) or on (1);
// with it on, each iteration's page capture takes the runs so the surface stays small.
void BM_PrintLineOf40Glyphs(benchmark::State& state) {
    const kit::FontFiles files = kit::build_font(kit::FontPlan{});
    auto drawings = engine::ly::parse(files.ly);
    if (!drawings) throw std::runtime_error(drawings.error().to_text());
    const bool logged = state.range(0) != 0;
    engine::textlog::set_enabled(logged);
    auto font = engine::text::make_font(std::move(*drawings), files.image, files.width_table,
                                        files.class_table, files.class_mask);
    auto screen = engine::fb::new_screen();
    const std::string line = "THE SKYFARERS LAND ON A COLD WORLD: 1990";
    const engine::ByteView bytes(reinterpret_cast<const std::uint8_t*>(line.data()), line.size());
    // Against a copy of the 40 cells' pixels (8 x 8 each).
    bench::VsMemcpy ratio(40 * 64);
    ratio.start();
    for (auto _ : state) {
        engine::text::TextStyle style;
        style.row = 100;
        style.colour = 15;
        engine::text::print(style, screen, *font, bytes);
        if (logged) benchmark::DoNotOptimize(engine::textlog::page_text(screen, 0));
        benchmark::ClobberMemory();
    }
    ratio.report(state);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * line.size()));
    engine::textlog::set_enabled(false);
}
BENCHMARK(BM_PrintLineOf40Glyphs)->Arg(0)->Arg(1);

}  // namespace
