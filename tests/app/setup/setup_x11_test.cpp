// The first-run setup as a new user meets it: a copied binary without game files, a real
// window under Xvfb, keys from xdotool, the pages read back from screenshots.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <sstream>
#include <thread>

#include "ks1/gamefiles.h"
#include "tests/kit/game_set.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Where the 320 x 200 page lies on the screen, found from the title band (page rows 0..23,
// magenta across the page): the rows more than 300 pixels of which are magenta (the menu
// bar's highlighted entry is magenta too, but short).
struct Placement {
    double x0 = 0, y0 = 0, sx = 0, sy = 0;
};

// The pixel at (x, y) of a screenshot or of a dumped frame.
template <typename Image>
std::uint32_t pixel(const Image& img, std::uint32_t x, std::uint32_t y) {
    return img.pixels.at(std::size_t{y} * img.width + x);
}

template <typename Image>
std::optional<Placement> find_page(const Image& img) {
    std::uint32_t x0 = img.width, x1 = 0, y0 = img.height, y1 = 0;
    for (std::uint32_t y = 0; y < img.height; ++y) {
        std::uint32_t n = 0, first = img.width, last = 0;
        for (std::uint32_t x = 0; x < img.width; ++x) {
            if (pixel(img, x, y) != 0xAA00AA) continue;
            ++n, first = std::min(first, x), last = x;
        }
        if (n <= 300) continue;
        x0 = std::min(x0, first), x1 = std::max(x1, last);
        y0 = std::min(y0, y), y1 = y;
    }
    if (x1 < x0 + 300) return std::nullopt;
    const Placement p{double(x0), double(y0), (x1 - x0 + 1) / 320.0, (y1 - y0 + 1) / 24.0};
    if (p.x0 + 320 * p.sx > img.width || p.y0 + 200 * p.sy > img.height) return std::nullopt;
    return p;
}

enum class Shown { Nothing, Start, Confirm, Done };

// The pixel in the middle of page pixel (x, y).
template <typename Image>
std::uint32_t page_pixel(const Image& img, const Placement& p, int x, int y) {
    return pixel(img, static_cast<std::uint32_t>(p.x0 + (x + 0.5) * p.sx),
                 static_cast<std::uint32_t>(p.y0 + (y + 0.5) * p.sy));
}

// Which page the screen shows at placement p, by pixels that tell them apart: the start page's
// button (grey at 120, 150) and drop box (rows 72..119), the confirm page's box (rows 56..103)
// and the done page's box (rows 48..95); x = 12 lies inside every box and left of every text.
template <typename Image>
Shown shown_at(const Image& img, const Placement& p) {
    const auto at = [&](int x, int y) { return page_pixel(img, p, x, y); };
    if (at(120, 150) == 0xAAAAAA && at(12, 74) == 0x0000AA) return Shown::Start;
    if (at(12, 50) == 0x0000AA) return Shown::Done;
    if (at(12, 60) == 0x0000AA) return Shown::Confirm;
    return Shown::Nothing;
}

template <typename Image>
Shown shown(const Image& img) {
    const auto p = find_page(img);
    return p ? shown_at(img, *p) : Shown::Nothing;
}

// The start page with a problem message in its red band (line 4).
template <typename Image>
bool start_with_problem(const Image& img) {
    const auto p = find_page(img);
    return p && shown_at(img, *p) == Shown::Start && page_pixel(img, *p, 2, 35) == 0xAA0000;
}

class SetupX11 : public testing::Test {
protected:
    static void SetUpTestSuite() { x_ = new kit::Xvfb(); }
    static void TearDownTestSuite() {
        delete x_;
        x_ = nullptr;
    }

    void SetUp() override {
        if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
        fs::create_directories(dir / "bin");
        kit::place_program(dir / "bin" / "ks1");
    }

    // Starts the copied binary in its window; it runs until it ends by itself.
    std::future<kit::ChildRun> start(const kit::EnvChanges& extra = {}) {
        // The window's drivers first: they clear KS_FRAME_DUMP, which a test may set.
        kit::EnvChanges env = kit::window_program_env(x_->display());
        env.insert(env.end(), {{"KS1_GAMEFILES", std::nullopt},
                               {"GTK_USE_PORTAL", "0"},
                               {"NO_AT_BRIDGE", "1"},
                               {"GSETTINGS_BACKEND", "memory"},
                               {"KS_SETUP_DROP", std::nullopt}});
        env.insert(env.end(), extra.begin(), extra.end());
        const std::string program = (dir / "bin" / "ks1").string();
        return std::async(std::launch::async,
                          [program, env] { return kit::run_program(program, {}, env); });
    }

    static std::string xdo(const std::string& args) {
        return kit::x_command_output(x_->display(), "xdotool " + args);
    }

