// The per-thread glyph cache: one coverage picture per (font, cell size, character, bold),
// with the character sized to the cell and its baseline at three quarters of the cell height.

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "app/pipeline/text.h"
#include "app/pipeline/text_math.h"

namespace app::text {

namespace {

using namespace math;

constexpr float kMaxPixelSize = 512;
constexpr std::uint32_t kMaxBitmapSide = 1024;
constexpr std::uint64_t kSpanBytes = 24;

// Mixes in every field that GlyphKey's equality compares; a field added to the key belongs in this
// list too, or keys differing only there would collide.
struct KeyHash {
    std::size_t operator()(const GlyphKey& k) const {
        std::uint64_t h = k.font;
        for (std::uint64_t v : {k.width, k.height, std::uint64_t{k.ch}, std::uint64_t{k.bold}})
            h = (h ^ v) * 0x100000001b3ULL + (h >> 29);
        return static_cast<std::size_t>(h);
    }
};

// bytes is the sum accounted for the entries in map, so cached_glyph changes the two together.
struct GlyphCache {
    std::unordered_map<GlyphKey, GlyphRef, KeyHash> map;
    std::uint64_t bytes = 0;
};

GlyphCache& thread_cache() {
    thread_local GlyphCache cache;
    return cache;
}

std::uint32_t bitmap_height(const LoadedFont& font, char32_t ch, float px) {
    const auto m = font.metrics(ch, px);
    return m ? m->height : 0;
}

// How far a 'j' moves so that its stem, not its hook, sits in the middle of the cell: half the
// difference of the stem's margins in the upper half of the x-height, scaled to the drawn width.
float j_offset(const LoadedFont& font, const RenderedGlyph& g, float px, std::uint64_t dw) {
    const auto bw = static_cast<std::int64_t>(g.metrics.width);
    const auto bh = static_cast<std::int64_t>(g.metrics.height);
    // Bitmap rows above the baseline, clamped so that the scan below stays inside the bitmap.
    const std::int64_t above = std::clamp<std::int64_t>(std::int64_t{g.metrics.ymin} + bh, 0, bh);
    const std::int64_t xh =
        std::min<std::int64_t>(std::int64_t{bitmap_height(font, U'x', px)}, above);
    std::optional<std::int64_t> lo, hi;
    for (std::int64_t r = above - xh; r < above - xh / 2; ++r) {
        for (std::int64_t c = 0; c < bw; ++c) {
            if (g.bitmap[static_cast<std::size_t>(r * bw + c)] < 128) continue;
            lo = lo ? std::min(*lo, c) : c;
            hi = hi ? std::max(*hi, c) : c;
        }
    }
    if (!lo) return 0;
    // Right margin less left margin. In a bitmap 8 wide with the stem in columns 5 and 6 this is 8
    // - (5 + 1 + 6) = -4; half of it, 2, exceeds an eighth of the width, so the j moves 2 bitmap
    // columns left, scaled to dw.
    const auto a0 = to_float(bw - (*lo + 1 + *hi));
    const float fbw = to_float(bw);
    if (!(std::abs(a0) * 0.5f > 0.125f * fbw)) return 0;
    return a0 * 0.5f * to_float(dw) / fbw;
}

// Picks a pixel size from the font's H, shrinks it for characters too large or too wide, then
// resamples the rendered bitmap into the padded cell and lists its spans.
Glyph build_glyph(const LoadedFont& font, std::uint64_t w, std::uint64_t h, char32_t ch,
                  bool bold) {
    Glyph glyph;
    glyph.pad = w / 4;
    glyph.stride = w + 2 * glyph.pad;
    glyph.coverage.assign(glyph.stride * h, 0);

    std::uint32_t hh = bitmap_height(font, U'H', 32);
    if (hh == 0) hh = 1;
    // Makes H three quarters of the cell high: in a cell 16 high, with H 24 rows at size 32, px is
    // 16 x 0.75 x 32 / 24 = 16.
    float px = to_float(h) * 0.75f * 32.0f / static_cast<float>(hh);
    px = std::clamp(px, 1.0f, kMaxPixelSize);
    if (const auto m = font.metrics(ch, px)) {
        const std::uint32_t side = std::max(m->width, m->height);
        if (side > kMaxBitmapSide) px = px * 1024.0f / static_cast<float>(side);
    }
    // Measured again because px may just have changed. A character 10 wide in a cell of 8 is drawn
    // at 0.8 of the size.
    if (const auto m = font.metrics(ch, px); m && w != 0 && w < m->width)
        px = px * to_float(w) / static_cast<float>(m->width);

    const auto rendered = font_menu::rasterize_glyph(font, ch, px);
    if (rendered && rendered->metrics.width != 0 && rendered->metrics.height != 0) {
        const GlyphMetrics& m = rendered->metrics;
        const std::uint64_t bw = m.width, bh = m.height;
        const float base = 0.75f * to_float(h);
        const std::int64_t above = std::max<std::int64_t>(std::int64_t{m.ymin} + m.height, 1);
        // Squeezes only what rises above the cell: with h 16 the baseline is at 12, so 15 rows
        // above it give k = 0.8 and top 0, while 9 rows keep k = 1 and start at row 3.
        const float k = std::min(base / to_float(above), 1.0f);
        std::uint64_t top = 0;
        if (h != 0)
            top = std::min(sat_u64(std::round(std::max(base - to_float(above) * k, 0.0f))), h - 1);
        // Capping rows at h - top squeezes a deep descender into the cell rather than cutting it,
        // since the loop maps the whole bitmap onto these rows.
        const std::uint64_t rows = std::min(
            static_cast<std::uint64_t>(std::max<std::int64_t>(round_i64(k * to_float(bh)), 1)),
            h - top);
        std::uint64_t spread = 0;
        // Bold repeats each pixel over spread further columns, one per 24 rows of height and at
        // least one if the width allows; dw gives up that width so the result still fits the cell.
        if (bold) spread = std::min(w == 0 ? 0 : w - 1, std::max<std::uint64_t>(h / 24, 1));
        const std::uint64_t dw =
            std::max<std::uint64_t>(std::min(w > spread ? w - spread : 0, bw), 1);
        const float o = ch == U'j' ? j_offset(font, *rendered, px, dw) : 0.0f;
        const std::int64_t room = std::max<std::int64_t>(
            static_cast<std::int64_t>(w) - static_cast<std::int64_t>(dw + spread), 0);
        const auto pad = static_cast<std::int64_t>(glyph.pad);
        // The clamp keeps the drawn columns within the row's stride, so a shifted j may enter the
        // padding but not the next row.
        const std::int64_t x0 =
            pad + std::clamp(round_i64(o + to_float(room / 2)), -pad, room + pad);
        for (std::uint64_t r = 0; r < rows; ++r) {
            const std::uint64_t sr = r * bh / rows;
            for (std::uint64_t c = 0; c < dw; ++c) {
                const std::uint8_t v = rendered->bitmap[sr * bw + c * bw / dw];
                for (std::uint64_t t = 0; t <= spread; ++t) {
                    const std::uint64_t at =
                        (top + r) * glyph.stride + static_cast<std::uint64_t>(x0) + c + t;
                    // Fails for a cell of zero width, where dw is still 1 but coverage is empty.
                    if (at < glyph.coverage.size())
                        glyph.coverage[at] = std::max(glyph.coverage[at], v);
                }
            }
        }
    }

    for (std::uint64_t r = 0; r < h; ++r) {
        const std::uint8_t* row = glyph.coverage.data() + r * glyph.stride;
        for (std::uint64_t s = 0; s < glyph.stride;) {
            if (row[s] == 0) {
                ++s;
                continue;
            }
            const std::uint64_t start = s;
            while (s < glyph.stride && row[s] != 0) ++s;
            glyph.spans.push_back({static_cast<std::int64_t>(r), static_cast<std::int64_t>(start),
                                   static_cast<std::int64_t>(s)});
        }
    }
    return glyph;
}

}  // namespace

GlyphRef cached_glyph(const LoadedFont& font, std::uint64_t width, std::uint64_t height,
                      char32_t ch, bool bold) {
    GlyphCache& cache = thread_cache();
    const GlyphKey key{font.identity(), width, height, ch, bold};
    if (const auto it = cache.map.find(key); it != cache.map.end()) return it->second;

    auto glyph = std::make_shared<const Glyph>(build_glyph(font, width, height, ch, bold));
    const std::uint64_t bytes = glyph->coverage.size() + kSpanBytes * glyph->spans.size();
    // Drops the whole cache when one more entry would pass either limit; glyphs already handed out
    // live on through their shared pointers.
    if (cache.map.size() > kMaxGlyphEntries - 1 || cache.bytes + bytes > kMaxGlyphBytes) {
        cache.map = {};
        cache.bytes = 0;
    }
    // A glyph larger than the whole budget is returned without being kept.
    if (bytes <= kMaxGlyphBytes) {
        cache.map.emplace(key, glyph);
        cache.bytes += bytes;
    }
    return glyph;
}

GlyphCacheStats glyph_cache_stats() {
    const GlyphCache& cache = thread_cache();
    return {cache.map.size(), cache.bytes};
}

}  // namespace app::text
