#pragma once

// The Ovrel page's text layout in page units (a 320 x 250 canvas, lines 9 units high): the
// panel font at the size that makes a line 9 units high, measuring and wrapping with it, the
// page's content entries as display lines, and placing a line of 1990 character codes on a
// canvas. Without a usable font the page falls back to 3 units a character (6 for wrapping).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/fonts/font_menu.h"
#include "app/look/look.h"
#include "app/panels/canvas.h"
#include "engine/core/result.h"

namespace app::ovrel {

// The unit pixel size of a font without usable line metrics: 9 / 1.2 in single precision.
inline constexpr float kFallbackUnitPixels = 7.4999995f;

// Characters placed by a glyph layout, x in the pixel size's units.
struct PlacedGlyph {
    char32_t ch = 0;
    float x = 0;
    bool operator==(const PlacedGlyph&) const = default;
};

struct GlyphLayout {
    std::vector<PlacedGlyph> glyphs;
    float width = 0;
};

// The text laid out at `px` pixels to the em: the advance of each glyph (glyph 0 for a
// character the font lacks) with the kern-table kerning of each pair before it.
GlyphLayout layout_glyphs(const LoadedFont& font, std::string_view text, float px);

// (ascent - descent) / units per em of the font, none without line metrics.
std::optional<float> line_height_ratio(const LoadedFont& font);

// The panel font resolved once for a whole layout: callers that lay out many lines resolve it
// once and pass it down, since resolving the default choice searches the font folders.
class PageFont {
public:
    PageFont() = default;  // no font: the fixed character grid
    explicit PageFont(FontRef font);
    // `font_menu::default_font` through `font_menu::load_font`.
    static PageFont panel();
    static PageFont of(const SavedFont& choice);

    const LoadedFont* font() const { return font_.get(); }
    explicit operator bool() const { return font_ != nullptr; }
    // The pixel size at which a line is 9 units high.
    float unit_pixels() const { return unit_px_; }
    // The width of the text in page units, rounded half away from zero, NaN as 0, saturated
    // to 32 bits; none without a font.
    std::optional<std::int32_t> measure(std::u32string_view text) const;

    // The pen after a text, unrounded: a text measured as a shorter one and then more
    // characters goes through the same additions in the same order as measuring it whole.
    struct Pen {
        float x = 0;
        std::uint32_t previous = 0;  // the glyph before the pen
        bool started = false;
    };
    // Moves the pen over one more character. Needs a font.
    void advance(Pen& pen, char32_t ch) const;

private:
    struct Glyph {
        std::uint32_t index = 0;
        float advance = 0;
    };
    const Glyph& glyph(char32_t ch) const;

    FontRef font_;
    float unit_px_ = kFallbackUnitPixels;
    float scale_ = 0;     // unit pixels per font unit, for kerning
    bool kerns_ = false;  // the font has a kern table
    // The glyphs looked up so far: ASCII in a table (most page text), the rest in a map.
    mutable std::array<Glyph, 128> ascii_{};
    mutable std::array<bool, 128> ascii_known_{};
    mutable std::unordered_map<char32_t, Glyph> glyphs_;
};

// A width in page units from a float, rounded half away from zero, NaN as 0, saturated.
std::int32_t round_units(float width);

// The text's width in page units with the panel font; none when it cannot be loaded.
std::optional<std::int32_t> measure_text(std::string_view text);
std::optional<std::int32_t> measure_text(std::string_view text, const PageFont& font);

// The display lines of the text that fit `width` page units; never empty.
std::vector<std::string> wrap_to_width(std::string_view text, std::int32_t width);
std::vector<std::string> wrap_to_width(std::string_view text, std::int32_t width,
                                       const PageFont& font);

// The text broken at blanks (U+0020 only) into lines of at most `max_chars` Unicode scalars,
// a longer word cut into chunks; never empty.
std::vector<std::string> wrap_chars(std::string_view text, std::size_t max_chars);

// Colour byte of page text: bits 0..3 the palette index, bit 6 bold, bit 7 dim.
inline constexpr std::uint8_t kBold = 64;

// One display line of a tab, drawn 9 units below the one before.
struct PageTextLine {
    std::string text;  // UTF-8; a line feed splits a label from its value
    std::uint32_t x = 0;
    std::uint8_t colour = 0;
    bool operator==(const PageTextLine&) const = default;
};

// The content records of a help-card set, a test sheet or the Characters sheet.
namespace entry {
struct Blank {
    bool operator==(const Blank&) const = default;
};
struct Heading {
    std::string text;
    bool operator==(const Heading&) const = default;
};
struct Pair {
    std::string label, value;
    bool operator==(const Pair&) const = default;
};
struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
};
struct Name {
    std::string text;
    std::uint8_t colour = 0;  // palette index 0..15
    bool operator==(const Name&) const = default;
};
}  // namespace entry

using PageEntry = std::variant<entry::Blank, entry::Heading, entry::Pair, entry::Text, entry::Name>;

// The entries as display lines in entry order: texts wrapped at 312 units, pair values at 210
// with the label (22 characters at most) and a line feed before the first value line.
std::vector<PageTextLine> layout_entries(const std::vector<PageEntry>& entries);
std::vector<PageTextLine> layout_entries(const std::vector<PageEntry>& entries,
                                         const PageFont& font);

// The canvas cells of the 3 x 8 block at (x, y), row by row, 0 for cells outside the grid.
engine::Bytes grid_run_bytes(const panels::PanelCanvas& canvas, std::int64_t x, std::int64_t y);

// Places the bytes (1990 character codes) 3 units apart from (x, y), one glyph record each in
// both of the canvas's glyph lists, until the text ends, the next cell would pass the canvas's
// right edge or 1,024 have been placed. Colour 8 is recorded as 136.
void put_text_line(panels::PanelCanvas& canvas, std::string_view text, std::int32_t x,
                   std::int32_t y, std::uint8_t colour);

}  // namespace app::ovrel
