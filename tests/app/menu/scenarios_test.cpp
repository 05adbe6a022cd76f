/*
 * Checks how a folder of TOML files becomes the "Testing scenarios" submenu. Each test writes
 * files to a temporary folder, has build_scenario_menu read them into a bar, and compares the
 * submenu as lines of text. A file's meta.menu string, "group / label", decides where its entry
 * goes, and the entry's command leads back to the file's path. Files that do not qualify are left
 * out without failing the build.
 */
#include "app/menu/scenarios.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace menu = app::menu;
using Lines = std::vector<std::string>;

// The text goes between the quotes unescaped, so it must not contain a quote or a backslash. The
// result ends inside the [meta] table, so a key appended by a test belongs to that table.
std::string scenario(const std::string& menu_text) {
    return "[meta]\nmenu = \"" + menu_text + "\"\n";
}

struct Fixture {
    kit::TempDir dir;
    menu::MenuBar bar;
    Fixture() {
        auto built = menu::build_menu_bar(app::Look{}, dir / "fonts");
        if (!built) throw std::runtime_error(built.error());
        bar = std::move(**built);
    }
    // The submenu as lines: entries, "-" for separators, group submenus with their entries
    // indented.
    Lines build(const fs::path& folder) {
        // Each call replaces the submenu's content. path_of reads the same submenu, so it needs a
        // build first.
        if (auto ok = menu::build_scenario_menu(bar, folder); !ok)
            throw std::runtime_error(ok.error());
        Lines out;
        for (const menu::EntryRef& e : bar.testing_scenarios->children) {
            if (e->kind == menu::EntryKind::Separator) {
                out.push_back("-");
                continue;
            }
            out.push_back(e->label + (e->enabled ? "" : " (off)"));
            for (const menu::EntryRef& item : e->children) out.push_back("  " + item->label);
        }
        return out;
    }
    // Goes from the entry's id through its command to the path, the way a chosen entry is
    // resolved. Failures come back as text, so that EXPECT_EQ prints the reason; an index out of
    // range throws from at().
    std::string path_of(const std::string& group, std::size_t index) {
        for (const menu::EntryRef& e : bar.testing_scenarios->children)
            if (e->label == group) {
                const auto command = menu::command_for_id(bar, e->children.at(index)->id);
                if (!command) return "no command";
                return std::get<app::MenuCommand::TestingScenario>(command->value).path.string();
            }
        return "no group";
    }
};

TEST(ScenarioMenu, EmptyOrMissingFolder) {
    Fixture f;
    const Lines none{"Testing scenarios (not part of the game) (off)", "-",
                     "No scenarios in folder (off)"};
    // A missing folder is not an error: it gives the same notice as an empty one.
    EXPECT_EQ(f.build(f.dir / "missing"), none);
    fs::create_directories(f.dir / "empty");
    EXPECT_EQ(f.build(f.dir / "empty"), none);
    // Rebuilt, the bar still holds one submenu, at position 3.
    Lines bar;
    for (const menu::EntryRef& e : f.bar.root->children) bar.push_back(e->label);
    EXPECT_EQ(bar, (Lines{"File", "Look", "View", "Testing scenarios", "Help", "      ",
                          "\u2605 Ovrel page \u2605"}));
    // The heading and the notice, children 0 and 2, are entries with ids but lead to no command.
    EXPECT_FALSE(menu::command_for_id(f.bar, f.bar.testing_scenarios->children[0]->id));
    EXPECT_FALSE(menu::command_for_id(f.bar, f.bar.testing_scenarios->children[2]->id));
}

TEST(ScenarioMenu, WhichFilesAreListed) {
    Fixture f;
    const fs::path d = f.dir / "s";
    fs::create_directories(d);
    // std::filesystem treats a name that is only ".toml" as a stem without an extension.
    kit::write_file(d / ".toml", scenario("G / dot only"));
    kit::write_file(d / "a.tomlx", scenario("G / long extension"));
    fs::create_directories(d / "folder.toml");
    kit::write_file(d / "upper.TOML", scenario("G / upper case"));
    // The separator is a slash with a space on both sides, so this string and the next one have
    // none.
    kit::write_file(d / "b.toml", scenario("G /no slash"));
    kit::write_file(d / "c.toml", scenario("G/no spaces"));
    kit::write_file(d / "d.toml", "[meta]\nmenu = 3\n");
    kit::write_file(d / "e.toml", "menu = \"G / not in meta\"\n");
    kit::write_file(d / "f.toml", "[meta\nmenu = \"G / broken\"\n");
    kit::write_file(d / "g.toml", "[meta]\nmenu = \"G / bad \xff\"\n");
    // Split at the first separator only: the group is "G" and the label "two / parts".
    kit::write_file(d / "h.toml", scenario("G / two / parts"));
    kit::write_file(d / "big.toml", scenario("G / too large") + "# " +
                                        std::string(menu::kMaxScenarioBytes, 'x') + "\n");
    // Fills the file to exactly kMaxScenarioBytes: with n bytes so far, the x's add max - n - 1
    // and the newline the last one. The file is listed, so the limit itself is still allowed.
    kit::write_file(d / "limit.toml", [] {
        std::string text = scenario("G / at the limit") + "# ";
        text += std::string(menu::kMaxScenarioBytes - text.size() - 1, 'x') + "\n";
        return text;
    }());
    EXPECT_EQ(f.build(d), (Lines{"Testing scenarios (not part of the game) (off)", "-", "G",
                                 "  at the limit", "  two / parts", "  upper case"}));
    EXPECT_EQ(f.path_of("G", 2), (d / "upper.TOML").string());
    // Only the three scenario entries count here, not the group or the heading.
    EXPECT_EQ(f.bar.scenario_items.size(), 3u);
}

