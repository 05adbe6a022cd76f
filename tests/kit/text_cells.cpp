#include "tests/kit/text_cells.h"

#include <stdexcept>

#include "engine/present/ly.h"
#include "tests/kit/screen.h"

namespace kit {

engine::textlog::TextRun text_cell(const CellPlan& plan) {
    engine::textlog::TextRun run;
    run.page = plan.page;
    run.x = plan.x;
    run.y = plan.y;
    run.width = plan.width == 0 ? plan.advance : plan.width;
    run.height = plan.height;
    run.lowered = plan.lowered;
    run.colour = plan.ink;
    run.ink_width = plan.advance;
    run.text = {plan.code};
    run.before.assign(std::size_t{run.width} * run.height, plan.background);
    run.after = run.before;
    for (int r = plan.ink_top; r <= plan.ink_bottom && r < run.height; ++r)
        for (int c = 0; c < plan.advance && c < run.width; ++c)
            run.after[static_cast<std::size_t>(r) * run.width + static_cast<std::size_t>(c)] =
                plan.ink;
    return run;
}

std::vector<engine::textlog::TextRun> text_cells(const char* text, CellPlan plan) {
    std::vector<engine::textlog::TextRun> out;
    for (const char* p = text; *p; ++p) {
        plan.code = static_cast<std::uint8_t>(*p);
        out.push_back(text_cell(plan));
        plan.x += plan.advance;
    }
    return out;
}

std::vector<const engine::textlog::TextRun*> cell_pointers(
    const std::vector<engine::textlog::TextRun>& cells) {
    std::vector<const engine::textlog::TextRun*> out;
    for (const auto& c : cells) out.push_back(&c);
    return out;
}

namespace {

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
    for (int y = top; y < top + height; ++y)
        for (int x = left; x < left + width; ++x) poke_pixel(screen, page, y, x, colour);
}

}  // namespace kit
