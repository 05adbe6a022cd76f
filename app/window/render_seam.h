#pragma once

// The main window's picture while the interface panels are not built: the game screen alone
// at its placed rectangle over the look's background, its text redrawn, then the screen effect
// over the window.

#include <cstdint>
#include <optional>

#include "app/look.h"
#include "app/panels/render.h"
#include "app/pipeline/background.h"
#include "app/pipeline/screen.h"
#include "ks1/ui/scene.h"

namespace app::panels {
struct PanelRegistry;
}

namespace app::render {

// The window area's picture: the background, the shown screen with its redrawn characters
// erased, coloured, scaled into its rectangle and its text layer drawn, then `screen::compose`
// over the whole area. Empty for an impossible size.
Pixels render_panels(const panels::PanelRegistry& registry, const ks1::scene::Scene& scene,
                     const screen::IndexedScreen& shown, const Look& look, std::uint64_t width,
                     std::uint64_t height);

}  // namespace app::render
