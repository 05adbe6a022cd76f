#pragma once

// The Picture panel: a rectangle of the 1990 screen, drawn with its glyphs and the clickable
// marks of the pending decision, and the pointer on it turned into answers, hover texts of the
// flight screen's fixed controls, or the click itself for the 1990 program.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "engine/present/textlog.h"
#include "ks1/ui/scene.h"

namespace app::picture {

// The glyphs that overlap the rectangle, in order, with x and y relative to its origin (an
// advance or cell height of 0 counts as 1).
std::vector<engine::textlog::TextRun> items_in_rect(
    std::span<const engine::textlog::TextRun> glyphs, panels::PanelRect rect);

// Shows the rectangle of the view's frame: its pixels, registers, surface and flag, the glyphs
// over it and the pending decision's marks; on the flight screen the command keys too.
void draw(panels::PanelRect rect, const ks1::scene::Scene& scene, const panels::GameView& view,
          panels::PanelCanvas& canvas);

// The hover text of a fixed control of the flight screen at (x, y) and its key character;
// `screen` is the frame's screen list, which tells Land from Jump and Take off from Quit.
struct FlightLabel {
    std::string text;
    std::optional<char> key;
    bool operator==(const FlightLabel&) const = default;
};
std::optional<FlightLabel> flight_label(std::span<const engine::textlog::TextRun> screen,
                                        std::uint32_t x, std::uint32_t y);

// Sets the hot-letter mark on the glyphs of the flight screen's command column that stand for
// their row's key.
void command_keys(std::vector<engine::textlog::TextRun>& screen, const panels::GameView& view);

// The hover text of a control of a ship-station screen at (x, y) and, for some, the keys.
struct StationArea {
    std::string text;
    std::optional<std::vector<std::uint16_t>> keys;
    bool operator==(const StationArea&) const = default;
};
std::optional<StationArea> station_area(const panels::GameView& view, std::uint32_t x,
                                        std::uint32_t y);

// A primary release at the screen point (sx, sy) on the starport screen's boxes: the secondary
// release there, then the box's key with its release; nothing elsewhere.
window::UiCommands starport_buttons(const panels::GameView& view, std::int64_t sx, std::int64_t sy);

// A unit's floating map position as a map point: floored, kept on the scene's map (each side
// counted at most 32,767; an empty side gives 0).
std::pair<std::int16_t, std::int16_t> clamp_point(double fx, double fy,
                                                  const ks1::scene::Scene& scene);

// One pointer event at the panel point (px, py); the commands it means.
window::UiCommands pointer(panels::PanelRect rect, const ks1::scene::Scene& scene,
                           const panels::GameView& view, const window::PointerEvent& event,
                           std::int32_t px, std::int32_t py);

// The panel view of one rectangle.
class PictureView : public panels::PanelView {
public:
    explicit PictureView(panels::PanelRect rect) : rect_(rect) {}
    bool active(const panels::GameView&) const override { return true; }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        picture::draw(rect_, scene, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return picture::pointer(rect_, scene, view, event, x, y);
    }

private:
    panels::PanelRect rect_;
};

}  // namespace app::picture

namespace app::continue_panel {

// Shown while an ack decision is pending.
bool active(const panels::GameView& view);

// The whole 1990 screen as the Picture panel draws it, while an ack decision is pending.
void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
          panels::PanelCanvas& canvas);

// A primary release inside the panel's routed size answers the ack decision with its default
// option, else its "continue" option; nothing when neither is there.
window::UiCommands pointer(const panels::GameView& view, const window::PointerEvent& event,
                           std::int32_t x, std::int32_t y);

class ContinueView : public panels::PanelView {
public:
    bool active(const panels::GameView& view) const override {
        return continue_panel::active(view);
    }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        continue_panel::draw(scene, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene&, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return continue_panel::pointer(view, event, x, y);
    }
};

}  // namespace app::continue_panel
