/*
 * Turns palette indices into colours, draws a picture into the output with a screen effect, and
 * finds indices again from colours. compose wraps the source in a row rule for the chosen effect
 * and hands it to background::render, which may call the rule from several threads at once. The
 * rules therefore read only the source and fixed tables, and write only the row they are given.
 * The curved effect needs its position map brought up to date before rendering starts.
 */
#include "app/pipeline/screen.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "engine/present/fb.h"

namespace app::screen {

namespace {

constexpr std::uint32_t channel(std::uint32_t p, int shift) {
    return (p >> shift) & 0xFF;
}

constexpr std::uint32_t pack(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return (r << 16) | (g << 8) | b;
}

// Each channel times k/256, rounded: k is 256 on even virtual lines, 192 on odd ones.
constexpr std::uint32_t dim(std::uint32_t p, std::uint32_t k) {
    // At k = 192 a channel of 255 becomes (48960 + 128) >> 8 = 191. At 256 it comes back
    // unchanged, as the added 128 is lost in the shift.
    return pack((channel(p, 16) * k + 128) >> 8, (channel(p, 8) * k + 128) >> 8,
                (channel(p, 0) * k + 128) >> 8);
}

constexpr std::uint32_t line_factor(bool odd) {
    return odd ? 192 : 256;
}

// Copies rows as they are. The source must already have the rectangle's size, and the pointer is
// borrowed for the length of the render call.
struct Plain {
    const std::uint32_t* source;
    std::uint64_t w;
    void operator()(std::uint64_t r, std::span<std::uint32_t> out) const {
        std::memcpy(out.data(), source + r * w, w * sizeof(std::uint32_t));
    }
};

struct Scanlines {
    const std::uint32_t* source;
    std::uint64_t w, h;
    void operator()(std::uint64_t r, std::span<std::uint32_t> out) const {
        const std::uint32_t* row = source + r * w;
        if (virtual_line(r, h) % 2 == 0) {
            // The mask clears the top byte, as pack does for the dimmed rows.
            for (std::uint64_t c = 0; c < w; ++c) out[c] = row[c] & 0x00FFFFFF;
        } else {
            for (std::uint64_t c = 0; c < w; ++c) out[c] = dim(row[c], 192);
        }
    }
};

// Gives bright pixels a fading trail to their right: each pixel gains a quarter of the one o
// columns to its left and an eighth of the one twice as far. It reads the source and not its own
// output, so the trail does not feed on itself.
struct Phosphor {
    const std::uint32_t* source;
    std::uint64_t w;
    void operator()(std::uint64_t r, std::span<std::uint32_t> out) const {
        const std::uint32_t* row = source + r * w;
        // The distance grows with the picture, so the trail keeps its proportion: a width of 1280
        // gives 4 columns.
        const std::uint64_t o = std::max<std::uint64_t>(1, w / 320);
        for (std::uint64_t c = 0; c < w; ++c) {
            const std::uint32_t p = row[c];
            // Positions left of the row's start count as black.
            const std::uint32_t a = c < o ? 0 : row[c - o];
            const std::uint32_t b = c < 2 * o ? 0 : row[c - 2 * o];
            auto mix = [&](int s) {
                // The sum can reach 255 + 63 + 31 = 349, so it is cut off at 255 before packing.
                return std::min<std::uint32_t>(
                    255, channel(p, s) + channel(a, s) / 4 + channel(b, s) / 8);
            };
            out[c] = pack(mix(16), mix(8), mix(0));
        }
    }
};

// Draws the bent picture: the map names the source pixel for each output pixel, and that pixel
// gets a faint glow from its four neighbours before its line is dimmed.
struct Crt {
    const std::uint32_t* source;
    const CrtEntry* entries;
    std::uint64_t w, h;
    void operator()(std::uint64_t r, std::span<std::uint32_t> out) const {
        const std::uint64_t o = std::max<std::uint64_t>(1, w / 640);
        // The distance to the upper and lower neighbour as a pixel offset in whole rows: a height
        // of 1200 gives 3 rows. Map offsets are row starts too, so clamping to 0 or to last
        // changes the row but keeps the column.
        const std::uint64_t d = w * std::max<std::uint64_t>(1, h / 400);
        const std::uint64_t last = w * (h - 1);
        const CrtEntry* row = entries + r * w;
        for (std::uint64_t c = 0; c < w; ++c) {
            const CrtEntry e = row[c];
            // Has to be tested before the column is unpacked, since this mark is not a position.
            if (e.column == kOutside) {
                out[c] = 0;
                continue;
            }
            // The column shares its word with the odd-line flag, which must be removed before
            // indexing.
            const std::uint64_t s = e.column & ~kOddLine;
            const std::uint64_t off = e.offset;
            const std::uint32_t centre = source[off + s];
            const std::uint32_t left = source[off + (s < o ? 0 : s - o)];
            const std::uint32_t right = source[off + std::min(w - 1, s + o)];
            const std::uint32_t up = source[(off < d ? 0 : off - d) + s];
            const std::uint32_t down = source[std::min(last, off + d) + s];
            auto glow = [&](int sh) {
                const std::uint32_t around =
                    channel(left, sh) + channel(right, sh) + channel(up, sh) + channel(down, sh);
                // Four neighbours of 255 add 1020 / 32 = 31 at most.
                return std::min<std::uint32_t>(255, channel(centre, sh) + around / 32);
            };
            out[c] = dim(pack(glow(16), glow(8), glow(0)), line_factor(e.column & kOddLine));
        }
    }
};

// Black in place of a source that is missing or of the wrong size.
struct Hole {
    void operator()(std::uint64_t, std::span<std::uint32_t> out) const {
        std::fill(out.begin(), out.end(), 0u);
    }
};

}  // namespace

// Gives the signed distance from the centre and a stretch factor that grows with its square, from
// about 1 in the middle to nearly 1.035 at the edge.
CrtAxis crt_axis(std::uint64_t i, std::uint64_t size) {
    const float centre = static_cast<float>(size) * 0.5f;
    const float d = (static_cast<float>(i) + 0.5f) - centre;
    const float k = (d / centre) * 0.035f * (d / centre) + 1.0f;
    return CrtAxis{d, k};
}

// Each axis is stretched by the other one's factor, which bends straight edges. In a 400 x 400
// picture the left end of a middle row stays at column 0, while the top left corner lands near
// -6.4 and so lies outside.
std::optional<CrtSource> crt_source(const CrtAxis& column, const CrtAxis& row, std::uint64_t w,
                                    std::uint64_t h) {
    const float cx = static_cast<float>(w) * 0.5f;
    const float cy = static_cast<float>(h) * 0.5f;
    const float sy = column.k * row.d + cy;
    if (sy >= static_cast<float>(h)) return std::nullopt;
    const float sx = column.d * row.k + cx;
    // The range checks come before the casts, because converting a float that does not fit an
    // unsigned integer is undefined.
    if (sx >= static_cast<float>(w) || sx < 0.0f || sy < 0.0f) return std::nullopt;
    return CrtSource{static_cast<std::uint32_t>(sx), static_cast<std::uint32_t>(sy)};
}

bool update_crt_map(CrtMap& map, std::uint64_t w, std::uint64_t h) {
    if (!map.entries.empty() && map.w == w && map.h == h) return true;
    std::uint64_t count = 0;
    if (__builtin_mul_overflow(w, h, &count) || count == 0 || count > kMaxPixels) return false;
    map.entries.clear();
    // The sizes are cleared first and set again only once the map is complete, so a failed
    // allocation cannot leave a map that passes for a finished one.
    map.w = 0;
    map.h = 0;
    std::vector<CrtAxis> columns;
    try {
        map.entries.resize(count);
        columns.resize(w);
    } catch (const std::bad_alloc&) {
        map.entries = {};
        return false;
    }
    // A column's axis does not depend on the row, so it is computed once and used for all rows.
    for (std::uint64_t x = 0; x < w; ++x) columns[x] = crt_axis(x, w);
    for (std::uint64_t y = 0; y < h; ++y) {
        const CrtAxis row = crt_axis(y, h);
        CrtEntry* out = map.entries.data() + y * w;
        for (std::uint64_t x = 0; x < w; ++x) {
            const auto at = crt_source(columns[x], row, w, h);
            if (!at) {
                out[x] = CrtEntry{kOutside, 0};
                continue;
            }
            // Taken from the source row and not the output row, so the dark lines bend with the
            // picture.
            const bool odd = virtual_line(at->row, h) % 2 == 1;
            // The offset fits 32 bits, as count is at most kMaxPixels.
            out[x] = CrtEntry{at->column | (odd ? kOddLine : 0u),
                              static_cast<std::uint32_t>(at->row * w)};
        }
    }
    map.w = w;
    map.h = h;
    return true;
}

Pixels compose(std::span<const std::uint32_t> source, const ScreenRect& rect, const Look& look,
               CrtMap& map, Pixels reuse) {
    const background::Workers& workers = background::machine_workers();
    std::uint64_t count = 0;
    // Without a matching source the background is still drawn, with a black rectangle in it.
    if (__builtin_mul_overflow(rect.w, rect.h, &count) || source.empty() ||
        source.size() != count) {
        return background::render(rect, look, Hole{}, workers, std::move(reuse));
    }
    const std::uint32_t* src = source.data();
    switch (look.screen) {
        case Screen::None:
            // The rule refers to this temporary without owning it; the temporary lives until
            // render has returned.
            return background::render(rect, look, Plain{src, rect.w}, workers, std::move(reuse));
        case Screen::Scanlines:
            return background::render(rect, look, Scanlines{src, rect.w, rect.h}, workers,
                                      std::move(reuse));
        case Screen::Phosphor:
            return background::render(rect, look, Phosphor{src, rect.w}, workers, std::move(reuse));
        case Screen::Crt:
            break;
    }
    // Must be done before render, whose threads read the entries without a lock.
    if (!update_crt_map(map, rect.w, rect.h)) return {};
    return background::render(rect, look, Crt{src, map.entries.data(), rect.w, rect.h}, workers,
                              std::move(reuse));
}

engine::fb::ColourTable palette_colours(const engine::pal::Registers& palette, const Look& look) {
    static const engine::pal::Dac dac = engine::pal::default_dac();
    engine::fb::ColourTable colours = engine::fb::ega_colour_table(palette, dac);
    for (std::uint32_t& c : colours) {
        const std::uint32_t r = channel(c, 16), g = channel(c, 8), b = channel(c, 0);
        // The weights add up to 256, so white gives (65280 + 128) >> 8 = 255 and stays at full
        // brightness.
        const std::uint32_t l = (77 * r + 150 * g + 29 * b + 128) >> 8;
        // Scales a tint channel by the brightness, rounded: 191 at brightness 128 gives 24575 /
        // 255 = 96.
        auto tint = [l](std::uint32_t t) { return (t * l + 127) / 255; };
        switch (look.palette) {
            case Palette::Ega:
                c = pack(r, g, b);
                break;
            case Palette::Warm:
                // Red stays and blue loses more than green, so white becomes 255, 235, 205.
                c = pack(r, (g * 235 + 127) / 255, (b * 205 + 127) / 255);
                break;
            case Palette::Amber:
                c = pack(tint(255), tint(191), 0);
                break;
            case Palette::Green:
                c = pack(tint(96), tint(255), tint(96));
                break;
            case Palette::Custom:
                c = pack(tint(look.custom_tint.r), tint(look.custom_tint.g),
                         tint(look.custom_tint.b));
                break;
        }
    }
    return colours;
}

void colourize_into(std::span<const std::uint8_t> indices, const engine::pal::Registers& palette,
                    const Look& look, std::span<std::uint32_t> out) {
    const auto colours = palette_colours(palette, look);
    const std::size_t n = std::min(indices.size(), out.size());
    // Only the low four bits of an index count: 17 gives the same colour as 1.
    for (std::size_t i = 0; i < n; ++i) out[i] = colours[indices[i] & 15];
}

Pixels colourize(std::span<const std::uint8_t> indices, const engine::pal::Registers& palette,
                 const Look& look) {
    Pixels out(indices.size());
    colourize_into(indices, palette, look, out);
    return out;
}

// Gives an empty page text when the text log is off or the capture yields no text.
engine::textlog::PageText frame_text(std::span<const std::uint32_t> pixels) {
    if (engine::textlog::enabled_flag()) {
        if (auto text = engine::textlog::text_of_capture(pixels)) return std::move(*text);
    }
    return {};
}

// Matches against the palette's own colours without the look's tint, so the pixels must be
// untinted. Only exact matches count, and other colours get index 0.
void index_pixels(std::span<const std::uint32_t> pixels, const engine::pal::Registers& palette,
                  std::span<std::uint8_t> indices, std::size_t from, std::size_t to) {
    static const engine::pal::Dac dac = engine::pal::default_dac();
    const auto colours = engine::fb::ega_colour_table(palette, dac);
    to = std::min({to, pixels.size(), indices.size()});
    // Frames are mostly runs of one colour: a pixel like the one before takes its index.
    std::uint32_t last = 0;
    std::uint8_t index = 0;
    for (std::size_t i = from; i < to; ++i) {
        // The first pixel is always looked up; otherwise a black one would equal the starting
        // value of last and take index 0 unchecked.
        if (i == from || pixels[i] != last) {
            last = pixels[i];
            // Where two palette entries have the same colour, the lower index is found.
            const auto* at = std::find(colours.begin(), colours.end(), last);
            index = at == colours.end() ? 0 : static_cast<std::uint8_t>(at - colours.begin());
        }
        indices[i] = index;
    }
}

IndexedScreen index_frame(std::span<const std::uint32_t> pixels, engine::textlog::PageText text) {
    IndexedScreen screen;
    // Copied before text is moved from on the next line.
    screen.palette = text.palette;
    screen.text = std::move(text);
    index_pixels(pixels, screen.palette, screen.indices, 0, pixels.size());
    return screen;
}

IndexedScreen index_frame(std::span<const std::uint32_t> pixels) {
    return index_frame(pixels, frame_text(pixels));
}

}  // namespace app::screen
