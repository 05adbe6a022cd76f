#include "engine/present/fb.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <type_traits>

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
    : surface_(other.surface_ ? std::make_unique<textlog::TextSurface>(*other.settled()) : nullptr),
      handed_(other.handed_),
      checked_(other.checked_) {}

TextSlot& TextSlot::operator=(const TextSlot& other) {
    if (this != &other) *this = TextSlot(other);
    return *this;
}

textlog::TextSurface* TextSlot::get() const {
    handed_ = frames::next_serial();
    (void)settled();
    return surface_.get();
}

const textlog::TextSurface* TextSlot::settled() const {
    if (surface_) textlog::settle(*surface_);
    return surface_.get();
}

textlog::TextSurface& TextSlot::ensure() {
    handed_ = frames::next_serial();
    if (!surface_) surface_ = std::make_unique<textlog::TextSurface>();
    return *surface_;
}

void TextSlot::reset() {
    surface_.reset();
    checked_ = {};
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
        std::fill(page_marks_.begin() + (first >> 13), page_marks_.begin() + (last >> 13) + 1,
                  mark);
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
    // The serial of this capture, taken when its first row changes.
    std::uint64_t changed = 0;
    const auto mark_row = [&](std::size_t row) {
        if (changed == 0) changed = frames::next_serial();
        kept.row_serials[row] = changed;
    };
    if (kept.colours != colours || kept.frame.size() != kPagePixels ||
        kept.planes.size() != 4 * kPageBytes || kept.lineage.source == 0) {
        if (kept.lineage.source == 0) kept.lineage.source = frames::next_serial();
        for (std::size_t row = 0; row < kHeight; ++row) mark_row(row);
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
            mark_row(run / kRun);
            for (std::size_t i = run; i < run + kRun; i += kGroup) {
                if (!differs(i, kGroup)) continue;
                for (std::size_t k = i; k < i + kGroup; ++k)
                    convert_byte(kept.pairs, p0, k, kept.frame.data());
                for (std::size_t p = 0; p < 4; ++p)
                    std::memcpy(was + p * kPageBytes + i, p0 + p * kPlaneBytes + i, kGroup);
            }
        };
        if (marked) {
            // Most captures find no row of the page marked: its newest mark says so.
            if (screen.planes.page_mark(page) > seen) {
                const std::uint64_t* marks = screen.planes.row_marks(page);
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
    if (changed != 0) kept.serial = changed;
    if (textlog::enabled_flag()) {
        const frames::FrameRevision revision = kept.revision();
        textlog::attach_capture(textlog::page_text(screen, page), kept.frame, &revision);
    }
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

template <typename T>
T load_as(const std::uint8_t* at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

template <typename T>
bool all_zero(T v) {
    if constexpr (std::is_same_v<T, Wide>)
        return (v[0] | v[1]) == 0;
    else
        return v == 0;
}

// Rows of w to 2w bytes (w = sizeof(T)), each read as two loads of w bytes, at its start and at
// its end, that meet or overlap: a short row of the four planes compares and moves with no loop
// over its bytes. Both loads of a plane come before its stores, so a target that overlaps the
// source gets the source's bytes, as a move does.
template <typename T>
struct ShortRows {
    static constexpr bool kShort = true;
    static constexpr auto kPiece = static_cast<std::uint32_t>(sizeof(T));
    // The differences of the four planes of the rows at `a` and `b` in plane 0, gathered; `t`
    // is the row's width less sizeof(T).
    [[gnu::always_inline]] static T diff(const std::uint8_t* a, const std::uint8_t* b,
                                         std::uint32_t t) {
        const auto plane = [&](std::size_t p) -> T {
            const std::uint8_t* at = a + p * kPlaneBytes;
            const std::uint8_t* bt = b + p * kPlaneBytes;
            return (load_as<T>(at) ^ load_as<T>(bt)) | (load_as<T>(at + t) ^ load_as<T>(bt + t));
        };
        return (plane(0) | plane(1)) | (plane(2) | plane(3));
    }
    static bool same(const std::uint8_t* planes, std::uint32_t s, std::uint32_t d,
                     std::uint32_t n) {
        return all_zero<T>(diff(planes + s, planes + d, n - kPiece));
    }
    // Whether `rows` rows, kRowBytes apart, hold their source in all four planes. Plane by
    // plane: the planes lie 64 KiB apart, so that the same row of all four (and of two pages)
    // falls into one set of a small cache, and a row at a time of each would evict another.
    static bool same_block(const std::uint8_t* planes, std::uint32_t s, std::uint32_t d,
                           std::int32_t rows, std::uint32_t n) {
        const std::uint32_t t = n - kPiece;
        for (std::size_t p = 0; p < 4 * kPlaneBytes; p += kPlaneBytes) {
            const std::uint8_t* a = planes + p + s;
            const std::uint8_t* b = planes + p + d;
            T diff{};
#pragma GCC unroll 4
            for (std::int32_t r = 0; r < rows; ++r, a += kRowBytes, b += kRowBytes)
                diff |= (load_as<T>(a) ^ load_as<T>(b)) | (load_as<T>(a + t) ^ load_as<T>(b + t));
            if (!all_zero<T>(diff)) return false;
        }
        return true;
    }
    static void move(std::uint8_t* planes, std::uint32_t s, std::uint32_t d, std::uint32_t n) {
        const std::uint32_t t = n - sizeof(T);
        const auto one = [&](std::size_t p) {
            std::uint8_t* plane = planes + p * kPlaneBytes;
            const T head = load_as<T>(plane + s), tail = load_as<T>(plane + s + t);
            std::memcpy(plane + d, &head, sizeof head);
            std::memcpy(plane + d + t, &tail, sizeof tail);
        };
        one(0);
        one(1);
        one(2);
        one(3);
    }
};

// Rows of any width: whole 16- and 8-byte pieces, then single bytes.
struct AnyRows {
    static constexpr bool kShort = false;
    static bool same(const std::uint8_t* planes, std::uint32_t s, std::uint32_t d,
                     std::uint32_t n) {
        return same_rows(planes, s, d, n);
    }
    static void move(std::uint8_t* planes, std::uint32_t s, std::uint32_t d, std::uint32_t n) {
        for (std::size_t p = 0; p < 4 * kPlaneBytes; p += kPlaneBytes)
            std::memmove(planes + p + d, planes + p + s, n);
    }
};

// Copies rows of `n` bytes, `Rows::same` and `Rows::move` taking those that stay inside the
// planes and are not copied onto their own later bytes, byte by byte every other one. A row
// that already holds its source is left unmarked (a kept capture passes it over); each run of
// rows that changed is marked at once. With `kAllBlock`, the caller has found every row a block.
template <typename Rows, bool kAllBlock>
void copy_rows(PlaneBytes& screen_planes, std::uint32_t s0, std::uint32_t d0, std::int32_t rows,
               std::uint32_t n) {
    std::uint8_t* planes = screen_planes.raw();
    std::uint32_t run_start = 0, run_rows = 0;  // the rows changed last, not yet marked
    const auto mark_run = [&] {
        if (run_rows != 0) screen_planes.touch(run_start, (run_rows - 1) * kRowBytes + n);
        run_rows = 0;
    };
    if constexpr (kAllBlock && Rows::kShort) {
        // Most blocks are copied onto what they hold already: a block that holds its source
        // changes nothing and is marked nowhere.
        if (Rows::same_block(planes, s0, d0, rows, n)) return;
    }
    std::int32_t r = 0;
    for (; r < rows; ++r) {
        const std::uint32_t s = (s0 + static_cast<std::uint32_t>(r) * kRowBytes) & 0xFFFF;
        const std::uint32_t d = (d0 + static_cast<std::uint32_t>(r) * kRowBytes) & 0xFFFF;
        // A row that stays inside the planes and is not copied onto its own later bytes moves
        // as a block; otherwise byte by byte, rising, each byte read after the last one written.
        const bool block =
            kAllBlock || (s + n <= kPlaneBytes && d + n <= kPlaneBytes && (d <= s || d >= s + n));
        if (block && Rows::same(planes, s, d, n)) {
            mark_run();
            continue;
        }
        // A run stays shorter than a plane, so that its mark is no mark of the whole screen.
        if (run_rows != 0 && run_rows * kRowBytes + n >= kPlaneBytes) mark_run();
        if (run_rows++ == 0) run_start = d;
        if (block) {
            Rows::move(planes, s, d, n);
            continue;
        }
        for (std::size_t p = 0; p < 4; ++p) {
            std::uint8_t* plane = planes + p * kPlaneBytes;
            for (std::uint32_t k = 0; k < n; ++k) plane[(d + k) & 0xFFFF] = plane[(s + k) & 0xFFFF];
        }
    }
    mark_run();
}

template <typename Rows>
void copy_rows(PlaneBytes& planes, std::uint32_t s0, std::uint32_t d0, std::int32_t rows,
               std::uint32_t n) {
    // No row wraps past the last plane byte and the rows keep one distance apart: when the first
    // row is a block, all are.
    const std::uint64_t last = std::uint64_t{static_cast<std::uint32_t>(rows) - 1} * kRowBytes;
    if (s0 + last + n <= kPlaneBytes && d0 + last + n <= kPlaneBytes && (d0 <= s0 || d0 >= s0 + n))
        return copy_rows<Rows, true>(planes, s0, d0, rows, n);
    copy_rows<Rows, false>(planes, s0, d0, rows, n);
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
    const auto n = static_cast<std::uint32_t>(bytes);
    const std::uint32_t s0 = base(src_page, src_row, src_col) & 0xFFFF;
    const std::uint32_t d0 = base(dst_page, dst_row, dst_col) & 0xFFFF;
    // Whole rows lie back to back: the block is one span per plane. Row by row in forward
    // order gives the same bytes as one move when the spans stay inside the planes and the
    // target does not start inside the source after it (no row is read after it was written).
    const auto total = static_cast<std::uint64_t>(rows) * kRowBytes;
    if (n == kRowBytes && s0 + total <= kPlaneBytes && d0 + total <= kPlaneBytes &&
        (d0 <= s0 || d0 >= s0 + total)) {
        std::uint8_t* planes = screen.planes.raw();
        for (std::size_t p = 0; p < 4; ++p) {
            std::uint8_t* plane = planes + p * kPlaneBytes;
            std::memmove(plane + d0, plane + s0, total);
        }
        screen.planes.touch(d0, total);
        return;
    }
    if (n >= 16 && n <= 32) return copy_rows<ShortRows<Wide>>(screen.planes, s0, d0, rows, n);
    if (n >= 8) {
        if (n < 16) return copy_rows<ShortRows<std::uint64_t>>(screen.planes, s0, d0, rows, n);
        return copy_rows<AnyRows>(screen.planes, s0, d0, rows, n);
    }
    if (n >= 4) return copy_rows<ShortRows<std::uint32_t>>(screen.planes, s0, d0, rows, n);
    if (n >= 2) return copy_rows<ShortRows<std::uint16_t>>(screen.planes, s0, d0, rows, n);
    copy_rows<ShortRows<std::uint8_t>>(screen.planes, s0, d0, rows, n);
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
