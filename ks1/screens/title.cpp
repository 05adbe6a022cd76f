/*
 * Builds the title sequence's state from the unpacked program image and paints its pages.
 * load_title comes first and copies the palette, strings, font and logo tables out of the image;
 * the drawing functions then work on that state alone. They paint the page that is not shown, and
 * only draw_logo_frame swaps the two, so a starfield or title page stays unseen until shown_page
 * changes. Picture and starfield pixels go through plot, which keeps the screen's text log in step
 * with what is painted over it.
 */
#include "ks1/screens/title.h"

#include <algorithm>
#include <utility>

#include "engine/data/exepack.h"
#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "engine/present/textlog_fills.h"

namespace ks1::title {

namespace {

// These offsets count from the end of the MZ header, so load_title adds the header's length to
// each of them.
constexpr std::uint64_t kPalette = 0x8284;
constexpr std::uint64_t kPaletteEnd = 0x8294;
constexpr std::uint64_t kLogoWidths = 0x8498;
constexpr std::uint64_t kLogoSources = 0x84A0;
constexpr std::uint64_t kLogoX = 0x84A8;
constexpr std::uint64_t kSpinWord = 0x8A83;
constexpr std::uint64_t kTitleText = 0x8A8C;
constexpr std::uint64_t kFontMap = 0x8DFA;
constexpr std::uint64_t kFontFlags = 0x90BB;
constexpr std::uint8_t kFontMask = 8;
constexpr std::uint8_t kClip = 0;
constexpr std::uint8_t kAnd = 8;
constexpr std::uint8_t kXor = 24;

// Stops at a zero byte or at the image's end, so a string without a terminator is cut there
// instead of read past the end.
engine::Bytes string_at(engine::ByteView image, std::uint64_t at) {
    engine::Bytes out;
    for (std::uint64_t i = at; i < image.size() && image[i] != 0; ++i) out.push_back(image[i]);
    return out;
}

std::uint32_t hidden(const TitleState& state) {
    return state.shown_page ^ 1U;
}

// A pixel drawn over the log's text; `logged` false where the caller knows no run is under it.
void plot(TitleState& state, std::int32_t row, std::int32_t x, std::uint8_t colour,
          std::uint8_t mode, bool logged = true) {
    if (logged) engine::textlog::erase_small_rect(state.screen, false, hidden(state), row, x, 1, 1);
    engine::prim::put_pixel(state.screen.view(), kClip, hidden(state), row, x, colour, mode);
}

}  // namespace

// The cell wraps at 32 bits. From a cell of 0 the first draw leaves 1 and returns 0; the second
// leaves 22695478 and returns 346.
std::uint32_t TitleRandom::next() {
    cell_ = cell_ * 22695477u + 1u;
    return (cell_ >> 16) & 0x7FFF;
}

std::optional<TitleState> load_title(engine::ByteView image, engine::ly::Drawings title_drawings,
                                     engine::ly::Drawings font_drawings,
                                     engine::bin::Pic title_picture,
                                     engine::bin::Pic logo_picture) {
    const std::optional<std::size_t> header = engine::exepack::mz_header_bytes(image);
    if (!header) return std::nullopt;
    const std::uint64_t h = *header;
    // The offsets are taken in 64 bits, so a huge header reads as a too-short image.
    const auto inside = [&image, h](std::uint64_t offset, std::uint64_t length) {
        return h + offset + length <= image.size();
    };
    // The flags table ends at 0x91BB, above the logo tables at 0x8498 to 0x84AF, so passing here
    // also covers those, which get no check of their own.
    if (!inside(kFontMap, 256) || !inside(kFontFlags, 256)) return std::nullopt;
    std::optional<engine::text::Font> font = engine::text::make_font(
        std::move(font_drawings), image, static_cast<std::size_t>(h + kFontMap),
        static_cast<std::size_t>(h + kFontFlags), kFontMask);
    if (!font) return std::nullopt;
    if (!inside(kPaletteEnd, 0) || !inside(kTitleText, 0)) return std::nullopt;
    TitleState state;
    for (std::size_t i = 0; i < 16; ++i)
        state.screen.palette[i] = static_cast<std::uint8_t>(image[h + kPalette + i] & 0x3F);
    state.drawings = std::move(title_drawings);
    state.font = std::move(*font);
    state.title_text = string_at(image, h + kTitleText);
    state.spin_word = string_at(image, h + kSpinWord);
    state.title_picture = std::move(title_picture);
    state.logo_picture = std::move(logo_picture);
    for (std::size_t i = 0; i < 8; ++i) {
        state.logo_widths[i] = image[h + kLogoWidths + i];
        state.logo_sources[i] = image[h + kLogoSources + i];
        state.logo_x[i] = image[h + kLogoX + i];
    }
    return state;
}

// Takes x and then y from the generator for 113 pixels and 30 stars, 286 draws in all. Changing
// the order or a count gives a different sky for the same starting cell.
void draw_starfield(TitleState& state, Random& random) {
    struct Pixels {
        int count;
        std::uint8_t colour;
    };
    for (const Pixels& p : {Pixels{40, 8}, Pixels{30, 3}, Pixels{23, 7}, Pixels{20, 14}}) {
        for (int i = 0; i < p.count; ++i) {
            const auto x = static_cast<std::int32_t>(random.next() % 320);
            const auto y = static_cast<std::int32_t>(random.next() % 200);
            plot(state, y, x, p.colour, engine::prim::kReplace);
        }
    }
    struct Stars {
        int count;
        std::uint32_t drawing;
        std::uint32_t x_mod, y_mod;
    };
    // Higher drawing numbers get smaller ranges: drawing 0 lands at x 0 to 315 and y 0 to 185,
    // drawing 2 at x 0 to 309 and y 0 to 179.
    for (const Stars& s : {Stars{15, 0, 316, 186}, Stars{10, 1, 314, 184}, Stars{5, 2, 310, 180}}) {
        for (int i = 0; i < s.count; ++i) {
            const auto x = static_cast<std::int32_t>(random.next() % s.x_mod);
            const auto y = static_cast<std::int32_t>(random.next() % s.y_mod);
            engine::textlog::draw_glyph(state.screen, kClip, hidden(state), state.drawings,
                                        s.drawing, y, x, state.style);
        }
    }
}

void draw_title_text(TitleState& state) {
    const std::uint32_t page = hidden(state);
    engine::textlog::draw_glyph(state.screen, kClip, page, state.drawings, 3, 0, 11, state.style);
    engine::textlog::draw_glyph(state.screen, kClip, page, state.drawings, 4, 8, 0, state.style);
    state.style.colour = 0;
    std::int64_t x = 41;
    // draw_char returns the x for the next character, which carries the line along from 41.
    for (std::uint8_t code : state.title_text)
        x = engine::text::draw_char(state.screen, kClip, page, state.font, code, 41, x, state.style,
                                    state.style.colour, false, 0);
    const engine::bin::Pic& pic = state.title_picture;
    // The mask pass must come first. Where the picture is 0 it ANDs with 15 and keeps the
    // background; elsewhere it ANDs with 0 and clears it, so the XOR pass sets the picture's own
    // colour. Colour 5 over 7 goes 7, 0, 5; colour 0 over 7 stays 7.
    draw_picture(state, pic, 150, 8, 0, pic.height, pic.width, kAnd, true);
    draw_picture(state, pic, 150, 8, 0, pic.height, pic.width, kXor, false);
}

void draw_logo_frame(TitleState& state, std::uint32_t n) {
    const std::uint32_t k = n % 8;
    const std::uint32_t page = hidden(state);
    // Covers the same box as the lines below: rows 62 to 142 and columns 120 to 199, which is 81
    // by 80.
    engine::textlog::erase_rect(state.screen, false, page, 62, 120, 81, 80);
    for (std::int32_t row = 62; row <= 142; ++row)
        engine::prim::draw_line(state.screen.view(), kClip, page, row, 120, row, 199, 0,
                                engine::prim::kReplace);
    // Byte column 15 is pixel 120, the left edge of the cleared box; the frame's own offset is
    // added to it.
    draw_picture(state, state.logo_picture, 62, state.logo_x[k] + 15, state.logo_sources[k], 81,
                 state.logo_widths[k], engine::prim::kReplace, false);
    // Flipped last, because the drawing above is aimed at the page that was hidden until now.
    state.shown_page ^= 1U;
}

void draw_picture(TitleState& state, const engine::bin::Pic& picture, std::int32_t y,
                  std::int32_t x_byte, std::int32_t source_byte, std::int32_t rows,
                  std::int32_t byte_columns, std::uint8_t mode, bool mask) {
    const std::size_t row_pixels = std::size_t{picture.width} * 8;
    // A pixel takes four bits, so a row of width x 8 pixels takes width x 4 bytes. A picture whose
    // data has another size draws nothing, which keeps the index below inside the data.
    if (picture.data.size() != std::size_t{picture.width} * picture.height * 4) return;
    // A picture's box that meets no run of the log leaves the log as it is, pixel by pixel too.
    const bool logged = engine::textlog::erase_meets_text(
        state.screen, hidden(state), y, std::int64_t{8} * x_byte,
        std::min<std::int64_t>(rows, picture.height), std::int64_t{8} * byte_columns);
    for (std::int32_t r = 0; r < rows; ++r) {
        if (r >= picture.height) break;
        for (std::int32_t c = 0; c < 8 * byte_columns; ++c) {
            const std::int64_t column = std::int64_t{8} * source_byte + c;
            // Without this a column beyond the picture's edge would pick up pixels of a
            // neighbouring row.
            if (column < 0 || column >= static_cast<std::int64_t>(row_pixels)) continue;
            const std::size_t index =
                static_cast<std::size_t>(r) * row_pixels + static_cast<std::size_t>(column);
            // The even pixel of a pair is in the high four bits. With a width of 1, row 1 and
            // column 3 give index 11: byte 5, low half.
            const std::uint8_t byte = picture.data[index / 2];
            const auto p = static_cast<std::uint8_t>(index % 2 == 0 ? byte >> 4 : byte & 0x0F);
            const std::uint8_t colour = mask ? (p == 0 ? 15 : 0) : p;
            plot(state, y + r, 8 * x_byte + c, colour, mode, logged);
        }
    }
}

}  // namespace ks1::title
