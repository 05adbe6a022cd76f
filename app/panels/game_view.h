#pragma once

// The panels' shared view of the interface state, as far as the layout settings fill it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/look.h"

namespace app::panels {

// What a hover, an action menu or a party order points at: kind 0 a map cell (row, column in
// `a`, `b`), 1 a unit (`sub` 0 a party member, 1 an NPC; the slot or number in the low byte of
// `a`), 2 an object and 3 a portrait (the index in `sub`), 4 nothing.
struct ViewTarget {
    std::uint8_t kind = 4;
    std::uint8_t sub = 0;
    std::int16_t a = 0, b = 0;
    bool operator==(const ViewTarget&) const = default;
};

// Whether two targets name the same thing (only the fields their kind uses count).
bool same_target(const ViewTarget& x, const ViewTarget& y);

struct GameView {
    std::uint8_t layout_preset = 0;  // 0 modern, 1 classic
    std::uint8_t log_lines = 3;      // lines of the combat log
    bool log_expanded = false;
    // The user's host per panel, in insertion order; a panel without a record is docked.
    std::vector<std::pair<std::string, PanelHost>> host_overrides;
    ViewTarget hover;  // the target under the pointer
    std::optional<std::string> tooltip;
    // The sizes the Viewport and the Combat log were last laid out at; none while not shown.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> viewport_size, log_size;

    // Where the pointer was last routed: the panel, the position in it and the panel's size.
    std::optional<std::string> pointer_panel;
    std::int32_t pointer_x = 0, pointer_y = 0;
    std::pair<std::uint32_t, std::uint32_t> routed_size{0, 0};
    // The press being held: where it went down, the log lines then and its button (3: none).
    struct Press {
        std::int32_t x = 0, y = 0;
        std::uint8_t log_lines = 3;
        std::uint8_t button = 3;
    };
    Press press;
    // The panel that a press took before any scene was shown.
    std::optional<std::string> captured;
};

}  // namespace app::panels
