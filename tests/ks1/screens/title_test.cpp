/*
 * Tests the title screen from its loading to its drawing. load_title reads tables out of a
 * synthetic program image and joins them with glyphs and two pictures in a TitleState; the draw
 * functions then paint on that state's screen. Page 0 is shown at first, so drawing lands on
 * hidden page 1, and each logo frame flips the two. Expected pixels follow from the ramp picture,
 * where a colour tells its source position.
 */
#include <gtest/gtest.h>

#include "ks1/screens/title.h"
#include "tests/kit/pictures.h"
#include "tests/kit/screen.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

using ks1::TitleState;

constexpr std::size_t kHeader = 32;  // two paragraphs
// The end of the last table the loader needs, counted after the header: an image one byte shorter
// is refused.
constexpr std::size_t kImageEnd = 0x91BB;

// An unpacked startup program with the title's tables.
engine::Bytes title_image(std::size_t size = kHeader + kImageEnd) {
    engine::Bytes image(size, 0);
    // Byte 8 is the header length in 16-byte paragraphs, so 2 matches kHeader. The guard keeps
    // images of nine bytes or fewer all zero.
    if (size > 9) image[8] = 2;
    // Offsets count from the end of the header. Bytes past the end of the image are dropped, so
    // the same tables can fill a shortened image.
    const auto put = [&image](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes)
            if (kHeader + at < image.size()) image[kHeader + at++] = b;
    };
    put(0x8284, {0xFF, 0x41, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0x7F});
    put(0x8498, {1, 1, 1, 1, 2, 1, 1, 1});  // widths
    put(0x84A0, {0, 1, 0, 0, 1, 0, 0, 0});  // sources
    put(0x84A8, {0, 1, 2, 3, 4, 5, 6, 7});  // x
    put(0x8A83, {'s', 'p', 'i', 'n', 0});
    put(0x8A8C, {'T', 'I', 0});
    return image;
}

// A picture whose pixel (r, c) is (r + c) mod 16.
engine::bin::Pic ramp(std::uint16_t height, std::uint16_t width) {
    // The width is in byte columns of eight pixels, so ramp(90, 2) is 16 pixels wide.
    engine::Bytes pixels;
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width * 8; ++c)
            pixels.push_back(static_cast<std::uint8_t>((r + c) % 16));
    return kit::make_pic(height, width, pixels);
}

std::optional<TitleState> load(engine::ByteView image, engine::bin::Pic title = ramp(2, 1),
                               engine::bin::Pic logo = ramp(90, 2)) {
    return ks1::title::load_title(image, {}, cgtest::test_glyphs(), std::move(title),
                                  std::move(logo));
}

// The ground generator's rule, recording every draw.
struct GroundRandom : ks1::title::Random {
    // From seed 1 the next seed is 22695478, and its bits 16 to 30 give 346 as the first draw.
    std::uint32_t seed = 1;
    std::vector<std::uint32_t> draws;
    std::uint32_t next() override {
        seed = seed * 22695477u + 1u;
        draws.push_back((seed >> 16) & 0x7FFF);
        return draws.back();
    }
};