// Files toml++ cannot take safely never reach it: they are left out, each reported once on
// standard error with its path, and the menu lists the rest.
TEST(ScenarioMenu, HostileFilesAreLeftOutAndReported) {
    Fixture f;
    const fs::path d = f.dir / "s";
    fs::create_directories(d);
    // Builds a table header of 50001 dotted parts, each of which would be one table inside
    // another.
    std::string dotted = "[a";
    for (int i = 0; i < 50000; ++i) dotted += ".a";
    kit::write_file(d / "deep.toml", scenario("G / deep") + dotted + "]\n");
    kit::write_file(d / "wide.toml", scenario("G / wide") + "x = 1 \xC5\xA2\n");
    kit::write_file(d / "fine.toml", scenario("G / fine"));
    // 100 levels of brackets are within the scenario loader's limits, so the menu lists it.
    kit::write_file(d / "nested.toml", scenario("G / nested") + "x = " + std::string(100, '[') +
                                           std::string(100, ']') + "\n");
    testing::internal::CaptureStderr();
    const Lines lines = f.build(d);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, (Lines{"Testing scenarios (not part of the game) (off)", "-", "G", "  fine",
                            "  nested"}));
    const std::string deep = (d / "deep.toml").string() + ": nested too deeply";
    const std::string wide =
        (d / "wide.toml").string() + ": a byte above 0x7F outside strings and comments\n";
    EXPECT_NE(err.find(deep), std::string::npos) << err;
    EXPECT_NE(err.find(wide), std::string::npos) << err;
    // One line per rejected file: two in all, so nothing is reported twice and the listed files
    // cause no output.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
}

TEST(ScenarioMenu, GroupsAndOrder) {
    Fixture f;
    const fs::path d = f.dir / "s";
    fs::create_directories(d);
    // Spaces around group and label are trimmed, so this file lands in the same "beta" group as
    // a.toml, with the same label.
    kit::write_file(d / "z.toml", scenario("  beta  /  Same "));
    kit::write_file(d / "a.toml", scenario("beta / Same"));
    kit::write_file(d / "m.toml", scenario("beta / Other"));
    kit::write_file(d / "c.toml", scenario("Alpha / R&D"));
    kit::write_file(d / "e.toml", scenario(" / "));  // group and label may end up empty
    // Groups are sorted, and so are the labels within each. The empty group comes first and shows
    // as "", its empty label as just the two-space indent.
    EXPECT_EQ(f.build(d), (Lines{"Testing scenarios (not part of the game) (off)", "-", "", "  ",
                                 "Alpha", "  R&&D", "beta", "  Other", "  Same", "  Same"}));
    // Index 0 is "Other", so the two "Same" entries are 1 and 2.
    EXPECT_EQ(f.path_of("beta", 1), (d / "a.toml").string());  // equal labels: by path
    EXPECT_EQ(f.path_of("beta", 2), (d / "z.toml").string());
    EXPECT_EQ(menu::drawn_label(f.bar.testing_scenarios->children[3]->children[0]->label).text,
              "R&D");
}

TEST(ScenarioMenu, ReadScenarioFile) {
    kit::TempDir dir;
    kit::write_file(dir / "x.toml", "text");
    const auto read = menu::read_scenario_file(fs::directory_entry(dir / "x.toml"));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->first, dir / "x.toml");
    // The content comes back as it is: "text" is no valid scenario, but reading does not parse it.
    EXPECT_EQ(read->second, "text");
    EXPECT_FALSE(menu::read_scenario_file(fs::directory_entry(dir / "missing.toml")));

    // Listing a missing folder still gives a listing that can be stepped through; it just has no
    // first entry.
    menu::ScenarioListing none = menu::list_scenario_folder(dir / "missing");
    EXPECT_FALSE(menu::next_scenario_entry(none));
}

}  // namespace
