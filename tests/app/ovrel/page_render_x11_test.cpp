// The Ovrel page's own window under Xvfb, driven by real X keys and xdotool, with a stand-in
// page view that draws the tab strip as the page does (fills, labels centred in 3-unit cells):
// F12 opens the window and its frame dump (KS_FRAME_DUMP) shows the seven fills at their scaled
// rectangles with each label's ink centred inside its own button and nowhere else in the
// strip; Tab moves the highlighted fill; after a resize the labels still lie in their buttons.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "app/ovrel/layout.h"
#include "app/ovrel/tabs.h"
#include "app/panels/view.h"
#include "app/pipeline/screen.h"
#include "app/window/host.h"
#include "app/window/layout.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/x11.h"

namespace {

namespace fs = std::filesystem;

// The strip as the page draws it: colour 7, the line at row 20, the current tab's button
// filled 15 with a label of colour 0, the others 8 with labels of colour 15.
class StripView final : public app::panels::PanelView {
public:
    bool active(const app::panels::GameView& view) const override { return view.page.shown; }
    void draw(const ks1::scene::Scene&, const app::panels::GameView& view,
              app::panels::PanelCanvas& canvas) const override {
        std::ranges::fill(canvas.pixels, std::uint8_t{7});
        for (std::uint32_t x = 0; x < canvas.width && canvas.height > 20; ++x)
            canvas.pixels[20 * canvas.width + x] = 0;
        const auto names = app::ovrel::tab_names(app::ovrel::kStripPacked);
        const std::size_t current = app::ovrel::strip_position(view.page.tab);
        const auto rects = app::ovrel::tab_strip_rects();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            const auto& r = rects[i];
            const std::uint8_t fill = i == current ? 15 : 8;
            for (std::uint32_t y = 0; y < r.height; ++y)
                for (std::uint32_t x = 0; x < r.width; ++x)
                    if (canvas.contains(r.x + x, r.y + y))
                        canvas.pixels[(r.y + y) * canvas.width + r.x + x] = fill;
            const auto width = static_cast<std::int32_t>(3 * names[i].size());
            app::ovrel::put_text_line(canvas, names[i],
                                      r.x + (static_cast<std::int32_t>(r.width) - width) / 2,
                                      r.y + 4, i == current ? 0 : 15);
        }
    }
    app::window::UiCommands pointer(const ks1::scene::Scene&, app::panels::GameView&,
                                    const app::window::PointerEvent&, std::int32_t,
                                    std::int32_t) override {
        return {};
    }
};

std::uint32_t ega(std::uint8_t index) {
    const std::uint8_t one[] = {index};
    return app::screen::colourize(one, engine::pal::kDefaultRegisters, app::Look{})[0];
}

// What a dumped frame shows of the strip, for a canvas of units_w x units_h units: "" when all
// holds, else the first fault.
std::string strip_fault(const kit::Picture& p, std::uint32_t units_w, std::uint32_t units_h,
                        std::size_t current, bool centred = true) {
    const auto px = [&](std::int64_t u) { return u * p.width / units_w; };
    const auto py = [&](std::int64_t u) { return u * p.height / units_h; };
    const auto at = [&](std::int64_t x, std::int64_t y) { return p.pixels[y * p.width + x]; };
    const auto rects = app::ovrel::tab_strip_rects();
    const std::int64_t top = py(5) + 1, bottom = py(19) - 1;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const std::int64_t x0 = px(rects[i].x), x1 = px(rects[i].x + rects[i].width);
        const std::uint32_t fill = ega(i == current ? 15 : 8);
        // Inside the button's one-unit border, which the page draws and the stand-in does not.
        if (at(x0 + 3, top) != fill || at(x1 - 4, bottom - 1) != fill)
            return "fill of button " + std::to_string(i) + ": " +
                   fmt::format("{:06X} {:06X} for {:06X}", at(x0 + 3, top), at(x1 - 4, bottom - 1),
                               fill);
        std::int64_t left = x1, right = x0;
        for (std::int64_t y = top; y < bottom; ++y)
            for (std::int64_t x = x0 + 3; x < x1 - 3; ++x)
                if (at(x, y) != fill) {
                    left = std::min(left, x);
                    right = std::max(right, x + 1);
                }
        if (left >= right) return "no label in button " + std::to_string(i);
        const double centre = (left + right) / 2.0, want = (x0 + x1) / 2.0;
        if (centred && (centre < want - 3 || centre > want + 3))
            return "label " + std::to_string(i) + " off centre: " + std::to_string(centre) +
                   " for " + std::to_string(want);
    }
    // Between and beside the buttons the strip shows only the page's colour 7.
    for (std::int64_t y = top; y < bottom; ++y) {
        for (std::int64_t x = 0; x < p.width; ++x) {
            bool near_button = false;
            for (const auto& r : rects)
                near_button |= x >= px(r.x) - 2 && x < px(r.x + r.width) + 2;
            if (!near_button && at(x, y) != ega(7))
                return "ink outside the buttons at " + std::to_string(x) + "," + std::to_string(y);
        }
    }
    return "";
}

