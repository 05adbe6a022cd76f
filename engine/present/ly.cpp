#include "engine/present/ly.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/present/prim.h"
#include "engine/present/textlog.h"

namespace engine::ly {

namespace {

constexpr std::size_t kPrimitiveBytes = 10;

std::int16_t signed16(std::uint16_t v) {
    return static_cast<std::int16_t>(v);
}

// One exact 10-byte record: op, argument, then the four coordinates.
bin::Decoded<Primitive> read_primitive(bin::ByteReader& r) {
    auto head = bin::read_array<2>(r);
    if (!head) return bin::fail(head.error());
    std::uint16_t coords[4];
    for (auto& c : coords) {
        auto v = bin::read_u16(r);
        if (!v) return bin::fail(v.error());
        c = *v;
    }
    return Primitive{signed16(coords[0]), signed16(coords[1]), signed16(coords[2]),
                     signed16(coords[3]), (*head)[0],          (*head)[1]};
}

}  // namespace

bin::Decoded<Drawing> read_drawing(bin::ByteReader& r) {
    auto count = bin::read_u8(r);
    if (!count) return bin::fail(count.error());
    return bin::read_records(r, *count, kPrimitiveBytes, read_primitive);
}

bin::Decoded<Drawings> parse(ByteView file) {
    return bin::parse_exact(file, [](bin::ByteReader& r) -> bin::Decoded<Drawings> {
        auto count = bin::read_u8(r);
        if (!count) return bin::fail(count.error());
        return bin::collect<Drawing>(*count, [&] { return read_drawing(r); });
    });
}

}  // namespace engine::ly

namespace engine::ly {

namespace {

// b - a + 1 in 32-bit wrap-around arithmetic.
std::int32_t span(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(b) - static_cast<std::uint32_t>(a) +
                                     1u);
}

// A whole file holds at most 255 x 255 primitives: a call that takes more is a nest that draws
// drawings over and over (exponentially many times), and ends there.
constexpr std::size_t kMaxSteps = 65536;

struct Nest {
    const Drawing* drawing;
    std::size_t next;
    std::int64_t row;
    std::int64_t x;
};

// The nests of one call: the first few in place (a glyph is one level, a layout a few), deeper
// ones on the heap.
class NestStack {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    Nest& back() { return size_ <= kInPlace ? in_place_[size_ - 1] : deeper_.back(); }
    void push_back(const Nest& nest) {
        if (size_ < kInPlace)
            in_place_[size_] = nest;
        else
            deeper_.push_back(nest);
        ++size_;
    }
    void pop_back() {
        if (size_ > kInPlace) deeper_.pop_back();
        --size_;
    }

private:
    static constexpr std::size_t kInPlace = 8;
    std::array<Nest, kInPlace> in_place_{};
    std::vector<Nest> deeper_;
    std::size_t size_ = 0;
};

}  // namespace

std::int32_t position(std::uint8_t clip, std::int64_t v) {
    if (clip == 0)
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

void draw_image(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                const Drawings& drawings, std::size_t index, std::int32_t row, std::int32_t x,
                DrawStyle& style) {
    if (index >= drawings.size()) return;
    NestStack stack;
    stack.push_back({&drawings[index], 0, row, x});
    std::size_t steps = 0;
    while (!stack.empty()) {
        Nest& top = stack.back();
        if (top.next >= top.drawing->size() || (*top.drawing)[top.next].op == 0) {
            stack.pop_back();
            continue;
        }
        if (++steps > kMaxSteps) return;
        const Primitive& p = (*top.drawing)[top.next++];
        switch (p.op) {
            case 5:
                if (p.arg <= 3) style.mode = style.modes[p.arg];
                continue;
            case 6:
                if (p.arg >= drawings.size()) continue;
                // A nest deeper than the list is long can only be a loop: end the drawing.
                if (stack.size() > drawings.size()) return;
                stack.push_back(Nest{&drawings[p.arg], 0, top.row + p.row1, top.x + p.x1});
                continue;
            case 1:
            case 2:
            case 3:
            case 4:
                break;
            default:
                continue;
        }
        if (p.arg != 16) style.colour = p.arg;
        const std::int32_t r1 = position(clip, top.row + p.row1), x1 = position(clip, top.x + p.x1);
        const std::int32_t r2 = position(clip, top.row + p.row2), x2 = position(clip, top.x + p.x2);
        switch (p.op) {
            case 1:
                prim::draw_frame(screen, clip, page, r1, x1, r2, x2, style.colour, style.mode);
                break;
            case 2:
                prim::fill_rect(screen, clip, page, r1, x1, span(r1, r2), span(x1, x2),
                                style.colour, style.mode);
                break;
            case 3:
                prim::draw_line_logged(screen, clip, page, r1, x1, r2, x2, style.colour,
                                       style.mode);
                break;
            default:
                if (textlog::enabled_flag())
                    textlog::erase_small_rect(screen, clip == 1, page, r1, x1, 1, 1);
                prim::mark_drawn(screen, clip, page, r1, r1, x1, x1);
                prim::put_pixel(screen.draw_view(), clip, page, r1, x1, style.colour, style.mode);
        }
    }
}

}  // namespace engine::ly

