#pragma once

// The Viewport panel: the ground map around the party drawn from the scene, in a free view
// (the whole map at a zoom, centred on the camera target or the pointer anchor) or the fixed
// view (the 1990 game's 12 x 7 cell window, fitted with its aspect kept). The pointer over it
// gives hover targets, cursor shapes, zoom and camera changes, action menus, party orders and
// walking; outside a fight a click goes to the game as its own mouse event.

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/panels/assets.h"
#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "ks1/ui/scene.h"

namespace app::window {
struct WindowApp;
}

namespace app::viewport {

using Cell = std::pair<std::int16_t, std::int16_t>;  // (row, column)

// The unit the window's viewport has selected and where the pointer was then.
struct Selection {
    ks1::scene::SceneSelection unit;
    std::int16_t x = 0, y = 0;  // game-screen pixels
};

// Which map pixel the panel's top-left shows and how many panel pixels a map pixel takes.
struct Camera {
    float top = 0.0f, left = 0.0f, scale = 1.0f;
    bool operator==(const Camera&) const = default;
};

// Whether the party-combat mode is on: the scene says a party fight is on, or carries the
// fight's layer.
inline bool party_combat(const ks1::scene::Scene& scene) {
    return scene.fight || scene.combat.present;
}

// The 192 x 112 window fitted into a panel of w x h with its aspect kept: (width, height).
std::pair<std::uint32_t, std::uint32_t> fitted(std::uint32_t w, std::uint32_t h);

Camera camera(const ks1::scene::Scene& scene, const panels::GameView& view, std::uint32_t w,
              std::uint32_t h);

// The map pixel (row, column) at the fixed view's top-left: the game's own scroll without a
// view, in the free view or with the classic preset, else the origin that follows the selected
// member (and updates the view's follow record).
std::pair<std::int32_t, std::int32_t> scroll_origin(const ks1::scene::Scene& scene,
                                                    const panels::GameView* view);

// For every new scene: resets the follow record at a first scene or a screen without a map,
// then updates it on the ground.
void refresh_pointer_state(const ks1::scene::Scene& scene, const ks1::scene::Scene* previous,
                           panels::GameView& view);

// The map cell under panel point (x, y) of a w x h panel; with `game_scroll` through the
// game's own scroll position.
std::optional<Cell> cell_at_pointer(const ks1::scene::Scene& scene, const panels::GameView& view,
                                    std::uint32_t w, std::uint32_t h, std::int32_t x,
                                    std::int32_t y, bool game_scroll);

// The point (x, y) of the 1990 320 x 200 screen under panel point (x, y); none outside the
// game's own map window.
std::optional<std::pair<std::int16_t, std::int16_t>> pointer_to_screen(
    const ks1::scene::Scene& scene, const panels::GameView& view, std::uint32_t w, std::uint32_t h,
    std::int32_t x, std::int32_t y);

// The tile byte of a door cell: tile above 235 on an 'I' map, or tile 5 with flag bit 0 clear.
std::optional<std::uint8_t> door_cell(const ks1::scene::Scene& scene, std::int32_t row,
                                      std::int32_t col);

// The name of the place a cell stands for, by its flag and tile bytes.
std::optional<std::string_view> place_name(std::uint8_t flags, std::uint8_t tile);

// The Esc key for the game, with its release.
window::UiCommands escape_action();

// What the pointer over a cell means: a party member, an NPC, an object or the cell itself.
panels::ViewTarget hover_target(const ks1::scene::Scene& scene, std::optional<Cell> cell);

// The panel's answer to one pointer event at (x, y) of the routed panel.
window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y);

// Draws the panel into its canvas.
void render(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
            const panels::GameView& view, panels::PanelCanvas& canvas);

// --- map drawing

// Paints the map, its units and, in a fight, the tactical overlays through the camera.
void draw_map(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
              const panels::GameView& view, panels::PanelCanvas& canvas, const Camera& camera);

// A picture region drawn at map pixel (row, column) through the camera by nearest neighbour;
// pixels of the key colour are left out.
void blit_scaled(const Camera& camera, panels::PanelCanvas& canvas, const engine::bin::Pic& picture,
                 panels::PanelRect source, float row, float col, std::uint8_t key);

// The C.DAT strip of picture number p: pictures 0 and 1 themselves, else the picture table's
// entry for p plus 4; none when missing.
const engine::bin::Pic* npc_sprite(const assets::PanelAssets& assets,
                                   const ks1::scene::Scene& scene, std::uint8_t p);

// The one-pixel outline of a square of `size` map pixels at map pixel (row, column).
void frame_square(const Camera& camera, panels::PanelCanvas& canvas, float row, float col,
                  float size, std::uint8_t colour);

// The cells of party slots first..end - 1: the group's for a grouped party, else each present
// walker's.
std::vector<Cell> member_cells(const ks1::scene::Scene& scene, std::size_t first, std::size_t end);

// The hover line: (from row, from column, to row, to column) in cells and its colour.
struct HoverLine {
    Cell from, to;
    std::uint8_t colour = 0;
    bool operator==(const HoverLine&) const = default;
};
std::optional<HoverLine> hover_line(const ks1::scene::Scene& scene, const panels::GameView& view);

// The hover information box beside the hovered cell.
void draw_hover_label(const ks1::scene::Scene& scene, const panels::GameView& view,
                      panels::PanelCanvas& canvas, const Camera& camera,
                      const assets::PanelAssets& assets);

// The Viewport's panel view.
class ViewportView final : public panels::PanelView {
public:
    explicit ViewportView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}

    bool active(const panels::GameView& /*view*/) const override { return true; }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override;
    window::UiCommands pointer(const ks1::scene::Scene& scene, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override;

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::viewport

namespace app::panels {

// The pointer's shape over the Viewport: 0 move, 1 crosshair, 2 help, 3 hand, 4 grab, 5 arrow.
std::uint8_t viewport_cursor(const ks1::scene::Scene& scene, const GameView& view);

// Draws GROUND.LY drawing `drawing` with its spot at (x, y) of the canvas, starting with pen
// colour `pen`; the pen colour it leaves.
std::uint8_t draw_ground_drawing(const assets::PanelAssets& assets, PanelCanvas& canvas,
                                 std::size_t drawing, std::int32_t x, std::int32_t y,
                                 std::uint8_t pen);

// While the pointer rests on the Viewport on the ground, the commands of routing a move there
// again, so that the hover follows the map moving under it.
window::UiCommands viewport_pointer_actions(const window::WindowApp& app);

}  // namespace app::panels
