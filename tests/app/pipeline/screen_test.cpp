/*
 * Checks the step that puts a scaled picture into the window with a screen effect, and the
 * conversions between palette indices and colours. The compose tests fill the surroundings with a
 * marker background and then look at single pixels, rows or counts whose values follow from the
 * effect's integer arithmetic. The CRT effect reads a lookup map that the caller owns and passes
 * in again for each frame, so its entries, its refusals and its reuse are tested as well as the
 * picture. The colour tests go from indices to pixels through the registers and back again through
 * index_frame.
 */
#include "app/pipeline/screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "tests/kit/screen.h"

namespace pipeline_screen_test {

namespace {

using app::Look;
using app::Pixels;
using app::ScreenRect;
namespace screen = app::screen;

// The background 0x010203 is a colour the numbered sources never hold, so it marks the pixels
// outside the rectangle.
Look with_screen(app::Screen effect) {
    Look look;
    look.screen = effect;
    look.background = app::Background::Custom;
    look.custom_background = {1, 2, 3};
    return look;
}

// The rectangle part of an output.
Pixels inside(const Pixels& out, const ScreenRect& rect) {
    // rect.width is the row length of the whole output and rect.w that of the picture within it;
    // stepping by rect.w would shear the rows.
    Pixels part;
    for (std::uint64_t r = 0; r < rect.h; ++r) {
        const auto* row = out.data() + (rect.y + r) * rect.width + rect.x;
        part.insert(part.end(), row, row + rect.w);
    }
    return part;
}

// A source whose pixels differ, each with a non-zero top byte.
Pixels numbered(std::size_t n) {
    // The sources have at most 18 pixels, and 17 x 7919 = 134623 stays below 2^24, so the product
    // never disturbs the 0xAB on top.
    Pixels p(n);
    for (std::size_t i = 0; i < n; ++i) p[i] = 0xAB000000u | static_cast<std::uint32_t>(i * 7919);
    return p;
}

TEST(Compose, NoEffectCopiesTheSourceBitForBit) {
    const ScreenRect rect{2, 1, 6, 3, 10, 5};
    const Pixels source = numbered(18);
    screen::CrtMap map;
    const Pixels out = screen::compose(source, rect, with_screen(app::Screen::None), map);
    ASSERT_EQ(out.size(), 50u);
    EXPECT_EQ(inside(out, rect), source);
    EXPECT_EQ(out[0], 0x010203u);
    EXPECT_EQ(out[49], 0x010203u);
}

// Lengths 17 and 0 do not fit the 6 x 3 rectangle. Its 18 pixels turn black, the other 50 - 18 =
// 32 keep the background, and no CRT map is built for a picture that cannot be shown.
TEST(Compose, SourceThatDoesNotMatchShowsABlackRectangle) {
    const ScreenRect rect{2, 1, 6, 3, 10, 5};
    for (const auto effect : {app::Screen::None, app::Screen::Crt}) {
        for (const std::size_t n : {std::size_t{17}, std::size_t{0}}) {
            screen::CrtMap map;
            const Pixels out = screen::compose(numbered(n), rect, with_screen(effect), map);
            ASSERT_EQ(out.size(), 50u);
            EXPECT_EQ(inside(out, rect), Pixels(18, 0));
            EXPECT_EQ(std::count(out.begin(), out.end(), 0x010203u), 32);
            EXPECT_TRUE(map.entries.empty());
        }
    }
}

TEST(Compose, ScanlinesDimOddVirtualLines) {
    struct Case {
        std::uint64_t h;
        std::vector<std::uint64_t> dimmed, kept;
    };
    const std::vector<Case> cases = {
        {200, {1, 3, 5, 199}, {0, 2, 4, 198}},
        {1000, {2, 3, 4, 7, 8, 9}, {0, 1, 5, 6, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        const ScreenRect rect{0, 0, 2, c.h, 2, c.h};
        const Pixels source(2 * c.h, 0xFFFFFFFF);
        screen::CrtMap map;
        const Pixels out = screen::compose(source, rect, with_screen(app::Screen::Scanlines), map);
        ASSERT_EQ(out.size(), source.size());
        // An odd line keeps 192 of 256 parts: (255 x 192 + 128) >> 8 = 191 = 0xBF. The source's
        // top byte 0xFF is gone from dimmed and kept rows alike.
        for (const auto r : c.dimmed) EXPECT_EQ(out[r * 2], 0xBFBFBFu) << "row " << r;
        for (const auto r : c.kept) EXPECT_EQ(out[r * 2], 0xFFFFFFu) << "row " << r;
    }
}

// At 640 columns a game pixel is two columns wide, so a pixel adds a quarter of itself two columns
// on and an eighth four columns on, and then ends. The trail reads the source and not the output:
// fed back, the 0x20 of green at column 22 would lift column 24 above 0x10.
TEST(Compose, PhosphorTrailsOneGamePixelWide) {
    const ScreenRect rect{0, 0, 640, 1, 640, 1};
    Pixels source(640, 0);
    source[10] = 0xFFFFFF;
    source[20] = 0x808080;
    source[22] = 0xFF0000;
    screen::CrtMap map;
    const Pixels out = screen::compose(source, rect, with_screen(app::Screen::Phosphor), map);
    ASSERT_EQ(out.size(), 640u);
    EXPECT_EQ(out[10], 0xFFFFFFu);
    EXPECT_EQ(out[11], 0u);
    EXPECT_EQ(out[12], 0x3F3F3Fu);  // 63 from the pixel two columns back
    EXPECT_EQ(out[13], 0u);
    EXPECT_EQ(out[14], 0x1F1F1Fu);  // 31 from four columns back
    EXPECT_EQ(out[16], 0u);
    EXPECT_EQ(out[22], 0xFF2020u);  // red already full; 32 of the grey lifted the others
    EXPECT_EQ(out[24], 0x4F1010u);  // 63 of the red one game pixel back, 16 of the grey two back
}

TEST(CrtMap, SmallScreenGeometry) {
    screen::CrtMap map;
    ASSERT_TRUE(screen::update_crt_map(map, 320, 200));
    EXPECT_EQ(map.w, 320u);
    EXPECT_EQ(map.h, 200u);
    // Entries lie row by row. Each holds the source column to read and the offset at which the
    // source row starts, so the pixel is found by adding the two.
    auto at = [&](int x, int y) { return map.entries[y * 320 + x]; };
    EXPECT_EQ(at(0, 0), (screen::CrtEntry{screen::kOutside, 0}));
    // Away from the centre the map reads further out than the output pixel: (5, 5) takes column 0
    // of row 2, while the centre maps to itself.
    EXPECT_EQ(at(5, 5), (screen::CrtEntry{0, 2 * 320}));
    EXPECT_EQ(at(160, 100), (screen::CrtEntry{160, 100 * 320}));
    // The odd-line flag is stored in the same field as the column, so it has to be masked off
    // before the column is used as an index.
    EXPECT_EQ(at(160, 101), (screen::CrtEntry{160 | screen::kOddLine, 101 * 320}));
    const auto black = std::count_if(map.entries.begin(), map.entries.end(),
                                     [](const auto& e) { return e.column == screen::kOutside; });
    EXPECT_EQ(black, 1364);
}

TEST(CrtMap, EntriesThatContractionWouldChange) {
    screen::CrtMap map;
    ASSERT_TRUE(screen::update_crt_map(map, 1280, 960));
    // 960 rows: virtual line floor((r x 400 + 200) / 960); rows 58 and 62 lie on lines 24, 26.
    EXPECT_EQ(map.entries[63 * 1280 + 1000], (screen::CrtEntry{1010, 58 * 1280}));
    // The parity follows the source row, not the output row: row 74 itself lies on line floor((74
    // x 400 + 200) / 960) = 31, which is odd, yet the entry has no odd-line flag because it reads
    // row 62.
    EXPECT_EQ(map.entries[74 * 1280 + 59], (screen::CrtEntry{45, 62 * 1280}));
}

// A refused size returns false and leaves the map as it was, here empty with width 0.
TEST(CrtMap, RefusedSizes) {
    screen::CrtMap map;
    EXPECT_FALSE(screen::update_crt_map(map, 0, 200));
    EXPECT_FALSE(screen::update_crt_map(map, 8193, 8192));
    EXPECT_FALSE(screen::update_crt_map(map, ~0ull, 2));
    EXPECT_TRUE(map.entries.empty());
    EXPECT_EQ(map.w, 0u);
}

TEST(Compose, CrtGlowsDimsAndBlacksOutTheCorners) {
    const ScreenRect rect{0, 0, 320, 200, 320, 200};
    const Pixels source(64000, 0x404040);
    screen::CrtMap map;
    const Pixels out = screen::compose(source, rect, with_screen(app::Screen::Crt), map);
    ASSERT_EQ(out.size(), 64000u);
    // A grey source that can only glow or dim never reaches 0, so the black pixels are exactly the
    // map's outside entries.
    EXPECT_EQ(std::count(out.begin(), out.end(), 0u), 1364);
    // 64 + 4 x 64 / 32 = 72 on an even line, (72 x 192 + 128) >> 8 = 54 on an odd one.
    EXPECT_EQ(out[100 * 320 + 160], 0x484848u);
    EXPECT_EQ(out[101 * 320 + 160], 0x363636u);
}

TEST(Compose, CrtNeighboursAreOneGamePixelAway) {
    // 1280 x 800: o = 2 columns, d = 2 rows. A bright dot glows into the pixel that reads the
    // source two columns to its right (255 / 32 = 7 in each channel).
    const ScreenRect rect{0, 0, 1280, 800, 1280, 800};
    Pixels source(1280 * 800, 0);
    screen::CrtMap map;
    ASSERT_TRUE(screen::update_crt_map(map, 1280, 800));
    const auto e = map.entries[400 * 1280 + 640];
    // The comparison also proves that the odd-line flag is clear. On a dimmed line the expected 7
    // would come out as (7 x 192 + 128) >> 8 = 5.
    ASSERT_EQ(e.column, 640u);
    source[e.offset + 642] = 0xFFFFFF;
    const Pixels out = screen::compose(source, rect, with_screen(app::Screen::Crt), map);
    EXPECT_EQ(out[400 * 1280 + 640], 0x070707u);
    // The first dot has to go before the second is set, or both would glow into the pixel and
    // their sum would hide which one was read.
    source[e.offset + 642] = 0;
    source[e.offset + 2 * 1280 + 640] = 0xFFFFFF;  // two rows down
    EXPECT_EQ(screen::compose(source, rect, with_screen(app::Screen::Crt), map)[400 * 1280 + 640],
              0x070707u);
}

TEST(Compose, CrtMapIsKeptForOneSizeAndRebuiltForAnother) {
    const Look look = with_screen(app::Screen::Crt);
    const ScreenRect small{0, 0, 320, 200, 320, 200};
    const Pixels source(64000, 0x404040);
    screen::CrtMap kept;
    const Pixels first = screen::compose(source, small, look, kept);
    screen::CrtMap fresh;
    EXPECT_EQ(screen::compose(source, small, look, fresh), first);

    // A changed entry shows that the second frame of the same size reads the kept map.
    kept.entries[0] = screen::CrtEntry{160, 100 * 320};
    // The corner entry now points at the centre of the picture. A needless rebuild would make it
    // an outside entry again, and the pixel would be black.
    EXPECT_NE(screen::compose(source, small, look, kept)[0], 0u);
    // Another effect leaves the map alone.
    screen::compose(source, small, with_screen(app::Screen::Scanlines), kept);
    EXPECT_EQ(kept.entries[0].column, 160u);

    const ScreenRect large{0, 0, 640, 400, 640, 400};
    const Pixels big(640 * 400, 0x404040);
    const Pixels rebuilt = screen::compose(big, large, look, kept);
    EXPECT_EQ(kept.w, 640u);
    EXPECT_EQ(kept.h, 400u);
    // A new size replaces all entries, so the edited corner is outside once more.
    EXPECT_EQ(rebuilt[0], 0u);
    EXPECT_EQ(kept.entries.size(), 640u * 400u);
}

// --- colour

TEST(Colourize, PaletteModes) {
    const auto& regs = engine::pal::kDefaultRegisters;
    auto look_of = [](app::Palette p) {
        Look look;
        look.palette = p;
        look.custom_tint = {255, 220, 170};
        return look;
    };
    const auto ega = screen::palette_colours(regs, look_of(app::Palette::Ega));
    EXPECT_EQ(ega,
              (engine::fb::ColourTable{0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF}));
    struct Case {
        app::Palette mode;
        std::uint32_t white, blue;
    };
    // Warm scales each channel by itself: 170 x 205 / 255 = 137 = 0x89 for blue. The other three
    // turn a colour into one grey level, 19 for this blue, and scale their tint by it: for the
    // custom tint 19, 19 x 220 / 255 = 16 and 19 x 170 / 255 = 13, which is 0x13100D.
    const std::vector<Case> cases = {
        {app::Palette::Warm, 0xFFEBCD, 0x000089},
        {app::Palette::Amber, 0xFFBF00, 0x130E00},
        {app::Palette::Green, 0x60FF60, 0x071307},
        {app::Palette::Custom, 0xFFDCAA, 0x13100D},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        const auto colours = screen::palette_colours(regs, look_of(c.mode));
        EXPECT_EQ(colours[15], c.white);
        EXPECT_EQ(colours[1], c.blue);
        EXPECT_EQ(colours[0], 0u);  // black stays black
    }
}

TEST(Colourize, OnlyTheLowFourBitsCount) {
    engine::pal::Registers regs = engine::pal::kDefaultRegisters;
    regs[3] = 0x3F;  // DAC entry 63: white
    // 0x1F is read as index 15 and 0xF3 as index 3, which the changed register has made white.
    const std::vector<std::uint8_t> indices = {0, 3, 6, 8, 0x1F, 0xF3};
    EXPECT_EQ(screen::colourize(indices, regs, Look{}),
              (Pixels{0x000000, 0xFFFFFF, 0xAA5500, 0x555555, 0xFFFFFF, 0xFFFFFF}));
    EXPECT_TRUE(screen::colourize({}, regs, Look{}).empty());
}

TEST(IndexFrame, FirstMatchingRegisterAndUnknownPixels) {
    engine::pal::Registers regs = engine::pal::kDefaultRegisters;
    // With no capture attached, index_frame falls back to the default registers and an empty text.
    // The unknown colour becomes index 0, and the pixel after the 64000th is dropped.
    Pixels frame(64001, 0x123456);  // no such colour; one pixel too many
    frame[0] = 0xFFFFFF;
    frame[1] = 0x0000AA;
    frame[2] = 0x000000;
    const auto indexed = screen::index_frame(frame);
    EXPECT_EQ(indexed.palette, regs);
    EXPECT_TRUE(indexed.text.drawn.empty());
    ASSERT_EQ(indexed.indices.size(), 64000u);
    EXPECT_EQ(indexed.indices[0], 15);
    EXPECT_EQ(indexed.indices[1], 1);
    EXPECT_EQ(indexed.indices[2], 0);
    EXPECT_EQ(indexed.indices[3], 0);

    // A frame that is too short is filled up with index 0, so the indices after the tenth are
    // valid to read.
    const auto few = screen::index_frame(Pixels(10, 0xFFFFFF));
    EXPECT_EQ(few.indices[9], 15);
    EXPECT_EQ(few.indices[10], 0);
}

TEST(IndexFrame, TakesTheRegistersAndTextOfItsCapture) {
    kit::TextLogOn log;
    engine::textlog::PageText text;
    text.page = 3;
    text.palette = engine::pal::kDefaultRegisters;
    text.palette[2] = 0x3F;  // white twice: index 2 comes first
    text.palette[9] = 0x06;  // brown at 9 as well as at 6
    Pixels frame(64000, 0);
    frame[0] = 0xFFFFFF;
    frame[1] = 0xAA5500;
    // index_frame is given nothing but the frame, so the palette and text expected below can only
    // come from what is attached here.
    engine::textlog::attach_capture(text, frame);
    const auto indexed = screen::index_frame(frame);
    EXPECT_EQ(indexed.palette, text.palette);
    EXPECT_EQ(indexed.text, text);
    EXPECT_EQ(indexed.indices[0], 2);
    EXPECT_EQ(indexed.indices[1], 6);
}

TEST(IndexFrame, RoundTripThroughColourize) {
    Pixels frame(64000);
    const auto colours = screen::palette_colours(engine::pal::kDefaultRegisters, Look{});
    // 7 and 16 share no factor, so any 16 neighbours in a row show all 16 colours, and each row
    // starts one index after the row above. The way back is exact because the 16 default colours
    // differ, which leaves one register to match each pixel.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = colours[(i * 7 + i / 320) % 16];
    const auto indexed = screen::index_frame(frame);
    EXPECT_EQ(screen::colourize(indexed.indices, indexed.palette, Look{}), frame);
}

}  // namespace

}  // namespace pipeline_screen_test
