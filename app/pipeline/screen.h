#pragma once

// The last stages of the frame pipeline: the game screen kept as colour indices and coloured
// through the look's palette mode, and the composition of a finished picture into the output
// with the look's screen effect (none, scanlines, crt, phosphor).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "app/look/look.h"
#include "app/pipeline/background.h"
#include "engine/data/pal.h"
#include "engine/present/textlog.h"

namespace app::screen {

// One output pixel of the crt geometry: the source column (0xFFFFFFFF outside the curved
// picture; bit 31 set when the source row lies on an odd virtual scan line) and the source
// row's offset (row x w).
struct CrtEntry {
    std::uint32_t column = 0;
    std::uint32_t offset = 0;
    bool operator==(const CrtEntry&) const = default;
};

inline constexpr std::uint32_t kOutside = 0xFFFFFFFF;
inline constexpr std::uint32_t kOddLine = 0x80000000;

// The crt geometry of one rectangle size, kept by the caller between frames.
struct CrtMap {
    std::vector<CrtEntry> entries;
    std::uint64_t w = 0, h = 0;  // the size the entries were built for; 0 while empty
};

// Brings the map up to date for a w x h rectangle; false when it cannot be built (no pixels,
// more than kMaxPixels, or no memory).
bool update_crt_map(CrtMap& map, std::uint64_t w, std::uint64_t h);

// The virtual scan line of rectangle row r in a rectangle h rows high.
constexpr std::uint64_t virtual_line(std::uint64_t r, std::uint64_t h) {
    return h < 400 ? r : (r * 400 + 200) / h;
}

// The crt bend along one axis of a rectangle side `size`, at pixel i: the distance d of the
// pixel centre from the middle and the factor k that the other axis is stretched by. All in
// 32-bit floating point in the fixed order of operations, shared by the map and the pointer.
struct CrtAxis {
    float d = 0;
    float k = 1;
};
CrtAxis crt_axis(std::uint64_t i, std::uint64_t size);

// The source pixel (column, row) that the curved picture shows at the rectangle pixel with
// these column and row bends; none when it falls outside the w x h picture.
struct CrtSource {
    std::uint32_t column = 0;
    std::uint32_t row = 0;
};
std::optional<CrtSource> crt_source(const CrtAxis& column, const CrtAxis& row, std::uint64_t w,
                                    std::uint64_t h);

// The output of rect.width x rect.height pixels: the look's background outside the
// rectangle, the source with the look's screen effect inside it. A source that does not
// match the rectangle shows black there. Empty when the output or the crt map is refused.
// `reuse` lends its storage to the output (it must not be the source's).
Pixels compose(std::span<const std::uint32_t> source, const ScreenRect& rect, const Look& look,
               CrtMap& map, Pixels reuse = {});

// The game picture the window keeps: colour indices with the palette registers in force and
// the text recorded for it.
struct IndexedScreen {
    engine::textlog::PageText text;
    std::vector<std::uint8_t> indices = std::vector<std::uint8_t>(64000, 0);
    engine::pal::Registers palette = engine::pal::kDefaultRegisters;
};

// The text of a presented frame's capture (with its palette registers) when the calling
// thread's text log holds one for these pixels, which takes it out of the log; else none.
engine::textlog::PageText frame_text(std::span<const std::uint32_t> pixels);

// Indexes the pixels [from, to) of a presented frame into the same places of `indices` through
// the palette registers: each pixel takes the first register whose colour it is, 0 for none.
void index_pixels(std::span<const std::uint32_t> pixels, const engine::pal::Registers& palette,
                  std::span<std::uint8_t> indices, std::size_t from, std::size_t to);

// The indexed form of a presented 320 x 200 frame with its text: the indices through the text's
// palette registers.
IndexedScreen index_frame(std::span<const std::uint32_t> pixels, engine::textlog::PageText text);

// The same with the frame's own text: index_frame(pixels, frame_text(pixels)).
IndexedScreen index_frame(std::span<const std::uint32_t> pixels);

// The 16 colours of the palette registers through the look's palette mode.
engine::fb::ColourTable palette_colours(const engine::pal::Registers& palette, const Look& look);

// One pixel per index (its low four bits) through palette_colours, into `out` (as long as
// `indices`).
void colourize_into(std::span<const std::uint8_t> indices, const engine::pal::Registers& palette,
                    const Look& look, std::span<std::uint32_t> out);

// One pixel per index (its low four bits) through palette_colours.
Pixels colourize(std::span<const std::uint8_t> indices, const engine::pal::Registers& palette,
                 const Look& look);

}  // namespace app::screen