    // Screenshots until the page shows, for up to 20 seconds; whether it did.
    static bool wait_for(Shown page) {
        for (int i = 0; i < 200; ++i) {
            if (shown(kit::x_screen_image(x_->display())) == page) return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The window's frames dumped into `dump` from the next unread one on, until one shows the
    // page, for up to 60 seconds; whether one did. Every frame is kept, so a page that shows
    // only briefly is still seen, however slowly the dumps are read.
    bool dumped(const fs::path& dump, Shown page) {
        return dumped_when(dump, [page](const kit::Picture& p) { return shown(p) == page; });
    }
    bool dumped_when(const fs::path& dump, const std::function<bool(const kit::Picture&)>& shows) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            // Each dump is renamed into place whole.
            const fs::path file = dump / fmt::format("frame_{:04}.png", next_dump_);
            if (!fs::exists(file)) {
                std::this_thread::sleep_for(20ms);
                continue;
            }
            ++next_dump_;
            const std::string bytes = kit::read_file(file);
            if (shows(kit::read_png(engine::Bytes(bytes.begin(), bytes.end())))) return true;
        }
        return false;
    }

    static void key(const std::string& id, const std::string& keys) {
        xdo("windowfocus --sync " + id);
        xdo("key --window " + id + " " + keys);
    }

    // Types a folder's path into the system chooser's location box and takes it, as a user
    // does who knows where the game lies: the chooser is opened by the letter C, and typed into
    // once it has the focus.
    void choose_typed(const std::string& id, const fs::path& folder) {
        const std::string title = "Choose the folder of your original Kestrion 1 game";
        key(id, "c");
        const std::string chooser = kit::find_window(x_->display(), title);
        ASSERT_FALSE(chooser.empty());
        xdo("windowfocus --sync " + chooser);
        xdo("key --clearmodifiers ctrl+l");
        xdo("type --delay 20 '" + folder.string() + "'");
        xdo("key Return");
        for (int i = 0; i < 200 && kit::window_shown(x_->display(), title); ++i)
            std::this_thread::sleep_for(100ms);
        ASSERT_FALSE(kit::window_shown(x_->display(), title));
    }

    fs::path beside() const { return dir / "bin" / "gamefiles"; }

    static kit::Xvfb* x_;
    kit::TempDir dir;
    unsigned next_dump_ = 0;
};

kit::Xvfb* SetupX11::x_ = nullptr;

TEST_F(SetupX11, ADropFromTheEnvironmentThenEnterCopiesTheGame) {
    kit::write_startable_set(dir / "home" / "Downloads" / "Kestrion");
    const fs::path dump = dir / "dump";
    fs::create_directories(dump);
    auto run =
        start({{"KS_SETUP_DROP", (dir / "home").string()}, {"KS_FRAME_DUMP", dump.string()}});
    const std::string id = kit::find_window(x_->display(), "Kestrion 1 Ovrel");
    ASSERT_FALSE(id.empty());
    // The start page first, for about two seconds, then the confirm page by itself; Enter
    // copies. The pages are read from the frame dumps: a screenshot may come too late for
    // the start page on a loaded machine.
    EXPECT_TRUE(dumped(dump, Shown::Start));
    ASSERT_TRUE(dumped(dump, Shown::Confirm));
    EXPECT_FALSE(fs::exists(beside()));
    key(id, "Return");
    ASSERT_TRUE(wait_for(Shown::Done));
    key(id, "space");
    const kit::ChildRun r = run.get();
    EXPECT_NE(r.code, 137) << r.err;  // ended by itself, not by the kit's time limit
    std::size_t files = 0;
    for (const auto& f : ks1::gamefiles::expected_files()) {
        EXPECT_TRUE(fs::is_regular_file(beside() / std::string(f.name))) << f.name;
        ++files;
    }
    EXPECT_EQ(files, 64u);
    EXPECT_TRUE(ks1::gamefiles::check(beside()).clean());
    // The target's report after the copy.
    const std::string report = ks1::gamefiles::report(ks1::gamefiles::check(beside()), beside());
    EXPECT_NE(r.err.find(report + "\n"), std::string::npos) << r.err;
}

TEST_F(SetupX11, EscOnTheStartPageEndsWithCode1) {
    auto run = start();
    const std::string id = kit::find_window(x_->display(), "Kestrion 1 Ovrel");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(wait_for(Shown::Start));
    key(id, "Escape");
    const kit::ChildRun r = run.get();
    EXPECT_EQ(r.code, 1);
    // A first run is nothing wrong: no report of the 64 names that are not there yet.
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(fs::exists(beside()));
}

