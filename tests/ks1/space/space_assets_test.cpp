/*
 * Checks the space stage's picture and font loading, its screen set-up and its drawing calls
 * against a fake game folder. The loader turns folder files into fonts, drawings and objects, and
 * the screen builder joins them with bytes of the game's data image. The drawing tests take a
 * fresh fixture, call init_space_screen first and then steer the code by poking words at fixed
 * image offsets. Expected pictures come from engine primitives drawn on a separate framebuffer, or
 * from pixel positions worked out by hand.
 */
#include "ks1/space/space_assets.h"

#include <gtest/gtest.h>

#include "engine/present/prim.h"
#include "engine/present/text.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/pictures.h"
#include "tests/kit/space.h"

namespace {

using namespace ks1;
using engine::Bytes;

// Builds a new fake folder on each call, so a case that removes or replaces a file leaves the
// shared good set as it was.
std::unique_ptr<kit::FakeFiles> folder_files(const kit::GameFolderFiles& files) {
    auto fake = std::make_unique<kit::FakeFiles>();
    for (const auto& [name, bytes] : files) fake->put(name, bytes);
    return fake;
}

// Breaks one file at a time in an otherwise good folder, so the name at the start of the error can
// come only from that file.
TEST(SpaceAssets, EachLoadErrorNamesItsFile) {
    const kit::GameFolderFiles good = kit::game_folder_files(kit::default_game_folder());
    struct Case {
        std::string file;
        Bytes bytes;  // empty: the file is missing
        std::string error;
    };
    // Errors ending in ": " are prefixes whose reason is left open. 1048577 is 2^20 + 1 bytes. The
    // second SPOBJ.DAT case is a well-built container with a single picture, so it gets past the
    // container parsing that the two-byte case fails and stops at the missing pictures.
    const Case cases[] = {
        {"FONT.LY", {}, "FONT.LY: file not found"},
        {"LED.LY", Bytes{1, 0, 0}, "LED.LY: "},
        {"STARS.PIC", Bytes(1048577, 0), "STARS.PIC: file byte budget exceeded"},
        {"SPCPICS.PIC", Bytes{1, 2, 3}, "SPCPICS.PIC: "},
        {"SPOBJ.DAT", Bytes{1, 2}, "SPOBJ.DAT: "},
        {"SPOBJ.DAT", kit::build_container({good.at("STARS.PIC")}),
         "SPOBJ.DAT: missing station/ship pictures"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto files = folder_files(good);
        if (c.bytes.empty())
            files->remove(c.file);
        else
            files->put(c.file, c.bytes);
        const auto got = state::load_space_assets(*files);
        ASSERT_FALSE(got.has_value());
        EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
        // The 2 stands for ": ". For LED.LY the bare prefix has 6 + 2 = 8 characters, so at least
        // a ninth is needed to show that a reason follows.
        EXPECT_GT(got.error().size(), c.file.size() + 2);
        if (c.file == "LED.LY") {
            EXPECT_NE(got.error().find("trailing bytes"), std::string::npos);
        }
    }
    // The unbroken folder has to load, or the failures above would prove nothing about the broken
    // file.
    const auto loaded = state::load_space_assets(*folder_files(good));
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    EXPECT_EQ(loaded->drawings.size(), 6u);
    EXPECT_EQ(loaded->objects.size(), 2u);
}

TEST(SpaceAssets, ScreenNeedsTheFontTablesInsideTheImage) {
    const auto loaded =
        state::load_space_assets(*folder_files(kit::game_folder_files(kit::default_game_folder())));
    ASSERT_TRUE(loaded.has_value());
    // This image holds 255 bytes from offset 0x2E51 on, which is too short for the tables and must
    // give an error instead of a read past the end.
    EXPECT_EQ(state::build_space_screen(Bytes(0x2E51 + 255, 0), *loaded).error(),
              "S: font tables missing");
    const auto assets = state::build_space_screen(Bytes(0x10000, 0), *loaded);
    ASSERT_TRUE(assets.has_value());
    // Four planes of 65536 bytes each.
    EXPECT_EQ(assets->fb.planes.size(), 262144u);
    // Colours 0 to 7 keep their own number and 8 to 15 move up by 8, so colour 9 is expected at
    // 17.
    const std::array<std::uint8_t, 16> regs = {0,  1,  2,  3,  4,  5,  6,  7,
                                               16, 17, 18, 19, 20, 21, 22, 23};
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(assets->fb.palette[i], regs[i]);
    EXPECT_EQ(assets->style.modes, (std::array<std::uint8_t, 4>{0, 8, 16, 24}));
}

TEST(SpaceAssets, PageSelection) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    state::init_space_screen(game);
    struct Row {
        std::uint16_t mode;
        std::uint8_t toggle;
        bool shown;  // select_draw_page, else back_buffer
        std::uint16_t segment;
        std::uint32_t pointer;
    };
    // The mode 1 row expects this value back as its segment.
    state::space_poke_word(game, 0x49C8, 0xB000);
    // With toggle 0 the shown page is at 0xA000 and the hidden one at 0xA200; toggle 1 swaps them.
    // The far pointer follows that rule in each row, while the segment follows it in mode 0 and
    // has a value of its own in modes 1 and 2.
    const Row rows[] = {
        {0, 0, false, 0xA200, 0xA2000000}, {0, 0, true, 0xA000, 0xA0000000},
        {0, 1, false, 0xA000, 0xA0000000}, {0, 1, true, 0xA200, 0xA2000000},
        {1, 0, false, 0xB000, 0xA2000000}, {2, 1, true, 0xB800, 0xA2000000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.mode << " " << int{r.toggle} << " " << r.shown);
        state::space_poke_word(game, 0x2796, r.mode);
        state::space_poke_word(game, 0x2A5A, r.toggle);
        // Set beforehand, so that the 0 read back below shows the call cleared it.
        state::space_poke_byte(game, 0x49EF, 1);
        r.shown ? state::select_draw_page(game) : state::back_buffer(game);
        EXPECT_EQ(state::space_peek_word(game, 0x2A15), r.segment);
        EXPECT_EQ(state::space_peek_dword(game, 0x2792), r.pointer);
        EXPECT_EQ(state::space_peek_byte(game, 0x49EE), r.shown ? 1 : 0);
        EXPECT_EQ(state::space_peek_byte(game, 0x49EF), 0);
    }
    // View mode 3: only the flags change.
    state::space_poke_word(game, 0x2796, 3);
    // A segment that neither page uses, to show that it survives the call. Pages lie 0x200
    // paragraphs apart, so 0xA400 reads back as page (0xA400 - 0xA000) / 0x200 = 2.
    state::space_poke_word(game, 0x2A15, 0xA400);
    state::select_draw_page(game);
    EXPECT_EQ(state::space_peek_word(game, 0x2A15), 0xA400);
    EXPECT_EQ(state::space_draw_page(game), 2u);
    EXPECT_EQ(state::space_peek_byte(game, 0x49EE), 1);
}

TEST(SpaceAssets, InitDrawsTheStarsOnPageTwo) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    state::init_space_screen(game);
    // Comparing the full planes also proves that init draws nothing besides the stars. Offset
    // 16384 is 2 * 0x2000, the start of page 2.
    engine::fb::Framebuffer want;
    engine::pic::blit_planes(want, game.assets.stars, 16384);
    EXPECT_EQ(game.assets.fb.planes, want.planes);
    // Entry 7 of the page table: 0xA000 + 7 * 0x200 = 0xAE00 in the high word, offset 0 in the low
    // word.
    EXPECT_EQ(state::space_peek_dword(game, 0x499A + 4 * 7), 0xAE000000u);
    EXPECT_EQ(state::space_peek_word(game, 0x49BC), 40);
    EXPECT_EQ(state::space_draw_page(game), 0u);  // the shown page, toggle 0
}

