#include <benchmark/benchmark.h>

#include <cstdint>

#include "engine/present/pic.h"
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

}  // namespace
