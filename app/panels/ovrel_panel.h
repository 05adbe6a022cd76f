#pragma once

// The Ovrel panel: the Ovrel page drawn into its panel's canvas (the tab strip and the shown
// tab's page) and the clicks and keys on it turned into page commands.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ovrel/layout.h"
#include "app/panels/assets.h"
#include "app/panels/view.h"

namespace app::ovrel {

// The project's issue page, where reports are sent.
std::string_view issue_page();

void draw_button(panels::PanelCanvas& canvas, panels::PanelRect rect, std::string_view label,
                 std::uint8_t fill, std::uint8_t text, bool double_border);
void draw_text_box(panels::PanelCanvas& canvas, panels::PanelRect rect, std::string_view text);
void draw_wrapped_text(panels::PanelCanvas& canvas, std::string_view text, std::int32_t y,
                       std::size_t max_lines, std::uint8_t colour);
// The lines from y with the hints above and below when they do not all fit; `scroll` lines
// counted from the top.
void draw_scrolled_lines(panels::PanelCanvas& canvas, std::span<const PageTextLine> lines,
                         std::int32_t y, std::size_t visible, std::uint64_t scroll);
void draw_line_record(panels::PanelCanvas& canvas, const PageTextLine& line, std::int32_t y);

// The three lines of how to send a report, each at x 4 in colour 0.
std::array<PageTextLine, 3> send_instructions(std::string_view first, std::string_view second,
                                              std::string_view third);

// The issue-page address in two lines, split after the slash before the project's name.
std::pair<std::string, std::string> split_address(std::string_view address);

// What the panel shows besides the scene and the view: the shown tab's lines.
struct PanelContent {
    std::vector<PageTextLine> lines;
    std::size_t visible = 1;
    std::size_t sheet_count = 0;
};

void panel_draw(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
                const panels::GameView& view, const PanelContent& content,
                panels::PanelCanvas& canvas);

// At most one page command for the event at (x, y).
window::UiCommands panel_pointer(const ks1::scene::Scene& scene, const panels::GameView& view,
                                 std::size_t sheet_count, const window::PointerEvent& event,
                                 std::int32_t x, std::int32_t y);

class OvrelView final : public panels::PanelView {
public:
    explicit OvrelView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView& view) const override { return view.page.shown; }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override;
    window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override;

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::ovrel
