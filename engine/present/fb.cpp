#include "engine/present/fb.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>

#include <fmt/core.h>

#include "engine/core/panic.h"
#include "engine/present/effect.h"
#include "engine/present/textlog.h"

namespace engine::fb {

TextSlot::TextSlot() = default;
TextSlot::~TextSlot() = default;
TextSlot::TextSlot(TextSlot&&) noexcept = default;
TextSlot& TextSlot::operator=(TextSlot&&) noexcept = default;

TextSlot::TextSlot(const TextSlot& other)
    : surface_(other.surface_ ? std::make_unique<textlog::TextSurface>(*other.get()) : nullptr) {}

TextSlot& TextSlot::operator=(const TextSlot& other) {
    if (this != &other) *this = TextSlot(other);
    return *this;
}

textlog::TextSurface* TextSlot::get() const {
    if (surface_) textlog::settle(*surface_);
    return surface_.get();
}

textlog::TextSurface& TextSlot::ensure() {
    if (!surface_) surface_ = std::make_unique<textlog::TextSurface>();
    return *surface_;
}

void TextSlot::reset() {
    surface_.reset();
}

std::uint64_t PlaneBytes::new_identity() {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {

// The row slot of a plane address: slots rise with the address.
std::size_t row_slot(std::uint32_t a) {
    const std::uint32_t in_window = a & (kPageStride - 1);
    return (a >> 13) * (kHeight + 1) + std::min<std::uint32_t>(in_window / kRowBytes, kHeight);
}

}  // namespace

void PlaneBytes::touch(std::uint32_t start, std::uint64_t count) {
    if (count == 0) return;
    if (count >= kPlaneBytes) return touch_all();
    const std::uint64_t mark = ++clock_;
    start &= 0xFFFF;
    const auto span = [&](std::uint32_t first, std::uint32_t last) {
        std::fill(marks_.begin() + static_cast<std::ptrdiff_t>(row_slot(first)),
                  marks_.begin() + static_cast<std::ptrdiff_t>(row_slot(last)) + 1, mark);
    };
    const std::uint64_t end = std::uint64_t{start} + count;  // one past the last
    if (end <= kPlaneBytes) {
        span(start, static_cast<std::uint32_t>(end - 1));
    } else {
        span(start, kPlaneBytes - 1);
        span(0, static_cast<std::uint32_t>(end - kPlaneBytes - 1));
    }
}

Framebuffer new_screen() {
    return Framebuffer{};
}

std::uint8_t pixel_index(ConstPlanes planes, std::uint32_t page, std::int64_t row, std::int64_t x) {
    const std::uint32_t a = address(page, row, x);
    const unsigned shift = 7 - static_cast<unsigned>(x & 7);
    unsigned index = 0;
    for (unsigned p = 0; p < 4; ++p) index |= ((planes[p * kPlaneBytes + a] >> shift) & 1u) << p;
    return static_cast<std::uint8_t>(index);
}

namespace {

// Calls `emit(i, word)` for each shown byte i of a page, with the colour indices of its eight
// pixels in the bytes of `word` (pixel 8i + j in byte j).
template <typename Emit>
void for_each_byte(ConstPlanes planes, unsigned page, Emit emit) {
    if (page >= kPages) panic(fmt::format("fb: page {} out of range", page));
    const std::uint8_t* p0 = planes.data() + page * kPageStride;
    for (std::uint32_t i = 0; i < kPageBytes; ++i) emit(i, byte_pixels(p0, i));
}

}  // namespace

void planar_to_indexed(ConstPlanes planes, unsigned page,
                       std::span<std::uint8_t, kPagePixels> out) {
    for_each_byte(planes, page,
                  [&](std::size_t i, std::uint64_t word) { store_pixels(&out[8 * i], word); });
}

Bytes planar_to_indexed(const Framebuffer& screen, unsigned page) {
    Bytes out(kPagePixels);
    planar_to_indexed(screen.view(), page, std::span<std::uint8_t, kPagePixels>(out));
    return out;
}

ColourTable ega_colour_table(const pal::Registers& palette,
                             std::span<const std::uint8_t, 768> dac) {
    auto channel = [](std::uint8_t level) -> std::uint32_t {
        return ((level << 2) & 0xFCu) | (level >> 4);
    };
    ColourTable table{};
    for (std::size_t n = 0; n < 16; ++n) {
        const std::size_t e = 3u * palette[n];
        table[n] = channel(dac[e]) << 16 | channel(dac[e + 1]) << 8 | channel(dac[e + 2]);
    }
    return table;
}

namespace {

void check_page(unsigned page) {
    if (page >= kPages) panic(fmt::format("fb: page {} out of range", page));
}

std::array<std::uint64_t, 256> colour_pairs(const ColourTable& colours) {
    std::array<std::uint64_t, 256> pairs;
    for (std::size_t n = 0; n < 256; ++n)
        pairs[n] = colours[n & 0xF] | std::uint64_t{colours[n >> 4]} << 32;
    return pairs;
}

// The eight pixels of the page byte at `p0 + i` into out[8i .. 8i + 8), two pixels a lookup.
inline void convert_byte(const std::array<std::uint64_t, 256>& pairs, const std::uint8_t* p0,
                         std::size_t i, std::uint32_t* out) {
    const std::uint64_t word = byte_pixels(p0, static_cast<std::uint32_t>(i));
    for (unsigned j = 0; j < 8; j += 2) {
        const auto two = static_cast<std::uint32_t>(word >> (8 * j));
        const std::uint64_t colour = pairs[(two & 0xF) | (two >> 4 & 0xF0)];
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out + 8 * i + j, &colour, 8);
        } else {
            out[8 * i + j] = static_cast<std::uint32_t>(colour);
            out[8 * i + j + 1] = static_cast<std::uint32_t>(colour >> 32);
        }
    }
}

}  // namespace

