#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "engine/core/frame_copy.h"
#include "engine/core/result.h"
#include "engine/data/pal.h"

namespace engine::textlog {
struct TextSurface;
}

namespace engine::fb {

inline constexpr std::size_t kPlaneBytes = 65536;
inline constexpr std::size_t kPlanesBytes = 4 * kPlaneBytes;
inline constexpr std::uint32_t kPageStride = 8192;  // bytes between page windows in a plane
inline constexpr std::uint32_t kRowBytes = 40;
inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr std::size_t kPagePixels = 64000;
inline constexpr std::size_t kPageBytes = 8000;  // shown bytes of a page window
inline constexpr unsigned kPages = 8;

// The four planes of a screen as the primitives see them: plane p starts at p x 65,536.
using Planes = std::span<std::uint8_t, kPlanesBytes>;
using ConstPlanes = std::span<const std::uint8_t, kPlanesBytes>;

// A captured page: 320 x 200 pixels 0x00RRGGBB, row-major.
using Frame = std::vector<std::uint32_t>;

// The 16 32-bit colours of the 16 colour indices.
using ColourTable = std::array<std::uint32_t, 16>;

// The slot in which the text log keeps a screen's text. Empty until the log first records or
// queries this screen; copies of a screen copy their text. `get` hands the surface out settled
// (see textlog::settle); `ensure` hands it out as the recording keeps it.
class TextSlot {
public:
    TextSlot();
    ~TextSlot();
    TextSlot(const TextSlot& other);
    TextSlot& operator=(const TextSlot& other);
    TextSlot(TextSlot&&) noexcept;
    TextSlot& operator=(TextSlot&&) noexcept;

    textlog::TextSurface* get() const;
    textlog::TextSurface& ensure();
    void reset();

    // Whether the surface is as it was when `note_checked` last saw it over planes `identity`
    // at write clock `clock`: not handed out since (every change of a surface goes through
    // `get` or `ensure`) and on the same planes, unwritten. The text log's check of the shown
    // runs against the pixels then finds what it found before.
    bool checked_at(std::uint64_t identity, std::uint64_t clock) const {
        return surface_ && checked_ == Checked{identity, clock, handed_};
    }
    void note_checked(std::uint64_t identity, std::uint64_t clock) {
        checked_ = Checked{identity, clock, handed_};
    }

private:
    // The surface settled, for reading it (a copy): no handout.
    const textlog::TextSurface* settled() const;

    struct Checked {
        std::uint64_t identity = 0, clock = 0, handout = 0;
        bool operator==(const Checked&) const = default;
    };

    std::unique_ptr<textlog::TextSurface> surface_;
    // A number no other handout of any slot was given, taken at every `get` and `ensure`.
    mutable std::uint64_t handed_ = 0;
    Checked checked_;
};

// The rows of the page windows as the written bytes are noted: 200 shown rows a window and one
// slot for the window's hidden tail (bytes 8,000 to 8,191).
inline constexpr std::size_t kRowSlots = kPages * (kHeight + 1);

// The bytes of the four planes, noting what is written to them for the kept page captures. The
// drawing primitives write through `raw` and mark the plane addresses they change with `touch`;
// any other way of writing (a mutable element, iterator or pointer, an assignment) marks the
// whole screen as written, so that no write can go unseen. Each mark takes a new number from
// the screen's clock; a copy is another screen, with an identity of its own.
class PlaneBytes {
public:
    using value_type = std::uint8_t;
    using size_type = std::size_t;
    using iterator = Bytes::iterator;
    using const_iterator = Bytes::const_iterator;

    PlaneBytes() : bytes_(kPlanesBytes, 0) {}
    PlaneBytes(Bytes bytes) : bytes_(std::move(bytes)) {}  // NOLINT: a Bytes value converts
    PlaneBytes(const PlaneBytes& other) : bytes_(other.bytes_) {}
    PlaneBytes(PlaneBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.touch_all(); }
    PlaneBytes& operator=(const PlaneBytes& other) {
        if (this != &other) bytes_ = other.bytes_;
        touch_all();
        return *this;
    }
    PlaneBytes& operator=(PlaneBytes&& other) noexcept {
        if (this != &other) {
            bytes_ = std::move(other.bytes_);
            other.touch_all();
        }
        touch_all();
        return *this;
    }
    PlaneBytes& operator=(Bytes bytes) {
        bytes_ = std::move(bytes);
        touch_all();
        return *this;
    }
    ~PlaneBytes() = default;

