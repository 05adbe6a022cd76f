#pragma once

// The look settings: how the window shows the game, and a few play options. One record that the
// window keeps for the whole run and stores in look.toml beside the executable.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace app {

// Enumerations carry their numbers: menu commands name values by them.
enum class Scale : std::uint8_t { Integer = 0, Fill = 1 };
enum class Shape : std::uint8_t { Classic = 0, Square = 1 };
enum class Filter : std::uint8_t { Nearest = 0, Sharp = 1, Soft = 2 };
enum class Screen : std::uint8_t { None = 0, Scanlines = 1, Crt = 2, Phosphor = 3 };
enum class Palette : std::uint8_t { Ega = 0, Warm = 1, Amber = 2, Green = 3, Custom = 4 };
enum class TextColour : std::uint8_t { HighContrast = 0, Original = 1 };
enum class Background : std::uint8_t { Black = 0, DarkGrey = 1, Custom = 2 };
enum class OnOff : std::uint8_t { On = 0, Off = 1 };

enum class LayoutPreset : std::uint8_t { Modern = 0, Classic = 1 };
enum class PanelHost : std::uint8_t { Docked = 0, Window = 1, Hidden = 2 };

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// Where one panel is shown and how large it and its own window were.
struct ComponentSettings {
    PanelHost host = PanelHost::Docked;
    std::optional<std::pair<std::int32_t, std::int32_t>> window_pos;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> window_size;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
    bool operator==(const ComponentSettings&) const = default;
};

// The panel layout; components are keyed by panel name, ordered byte by byte.
struct LayoutSettings {
    LayoutPreset preset = LayoutPreset::Modern;
    std::uint8_t log_lines = 3;
    std::map<std::string, ComponentSettings> components;
    bool operator==(const LayoutSettings&) const = default;
};

// The face of the interface text: the 1990 glyphs, a built-in face (0, 1 or 2) or a font file.
struct SavedFont {
    struct Original {
        bool operator==(const Original&) const = default;
    };
    struct Builtin {
        std::uint8_t face = 0;
        bool operator==(const Builtin&) const = default;
    };
    struct File {
        std::string path;
        bool operator==(const File&) const = default;
    };
    std::variant<Original, Builtin, File> value = Builtin{0};
    bool operator==(const SavedFont&) const = default;
};

// The 23 fields in their order, which is also the order of the keys in look.toml.
struct Look {
    bool mouse = true;
    Scale scale = Scale::Integer;
    Shape shape = Shape::Classic;
    Filter filter = Filter::Nearest;
    Screen screen = Screen::None;
    Palette palette = Palette::Ega;
    SavedFont font;
    bool bold = false;
    TextColour text_colour = TextColour::HighContrast;
    Background background = Background::Black;
    Rgb custom_tint{255, 220, 170};
    Rgb custom_background{24, 24, 32};
    std::pair<std::uint32_t, std::uint32_t> window_size{1080, 1101};  // height: the base height
    std::optional<std::pair<std::int32_t, std::int32_t>> window_pos;
    bool fullscreen = false;
    LayoutSettings layout;
    bool classic_combat = false;
    bool disable_unused_skills = false;
    bool grenade_range = true;
    bool npc_selective_autofire = true;
    std::uint32_t npc_playback_ms = 250;
    OnOff menu_sound = OnOff::On;
    OnOff autosave = OnOff::On;
    bool operator==(const Look&) const = default;
};

}  // namespace app
