// The file viewer without a window: its entries and item lines, the browse keys and what a draw
// leaves on the screen.

#include "app/viewer/viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/start/gamefiles_listing.h"
#include "engine/data/exepack.h"
#include "engine/data/pal.h"
#include "engine/present/fb.h"
#include "engine/present/pic.h"
#include "tests/kit/cg_dat.h"
#include "tests/kit/pictures.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/world.h"
#include "tests/kit/world_file.h"

namespace {

namespace fs = std::filesystem;
using app::viewer::Browser;
using app::viewer::Entry;
using app::viewer::Kind;
using Step = app::viewer::Browser::Step;

constexpr std::uint16_t kEnter = 13, kEscape = 27, kUp = 0x148, kDown = 0x150, kLeft = 0x14B,
                        kRight = 0x14D;

std::string text(const engine::Bytes& b) {
    return {b.begin(), b.end()};
}

// A picture of `height` rows and `width` bytes a plane row, colour (x + row) % 16 a pixel.
engine::Bytes pic_file(std::uint16_t height, std::uint16_t width) {
    engine::Bytes pixels;
    for (std::uint32_t row = 0; row < height; ++row)
        for (std::uint32_t x = 0; x < width * 8u; ++x)
            pixels.push_back(static_cast<std::uint8_t>((x + row) % 16));
    return kit::build_pic({height, width, {}, kit::pack_nibbles(pixels), {}});
}

// Three glyphs of one, four and no primitives.
engine::ly::Drawings three_glyphs() {
    const std::uint8_t bar[] = {0xFF};
    const std::uint8_t two[] = {0x81, 0x42};
    return {kit::glyph_drawing(bar), kit::glyph_drawing(two), {}};
}

// CG.DAT whose chargen font tables give every code an advance of 8, nothing lowered.
engine::exepack::Unpacked cg_dat() {
    std::array<std::uint8_t, 256> advance{};
    advance.fill(8);
    const engine::Bytes file = kit::CgDat().font_tables(advance, {}).file();
    return *engine::exepack::unpack(file);
}

TEST(ViewerLines, ItemLinesAndLabels) {
    EXPECT_EQ(app::main::picture_lines({kit::make_pic(3, 2, engine::Bytes(48, 1)),
                                        kit::make_pic(200, 40, engine::Bytes(64000, 0))}),
              (std::vector<std::string>{"#0 16x3", "#1 320x200"}));
    EXPECT_EQ(
        app::main::entry_lines(three_glyphs()),
        (std::vector<std::string>{"entry 0 (1 recs)", "entry 1 (4 recs)", "entry 2 (0 recs)"}));

    const std::vector<std::pair<std::uint8_t, std::string>> chars = {
        {0x00, "'\\0'"},      {0x09, "'\\t'"},      {0x0A, "'\\n'"},     {0x0D, "'\\r'"},
        {0x1B, "'\\u{1b}'"},  {0x27, "'\\''"},      {0x22, "'\"'"},      {0x5C, "'\\\\'"},
        {0x41, "'A'"},        {0x7F, "'\\u{7f}'"},  {0x9F, "'\\u{9f}'"}, {0xA0, "'\xC2\xA0'"},
        {0xE9, "'\xC3\xA9'"}, {0xFF, "'\xC3\xBF'"},
    };
    for (const auto& [code, want] : chars) EXPECT_EQ(app::viewer::quoted_char(code), want) << +code;

    struct Label {
        std::uint8_t rows, per_row;
        std::string name;
        std::string want;
    };
    const std::vector<Label> labels = {
        {3, 2, std::string("ABCDE\0\0\0", 8), "2x3 ABCDE"},
        {1, 1, "OUTDOORS", "1x1 OUTDOORS"},
        {4, 5, std::string(8, '\0'), "5x4 "},
        {1, 1, std::string("AB\0CD\0\0\0", 8), std::string("1x1 AB\0CD", 9)},
        {1, 1,
         std::string("\xFF"
                     "ABC\0\0\0\0",
                     8),
         "1x1 \xEF\xBF\xBD"
         "ABC"},
    };
    for (const Label& l : labels) {
        engine::world::AreaHeader h;
        h.block_rows = l.rows;
        h.blocks_per_row = l.per_row;
        std::copy(l.name.begin(), l.name.end(), h.name.begin());
        EXPECT_EQ(app::lockstep::trimmed_name_pair(h), l.want);
    }
}

// Which listed files become entries, of which kind, with which items; what fails to decode.
TEST(ViewerEntries, KindsItemsAndDecodeErrors) {
    const kit::TempDir dir;
    const auto put = [&](const std::string& name, const engine::Bytes& bytes) {
        kit::write_file(dir / name, text(bytes));
    };
    put("A.PIC", pic_file(3, 2));
    put("BROKEN.PIC", engine::Bytes(10, 0));
    put("X.DAT", kit::build_container({pic_file(1, 1), pic_file(2, 3)}));
    put("OBJ.DAT", kit::build_container({pic_file(1, 1), engine::Bytes(5, 0)}));
    put("GROUND.LY", kit::build_ly(three_glyphs()));
    put("font.ly", kit::build_ly(three_glyphs()));
    put("NOTES.TXT", engine::Bytes(4, 'x'));
    engine::Bytes small = kit::inside_entry();
    const engine::world::AreaHeader outdoor_area = kit::area_header(1, 2, "FIELD");
    kit::OutdoorPlan plan;
    plan.areas = {kit::area_bytes(outdoor_area, kit::map_words(outdoor_area))};
    put("W.DAT", kit::world_file({{1, kit::outdoor_entry(plan)}}, 2));

    const app::main::GameFileListing listing = app::main::list_gamefiles(dir.path());
    const std::optional<engine::exepack::Unpacked> cg = cg_dat();
    const std::vector<Entry> entries = app::viewer::make_entries(listing, cg);
    std::vector<std::string> names;
    for (const Entry& e : entries) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.PIC", "BROKEN.PIC", "FONT.LY", "GROUND.LY",
                                               "OBJ.DAT", "W.DAT", "X.DAT"}));

    EXPECT_EQ(entries[0].kind, Kind::Pictures);
    EXPECT_EQ(entries[0].items, (std::vector<std::string>{"#0 16x3"}));
    EXPECT_EQ(entries[1].kind, Kind::Error);
    EXPECT_EQ(entries[1].items,
              (std::vector<std::string>{"decode error: Short { at: 4, need: 16, have: 6 }"}));
    EXPECT_EQ(entries[2].kind, Kind::Font);
    EXPECT_EQ(entries[2].items,
              (std::vector<std::string>{"glyph 0x00 '\\0' (1 recs)", "glyph 0x01 '\\u{1}' (4 recs)",
                                        "glyph 0x02 '\\u{2}' (0 recs)",
                                        "text sample 0x20-0xFF (32 per line, 16 from 0xC0)"}));
    EXPECT_TRUE(entries[2].cg_font.has_value());
    EXPECT_EQ(entries[3].kind, Kind::Drawings);
    EXPECT_EQ(entries[3].items.size(), 3u);
    EXPECT_EQ(entries[4].kind, Kind::Error);  // one bad picture fails the container
    EXPECT_EQ(entries[5].kind, Kind::Maps);
    EXPECT_EQ(entries[5].items,
              (std::vector<std::string>{"chunk 0 inside 1x1 INSIDE", "area 1 map 0 2x1 FIELD"}));
    EXPECT_EQ(entries[6].items, (std::vector<std::string>{"#0 8x1", "#1 24x2"}));

    // An area that asks for more blocks than any W.DAT may expand to fails before it expands.
    const engine::world::AreaHeader huge = kit::area_header(255, 255, "HUGE");
    kit::OutdoorPlan big;
    big.areas = {kit::area_runs(huge, {})};
    const auto error = app::viewer::make_entry(
        "W.DAT", kit::world_file({{0, kit::outdoor_entry(big)}}, 1), std::nullopt);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind, Kind::Error);
    EXPECT_EQ(error->items,
              (std::vector<std::string>{"decode error: Bad(\"world load budget exceeded\")"}));

    // Without a packed CG.DAT (or with one too short) there is no chargen font.
    EXPECT_FALSE(app::main::viewer_cg_font(three_glyphs(), std::nullopt).has_value());
    EXPECT_FALSE(
        app::main::viewer_cg_font(three_glyphs(), engine::exepack::Unpacked{engine::Bytes(9, 0)})
            .has_value());
    EXPECT_FALSE(app::viewer::make_entry("NOTES.TXT", {}, std::nullopt).has_value());
}