Frame capture_page(const Framebuffer& screen, unsigned page,
                   std::span<const std::uint8_t, 768> dac) {
    check_page(page);
    const std::array<std::uint64_t, 256> pairs =
        colour_pairs(ega_colour_table(screen.palette, dac));
    Frame frame(kPagePixels);
    const std::uint8_t* p0 = screen.planes.data() + page * kPageStride;
    for (std::size_t i = 0; i < kPageBytes; ++i) convert_byte(pairs, p0, i, frame.data());
    if (textlog::enabled_flag()) textlog::attach_capture(textlog::page_text(screen, page), frame);
    return frame;
}

namespace {

// The colour table of the thread's last palette and DAC, made again when either differs.
ColourTable kept_colour_table(const pal::Registers& palette,
                              std::span<const std::uint8_t, 768> dac) {
    thread_local struct {
        bool made = false;
        pal::Registers palette{};
        std::array<std::uint8_t, 768> dac{};
        ColourTable table{};
    } last;
    if (!last.made || last.palette != palette ||
        std::memcmp(last.dac.data(), dac.data(), dac.size()) != 0) {
        last.made = true;
        last.palette = palette;
        std::copy(dac.begin(), dac.end(), last.dac.begin());
        last.table = ega_colour_table(palette, dac);
    }
    return last.table;
}

}  // namespace

