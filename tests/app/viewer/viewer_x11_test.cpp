// The file viewer as a user meets it: the real binary with --viewer over a kit game folder, in
// a real window under Xvfb, keys from xdotool, the title read back after each key and the drawn
// picture read back from a screenshot.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "app/start/gamefiles_listing.h"
#include "app/viewer/viewer.h"
#include "app/window/title.h"
#include "engine/data/pal.h"
#include "engine/present/fb.h"
#include "engine/present/pic.h"
#include "tests/app/window/x11_fixture.h"
#include "tests/kit/cg_dat.h"
#include "tests/kit/game_set.h"
#include "tests/kit/pictures.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the 320 x 200 page lies in the window: the box of the rows more than 300 pixels of
// which have the page's background colour.
struct Page {
    double x0 = 0, y0 = 0, sx = 0, sy = 0;
};

std::optional<Page> find_page(const kit::Picture& img, std::uint32_t background) {
    std::uint32_t x0 = img.width, x1 = 0, y0 = img.height, y1 = 0;
    for (std::uint32_t y = 0; y < img.height; ++y) {
        std::uint32_t n = 0, first = img.width, last = 0;
        for (std::uint32_t x = 0; x < img.width; ++x) {
            if (img.pixels[y * img.width + x] != background) continue;
            ++n, first = std::min(first, x), last = x;
        }
        if (n <= 300) continue;
        x0 = std::min(x0, first), x1 = std::max(x1, last);
        y0 = std::min(y0, y), y1 = y;
    }
    if (x1 < x0 + 300 || y1 < y0) return std::nullopt;
    // The picture's rows keep 304 background pixels, so the box is the whole page.
    return Page{double(x0), double(y0), (x1 - x0 + 1) / 320.0, (y1 - y0 + 1) / 200.0};
}

class ViewerX11 : public kit::WindowX11Test {
protected:
    // Presses the key, then waits up to 10 seconds for the title to hold `part`; the title.
    static std::string press(const std::string& id, const std::string& key,
                             const std::string& part) {
        xdo("windowfocus --sync " + id);
        xdo("key --window " + id + " " + key);
        std::string name;
        for (int i = 0; i < 100; ++i) {
            name = xdo("getwindowname " + id);
            if (name.find(part) != std::string::npos) break;
            std::this_thread::sleep_for(100ms);
        }
        if (!name.empty() && name.back() == '\n') name.pop_back();
        return name;
    }
};

TEST_F(ViewerX11, BrowsesAndDrawsTheGameFolder) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    // A copy of the binary: look.toml is written beside it at the end.
    fs::create_directories(dir / "bin");
    kit::place_program(dir / "bin" / "ks1");
    const fs::path folder = dir / "game";
    kit::write_startable_set(folder);
    // A0.PIC, the first viewable name, a 16 x 3 picture of every colour; MAP.PAL swapping the
    // registers of colours 0 and 5, so that the page's background is magenta; CG.DAT with the
    // chargen font tables; FONT.LY under a lower-case name.
    engine::Bytes pixels;
    for (int i = 0; i < 48; ++i) pixels.push_back(static_cast<std::uint8_t>(i % 16));
    const kit::PicFile a0{3, 2, {}, kit::pack_nibbles(pixels), {}};
    const engine::Bytes pic = kit::build_pic(a0);
    kit::write_file(folder / "A0.PIC", std::string(pic.begin(), pic.end()));
    kit::write_file(folder / "MAP.PAL", "5 1 2 3 4 0 6 7 16 17 18 19 20 21 22 23\n");
    const engine::Bytes cg = kit::CgDat().file();
    kit::write_file(folder / "CG.DAT", std::string(cg.begin(), cg.end()));
    fs::rename(folder / "FONT.LY", folder / "font.ly");

    std::size_t count = 0;
    for (const auto& f : app::main::list_gamefiles(folder))
        count += app::viewer::kind_of(f.name).has_value();
    const std::string of = "/" + std::to_string(count) + "] ";

    const std::string program = (dir / "bin" / "ks1").string();
    const std::string display = x_->display();
    auto run = std::async(std::launch::async, [&] {
        return kit::run_program(program, {"--viewer", "--gamefiles", folder.string()},
                                kit::window_program_env(display));
    });
    const std::string id = kit::find_window(display, " - A0.PIC ");
    if (id.empty()) {
        run.wait_for(20s);
        FAIL() << "no viewer window; the program said: " << run.get().err;
    }

    const std::string drawn = app::window::base_title() + " - A0.PIC [1" + of + "#0 16x3 - drawn";
    EXPECT_EQ(press(id, "Return", "- drawn"), drawn);
    // The window shows the page that a blit of the picture onto a clear screen gives, in the
    // MAP.PAL registers, scaled by whole pixels and centred.
    engine::fb::Framebuffer want;
    want.palette = {5, 1, 2, 3, 4, 0, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23};
    engine::pic::blit(want, 0, *engine::bin::unpack_pic(pic), 0, 0, 0, 0, 3, 16, false, 0);
    const engine::fb::Frame frame = engine::fb::capture_page(want, 0, engine::pal::default_dac());
    // The pixels of the window's page that differ from the frame; all when no page shows.
    const auto differing = [&](const kit::Picture& shot) {
        const std::optional<Page> page = find_page(shot, frame[319]);
        if (!page) return std::size_t{320 * 200};
        std::size_t n = 0;
        for (std::uint32_t y = 0; y < 200; ++y)
            for (std::uint32_t x = 0; x < 320; ++x) {
                const auto sx = static_cast<std::uint32_t>(page->x0 + (x + 0.5) * page->sx);
                const auto sy = static_cast<std::uint32_t>(page->y0 + (y + 0.5) * page->sy);
                n += shot.pixels[sy * shot.width + sx] != frame[y * 320 + x];
            }
        return n;
    };
    // The title changes before the page is presented, and the page's background may show
    // before its picture: wait for the whole page.
    const kit::Picture shot = kit::screenshot_when(
        display, std::stoul(id), [&](const kit::Picture& p) { return differing(p) == 0; });
    ASSERT_TRUE(find_page(shot, frame[319]).has_value());
    const std::size_t differ = differing(shot);
    EXPECT_EQ(differ, 0u);
    EXPECT_NE(frame[1], frame[0]);  // the picture is not one colour

    // Up from the first file wraps to the last, down back to the first; one item wraps onto
    // itself; a new file keeps the status.
    const std::string last = press(id, "Up", "Z.DAT");
    EXPECT_EQ(last.find(app::window::base_title() + " - Z.DAT [" + std::to_string(count) + of +
                        "decode error: "),
              0u)
        << last;
    EXPECT_TRUE(last.ends_with(" - drawn")) << last;
    EXPECT_EQ(press(id, "Down", "A0.PIC"), drawn);
    EXPECT_EQ(press(id, "Right", "A0.PIC"), drawn);
    EXPECT_EQ(press(id, "Left", "A0.PIC"), drawn);

    xdo("windowfocus --sync " + id);
    xdo("key --window " + id + " Escape");
    ASSERT_EQ(run.wait_for(20s), std::future_status::ready);
    const kit::ChildRun r = run.get();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir / "bin" / "look.toml"));
    EXPECT_EQ(r.out, app::window::base_title() + " viewer; gamefiles " + folder.string() +
                         "; faithful false\n");
}

}  // namespace
