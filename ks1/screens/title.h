#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/core/result.h"
#include "engine/present/fb.h"
#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "engine/present/text.h"

// The title sequence: a starfield, the title page and the eight-frame logo animation, drawn
// from the unpacked startup program and TITLE.LY, FONT.LY, TIT.PIC and VES.PIC.
namespace ks1 {

struct TitleState {
    engine::fb::Framebuffer screen;
    engine::ly::Drawings drawings;  // TITLE.LY: stars 0..2, title page pieces 3 and 4
    engine::text::Font font;
    engine::Bytes title_text;
    engine::Bytes spin_word;  // typed during the animation, it reverses the logo
    engine::bin::Pic title_picture;
    engine::bin::Pic logo_picture;
    std::uint32_t shown_page = 0;  // drawing goes to shown_page ^ 1
    std::array<std::uint8_t, 8> logo_widths{};
    std::array<std::uint8_t, 8> logo_sources{};
    std::array<std::uint8_t, 8> logo_x{};
    engine::ly::DrawStyle style{};
    // The last frame shown, kept so that the next one converts only the bytes that changed.
    engine::fb::PageCapture shown_capture;
};

namespace title {

// The title's random source: each call of next is one draw of the caller's generator.
class Random {
public:
    virtual ~Random() = default;
    virtual std::uint32_t next() = 0;
};

// The title's generator: cell = cell x 22695477 + 1, each draw bits 16 to 30 of the new cell.
class TitleRandom final : public Random {
public:
    // The cell starts at the low 16 bits of `tick`.
    explicit TitleRandom(std::uint32_t tick) : cell_(tick & 0xFFFF) {}
    std::uint32_t next() override;

private:
    std::uint32_t cell_;
};

// None for an image of 9 bytes or fewer, font tables outside the image, or an image that ends
// before the title text.
std::optional<TitleState> load_title(engine::ByteView image, engine::ly::Drawings title_drawings,
                                     engine::ly::Drawings font_drawings,
                                     engine::bin::Pic title_picture, engine::bin::Pic logo_picture);
void draw_starfield(TitleState& state, Random& random);
void draw_title_text(TitleState& state);
// Frame n mod 8 on the hidden page, which then becomes the shown page.
void draw_logo_frame(TitleState& state, std::uint32_t n);
void draw_picture(TitleState& state, const engine::bin::Pic& picture, std::int32_t y,
                  std::int32_t x_byte, std::int32_t source_byte, std::int32_t rows,
                  std::int32_t byte_columns, std::uint8_t mode, bool mask);

}  // namespace title
}  // namespace ks1
