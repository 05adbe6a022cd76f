#pragma once

// Hand-made text-log cells for the text layer's tests: a character cell over one background
// colour with ink in a band of rows, as the text log would have recorded it.

#include <cstdint>
#include <vector>

#include "engine/present/textlog.h"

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

}  // namespace kit
