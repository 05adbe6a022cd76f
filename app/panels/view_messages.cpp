/*
 * Applies the panels' messages to the shared game view and keeps the values they write within
 * bounds. A message of the handled kinds goes through one visitor, where a fixed view turns
 * anchor, zoom and camera changes into no change. The log's scroll is held between 0 and a bound
 * worked out from the wrapped text and the panel's size, and that bound is taken again after
 * layout, when sizes may have moved. Later readers such as the tooltip, the viewport and the
 * cursor see the outcome through the view's fields.
 */
#include "app/panels/view_messages.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "app/panels/combat_log.h"

namespace app::layout {

namespace {

// Cuts a cell number to the range of a signed 16-bit value; 40000 becomes 32767.
float cut16(std::int64_t v) {
    return static_cast<float>(std::clamp<std::int64_t>(v, -32768, 32767));
}

}  // namespace

bool apply_view_message(panels::GameView& view, const window::UiCommand& command) {
    namespace ui = window::ui;
    const std::uint8_t kind = window::kind_of(command);
    if (kind < 1 || kind > 14) return false;
    const bool fixed = view.fixed_view;
    std::visit(
        [&](const auto& c) {
            using T = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<T, ui::Hover>) {
                view.hover = c.target;
                // A new target drops the old label, so a panel that sends both must send its
                // Tooltip after the Hover.
                view.tooltip.reset();
            } else if constexpr (std::is_same_v<T, ui::SelectUnit>) {
                view.selected = {c.unit, c.index};
            } else if constexpr (std::is_same_v<T, ui::SetAnchor>) {
                // This leaves the visitor and not the function, so the message still counts as
                // handled.
                if (fixed) return;
                view.anchor = {static_cast<float>(c.row), static_cast<float>(c.col)};
                view.camera_target.kind = 2;
            } else if constexpr (std::is_same_v<T, ui::MoveAnchor>) {
                if (fixed) return;
                // The anchor may be anything a float holds; the step is taken in whole cells.
                const auto step = [](float at, std::int32_t by) {
                    // From 10.7 a step of -3 gives 7.7 and is cut to 7. The bounds of 1e18 come
                    // before the cast because converting a double outside the 64-bit range is
                    // undefined; a sum that is not finite leaves the anchor where it was.
                    const double sum = static_cast<double>(at) + by;
                    return std::isfinite(sum)
                               ? cut16(static_cast<std::int64_t>(std::clamp(sum, -1e18, 1e18)))
                               : at;
                };
                view.anchor = {step(view.anchor.first, c.rows), step(view.anchor.second, c.cols)};
                view.camera_target.kind = 2;
            } else if constexpr (std::is_same_v<T, ui::Zoom>) {
                // A NaN has to be turned away here, since clamp would let it through.
                if (fixed || !std::isfinite(c.zoom)) return;
                view.zoom = std::clamp(c.zoom, 0.25f, 2.0f);
            } else if constexpr (std::is_same_v<T, ui::CameraTarget>) {
                if (fixed) return;
                view.camera_target = {c.unit, c.index};
            } else if constexpr (std::is_same_v<T, ui::Tooltip>) {
                view.tooltip = c.text;
            } else if constexpr (std::is_same_v<T, ui::BuySelection>) {
                // The row is stored with the pending decision's id, or an empty one when nothing
                // is pending, so a reader can tell which decision it was chosen for.
                if (c.row)
                    view.buy_selection =
                        std::pair{view.pending ? view.pending->id : std::string(), *c.row};
                else
                    view.buy_selection.reset();
            } else if constexpr (std::is_same_v<T, ui::OpenMenu>) {
                // The action menu: its tag and data bytes are the target's kind, sub byte and
                // the two 16-bit values.
                view.menu_tag = c.target.kind;
                // Made unsigned so that the shift brings in zeros: 0x0102 is stored as 2, 1 and -1
                // as 255, 255.
                const auto a = static_cast<std::uint16_t>(c.target.a);
                const auto b = static_cast<std::uint16_t>(c.target.b);
                view.menu_data = {c.target.sub, static_cast<std::uint8_t>(a & 0xFF),
                                  static_cast<std::uint8_t>(a >> 8),
                                  static_cast<std::uint8_t>(b & 0xFF),
                                  static_cast<std::uint8_t>(b >> 8)};
                view.popup_x = c.x;
                view.popup_y = c.y;
                view.menu_cursor.reset();
            } else if constexpr (std::is_same_v<T, ui::CloseMenu>) {
                view.menu_tag = 4;
                view.overlay_host.reset();
            } else if constexpr (std::is_same_v<T, ui::ScrollLog>) {
                // Summed in 64 bits, so a large delta cannot overflow; scroll 5 with delta -8 ends
                // at 0.
                const std::int64_t sum = std::int64_t{view.log_scroll} + c.delta;
                const auto saturated = static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(),
                                             std::numeric_limits<std::int32_t>::max()));
                view.log_scroll = static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(saturated, 0, std::int64_t{max_log_scroll(view)}));
            } else if constexpr (std::is_same_v<T, ui::SetLogLines>) {
                view.log_lines = std::clamp<std::uint8_t>(c.lines, 2, 20);
                // An expanded log shows up to 20 lines whatever log_lines says, so it must be
                // switched off for the new count to take effect.
                view.log_expanded = false;
            } else if constexpr (std::is_same_v<T, ui::ToggleLogSize>) {
                view.log_expanded = !view.log_expanded;
            } else if constexpr (std::is_same_v<T, ui::SetPreset>) {
                view.layout_preset = c.preset;
            }
        },
        command);
    return true;
}

