#include "engine/present/fb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "engine/present/ly.h"
#include "engine/present/pic.h"
#include "engine/present/prim.h"
#include "tests/kit/screen.h"

namespace {

namespace fb = engine::fb;
const auto kDac = engine::pal::default_dac();

TEST(FbScreen, NewScreenIsBlackAndSerialisesPlanesThenRegisters) {
    auto screen = fb::new_screen();
    const fb::Frame frame = fb::capture_page(screen, 0, kDac);
    ASSERT_EQ(frame.size(), 64000u);
    EXPECT_TRUE(std::ranges::all_of(frame, [](std::uint32_t px) { return px == 0; }));

    const engine::Bytes bytes = fb::to_bytes(screen);
    ASSERT_EQ(bytes.size(), 262160u);
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.begin() + 262144, [](auto b) { return b == 0; }));
    const engine::Bytes regs(bytes.begin() + 262144, bytes.end());
    EXPECT_EQ(regs, (engine::Bytes{0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
                                   0x17}));
}

TEST(FbCapture, ColourBitsComeFromTheirPlanes) {
    auto screen = fb::new_screen();
    screen.planes[3 * 65536 + 8192] = 0x80;  // plane 3, pixel (0, 0) of page 1
    const fb::Frame frame = fb::capture_page(screen, 1, kDac);
    EXPECT_EQ(frame[0], 0x555555u);
    EXPECT_TRUE(std::all_of(frame.begin() + 1, frame.end(), [](auto px) { return px == 0; }));
    // Page 0 is untouched.
    EXPECT_EQ(fb::capture_page(screen, 0, kDac)[0], 0u);

    // Every pixel of a byte and every plane: pixel (x, row) = bit 0x80 >> (x & 7).
    auto other = fb::new_screen();
    for (int x = 0; x < 16; ++x)
        kit::poke_pixel(other, 7, 199, 304 + x, static_cast<std::uint8_t>(x));
    const engine::Bytes indices = fb::planar_to_indexed(other, 7);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(indices[199 * 320 + 304 + x], x) << x;
    EXPECT_EQ(other.planes[0 * 65536 + 7 * 8192 + 199 * 40 + 38], 0x55);  // odd x in plane 0
    EXPECT_EQ(other.planes[3 * 65536 + 7 * 8192 + 199 * 40 + 39], 0xFF);  // x 312..319
}

TEST(FbCapture, GoldenFrameUnderChangedRegistersAndDac) {
    // Each row r of page 2 shows colour r % 16; register 5 names DAC entry 0x3F, register 0
    // entry 0x16, and DAC entry 0x16 is set to levels (1, 62, 33).
    auto screen = fb::new_screen();
    for (int r = 0; r < 200; ++r)
        for (int x = 0; x < 320; ++x)
            kit::poke_pixel(screen, 2, r, x, static_cast<std::uint8_t>(r % 16));
    fb::set_palette_register(screen, 5, 0x7F);
    fb::set_palette_register(screen, 0, 0x16);
    auto dac = kDac;
    dac[3 * 0x16] = 1;
    dac[3 * 0x16 + 1] = 62;
    dac[3 * 0x16 + 2] = 33;
    const fb::Frame frame = fb::capture_page(screen, 2, dac);
    EXPECT_EQ(frame[0], 0x04FB86u);             // 1 -> 4, 62 -> 0xFB, 33 -> 0x86
    EXPECT_EQ(frame[5 * 320 + 17], 0xFFFFFFu);  // register 5 -> entry 0x3F
    EXPECT_EQ(kit::frame_hash(frame), 0x269e9f1f77d39e25u);
}

