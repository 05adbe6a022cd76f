#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/present/pic.h"
#include "engine/present/textlog.h"
#include "tests/kit/pictures.h"
#include "tests/kit/screen.h"

namespace {

using engine::Bytes;
using engine::fb::Framebuffer;
namespace pic = engine::pic;
namespace textlog = engine::textlog;

// A 16x3 picture (2 plane bytes a row) whose pixel (r, c) is (5r + c) mod 16: colour 0 appears
// in every row, so transparency has something to leave out.
std::uint8_t sample(int r, int c) {
    return static_cast<std::uint8_t>((5 * r + c) % 16);
}

engine::bin::Pic sample_pic() {
    Bytes pixels;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 16; ++c) pixels.push_back(sample(r, c));
    return kit::make_pic(3, 2, pixels);
}

// Pages 0 and 2 in colour 9, so that untouched pixels show.
Framebuffer background() {
    Framebuffer screen = engine::fb::new_screen();
    for (unsigned page : {0u, 2u})
        for (int r = 0; r < 200; ++r)
            for (int x = 0; x < 320; ++x) kit::poke_pixel(screen, page, r, x, 9);
    return screen;
}

struct Blit {
    const char* name;
    std::uint32_t page;
    std::int32_t row, x, source_row, source_x, rows, columns;
    bool transparent = false;
    std::uint8_t key = 0;
};

// The blit by its definition: screen pixel (row + i, x + k) takes source pixel
// (source row + i, source x + k) for every i < rows and k < columns that lie on both.
Framebuffer reference(const Blit& b) {
    Framebuffer screen = background();
    for (std::int64_t r = 0; r < 200; ++r) {
        for (std::int64_t c = 0; c < 320; ++c) {
            const std::int64_t i = r - b.row, k = c - b.x;
            const std::int64_t sr = b.source_row + i, sc = b.source_x + k;
            if (i < 0 || i >= b.rows || k < 0 || k >= b.columns) continue;
            if (sr < 0 || sr >= 3 || sc < 0 || sc >= 16) continue;
            const std::uint8_t v = sample(static_cast<int>(sr), static_cast<int>(sc));
            if (b.transparent && v == b.key) continue;
            kit::poke_pixel(screen, b.page, static_cast<int>(r), static_cast<int>(c), v);
        }
    }
    return screen;
}

TEST(PictureBlit, ClipsToScreenAndPicture) {
    const std::vector<Blit> cases = {
        {"whole picture", 0, 10, 20, 0, 0, 3, 16},
        {"page 2", 2, 0, 0, 0, 0, 3, 16},
        {"left of the screen", 0, 5, -3, 0, 0, 3, 16},
        {"left of the picture", 0, 5, 40, 0, -2, 3, 16},
        {"both left", 0, 5, -4, 0, -6, 3, 30},
        {"above the screen", 0, -1, 0, 0, 0, 3, 16},
        {"above the picture", 0, 7, 7, -2, 0, 5, 16},
        {"right edge", 0, 0, 310, 0, 0, 3, 16},
        {"bottom edge", 0, 198, 0, 0, 0, 3, 16},
        {"part of the picture", 0, 50, 50, 1, 3, 2, 5},
        {"more than the picture", 0, 50, 50, 1, 3, 9, 99},
        {"transparent colour 0", 0, 20, 20, 0, 0, 3, 16, true, 0},
        {"transparent colour 7", 2, 20, 21, 0, 0, 3, 16, true, 7},
        {"right of the screen", 0, 0, 320, 0, 0, 3, 16},
        {"wholly left", 0, 0, -16, 0, 0, 3, 16},
        {"below the screen", 0, 200, 0, 0, 0, 3, 16},
        {"wholly above", 0, -3, 0, 0, 0, 3, 16},
        {"right of the picture", 0, 0, 0, 0, 16, 3, 16},
        {"below the picture", 0, 0, 0, 3, 0, 3, 16},
        {"no rows", 0, 0, 0, 0, 0, 0, 16},
        {"negative rows and columns", 0, 0, 0, 0, 0, -5, -5},
        {"extreme positions", 0, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MAX, INT32_MAX},
        {"extreme counts", 0, -1, -1, 0, 0, INT32_MAX, INT32_MAX},
        {"extreme negative origin", 0, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MAX,
         INT32_MAX},
    };
    const auto picture = sample_pic();
    for (const auto& b : cases) {
        Framebuffer screen = background();
        pic::blit(screen, b.page, picture, b.row, b.x, b.source_row, b.source_x, b.rows, b.columns,
                  b.transparent, b.key);
        const Framebuffer want = reference(b);
        EXPECT_EQ(kit::planes_hash(screen), kit::planes_hash(want))
            << b.name << ": " << kit::screen_difference(screen, want);
    }
}