TEST(Title, LoadBounds) {
    struct Case {
        const char* what;
        engine::Bytes image;
        bool loads;
    };
    engine::Bytes huge = title_image();
    // The header length becomes 0xFFFF paragraphs, about a megabyte, which puts every table far
    // outside the image.
    huge[8] = huge[9] = 0xFF;
    const std::vector<Case> cases = {
        {"nine bytes", title_image(9), false},
        {"the font's flag table cut short", title_image(kHeader + kImageEnd - 1), false},
        {"a huge header", huge, false},
        {"the whole image", title_image(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(load(c.image).has_value(), c.loads);
    }
    const auto state = load(title_image());
    ASSERT_TRUE(state);
    // Palette bytes keep their low six bits: 0xFF becomes 0x3F and 0x41 becomes 0x01.
    EXPECT_EQ(state->screen.palette[0], 0x3F);
    EXPECT_EQ(state->screen.palette[1], 0x01);
    EXPECT_EQ(state->title_text, (engine::Bytes{'T', 'I'}));
    EXPECT_EQ(state->spin_word, (engine::Bytes{'s', 'p', 'i', 'n'}));
    EXPECT_EQ(state->logo_x[7], 7);
    EXPECT_EQ(state->shown_page, 0u);
    EXPECT_EQ(state->style.modes, (std::array<std::uint8_t, 4>{0, 8, 16, 24}));
}

TEST(Title, StarfieldTakes286DrawsXBeforeY) {
    auto state = load(title_image());
    ASSERT_TRUE(state);
    GroundRandom random;
    ks1::title::draw_starfield(*state, random);
    // Two draws for each star make 143 stars. A changed count or order would shift every later
    // star.
    ASSERT_EQ(random.draws.size(), 286u);
    // The last single-pixel star (colour 14) is draws 224 and 225, on the hidden page 1.
    const int x = static_cast<int>(random.draws[224] % 320),
              y = static_cast<int>(random.draws[225] % 200);
    EXPECT_EQ(kit::peek_pixel(state->screen, 1, y, x), 14);
    const int x0 = static_cast<int>(random.draws[0] % 320),
              y0 = static_cast<int>(random.draws[1] % 200);
    EXPECT_NE(kit::peek_pixel(state->screen, 1, y0, x0), 0);
    // The shown page must stay blank while the stars are drawn on the hidden one.
    for (int r = 0; r < 200; ++r)
        for (int c = 0; c < 320; ++c) ASSERT_EQ(kit::peek_pixel(state->screen, 0, r, c), 0);
    // An equal seed must give an equal screen, so the random source is the only thing that varies
    // the starfield.
    auto again = load(title_image());
    GroundRandom same;
    ks1::title::draw_starfield(*again, same);
    EXPECT_EQ(kit::screen_difference(state->screen, again->screen), "");
}

TEST(Title, LogoFramesAlternatePagesAndWrapModuloEight) {
    auto a = load(title_image());
    auto b = load(title_image());
    ASSERT_TRUE(a && b);
    // 12 mod 8 is 4, so both states draw the same frame.
    ks1::title::draw_logo_frame(*a, 12);
    ks1::title::draw_logo_frame(*b, 4);
    EXPECT_EQ(kit::screen_difference(a->screen, b->screen), "");
    EXPECT_EQ(a->shown_page, 1u);
    ks1::title::draw_logo_frame(*a, 0);
    EXPECT_EQ(a->shown_page, 0u);
    // Frame 0 (source 0, width 1, x 0 + 15) is on page 0, frame 4 on page 1.
    EXPECT_EQ(kit::peek_pixel(a->screen, 0, 63, 121), (1 + 1) % 16);
    // Frame 4 starts at x (4 + 15) * 8 = 152 and reads source byte column 1; the ramp at row 0,
    // pixel 8 is 8.
    EXPECT_EQ(kit::peek_pixel(a->screen, 1, 62, 152), 8) << "frame 4 stays on page 1";
}

TEST(Title, LogoFrameClearsRows62To142OfItsBox) {
    auto state = load(title_image());
    ASSERT_TRUE(state);
    // The painted area reaches past the box on every side, so a clear that is one pixel too wide
    // or too narrow shows up.
    for (int row = 60; row <= 144; ++row)
        for (int x = 118; x <= 201; ++x) kit::poke_pixel(state->screen, 1, row, x, 5);
    // Frame 0 (on the hidden page, 1) draws the logo's first byte column at x 120..127; the rest of
    // the box, columns 120..199 of rows 62..142, is cleared; the pixels round it stay.
    ks1::title::draw_logo_frame(*state, 0);
    const struct {
        int row, x;
        int want;
    } cases[] = {{62, 128, 0}, {142, 128, 0}, {142, 199, 0}, {100, 199, 0},
                 {61, 150, 5}, {143, 150, 5}, {100, 119, 5}, {100, 200, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(kit::peek_pixel(state->screen, 1, c.row, c.x), c.want) << c.row << "," << c.x;
}

TEST(Title, LogoStripPastThePicturesWidthDrawsOnlyItsColumns) {
    auto state = load(title_image());
    ASSERT_TRUE(state);
    // Frame 4: source byte column 1, two byte columns wide, at byte column 4 + 15 = 19, on a
    // picture two byte columns wide: only source column 1 lies inside.
    ks1::title::draw_logo_frame(*state, 4);
    // The picture has 90 rows, more than the 81 that are drawn, so the row limit is tested as
    // well.
    const engine::bin::Pic pic = ramp(90, 2);
    for (int r = 0; r < 81; ++r) {
        for (int c = 0; c < 16; ++c) {
            // The first eight pixels come from source pixels 8 to 15, so r 0, c 0 is 8. The next
            // eight lie past the picture and show the cleared box.
            const int want = c < 8 ? (r + 8 + c) % 16 : 0;
            ASSERT_EQ(kit::peek_pixel(state->screen, 1, 62 + r, 152 + c), want) << r << "," << c;
        }
    }
    // 62 + 81 = 143 is the first row below the strip.
    EXPECT_EQ(kit::peek_pixel(state->screen, 1, 143, 152), 0) << "81 rows only";
}

TEST(Title, TitlePictureShowsOnlyItsColouredPixels) {
    engine::Bytes pixels(8, 0);
    // Only pixel 1 has a colour. Pixel 0 is zero and must let the background through.
    pixels[1] = 3;
    auto state = load(title_image(), kit::make_pic(1, 1, pixels));
    ASSERT_TRUE(state);
    // The picture's top left corner falls on row 150, x 64, so these two background pixels lie
    // under its pixels 0 and 1.
    kit::poke_pixel(state->screen, 1, 150, 64, 5);
    kit::poke_pixel(state->screen, 1, 150, 65, 6);
    // Without text, the picture alone can change the screen.
    state->title_text.clear();
    ks1::title::draw_title_text(*state);
    EXPECT_EQ(kit::peek_pixel(state->screen, 1, 150, 64), 5);
    EXPECT_EQ(kit::peek_pixel(state->screen, 1, 150, 65), 3);
    EXPECT_EQ(state->style.colour, 0);
}

TEST(Title, PictureOfTheWrongLengthDrawsNothingButTheBoxIsCleared) {
    engine::bin::Pic bad = ramp(90, 2);
    // The data is one byte short of what height and width call for.
    bad.data.pop_back();
    auto state = load(title_image(), ramp(2, 1), bad);
    ASSERT_TRUE(state);
    kit::poke_pixel(state->screen, 1, 70, 130, 9);
    ks1::title::draw_logo_frame(*state, 0);
    EXPECT_EQ(kit::peek_pixel(state->screen, 1, 70, 130), 0);
    // The page still flips, so a bad picture does not stop the run of frames.
    EXPECT_EQ(state->shown_page, 1u);
}

}  // namespace
