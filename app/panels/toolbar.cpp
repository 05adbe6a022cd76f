/*
 * Turns the rows of a ground decision whose ids begin with "cmd:" into pages of buttons and a left
 * release on one of them into the events that answer it. Drawing and hit testing both build the
 * same grid from the panel's size and cut the page to the rows at hand, so a click lands on the
 * button that was drawn as long as both get one size. ToolbarState carries the page and a copy of
 * the last decision with commands. The copy is for drawing between decisions, while clicks look at
 * the pending decision alone.
 */
#include "app/panels/toolbar.h"

#include <algorithm>
#include <string>

#include "app/mouse/decision.h"
#include "app/panels/choices.h"
#include "app/panels/textbox.h"

namespace app::toolbar {

using engine::play::Decision;
using window::PointerButton;
using window::PointerKind;
using window::UiCommands;

namespace {

bool classic(const panels::GameView& view) {
    return view.layout_preset == 1;
}

std::vector<std::size_t> rows_of(const Decision* d) {
    if (!d || d->kind != engine::play::kGround) return {};
    return command_rows(d->options);
}

struct Grid {
    std::uint32_t columns, width;
    std::size_t per_page;
};

// Both counts are at least 1, so per_page is never 0 and can be divided by. A 320 x 72 panel gives
// 4 columns of 80 pixels and (72 - 12) / 12 = 5 rows, 20 buttons a page; the 12 pixels left out
// are the paging row.
Grid grid(std::uint32_t w, std::uint32_t h) {
    const std::uint32_t columns = std::max<std::uint32_t>(w / 76, 1);
    const std::uint32_t rows = std::max<std::uint32_t>(h < 12 ? 0 : (h - 12) / 12, 1);
    return {columns, w / columns, std::size_t{columns} * rows};
}

// The last page for 45 rows at 20 a page is 44 / 20 = 2. With no rows the page falls back to 0,
// which also avoids the unsigned rows - 1.
void clamp_page(ToolbarState& state, std::size_t rows, std::size_t per_page) {
    state.page = std::min(state.page, rows == 0 ? 0 : (rows - 1) / per_page);
}

// The row label with "Select Skyfarer " shortened to "Select " wherever it stands; the mark
// follows its character, and is lost when it stood in a removed part.
choices::LabelMark shortened(choices::LabelMark label) {
    static constexpr std::string_view kLong = "Select Skyfarer ", kShort = "Select ";
    std::size_t from = 0;
    for (std::size_t at; (at = label.text.find(kLong, from)) != std::string::npos;) {
        label.text.replace(at, kLong.size(), kShort);
        // The long form has 16 characters and the short one 7. For a match at 0, marks below 7
        // stay, marks 7 to 15 are dropped and a mark at 16 moves to 7.
        if (label.mark && *label.mark >= at + kShort.size()) {
            if (*label.mark < at + kLong.size())
                label.mark.reset();
            else
                *label.mark -= kLong.size() - kShort.size();
        }
        // The search goes on behind the replacement, so replaced text is not looked at again.
        from = at + kShort.size();
    }
    return label;
}

}  // namespace

std::vector<std::size_t> command_rows(std::span<const engine::play::DecisionOption> options) {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < options.size(); ++i)
        if (options[i].id.starts_with("cmd:")) out.push_back(i);
    return out;
}

bool active(ToolbarState& state, const panels::GameView& view) {
    if (!view.pending) return !classic(view);
    if (view.pending->kind == engine::play::kGround &&
        !command_rows(view.pending->options).empty()) {
        state.stored = engine::play::decision_of_prompt(*view.pending);
        return true;
    }
    state.stored.reset();
    return !classic(view);
}

