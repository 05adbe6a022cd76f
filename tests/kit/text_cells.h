#pragma once

// Hand-made text-log cells for the text layer's tests: a character cell over one background
// colour with ink in a band of rows, as the text log would have recorded it.

#include <cstdint>
#include <vector>

#include "engine/present/fb.h"
#include "engine/present/text.h"
#include "engine/present/textlog.h"
#include "tests/kit/pictures.h"

namespace kit {

struct CellPlan {
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::uint8_t code = 'A';
    std::uint8_t advance = 8;
    std::uint16_t width = 8;  // 0: the advance
    std::uint8_t height = 8;
    bool lowered = false;
    std::uint8_t background = 0;
    std::uint8_t ink = 15;
    int ink_top = 0;  // rows of the cell holding ink, inclusive; ink_bottom < ink_top: none
    int ink_bottom = 6;
    std::uint64_t page = 0;
};

// The cell: before is all background, after has the ink colour across the advance in the
// ink rows.
engine::textlog::TextRun text_cell(const CellPlan& plan);

// Cells of the characters of `text` side by side from plan.x, each plan.advance further.
std::vector<engine::textlog::TextRun> text_cells(const char* text, CellPlan plan);

// Pointers to each cell, for the layout.
std::vector<const engine::textlog::TextRun*> cell_pointers(
    const std::vector<engine::textlog::TextRun>& cells);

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
