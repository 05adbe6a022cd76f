// Fonts: one glyph rendered per iteration for each built-in face and size (a copy of the same
// bitmap bytes as the reference), the check and parse of each face, the listing of an unchanged
// folder of 100 fonts and the resolution of a cached font file.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/fonts/builtin.h"
#include "app/fonts/font_menu.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/ttf.h"

namespace {

namespace font_menu = app::font_menu;

// Copies the built-in face into an owned buffer, the form in which the benchmarks below hand it to
// parse_font.
engine::Bytes face_bytes(std::size_t face) {
    const auto span = app::fonts::builtin_face(face);
    return engine::Bytes(span.begin(), span.end());
}

constexpr char32_t kFirst = 32;
constexpr char32_t kCount = 95;  // the printable ASCII characters

// Walks the characters 32 to 126 in turn, so the time is an average over simple and complex shapes
// rather than that of one glyph. The font is parsed once, before the timed loop.
void BM_RasterizeGlyph(benchmark::State& state) {
    const auto font = font_menu::parse_font(face_bytes(static_cast<std::size_t>(state.range(0))));
    const auto px = static_cast<float>(state.range(1));
    char32_t i = 0;
    for (auto _ : state) {
        auto glyph = font_menu::rasterize_glyph(*font, kFirst + i, px);
        benchmark::DoNotOptimize(glyph);
        i = (i + 1) % kCount;
    }
    state.SetItemsProcessed(state.iterations());
}
// Three faces by three sizes give nine runs; the copy benchmark below must keep the same arguments
// for its figures to pair with these.
BENCHMARK(BM_RasterizeGlyph)->ArgNames({"face", "px"})->ArgsProduct({{0, 1, 2}, {16, 32, 64}});

// The reference: copying the bytes of the same bitmaps, which any glyph cache does too.
void BM_CopyGlyphBitmap(benchmark::State& state) {
    const auto font = font_menu::parse_font(face_bytes(static_cast<std::size_t>(state.range(0))));
    const auto px = static_cast<float>(state.range(1));
    // Each bitmap is rendered before the loop, which leaves only the copy to be timed.
    std::vector<engine::Bytes> bitmaps;
    for (char32_t c = 0; c < kCount; ++c) {
        bitmaps.push_back(font_menu::rasterize_glyph(*font, kFirst + c, px)->bitmap);
    }
    // This must hold the largest bitmap, since memcpy checks no bounds: a size added to the
    // arguments has to keep each glyph within 65,536 bytes.
    engine::Bytes out(1 << 16);
    std::size_t i = 0;
    for (auto _ : state) {
        const engine::Bytes& b = bitmaps[i];
        std::memcpy(out.data(), b.data(), b.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so that it cannot drop the memcpy.
        benchmark::ClobberMemory();
        i = (i + 1) % bitmaps.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CopyGlyphBitmap)->ArgNames({"face", "px"})->ArgsProduct({{0, 1, 2}, {16, 32, 64}});

void BM_ParseFont(benchmark::State& state) {
    const engine::Bytes bytes = face_bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto font = font_menu::parse_font(bytes);
        benchmark::DoNotOptimize(font);
    }
    // Counting the font file's bytes lets faces of different sizes be compared by rate.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ParseFont)->ArgName("face")->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_ListFontsUnchanged(benchmark::State& state) {
    kit::TempDir dir;
    const engine::Bytes font = kit::ttf::build(kit::ttf::small_font());
    for (int i = 0; i < 100; ++i)
        kit::ttf::write(dir / ("font" + std::to_string(i) + ".ttf"), font);
    font_menu::ListingCache cache;
    // This untimed first listing fills the cache; the timed ones then find the same 100 files
    // unchanged.
    font_menu::list_fonts(cache, dir.path());
    for (auto _ : state) {
        auto fonts = font_menu::list_fonts(cache, dir.path());
        benchmark::DoNotOptimize(fonts);
    }
    state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ListFontsUnchanged)->Unit(benchmark::kMicrosecond);

void BM_LoadFontCachedFile(benchmark::State& state) {
    kit::TempDir dir;
    kit::ttf::write(dir / "fonts/kit.ttf", kit::ttf::build(kit::ttf::small_font()));
    const font_menu::FontFolders folders{dir / "fonts", {}};
    // The choice holds a bare file name, which is found in the first of the two folders given
    // above.
    const app::SavedFont choice{app::SavedFont::File{"kit.ttf"}};
    // The first load pays for reading and parsing the file, so the loop times only repeat loads.
    font_menu::load_font(choice, folders);
    for (auto _ : state) {
        auto loaded = font_menu::load_font(choice, folders);
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadFontCachedFile);

}  // namespace