// A capture kept between calls gives the frame a fresh capture gives, whatever changed since
// the last one: a byte in one plane, a whole page, the page captured, a register or the DAC. A
// copy kept by the rows its revision says changed holds that frame too, and so does one that
// follows a copy of the capture (which changes apart from it).
TEST(FbCapture, KeptCaptureFollowsEveryChange) {
    fb::Framebuffer screen = fb::new_screen();
    for (std::size_t i = 0; i < screen.planes.size(); ++i)
        screen.planes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    auto dac = kDac;
    fb::PageCapture kept;
    std::vector<std::uint32_t> copy;
    engine::frames::FrameTag held;
    const auto take = [&](fb::PageCapture& from, const fb::Framebuffer& of, unsigned page,
                          const char* what) {
        const fb::Frame& got = fb::capture_page(from, of, page, dac);
        const fb::Frame want = fb::capture_page(of, page, dac);
        EXPECT_EQ(got, want) << what;
        const engine::frames::FrameRevision revision = from.revision();
        engine::frames::update_copy(copy, held, got, &revision);
        EXPECT_EQ(copy, want) << what << " (the kept copy)";
    };
    const auto same = [&](unsigned page, const char* what) { take(kept, screen, page, what); };
    same(1, "first");
    same(1, "unchanged");
    screen.planes[2 * fb::kPlaneBytes + 8192 + 7999] ^= 0x01;  // the page's last pixel
    same(1, "one bit in plane 2");
    screen.planes[3 * fb::kPlaneBytes + 8192 + 8000] ^= 0xFF;  // past the shown bytes
    same(1, "unshown byte");
    kit::poke_pixel(screen, 1, 100, 163, 9);
    kit::poke_pixel(screen, 1, 0, 0, 14);
    same(1, "two pixels");
    same(0, "another page");
    std::fill(screen.planes.begin(), screen.planes.begin() + 8000, std::uint8_t{0xA5});
    same(0, "plane 0 filled");
    fb::set_palette_register(screen, 9, 0x3F);
    same(0, "register");
    dac[3 * 0x3F] = 7;
    same(0, "DAC");
    same(1, "back to page 1");

    // The twin follows a screen of its own: each capture's rows differ from the other's.
    fb::PageCapture twin = kept;
    fb::Framebuffer other = screen;
    kit::poke_pixel(other, 1, 7, 7, 3);
    take(twin, other, 1, "the copied capture");
    kit::poke_pixel(screen, 1, 150, 40, 12);
    same(1, "the original after its copy");
    kit::poke_pixel(other, 1, 9, 9, 5);
    take(twin, other, 1, "the copied capture again");
    engine::frames::update_copy(copy, held, fb::capture_page(screen, 0, dac), nullptr);
    same(1, "after a frame of unknown lineage");
}

