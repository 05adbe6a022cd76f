#pragma once

// What one panel is to the window: whether it has something to show, how it draws itself and
// how it answers the pointer. Each registry entry owns its panel's view; an entry without one
// shows and answers nothing of its own.

#include <cstdint>

#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "ks1/ui/scene.h"

namespace app::panels {

class PanelView {
public:
    virtual ~PanelView() = default;

    // Whether the panel has something to show now.
    virtual bool active(const GameView& view) const = 0;

    // Draws the panel into a fresh canvas of its current size.
    virtual void draw(const ks1::scene::Scene& scene, const GameView& view,
                      PanelCanvas& canvas) const = 0;

    // One pointer event at (x, y) from the panel's top-left corner; the commands it means.
    virtual window::UiCommands pointer(const ks1::scene::Scene& scene, GameView& view,
                                       const window::PointerEvent& event, std::int32_t x,
                                       std::int32_t y) = 0;
};

}  // namespace app::panels