    operator const Bytes&() const { return bytes_; }  // NOLINT: reads as the plain bytes
    const Bytes& bytes() const { return bytes_; }

    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* data() {
        touch_all();
        return bytes_.data();
    }
    const std::uint8_t& operator[](std::size_t i) const { return bytes_[i]; }
    std::uint8_t& operator[](std::size_t i) {
        touch_all();
        return bytes_[i];
    }
    const_iterator begin() const { return bytes_.begin(); }
    const_iterator end() const { return bytes_.end(); }
    const_iterator cbegin() const { return bytes_.cbegin(); }
    const_iterator cend() const { return bytes_.cend(); }
    iterator begin() {
        touch_all();
        return bytes_.begin();
    }
    iterator end() {
        touch_all();
        return bytes_.end();
    }
    void assign(std::size_t n, std::uint8_t value) {
        bytes_.assign(n, value);
        touch_all();
    }

    friend bool operator==(const PlaneBytes& a, const PlaneBytes& b) {
        return a.bytes_ == b.bytes_;
    }
    friend bool operator==(const PlaneBytes& a, const Bytes& b) { return a.bytes_ == b; }

    // Write access that marks nothing: the caller marks what it changes before the next capture.
    std::uint8_t* raw() { return bytes_.data(); }
    // Marks plane addresses [start, start + count) of every plane, taken modulo 65,536.
    void touch(std::uint32_t start, std::uint64_t count);
    void touch_all() { whole_ = ++clock_; }

    std::uint64_t identity() const { return identity_; }
    std::uint64_t clock() const { return clock_; }
    // The last mark of the whole screen, and the last mark of each row slot.
    std::uint64_t whole_mark() const { return whole_; }
    const std::uint64_t* row_marks(unsigned page) const {
        return marks_.data() + page * (kHeight + 1);
    }
    // The last mark of any row slot of a page window.
    std::uint64_t page_mark(unsigned page) const { return page_marks_[page]; }

private:
    static std::uint64_t new_identity();

    Bytes bytes_;
    std::uint64_t identity_ = new_identity();
    std::uint64_t clock_ = 1;
    std::uint64_t whole_ = 1;
    std::array<std::uint64_t, kRowSlots> marks_{};
    std::array<std::uint64_t, kPages> page_marks_{};
};

// The EGA planar screen: four 64 KiB planes holding eight 8 KiB page windows each.
struct Framebuffer {
    PlaneBytes planes;
    pal::Registers palette = pal::kDefaultRegisters;
    // Changed by the text log while the screen is otherwise shared (captures take its runs).
    mutable TextSlot text;

    // Mutable views mark the whole screen as written; `draw_view` marks nothing, for the
    // primitives that mark what they draw.
    Planes view() { return Planes(planes.data(), kPlanesBytes); }
    ConstPlanes view() const { return ConstPlanes(planes.data(), kPlanesBytes); }
    Planes draw_view() { return Planes(planes.raw(), kPlanesBytes); }
};

Framebuffer new_screen();

// Plane address of pixel (x, row) of a page: taken modulo 65,536, never clipped.
constexpr std::uint32_t address(std::uint32_t page, std::int64_t row, std::int64_t x) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(page) * kPageStride +
                                      static_cast<std::uint64_t>(row) * kRowBytes +
                                      static_cast<std::uint64_t>(x >> 3)) &
           0xFFFF;
}

// The colour index (0..15) of one pixel, read at its computed address.
std::uint8_t pixel_index(ConstPlanes planes, std::uint32_t page, std::int64_t row, std::int64_t x);

// kPixelSpread[b] holds bit 7 - j of b in byte j: the eight pixels of a plane byte in pixel order.
inline constexpr std::array<std::uint64_t, 256> kPixelSpread = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        std::uint64_t word = 0;
        for (unsigned j = 0; j < 8; ++j)
            word |= static_cast<std::uint64_t>((b >> (7 - j)) & 1) << (8 * j);
        table[b] = word;
    }
    return table;
}();

// The colour indices of the eight pixels of the plane byte at `a` (pixel j in byte j).
inline std::uint64_t byte_pixels(const std::uint8_t* planes, std::uint32_t a) {
    return kPixelSpread[planes[a]] | kPixelSpread[planes[kPlaneBytes + a]] << 1 |
           kPixelSpread[planes[2 * kPlaneBytes + a]] << 2 |
           kPixelSpread[planes[3 * kPlaneBytes + a]] << 3;
}

