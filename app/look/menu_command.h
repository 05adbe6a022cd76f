#pragma once

// What one menu entry stands for. The window applies the look commands to its `Look` record and
// carries out the window commands itself.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "app/look/look.h"

namespace app {

struct MenuCommand {
    struct SetScale {
        Scale value = Scale::Integer;
    };
    struct SetShape {
        Shape value = Shape::Classic;
    };
    struct SetFilter {
        Filter value = Filter::Nearest;
    };
    struct SetScreen {
        Screen value = Screen::None;
    };
    struct SetPalette {
        Palette value = Palette::Ega;
    };
    struct SetFont {
        SavedFont font;
    };
    struct ToggleBold {};
    struct SetTextColour {
        TextColour value = TextColour::HighContrast;
    };
    struct SetBackground {
        Background value = Background::Black;
    };
    struct FullscreenOn {};
    struct FullscreenOff {};
    struct Quit {};
    struct TestingScenario {
        std::filesystem::path path;
    };
    struct SetLayoutPreset {
        LayoutPreset value = LayoutPreset::Modern;
    };
    struct SetComponentHost {
        std::string name;  // a panel name as the panel registry gives it
        PanelHost host = PanelHost::Docked;
    };
    struct SetLogLines {
        std::uint8_t lines = 3;
    };
    struct ResetLayout {};
    struct ToggleInitiativePanel {};
    struct Follow {};
    struct ToggleClassicCombat {};
    struct ToggleDisableUnusedSkills {};
    struct ToggleGrenadeRange {};
    struct ToggleNpcSelectiveAutofire {};
    struct ToggleMinimap {};
    struct GameKey {
        std::uint8_t scan_code = 0;  // a PC keyboard scan code; the game gets 256 + the code
    };
    struct OvrelPage {
        std::optional<std::uint8_t> tab;
    };

    // The variants in their fixed order; `value.index()` is the command's number.
    std::variant<SetScale, SetShape, SetFilter, SetScreen, SetPalette, SetFont, ToggleBold,
                 SetTextColour, SetBackground, FullscreenOn, FullscreenOff, Quit, TestingScenario,
                 SetLayoutPreset, SetComponentHost, SetLogLines, ResetLayout, ToggleInitiativePanel,
                 Follow, ToggleClassicCombat, ToggleDisableUnusedSkills, ToggleGrenadeRange,
                 ToggleNpcSelectiveAutofire, ToggleMinimap, GameKey, OvrelPage>
        value;
};

}  // namespace app
