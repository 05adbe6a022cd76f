#pragma once

// The registered interface panels: each entry's name, the screens and scenes it serves, the
// hosts it honours, its sizes, its side and its place on the 1990 screen. Panels are addressed
// by name.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/panels/canvas.h"
#include "ks1/ui/scene.h"

namespace app::assets {
struct PanelAssets;
}

namespace app::panels {

class PanelView;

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
    // The sizes as registered; "Reset layout" copies them back.
    std::pair<std::uint32_t, std::uint32_t> default_size{}, default_min_size{};
};

struct PanelRegistry {
    std::vector<PanelEntry> entries;  // in registry order
    // The combat log's key-help lines less one, set by the modern layout; 0 otherwise.
    std::uint64_t help_lines = 0;
    std::uint8_t preset = 0;  // the view's layout preset at the last layout pass
    std::shared_ptr<const assets::PanelAssets> assets;  // what the panels draw with
};

// The seventeen panels in their fixed order, sharing the assets (none: empty ones). Cannot
// fail.
PanelRegistry build_registry(std::shared_ptr<const assets::PanelAssets> assets = nullptr);

// The names of the entries in registry order.
std::vector<std::string> names(const PanelRegistry& registry);

// The placement of the entry of that name; Hidden when no entry has it.
PanelPlacement placement_of(const PanelRegistry& registry, std::string_view name);

}  // namespace app::panels