namespace engine::textlog {

namespace {

// A glyph kept as what drawing it does to each plane bit of its box, bit' = (bit & keep) ^ flip:
// every write mode sets, clears, flips or keeps a bit by itself, and so does any sequence of
// them. The effect depends on where the glyph lands only through the byte phase of its x and the
// parity of its row (the dither): off the screen, clip mode 0 skips the pixels, mode 2 writes
// them at their addresses modulo 64 KiB like any other, and the other modes do so while the
// masked byte column keeps its value.
struct GlyphKey {
    const void* list = nullptr;
    std::uint32_t code = 0;
    std::array<std::uint8_t, 4> modes{};
    std::uint8_t clip = 0, colour = 0, phase = 0;  // phase: x & 7, and the row's parity in bit 3
    bool operator==(const GlyphKey&) const = default;
};

struct GlyphKeyHash {
    std::size_t operator()(const GlyphKey& k) const {
        std::uint64_t h = reinterpret_cast<std::uintptr_t>(k.list) * 0x9E3779B97F4A7C15ULL;
        h ^= (std::uint64_t{k.code} << 32) | (std::uint64_t{k.clip} << 24) |
             (std::uint64_t{k.colour} << 16) | (std::uint64_t{k.phase} << 8);
        for (const std::uint8_t m : k.modes) h = (h ^ m) * 0x100000001B3ULL;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

struct GlyphMasks {
    ly::Drawing drawing;  // the primitives the masks were made from
    std::int32_t min_row = 0, max_row = -1, min_x = 0, max_x = -1;  // the box, from the origin
    std::int32_t bytes = 0;                                         // plane bytes a row
    std::uint8_t colour = 0, mode = 0;                              // the style it leaves
    std::vector<std::uint8_t> masks;  // a row, a plane, a byte: keep, flip
    // For a box of up to eight bytes a row: a row, a plane: keep, flip over eight bytes from the
    // box's first, the bytes past the box kept as they are.
    std::vector<std::uint64_t> wide;
};

constexpr std::int32_t kMaxGlyphRows = 64;
constexpr std::int32_t kMaxGlyphWidth = 128;
constexpr std::size_t kMaxKeptGlyphs = 8192;

// The box of a drawing that nests no other, or none when it nests one or the box is too large
// to keep.
std::optional<GlyphMasks> glyph_box(const ly::Drawing& drawing) {
    GlyphMasks g;
    bool any = false;
    auto take = [&](std::int32_t r, std::int32_t x) {
        g.min_row = any ? std::min(g.min_row, r) : r;
        g.max_row = any ? std::max(g.max_row, r) : r;
        g.min_x = any ? std::min(g.min_x, x) : x;
        g.max_x = any ? std::max(g.max_x, x) : x;
        any = true;
    };
    for (const ly::Primitive& p : drawing) {
        if (p.op == 0) break;
        if (p.op == 6) return std::nullopt;
        if (p.op < 1 || p.op > 4) continue;
        take(p.row1, p.x1);
        if (p.op != 4) take(p.row2, p.x2);
    }
    if (any && (g.max_row - g.min_row >= kMaxGlyphRows || g.max_x - g.min_x >= kMaxGlyphWidth))
        return std::nullopt;
    return g;
}

// Draws the glyph twice into a scratch screen at a place of the same phase, over cleared and
// over set planes, and keeps the difference as masks.
void make_masks(GlyphMasks& g, const ly::Drawings& drawings, std::uint32_t code, std::uint8_t clip,
                const GlyphKey& key) {
    thread_local std::unique_ptr<fb::Framebuffer> scratch;
    if (!scratch) scratch = std::make_unique<fb::Framebuffer>();
    const std::int32_t rows = g.max_row - g.min_row + 1;
    const std::int32_t row0 = -g.min_row + ((-g.min_row - (key.phase >> 3)) & 1);
    const std::int32_t x0 = -g.min_x + (((key.phase & 7) + g.min_x) & 7);
    const std::int32_t first = (x0 + g.min_x) >> 3;
    g.bytes = rows > 0 ? ((x0 + g.max_x) >> 3) - first + 1 : 0;
    g.masks.assign(
        static_cast<std::size_t>(rows > 0 ? rows : 0) * 4 * 2 * static_cast<std::size_t>(g.bytes),
        0);
    // The box lies in the first rows + 2 rows of each plane; only those are cleared or set.
    const std::size_t used = static_cast<std::size_t>(std::max(rows, 0) + 2) * fb::kRowBytes;
    for (const std::uint8_t fill : {std::uint8_t{0}, std::uint8_t{0xFF}}) {
        for (unsigned p = 0; p < 4; ++p)
            std::fill_n(scratch->planes.begin() + p * fb::kPlaneBytes, used, fill);
        ly::DrawStyle style{key.modes, key.colour, prim::kReplace};
        ly::draw_image(*scratch, clip, 0, drawings, code, row0, x0, style);
        g.colour = style.colour;
        g.mode = style.mode;
        std::size_t i = 0;
        for (std::int32_t r = 0; r < rows; ++r) {
            const std::uint32_t base = fb::address(0, row0 + g.min_row + r, 0) + first;
            for (unsigned p = 0; p < 4; ++p)
                for (std::int32_t b = 0; b < g.bytes; ++b, i += 2) {
                    const std::uint8_t v = scratch->planes[p * fb::kPlaneBytes + base + b];
                    if (fill == 0)
                        g.masks[i + 1] = v;  // flip = f(0)
                    else
                        g.masks[i] = static_cast<std::uint8_t>(v ^ g.masks[i + 1]);  // f(0)^f(1)
                }
        }
    }
    g.wide.clear();
    if (rows <= 0 || g.bytes > 8) return;
    g.wide.reserve(static_cast<std::size_t>(rows) * 8);
    for (std::size_t i = 0; i < g.masks.size(); i += 2 * static_cast<std::size_t>(g.bytes)) {
        std::uint64_t keep = ~std::uint64_t{0}, flip = 0;
        for (std::int32_t b = 0; b < g.bytes; ++b) {
            const unsigned shift = 8 * static_cast<unsigned>(b);
            keep &= ~(std::uint64_t{0xFF} << shift) | std::uint64_t{g.masks[i + 2 * b]} << shift;
            flip |= std::uint64_t{g.masks[i + 2 * b + 1]} << shift;
        }
        g.wide.push_back(keep);
        g.wide.push_back(flip);
    }
}

// Draws a kept glyph: false when it cannot be kept, or in a clip mode that masks the byte column
// when its box reaches past the columns the mask keeps in place.
bool draw_kept_glyph(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                     const ly::Drawings& drawings, std::uint32_t code, std::int32_t row,
                     std::int32_t x, ly::DrawStyle& style) {
    thread_local std::unordered_map<GlyphKey, GlyphMasks, GlyphKeyHash> kept;
    if (code >= drawings.size()) return false;
    const ly::Drawing& drawing = drawings[code];
    const GlyphKey key{drawings.data(), code,
                       style.modes,     clip,
                       style.colour,    static_cast<std::uint8_t>((x & 7) | ((row & 1) << 3))};
    // The last glyphs found, by code and phase, spare the map's hashing for a text's repeats.
    thread_local std::array<std::pair<GlyphKey, GlyphMasks*>, 32> recent{};
    auto& last = recent[(std::size_t{code} * 16 + key.phase) & 31];
    GlyphMasks* masks = last.second != nullptr && last.first == key ? last.second : nullptr;
    if (masks == nullptr) {
        if (auto found = kept.find(key); found != kept.end()) masks = &found->second;
    }
    if (masks == nullptr || masks->drawing != drawing) {
        std::optional<GlyphMasks> made = glyph_box(drawing);
        if (!made) return false;
        if (masks == nullptr) {
            if (kept.size() >= kMaxKeptGlyphs) {
                kept.clear();
                recent = {};
            }
            masks = &kept.emplace(key, GlyphMasks{}).first->second;
        }
        made->drawing = drawing;
        make_masks(*made, drawings, code, clip, key);
        *masks = std::move(*made);
    }
    last = {key, masks};
    const GlyphMasks& g = *masks;
    const std::int32_t rows = g.bytes > 0 ? g.max_row - g.min_row + 1 : 0;
    const std::int64_t top = std::int64_t{row} + g.min_row;
    const std::int64_t column = (std::int64_t{x} + g.min_x) >> 3;  // the plane byte of mask byte 0
    // The rows [r0, r1) and mask bytes [b0, b1) that reach the planes, each at the address the
    // interpreted drawing would write it.
    std::int64_t r0 = 0, r1 = rows, b0 = 0, b1 = g.bytes;
    if (clip == 0) {
        // Pixels off the screen are skipped, and the screen's edges fall between plane bytes.
        r0 = std::clamp<std::int64_t>(-top, 0, rows);
        r1 = std::clamp<std::int64_t>(fb::kHeight - top, r0, rows);
        b0 = std::clamp<std::int64_t>(-column, 0, g.bytes);
        b1 = std::clamp<std::int64_t>(fb::kRowBytes - column, b0, g.bytes);
    } else if (clip != 2 && (column < 0 || column + g.bytes - 1 > 0x1FFF)) {
        // The byte column is masked to 13 bits: only columns inside that range keep their place.
        return false;
    }
    std::uint8_t* planes = screen.planes.raw();
    if (r0 < r1 && b0 < b1) {
        const std::uint32_t first = fb::address(page, top + r0, 8 * (column + b0));
        screen.planes.touch(first, static_cast<std::uint64_t>(r1 - 1 - r0) * fb::kRowBytes +
                                       static_cast<std::uint64_t>(b1 - b0));
    }
    // Whole rows of a narrow box go a plane at a time as one eight-byte word where it does not
    // wrap past the plane's end.
    const bool whole =
        std::endian::native == std::endian::little && !g.wide.empty() && b0 == 0 && b1 == g.bytes;
    for (std::int64_t r = r0; r < r1; ++r) {
        const std::uint32_t base = fb::address(page, top + r, 8 * column);
        if (whole && base + 8 <= fb::kPlaneBytes) {
            const std::uint64_t* w = g.wide.data() + static_cast<std::size_t>(r) * 8;
            for (unsigned p = 0; p < 4; ++p, w += 2) {
                std::uint8_t* at = planes + p * fb::kPlaneBytes + base;
                std::uint64_t v;
                std::memcpy(&v, at, 8);
                v = (v & w[0]) ^ w[1];
                std::memcpy(at, &v, 8);
            }
            continue;
        }
        const std::uint8_t* m = g.masks.data() + static_cast<std::size_t>(r) * 8 * g.bytes;
        for (unsigned p = 0; p < 4; ++p, m += 2 * g.bytes) {
            std::uint8_t* plane = planes + p * fb::kPlaneBytes;
            for (std::int64_t b = b0; b < b1; ++b) {
                std::uint8_t& v = plane[(base + static_cast<std::uint32_t>(b)) & 0xFFFF];
                v = static_cast<std::uint8_t>((v & m[2 * b]) ^ m[2 * b + 1]);
            }
        }
    }
    style.colour = g.colour;
    style.mode = g.mode;
    return true;
}

}  // namespace

void draw_glyph(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                const ly::Drawings& drawings, std::uint32_t code, std::int32_t row, std::int32_t x,
                ly::DrawStyle& style) {
    style.mode = prim::kReplace;
    // The log ignores the glyph's own fills while its run is open or while it is off; else each
    // fill must reach it, and the drawing is interpreted.
    if (!enabled_flag() || muted_flag()) {
        if (!draw_kept_glyph(screen, clip, page, drawings, code, row, x, style))
            ly::draw_image(screen, clip, page, drawings, code, row, x, style);
        return;
    }
    std::optional<OpenRun> run;
    if (code <= 255) {
        if (auto font = font_of_image({drawings.data(), drawings.size()}))
            run = begin_text_run(screen, *font, page, code,
                                 row - 2 * std::int64_t{font->lowered[code]}, x, style.colour,
                                 false, 0);
    }
    ly::draw_image(screen, clip, page, drawings, code, row, x, style);
    if (run) end_text_run(screen, std::move(*run), style.colour);
}

}  // namespace engine::textlog
