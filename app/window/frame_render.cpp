/*
 * Draws a bare frame by wrapping it in an otherwise default game view and handing that to the full
 * panel renderer.
 */
#include "app/window/frame_render.h"

#include "app/panels/game_view.h"
#include "app/panels/registry.h"

namespace app::render {

Pixels render_panels(const panels::PanelRegistry& registry, const ks1::scene::Scene& scene,
                     const screen::IndexedScreen& shown, const Look& look, std::uint64_t width,
                     std::uint64_t height) {
    panels::PanelRegistry laid_out = registry;
    panels::GameView view;
    view.frame = shown;
    view.layout_preset = look.layout.preset == LayoutPreset::Classic ? 1 : 0;
    // The third argument, a GameView, selects the other overload, so this does not recurse.
    return render_panels(laid_out, scene, std::move(view), look, width, height);
}

}  // namespace app::render
