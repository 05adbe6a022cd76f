#pragma once

// The "Testing scenarios" submenu: the scenario files of a folder, grouped as the menu text of
// each file's meta table says. Choosing an entry yields TestingScenario with the file's path.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "app/menu/menu_bar.h"
#include "engine/core/result.h"

namespace app::menu {

// The scenario loader's limit: larger files are not listed.
inline constexpr std::uintmax_t kMaxScenarioBytes = 1024 * 1024;

// Builds the submenu from the folder and puts it into the bar at position 3 (before Help),
// in place of the one built before, if any. A folder that cannot be listed lists nothing.
engine::Result<void> build_scenario_menu(MenuBar& bar, const std::filesystem::path& folder);

// A folder listing that may be absent (the folder could not be listed).
struct ScenarioListing {
    std::optional<std::filesystem::directory_iterator> entries;
};
ScenarioListing list_scenario_folder(const std::filesystem::path& folder);

// The next (path, text) of the listing that read_scenario_file accepts; none at the end.
std::optional<std::pair<std::filesystem::path, std::string>> next_scenario_entry(
    ScenarioListing& listing);

// (path, text) for a regular file named "<name>.toml" (the extension in any case, the name not
// empty) holding at most 1 MiB of UTF-8 text; none otherwise.
std::optional<std::pair<std::filesystem::path, std::string>> read_scenario_file(
    const std::filesystem::directory_entry& entry);

}  // namespace app::menu