const Frame& capture_page(PageCapture& kept, const Framebuffer& screen, unsigned page,
                          std::span<const std::uint8_t, 768> dac) {
    check_page(page);
    const ColourTable colours = kept_colour_table(screen.palette, dac);
    const std::uint8_t* p0 = screen.planes.data() + page * kPageStride;
    // The rows marked since the last capture are all that can differ from the kept bytes when
    // that capture was of this page of these planes and nothing wrote the whole screen since.
    const bool marked = kept.screen == screen.planes.identity() && kept.page == page &&
                        screen.planes.whole_mark() <= kept.seen;
    const std::uint64_t seen = kept.seen;
    kept.screen = screen.planes.identity();
    kept.seen = screen.planes.clock();
    // A frame is made from the plane bytes and the colours alone: another page is compared with
    // the bytes the kept frame came from like the same page (a page flip shows a page that
    // mostly holds what the other one did).
    kept.page = page;
    if (kept.colours != colours || kept.frame.size() != kPagePixels ||
        kept.planes.size() != 4 * kPageBytes) {
        kept.colours = colours;
        kept.pairs = colour_pairs(colours);
        kept.frame.assign(kPagePixels, 0);
        kept.planes.resize(4 * kPageBytes);
        for (std::size_t i = 0; i < kPageBytes; ++i)
            convert_byte(kept.pairs, p0, i, kept.frame.data());
        for (std::size_t p = 0; p < 4; ++p)
            std::memcpy(kept.planes.data() + p * kPageBytes, p0 + p * kPlaneBytes, kPageBytes);
    } else {
        // Runs of 40 bytes (a row) of each plane, then groups of 8 in a run that changed: a
        // group that is the same in all four planes shows the same 64 pixels as before.
        constexpr std::size_t kRun = kRowBytes, kGroup = 8;
        static_assert(kPageBytes % kRun == 0 && kRun % kGroup == 0);
        std::uint8_t* was = kept.planes.data();
        const auto differs = [&](std::size_t i, std::size_t n) {
            std::uint64_t diff = 0;
            for (std::size_t p = 0; p < 4; ++p) {
                const std::uint8_t* now = p0 + p * kPlaneBytes + i;
                const std::uint8_t* before = was + p * kPageBytes + i;
                for (std::size_t k = 0; k < n; k += 8) {
                    std::uint64_t a, b;
                    std::memcpy(&a, now + k, 8);
                    std::memcpy(&b, before + k, 8);
                    diff |= a ^ b;
                }
            }
            return diff != 0;
        };
        const auto update_run = [&](std::size_t run) {
            if (!differs(run, kRun)) return;
            for (std::size_t i = run; i < run + kRun; i += kGroup) {
                if (!differs(i, kGroup)) continue;
                for (std::size_t k = i; k < i + kGroup; ++k)
                    convert_byte(kept.pairs, p0, k, kept.frame.data());
                for (std::size_t p = 0; p < 4; ++p)
                    std::memcpy(was + p * kPageBytes + i, p0 + p * kPlaneBytes + i, kGroup);
            }
        };
        if (marked) {
            // Most captures find no row marked: the newest mark is found first, over four
            // independent maxima, and the rows are looked at only when it is later.
            const std::uint64_t* marks = screen.planes.row_marks(page);
            static_assert(kHeight % 4 == 0);
            std::uint64_t n0 = 0, n1 = 0, n2 = 0, n3 = 0;
            for (std::size_t row = 0; row < kHeight; row += 4) {
                n0 = std::max(n0, marks[row]);
                n1 = std::max(n1, marks[row + 1]);
                n2 = std::max(n2, marks[row + 2]);
                n3 = std::max(n3, marks[row + 3]);
            }
            if (std::max(std::max(n0, n1), std::max(n2, n3)) > seen) {
                for (std::size_t row = 0; row < kHeight; ++row)
                    if (marks[row] > seen) update_run(row * kRun);
            }
        } else {
            // Bands of eight rows that are the same in all four planes are passed over first,
            // by whole-band compares.
            constexpr std::size_t kBand = 8 * kRun;
            static_assert(kPageBytes % kBand == 0);
            const auto band_differs = [&](std::size_t i) {
                for (std::size_t p = 0; p < 4; ++p)
                    if (std::memcmp(p0 + p * kPlaneBytes + i, was + p * kPageBytes + i, kBand) != 0)
                        return true;
                return false;
            };
            for (std::size_t band = 0; band < kPageBytes; band += kBand)
                if (band_differs(band))
                    for (std::size_t run = band; run < band + kBand; run += kRun) update_run(run);
        }
    }
    if (textlog::enabled_flag())
        textlog::attach_capture(textlog::page_text(screen, page), kept.frame);
    return kept.frame;
}

