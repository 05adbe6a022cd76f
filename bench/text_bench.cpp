// Text layer: the line layout of a full screen of 25 lines of 40 characters; erasing and
// redrawing that screen at 1280 x 960 with a warm glyph cache, beside a copy of the 1280 x 960
// picture; one glyph built (a cache miss) and one cache hit.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "app/fonts/font_menu.h"
#include "app/pipeline/text.h"
#include "tests/kit/text_cells.h"

namespace {

constexpr std::uint64_t kW = 1280, kH = 960;

// 25 lines of 40 characters, 8 rows apart, over background 1.
std::vector<engine::textlog::TextRun> full_screen() {
    std::vector<engine::textlog::TextRun> cells;
    const char* line = "The quick brown fox jumps over 12 dogs..";
    for (int row = 0; row < 25; ++row) {
        auto more = kit::text_cells(line, kit::CellPlan{.x = 0, .y = row * 8, .background = 1});
        cells.insert(cells.end(), more.begin(), more.end());
    }
    return cells;
}

void BM_LayoutLines(benchmark::State& state) {
    const auto cells = full_screen();
    const auto ptrs = kit::cell_pointers(cells);
    const std::vector<std::uint8_t> source(64000, 1);
    for (auto _ : state) {
        auto lines = app::text::layout_lines(ptrs, 320, 200, source, 4.0f, 4.8f, 4);
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cells.size()));
}
BENCHMARK(BM_LayoutLines);

void BM_EraseAndRender(benchmark::State& state) {
    engine::textlog::PageText text;
    text.shown = full_screen();
    std::vector<std::uint8_t> indices(64000, 1);
    for (const auto& c : text.shown)
        for (int r = 0; r < c.height; ++r)
            for (int k = 0; k < c.width; ++k)
                indices[static_cast<std::size_t>(c.y + r) * 320 + c.x + k] =
                    c.after[static_cast<std::size_t>(r) * c.width + k];
    app::Look look;
    look.font = app::SavedFont{app::SavedFont::Builtin{static_cast<std::uint8_t>(state.range(0))}};
    look.text_colour = app::TextColour::Original;
    const std::vector<std::uint32_t> picture(kW * kH, 0x0000AA);
    std::vector<std::uint32_t> out(kW * kH);
    std::vector<std::uint8_t> erased(indices.size());
    const app::ScreenRect rect{0, 0, kW, kH, kW, kH};
    for (auto _ : state) {
        erased = indices;
        app::text::erase_replaced_glyphs(erased, 320, 200, text, look);
        std::memcpy(out.data(), picture.data(), picture.size() * 4);
        app::text::render_text_layer(out, rect, 320, 200, erased, text, look);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_EraseAndRender)->ArgName("face")->DenseRange(0, 2);

// The reference: one copy of the 1280 x 960 picture.
void BM_CopyPicture(benchmark::State& state) {
    const std::vector<std::uint32_t> picture(kW * kH, 0x0000AA);
    std::vector<std::uint32_t> out(kW * kH);
    for (auto _ : state) {
        std::memcpy(out.data(), picture.data(), picture.size() * 4);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_CopyPicture);

void BM_GlyphMiss(benchmark::State& state) {
    const auto font = app::font_menu::load_font(app::SavedFont{app::SavedFont::Builtin{1}});
    std::uint64_t h = 24;
    for (auto _ : state) {
        // A new height each time: never in the cache (emptied every 2,048 entries).
        auto g = app::text::cached_glyph(*font, 18, h, U'g', false);
        benchmark::DoNotOptimize(g);
        h = h == 24 + 4096 ? 24 : h + 1;
    }
}
BENCHMARK(BM_GlyphMiss);

void BM_GlyphHit(benchmark::State& state) {
    const auto font = app::font_menu::load_font(app::SavedFont{app::SavedFont::Builtin{1}});
    app::text::cached_glyph(*font, 18, 32, U'g', false);
    for (auto _ : state) {
        auto g = app::text::cached_glyph(*font, 18, 32, U'g', false);
        benchmark::DoNotOptimize(g);
    }
}
BENCHMARK(BM_GlyphHit);

}  // namespace