TEST(ViewerEntries, MapPalReplacesTheRegisters) {
    const kit::TempDir dir;
    EXPECT_EQ(app::viewer::screen_registers({}), engine::pal::kDefaultRegisters);
    kit::write_file(dir / "MAP.PAL", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 200 99\n");
    engine::pal::Registers want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 200 & 63};
    EXPECT_EQ(app::viewer::screen_registers(app::main::list_gamefiles(dir.path())), want);
    kit::write_file(dir / "MAP.PAL", "1 2 3");  // fewer than 16 values
    EXPECT_EQ(app::viewer::screen_registers(app::main::list_gamefiles(dir.path())),
              engine::pal::kDefaultRegisters);
    kit::write_file(dir / "MAP.PAL", "not a palette");
    EXPECT_EQ(app::viewer::screen_registers(app::main::list_gamefiles(dir.path())),
              engine::pal::kDefaultRegisters);
}

TEST(ViewerBrowser, NoViewableFiles) {
    Browser b({}, engine::pal::kDefaultRegisters);
    EXPECT_EQ(b.title_detail(), "(no viewable files) [1/0]  - Enter draws");
    const engine::fb::Frame before = b.frame();
    EXPECT_EQ(b.key(kEnter), Step::Stay);
    for (std::uint16_t k : {kUp, kDown, kLeft, kRight, std::uint16_t{'q'}})
        EXPECT_EQ(b.key(k), Step::Stay);
    EXPECT_EQ(b.title_detail(), "(no viewable files) [1/0]  - Enter draws");
    EXPECT_EQ(b.frame(), before);
    EXPECT_EQ(b.key(kEscape), Step::Leave);
}