TEST(PictureBlit, PlaneImages) {
    const auto one = kit::make_pic(1, 1, Bytes{0, 1, 2, 3, 4, 5, 6, 7});
    EXPECT_EQ(one.data, (Bytes{0x01, 0x23, 0x45, 0x67}));
    EXPECT_EQ(pic::to_planes(one), (Bytes{0x55, 0x33, 0x0F, 0x00}));

    auto short_pic = sample_pic();
    short_pic.data.pop_back();
    EXPECT_TRUE(pic::to_planes(short_pic).empty());
    Framebuffer screen = background();
    const std::uint64_t before = kit::planes_hash(screen);
    pic::blit_planes(screen, short_pic, 0);
    pic::blit(screen, 0, short_pic, 0, 0, 0, 0, 3, 16, false, 0);
    EXPECT_EQ(kit::planes_hash(screen), before);
}

TEST(PictureBlit, WholePicturesAtPlaneAddresses) {
    const auto picture = sample_pic();
    struct Case {
        std::uint16_t address;
        std::uint32_t page;
        int row, x;
    };
    for (const Case& c : {Case{0x4000, 2, 0, 0}, Case{5 * 40 + 3, 0, 5, 24}}) {
        Framebuffer screen = background();
        pic::blit_planes(screen, picture, c.address);
        Framebuffer want = background();
        for (int r = 0; r < 3; ++r)
            for (int k = 0; k < 16; ++k)
                kit::poke_pixel(want, c.page, c.row + r, c.x + k, sample(r, k));
        EXPECT_EQ(kit::planes_hash(screen), kit::planes_hash(want))
            << c.address << ": " << kit::screen_difference(screen, want);
    }

    // Rows past the top of the planes wrap to address 0.
    Framebuffer screen = engine::fb::new_screen();
    pic::blit_planes(screen, picture, 0xFFFF - 40);
    const Bytes planes = pic::to_planes(picture);
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 0; r < 3; ++r)
            for (unsigned k = 0; k < 2; ++k)
                EXPECT_EQ(screen.planes[p * 65536 + ((0xFFFF - 40 + r * 40 + k) & 0xFFFF)],
                          planes[p * 6 + r * 2 + k])
                    << p << " " << r << " " << k;
}

TEST(PictureBlit, WritePlanesModesMaskAndShortSource) {
    struct Case {
        std::uint8_t mode, mask;
        std::uint8_t want;  // in the selected planes; the others keep 0xAA
    };
    const std::vector<Case> cases = {
        {0, 0xF, 0xF0}, {8, 0xF, 0xA0}, {16, 0xF, 0xFA}, {24, 0xF, 0x5A},
        {3, 0xF, 0xF0}, {0, 0x5, 0xF0}, {24, 0x0, 0xAA},
    };
    const Bytes source = {0xF0, 0xF0, 0x00, 0xF0, 0xF0};
    for (const auto& c : cases) {
        Framebuffer screen = engine::fb::new_screen();
        std::fill(screen.planes.begin(), screen.planes.end(), 0xAA);
        // Two rows of two bytes from a source with stride 3, at address 100 with stride 40.
        pic::write_planes(screen, source, 3, 100, 40, 2, 2, c.mode, c.mask);
        for (unsigned p = 0; p < 4; ++p) {
            const std::uint8_t want = (c.mask >> p) & 1 ? c.want : 0xAA;
            for (unsigned a : {100u, 101u, 140u, 141u})
                EXPECT_EQ(screen.planes[p * 65536 + a], want)
                    << int(c.mode) << " " << p << " " << a;
            EXPECT_EQ(screen.planes[p * 65536 + 102], 0xAA);
        }
    }

    // A third row would read bytes 6 and 7 of a 5-byte source: nothing is written.
    Framebuffer screen = engine::fb::new_screen();
    pic::write_planes(screen, source, 3, 100, 40, 3, 2, 0, 0xF);
    EXPECT_EQ(kit::planes_hash(screen), kit::planes_hash(engine::fb::new_screen()));

    // Source indices are 16-bit: with stride 0x8000 the third row reads from index 0 again.
    Bytes big(0x10000, 0);
    big[0] = 0x11;
    big[0x8000] = 0x22;
    pic::write_planes(screen, big, 0x8000, 0, 40, 3, 1, 0, 1);
    EXPECT_EQ(screen.planes[0], 0x11);
    EXPECT_EQ(screen.planes[40], 0x22);
    EXPECT_EQ(screen.planes[80], 0x11);
}

