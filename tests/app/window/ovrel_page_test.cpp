// The Ovrel page's events in the window: reports, notes and verdicts through recording stand-ins
// for the page's components, the scroll, the page's own window; on hosts of SDL's dummy driver.

#include "app/window/ovrel_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>

#include "app/window/host.h"
#include "app/window/page_services.h"
#include "tests/app/window/recording_page_services.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

// A folder as the page shows it: each "/" a backslash.
std::string backslashed(std::string path) {
    // The page prints folders with backslashes, so a path from std::filesystem must pass through
    // here before it is compared with a status line; "a/b" becomes "a\b" and nothing else changes.
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

namespace fs = std::filesystem;
namespace pe = app::ovrel::page_event;
using Recording = kit::RecordingPageServices;

// Runs body on a window host in a child process and hands back its exit code, stdout and stderr.
// The recording services are put in place before body runs, so each event it sends reaches them.
// The tests print what they see and compare the text in the parent, where a failed expectation can
// still be reported.
template <typename F>
kit::ChildRun on_host(const kit::TempDir& dir, bool faithful, F body) {
    return kit::run_headless_window_child([&] {
        auto made = app::window::run_gui_at(dir / "look.toml", 0, false, faithful, false);
        // Exit code 9 marks a host that could not be made, which sets it apart from a wrong
        // printout when the parent checks r.code.
        if (!made) return 9;
        auto fake = std::make_shared<Recording>();
        (*made)->app.page_services = fake;
        body(**made, *fake);
        std::fflush(stdout);
        return 0;
    });
}

TEST(OvrelPageScroll, ClampAndLogDirection) {
    struct Case {
        std::uint64_t scroll, lines, visible, out;
    };
    // The largest scroll is lines - visible + 1: 100 over 30 lines with 10 visible gives 21. That
    // formula would allow 1 for 10 lines in 10 rows, yet a text that fits stays at 0, which the
    // third case pins down.
    for (const Case& c : {Case{5, 30, 10, 5}, Case{100, 30, 10, 21}, Case{4, 10, 10, 0},
                          Case{4, 3, 10, 0}, Case{0, 0, 0, 0}})
        EXPECT_EQ(app::window::clamp_page_scroll(c.scroll, c.lines, c.visible), c.out)
            << c.scroll << " " << c.lines << " " << c.visible;
    EXPECT_EQ(app::window::log_scroll(3), -3);
    EXPECT_EQ(app::window::log_scroll(-10), 10);
    // The smallest 32-bit value has no positive counterpart, so plain negation would overflow; the
    // result is held at the largest value, 2147483647.
    EXPECT_EQ(app::window::log_scroll(std::numeric_limits<std::int32_t>::min()),
              std::numeric_limits<std::int32_t>::max());
}

// The Test tabs: the status line is the note, an earlier result counts as none.
TEST(OvrelPage, TestTabVerdicts) {
    kit::TempDir dir;
    const kit::ChildRun r = on_host(dir, false, [](app::window::WindowHost& host, Recording& fake) {
        auto& app = host.app;
        auto& page = app.ui_state.view.page;
        // The Test tabs give events their special meaning just while the page is shown; the last
        // step of this test clears the flag to prove it.
        page.shown = true;
        struct Step {
            std::uint8_t tab;
            std::string status;
            app::ovrel::PageEvent event;
        };
        // Submit and SelectKind{0} record PASS and SelectKind{1} records FAIL. Tabs 16 and 17
        // stand for sheet0 and sheet1; tab 18 has no sheet behind it, so both of its events end in
        // an error without a verdict call.
        const Step steps[] = {
            {16, "looks right", pe::Submit{}},
            {16, "", pe::Submit{}},  // keeps the status the first one left
            {17, "Test: old error", pe::SelectKind{1}},
            {17, "fine", pe::SelectKind{0}},
            {18, "a note", pe::Submit{}},
            {18, "a note", pe::SelectKind{1}},
        };
        for (const Step& s : steps) {
            page.tab = s.tab;
            // Only an empty status on tab 16 is left alone. The second step therefore starts with
            // "Recorded PASS for sheet0" from the first and must send an empty note, not that
            // text; "Test: old error" in the third step is dropped the same way.
            if (!s.status.empty() || s.tab != 16) page.status = s.status;
            // Cleared before each event so that the printed line holds the calls of that event
            // alone.
            fake.log.clear();
            app::window::page_event(app, s.event);
            // The kind is printed to show that SelectKind on a Test tab is a verdict and leaves
            // the report kind at 0.
            std::printf("tab %d: %s-> [%s] kind %d\n", s.tab, fake.log.c_str(), page.status.c_str(),
                        page.kind);
        }
        page.tab = 16;
        // The last letter takes two bytes in UTF-8. Backspace has to remove both, leaving "caf";
        // dropping one byte would leave broken text in the status.
        page.status = "caf\xc3\xa9";
        app::window::page_event(app, pe::Backspace{});
        std::printf("backspace [%s]\n", page.status.c_str());
        // A component's error lands in the status behind "Test: ", the same prefix that keeps an
        // old error from being sent as a note later.
        fake.fail = "ATOMS.md: read-only";
        page.status = "x";
        app::window::page_event(app, pe::Submit{});
        std::printf("failing [%s]\n", page.status.c_str());
        // While the page is hidden a Test tab's events are ordinary ones.
        fake.fail.reset();
        fake.log.clear();
        // With the page hidden, SelectKind{1} changes the kind to 1, makes no call and leaves the
        // status "x" as it was.
        page.shown = false;
        page.status = "x";
        app::window::page_event(app, pe::SelectKind{1});
        std::printf("hidden: [%s] [%s] kind %d\n", fake.log.c_str(), page.status.c_str(),
                    page.kind);
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "tab 16: verdict PASS sheet0 [looks right] dc04ab2827cc now; "
              "-> [Recorded PASS for sheet0] kind 0\n"
              "tab 16: verdict PASS sheet0 [] dc04ab2827cc now; -> [Recorded PASS for sheet0] "
              "kind 0\n"
              "tab 17: verdict FAIL sheet1 [] dc04ab2827cc now; -> [Recorded FAIL for sheet1] "
              "kind 0\n"
              "tab 17: verdict PASS sheet1 [fine] dc04ab2827cc now; -> [Recorded PASS for "
              "sheet1] kind 0\n"
              "tab 18: -> [Test: no sheet to record] kind 0\n"
              "tab 18: -> [Test: no sheet to record] kind 0\n"
              "backspace [caf]\n"
              "failing [Test: ATOMS.md: read-only]\n"
              "hidden: [] [x] kind 1\n")
        << r.err;
}

bool is_png(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    // A missing file or one shorter than 8 bytes puts the stream in a failed state, so the stream
    // is tested along with the signature.
    return in && head == "\x89PNG\r\n\x1a\n";
}

// Bug reports and notes: errors in the status line, a saved report with its window capture.
TEST(OvrelPage, ReportsAndNotes) {
    kit::TempDir dir;
    const fs::path folder = dir / "acceptance/local/bugs/b1";
    // Made before the child starts, because the capture window.png is written into this folder and
    // the fake only names it as the place of the saved report.
    fs::create_directories(folder);
    const kit::ChildRun r =
        on_host(dir, false, [&](app::window::WindowHost& host, Recording& fake) {
            auto& app = host.app;
            auto& page = app.ui_state.view.page;
            fake.report_folder = folder;
            app::window::pump_events(host, 0);  // the window picture for the window's size
            app::window::page_event(app, pe::Show{});
            // The hash given here must come back in each logged bug call as "hash s:0123", which
            // shows that the probe travels with the report.
            app.bug_cache.probe = ks1::prompts::StateProbe{"s:0123", std::nullopt, std::nullopt, 0};
            fake.log.clear();
            // The empty text still goes to the component, as the logged call shows; the refusal
            // appears in the status behind "Report: " and the page stays open.
            app::window::page_event(app, pe::Submit{});
            std::printf("%s-> [%s] shown %d\n", fake.log.c_str(), page.status.c_str(), page.shown);
            page.bug_text = "it broke";
            // A kind of 7 is reported as kind 0, while the 2 set further down goes through
            // unchanged.
            page.kind = 7;
            fake.log.clear();
            app::window::page_event(app, pe::Submit{});
            // The folder lies under a temporary path that differs between runs, so a matching
            // status is printed as "saved" and any other one in full. A saved report also empties
            // the text and is kept in last_report.
            std::printf(
                "%s-> [%s] bug [%s] kept %d png %d\n", fake.log.c_str(),
                page.status == "Saved to " + backslashed(folder.string()) ? "saved"
                                                                          : page.status.c_str(),
                page.bug_text.c_str(), app.last_report.has_value(), is_png(folder / "window.png"));
            // A picture of another size leaves no capture.
            fs::remove(folder / "window.png");
            // One element short, the picture no longer fits the window's size. The report is still
            // made, but without window.png; the earlier capture was removed first because the fake
            // names the same folder again.
            app.window_picture.pop_back();
            page.bug_text = "again";
            page.kind = 2;
            fake.log.clear();
            app::window::page_event(app, pe::Submit{});
            std::printf("%s-> png %d\n", fake.log.c_str(), fs::exists(folder / "window.png"));
            // After a failed save the text "third" must still be in the field, so that the user
            // can submit it again.
            fake.fail = "disk full";
            page.bug_text = "third";
            app::window::page_event(app, pe::Submit{});
            std::printf("[%s] bug [%s]\n", page.status.c_str(), page.bug_text.c_str());

            // On tab 2 Submit sends the note text instead of the bug text. Errors get the prefix
            // "Note: ", and a saved note empties its field just as a saved report does.
            page.tab = 2;
            fake.log.clear();
            app::window::page_event(app, pe::Submit{});
            std::printf("%s-> [%s]\n", fake.log.c_str(), page.status.c_str());
            page.note_text = "remember the door";
            fake.log.clear();
            app::window::page_event(app, pe::Submit{});
            std::printf("%s-> [%s] note [%s]\n", fake.log.c_str(), page.status.c_str(),
                        page.note_text.c_str());
        });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "bug /src [] kind 0 frame 64000 hash s:0123; -> [Report: Describe the report "
              "first] shown 1\n"
              "bug /src [it broke] kind 0 frame 64000 hash s:0123; -> [saved] bug [] kept 1 png 1\n"
              "bug /src [again] kind 2 frame 64000 hash s:0123; -> png 0\n"
              "[Report: disk full] bug [third]\n"
              "note /src [] 0; -> [Note: Write a note first]\n"
              "note /src [remember the door] 0; -> [Note saved] note []\n")
        << r.err;
}

// The components not built answer with their name; showing places the page in its window.
TEST(OvrelPage, DefaultsScrollAndPlacement) {
    kit::TempDir dir;
    const kit::ChildRun r = on_host(dir, false, [&](app::window::WindowHost& host, Recording&) {
        auto& app = host.app;
        auto& page = app.ui_state.view.page;
        // The real components, with the temporary folder as the project folder.
        struct InFolder : app::window::PageServices {
            std::filesystem::path root;
            // Everything the services write goes below this root, which keeps the test's report
            // and note out of the real project folder.
            std::filesystem::path find_source_root() override { return root; }
        };
        auto services = std::make_shared<InFolder>();
        services->root = dir.path();
        app.page_services = services;
        // Describes where the registry has the page now: the window number and size if it is in a
        // window, "docked" for any other placement, "none" if there is no such entry.
        auto placement = [&] {
            for (const auto& e : app.registry.entries) {
                if (e.name != "Ovrel") continue;
                if (const auto* w = std::get_if<app::panels::InWindow>(&e.placement))
                    return "window " + std::to_string(w->window) + " " + std::to_string(w->width) +
                           "x" + std::to_string(w->height);
                return std::string("docked");
            }
            return std::string("none");
        };
        std::printf("before: %s\n", placement().c_str());
        app::window::page_event(app, pe::Show{});
        std::printf("shown: %s\n", placement().c_str());
        page.bug_text = "x";
        app::window::page_event(app, pe::Submit{});
        // The report's own folder name is not known beforehand, so only the part up to and
        // including "bugs\" is compared.
        const std::string saved =
            "Saved to " + backslashed((dir.path() / "acceptance/local/bugs/").string());
        std::printf("[saved under the folder %d, bundle %d]\n", page.status.starts_with(saved),
                    std::filesystem::exists(app.last_report->folder / "bundle.json"));
        page.tab = 2;
        page.note_text = "x";
        app::window::page_event(app, pe::Submit{});
        std::printf("[%s]\n", page.status.c_str());
        page.tab = 16;
        app::window::page_event(app, pe::Submit{});
        std::printf("[%s]\n", page.status.c_str());
        // No lines: the scroll stays at 0.
        page.tab = 9;
        app::window::page_event(app, pe::Scroll{-5});
        std::printf("scroll %llu\n", static_cast<unsigned long long>(page.scroll));

        auto fake = std::make_shared<Recording>();
        // 30 lines with 10 shown put the upper limit of the scroll at 21, as in the clamp test
        // above.
        fake->lines.lines.assign(30, {"line", 4, 0});
        fake->lines.shown = 10;
        app.page_services = fake;
        // On the log tab the sign is turned round, as log_scroll does: -5 raises the scroll from 0
        // to 5, 3 lowers it to 2, and 100 would pass the end and stops at 0.
        app::window::page_event(app, pe::Scroll{-5});
        std::printf("log up 5: %llu ", static_cast<unsigned long long>(page.scroll));
        app::window::page_event(app, pe::Scroll{3});
        std::printf("down 3: %llu ", static_cast<unsigned long long>(page.scroll));
        app::window::page_event(app, pe::Scroll{100});
        std::printf("down 100: %llu ", static_cast<unsigned long long>(page.scroll));
        // Turned round this is 2147483647, which must add up without overflow and stop at 21.
        app::window::page_event(app, pe::Scroll{std::numeric_limits<std::int32_t>::min()});
        std::printf("most negative: %llu\n", static_cast<unsigned long long>(page.scroll));
        page.tab = 2;
        // The journal takes the amount as it comes: from 21, adding 100 stays at the limit of 21.
        // With the log's reversed sign it would fall to 0.
        app::window::page_event(app, pe::Scroll{100});
        std::printf("journal down 100: %llu\n", static_cast<unsigned long long>(page.scroll));

        // Docked by the user, hidden, shown again: back in its window. A Show while shown
        // places nothing.
        for (auto& e : app.registry.entries)
            if (e.name == "Ovrel") e.placement = app::panels::Docked{};
        app::window::page_event(app, pe::Show{});
        std::printf("show while shown: %s\n", placement().c_str());
        app::window::page_event(app, pe::Hide{});
        // The error from reading the journal shows up in the status behind "Notes: ", yet the page
        // is still placed in its window.
        fake->fail = "journal.jsonl: bad line 3";
        app::window::page_event(app, pe::Show{});
        std::printf("shown again: %s [%s]\n", placement().c_str(), page.status.c_str());
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "before: docked\n"
              "shown: window 0 320x250\n"
              "[saved under the folder 1, bundle 1]\n"
              "[Note saved]\n"
              "[Test: no sheet to record]\n"
              "scroll 0\n"
              "log up 5: 5 down 3: 2 down 100: 0 most negative: 21\n"
              "journal down 100: 21\n"
              "show while shown: docked\n"
              "shown again: window 0 320x250 [Notes: journal.jsonl: bad line 3]\n")
        << r.err;
}

TEST(OvrelPage, FaithfulModeIgnoresEveryEvent) {
    kit::TempDir dir;
    const kit::ChildRun r = on_host(dir, true, [](app::window::WindowHost& host, Recording& fake) {
        auto& page = host.app.ui_state.view.page;
        // A full copy of the state, so that a change to any field the comparison covers is
        // noticed; the empty log shows in addition that no component was called.
        const app::ovrel::PageState before = page;
        for (const app::ovrel::PageEvent& e :
             {app::ovrel::PageEvent{pe::Show{}}, app::ovrel::PageEvent{pe::Submit{}},
              app::ovrel::PageEvent{pe::SelectTab{2}}, app::ovrel::PageEvent{pe::Scroll{4}}})
            app::window::page_event(host.app, e);
        std::printf("unchanged %d calls [%s]\n", page == before, fake.log.c_str());
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "unchanged 1 calls []\n") << r.err;
}

}  // namespace
