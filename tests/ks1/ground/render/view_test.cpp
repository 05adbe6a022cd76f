#include "ks1/ground/render/view.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "engine/io/clock.h"
#include "ks1/display/pages.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_screen.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"

namespace render_view_test {

namespace {

using ks1::GroundGame;
namespace fb = engine::fb;
using Npc = kit::ViewMap::Npc;

constexpr unsigned kPage = 1;   // the drawing page, A200:0000
constexpr unsigned kCache = 2;  // the cache buffer, A400:0000

// A ground view: the map fixture with its art, the party figure at (top + 4, left + 6).
struct ViewFixture {
    kit::DsImage image;
    kit::GroundArt art = kit::ground_art(image);
    kit::ViewMap map;

    ViewFixture(std::int16_t top, std::int16_t left) {
        map.top = top;
        map.left = left;
        image.far_ptr(0x503A, 0, 0xA200).far_ptr(0x7158, 0, 0xA400);
        image.far_ptr(0x716C, 0, 0xA000).far_ptr(0x7168, 0, 0xA200);
        image.word(0x6B73, 0xFFFF).far_ptr(0x6B57, 0x6B9B, 0x3062).byte(0x4CDE + 2, 1);
        image.word(0x6B6C, static_cast<std::uint16_t>(top + 4));
        image.word(0x63F5, static_cast<std::uint16_t>(left + 6));
        image.word(0x00E1, 3).word(0x641A, 1);
    }
    GroundGame game() {
        map.write(image);
        GroundGame g = ground_test::make_game(image.image());
        art.install(static_cast<kit::FakeFiles&>(*g.files));
        return g;
    }
    // The grouped party's figure as the first redraw draws it: moved, phase 1.
    void expect_figure(fb::Framebuffer& want) const {
        kit::expect_window(want, kPage, art.c[0], 54 + 8 * 4, 8 * 6, 0, 16 * 3 + 128, 16, 16, true,
                           1);
    }
};

// Where two pages first differ, or empty.
std::string page_difference(const fb::Framebuffer& got, unsigned got_page,
                            const fb::Framebuffer& want, unsigned want_page, int top = 0,
                            int bottom = 199, int right = 319) {
    for (int r = top; r <= bottom; ++r)
        for (int x = 0; x <= right; ++x)
            if (kit::peek_pixel(got, got_page, r, x) != kit::peek_pixel(want, want_page, r, x))
                return fmt::format("row {} x {}: {}, want {}", r, x,
                                   kit::peek_pixel(got, got_page, r, x),
                                   kit::peek_pixel(want, want_page, r, x));
    return "";
}

std::uint32_t ds(const GroundGame& g, std::uint16_t at, unsigned width) {
    return ks1::state::peek_ds(g, at, width);
}

// NPCs at the view's edges and on half cells, overlays, an object chain that loops and one
// that ends at a next byte of 128 or more.
void populate(kit::ViewMap& map) {
    const int top = map.top, left = map.left;
    const struct {
        int dy, dx, move, facing, animation;
    } npcs[] = {{-1, 0, 2, 0, 0},  {0, 6, 0, 1, -1}, {1, 12, 2, 7, 1}, {7, 17, 1, 2, 0},
                {13, 22, 2, 5, 0}, {6, 23, 2, 3, 1}, {12, -1, 2, 6, 0}};
    for (const auto& n : npcs)
        map.put_npc(Npc{static_cast<std::int16_t>(top + n.dy),
                        static_cast<std::int16_t>(left + n.dx), static_cast<std::uint8_t>(n.move),
                        static_cast<std::uint8_t>(n.facing),
                        static_cast<std::int8_t>(n.animation)});
    const int r = (top >> 1) + 2, c = (left >> 1) + 3;
    map.cell(r, c)[2] |= 0x80;
    map.cell(r + 1, c + 1)[2] |= 0x40;
    map.cell(r + 2, c + 2)[2] |= 0xC0;
    map.objects = {{}, {2, 7}, {1, 8}, {200, 9}};
    map.cell(r, c + 4)[0] = static_cast<std::uint8_t>((map.cell(r, c + 4)[0] & 1) | 1 << 1);
    map.cell(r + 3, c + 5)[0] = static_cast<std::uint8_t>((map.cell(r + 3, c + 5)[0] & 1) | 3 << 1);
    // Objects on a cell the view shows only in part are not drawn.
    map.cell(top >> 1, (left >> 1) + 8)[0] |= 3 << 1;
}

TEST(GroundView, FullDrawOfEveryViewParityMatchesTheModel) {
    for (const auto& [top, left] : {std::pair{2, 4}, {3, 4}, {2, 5}, {3, 5}}) {
        SCOPED_TRACE(fmt::format("top {} left {}", top, left));
        ViewFixture f(static_cast<std::int16_t>(top), static_cast<std::int16_t>(left));
        populate(f.map);
        GroundGame g = f.game();
        ks1::npc_turn::redraw(g);

        fb::Framebuffer want = fb::new_screen();
        f.map.expect(want, kPage, f.art, 1);
        f.expect_figure(want);
        EXPECT_EQ(page_difference(g.screen, kPage, want, kPage), "");
        // The cache holds the map without the sprites and figures drawn after it.
        fb::Framebuffer view = fb::new_screen();
        f.map.expect(view, kPage, f.art, 1, false);
        for (int r = 0; r < 112; ++r)
            for (int x = 0; x < 192; ++x)
                ASSERT_EQ(kit::peek_pixel(g.screen, kCache, r, x),
                          kit::peek_pixel(view, kPage, 54 + r, x))
                    << r << " " << x;
        EXPECT_EQ(ds(g, 0x6B73, 2), static_cast<std::uint32_t>(top));
        EXPECT_EQ(ds(g, 0x6413, 2), static_cast<std::uint32_t>(left));
        EXPECT_EQ(ds(g, 0x641A, 2), 2u);  // the figure moved: the walk phase flipped
    }
}

void clear_page(fb::Framebuffer& screen, unsigned page) {
    for (std::size_t plane = 0; plane < 4; ++plane)
        std::fill_n(screen.planes.begin() + static_cast<std::ptrdiff_t>(plane * fb::kPlaneBytes +
                                                                        page * fb::kPageStride),
                    fb::kPageStride, 0);
}

TEST(GroundView, UnchangedViewReplaysCacheAndBlitList) {
    ViewFixture f(3, 5);
    populate(f.map);
    GroundGame g = f.game();
    ks1::npc_turn::redraw(g);

    // A changed cell and a moved NPC show only after the view moves or the key is reset.
    const auto cell = static_cast<std::uint16_t>(kit::kMapAt + 3 * (3 * 30 + 5));
    ks1::state::poke_ds_byte(g, cell + 1, 39);
    ks1::state::poke_ds_word(g, 0x63F4 + 46 * 3 + 32, 40);
    clear_page(g.screen, kPage);
    // The redraw flipped the pages; page 0 is shown again so that it draws on page 1 again.
    ks1::state::poke_ds_word(g, 0x52F4, 0);
    ks1::render::back_buffer(g);
    ks1::npc_turn::redraw(g);

    fb::Framebuffer want = fb::new_screen();
    f.map.expect(want, kPage, f.art, 1);
    // The figure stands where it was drawn last: not moved, phase 2 kept.
    kit::expect_window(want, kPage, f.art.c[0], 54 + 8 * 4, 8 * 6, 0, 16 * 3 + 256, 16, 16, true,
                       1);
    EXPECT_EQ(page_difference(g.screen, kPage, want, kPage), "");
    EXPECT_EQ(ds(g, 0x641A, 2), 2u);
    EXPECT_EQ(ds(g, 0x00E3, 2), 0u);
}

TEST(GroundView, DarknessBlanksTheViewAndEmptiesTheBlitList) {
    ViewFixture f(2, 4);
    populate(f.map);
    f.image.byte(0x00E8, 2).far_ptr(0x6B57, 0x6BB7, 0x3062);
    GroundGame g = f.game();
    for (int r = 54; r <= 165; ++r)
        for (int x = 0; x <= 191; ++x) kit::poke_pixel(g.screen, kPage, r, x, 5);
    ks1::paint::Painter p = ks1::paint::begin(g, 0);
    ks1::view::draw_map(g, p);
    EXPECT_TRUE(p.sprites.empty());
    EXPECT_EQ(ds(g, 0x6B57, 2), 0x6B9Bu);
    EXPECT_EQ(ds(g, 0x6B59, 2), 0x3062u);
    ks1::view::draw_figures(g, p);
    fb::Framebuffer want = fb::new_screen();
    f.expect_figure(want);
    EXPECT_EQ(page_difference(g.screen, kPage, want, kPage), "");
}

// The list holds ten records, up to the party's previous row at DS:6C27: the tenth is
// recorded, a sprite past it (or past any end outside the list) is drawn but not recorded.
TEST(GroundView, BlitListPastItsTenRecordsDrawsButDoesNotRecord) {
    ViewFixture f(2, 4);
    f.map.put_npc(Npc{6, 10, 2, 4, 0});  // the party's cell
    f.image.word(0x6B6C, 6).word(0x63F5, 10).byte(0x6D22, 1).word(0x503E, 1);
    f.image.far_ptr(0x6B57, 0x6B9B + 9 * 14, 0x3062);
    GroundGame g = f.game();
    ks1::state::poke_ds_word(g, 0x6C27, 0x1234);
    const ks1::paint::QueuedSprite npc{2, 54 + 32, 48, 0, 8 * (16 + 8), 16, 16};
    {
        ks1::paint::Painter p = ks1::paint::begin(g, 0);
        ks1::view::draw_map(g, p);
        ASSERT_FALSE(p.sprites.empty());
        EXPECT_EQ(p.sprites.back(), npc);
        EXPECT_EQ(ds(g, 0x6B57, 2), 0x6C27u);
        const std::uint32_t words[] = {0, 24, 16, 2, 2, 86, 6};
        for (std::uint16_t i = 0; i < 7; ++i) EXPECT_EQ(ds(g, 0x6C19 + 2 * i, 2), words[i]) << i;
        EXPECT_EQ(ds(g, 0x6C27, 2), 0x1234u);
    }
    for (const std::uint16_t end : {0x6C27, 0x6C1A, 0xFFF0}) {
        SCOPED_TRACE(end);
        ks1::state::poke_far_ptr(g, 0x6B57, ks1::state::FarPtr{end, 0x3062});
        ks1::paint::Painter p = ks1::paint::begin(g, 0);
        ks1::view::draw_map(g, p);
        EXPECT_EQ(p.sprites.back(), npc);
        EXPECT_EQ(ds(g, 0x6B57, 2), end);
        EXPECT_EQ(ds(g, 0x6C27, 2), 0x1234u);
        EXPECT_EQ(ds(g, 0xFFF0, 2), 0u);
    }
    // A list end in another segment is left alone too.
    ks1::state::poke_far_ptr(g, 0x6B57, ks1::state::FarPtr{0x6B9B, 0x3063});
    ks1::paint::Painter p = ks1::paint::begin(g, 0);
    ks1::view::draw_map(g, p);
    EXPECT_EQ(p.sprites.back(), npc);
    EXPECT_EQ(ds(g, 0x6B9B, 2), 0u);
}

TEST(GroundView, AimFrameAroundTheCursorOrTheTargetsCell) {
    for (const std::uint8_t target : {0, 3}) {
        SCOPED_TRACE(int(target));
        ViewFixture f(2, 4);
        f.map.put_npc(Npc{9, 20, 2, 0, 0});
        f.map.put_npc(Npc{11, 21, 2, 0, 0});
        f.map.put_npc(Npc{13, 15, 2, 0, 0});  // NPC 3, half a cell lower and right
        f.image.word(0x6D0E, 1).word(0x6B6A, 0x0D).byte(0x6C42, 1);  // walker 5 counts as 4
        const std::uint16_t w = 0x5C54 + 86 * 4;
        f.image.byte(w, 1).byte(static_cast<std::uint16_t>(w + 5), target);
        f.image.word(static_cast<std::uint16_t>(w + 8), 8)
            .word(static_cast<std::uint16_t>(w + 10), 12);
        GroundGame g = f.game();
        ks1::paint::Painter p = ks1::paint::begin(g, 0);
        ks1::view::draw_figures(g, p);
        const int row = target ? 12 : 6, col = target ? 14 : 10;
        EXPECT_EQ(ds(g, w + 12, 2), static_cast<std::uint32_t>(row));
        EXPECT_EQ(ds(g, w + 14, 2), static_cast<std::uint32_t>(col));
        const int y0 = 8 * (row - 2), x0 = 8 * (col - 4);
        EXPECT_EQ(kit::peek_pixel(g.screen, kPage, 54 + y0, x0), 5);
        EXPECT_EQ(kit::peek_pixel(g.screen, kPage, 68 + y0, 14 + x0 - 7), 5);
        EXPECT_EQ(kit::peek_pixel(g.screen, kPage, 69 + y0, 15 + x0), 0);
        // The walker stands at its own place while aiming, marked in its colour.
        EXPECT_EQ(kit::peek_pixel(g.screen, kPage, 60 + 8 * (8 - 2) + 1, 8 * (12 - 4) + 6), 5);
    }
}

TEST(GroundView, WalkersShareOneLastDrawnPosition) {
    // Walker 0 and the selected walker 2 at the cursor: the selected one has not moved from
    // where walker 0 was drawn, so the phase stays; one cell further it steps.
    for (const auto& [cursor_col, phase] : {std::pair{10, 1}, {12, 2}}) {
        ViewFixture f(2, 4);
        f.image.word(0x6D0E, 1).word(0x6B6A, 2).word(0x6B6C, 6).word(
            0x63F5, static_cast<std::uint16_t>(cursor_col));
        f.image.byte(0x5C54, 1).word(0x5C54 + 8, 6).word(0x5C54 + 10, 10).word(0x5C54 + 20, 2);
        f.image.byte(0x5C54 + 172, 1);
        GroundGame g = f.game();
        ks1::paint::Painter p = ks1::paint::begin(g, 0);
        ks1::view::draw_figures(g, p);
        EXPECT_EQ(ds(g, 0x641A, 2), static_cast<std::uint32_t>(phase)) << cursor_col;
        EXPECT_EQ(ds(g, 0x0287, 2), static_cast<std::uint32_t>(cursor_col));
        EXPECT_EQ(ds(g, 0x5C54 + 172 + 10, 2), static_cast<std::uint32_t>(cursor_col));
        EXPECT_EQ(ds(g, 0x00E3, 2), phase == 2 ? 1u : 0u);
    }
}

TEST(GroundView, OnlyTheFiveWalkerRecordsAreDrawn) {
    // Walker 0 alone, and a record-like byte just past the fifth walker record: the last drawn
    // position is walker 0's.
    ViewFixture f(2, 4);
    f.image.word(0x6D0E, 1).word(0x6B6A, 2).word(0x6B6C, 6).word(0x63F5, 10);
    f.image.byte(0x5C54, 1).word(0x5C54 + 8, 6).word(0x5C54 + 10, 10);
    f.image.byte(0x5C54 + 86 * 5, 1).word(0x5C54 + 86 * 5 + 8, 6).word(0x5C54 + 86 * 5 + 10, 14);
    GroundGame g = f.game();
    ks1::paint::Painter p = ks1::paint::begin(g, 0);
    ks1::view::draw_figures(g, p);
    EXPECT_EQ(ds(g, 0x0287, 2), 10u);
}

}  // namespace

}  // namespace render_view_test