// A 99-pixel log has (99 - 9) / 9 = 10 rows. With log_lines at 12 and two help lines, 8 text lines
// are visible, so 50 wrapped lines scroll back by 42. Until layout has given a size, the width is
// taken as 192 and the height as unlimited.
std::uint32_t max_log_scroll(const panels::GameView& view) {
    const std::uint64_t w = view.log_size ? view.log_size->first : 192;
    const std::uint64_t h =
        view.log_size ? view.log_size->second : std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t total =
        w < 4 ? 0
              : combat_log::wrap_lines(view.combat_log, static_cast<std::uint32_t>(w - 4), "", "")
                    .size();
    const std::uint64_t lines =
        view.log_expanded ? 20 : std::clamp<std::uint8_t>(view.log_lines, 2, 20);
    const std::uint64_t rows = h < 9 ? 0 : (h - 9) / 9;
    const std::uint64_t shown = std::min(lines, rows);
    const std::uint64_t visible = shown > view.help_lines ? shown - view.help_lines : 0;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(total > visible ? total - visible : 0, UINT32_MAX));
}

}  // namespace app::layout

namespace app::render {

void update_view_and_log_sizes(const panels::PanelRegistry& registry, panels::GameView& view) {
    // Gives none for a panel that is neither docked nor in a window, and max_log_scroll then uses
    // its default size.
    const auto size_of =
        [&](std::string_view name) -> std::optional<std::pair<std::uint32_t, std::uint32_t>> {
        const panels::PanelPlacement placement = panels::placement_of(registry, name);
        if (const auto* d = std::get_if<panels::Docked>(&placement))
            return std::pair{d->rect.width, d->rect.height};
        if (const auto* w = std::get_if<panels::InWindow>(&placement))
            return std::pair{w->width, w->height};
        return std::nullopt;
    };
    view.viewport_size = size_of("Viewport");
    view.log_size = size_of("Combat log");
    view.help_lines = registry.help_lines;
    // Must come last, because the bound is worked out from the log size and help-line count set
    // just above.
    view.log_scroll = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(view.log_scroll, 0, std::int64_t{layout::max_log_scroll(view)}));
}

}  // namespace app::render
