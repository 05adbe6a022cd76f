/*
 * Forwards the window's requests to the page's components and adapts their results to the types
 * the window uses. The journal member is the state shared by notes being added, notes being loaded
 * and the tab lines. The sheet list is cached for the whole process rather than in the object.
 * Because the methods are virtual, an override of find_source_root also changes which sheets are
 * read.
 */
#include "app/window/page_services.h"

#include <mutex>

#include "app/ovrel/paths.h"
#include "app/ovrel/tabs.h"
#include "app/window/host.h"

namespace app::window {

std::filesystem::path PageServices::find_source_root() {
    return paths::find_source_root();
}

CapturedState PageServices::capture_snapshot(const ks1::scene::Scene& scene,
                                             const bug::BugCache& cache) {
    return bug::capture_snapshot(scene, cache);
}

// The outer optional is empty only in faithful mode, which is different from a failed save: that
// comes back as the inner error with its text. A success moves the folder and the id out of the
// component's result.
std::optional<std::expected<SavedReport, std::string>> PageServices::submit_bug(
    const std::filesystem::path& root, const BugReportInput& input) {
    if (input.faithful) return std::nullopt;
    auto saved = bug::submit(root, input);
    if (!saved) return std::unexpected(std::move(saved.error().text));
    return SavedReport{std::move(saved->folder), std::move(saved->id)};
}

std::expected<void, std::string> PageServices::add_note(const std::filesystem::path& root,
                                                        const std::string& text, bool faithful) {
    return journal::add_note(journal, root, text, faithful);
}

// The page opens only outside faithful mode, so loading is never off here.
std::expected<void, std::string> PageServices::load_notes(const std::filesystem::path& root) {
    return journal::load_notes(journal, root, false);
}

std::expected<std::string, std::string> PageServices::record_test_verdict(
    const std::filesystem::path& root, const TestSheet& sheet, Verdict verdict,
    const std::string& note, const std::string& build, std::uint64_t unix_seconds) {
    return ovrel::record_test_verdict(root, sheet, verdict, note, build, unix_seconds);
}

TabLines PageServices::tab_lines(const ks1::scene::Scene& scene, const WindowApp& app) {
    // The lines are built from the view, the journal and the sheets together. Without panel assets
    // the game data stays at its defaults, so the tabs can still be laid out before any assets are
    // loaded.
    const panels::GameView& view = app.ui_state.view;
    // Only the Test tabs read the sheets.
    const std::vector<TestSheet> list =
        view.page.tab >= ovrel::kTabTest ? sheets() : std::vector<TestSheet>{};
    const ovrel::TabState state = ovrel::view_tab_state(view, &journal, list);
    ovrel::GameData data;
    if (app.panel_assets) data = {app.panel_assets->ground_image, app.panel_assets->items};
    return ovrel::tab_lines(scene, state, data);
}

std::vector<TestSheet> PageServices::sheets() {
    // The source tree's sheets are read once a process; a services object that names another
    // project folder reads that folder's once.
    const std::filesystem::path root = find_source_root();
    // The virtual call and the plain function are compared: when both give the same folder, the
    // shared list is enough.
    if (root == paths::find_source_root()) return tests::atom_sheets();
    static std::mutex lock;
    static std::optional<std::pair<std::filesystem::path, std::vector<TestSheet>>> other;
    const std::scoped_lock hold(lock);
    // There is a single slot keyed by folder, so asking for another folder replaces what it held.
    // The lock covers the lookup, the load and the copy that is returned, so a caller never holds
    // a reference into a slot another thread may replace.
    if (!other || other->first != root) other.emplace(root, ovrel::load_test_sheets(root));
    return other->second;
}

Picture PageServices::render_page_window(std::vector<render::DrawnPanel> drawn,
                                         const ovrel::OvrelWindowLayout& layout,
                                         const SavedFont& font, const Look& look) {
    // The font is changed on a copy, so the caller's look keeps its own text font.
    Look page_look = look;
    page_look.font = font;
    Pixels pixels = ovrel::render_page_window(std::move(drawn), layout, page_look);
    // No pixels gives a picture of 0 by 0 rather than the layout's size; redraw_panel_window takes
    // that as nothing to present.
    if (pixels.empty()) return {};
    return {static_cast<std::uint32_t>(layout.buffer_width),
            static_cast<std::uint32_t>(layout.buffer_height), std::move(pixels)};
}

void PageServices::publish_seen_map(std::optional<ks1::prompts::GroundSummary> summary) {
    ovrel::publish_seen_map(std::move(summary));
}

void PageServices::publish_scenario_error(const std::optional<std::string>& text) {
    ovrel::publish_scenario_error(text);
}

}  // namespace app::window