// The glyph of the status box as the font draws it, on the given pages of a blank screen.
Bytes status_model(const SpaceGame& game, std::uint32_t code, std::uint8_t colour) {
    engine::fb::Framebuffer screen;
    for (std::uint32_t page : {1u, 0u}) {
        engine::ly::DrawStyle style{{0, 8, 16, 24}, colour, 0};
        engine::text::draw_char(screen, 0, page, game.assets.font, code, 161, 297, style, colour,
                                false, colour);
    }
    return screen.planes;
}

TEST(SpaceAssets, StatusGlyph) {
    struct Case {
        const char* name;
        std::int16_t n;
        std::uint8_t colour;
        std::uint8_t fuel;
        // Without a value the screen has to stay blank.
        std::optional<std::pair<std::uint32_t, std::uint8_t>> drawn;  // code and colour
    };
    // A negative count gives code 210 and a positive one 211, and zero draws nothing. Colour 9
    // turns into 2 for a negative count, but 7 is kept. Without fuel, colour 9 draws nothing,
    // while colour 7 still draws, with code 211 even for -3.
    const Case cases[] = {
        {"zero", 0, 9, 10, std::nullopt},
        {"negative", -2, 9, 10, std::pair{210u, std::uint8_t{2}}},
        {"negative in 7", -2, 7, 10, std::pair{210u, std::uint8_t{7}}},
        {"positive", 3, 9, 10, std::pair{211u, std::uint8_t{9}}},
        {"no fuel", 3, 9, 0, std::nullopt},
        {"no fuel in 7", -3, 7, 0, std::pair{211u, std::uint8_t{7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = kit::space_fixture();
        SpaceGame& game = f->game;
        state::init_space_screen(game);
        // Wipes the stars that init drew, because the model starts from a blank screen and the
        // planes are compared whole.
        game.assets.fb.planes.assign(game.assets.fb.planes.size(), 0);
        game.party[252] = c.fuel;
        state::draw_status_glyph(game, c.n, c.colour);
        if (!c.drawn) {
            EXPECT_EQ(game.assets.fb.planes, Bytes(262144, 0));
            continue;
        }
        EXPECT_EQ(game.assets.fb.planes, status_model(game, c.drawn->first, c.drawn->second));
        EXPECT_EQ(game.assets.style.colour, c.drawn->second);
        EXPECT_EQ(state::space_peek_byte(game, 0x49EE), 1);  // the shown page stays selected
    }
}

TEST(SpaceAssets, QuarterMap) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    state::init_space_screen(game);
    game.assets.fb.planes.assign(game.assets.fb.planes.size(), 0);
    const auto pixel = [&](std::uint32_t page, int row, int column) {
        return engine::fb::pixel_index(game.assets.fb.view(), page, row, column);
    };
    state::space_poke_word(game, 0x034B, 0);
    // Quarter 1 starts at x 186, y 0, which maps to the top left corner of the map at row 3,
    // column 253.
    state::plot_map_dot(game, 186, 0, 1, 12);
    EXPECT_EQ(pixel(0, 3, 253), 0);  // not in free flight
    state::space_poke_word(game, 0x034B, 0xFFFF);
    state::plot_map_dot(game, 186, 0, 2, 12);
    EXPECT_EQ(pixel(0, 3, 253), 0);  // another quarter
    state::plot_map_dot(game, 186, 0, 1, 12);
    EXPECT_EQ(pixel(0, 3, 253), 12);
    EXPECT_EQ(pixel(1, 3, 253), 12);
    // The far corner of quarter 4: 185 * 58 / 186 = 57 and 185 * 59 / 186 = 58 in whole numbers,
    // giving row 60, column 311.
    state::plot_map_dot(game, 371, 371, 4, 5);
    EXPECT_EQ(pixel(0, 60, 311), 5);

    // From quarter 2 into quarter 1: the map is cleared on both pages, then the new dot drawn.
    state::space_poke_word(game, 0x0347, 2);
    // The position (200, 10) lies in quarter 1 while the stored quarter is still 2, and this
    // mismatch triggers the redraw.
    state::space_poke_word(game, 0x37D6, 200);
    state::space_poke_word(game, 0x387C, 10);
    state::update_view_quarter(game);
    EXPECT_EQ(state::space_peek_word(game, 0x0347), 1);
    EXPECT_EQ(pixel(0, 3, 253), 0);
    EXPECT_EQ(pixel(1, 60, 311), 0);
    // Gives row 3 + 3 = 6 and column 253 + 4 = 257, where 14 is 200 - 186.
    const int row = 3 + (10 * 58) / 186, column = 253 + (14 * 59) / 186;
    EXPECT_EQ(pixel(0, row, column), 12);
    EXPECT_EQ(pixel(1, row, column), 12);
    EXPECT_EQ(state::space_peek_byte(game, 0x49EE), 0);  // the hidden page is selected after
}

TEST(SpaceAssets, StationItemsAndText) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    state::init_space_screen(game);
    // With toggle 0 the hidden page is page 1, so the pixel checks below read page 1.
    state::back_buffer(game);
    game.assets.fb.planes.assign(game.assets.fb.planes.size(), 0);
    // As a signed 16-bit number 0x8000 is negative, and such an item draws nothing.
    state::space_draw_station_item(game, 0x8000, 10, 10);
    EXPECT_EQ(game.assets.fb.planes, Bytes(262144, 0));
    state::space_draw_station_item(game, 100, 10, 10);  // past the last drawing
    EXPECT_EQ(game.assets.fb.planes, Bytes(262144, 0));
    state::space_draw_station_item(game, 1, 10, 10);
    EXPECT_NE(engine::fb::pixel_index(game.assets.fb.view(), 1, 10, 10), 0);

    // Text advances by the font's widths and leaves the style in its colour with mode 0.
    game.assets.style.mode = 24;
    const Bytes text{'A', 'B'};
    state::space_print_at(game, text, 50, 20, 4);
    engine::fb::Framebuffer want;
    engine::ly::DrawStyle style{{0, 8, 16, 24}, 4, 0};
    engine::fb::Framebuffer* screen = &want;
    std::int64_t x = 20;
    for (std::uint8_t c : text)
        x = engine::text::draw_char(*screen, 0, 1, game.assets.font, c, 50, x, style, 4, false, 4);
    // Two glyphs move x by 16 in total, from 20 to 36.
    EXPECT_EQ(x, 36);
    // The window leaves a margin round the text to catch stray pixels. The whole page can't be
    // compared, as the station item drawn above is still on it.
    for (int r = 40; r < 70; ++r)
        for (int col = 16; col < 48; ++col)
            ASSERT_EQ(engine::fb::pixel_index(game.assets.fb.view(), 1, r, col),
                      engine::fb::pixel_index(want.view(), 1, r, col));
    EXPECT_EQ(game.assets.style.colour, 4);
    EXPECT_EQ(game.assets.style.mode, 0);

    // A label without a text leaves the style alone.
    game.assets.style.colour = 9;
    state::space_draw_labels(game, {SpaceLabel{std::nullopt, 0, 0, 3}});
    EXPECT_EQ(game.assets.style.colour, 9);
}

}  // namespace