// A kept capture of the same page compares only the rows the writers marked since: a draw of
// each kind after a capture shows in the next one as in a fresh capture, in every clip mode and
// where an address wraps into another page; a capture with nothing drawn since gives the frame
// it gave before.
TEST(FbCapture, KeptCaptureSeesEveryWriterSinceTheLast) {
    namespace prim = engine::prim;
    fb::Framebuffer screen = fb::new_screen();
    for (std::size_t i = 0; i < screen.planes.size(); ++i)
        screen.planes[i] = static_cast<std::uint8_t>(i * 2654435761u >> 11);
    const engine::ly::Drawings glyphs = {
        {{0, 0, 9, 11, 2, 13}, {2, 1, 6, 8, 3, 4}},  // a fill and a line
        {{0, 0, 0, 0, 4, 14}},                       // one pixel
    };
    engine::bin::Pic pic;
    pic.width = 2;
    pic.height = 3;
    for (std::size_t i = 0; i < 2u * 3u * 4u; ++i)
        pic.data.push_back(static_cast<std::uint8_t>(0x9E ^ i * 37));
    engine::ly::DrawStyle style{{0, 8, 16, 24}, 5, prim::kReplace};
    const std::vector<std::pair<const char*, std::function<void()>>> writers = {
        {"fill", [&] { prim::fill_rect(screen, 0, 0, 10, 5, 3, 40, 12, prim::kReplace); }},
        {"fill in XOR past the right edge",
         [&] { prim::fill_rect(screen, 0, 0, 30, 300, 2, 60, 0x3C, prim::kXor); }},
        {"fill of page 7 past its end, clip 2 (wraps to the top of page 0)",
         [&] { prim::fill_rect(screen, 2, 7, 204, 0, 3, 320, 9, prim::kReplace); }},
        {"fill with the column masked", [&] { prim::fill_rect(screen, 1, 0, 60, 8, 2, 16, 7, 0); }},
        {"frame", [&] { prim::draw_frame(screen, 0, 0, 70, 20, 90, 200, 11, prim::kReplace); }},
        {"line", [&] { prim::draw_line_logged(screen, 2, 0, 100, 3, 140, 90, 6, prim::kOr); }},
        {"whole-row copy", [&] { fb::copy_rect(screen, 1, 0, 0, 20, 40, 0, 150, 0); }},
        {"part-row copy", [&] { fb::copy_rect(screen, 2, 5, 3, 12, 10, 0, 120, 20); }},
        {"part-row copy again, one source row changed: the rows that hold theirs stay unmarked",
         [&] {
             prim::fill_rect(screen, 0, 2, 9, 24, 1, 80, 3, prim::kXor);
             fb::copy_rect(screen, 2, 5, 3, 12, 10, 0, 120, 20);
         }},
        {"kept glyph off the bottom, clip 0",
         [&] { engine::textlog::draw_glyph(screen, 0, 0, glyphs, 0, 195, 60, style); }},
        {"kept glyph off the bottom, clip 2",
         [&] { engine::textlog::draw_glyph(screen, 2, 0, glyphs, 0, 196, 100, style); }},
        {"interpreted drawing",
         [&] { engine::ly::draw_image(screen, 0, 0, glyphs, 1, 44, 33, style); }},
        {"picture", [&] { engine::pic::blit(screen, 0, pic, 170, 16, 0, 0, 3, 16, false, 0); }},
        {"picture by pixels",
         [&] {
             const engine::Bytes pixels(64, 10);
             engine::pic::blit_pixels(screen, 0, pixels, 8, 180, 3, 0, 0, 8, 8, false, 0);
         }},
        {"plane rows",
         [&] {
             const engine::Bytes source(80, 0x5A);
             engine::pic::write_planes(screen, source, 8, 189 * 40 + 2, 40, 4, 8, 0, 0x5);
         }},
        {"direct poke", [&] { screen.planes[2 * fb::kPlaneBytes + 77 * 40 + 9] ^= 0x18; }},
        {"mutable view", [&] { screen.view()[3 * fb::kPlaneBytes + 7999] ^= 0x01; }},
        {"assigned planes",
         [&] {
             engine::Bytes other = screen.planes;
             other[5] ^= 0xFF;
             screen.planes = std::move(other);
         }},
    };
    fb::PageCapture kept;
    std::vector<std::uint32_t> kept_copy;  // kept by the rows each revision says changed
    engine::frames::FrameTag held;
    const auto take_copy = [&] {
        const engine::frames::FrameRevision revision = kept.revision();
        engine::frames::update_copy(kept_copy, held, kept.frame, &revision);
    };
    (void)fb::capture_page(kept, screen, 0, kDac);
    take_copy();
    for (const auto& [what, write] : writers) {
        const fb::Frame before = fb::capture_page(kept, screen, 0, kDac);
        write();
        const fb::Frame want = fb::capture_page(screen, 0, kDac);
        EXPECT_NE(want, before) << what << " changes nothing to look at";
        EXPECT_EQ(fb::capture_page(kept, screen, 0, kDac), want) << what;
        take_copy();
        EXPECT_EQ(kept_copy, want) << what << " (the kept copy)";
        EXPECT_EQ(fb::capture_page(kept, screen, 0, kDac), want) << what << ", untouched since";
    }
    // A copy of the screen is another screen: the capture compares it whole.
    fb::Framebuffer copy = screen;
    copy.planes.raw()[40 * 3] ^= 0xFF;
    EXPECT_EQ(fb::capture_page(kept, copy, 0, kDac), fb::capture_page(copy, 0, kDac));
}

TEST(FbColourTable, DefaultRegistersGiveTheSixteenEgaColours) {
    const fb::ColourTable want = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                  0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                  0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    EXPECT_EQ(fb::ega_colour_table(engine::pal::kDefaultRegisters, kDac), want);

    auto screen = fb::new_screen();
    fb::set_palette_register(screen, 0, 0x3F);
    EXPECT_EQ(fb::capture_page(screen, 0, kDac)[123], 0xFFFFFFu);
    fb::set_palette_register(screen, 3, 0x45);
    EXPECT_EQ(screen.palette[3], 0x05);
    const auto before = screen.palette;
    fb::set_palette_register(screen, 16, 0x01);
    EXPECT_EQ(screen.palette, before);
}

