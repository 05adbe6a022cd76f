/*
 * Reads the scenario files of a folder and hangs them, grouped and sorted, into the menu bar as
 * one submenu. A lazy listing passes over files that are unsuitable, the menu text of each
 * remaining file gives its group and label, and the submenu is finished before the bar is touched.
 * The bar then gets the submenu and, beside it, a list that ties the chosen entry back to its
 * path. The bar is held from start to end, so the build must not run inside another operation on
 * it.
 */
#include "app/menu/scenarios.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string_view>
#include <system_error>
#include <vector>

#include <toml++/toml.h>

#include "app/look/toml_read.h"
#include "engine/core/utf8.h"

namespace app::menu {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kHeading = "Testing scenarios (not part of the game)";
constexpr std::string_view kNone = "No scenarios in folder";
constexpr std::size_t kScenarioPosition = 3;

bool has_toml_extension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // A dot at position 0 means the name is nothing but an extension, so ".toml" is refused. The
    // last dot counts: "a.b.TOML" passes.
    if (dot == std::string::npos || dot == 0 || name.size() - dot - 1 != 4) return false;
    std::string ext = name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return ext == "toml";
}

std::string_view trim(std::string_view text) {
    constexpr std::string_view kSpace = " \t\n\r\f\v";
    const std::size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // The last position is inclusive, hence the + 1; it exists because a character that is not a
    // space was found above.
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// (group, label) from the file's meta.menu, split at the first " / "; none when it lacks one.
// A file that is not TOML the guarded reader takes is reported on standard error.
std::optional<std::pair<std::string, std::string>> menu_text(const fs::path& path,
                                                             const std::string& text) {
    auto parsed = toml_read::parse(text, path.string(), toml_read::kScenarioLimits);
    if (!parsed) {
        std::fprintf(stderr, "%s\n", parsed.error().text.c_str());
        return std::nullopt;
    }
    const toml::table& document = *parsed;
    const toml::table* meta = document["meta"].as_table();
    if (!meta) return std::nullopt;
    const toml::value<std::string>* menu = (*meta)["menu"].as_string();
    if (!menu) return std::nullopt;
    const std::string_view value = menu->get();
    // The first separator splits, so "Combat / Boarding / Night" gives the group "Combat" and the
    // label "Boarding / Night". The 3 below is the separator's length.
    const std::size_t split = value.find(" / ");
    if (split == std::string_view::npos) return std::nullopt;
    return std::pair{std::string(trim(value.substr(0, split))),
                     std::string(trim(value.substr(split + 3)))};
}

}  // namespace

std::optional<std::pair<fs::path, std::string>> read_scenario_file(
    const fs::directory_entry& entry) {
    std::error_code error;
    if (!entry.is_regular_file(error) || error) return std::nullopt;
    const std::string name = entry.path().filename().string();
    if (!has_toml_extension(name)) return std::nullopt;
    std::ifstream in(entry.path(), std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit is asked for: a file that fills the buffer is too large, and
    // the rest of it need not be read.
    std::string text(kMaxScenarioBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets eofbit and failbit, which is the normal case here. Only
    // badbit means a failed read.
    if (in.bad()) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxScenarioBytes) return std::nullopt;
    // Lossy decoding replaces invalid sequences, so a difference from the input shows that the
    // text was not UTF-8.
    if (engine::utf8::lossy(text) != text) return std::nullopt;
    return std::pair{entry.path(), std::move(text)};
}

ScenarioListing list_scenario_folder(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    if (error) return {};
    return {std::move(entries)};
}

std::optional<std::pair<fs::path, std::string>> next_scenario_entry(ScenarioListing& listing) {
    if (!listing.entries) return std::nullopt;
    fs::directory_iterator& it = *listing.entries;
    while (it != fs::directory_iterator()) {
        // Copied before the step, because advancing the iterator invalidates what it refers to.
        const fs::directory_entry entry = *it;
        std::error_code error;
        it.increment(error);
        // After a failed step the iterator becomes the end: the entry copied above is still tried,
        // then the listing is over.
        if (error) it = fs::directory_iterator();  // an entry that cannot be read ends nothing
        if (auto found = read_scenario_file(entry)) return found;
    }
    return std::nullopt;
}

engine::Result<void> build_scenario_menu(MenuBar& bar, const fs::path& folder) {
    const MenuUse use(bar);
    EntryRef submenu = make_submenu("Testing scenarios");
    if (auto ok = append(*submenu, make_plain(std::string(kHeading), generate_id(), false)); !ok)
        return ok;
    if (auto ok = append(*submenu, make_separator()); !ok) return ok;

    // The map puts the groups in byte order of their names, whatever order the folder lists its
    // files in.
    std::map<std::string, std::vector<std::pair<std::string, fs::path>>> groups;
    ScenarioListing listing = list_scenario_folder(folder);
    while (auto file = next_scenario_entry(listing)) {
        auto text = menu_text(file->first, file->second);
        if (!text) continue;
        groups[text->first].emplace_back(std::move(text->second), std::move(file->first));
    }

    std::vector<ScenarioItem> items;
    if (groups.empty()) {
        if (auto ok = append(*submenu, make_plain(std::string(kNone), generate_id(), false)); !ok)
            return ok;
    }
    for (auto& [group, entries] : groups) {
        std::sort(entries.begin(), entries.end());  // by label bytes, then path by components
        EntryRef group_menu = make_submenu(escape_ampersands(group));
        for (auto& [label, path] : entries) {
            EntryRef item = make_plain(escape_ampersands(label));
            if (auto ok = append(*group_menu, item); !ok) return ok;
            // Collected locally, so a failure while the submenu is being built leaves the bar's
            // list and tree as they were.
            items.push_back({std::move(item), std::move(path)});
        }
        if (auto ok = append(*submenu, std::move(group_menu)); !ok) return ok;
    }

    // A second build replaces the first rather than adding a second submenu.
    if (bar.testing_scenarios) {
        // The old submenu is found by identity among the root's children. Its scenario items go
        // with it, or their ids would still lead to paths that no menu shows.
        if (auto ok = remove(*bar.root, *bar.testing_scenarios); !ok) return ok;
        bar.scenario_items.clear();
        bar.testing_scenarios.reset();
    }
    // A bar with fewer than three entries gets the submenu at its end, since insert refuses a
    // position past it.
    const std::size_t position = std::min(kScenarioPosition, bar.root->children.size());
    // The handle is copied here because the bar keeps a second one for the next rebuild.
    if (auto ok = insert(*bar.root, position, submenu); !ok) return ok;
    bar.testing_scenarios = std::move(submenu);
    for (ScenarioItem& item : items) bar.scenario_items.push_back(std::move(item));
    return {};
}

}  // namespace app::menu
