/*
 * Builds text-log runs from a plan, without drawing anything.
 */
#include "tests/kit/text_cells.h"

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
    // Both pictures hold width * height pixels, row by row.
    run.before.assign(std::size_t{run.width} * run.height, plan.background);
    run.after = run.before;
    // Ink is clipped to the cell. With the default plan, rows 0 to 6 of 8 take ink, 56 of 64
    // pixels.
    for (int r = plan.ink_top; r <= plan.ink_bottom && r < run.height; ++r)
        for (int c = 0; c < plan.advance && c < run.width; ++c)
            run.after[static_cast<std::size_t>(r) * run.width + static_cast<std::size_t>(c)] =
                plan.ink;
    return run;
}

// The plan is a copy, so moving its code and x leaves the caller's unchanged.
std::vector<engine::textlog::TextRun> text_cells(const char* text, CellPlan plan) {
    std::vector<engine::textlog::TextRun> out;
    for (const char* p = text; *p; ++p) {
        plan.code = static_cast<std::uint8_t>(*p);
        out.push_back(text_cell(plan));
        plan.x += plan.advance;
    }
    return out;
}

// The pointers hold only while `cells` lives and is not resized.
std::vector<const engine::textlog::TextRun*> cell_pointers(
    const std::vector<engine::textlog::TextRun>& cells) {
    std::vector<const engine::textlog::TextRun*> out;
    for (const auto& c : cells) out.push_back(&c);
    return out;
}

}  // namespace kit
