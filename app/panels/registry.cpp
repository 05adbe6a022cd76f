#include "app/panels/registry.h"

namespace app::panels {

PanelRegistry build_registry() {
    // name, size, min size, may hide, may window
    return PanelRegistry{{
        {"Text input", {304, 156}, {304, 156}, false, false},
        {"Continue", {320, 200}, {320, 200}, false, false},
        {"Tooltip", {320, 12}, {1, 12}, false, false},
        {"Combat controls", {320, 22}, {320, 22}, false, true},
        {"Picture", {320, 200}, {320, 200}, false, false},
        {"Party strip", {320, 64}, {320, 54}, false, true},
        {"Initiative order", {320, 24}, {64, 24}, true, true},
        {"Minimap", {128, 64}, {64, 48}, true, true},
        {"Side panel", {128, 146}, {128, 146}, false, true},
        {"Combat log", {192, 36}, {64, 27}, false, true},
        {"Viewport", {192, 112}, {192, 112}, false, false},
        {"Ovrel", {320, 250}, {320, 250}, false, false},
        {"Commands", {320, 36}, {100, 36}, false, false},
        {"Choices", {304, 180}, {120, 60}, false, false},
        {"Cargo", {320, 200}, {320, 200}, false, false},
        {"Buy", {240, 64}, {240, 64}, false, false},
        {"Menu", {176, 94}, {176, 94}, false, false},
    }};
}

std::vector<std::string> names(const PanelRegistry& registry) {
    std::vector<std::string> out;
    out.reserve(registry.entries.size());
    for (const PanelEntry& entry : registry.entries) out.push_back(entry.name);
    return out;
}

}  // namespace app::panels
