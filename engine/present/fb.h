#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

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
// queries this screen; copies of a screen copy their text.
class TextSlot {
public:
    TextSlot();
    ~TextSlot();
    TextSlot(const TextSlot& other);
    TextSlot& operator=(const TextSlot& other);
    TextSlot(TextSlot&&) noexcept;
    TextSlot& operator=(TextSlot&&) noexcept;

    textlog::TextSurface* get() const { return surface_.get(); }
    textlog::TextSurface& ensure();
    void reset();

private:
    std::unique_ptr<textlog::TextSurface> surface_;
};

// The EGA planar screen: four 64 KiB planes holding eight 8 KiB page windows each.
struct Framebuffer {
    Bytes planes = Bytes(kPlanesBytes, 0);
    pal::Registers palette = pal::kDefaultRegisters;
    // Changed by the text log while the screen is otherwise shared (captures take its runs).
    mutable TextSlot text;

    Planes view() { return Planes(planes.data(), kPlanesBytes); }
    ConstPlanes view() const { return ConstPlanes(planes.data(), kPlanesBytes); }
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

// The 64,000 colour indices of a page in pixel order.
Bytes planar_to_indexed(const Framebuffer& screen, unsigned page);
// The same into a caller's buffer of 64,000 bytes.
void planar_to_indexed(ConstPlanes planes, unsigned page, std::span<std::uint8_t, kPagePixels> out);

// The 16 colours that the palette registers select from the DAC table.
ColourTable ega_colour_table(const pal::Registers& palette, std::span<const std::uint8_t, 768> dac);

// The page as a frame; with the text log on, its text is attached as the last capture.
Frame capture_page(const Framebuffer& screen, unsigned page,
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