// The cursor keys wrap over files and items; a new file starts at item 0 and keeps the status.
TEST(ViewerBrowser, KeysWrapAndEachKindDraws) {
    std::vector<Entry> entries;
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, engine::Bytes>>{
             {"A.PIC", pic_file(3, 2)},
             {"FONT.LY", kit::build_ly(three_glyphs())},
             {"W.DAT", kit::world_file({}, 1)},
             {"BROKEN.PIC", engine::Bytes(10, 0)}})
        entries.push_back(*app::viewer::make_entry(name, bytes, std::nullopt));
    Browser b(std::move(entries), engine::pal::kDefaultRegisters);
    EXPECT_EQ(b.title_detail(), "A.PIC [1/4] #0 16x3 - Enter draws");

    // Drawing a picture: page 0 holds exactly what a blit of it onto a clear screen gives.
    EXPECT_EQ(b.key(kEnter), Step::Drew);
    engine::fb::Framebuffer want;
    engine::pic::blit(want, 0, *engine::bin::unpack_pic(pic_file(3, 2)), 0, 0, 0, 0, 3, 16, false,
                      0);
    EXPECT_EQ(b.screen().planes, want.planes);
    EXPECT_EQ(b.frame(), engine::fb::capture_page(want, 0, engine::pal::default_dac()));
    EXPECT_EQ(b.title_detail(), "A.PIC [1/4] #0 16x3 - drawn");
    EXPECT_EQ(b.key(kRight), Step::Stay);  // one item: right wraps onto it
    EXPECT_EQ(b.item(), 0u);

    EXPECT_EQ(b.key(kUp), Step::Stay);  // up from the first file: the last
    EXPECT_EQ(b.title_detail(),
              "BROKEN.PIC [4/4] decode error: Short { at: 4, need: 16, have: 6 } - drawn");
    b.key(kEnter);
    EXPECT_EQ(b.status(), "decode error: Short { at: 4, need: 16, have: 6 }");
    EXPECT_EQ(b.screen().planes, engine::Bytes(engine::fb::kPlanesBytes, 0));

    b.key(kDown);  // from the last: the first
    b.key(kDown);
    EXPECT_EQ(b.file(), 1u);
    b.key(kLeft);  // from item 0: the text sample, the last item
    EXPECT_EQ(b.item(), 3u);
    b.key(kEnter);
    EXPECT_EQ(b.status(),
              "no CG.DAT width/flag tables (missing or not EXEPACK): per-glyph LY view only");
    b.key(kRight);
    EXPECT_EQ(b.item(), 0u);
    b.key(kRight);
    b.key(kEnter);  // glyph 1: two strokes at rows 0 and 1
    EXPECT_EQ(b.status(), "drawn");
    EXPECT_EQ(engine::fb::pixel_index(b.screen().view(), 0, 0, 0), 15);
    EXPECT_EQ(engine::fb::pixel_index(b.screen().view(), 0, 1, 1), 15);
    EXPECT_EQ(engine::fb::pixel_index(b.screen().view(), 0, 0, 1), 0);

    b.key(kDown);
    b.key(kEnter);
    EXPECT_EQ(b.title_detail(), "W.DAT [3/4] chunk 0 inside 1x1 INSIDE - maps: no present API yet");
    EXPECT_EQ(b.screen().planes, engine::Bytes(engine::fb::kPlanesBytes, 0));
    EXPECT_EQ(b.key(kEscape), Step::Leave);
}