TEST(PictureBlit, ForgetsTheTextItPaintsOver) {
    kit::TextLogOn log;
    const kit::TestFont font;
    // Left half key colour 0, right half colour 5: a transparent blit paints only over "B".
    Bytes pixels(16, 5);
    std::fill(pixels.begin(), pixels.begin() + 8, 0);
    const auto half = kit::make_pic(1, 2, pixels);

    struct Case {
        bool transparent;
        std::string want;
    };
    for (const Case& c : {Case{true, "AC"}, Case{false, "C"}}) {
        Framebuffer screen = engine::fb::new_screen();
        font.print(screen, 0, "ABC", 10, 0, 15);
        pic::blit(screen, 0, half, 12, 0, 0, 0, 1, 16, c.transparent, 0);
        EXPECT_EQ(kit::text_of(textlog::page_text(screen, 0).shown), c.want) << c.transparent;
    }

    // Whole-picture writes forget the text on the rows they cover.
    Framebuffer screen = engine::fb::new_screen();
    font.print(screen, 1, "AB", 10, 0, 15);
    font.print(screen, 1, "CD", 30, 0, 15);
    pic::blit_planes(screen, half, static_cast<std::uint16_t>(8192 + 40 * 12));
    EXPECT_EQ(kit::text_of(textlog::page_text(screen, 1).shown), "CD");
}

// The picture blit takes eight pixels at once where source and screen share their phase within
// a plane byte; the pixel blit over one colour index a byte does every case one pixel at a time.
// On the same inputs both leave the same planes and the same text.
TEST(PictureBlit, ByteGroupsMatchThePixelBlit) {
    // 40 x 6 pixels, colours 0 and 7 frequent.
    Bytes pixels;
    std::uint32_t seed = 0x1990;
    for (int i = 0; i < 40 * 6; ++i) {
        seed = seed * 1103515245u + 12345u;
        const std::uint32_t r = seed >> 16;
        pixels.push_back(static_cast<std::uint8_t>(r % 3 == 0 ? 0 : r % 3 == 1 ? 7 : r % 16));
    }
    const auto picture = kit::make_pic(6, 5, pixels);
    const std::vector<Blit> cases = {
        {"aligned", 0, 10, 16, 0, 0, 6, 40},
        {"aligned, shifted by bytes", 0, 10, 8, 1, 16, 5, 24},
        {"same phase within a byte", 2, 3, 11, 0, 3, 6, 29},
        {"odd width", 0, 50, 16, 2, 8, 3, 13},
        {"one pixel", 0, 50, 21, 2, 5, 1, 1},
        {"clipped at the left of the screen", 0, 0, -5, 0, 3, 6, 40},
        {"clipped at the left of the picture", 0, 0, 40, 0, -2, 6, 40},
        {"clipped at the right and bottom", 0, 197, 300, 0, 4, 6, 40},
        {"phases differ", 0, 10, 5, 0, 2, 6, 40},
        {"transparent colour 0", 0, 20, 24, 0, 0, 6, 40, true, 0},
        {"transparent colour 7, same phase", 2, 20, 27, 1, 3, 4, 31, true, 7},
        {"transparent colour 7, phases differ", 0, 20, 26, 1, 3, 4, 31, true, 7},
        {"key beyond the colours", 0, 20, 24, 0, 0, 6, 40, true, 16},
        {"address wrap at page 9", 9, 150, 0, 0, 0, 6, 40},
    };
    kit::TextLogOn log;
    const kit::TestFont font;
    for (const auto& b : cases) {
        SCOPED_TRACE(b.name);
        Framebuffer fast = background(), slow = background();
        for (Framebuffer* screen : {&fast, &slow}) {
            font.print(*screen, b.page & 7, "ABCDEFGH", b.row + 2, 8, 15);
            font.print(*screen, b.page & 7, "IJKLMNOP", 100, 8, 15);
        }
        pic::blit(fast, b.page, picture, b.row, b.x, b.source_row, b.source_x, b.rows, b.columns,
                  b.transparent, b.key);
        pic::blit_pixels(slow, b.page, pixels, 40, b.row, b.x, b.source_row, b.source_x, b.rows,
                         b.columns, b.transparent, b.key);
        EXPECT_EQ(kit::planes_hash(fast), kit::planes_hash(slow))
            << kit::screen_difference(fast, slow);
        EXPECT_EQ(kit::text_of(textlog::page_text(fast, b.page & 7).shown),
                  kit::text_of(textlog::page_text(slow, b.page & 7).shown));
    }
}

}  // namespace