// Start-up's folder holds the game but one file: the start page says so in its red band
// (the problem message in place of the introduction), where a first run shows the
// introduction on black.
TEST_F(SetupX11, TheStartPageNamesTheMissingFile) {
    const kit::GameSet set = kit::write_startable_set(beside());
    const std::string gone(set.table.at(5).name);
    fs::remove(beside() / gone);
    auto run = start();
    const std::string id = kit::find_window(x_->display(), "Kestrion 1 Ovrel");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(wait_for(Shown::Start));
    EXPECT_TRUE(start_with_problem(kit::x_screen_image(x_->display())))
        << "no problem message on line 4";
    key(id, "Escape");
    const kit::ChildRun r = run.get();
    EXPECT_EQ(r.code, 1);
    // The report names the file too.
    EXPECT_NE(r.err.find(gone), std::string::npos) << r.err;
}

TEST_F(SetupX11, TheLetterCOpensTheSystemChooserAndEscapeCancelsIt) {
    auto run = start();
    const std::string id = kit::find_window(x_->display(), "Kestrion 1 Ovrel");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(wait_for(Shown::Start));
    key(id, "c");
    const std::string title = "Choose the folder of your original Kestrion 1 game";
    const std::string chooser = kit::find_window(x_->display(), title);
    ASSERT_FALSE(chooser.empty());
    // The chooser may not take keys the moment it maps; Escape again until it has gone. The
    // focus is set without waiting for it: xdotool's wait for the focus of a window that goes
    // away meanwhile holds it for seconds (and an X error).
    const auto gone = [&] {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (!kit::window_shown(x_->display(), title)) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    };
    for (int i = 0; i < 10 && kit::window_shown(x_->display(), title); ++i) {
        xdo("windowfocus " + chooser + " key --window " + chooser + " Escape 2>/dev/null");
        if (gone()) break;
    }
    EXPECT_FALSE(kit::window_shown(x_->display(), title));
    // Back on the start page, which still takes keys.
    EXPECT_TRUE(wait_for(Shown::Start));
    key(id, "Escape");
    const kit::ChildRun r = run.get();
    EXPECT_EQ(r.code, 1) << r.err;
}

// A new user's road: no game folder yet; the user types the folder of an incomplete copy into
// the system chooser, and the start page names the missing file; then the complete copy (the
// kit's game folder), whose files are taken once confirmed, and the game goes on to its title.
TEST_F(SetupX11, ATypedFolderIsCheckedCopiedAndTheTitlePlays) {
    const fs::path home = dir / "home";
    const fs::path broken = home / "Old copy";
    const fs::path good = home / "Games" / "Kestrion";
    kit::write_road_folder(good);
    kit::write_road_folder(broken);
    fs::remove(broken / "SKYF.MSG");
    const fs::path dump = dir / "dump";
    fs::create_directories(dump);
    // GTK keeps its state under the home folder: the test's own.
    auto run = start({{"KS_FRAME_DUMP", dump.string()},
                      {"HOME", home.string()},
                      {"XDG_CONFIG_HOME", (home / ".config").string()},
                      {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                      {"XDG_CACHE_HOME", (home / ".cache").string()}});
    const std::string id = kit::find_window(x_->display(), "Kestrion 1 Ovrel");
    ASSERT_FALSE(id.empty());
    ASSERT_TRUE(dumped(dump, Shown::Start));

    choose_typed(id, broken);
    EXPECT_TRUE(dumped_when(dump, start_with_problem<kit::Picture>))
        << "no problem message for the incomplete copy";
    EXPECT_FALSE(fs::exists(beside()));

    choose_typed(id, good);
    ASSERT_TRUE(dumped(dump, Shown::Confirm));
    key(id, "Return");
    ASSERT_TRUE(dumped(dump, Shown::Done));
    key(id, "space");
    // The title plays from the copied files, in many colours.
    EXPECT_TRUE(dumped_when(dump, [](const kit::Picture& p) { return kit::colours(p) > 8; }));
    kit::send_wm_delete(x_->display(), std::stoul(id));
    const kit::ChildRun r = run.get();
    EXPECT_NE(r.code, 137) << r.err;

    for (const auto& f : ks1::gamefiles::expected_files()) {
        EXPECT_EQ(kit::read_file(beside() / std::string(f.name)),
                  kit::read_file(good / std::string(f.name)))
            << f.name;
    }
    // The incomplete copy's report names its missing file; the copy's report follows.
    EXPECT_NE(r.err.find("MISSING 1 of 64 files:\n  SKYF.MSG\n"), std::string::npos) << r.err;
    const std::string report = ks1::gamefiles::report(ks1::gamefiles::check(beside()), beside());
    EXPECT_NE(r.err.find(report + "\n"), std::string::npos) << r.err;
}

}  // namespace
