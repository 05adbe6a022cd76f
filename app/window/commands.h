#pragma once

// What a panel's click, key or wheel turn means, as a list of commands the window host applies:
// view changes, window commands, native input for the game's decision and commands queued for
// the game's squad step.

#include <any>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/panels/game_view.h"
#include "engine/io/input.h"
#include "ks1/ground/combat/ground_command.h"

namespace app::window {

struct WindowApp;

namespace ui {

using panels::ViewTarget;

struct PageCommand {  // 0: an event for the Ovrel page
    std::uint8_t command = 0;
    std::uint8_t argument = 0;
    std::int32_t value = 0;
    bool operator==(const PageCommand&) const = default;
};
struct Hover {  // 1
    ViewTarget target;
    bool operator==(const Hover&) const = default;
};
struct SelectUnit {  // 2: unit kind 0 party member, 1 NPC, 2 none
    std::uint8_t unit = 2;
    std::uint8_t index = 0;
    bool operator==(const SelectUnit&) const = default;
};
struct SetAnchor {  // 3: in cells
    std::int16_t row = 0, col = 0;
    bool operator==(const SetAnchor&) const = default;
};
struct MoveAnchor {  // 4
    std::int32_t rows = 0, cols = 0;
    bool operator==(const MoveAnchor&) const = default;
};
struct Zoom {  // 5
    float zoom = 1.0f;
    bool operator==(const Zoom&) const = default;
};
struct CameraTarget {  // 6: kind 0 party member, 1 NPC, 2 none
    std::uint8_t unit = 2;
    std::uint8_t index = 0;
    bool operator==(const CameraTarget&) const = default;
};
struct Tooltip {  // 7: none clears it
    std::optional<std::string> text;
    bool operator==(const Tooltip&) const = default;
};
struct BuySelection {  // 8: none: no buy selection
    std::optional<std::uint64_t> row;
    bool operator==(const BuySelection&) const = default;
};
struct OpenMenu {  // 9: the action menu on a target, its popup at (x, y)
    ViewTarget target;
    std::int32_t x = 0, y = 0;
    bool operator==(const OpenMenu&) const = default;
};
struct CloseMenu {  // 10
    bool operator==(const CloseMenu&) const = default;
};
struct ScrollLog {  // 11
    std::int32_t delta = 0;
    bool operator==(const ScrollLog&) const = default;
};
struct SetLogLines {  // 12
    std::uint8_t lines = 3;
    bool operator==(const SetLogLines&) const = default;
};
struct ToggleLogSize {  // 13
    bool operator==(const ToggleLogSize&) const = default;
};
struct SetPreset {  // 14: 0 modern, 1 classic
    std::uint8_t preset = 0;
    bool operator==(const SetPreset&) const = default;
};
struct HostWindow {  // 15: the panel into a window of its own
    std::string panel;
    bool operator==(const HostWindow&) const = default;
};
struct HostDocked {  // 16
    std::string panel;
    bool operator==(const HostDocked&) const = default;
};
struct HostHidden {  // 17
    std::string panel;
    bool operator==(const HostHidden&) const = default;
};
struct ResetLayout {  // 18
    bool operator==(const ResetLayout&) const = default;
};
struct SelectMember {  // 19
    std::uint8_t slot = 0;
    bool operator==(const SelectMember&) const = default;
};
struct PartyOrder {  // 20: class 0 walk to a cell, 1 a hostile NPC, 2 an object, 3 another NPC
    std::uint8_t order = 0;
    ViewTarget target;
    bool operator==(const PartyOrder&) const = default;
};
struct ChooseMenuEntry {  // 21
    std::uint8_t entry = 0;
    bool operator==(const ChooseMenuEntry&) const = default;
};
struct EndTurn {  // 22
    bool operator==(const EndTurn&) const = default;
};
struct Orders {  // 23
    bool operator==(const Orders&) const = default;
};
struct SquadByte {  // 24: read by the squad step itself
    std::uint8_t value = 0;
    bool operator==(const SquadByte&) const = default;
};
struct SquadBytes {  // 25
    std::uint8_t first = 0, second = 0;
    bool operator==(const SquadBytes&) const = default;
};
struct Input {  // 26: a native input event for the game
    engine::input::InputEvent event;
    bool operator==(const Input&) const = default;
};
struct End {  // 27: none; ends a list
    bool operator==(const End&) const = default;
};

}  // namespace ui

// One command; its kind is the alternative's index.
using UiCommand =
    std::variant<ui::PageCommand, ui::Hover, ui::SelectUnit, ui::SetAnchor, ui::MoveAnchor,
                 ui::Zoom, ui::CameraTarget, ui::Tooltip, ui::BuySelection, ui::OpenMenu,
                 ui::CloseMenu, ui::ScrollLog, ui::SetLogLines, ui::ToggleLogSize, ui::SetPreset,
                 ui::HostWindow, ui::HostDocked, ui::HostHidden, ui::ResetLayout, ui::SelectMember,
                 ui::PartyOrder, ui::ChooseMenuEntry, ui::EndTurn, ui::Orders, ui::SquadByte,
                 ui::SquadBytes, ui::Input, ui::End>;
using UiCommands = std::vector<UiCommand>;

inline std::uint8_t kind_of(const UiCommand& c) {
    return static_cast<std::uint8_t>(c.index());
}

// The game's command queue holds at most this many; further ones are dropped silently.
inline constexpr std::size_t kCommandQueueMax = 256;

// Applies a list to the window host: answers to the decision, tones, window commands, the
// view and the game's command queue, in that order; a kind-27 command ends the list.
void apply_ui_commands(WindowApp& app, UiCommands commands);

// A panel's list: menus opened from it are placed relative to the window, the key-driven
// panels answer the held decision with their native input, the rest is applied.
void forward_panel_commands(WindowApp& app, std::string_view panel, UiCommands commands);

// The list of a button routed without a scene: native input answers the decision, no tone.
void forward_dispatch_commands(WindowApp& app, UiCommands commands);

// The game's target of a view target; none for kind 4 (no target).
std::optional<ks1::orders::Target> game_target(const panels::ViewTarget& target);

// The ground game's command of a queued command of kind 1, 9, 10 or 19..25; none for others.
std::optional<ks1::squad::GroundCommand> ground_command_of(const UiCommand& command);

// The oldest queued command for the game, boxed; empty when none is queued (or it is kind 27).
// Commands of the ground game's kinds go as its GroundCommand, others as they are.
std::any next_command(WindowApp& app);

}  // namespace app::window