void draw(const assets::PanelAssets& a, ToolbarState& state, const panels::GameView& view,
          panels::PanelCanvas& c) {
    // Called for its effect on state.stored; the answer is not needed here.
    active(state, view);
    const Decision* d = view.pending ? &*view.pending : nullptr;
    if (!d && !classic(view) && state.stored) d = &*state.stored;
    if (!d) return;
    const std::vector<std::size_t> rows = rows_of(d);
    const Grid g = grid(c.width, c.height);
    clamp_page(state, rows.size(), g.per_page);
    std::ranges::fill(c.pixels, 0);
    // Characters are 6 pixels wide with 3 pixels free on each side: an 80-pixel button holds 74 /
    // 6 = 12.
    const std::size_t fits = g.width < 6 ? 0 : (g.width - 6) / 6;
    for (std::size_t k = 0; k < g.per_page; ++k) {
        const std::size_t index = state.page * g.per_page + k;
        if (index >= rows.size()) break;
        const auto& option = d->options[rows[index]];
        const choices::LabelMark label = shortened(choices::menu_row_label(*d, rows[index]));
        const panels::PanelRect rect{static_cast<std::int32_t>(g.width * (k % g.columns)),
                                     static_cast<std::int32_t>(12 * (k / g.columns)), g.width, 12};
        if (label.text.size() <= fits) {
            panels::draw_button(a, c, rect, label.text, option.enabled, 0, label.mark.has_value(),
                                label.mark.value_or(0));
            continue;
        }
        panels::draw_button(a, c, rect, "", option.enabled, 0);
        // These counts must be read before the label is put, since mark_glyph is given the state
        // from before it.
        const std::size_t drawn = c.text.drawn.size(), shown = c.text.shown.size();
        panels::put_text_clipped(a, c, label.text,
                                 {rect.x + 3, rect.y + 2, g.width < 6 ? 0 : g.width - 6, 8},
                                 option.enabled ? 15 : 8);
        if (label.mark) panels::mark_glyph(c, drawn, shown, *label.mark);
    }
    if (rows.size() <= g.per_page) return;
    const auto y = static_cast<std::int32_t>(c.height < 12 ? 0 : c.height - 12);
    // Rounds up: 45 rows at 20 a page make 3 pages.
    const std::size_t pages = (rows.size() + g.per_page - 1) / g.per_page;
    panels::draw_button(a, c, {0, y, 65, 12}, "Previous", state.page > 0, 0);
    panels::put_text(a, c,
                     "Commands " + std::to_string(state.page + 1) + "/" + std::to_string(pages), 70,
                     y + 2, 7);
    panels::draw_button(a, c, {static_cast<std::int32_t>(std::int64_t{c.width} - 100), y, 44, 12},
                        "Next", (state.page + 1) * g.per_page < rows.size(), 0);
}

UiCommands pointer(ToolbarState& state, const panels::GameView& view,
                   const window::PointerEvent& event, std::int32_t x, std::int32_t y) {
    const auto [w, h] = view.routed_size;
    if (event.kind != PointerKind::Up || event.button != PointerButton::Left || x < 0 ||
        std::uint32_t(x) >= w || y >= std::int64_t{h})
        return {};
    const Decision* d = view.pending ? &*view.pending : nullptr;
    // With nothing pending the rows are empty, so a left release over the stored buttons answers
    // nothing and sets the page back to 0.
    const std::vector<std::size_t> rows = rows_of(d);
    const Grid g = grid(w, h);
    clamp_page(state, rows.size(), g.per_page);
    if (y < std::int64_t{h} - 12) {
        if (y < 0) return {};
        // In the 320-pixel panel, (170, 30) is column 2 of row 2, button 2 * 4 + 2 = 10, and on
        // page 1 that is row 30. The width is at least 1 because x lies within w.
        const std::size_t button =
            std::size_t{g.columns} * std::size_t(y / 12) + std::uint32_t(x) / g.width;
        const std::size_t index = state.page * g.per_page + button;
        if (button >= g.per_page || index >= rows.size()) return {};
        // The index check above passed, so rows is not empty and d is not null.
        return decision::row_events(*d, rows[index]);
    }
    // These bounds repeat the paging buttons of draw: "Previous" covers x 0 to 64 and "Next"
    // covers w - 100 to w - 57. A change to either place must be made in both.
    if (x > 64) {
        if (x >= std::int64_t{w} - 100 && x <= std::int64_t{w} - 57 &&
            (state.page + 1) * g.per_page < rows.size())
            ++state.page;
    } else if (state.page > 0) {
        --state.page;
    }
    return {};
}

}  // namespace app::toolbar
