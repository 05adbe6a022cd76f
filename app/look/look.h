#pragma once

// The look settings: how the window shows the game, and a few play options. One record that the
// window keeps for the whole run and stores in look.toml beside the executable.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

struct MenuCommand;

namespace panels {
struct PanelRegistry;
}

// Why `look::load` gave what it gave. Everything but `File` is the default record.
enum class LookSource : std::uint8_t {
    File,        // read from the file
    Missing,     // no file at the path
    Unreadable,  // the path exists but could not be read
    TooLarge,    // more than 65,536 bytes
    NotUtf8,     // bytes that are not UTF-8
    OverLimits,  // nesting, dots or brackets beyond the pre-parse guard
    BadToml,     // not a TOML document (duplicate keys among the faults)
    BadValue,    // a value of the wrong kind, range, length or word
};

struct LoadedLook {
    Look look;
    LookSource source = LookSource::File;
};

namespace look {

inline constexpr std::size_t kMaxFileBytes = 65536;
inline constexpr std::uint32_t kMaxSide = 8192;
inline constexpr std::uint32_t kRatioWidth = 1080;

// The path of look.toml: beside the running executable, else the relative "look.toml".
std::filesystem::path settings_path();

// The height of a single-line menu bar as the platform reports it, before any window exists.
// The window's menu bar is drawn by Dear ImGui, whose frame height is its font size plus twice
// the vertical frame padding: 13 + 2 x 3 = 19 with its default style. The menu bar installs the
// height of its own style with `set_menu_bar_height`; tests inject theirs.
std::int32_t menu_bar_height();
void set_menu_bar_height(std::function<std::int32_t()> source);  // empty: back to 19

// The main window keeps the proportion of 1080 by 1120 less the menu bar: 1120 less the bar's
// height (a height that is not positive counts as 0), never below 1.
std::uint32_t base_height_for(std::int32_t menu_bar_height);
std::uint32_t base_height();  // for menu_bar_height()

// Reads look.toml. Never fails: whatever goes wrong, the default record stands in, and the
// source says why. Only the names of the registry's entries are used.
LoadedLook load(const std::filesystem::path& path, const panels::PanelRegistry& registry);

// Reads look.toml's text (at most 65,536 bytes of UTF-8) into `out` for the registry names
// given; the source says why when it is not `File` (then `out` is left as it was).
LookSource read_text(std::string_view text, const std::vector<std::string>& names, Look& out);

// Whether a file that gave the defaults exists and must not be written over in this run.
bool kept_as_is(LookSource source);

// Writes the record through "look.toml.tmp" renamed over the path. On failure the old file is
// left whole and the error is "<path>: <the system's text>".
std::expected<void, std::string> save(const Look& look, const std::filesystem::path& path);

// The whole look.toml text that `save` writes.
std::string to_toml(const Look& look);

// The pre-parse guard: false when the text nests brackets or braces deeper than 16, has more
// than 16 of them and dots in one statement or 16 dots in one key, or more than 512 in all.
bool toml_within_limits(std::string_view text);

// The size to use after a resize to `size`, keeping the ratio: the side that changed more from
// `previous` drives, the width on a tie or without a previous size; each side at most 8192.
std::pair<std::uint32_t, std::uint32_t> fit_aspect_size(
    std::pair<std::uint32_t, std::uint32_t> size,
    std::optional<std::pair<std::uint32_t, std::uint32_t>> previous,
    std::pair<std::uint32_t, std::uint32_t> ratio);

// The window's area of `size` made small enough that the window (the area and the `bar` rows
// of the menu bar above it) fits `room`, keeping the ratio (width : height) as the area's
// height is derived from its width; `size` itself when it fits. Each side at least 1.
std::pair<std::uint32_t, std::uint32_t> fit_in_room(std::pair<std::uint32_t, std::uint32_t> size,
                                                    std::uint32_t bar,
                                                    std::pair<std::uint32_t, std::uint32_t> room,
                                                    std::pair<std::uint32_t, std::uint32_t> ratio);

// The menu commands on the record: applying one, whether its item shows checked, equality.
void apply_setting(const MenuCommand& command, Look& look);
bool setting_active(const MenuCommand& command, const Look& look);
bool setting_eq(const MenuCommand& a, const MenuCommand& b);

}  // namespace look

}  // namespace app
