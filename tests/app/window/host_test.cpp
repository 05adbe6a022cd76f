#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/window/host.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

#include <fstream>
#include <sstream>

namespace {

using app::window::faithful_picture;
using app::window::faithful_place;

TEST(FaithfulPicture, WholeScaleCentredAndCut) {
    std::vector<std::uint32_t> kept(64000);
    for (std::uint32_t i = 0; i < kept.size(); ++i) kept[i] = i + 1;
    struct Case {
        std::uint32_t w, h, t, x0, y0;
    };
    for (const Case c : {Case{1000, 700, 3, 20, 50}, Case{960, 600, 3, 0, 0},
                         Case{300, 150, 1, 0, 0}, Case{650, 2000, 2, 5, 800}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        const auto p = faithful_place(c.w, c.h);
        EXPECT_EQ(p.t, c.t);
        EXPECT_EQ(p.x0, c.x0);
        EXPECT_EQ(p.y0, c.y0);
        const auto picture = faithful_picture(kept, c.w, c.h);
        ASSERT_EQ(picture.size(), std::size_t{c.w} * c.h);
        // Every output pixel, from the definition: inside the image the kept pixel, else black.
        for (std::uint32_t y = 0; y < c.h; ++y) {
            for (std::uint32_t x = 0; x < c.w; ++x) {
                std::uint32_t want = 0;
                if (x >= c.x0 && y >= c.y0 && x - c.x0 < 320 * c.t && y - c.y0 < 200 * c.t)
                    want = kept[((y - c.y0) / c.t) * 320 + (x - c.x0) / c.t];
                ASSERT_EQ(picture[std::size_t{y} * c.w + x], want) << x << "," << y;
            }
        }
    }
    // A short kept frame draws black.
    const auto black = faithful_picture(std::vector<std::uint32_t>(63999, 7), 640, 400);
    EXPECT_EQ(black, std::vector<std::uint32_t>(640 * 400, 0));
    EXPECT_TRUE(faithful_picture(kept, 0, 10).empty());
}

// A look.toml that exists but gave the defaults is never written over; the window says so once.
TEST(SaveLook, KeepsAFileThatCouldNotBeRead) {
    kit::TempDir dir;
    const auto path = dir / "look.toml";
    { std::ofstream(path) << "mouse = [[[\n"; }
    const kit::ChildRun r = kit::run_child([&] {
        app::window::WindowApp app;
        app.settings_path = path;
        const app::LoadedLook loaded = app::look::load(path, app.registry);
        app.look = loaded.look;
        app.look_kept = app::look::kept_as_is(loaded.source);
        app.look_dirty = true;
        app::window::save_look(app);
        app::window::save_look(app);
        return app.look_dirty ? 2 : 0;
    });
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "look.toml: kept as it is: it could not be read\n");
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_EQ(text.str(), "mouse = [[[\n");

    // A readable file is written, with the size the window was created with.
    {
        const auto good = dir / "good.toml";
        app::window::WindowApp app;
        app.settings_path = good;
        app.look.window_size = {1500, 1529};  // 1500 wide by the ratio
        app.inner_size = std::pair<std::uint32_t, std::uint32_t>{1080, 1101};
        app::window::save_look(app);
        const app::LoadedLook back = app::look::load(good, app.registry);
        EXPECT_EQ(back.source, app::LookSource::File);
        EXPECT_EQ(back.look.window_size, (std::pair<std::uint32_t, std::uint32_t>{1080, 1101}));
        app.keep_size = true;  // a late resize: the look's own size is kept
        app::window::save_look(app);
        EXPECT_EQ(app::look::load(good, app.registry).look.window_size,
                  (std::pair<std::uint32_t, std::uint32_t>{1500, 1529}));
    }
}

}  // namespace

namespace {

// Frame dumps: a new picture is a new numbered file; the same picture again is written only
// once its last dump is a second old; each window (stem) counts its own last picture, all in
// one numbering.
TEST(FrameDump, OnlyAChangedPictureOrASecondLaterIsWritten) {
    kit::TempDir dir;
    const kit::ChildRun r = kit::run_child([&] {
        ::setenv("KS_FRAME_DUMP", dir.path().c_str(), 1);
        std::vector<std::uint32_t> a(6, 0x102030), b(6, 0x405060);
        const auto files = [&] {
            int n = 0;
            for (const auto& e : std::filesystem::directory_iterator(dir.path()))
                n += e.path().filename().string().starts_with("frame_");
            return n;
        };
        for (int i = 0; i < 10; ++i) app::window::dump_frame("frame", "latest.png", 3, 2, a);
        std::printf("%d ", files());
        app::window::dump_frame("frame", "latest.png", 3, 2, b);
        app::window::dump_frame("frame", "latest.png", 2, 3, b);  // another size: another picture
        app::window::dump_frame("panel", "panel_latest.png", 2, 3, b);
        std::printf("%d ", files());
        // The same picture again, over and over, comes out once more a second later.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (files() == 3 && std::chrono::steady_clock::now() < deadline)
            app::window::dump_frame("frame", "latest.png", 2, 3, b);
        std::printf("%d %d\n", files(),
                    static_cast<int>(std::filesystem::exists(dir / "panel_0003.png")));
        return 0;
    });
    EXPECT_EQ(r.out, "1 3 4 1\n") << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "frame_0000.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "frame_0002.png"));
    EXPECT_TRUE(std::filesystem::exists(dir / "frame_0004.png"));
}

}  // namespace
