#pragma once

// The registered interface panels, as far as the settings and the menus need them: each entry's
// name, the hosts it honours and its sizes. Panels are addressed by name.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ks1/ui/scene.h"

namespace app::panels {

class PanelView;

// A rectangle in grid units of the window the panel is drawn in.
struct PanelRect {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
};

// Where a panel is: docked at a rectangle, in a window of its own of a client size, or hidden.
struct Docked {
    PanelRect rect{0, 0, 320, 200};
};
struct InWindow {
    std::uint64_t window = 0;
    std::uint32_t width = 0, height = 0;
};
struct Hidden {};
using PanelPlacement = std::variant<Docked, InWindow, Hidden>;

// The sides a panel docks on; 0 and 1 are overlays, drawn above every docked panel.
enum class PanelSide : std::uint8_t { Anchored, Centred, Top, Bottom, Left, Right, Fill };

using SceneTest = bool (*)(const ks1::scene::Scene&);

struct PanelEntry {
    std::string name;                                  // unique, compared as whole byte strings
    std::pair<std::uint32_t, std::uint32_t> size;      // wanted width and height
    std::pair<std::uint32_t, std::uint32_t> min_size;  // smallest width and height
    bool may_hide = false;                             // the user may hide the panel
    bool may_window = false;                           // the panel may have a window of its own
    PanelSide side = PanelSide::Fill;
    std::uint8_t priority = 0;                    // stacking order among overlapping panels
    std::vector<ks1::scene::ScreenKind> kinds{};  // the screens it serves; empty: every one
    std::optional<PanelRect> classic{};           // the part of the 1990 screen it stands for
    SceneTest available = nullptr;                // null: in every scene
    PanelPlacement placement = Docked{};
    std::optional<std::uint64_t> owner{};  // the panel window an overlay is shown inside
    bool hidden = false;                   // not shown by the last layout pass
    std::shared_ptr<PanelView> view{};     // the panel itself; none: it answers nothing
};

struct PanelRegistry {
    std::vector<PanelEntry> entries;  // in registry order
};

// The seventeen panels in their fixed order. Cannot fail.
PanelRegistry build_registry();

// The names of the entries in registry order.
std::vector<std::string> names(const PanelRegistry& registry);

}  // namespace app::panels
