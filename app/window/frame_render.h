#pragma once

// The main window's picture for a bare frame: the panels of a copy of the registry drawn from a
// fresh game view that shows the frame.

#include <cstdint>
#include <optional>

#include "app/look/look.h"
#include "app/panels/render.h"
#include "app/pipeline/background.h"
#include "app/pipeline/screen.h"
#include "ks1/ui/scene.h"

namespace app::panels {
struct PanelRegistry;
}

namespace app::render {

// The window area's picture of `render_panels` for a fresh game view whose frame is `shown`
// and whose preset is the look's; the registry itself is left as it is. Empty for an
// impossible size.
Pixels render_panels(const panels::PanelRegistry& registry, const ks1::scene::Scene& scene,
                     const screen::IndexedScreen& shown, const Look& look, std::uint64_t width,
                     std::uint64_t height);

}  // namespace app::render