// With the chargen font the text sample is nine lines: five of 32 codes, four of 16, one line
// every 20 rows from row 8, the pen moving by each code's advance.
TEST(ViewerBrowser, TextSampleWithTheChargenFont) {
    std::vector<Entry> entries;
    const kit::FontFiles font = kit::build_font(kit::FontPlan{});
    entries.push_back(*app::viewer::make_entry("FONT.LY", font.ly, cg_dat()));
    ASSERT_TRUE(entries[0].cg_font.has_value());
    Browser b(std::move(entries), engine::pal::kDefaultRegisters);
    b.key(kLeft);
    EXPECT_EQ(b.item(), 255u);  // a .LY file holds at most 255 drawings: 0xFF has none
    EXPECT_EQ(b.key(kEnter), Step::Drew);
    EXPECT_EQ(b.status(), "drawn");
    const auto ink_in = [&](std::int64_t top, std::int64_t bottom, std::int64_t left,
                            std::int64_t right) {
        for (std::int64_t row = top; row < bottom; ++row)
            for (std::int64_t x = left; x < right; ++x)
                if (engine::fb::pixel_index(b.screen().view(), 0, row, x) != 0) return true;
        return false;
    };
    for (std::int64_t n = 0; n < 9; ++n) {
        SCOPED_TRACE(n);
        const std::int64_t chars = n < 5 ? 32 : 16;
        EXPECT_TRUE(ink_in(20 * n + 8, 20 * n + 18, 8, 24));       // the first two codes
        const std::int64_t last = n == 8 ? chars - 2 : chars - 1;  // the last code with a glyph
        EXPECT_TRUE(ink_in(20 * n + 8, 20 * n + 18, 8 + 8 * last, 8 + 8 * (last + 1)));
        EXPECT_FALSE(ink_in(20 * n + 8, 20 * n + 18, 8 + 8 * chars, 320));
        EXPECT_FALSE(ink_in(20 * n + 18, 20 * n + 28, 0, 320));
    }
    EXPECT_FALSE(ink_in(0, 8, 0, 320));
}

}  // namespace
