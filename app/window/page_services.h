#pragma once

// What the window asks of the Ovrel page's own components: bug reports, journal notes, test
// verdicts and sheets, the page's lines and picture, the source tree, and the slots the page
// reads. The window holds one `PageServices`, whose members call those components; tests
// override them to record the calls.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/look/look.h"
#include "app/ovrel/bug_report.h"
#include "app/ovrel/journal.h"
#include "app/ovrel/page_render.h"
#include "app/ovrel/page_state.h"
#include "app/ovrel/tabs.h"
#include "app/ovrel/test_sheets.h"
#include "app/panels/registry.h"
#include "app/panels/render.h"
#include "app/pipeline/screen.h"
#include "ks1/play/prompts.h"
#include "ks1/ui/scene.h"

namespace app::window {

struct WindowApp;

using CapturedState = bug::BugCapture;

// Everything a bug report is written from; faithful mode makes none.
struct BugReportInput : bug::BugInput {
    bool faithful = false;
};

// A saved report: its id and the folder its files went into.
struct SavedReport {
    std::filesystem::path folder;
    std::string id;
};

using TestSheet = ovrel::TestSheet;
using Verdict = ovrel::Verdict;

// The current tab's lines and how many of them the page shows at once.
using TabLines = ovrel::TabLines;

// A picture of width x height pixels, row by row; empty when nothing was drawn.
struct Picture {
    std::uint32_t width = 0, height = 0;
    Pixels pixels;
};

class PageServices {
public:
    virtual ~PageServices() = default;

    // The story journal the page shows: unlocked by every scene, its notes loaded and added here.
    journal::Journal journal;

    // The folder of the project's source tree; empty when none was found.
    virtual std::filesystem::path find_source_root();
    virtual CapturedState capture_snapshot(const ks1::scene::Scene& scene,
                                           const bug::BugCache& cache);
    // Writes the report under the source root; none in faithful mode.
    virtual std::optional<std::expected<SavedReport, std::string>> submit_bug(
        const std::filesystem::path& root, const BugReportInput& input);
    virtual std::expected<void, std::string> add_note(const std::filesystem::path& root,
                                                      const std::string& text, bool faithful);
    virtual std::expected<void, std::string> load_notes(const std::filesystem::path& root);
    // Appends the verdict rows; the message begins with "Recorded ".
    virtual std::expected<std::string, std::string> record_test_verdict(
        const std::filesystem::path& root, const TestSheet& sheet, Verdict verdict,
        const std::string& note, const std::string& build, std::uint64_t unix_seconds);
    virtual TabLines tab_lines(const ks1::scene::Scene& scene, const WindowApp& app);
    // The process-wide list of test sheets of the source root, read once under its lock.
    virtual std::vector<TestSheet> sheets();
    // Draws the page's panels into the layout's buffer, the look's font replaced by `font`.
    virtual Picture render_page_window(std::vector<render::DrawnPanel> drawn,
                                       const ovrel::OvrelWindowLayout& layout,
                                       const SavedFont& font, const Look& look);
    // The slots the page's Map tab and scenario line read.
    virtual void publish_seen_map(std::optional<ks1::prompts::GroundSummary> summary);
    virtual void publish_scenario_error(const std::optional<std::string>& text);
};

}  // namespace app::window
