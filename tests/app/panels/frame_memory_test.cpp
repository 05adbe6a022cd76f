// The plain screen redrawn from the last picture: only the image box that shows changed source
// pixels is drawn again, and every frame equals the one drawn whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/render.h"
#include "app/pipeline/screen.h"
#include "engine/data/pal.h"
#include "engine/present/fb.h"
#include "tests/kit/screen.h"
#include "tests/kit/text_screen.h"

namespace {

using app::Look;
using app::Pixels;
using app::screen::IndexedScreen;

// Text in the high-contrast face over a blue screen with a box of colour 3, as the title shows
// a line of text above its picture.
IndexedScreen text_screen() {
    kit::TextLogOn log;
    const kit::DrawnText drawn;
    engine::fb::Framebuffer screen = engine::fb::new_screen();
    kit::fill_pixels(screen, 0, 0, 0, 200, 320, 1);
    kit::fill_pixels(screen, 0, 62, 40, 81, 60, 3);
    drawn.draw(screen, 0, "HELLO world", 41, 40, 14);
    drawn.draw(screen, 0, "Press", 150, 200, 15);
    return app::screen::index_frame(
        engine::fb::capture_page(screen, 0, engine::pal::default_dac()));
}

Look face_look() {
    Look look;
    look.font = app::SavedFont{app::SavedFont::Builtin{1}};
    look.text_colour = app::TextColour::HighContrast;
    return look;
}

void fill(IndexedScreen& s, int top, int left, int rows, int columns, std::uint8_t colour) {
    for (int r = top; r < top + rows; ++r)
        for (int c = left; c < left + columns; ++c)
            s.indices[static_cast<std::size_t>(r) * 320 + static_cast<std::size_t>(c)] = colour;
}

// A window's frames: the last picture and its memory lent to each next one.
struct Frames {
    Pixels picture;
    app::render::FrameMemory memory;
    const Pixels& draw(const IndexedScreen& s, const Look& look, std::uint64_t w, std::uint64_t h) {
        picture = app::render::render_screen_frame(s, look, w, h, std::move(picture), &memory);
        return picture;
    }
};

TEST(FrameMemory, EachFrameEqualsTheFrameDrawnWhole) {
    const IndexedScreen base = text_screen();
    ASSERT_FALSE(base.text.shown.empty());
    const Look look = face_look();
    IndexedScreen bare = base;
    bare.text = {};
    ASSERT_NE(app::render::render_screen_frame(base, look, 1080, 1000),
              app::render::render_screen_frame(bare, look, 1080, 1000))
        << "the fixture's text layer draws";

    Look fill_scale = look;
    fill_scale.scale = app::Scale::Fill;
    Look sharp = look;
    sharp.filter = app::Filter::Sharp;
    Look scanlines = look;
    scanlines.screen = app::Screen::Scanlines;

    struct Step {
        std::string name;
        IndexedScreen screen;
        Look look;
        std::uint64_t w, h;
    };
    std::vector<Step> steps;
    auto next = [&](std::string name, auto change, const Look& l, std::uint64_t w = 1080,
                    std::uint64_t h = 1000) {
        IndexedScreen s = steps.empty() ? base : steps.back().screen;
        change(s);
        steps.push_back({std::move(name), std::move(s), l, w, h});
    };
    auto none = [](IndexedScreen&) {};
    next("first", none, look);
    next(
        "a box beside an unchanged one", [](IndexedScreen& s) { fill(s, 62, 120, 81, 80, 5); },
        look);
    next("nothing changed", none, look);
    next(
        "one row under the text", [](IndexedScreen& s) { fill(s, 45, 30, 1, 100, 2); }, look);
    next(
        "two columns through the text", [](IndexedScreen& s) { fill(s, 38, 70, 12, 2, 6); }, look);
    next(
        "the top and bottom rows",
        [](IndexedScreen& s) {
            fill(s, 0, 0, 1, 320, 4);
            fill(s, 199, 0, 1, 320, 6);
        },
        look);
    next(
        "one pixel beside the box", [](IndexedScreen& s) { fill(s, 142, 119, 1, 1, 7); }, look);
    next(
        "the palette", [](IndexedScreen& s) { s.palette[5] = 12; }, look);
    next(
        "the text", [](IndexedScreen& s) { s.text.shown.pop_back(); }, look);
    next(
        "a resize", [](IndexedScreen& s) { fill(s, 100, 0, 3, 320, 9); }, look, 1000, 700);
    next("fill scale", none, fill_scale, 1000, 700);
    // 700 rows over 200: image rows at the band's edges take the rounding of the scale.
    next(
        "a band at fill scale", [](IndexedScreen& s) { fill(s, 63, 10, 5, 50, 10); }, fill_scale,
        1000, 700);
    next(
        "the sharp filter", [](IndexedScreen& s) { fill(s, 70, 10, 5, 50, 11); }, sharp, 1000, 700);
    next(
        "back to nearest", [](IndexedScreen& s) { fill(s, 75, 10, 5, 50, 12); }, fill_scale, 1000,
        700);
    next(
        "a screen effect", [](IndexedScreen& s) { fill(s, 80, 10, 5, 50, 13); }, scanlines, 1000,
        700);
    next(
        "no effect again", [](IndexedScreen& s) { fill(s, 85, 10, 5, 50, 14); }, fill_scale, 1000,
        700);

    Frames frames;
    for (const Step& step : steps) {
        EXPECT_EQ(frames.draw(step.screen, step.look, step.w, step.h),
                  app::render::render_screen_frame(step.screen, step.look, step.w, step.h))
            << step.name;
    }
}

TEST(FrameMemory, PixelsWhoseSourceIsUnchangedAreLeftAsTheyWere) {
    IndexedScreen s = text_screen();
    const Look look = face_look();
    constexpr std::uint64_t w = 1080, h = 1000;
    Frames frames;
    frames.draw(s, look, w, h);
    const app::render::FrameMemory& m = frames.memory;
    using Box = std::array<std::uint64_t, 4>;
    auto box = [&m] { return Box{m.rows_from, m.rows_to, m.cols_from, m.cols_to}; };
    EXPECT_EQ(box(), (Box{0, h, 0, w}));
    // The box beside the unchanged one, source rows 62 to 142 and columns 120 to 199. The
    // classic shape's 240 lines at 3 times make a 960 x 720 image at (60, 140); image row j
    // shows source row j x 200 / 720, column i source column i / 3: rows 140 + ceil(62 x 3.6)
    // to before 140 + ceil(143 x 3.6), columns 60 + 360 to before 60 + 600.
    fill(s, 62, 120, 81, 80, 5);
    const Pixels before = frames.picture;
    // A mark in the margin, one in the image's last row and one beside the box in its rows:
    // none is written again while only the box changes.
    const std::vector<std::uint64_t> marks = {5, 400 * w + 419, (140 + 719) * w + 500};
    for (std::uint64_t i : marks) frames.picture[i] = 0x123456;
    const Pixels& kept = frames.draw(s, look, w, h);
    EXPECT_EQ(box(), (Box{364, 655, 420, 660}));
    const Pixels whole = app::render::render_screen_frame(s, look, w, h);
    for (std::uint64_t i = 0; i < whole.size(); ++i) {
        if (std::ranges::find(marks, i) != marks.end()) {
            ASSERT_EQ(kept[i], 0x123456u) << "mark " << i;
            continue;
        }
        ASSERT_EQ(kept[i], whole[i]) << "pixel " << i;
        const std::uint64_t y = i / w, x = i % w;
        const bool in_box = y >= m.rows_from && y < m.rows_to && x >= m.cols_from && x < m.cols_to;
        if (!in_box) {
            ASSERT_EQ(whole[i], before[i]) << "outside the box, pixel " << i;
        }
    }

    // A forgotten memory draws the whole picture again.
    frames.memory.forget();
    EXPECT_EQ(frames.draw(s, look, 1080, 1000), whole);
}

}  // namespace
