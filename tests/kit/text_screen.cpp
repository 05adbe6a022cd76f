/*
 * Draws test text in a font built from a plan. The constructor turns the plan into font files in
 * memory and parses them with the engine's own loaders, and the draw methods then place characters
 * with the engine's draw_char.
 */
#include "tests/kit/text_screen.h"

#include <stdexcept>

#include "engine/present/ly.h"
#include "tests/kit/screen.h"

namespace kit {

namespace {

// Either failure throws, so a DrawnText that exists has a font.
engine::text::Font font_of(const FontPlan& plan) {
    const FontFiles files = build_font(plan);
    auto drawings = engine::ly::parse(files.ly);
    if (!drawings) throw std::runtime_error(drawings.error().to_text());
    auto font = engine::text::make_font(*drawings, files.image, files.width_table,
                                        files.class_table, files.class_mask);
    if (!font) throw std::runtime_error("kit font: tables outside the image");
    return std::move(*font);
}

}  // namespace

DrawnText::DrawnText(const FontPlan& plan) : font_(font_of(plan)) {}

std::int64_t DrawnText::draw(engine::fb::Framebuffer& screen, unsigned page, const char* text,
                             std::int64_t row, std::int64_t x, std::uint8_t colour, bool shadow,
                             std::uint8_t shadow_colour) const {
    // The cast to unsigned char keeps codes above 127 from turning negative. Each call's result is
    // the x of the next character, and the last one is returned; empty text returns x unchanged.
    for (const char* p = text; *p; ++p) {
        engine::ly::DrawStyle style;
        style.colour = colour;
        x = engine::text::draw_char(screen, 0, page, font_, static_cast<unsigned char>(*p), row, x,
                                    style, colour, shadow, shadow_colour);
    }
    return x;
}

std::int64_t DrawnText::draw_code(engine::fb::Framebuffer& screen, unsigned page, std::uint8_t code,
                                  std::int64_t row, std::int64_t x, std::uint8_t colour) const {
    engine::ly::DrawStyle style;
    style.colour = colour;
    return engine::text::draw_char(screen, 0, page, font_, code, row, x, style, colour, false, 0);
}

void fill_pixels(engine::fb::Framebuffer& screen, unsigned page, int top, int left, int height,
                 int width, std::uint8_t colour) {
    // Top 5 and height 3 fill rows 5 to 7; a height or width of zero fills nothing.
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) poke_pixel(screen, page, y, x, colour);
}

}  // namespace kit
