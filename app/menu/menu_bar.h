#pragma once

// The main window's menu bar: the tree of menus built from the look settings, what each entry
// stands for, its check marks, the font entries of the Text menu, and the shared cell through
// which the window and its hooks reach it one at a time.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/fonts/font_menu.h"
#include "app/look/look.h"
#include "app/look/menu_command.h"
#include "app/menu/model.h"
#include "app/panels/registry.h"
#include "engine/core/result.h"

namespace app::menu {

inline constexpr std::string_view about_name = "Kestrion 1 Ovrel";
// The version as the window title shows it, and the build id: "v0.9.2-beta (build dc04ab2827cc)".
std::string about_version();
inline constexpr std::string_view kOvrelTitle = "\u2605 Ovrel page \u2605";
inline constexpr std::string_view kGapLabel = "      ";
inline constexpr std::string_view kGapId = "ovrel-gap";

// The entries of the Ovrel submenu below "Open Ovrel", with the page tab each one opens.
struct OvrelEntry {
    std::string_view id;
    std::string_view label;
    std::uint8_t tab;
};
inline constexpr std::array<OvrelEntry, 7> kOvrelEntries{{
    {"ovrel-journal", "Journal", 2},
    {"ovrel-log", "Game log", 9},
    {"ovrel-characters", "Characters", 4},
    {"ovrel-map", "Map", 3},
    {"ovrel-test", "Test sheet", 16},
    {"ovrel-help", "Help\t?", 1},
    {"ovrel-bug", "Report a bug or request", 0},
}};

// The font credit of the About box.
std::string font_credit();
// The About box's text: name, version, licence (none), then the comments.
// The About box's text; without a licence the box has no "License:" line.
std::string about_text(const AboutMetadata& about);

struct CommandItem {
    EntryRef item;
    MenuCommand command;
};
struct ScenarioItem {
    EntryRef item;
    std::filesystem::path path;
};
using FontListing = std::vector<std::pair<std::string, std::string>>;  // (display name, file)

class MenuGui;

struct MenuBar {
    std::vector<CommandItem> check_items;  // in creation order
    std::vector<ScenarioItem> scenario_items;
    std::vector<CommandItem> font_items;  // each SetFont with a File font
    FontListing font_listing;             // what the font items were made from
    std::filesystem::path fonts_folder;
    Look look;  // as of the last sync_checks
    EntryRef root;
    EntryRef text;
    EntryRef view;
    EntryRef testing_scenarios;  // none until build_scenario_menu
    font_menu::ListingCache font_cache;

    // Called with the id of a chosen entry; without it the drawer queues an SDL user event
    // (`push_chosen`).
    std::function<void(std::string)> on_item;
    // The drawer, while the bar is attached to the main window.
    std::shared_ptr<MenuGui> gui;
    // Set while an operation uses the bar (see MenuUse).
    mutable bool in_use = false;
};

// One operation's hold on the bar. The window shares the bar with its hooks and the drawer on
// one thread; each operation holds it for its whole duration, and a second hold while one is
// held is a broken invariant, except through `try_use`, which the refresh before a menu opens
// uses to skip.
class MenuUse {
public:
    explicit MenuUse(const MenuBar& bar);  // panics when the bar is in use
    MenuUse(MenuUse&& other) noexcept : bar_(std::exchange(other.bar_, nullptr)) {}
    MenuUse& operator=(MenuUse&&) = delete;
    ~MenuUse();
    static std::optional<MenuUse> try_use(const MenuBar& bar);  // none when in use

private:
    struct Unchecked {};
    MenuUse(const MenuBar& bar, Unchecked);
    const MenuBar* bar_;
};

// The window and its hooks share the bar.
using SharedMenu = std::shared_ptr<MenuBar>;

// The entry icon of the Ovrel submenu, with or without the dot at the top left.
std::optional<Icon> ovrel_icon(bool dot);

// Builds the bar for a look; the fonts folder is "fonts" beside look.toml unless given.
engine::Result<SharedMenu> build_menu_bar(const Look& look);
engine::Result<SharedMenu> build_menu_bar(const Look& look,
                                          const std::filesystem::path& fonts_folder);

// The operations below that the window calls (build_view_menu, command_for_id, sync_checks,
// sync_check_item, refresh_font_menu, build_scenario_menu) each hold the bar (MenuUse).

// Fills View from the panel registry.
engine::Result<void> build_view_menu(MenuBar& bar, const panels::PanelRegistry& registry);

// A check entry marked as the command's setting stands in the bar's look copy, appended to the
// submenu and recorded in the check-item list.
engine::Result<void> add_check_item(MenuBar& bar, Entry& submenu, std::string label,
                                    MenuCommand command);
struct ChoiceRow {
    std::string label;
    MenuCommand command;
};
// A submenu of check entries, one per row, appended to `parent`.
engine::Result<void> add_choice_submenu(MenuBar& bar, Entry& parent, std::string title,
                                        std::vector<ChoiceRow> rows);

// What the chosen entry stands for; none for entries without a command and unknown ids.
std::optional<MenuCommand> command_for_id(const MenuBar& bar, std::string_view id);
// The first entry of `first`, else of `second`, whose item has the id.
const CommandItem* find_entry_by_id(const std::vector<CommandItem>& first,
                                    const std::vector<CommandItem>& second, std::string_view id);

// Marks every check entry as the look says; greys "High contrast" in the classic preset.
void sync_checks(MenuBar& bar, const Look& look);
// Marks "Show initiative panel" as the window's flag says.
void sync_check_item(MenuBar& bar, bool on);

// Brings the font entries at the end of Text in line with the fonts folder; nothing changes
// when the listing is the one the entries were made from.
engine::Result<void> refresh_font_menu(MenuBar& bar);

// The refresh before a menu opens: skipped while the bar is taken; an error is printed on
// standard error as "font menu: " and its text.
void refresh_before_open(MenuBar& bar);

}  // namespace app::menu