class OvrelPageWindowX11 : public kit::WindowX11Test {
protected:
    // The folder the child's windows dump their frames into, made.
    fs::path dump_folder() const {
        fs::create_directories(dir / "dump");
        return dir / "dump";
    }
    // In the child: the window host, its frames dumped into `dump`.
    auto open_dumping(const fs::path& dump) {
        setenv("KS_FRAME_DUMP", dump.c_str(), 1);
        return open(dir / "look.toml", 0, false);
    }
    // The page window's newest dump once `shows` holds for it; empty after 20 s.
    static kit::Picture dump_when(app::window::WindowHost& host, const fs::path& file,
                                  const std::function<bool(const kit::Picture&)>& shows) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            app::window::pump_events(host, 16'000'000);
            std::ifstream in(file, std::ios::binary);
            if (!in) continue;
            const engine::Bytes bytes{std::istreambuf_iterator<char>(in), {}};
            try {
                kit::Picture p = kit::read_png(bytes);
                if (shows(p)) return p;
            } catch (const std::exception&) {
            }
        }
        return {};
    }
};

TEST_F(OvrelPageWindowX11, StripFillsAndCentredLabelsFollowTabAndResize) {
    const fs::path dump = dump_folder();
    const kit::ChildRun r = in_child([&] {
        auto host = open_dumping(dump);
        auto& app = host->app;
        const auto entry = std::ranges::find(app.registry.entries, std::string_view("Ovrel"),
                                             &app::panels::PanelEntry::name);
        if (entry == app.registry.entries.end()) return 2;
        entry->view = std::make_shared<StripView>();
        const fs::path latest = dump / "Ovrel_latest.png";
        const auto& page = app.ui_state.view.page;
        auto units = [&](const kit::Picture& p) {
            return app::window::panel_window_layout(p.width, p.height, 320, 250, app.look);
        };
        auto check = [&](const char* what, std::uint32_t w, std::uint32_t h) {
            std::string fault;
            const kit::Picture p = dump_when(*host, latest, [&](const kit::Picture& p) {
                if (p.width != w || p.height != h) return false;
                const auto l = units(p);
                const std::size_t current = app::ovrel::strip_position(page.tab);
                fault = strip_fault(p, l.source_width, l.source_height, current);
                return fault.empty();
            });
            std::printf("%s: %ux%u%s%s\n", what, p.width, p.height, fault.empty() ? "" : " ",
                        fault.c_str());
        };

        const std::string main = std::to_string(x_id(app.main_window));
        xdo("windowfocus --sync " + main);
        xdo("key --window " + main + " F12");
        check("F12", 640, 600);
        if (app.panel_windows.empty()) return 3;
        const std::string window = std::to_string(x_id(app.panel_windows.front().window));
        xdo("windowfocus --sync " + window);
        const std::uint8_t before = page.tab;
        xdo("key --window " + window + " Tab");
        check("Tab", 640, 600);
        std::printf("tab moved: %d\n", page.tab != before);
        xdo("windowsize --sync " + window + " 1000 700");
        check("resized", 1000, 700);
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out,
              "F12: 640x600\n"
              "Tab: 640x600\n"
              "tab moved: 1\n"
              "resized: 1000x700\n")
        << r.err;
}

// The page's own strip, as the Ovrel panel draws it: every label, "Characters" too, which the
// panel font makes wider than its tab, lies in its own button and not over the next one (a
// label that fits is centred by its measured width, which the face may draw a few pixels off
// the button's middle: not checked here).
TEST_F(OvrelPageWindowX11, ThePagesOwnLabelsStayInTheirButtons) {
    const fs::path dump = dump_folder();
    const kit::ChildRun r = in_child([&] {
        auto host = open_dumping(dump);
        auto& app = host->app;
        const std::string main = std::to_string(x_id(app.main_window));
        xdo("windowfocus --sync " + main);
        xdo("key --window " + main + " F12");
        std::string fault = "no page window";
        dump_when(*host, dump / "Ovrel_latest.png", [&](const kit::Picture& p) {
            const auto l = app::window::panel_window_layout(p.width, p.height, 320, 250, app.look);
            fault = strip_fault(p, l.source_width, l.source_height,
                                app::ovrel::strip_position(app.ui_state.view.page.tab), false);
            return fault.empty();
        });
        std::printf("%s\n", fault.empty() ? "labels in their buttons" : fault.c_str());
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "labels in their buttons\n") << r.err;
}

// The Help tab's long lines, as the real page wraps them and draws them in the look's tall
// pixels: past the text column's end (the page's right margin of 4 units) the page shows only its
// own colour 7, so no line reaches the window's right edge.
TEST_F(OvrelPageWindowX11, HelpLinesKeepThePagesRightMargin) {
    const fs::path dump = dump_folder();
    const kit::ChildRun r = in_child([&] {
        auto host = open_dumping(dump);
        auto& app = host->app;
        const auto& page = app.ui_state.view.page;
        const std::string main = std::to_string(x_id(app.main_window));
        xdo("windowfocus --sync " + main);
        xdo("key --window " + main + " F12");
        if (!until(*host, [&] { return page.shown && !app.panel_windows.empty(); })) return 3;
        const std::string window = std::to_string(x_id(app.panel_windows.front().window));
        xdo("windowfocus --sync " + window);
        for (int i = 0; i < 8 && page.tab != app::ovrel::kTabHelp; ++i) {
            const std::uint8_t before = page.tab;
            xdo("key --window " + window + " Tab");
            if (!until(*host, [&] { return page.tab != before; })) return 4;
        }
        if (page.tab != app::ovrel::kTabHelp) return 5;
        const std::size_t help = app::ovrel::strip_position(app::ovrel::kTabHelp);
        std::string fault = "no Help page";
        dump_when(*host, dump / "Ovrel_latest.png", [&](const kit::Picture& p) {
            const auto l = app::window::panel_window_layout(p.width, p.height, 320, 250, app.look);
            const auto px = [&](std::int64_t u) { return u * p.width / l.source_width; };
            const auto py = [&](std::int64_t u) { return u * p.height / l.source_height; };
            if (!strip_fault(p, l.source_width, l.source_height, help, false).empty()) return false;
            // Text below the strip: the Help tab's lines are drawn.
            std::size_t ink = 0;
            for (std::int64_t y = py(24); y < p.height; ++y)
                for (std::int64_t x = px(4); x < px(100); ++x)
                    ink += p.pixels[y * p.width + x] != ega(7);
            if (ink == 0) return false;
            fault.clear();
            for (std::int64_t y = py(24); y < p.height && fault.empty(); ++y)
                for (std::int64_t x = px(l.source_width - 4); x < p.width; ++x)
                    if (p.pixels[y * p.width + x] != ega(7)) {
                        fault = fmt::format("ink in the right margin at {},{}", x, y);
                        break;
                    }
            return true;
        });
        std::printf("%s\n", fault.empty() ? "the margin is clear" : fault.c_str());
        std::fflush(stdout);
        return 0;
    });
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.out, "the margin is clear\n") << r.err;
}

}  // namespace
