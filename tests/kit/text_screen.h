#pragma once

// Screens drawn by the 1990 character routine with the kit font, for the text layer's tests.

#include <cstdint>

#include "engine/present/fb.h"
#include "engine/present/text.h"
#include "tests/kit/pictures.h"

namespace kit {

// The kit font (FontPlan's patterns) made into a 1990 font and drawn with the 1990 character
// routine, so that the text log records each character as the game's drawing would.
class DrawnText {
public:
    explicit DrawnText(const FontPlan& plan = FontPlan());

    // Draws the bytes of `text` from (row, x) on `page`; returns the pen x after them.
    std::int64_t draw(engine::fb::Framebuffer& screen, unsigned page, const char* text,
                      std::int64_t row, std::int64_t x, std::uint8_t colour, bool shadow = false,
                      std::uint8_t shadow_colour = 0) const;
    std::int64_t draw_code(engine::fb::Framebuffer& screen, unsigned page, std::uint8_t code,
                           std::int64_t row, std::int64_t x, std::uint8_t colour) const;

    const engine::text::Font& font() const { return font_; }

private:
    engine::text::Font font_;
};

// Fills a rectangle of a page with one colour index, straight into the planes.
void fill_pixels(engine::fb::Framebuffer& screen, unsigned page, int top, int left, int height,
                 int width, std::uint8_t colour);

}  // namespace kit