// Stores the eight colour indices of `byte_pixels` in pixel order.
inline void store_pixels(std::uint8_t* out, std::uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &word, 8);
    } else {
        for (unsigned j = 0; j < 8; ++j) out[j] = static_cast<std::uint8_t>(word >> (8 * j));
    }
}

// The colour indices of pixels [x_begin, x_end) of a page row, as `pixel_index` reads them,
// into out[0 .. x_end - x_begin); both ends lie in [0, 320].
inline void row_indices(ConstPlanes planes, std::uint32_t page, std::int64_t row,
                        std::int64_t x_begin, std::int64_t x_end, std::uint8_t* out) {
    if (x_begin >= x_end) return;
    const std::uint8_t* p = planes.data();
    const std::int64_t first = x_begin >> 3, last = (x_end - 1) >> 3;
    for (std::int64_t col = first; col <= last; ++col) {
        const std::uint64_t word = byte_pixels(p, address(page, row, col * 8));
        const std::int64_t from = std::max(x_begin, col * 8), to = std::min(x_end, col * 8 + 8);
        if (to - from == 8) {
            store_pixels(out + (from - x_begin), word);
        } else {
            for (std::int64_t x = from; x < to; ++x)
                out[x - x_begin] = static_cast<std::uint8_t>(word >> (8 * (x - col * 8)));
        }
    }
}

// The 64,000 colour indices of a page in pixel order.
Bytes planar_to_indexed(const Framebuffer& screen, unsigned page);
// The same into a caller's buffer of 64,000 bytes.
void planar_to_indexed(ConstPlanes planes, unsigned page, std::span<std::uint8_t, kPagePixels> out);

// The 16 colours that the palette registers select from the DAC table.
ColourTable ega_colour_table(const pal::Registers& palette, std::span<const std::uint8_t, 768> dac);

// The page as a frame; with the text log on, its text is attached as the last capture.
Frame capture_page(const Framebuffer& screen, unsigned page,
                   std::span<const std::uint8_t, 768> dac);

// The last frame captured of a screen's page and what it was made from: the page's shown
// bytes of each plane and the 16 colours. Empty until the first capture.
struct PageCapture {
    unsigned page = kPages;    // none yet
    std::uint64_t screen = 0;  // the identity of the planes it was taken from
    std::uint64_t seen = 0;    // their clock then: later marks are what changed since
    ColourTable colours{};
    // The colours of two neighbouring pixels by their two indices (low nibble first).
    std::array<std::uint64_t, 256> pairs{};
    Bytes planes;  // 4 x kPageBytes, plane by plane
    Frame frame;
    // The frame's lineage for the copies kept of it: a copied capture starts a lineage of its
    // own at its next capture (it changes apart from the original from then on).
    struct Lineage {
        std::uint64_t source = 0;
        Lineage() = default;
        Lineage(const Lineage&) {}
        Lineage(Lineage&&) = default;
        Lineage& operator=(const Lineage& other) {
            if (this != &other) source = 0;
            return *this;
        }
        Lineage& operator=(Lineage&&) = default;
    } lineage;
    std::uint64_t serial = 0;                          // moves on when a row of the frame changes
    std::array<std::uint64_t, kHeight> row_serials{};  // the serial each row last changed at

    // The frame as the copies kept of it see it.
    frames::FrameRevision revision() const {
        return {{lineage.source, serial}, row_serials, kWidth};
    }
};

// The page as `capture_page` makes it, held in `kept`: only the plane bytes that changed since
// the last capture into `kept`, of this page or another, are converted again (all of them
// after a change of colours). When the last capture was of the same page of the same planes and
// nothing wrote the whole screen since, only the rows marked since are compared; else all. With the
// text log on, the text is attached as the last capture.
const Frame& capture_page(PageCapture& kept, const Framebuffer& screen, unsigned page,
                          std::span<const std::uint8_t, 768> dac);

// Copies a byte-aligned block between pages of one screen, row by row in forward order, and
// moves the logged text with it.
void copy_rect(Framebuffer& screen, std::int32_t src_page, std::int32_t src_row,
               std::int32_t src_col, std::int32_t rows, std::int32_t bytes, std::int32_t dst_page,
               std::int32_t dst_row, std::int32_t dst_col);

// The planes followed by the 16 palette registers (262,160 bytes).
Bytes to_bytes(const Framebuffer& screen);

// Sets palette register `index` to the value masked to 6 bits; indices above 15 change nothing.
void set_palette_register(Framebuffer& screen, unsigned index, std::uint8_t value);

}  // namespace engine::fb
