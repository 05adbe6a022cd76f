/*
 * Draws the combat menu as a framed box of wrapped entries and turns clicks and keys on it into
 * commands. Both draw and pointer wrap entries through entry_lines, start at row 2 and count 9
 * units a line, so a release lands on the entry painted there as long as the routed width equals
 * the canvas width. Nothing here changes the menu or its cursor: a choice leaves as the pair of
 * commands from choose_item.
 */
#include "app/panels/menu_panel.h"

#include <algorithm>

#include "app/panels/textbox.h"

namespace app::choices {

LabelMark command_label(const ks1::orders::MenuItem& item) {
    const engine::input::InputEvent key = engine::input::Key{item.key};
    LabelMark m = key_label(item.label, std::span(&key, 1));
    if (item.grey) m.text += " (" + *item.grey + ")";
    return m;
}

}  // namespace app::choices

namespace app::menu_panel {

using window::PointerButton;
using window::PointerKind;
using window::UiCommands;

// The test for widths under 6 keeps the unsigned subtraction from wrapping to a huge length; a
// width of 192 gives 186 / 6 = 31 characters.
std::size_t line_length(std::uint32_t width) {
    return std::max<std::size_t>(width < 6 ? 0 : (width - 6) / 6, 1);
}

std::vector<std::string> entry_lines(const ks1::orders::MenuItem& item, std::uint32_t width) {
    return side_panel::wrap_words(choices::command_label(item).text, line_length(width));
}

std::size_t selected_entry(const ks1::orders::Menu& menu, const panels::GameView& view) {
    if (view.menu_cursor && *view.menu_cursor < menu.items.size()) return *view.menu_cursor;
    return static_cast<std::size_t>(menu.default_item);
}

UiCommands choose_item(std::size_t i) {
    return {window::ui::ChooseMenuEntry{static_cast<std::uint8_t>(i)}, window::ui::CloseMenu{}};
}

void draw(const assets::PanelAssets& a, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& c) {
    if (!scene.combat.menu) return;
    const ks1::orders::Menu& menu = *scene.combat.menu;
    std::ranges::fill(c.pixels, 0);
    const std::uint32_t w = c.width;
    std::vector<std::vector<std::string>> lines;
    std::uint64_t total = 4;
    for (const auto& item : menu.items) {
        lines.push_back(entry_lines(item, w));
        // Each wrapped line takes 9 units and the starting 4 leaves 2 above and 2 below, so three
        // one-line entries make a box 31 high.
        total += 9 * lines.back().size();
    }
    const auto h = static_cast<std::uint32_t>(std::min<std::uint64_t>(c.height, total));
    if (h > 0) {
        panels::fill_rect(c, {0, 0, w, 1}, 15);
        panels::fill_rect(c, {0, static_cast<std::int32_t>(h - 1), w, 1}, 15);
        panels::fill_rect(c, {0, 0, 1, h}, 15);
        if (w > 0) panels::fill_rect(c, {static_cast<std::int32_t>(w - 1), 0, 1, h}, 15);
    }
    const std::size_t selected = selected_entry(menu, view);
    std::int64_t y = 2;
    for (std::size_t i = 0; i < menu.items.size(); ++i) {
        const auto& item = menu.items[i];
        const auto n = static_cast<std::int64_t>(lines[i].size());
        const auto top = static_cast<std::int32_t>(std::min<std::int64_t>(y, INT32_MAX));
        if (i == selected && w >= 3)
            panels::fill_rect(c, {1, top, w - 2, static_cast<std::uint32_t>(9 * n)}, 1);
        const choices::LabelMark label = choices::command_label(item);
        for (std::int64_t k = 0; k < n; ++k) {
            // The sizes are taken before put_text runs, so they tell mark_glyph where this line's
            // additions begin.
            const std::size_t drawn = c.text.drawn.size(), shown = c.text.shown.size();
            panels::put_text(a, c, lines[i][k], 3, static_cast<std::int32_t>(top + 9 * k + 1),
                             item.grey ? 8 : 15);
            // The mark is an index into the unwrapped label, so it is used only when the first
            // line is an unchanged prefix of the label and long enough to contain it.
            const std::string& first = lines[i][0];
            if (k == 0 && label.mark && *label.mark < first.size() && label.text.starts_with(first))
                panels::mark_glyph(c, drawn, shown, *label.mark);
        }
        y += 9 * n;
    }
}

UiCommands pointer(const ks1::scene::Scene& scene, const panels::GameView& view,
                   const window::PointerEvent& event, std::int32_t /*x*/, std::int32_t y) {
    const bool press = event.kind == PointerKind::Down || event.kind == PointerKind::Up ||
                       event.kind == PointerKind::DoubleClick;
    if (press && event.button == PointerButton::Right) return {};
    if (!scene.combat.menu) return {window::ui::CloseMenu{}};
    const ks1::orders::Menu& menu = *scene.combat.menu;
    if (event.kind == PointerKind::Up) {
        if (event.button != PointerButton::Left) return {};
        std::int64_t top = 2;
        for (std::size_t i = 0; i < menu.items.size(); ++i) {
            const auto n = static_cast<std::int64_t>(
                entry_lines(menu.items[i], view.routed_size.first).size());
            // Entries are matched by height alone: with a one-line entry followed by a two-line
            // one, the first owns y 2 to 10 and the second 11 to 28.
            if (y >= top && y < top + 9 * n) return choose_item(i);
            top += 9 * n;
        }
        return {window::ui::CloseMenu{}};
    }
    if (event.kind != PointerKind::Key) return {};
    const std::uint16_t w = event.key;
    if (w == 13) return choose_item(selected_entry(menu, view));
    if (w == 27) return {window::ui::CloseMenu{}};
    if (w >= 256) return {};
    // Letters are folded to upper case before the match, so 'a' (97) finds an entry whose key is
    // 65; the first entry with that key wins.
    const std::uint16_t upper = w >= 'a' && w <= 'z' ? w - 32 : w;
    for (std::size_t i = 0; i < menu.items.size(); ++i)
        if (menu.items[i].key == upper) return choose_item(i);
    return {};
}

}  // namespace app::menu_panel
