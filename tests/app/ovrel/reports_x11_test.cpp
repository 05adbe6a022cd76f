// Bug reports and test verdicts from real X keys in the real window under Xvfb: F12 opens the
// page on its Bug tab, a typed description and Enter save a report folder and its index line;
// on the Test tab a typed note and Shift+Enter record a FAIL, Enter a PASS.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "app/window/host.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/x11.h"

namespace {

namespace fs = std::filesystem;

// The real components with a temporary project folder.
struct InFolder : app::window::PageServices {
    // Must be set before a report or verdict is saved, as find_source_root hands it out unchanged.
    fs::path root;
    fs::path find_source_root() override { return root; }
};

class ReportsX11 : public kit::WindowX11Test {};

// A missing file reads as empty, so it shows up as a failed comparison on its contents.
std::string bytes_of(const fs::path& p) {
    return fs::exists(p) ? kit::read_file(p) : std::string();
}

TEST_F(ReportsX11, BugReportAndVerdictsFromRealKeys) {
    const fs::path project = dir / "project";
    // Only the sheets' folder is made here; the folders for bug reports and docs must come from
    // the code under test.
    fs::create_directories(project / "data/tests/atoms");
    // The id T1 and the title "T1 Door" from this heading come back in the status line and the
    // table rows checked below.
    kit::write_file(project / "data/tests/atoms/t1.md",
                    "# T1 Door\nACTIONS:\n 1. open it\nEVALUATE:\n - it opens\n");
    // Each step that can time out returns its own code, so r.code names the step that failed; the
    // printed lines are compared as one text at the end.
    const kit::ChildRun r = in_child([&] {
        auto host = open(dir / "look.toml", 0, false);
        auto& app = host->app;
        const auto& page = app.ui_state.view.page;
        auto services = std::make_shared<InFolder>();
        services->root = project;
        // Replaced before the page opens, so that the keys below write into the temporary project.
        app.page_services = services;
        ks1::scene::Scene ground{ks1::scene::ScreenKind::Ground};
        const std::string window = open_page(*host, ground);
        if (window.empty()) return 3;
        std::printf("tab %d\n", page.tab);

        xdo("type --window " + window + " 'door stuck'");
        // Waiting for the whole text before pressing Return tells a typing failure (5) from a
        // saving failure (6).
        if (!until(*host, [&] { return page.bug_text == "door stuck"; })) return 5;
        xdo("key --window " + window + " Return");
        if (!until(*host, [&] { return page.status.starts_with("Saved to "); })) return 6;
        // The status shows the folder with backslashes.
        std::string shown = page.status.substr(9);
        // "Saved to " is nine characters long, so the rest of the status is the path alone.
        std::replace(shown.begin(), shown.end(), '\\', '/');
        const fs::path folder = shown;
        std::printf("under the project %d, description emptied %d\n",
                    folder.parent_path() == project / "acceptance/local/bugs",
                    page.bug_text.empty());
        const std::string screen = bytes_of(folder / "screen.png");
        const kit::Picture shot = kit::read_png(engine::Bytes(screen.begin(), screen.end()));
        std::printf("screen.png %ux%u\n", shot.width, shot.height);
        const std::string whole = bytes_of(folder / "window.png");
        const kit::Picture w = kit::read_png(engine::Bytes(whole.begin(), whole.end()));
        // The area may be absent, in which case the line below prints 0 and the comparison of the
        // output fails.
        const auto area = app::window::main_area(app);
        std::printf("window.png of the window's size %d\n",
                    area && w.width == area->first && w.height == area->second);
        std::printf("bundle %d BUGS.md #1 %d\n", fs::exists(folder / "bundle.json"),
                    bytes_of(project / "docs/BUGS.md").starts_with("#1 "));

        // Bug, Journal, Log, Characters, Map, then Test.
        for (int i = 0; i < 5; ++i) {
            // Tab numbers do not follow the strip's order: the five steps go from 0 through 2, 9,
            // 4 and 3 to 16. Waiting for each change keeps one press to one step.
            const std::uint8_t before = page.tab;
            xdo("key --window " + window + " Tab");
            if (!until(*host, [&] { return page.tab != before; })) return 7;
        }
        std::printf("tab %d\n", page.tab);
        xdo("type --window " + window + " 'jams'");
        // On the Test tab the typed note appears in the status, not in bug_text.
        if (!until(*host, [&] { return page.status == "jams"; })) return 8;
        xdo("key --window " + window + " shift+Return");
        if (!until(*host, [&] { return page.status.starts_with("Recorded "); })) return 9;
        std::printf("[%s]\n", page.status.c_str());
        xdo("key --window " + window + " Return");
        // The status still begins with "Recorded " from the FAIL, so waiting for that alone would
        // succeed at once; the word PASS proves that the second key was handled.
        if (!until(*host, [&] { return page.status.starts_with("Recorded PASS"); })) return 10;
        std::printf("[%s]\n", page.status.c_str());
        std::fflush(stdout);
        return 0;
    });
    // Stops here on failure, since the files read below exist only if the child got through its
    // steps.
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              "tab 0\n"
              "under the project 1, description emptied 1\n"
              "screen.png 320x200\n"
              "window.png of the window's size 1\n"
              "bundle 1 BUGS.md #1 1\n"
              "tab 16\n"
              "[Recorded FAIL for T1 in data/tests/ATOMS.md and FAILED.md]\n"
              "[Recorded PASS for T1 in data/tests/ATOMS.md]\n")
        << r.err;
    const std::string atoms = bytes_of(project / "data/tests/ATOMS.md");
    EXPECT_NE(atoms.find("| T1 | FAIL | "), std::string::npos) << atoms;
    // The searched text spans the line break, so it also proves that the PASS row comes directly
    // after the FAIL row, with the first row kept.
    EXPECT_NE(atoms.find(" | dc04ab2827cc | - | jams |\n| T1 | PASS | "), std::string::npos)
        << atoms;
    const std::string failed = bytes_of(project / "data/tests/FAILED.md");
    EXPECT_NE(failed.find(" | T1 Door | jams | - | dc04ab2827cc |\n"), std::string::npos) << failed;
}

}  // namespace