TEST(FbCopyRect, RowsRunOnThroughTheUnshownTailAndCopyForward) {
    auto screen = fb::new_screen();
    for (int p = 0; p < 4; ++p) {
        screen.planes[p * 65536 + 2 * 8192 + 0] = static_cast<std::uint8_t>(0x10 + p);
        screen.planes[p * 65536 + 2 * 8192 + 40] = static_cast<std::uint8_t>(0x20 + p);
        screen.planes[p * 65536 + 2 * 8192 + 80] = static_cast<std::uint8_t>(0x30 + p);
    }
    fb::copy_rect(screen, 2, 0, 0, 3, 1, 0, 198, 0);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(screen.planes[p * 65536 + 198 * 40], 0x10 + p);
        EXPECT_EQ(screen.planes[p * 65536 + 199 * 40], 0x20 + p);
        EXPECT_EQ(screen.planes[p * 65536 + 8000], 0x30 + p);  // row 200 of page 0, not page 1
        EXPECT_EQ(screen.planes[p * 65536 + 8192], 0);
    }

    // Overlapping source and destination copy in forward order: byte 0 smears along the row.
    auto smear = fb::new_screen();
    for (int k = 0; k < 4; ++k) smear.planes[k] = static_cast<std::uint8_t>(k + 1);
    fb::copy_rect(smear, 0, 0, 0, 1, 3, 0, 0, 1);
    EXPECT_EQ((engine::Bytes(smear.planes.begin(), smear.planes.begin() + 4)),
              (engine::Bytes{1, 1, 1, 1}));

    // Page 7 wraps to page 0; empty blocks copy nothing.
    auto wrap = fb::new_screen();
    wrap.planes[2 * 65536 + 7 * 8192 + 199 * 40] = 0xC3;
    fb::copy_rect(wrap, 7, 199, 0, 1, 1, 7, 205, 0);  // 57,344 + 8,200 wraps to address 8
    EXPECT_EQ(wrap.planes[2 * 65536 + 8], 0xC3);
    const auto hash = kit::planes_hash(wrap);
    fb::copy_rect(wrap, 7, 199, 0, 0, 1, 0, 0, 0);
    fb::copy_rect(wrap, 7, 199, 0, 1, 0, 0, 0, 0);
    EXPECT_EQ(kit::planes_hash(wrap), hash);
}

struct CopyCase {
    std::int32_t src_page, src_row, src_col, rows, bytes, dst_page, dst_row, dst_col;
};

// The copy as the 1990 routine makes it: byte by byte, row by row, each address modulo 65,536.
void model_copy(fb::Framebuffer& screen, const CopyCase& c) {
    for (std::int32_t r = 0; r < c.rows; ++r)
        for (std::int32_t k = 0; k < c.bytes; ++k) {
            const std::uint32_t s =
                fb::address(static_cast<std::uint32_t>(c.src_page), c.src_row + r, 0) +
                static_cast<std::uint32_t>(c.src_col + k);
            const std::uint32_t d =
                fb::address(static_cast<std::uint32_t>(c.dst_page), c.dst_row + r, 0) +
                static_cast<std::uint32_t>(c.dst_col + k);
            for (std::size_t p = 0; p < 4; ++p)
                screen.planes[p * fb::kPlaneBytes + (d & 0xFFFF)] =
                    screen.planes[p * fb::kPlaneBytes + (s & 0xFFFF)];
        }
}

