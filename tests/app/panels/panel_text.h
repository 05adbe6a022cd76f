#pragma once

// What the decision panels' tests read back: the kit font as panel assets, the text drawn on a
// line of a canvas, the glyph drawn at a place, and the key commands a panel sends.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/assets.h"
#include "app/panels/canvas.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "engine/present/ly.h"
#include "tests/kit/pictures.h"

namespace panel_text {

inline app::assets::PanelAssets font_assets() {
    app::assets::PanelAssets a;
    auto drawings = engine::ly::parse(kit::build_font(kit::FontPlan{}).ly);
    if (!drawings) ADD_FAILURE() << "the kit font does not parse";
    a.font_ly = std::move(*drawings);
    return a;
}

// The characters drawn with their top at y and x in [from, to), in x order.
inline std::string line_at(const app::panels::PanelCanvas& c, std::int64_t y, std::int64_t from = 0,
                           std::int64_t to = 1 << 20) {
    std::vector<std::pair<std::int64_t, char>> cells;
    for (const auto& run : c.text.shown)
        if (run.y == y && run.x >= from && run.x < to && !run.text.empty())
            cells.emplace_back(run.x, static_cast<char>(run.text[0]));
    std::ranges::stable_sort(cells, {}, &std::pair<std::int64_t, char>::first);
    std::string out;
    for (const auto& [x, c] : cells) out += c;
    return out;
}

// The shown glyph at (x, y); null when none.
inline const engine::textlog::TextRun* glyph_at(const app::panels::PanelCanvas& c, std::int64_t x,
                                                std::int64_t y) {
    for (const auto& run : c.text.shown)
        if (run.x == x && run.y == y) return &run;
    return nullptr;
}

// The glyphs of both lists whose colour byte carries the hot-letter mark, as characters.
inline std::pair<std::string, std::string> marked(const app::panels::PanelCanvas& c) {
    std::pair<std::string, std::string> out;
    for (const auto& run : c.text.drawn)
        if (run.colour & 0x20) out.first += static_cast<char>(run.text[0]);
    for (const auto& run : c.text.shown)
        if (run.colour & 0x20) out.second += static_cast<char>(run.text[0]);
    return out;
}

// A press and release of each key word.
inline app::window::UiCommands keys(std::initializer_list<std::uint16_t> words) {
    app::window::UiCommands out;
    for (const std::uint16_t w : words) {
        out.push_back(app::window::ui::Input{engine::input::Key{w}});
        out.push_back(app::window::ui::Input{engine::input::KeyUp{w}});
    }
    return out;
}

inline app::window::PointerEvent key_event(std::uint16_t w) {
    return {app::window::PointerKind::Key, app::window::PointerButton::Left, w, 0};
}

inline app::window::PointerEvent click(
    app::window::PointerButton button = app::window::PointerButton::Left) {
    return {app::window::PointerKind::Up, button, 0, 0};
}

}  // namespace panel_text
