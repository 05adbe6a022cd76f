#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "engine/present/text.h"
#include "ks1/machine/machine.h"

// The drawing context of the ground, combat, starport and shop screens: opened on the machine
// for one redraw, it takes the 1990 text and pen variables out of the image, draws layouts,
// pictures, sprites and text onto one page of the game's screen, and writes the text variables
// back on commit. Layouts, pictures and the font are the game's parses of their files' current
// versions.
namespace ks1::paint {

// The 1990 graphics variables: write-mode table, colour, write mode.
using Pen = engine::ly::DrawStyle;

// A C.DAT sprite that the ground view leaves for its caller to draw after the map.
struct QueuedSprite {
    std::int32_t sprite_kind = 0;
    std::int32_t screen_row = 0;
    std::int32_t screen_x = 0;
    std::int32_t source_row = 0;
    std::int32_t source_x = 0;
    std::int32_t height = 0;
    std::int32_t width = 0;
    bool operator==(const QueuedSprite&) const = default;
};

// Data-segment cells of the drawn picture window (words).
inline constexpr std::uint16_t kWindowSourceRow = 0x719C;
inline constexpr std::uint16_t kWindowSourceColumn = 0x7196;  // source x / 8
inline constexpr std::uint16_t kWindowHeight = 0x719E;
inline constexpr std::uint16_t kWindowBytes = 0x71A0;  // width / 8
// Bytes: C.DAT picture offset per sprite kind from 2 on; service badge x offsets.
inline constexpr std::uint16_t kSpriteSheets = 0x4CDE;
inline constexpr std::uint16_t kBadgeOffsets = 0x522C;
inline constexpr std::uint16_t kRankOffsets = 0x5231;

struct Painter {
    // The game font as the image's tables make it, shared with every other print while FONT.LY
    // and the tables stay (an empty font when FONT.LY cannot be read or parsed): made at the
    // painter's first print or glyph, so a painter that draws no text looks for no font file.
    std::shared_ptr<const engine::text::Font> shared_font;
    const engine::text::Font& font();
    std::vector<QueuedSprite> sprites;
    engine::text::TextStyle text;
    Machine& machine;
    std::uint32_t page = 0;
    // The layouts drawn so far, as the game keeps them per version of their files: the first
    // under `layout_name`, any other in `layouts` (most painters draw from one file).
    std::string layout_name;
    std::shared_ptr<const engine::ly::Drawings> layout;
    std::map<std::string, std::shared_ptr<const engine::ly::Drawings>, std::less<>> layouts;
    // The picture files drawn so far, kept the same way.
    std::map<std::string, std::shared_ptr<const std::vector<engine::bin::Pic>>, std::less<>>
        pictures;
    Pen pen;
    std::uint8_t draw_mode = 0;

    Painter(Machine& game, std::uint8_t mode);
    Painter(Painter&&) = default;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;
    Painter& operator=(Painter&&) = delete;
    // Dropping never commits; the font leaves the thread's text log with it.
    ~Painter() = default;
};

// A painter over the image's text variables and the game font (FONT.LY, like every other file,
// is read at its first use when the game holds no parse of its current version).
Painter begin(Machine& game, std::uint8_t draw_mode);
// Writes the pen colour and write mode, the cursor (low 16 bits), the text and shadow colours
// and bit 0 of the text flags back into the image.
void commit(Painter& p);
// Ends a painter without commit.
void drop_painter(Painter&& p);

// Pen, working colour and shadowed-text colour become c, and so does the image's colour word.
void set_text_colour(Painter& p, std::uint8_t c);
// The print routine: draws the bytes at the cursor ('|' and the tab character move it);
// returns the final cursor x.
std::int64_t print_text(Painter& p, engine::ByteView bytes);
std::int64_t print_text(Painter& p, std::string_view text);
// One character at the cursor as the print routine draws it (the tab character moves the
// cursor instead), without the '|' rule.
void glyph_step(Painter& p, std::uint8_t code);
// The value in decimal, every character code raised by `code_offset`.
void print_number(Painter& p, std::int32_t value, std::uint8_t code_offset);
// Word-wrapped text in a box; a full box shows "(more)", is cleared and refilled from its top.
void print_boxed_text(Painter& p, engine::ByteView text, std::int32_t row, std::int32_t x,
                      std::int32_t width, std::int32_t height, std::int32_t line_spacing,
                      std::uint8_t colour, std::uint8_t fill_colour);

// `rows` rows of `width` pixels from (row, x) in the colour and the pen's write mode.
void fill(Painter& p, std::int32_t row, std::int32_t x, std::int32_t rows, std::int32_t width,
          std::uint8_t colour);

// Drawing `item` of NAME.LY at (row, x); "FONT" draws the game font's glyph instead.
void draw_layout_item(Painter& p, std::string_view name, std::uint32_t item, std::int32_t row,
                      std::int32_t x);
// A window of picture `index` of a file: a ".DAT" name is a container of pictures, any other
// one picture.
void draw_picture(Painter& p, std::string_view file, std::uint32_t index, std::int32_t row,
                  std::int32_t x, std::int32_t source_row, std::int32_t source_x,
                  std::int32_t height, std::int32_t width, bool transparent,
                  std::uint8_t transparent_colour);
// A window of the C.DAT sheet of a sprite kind, colour 1 transparent, stored in the image first.
void draw_cdat_sprite(Painter& p, std::uint16_t kind, std::int32_t row, std::int32_t x,
                      std::int32_t source_row, std::int32_t source_x, std::int32_t height,
                      std::int32_t width);
// One 15-row cell of the OBJ.DAT object sheets.
void draw_object_picture(Painter& p, std::uint8_t number, std::int32_t row, std::int32_t x);
// A member's service emblem and, for ranks 1..79 outside service 3, the rank digit.
void draw_service_badge(Painter& p, std::uint8_t member, std::uint8_t service, std::uint8_t rank,
                        std::int32_t row, std::int32_t x);

}  // namespace ks1::paint

namespace ks1::render {

// Prints the NUL-terminated 1990 string that the far pointer in the image cell points to.
void draw_far_string(paint::Painter& p, std::uint16_t cell);

}  // namespace ks1::render