// Rows copied as blocks land exactly where the byte-by-byte copy puts them: overlaps either way
// along a row and down the rows, a row that wraps past the last plane byte, a negative column.
TEST(FbCopyRect, BlockRowsMatchTheByteByByteCopy) {
    using Case = CopyCase;
    const Case cases[] = {
        {0, 10, 5, 8, 20, 0, 10, 2},   // onto its own earlier bytes
        {0, 10, 2, 8, 20, 0, 10, 5},   // onto its own later bytes: smears
        {1, 0, 0, 30, 40, 1, 1, 0},    // one row down: each row copies the row just written
        {1, 5, 0, 30, 40, 1, 4, 0},    // one row up
        {7, 204, 30, 2, 20, 3, 0, 0},  // the source row wraps to address 0
        {2, 0, 0, 2, 20, 7, 204, 30},  // the target row wraps
        {0, 3, -4, 4, 12, 5, 9, 36},   // a negative column
        {0, 0, 0, 200, 40, 1, 0, 0},   // a whole page
        {0, 10, 7, 8, 40, 0, 10, 5},   // whole rows onto their own earlier bytes
        {0, 10, 5, 8, 40, 0, 10, 7},   // whole rows onto their own later bytes: smears
        {3, 0, 0, 50, 40, 3, 0, 0},    // whole rows onto themselves
        {7, 150, 0, 60, 40, 0, 0, 0},  // whole rows whose source runs past the last plane byte
        {0, 0, 0, 60, 40, 7, 150, 0},  // whole rows whose target runs past it
    };
    fb::Framebuffer filled = fb::new_screen();
    for (std::size_t i = 0; i < filled.planes.size(); ++i)
        filled.planes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 16) * 7 + (i >> 9));
    for (const Case& c : cases) {
        fb::Framebuffer got = filled;
        fb::copy_rect(got, c.src_page, c.src_row, c.src_col, c.rows, c.bytes, c.dst_page, c.dst_row,
                      c.dst_col);
        fb::Framebuffer want = filled;
        model_copy(want, c);
        EXPECT_EQ(got.planes, want.planes)
            << "page " << c.src_page << " row " << c.src_row << " col " << c.src_col << " to page "
            << c.dst_page << " row " << c.dst_row << " col " << c.dst_col;
    }
}

// Rows of 1 to 33 bytes (each width its own way of loading a row) copy as the byte-by-byte copy
// does: between pages, onto their own earlier and later bytes, down onto the next row, wrapping
// past the last plane byte. Rows that already held their source are passed over unmarked, and
// a kept capture of the target page, taken before, still sees every row that changed: the
// target holds its source in every third row and in a run of nine rows, so that rows that
// changed lie alone, in runs, and beside groups of rows that did not.
TEST(FbCopyRect, ShortRowsMatchTheByteByByteCopyAndMarkWhatChanged) {
    fb::Framebuffer filled = fb::new_screen();
    for (std::size_t i = 0; i < filled.planes.size(); ++i)
        filled.planes[i] = static_cast<std::uint8_t>(i * 197 + (i >> 16) * 11 + (i >> 7));
    for (std::int32_t width = 1; width <= 33; ++width) {
        const CopyCase cases[] = {
            {1, 3, 2, 30, width, 0, 20, 5},                 // another page
            {0, 10, 6, 12, width, 0, 10, 2},                // onto its own earlier bytes
            {0, 10, 2, 12, width, 0, 10, 3},                // onto its own later bytes: smears
            {0, 40, 1, 20, width, 0, 41, 1},                // down onto the next row
            {7, 203, 72 - width / 2, 3, width, 0, 150, 0},  // the source wraps to address 0
            {2, 0, 0, 3, width, 7, 203, 72 - width / 2},    // the target wraps, into page 0
        };
        for (const CopyCase& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "width " << width << " from page " << c.src_page << " row " << c.src_row
                         << " col " << c.src_col << " to page " << c.dst_page << " row "
                         << c.dst_row << " col " << c.dst_col);
            fb::Framebuffer got = filled;
            // Rows that hold their source already (row by row, so that the source rows keep
            // what they hold where target and source overlap).
            for (std::int32_t r = 0; r < c.rows; ++r)
                if (r % 3 == 1 || (r >= 4 && r < 13))
                    model_copy(got, {c.src_page, c.src_row + r, c.src_col, 1, c.bytes, c.dst_page,
                                     c.dst_row + r, c.dst_col});
            fb::Framebuffer want = got;
            model_copy(want, c);
            // The target's page, and page 0 where a target wraps.
            const unsigned pages[] = {static_cast<unsigned>(c.dst_page), 0};
            fb::PageCapture kept[2];
            for (std::size_t k = 0; k < 2; ++k)
                (void)fb::capture_page(kept[k], got, pages[k], kDac);
            fb::copy_rect(got, c.src_page, c.src_row, c.src_col, c.rows, c.bytes, c.dst_page,
                          c.dst_row, c.dst_col);
            ASSERT_EQ(got.planes, want.planes);
            for (std::size_t k = 0; k < 2; ++k)
                EXPECT_EQ(fb::capture_page(kept[k], got, pages[k], kDac),
                          fb::capture_page(got, pages[k], kDac))
                    << "page " << pages[k];
        }
    }
}

}  // namespace