namespace {

// Sixteen bytes as one value, for compares and masks of plane rows.
using Wide = std::uint64_t __attribute__((vector_size(16)));

Wide load_wide(const std::uint8_t* at) {
    Wide v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

std::uint64_t load_word(const std::uint8_t* at) {
    std::uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Whether bytes [s, s + n) and [d, d + n) are the same in all four planes: the differences of
// the four planes gathered and tested once.
bool same_rows(const std::uint8_t* planes, std::uint32_t s, std::uint32_t d, std::uint32_t n) {
    const std::uint8_t* a = planes + s;
    const std::uint8_t* b = planes + d;
    Wide wide{};
    std::uint64_t diff = 0;
    std::uint32_t k = 0;
    for (; k + 16 <= n; k += 16)
        for (std::size_t p = 0; p < 4 * kPlaneBytes; p += kPlaneBytes)
            wide |= load_wide(a + p + k) ^ load_wide(b + p + k);
    for (; k + 8 <= n; k += 8)
        for (std::size_t p = 0; p < 4 * kPlaneBytes; p += kPlaneBytes)
            diff |= load_word(a + p + k) ^ load_word(b + p + k);
    for (; k < n; ++k)
        for (std::size_t p = 0; p < 4 * kPlaneBytes; p += kPlaneBytes) diff |= a[p + k] ^ b[p + k];
    return (diff | wide[0] | wide[1]) == 0;
}

}  // namespace

void copy_rect(Framebuffer& screen, std::int32_t src_page, std::int32_t src_row,
               std::int32_t src_col, std::int32_t rows, std::int32_t bytes, std::int32_t dst_page,
               std::int32_t dst_row, std::int32_t dst_col) {
    textlog::copy_rect(screen, true, src_page, src_row, std::int64_t{src_col} * 8, rows,
                       std::int64_t{bytes} * 8, dst_page, dst_row, std::int64_t{dst_col} * 8);
    if (rows <= 0 || bytes <= 0) return;
    auto base = [](std::int32_t page, std::int32_t row, std::int32_t col) {
        return static_cast<std::uint32_t>(static_cast<std::int64_t>(page) * kPageStride +
                                          static_cast<std::int64_t>(row) * kRowBytes + col);
    };
    std::uint8_t* planes = screen.planes.raw();
    const auto n = static_cast<std::uint32_t>(bytes);
    const std::uint32_t s0 = base(src_page, src_row, src_col) & 0xFFFF;
    const std::uint32_t d0 = base(dst_page, dst_row, dst_col) & 0xFFFF;
    // Whole rows lie back to back: the block is one span per plane. Row by row in forward
    // order gives the same bytes as one move when the spans stay inside the planes and the
    // target does not start inside the source after it (no row is read after it was written).
    const auto total = static_cast<std::uint64_t>(rows) * kRowBytes;
    if (n == kRowBytes && s0 + total <= kPlaneBytes && d0 + total <= kPlaneBytes &&
        (d0 <= s0 || d0 >= s0 + total)) {
        for (std::size_t p = 0; p < 4; ++p) {
            std::uint8_t* plane = planes + p * kPlaneBytes;
            std::memmove(plane + d0, plane + s0, total);
        }
        screen.planes.touch(d0, total);
        return;
    }
    for (std::int32_t r = 0; r < rows; ++r) {
        const std::uint32_t s =
            (base(src_page, src_row, src_col) + static_cast<std::uint32_t>(r) * kRowBytes) & 0xFFFF;
        const std::uint32_t d =
            (base(dst_page, dst_row, dst_col) + static_cast<std::uint32_t>(r) * kRowBytes) & 0xFFFF;
        // A row that stays inside the planes and is not copied onto its own later bytes moves
        // as a block; otherwise byte by byte, rising, each byte read after the last one written.
        const bool block = s + n <= kPlaneBytes && d + n <= kPlaneBytes && (d <= s || d >= s + n);
        // A row that already holds its source is left unmarked: a kept capture passes it over.
        if (block && same_rows(planes, s, d, n)) continue;
        screen.planes.touch(d, n);
        for (std::size_t p = 0; p < 4; ++p) {
            std::uint8_t* plane = planes + p * kPlaneBytes;
            if (block) {
                std::memmove(plane + d, plane + s, n);
                continue;
            }
            for (std::uint32_t k = 0; k < n; ++k) plane[(d + k) & 0xFFFF] = plane[(s + k) & 0xFFFF];
        }
    }
}

namespace {

// The plane addresses of a row slot: a row of a page window, or the window's hidden tail.
std::pair<std::uint32_t, std::uint32_t> slot_span(std::size_t slot) {
    const auto window = static_cast<std::uint32_t>(slot / (kHeight + 1));
    const auto row = static_cast<std::uint32_t>(slot % (kHeight + 1));
    if (row == kHeight) return {window * kPageStride + kPageBytes, kPageStride - kPageBytes};
    return {window * kPageStride + row * kRowBytes, kRowBytes};
}

// The marked slots of a screen later than `since`, as runs of consecutive plane addresses.
std::vector<std::pair<std::uint32_t, std::uint32_t>> marked_runs(const PlaneBytes& planes,
                                                                 std::uint64_t since) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;
    const std::uint64_t* marks = planes.row_marks(0);
    for (std::size_t slot = 0; slot < kRowSlots; ++slot) {
        if (marks[slot] <= since) continue;
        const auto [start, count] = slot_span(slot);
        if (!runs.empty() && runs.back().first + runs.back().second == start)
            runs.back().second += count;
        else
            runs.emplace_back(start, count);
    }
    return runs;
}

}  // namespace

std::optional<ByteEffect> measure_effect(const std::function<void(Framebuffer&)>& draw) {
    // All planes of the scratch screen are cleared between uses.
    thread_local std::unique_ptr<Framebuffer> scratch;
    if (!scratch) scratch = std::make_unique<Framebuffer>();
    PlaneBytes& planes = scratch->planes;
    std::uint8_t* raw = planes.raw();
    using Runs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const auto fill_runs = [&](const Runs& runs, std::uint8_t value) {
        for (const auto& [start, count] : runs)
            for (std::size_t p = 0; p < 4; ++p)
                std::memset(raw + p * kPlaneBytes + start, value, count);
    };
    const auto drawn = [&](Runs& runs) {
        const std::uint64_t since = planes.clock();
        draw(*scratch);
        if (planes.whole_mark() > since) return false;
        runs = marked_runs(planes, since);
        return true;
    };
    const auto take = [&](const Runs& runs, Bytes& out) {
        out.clear();
        for (const auto& [start, count] : runs)
            for (std::size_t p = 0; p < 4; ++p)
                out.insert(out.end(), raw + p * kPlaneBytes + start,
                           raw + p * kPlaneBytes + start + count);
    };
    Runs cleared, set;
    Bytes from_cleared, from_set;
    bool measured = drawn(cleared);
    if (measured) {
        take(cleared, from_cleared);
        fill_runs(cleared, 0xFF);
        measured = drawn(set) && set == cleared;
    }
    if (!measured) {
        std::fill_n(raw, kPlanesBytes, 0);
        return std::nullopt;
    }
    take(set, from_set);
    fill_runs(set, 0);
    ByteEffect effect;
    std::size_t at = 0;  // where the run's bytes start in from_cleared and from_set
    for (const auto& [start, count] : set) {
        // The bytes that change: keep != 0xFF or flip != 0 in some plane.
        std::uint32_t lo = count, hi = 0;
        for (std::size_t p = 0; p < 4; ++p)
            for (std::uint32_t k = 0; k < count; ++k) {
                const std::size_t i = at + p * count + k;
                if ((from_cleared[i] ^ from_set[i]) != 0xFF || from_cleared[i] != 0) {
                    lo = std::min(lo, k);
                    hi = std::max(hi, k + 1);
                }
            }
        ByteEffect::Span span{start, count, start, 0, effect.masks.size()};
        if (lo < hi) {
            span.first = start + lo;
            span.bytes = hi - lo;
            for (std::size_t p = 0; p < 4; ++p) {
                const std::size_t i = at + p * count + lo;
                for (std::uint32_t k = 0; k < span.bytes; ++k)
                    effect.masks.push_back(
                        static_cast<std::uint8_t>(from_cleared[i + k] ^ from_set[i + k]));
                effect.masks.insert(effect.masks.end(), from_cleared.begin() + std::ptrdiff_t(i),
                                    from_cleared.begin() + std::ptrdiff_t(i + span.bytes));
            }
        }
        effect.spans.push_back(span);
        at += 4 * std::size_t{count};
    }
    return effect;
}

void apply_effect(Framebuffer& screen, const ByteEffect& effect) {
    std::uint8_t* raw = screen.planes.raw();
    for (const ByteEffect::Span& span : effect.spans) {
        screen.planes.touch(span.start, span.count);
        const std::uint8_t* m = effect.masks.data() + span.masks;
        for (std::size_t p = 0; p < 4; ++p, m += 2 * std::size_t{span.bytes}) {
            std::uint8_t* at = raw + p * kPlaneBytes + span.first;
            const std::uint8_t* keep = m;
            const std::uint8_t* flip = m + span.bytes;
            std::uint32_t k = 0;
            for (; k + 16 <= span.bytes; k += 16) {
                const Wide v = (load_wide(at + k) & load_wide(keep + k)) ^ load_wide(flip + k);
                std::memcpy(at + k, &v, sizeof v);
            }
            for (; k + 8 <= span.bytes; k += 8) {
                const std::uint64_t v =
                    (load_word(at + k) & load_word(keep + k)) ^ load_word(flip + k);
                std::memcpy(at + k, &v, sizeof v);
            }
            for (; k < span.bytes; ++k)
                at[k] = static_cast<std::uint8_t>((at[k] & keep[k]) ^ flip[k]);
        }
    }
}

Bytes to_bytes(const Framebuffer& screen) {
    Bytes out;
    out.reserve(kPlanesBytes + screen.palette.size());
    out.insert(out.end(), screen.planes.begin(), screen.planes.end());
    out.insert(out.end(), screen.palette.begin(), screen.palette.end());
    return out;
}

void set_palette_register(Framebuffer& screen, unsigned index, std::uint8_t value) {
    if (index < screen.palette.size()) screen.palette[index] = value & 0x3F;
}

}  // namespace engine::fb
