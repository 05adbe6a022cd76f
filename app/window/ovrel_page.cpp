/*
 * Carries out page events on the window's state. page_event is the way in, and page_command feeds
 * it numbered commands. A submit on the Bug or Journal tab first saves through page_services, then
 * every event is offered to the Test tab handler, and what that leaves is applied to PageState.
 * The scroll is clamped afterwards against the lines of the tab that is then current. Results and
 * errors reach the user through page.status, which on a Test tab also holds the note being typed.
 */
#include "app/window/ovrel_page.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <string>

#include "app/ovrel/png.h"
#include "app/window/host.h"
#include "app/window/page_services.h"
#include "engine/io/files.h"
#include "ks1/build_info.h"

namespace app::window {

namespace pe = ovrel::page_event;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;

namespace {

// The window capture beside a saved report; a picture of another size, or a failed write,
// leaves none.
void write_window_capture(const WindowApp& app, const std::filesystem::path& folder) {
    // The picture must match the current main area exactly, or the encoder would read rows of the
    // wrong length. The product is taken in size_t so that two 32-bit sides do not wrap.
    const auto area = main_area(app);
    if (!area) return;
    const auto [w, h] = *area;
    if (w == 0 || h == 0 || app.window_picture.size() != std::size_t{w} * h) return;
    const auto bytes = png::encode_rgb(w, h, app.window_picture);
    if (!bytes) return;
    (void)engine::files::write_path(folder / "window.png", *bytes);
}

// Saves the typed text as a report and has three outcomes. An empty optional changes nothing, an
// error goes to the status line and keeps the text for another try, and a success clears the text.
// Without a game scene a blank Picture scene stands in, so the report always has a scene to point
// to.
void submit_bug(WindowApp& app, const std::filesystem::path& root) {
    ovrel::PageState& page = app.ui_state.view.page;
    const Scene blank{ScreenKind::Picture};
    const Scene& scene = app.game_scene ? *app.game_scene : blank;
    BugReportInput input;
    input.description = page.bug_text;
    // Only the two named kinds pass through; any other value is saved as a bug.
    input.kind = page.kind == ovrel::kKindQol || page.kind == ovrel::kKindQuestion
                     ? page.kind
                     : ovrel::kKindBug;
    input.screen = app.kept_frame;
    input.scene = &scene;
    input.capture = app.page_services->capture_snapshot(scene, app.bug_cache);
    input.journal = &app.page_services->journal;
    input.look = &app.look;
    input.faithful = app.faithful;
    auto saved = app.page_services->submit_bug(root, input);
    if (!saved) return;
    if (!*saved) {
        page.status = "Report: " + saved->error();
        return;
    }
    // Written only after the report is saved, since the folder comes from the result. A missing
    // capture does not turn the report into a failure.
    write_window_capture(app, (*saved)->folder);
    // The folder is shown with each "/" as a backslash.
    std::string shown = (*saved)->folder.string();
    std::replace(shown.begin(), shown.end(), '/', '\\');
    page.status = "Saved to " + shown;
    // This moves the report out of saved, so it has to follow the last use of its folder.
    app.last_report = std::move(**saved);
    page.bug_text.clear();
}

// The note text is cleared only on success; after an error it stays in the field for another try.
void submit_note(WindowApp& app, const std::filesystem::path& root) {
    ovrel::PageState& page = app.ui_state.view.page;
    if (auto r = app.page_services->add_note(root, page.note_text, app.faithful); !r) {
        page.status = "Note: " + r.error();
        return;
    }
    page.status = "Note saved";
    page.note_text.clear();
}

// A clock set before 1970 gives 0, where a plain cast of the negative count would wrap to a huge
// number.
std::uint64_t unix_seconds() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

// Records a verdict for the sheet behind the current Test tab: the first Test tab is sheet 0, the
// next sheet 1. The caller must have checked that the tab is at least kTabTest, or the subtraction
// has no meaning. A tab beyond the sheet list only sets the status line.
void record_verdict(WindowApp& app, Verdict verdict) {
    ovrel::PageState& page = app.ui_state.view.page;
    const std::vector<TestSheet> sheets = app.page_services->sheets();
    const std::size_t n = page.tab - ovrel::kTabTest;
    if (n >= sheets.size()) {
        page.status = "Test: no sheet to record";
        return;
    }
    // The status line holds the note being typed, unless it still shows an earlier result.
    const bool earlier = page.status.starts_with("Recorded ") || page.status.starts_with("Test: ");
    const std::string note = earlier ? std::string() : page.status;
    auto r = app.page_services->record_test_verdict(app.page_services->find_source_root(),
                                                    sheets[n], verdict, note,
                                                    std::string(ks1::kBuildId), unix_seconds());
    // The success message begins with "Recorded " and the failure with "Test: ", the two prefixes
    // tested above, so neither is taken for a note at the next verdict.
    page.status = r ? *r : "Test: " + r.error();
}

// The last character of a UTF-8 text: its continuation bytes, then its lead byte.
void drop_last_char(std::string& text) {
    // For "a" followed by the bytes C3 A9, the loop drops A9 and stops at C3, whose top two bits
    // are not 10; the last pop then removes C3 and leaves "a". The size test keeps one byte for
    // that pop, and empty text stays empty.
    while (text.size() > 1 && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
    if (!text.empty()) text.pop_back();
}

// The Test tab's own events; false for those that go on as on any other tab.
bool test_tab_event(WindowApp& app, const ovrel::PageEvent& event) {
    ovrel::PageState& page = app.ui_state.view.page;
    if (page.tab < ovrel::kTabTest || !page.shown) return false;
    if (std::holds_alternative<pe::Backspace>(event)) {
        // The note lives in the status line here, so Backspace edits that line and the event never
        // reaches apply_page_event.
        drop_last_char(page.status);
        request_redraw(app);
        return true;
    }
    if (std::holds_alternative<pe::Submit>(event)) {
        record_verdict(app, Verdict::Pass);
    } else if (const auto* k = std::get_if<pe::SelectKind>(&event)) {
        // On a Test tab the kind choice serves as the verdict: 1 fails the sheet and every other
        // value passes it, as a submit does.
        record_verdict(app, k->kind == 1 ? Verdict::Fail : Verdict::Pass);
    } else {
        return false;
    }
    app.redraw_wanted = true;
    request_redraw(app);
    return true;
}

}  // namespace

// With 30 lines of which 10 show, the largest scroll is 21, one more than the 20 that brings the
// last line into view. When everything fits the answer is 0, and that early return also keeps the
// unsigned subtraction from wrapping.
std::uint64_t clamp_page_scroll(std::uint64_t scroll, std::uint64_t lines, std::uint64_t visible) {
    if (visible >= lines) return 0;
    return std::min(scroll, lines - visible + 1);
}

std::int32_t log_scroll(std::int32_t lines) {
    // The negation of this one value does not fit in 32 bits, and signed overflow is undefined
    // behaviour.
    if (lines == std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::max();
    return -lines;
}

// The order matters: saving reads the text fields before the event is applied, and the scroll is
// clamped after it. A submit on the Bug or Journal tab is also passed on to apply_page_event once
// the saving is done.
void page_event(WindowApp& app, const ovrel::PageEvent& given) {
    if (app.faithful) return;
    ovrel::PageState& page = app.ui_state.view.page;
    ovrel::PageEvent event = given;
    // The tab is the one shown before the event. The new Scroll is built from s before the
    // assignment replaces the value s points into.
    if (const auto* s = std::get_if<pe::Scroll>(&event); s && page.tab == ovrel::kTabLog)
        event = pe::Scroll{log_scroll(s->lines)};
    if (std::holds_alternative<pe::Submit>(event)) {
        if (page.tab == ovrel::kTabBug) submit_bug(app, app.page_services->find_source_root());
        if (page.tab == ovrel::kTabJournal) submit_note(app, app.page_services->find_source_root());
    }
    if (test_tab_event(app, event)) return;

    // Remembered before the event is applied, so that the opening steps below run only on the
    // change from hidden to shown.
    const bool was_shown = page.shown;
    ovrel::apply_page_event(page, event);
    const Scene blank{ScreenKind::Picture};
    const Scene& scene = app.ui_scene ? *app.ui_scene : blank;
    // Counted after the event, because a tab change brings a different number of lines.
    const TabLines lines = app.page_services->tab_lines(scene, app);
    page.scroll = clamp_page_scroll(page.scroll, lines.lines.size(), lines.shown);

    if (!was_shown && page.shown) {
        const auto it = std::ranges::find(app.registry.entries, std::string_view("Ovrel"),
                                          &panels::PanelEntry::name);
        // Window id 0 is a placeholder that panel_window_index never matches; open_window replaces
        // it with the real id and source size.
        if (it != app.registry.entries.end())
            it->placement = panels::InWindow{0, kPageWindowWidth, kPageWindowHeight};
        if (auto r = app.page_services->load_notes(app.page_services->find_source_root()); !r)
            page.status = "Notes: " + r.error();
    }
    app.redraw_wanted = true;
    request_redraw(app);
}

}  // namespace app::window

namespace app::ovrel {

// Command numbers 1 to 7 each build one page event, and an unknown number does nothing. Tab and
// kind choices read command.argument, while typed characters and scroll amounts read
// command.value.
void page_command(window::WindowApp& app, const window::ui::PageCommand& command) {
    namespace pe = page_event;
    switch (command.command) {
        case 1:
            return window::page_event(app, pe::Hide{});
        case 2:
            return window::page_event(app, pe::SelectTab{command.argument});
        case 3:
            return window::page_event(app, pe::SelectKind{command.argument});
        case 4:
            return window::page_event(app, pe::Type{static_cast<char32_t>(command.value)});
        case 5:
            return window::page_event(app, pe::Backspace{});
        case 6:
            return window::page_event(app, pe::Submit{});
        case 7:
            return window::page_event(app, pe::Scroll{command.value});
        default:
            return;
    }
}

}  // namespace app::ovrel
