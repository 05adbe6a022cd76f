/*
 * Checks the ground screen's drawing by running it on a small synthetic game and reading back two
 * things: cells of the data segment and pixels of the 320 x 200 video pages. A test builds a data
 * segment image, makes a game from it, calls one or more drawing routines and then compares cells,
 * pixels or whole screens. Cells set in the image have to be there before the game is made; later
 * changes go through the poke functions. Expected pixels often come from a second game that draws
 * the same thing in a simpler way or from a fresh start. In the starting image page 0 is shown and
 * page 1 is the hidden page that drawing goes to, so many checks tell the two apart.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/ground/render/pictures.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_pictures.h"
#include "tests/kit/ground_screen.h"
#include "tests/kit/pictures.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"

namespace render_screen_test {

namespace {

using ks1::GroundGame;
namespace render = ks1::render;
namespace state = ks1::state;
namespace offices = ks1::offices;
namespace fb = engine::fb;

// Reads a cell of w bytes (1, 2 or 4 here) as an unsigned 32-bit value, so one helper serves
// bytes, words and double words. A word of minus one therefore compares as FFFFh, not as -1.
std::uint32_t ds(const GroundGame& g, std::uint16_t at, unsigned w) {
    return state::peek_ds(g, at, w);
}

// The page cells of the boot: page k at (A000 + 200h k):0000, drawing on the hidden page 1,
// the save page 2, with the ground screen's files.
kit::DsImage page_image() {
    kit::DsImage image;
    for (unsigned k = 0; k < 8; ++k)
        image.far_ptr(static_cast<std::uint16_t>(0x7144 + 4 * k), 0,
                      static_cast<std::uint16_t>(0xA000 + 0x200 * k));
    // 716Ch and 7168h hold the pointers to pages 0 and 1 that the copy test passes as source and
    // destination. 503Ah is the current drawing target, which several tests expect to point at
    // A200h again once a routine is done.
    image.far_ptr(0x716C, 0, 0xA000).far_ptr(0x7168, 0, 0xA200).far_ptr(0x503A, 0, 0xA200);
    // 7158h is also the loop's cell for k = 5 (7144h + 4 * 5), so this has to come after the loop:
    // it replaces AA00h with A400h, the page where the pointer saves what lies under it.
    image.far_ptr(0x7158, 0, 0xA400);
    return image;
}

// A game with the ground screen's pictures and font installed. The member order matters: art is
// made from image, so image has to be declared first.
struct ScreenFixture {
    kit::DsImage image = page_image();
    kit::GroundArt art = kit::ground_art(image);
    GroundGame game;

    // The callback runs after the art has worked on the image and before the game is made from it,
    // so a test can set or override cells that the game starts with. Without a callback the plain
    // page image is used.
    explicit ScreenFixture(const std::function<void(kit::DsImage&)>& more = {}) {
        if (more) more(image);
        game = ground_test::make_game(image.image());
        art.install(files());
    }
    // The cast relies on make_game giving the game a FakeFiles store; with another kind of store
    // it would be undefined behaviour.
    kit::FakeFiles& files() { return static_cast<kit::FakeFiles&>(*game.files); }
};

// Neighbouring pixels differ by 3 in colour and neighbouring rows by 5, modulo 16, so a copy that
// is off by one pixel or one row shows up. For example row 1, x 2 gets (5 + 6) % 16 = 11.
void paint_pattern(fb::Framebuffer& screen, unsigned page) {
    for (int r = 0; r < 200; ++r)
        for (int x = 0; x < 320; ++x)
            kit::poke_pixel(screen, page, r, x, static_cast<std::uint8_t>((r * 5 + x * 3) % 16));
}

// The back buffer is the page that is not shown and the front buffer is the one that is, so the
// page number is the display bit exclusive-or "not front": shown 1 with front gives page 1 at
// A200h, shown 1 without front gives page 0 at A000h.
TEST(Pages, BackAndFrontBufferFollowTheDisplayBit) {
    struct Case {
        std::uint8_t shown;
        bool front;
        std::uint16_t segment;
        std::uint16_t flag;
    };
    const Case cases[] = {
        {0, false, 0xA200, 0}, {1, false, 0xA000, 0}, {0, true, 0xA000, 1}, {1, true, 0xA200, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("shown {} front {}", c.shown, c.front));
        kit::DsImage image = page_image();
        // The drawing pointer starts as 1234:5678, so the check below passes only if select_page
        // writes both its offset and its segment.
        image.word(0x52F4, c.shown).far_ptr(0x503A, 0x1234, 0x5678);
        GroundGame g = ground_test::make_game(image.image());
        render::select_page(g, c.front);
        EXPECT_EQ(ds(g, 0x52B3, 2), c.segment);
        EXPECT_EQ(ds(g, 0x7198, 2), c.flag);
        EXPECT_EQ(state::peek_far_ptr(g, 0x503A), (state::FarPtr{0, c.segment}));
    }
}

TEST(Pages, PageCopiesMoveWholePagesAndByteCopiesWrapAt64K) {
    kit::DsImage image = page_image();
    image.far_ptr(0x6000, 0x0010, 0xA000).far_ptr(0x6004, 0x1FF8, 0xAE00);
    GroundGame g = ground_test::make_game(image.image());
    paint_pattern(g.screen, 0);
    // 146 rows from row 54 reach the last row, 199, and 40 bytes are the full 320 pixels. Rows
    // above 54 on page 1 have to stay zero.
    render::copy_rect(g, 0x716C, 54, 0, 146, 40, 0x7168, 54, 0);
    // A step of 7 shares no factor with the 8 pixels of a byte, so the samples still visit each
    // bit position while checking far fewer pixels.
    for (int r = 0; r < 200; ++r)
        for (int x = 0; x < 320; x += 7)
            ASSERT_EQ(kit::peek_pixel(g.screen, 1, r, x),
                      r < 54 ? 0 : kit::peek_pixel(g.screen, 0, r, x))
                << r << " " << x;
    // A000:0010 is no page start: byte by byte. The destination AE00:1FF8 is the last 8 bytes of
    // page 7; the rest of the row continues at the start of page 0.
    render::copy_rect(g, 0x6000, 0, 0, 1, 16, 0x6004, 0, 0);
    // The destination is plane offset E000h + 1FF8h = FFF8h. Source bytes 10h to 17h fill FFF8h to
    // FFFFh, then the offset wraps and 18h to 1Fh land at 0 to 7. The wrapped part ends before
    // 10h, so it does not overwrite the source that it is compared with.
    for (std::uint32_t plane = 0; plane < 4; ++plane) {
        const std::uint8_t* p = g.screen.planes.data() + plane * fb::kPlaneBytes;
        for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(p[0xFFF8 + i], p[0x10 + i]) << i;
        for (std::uint32_t i = 0; i < 8; ++i) EXPECT_EQ(p[i], p[0x18 + i]) << i;
    }
}

TEST(Palette, RegistersKeepTheCopyAndTheShadowInStep) {
    GroundGame g = ground_test::make_game(page_image().image());
    // The screen keeps the low six bits (C7h & 3Fh = 07h), while the copy at DS:0110 + register
    // keeps the whole byte.
    ks1::boot::set_palette_register(g, 3, 0xC7);
    EXPECT_EQ(g.screen.palette[3], 0x07);
    EXPECT_EQ(ds(g, 0x0113, 1), 0xC7u);
    const auto before = g.screen.palette;
    // Register 16 is past the last of the sixteen, so the cell that would follow the copy, 0110h +
    // 16 = 0120h, has to stay zero.
    ks1::boot::set_palette_register(g, 16, 0x01);
    EXPECT_EQ(ds(g, 0x0120, 1), 0u);
    // While 503Eh holds 2, neither a register write nor set_palette_entry may reach the screen's
    // palette. The comparison with the earlier palette covers both of these calls and the one for
    // register 16.
    state::poke_ds_word(g, 0x503E, 2);
    ks1::boot::set_palette_register(g, 4, 0x01);
    state::party_poke_byte(g, 1, 2);
    // DS:0113 is both the copy of register 3 and the colour cell for index 2 (0111h + 2). The new
    // value 2Ah differs from the C7h stored there above, so the check on register 10 proves that
    // this cell is read at the time of the call.
    state::poke_ds_byte(g, 0x0113, 0x2A);
    ks1::boot::set_palette_entry(g);
    EXPECT_EQ(g.screen.palette, before);
    state::poke_ds_word(g, 0x503E, 0);
    ks1::boot::set_palette_entry(g);  // the leading member's colour DS:0111 + 2
    EXPECT_EQ(g.screen.palette[10], 0x2A);
    EXPECT_EQ(ds(g, 0x011A, 1), 0x2Au);
    // With 6D0Eh set, the index comes from 6B6Ah instead of the leading member: index 0 reads
    // DS:0111, and 41h & 3Fh gives 01h in register 10.
    state::poke_ds_word(g, 0x6D0E, 1);
    state::poke_ds_word(g, 0x6B6A, 0);
    state::poke_ds_byte(g, 0x0111, 0x41);
    ks1::boot::set_palette_entry(g);
    EXPECT_EQ(g.screen.palette[10], 0x01);
}

// The pointer with a mouse present, the host pointer at (x, y).
class PointerAt : public kit::FakeHost {
public:
    engine::PointerState at;
    engine::PointerState pointer() override { return at; }
};

// Builds the game through new_game, because the tests need their own host whose pointer they can
// move. The image is taken by value, so the art and the mouse cell written here do not reach the
// caller's copy.
GroundGame pointer_game(kit::DsImage image, std::int16_t x, std::int16_t y, bool mouse = true) {
    if (mouse) image.word(0x7000, 0xFFFF);
    const kit::GroundArt art = kit::ground_art(image);
    auto host = std::make_unique<PointerAt>();
    // The position is set before the host is moved into the game; after that move this local
    // pointer is empty, and tests reach the host through game.host.
    host->at = {0, x, y};
    GroundGame g = state::new_game(image.image(), kit::PartyBlockBuilder().block(), std::move(host),
                                   std::make_unique<engine::VirtualClock>(0),
                                   std::make_unique<kit::FakeFiles>());
    art.install(static_cast<kit::FakeFiles&>(*g.files));
    return g;
}

// At row 196 only four rows are left on the page, so the strip has to be clipped both when it is
// saved and when it is restored. Running past row 199 would touch memory behind the visible
// picture.
TEST(Pointer, AStripNearTheBottomSavesAndRestoresOnlyItsRows) {
    GroundGame g = pointer_game(page_image(), 12, 196);
    paint_pattern(g.screen, 0);
    const fb::Framebuffer before = g.screen;
    offices::cursor_show(g);
    EXPECT_EQ(ds(g, 0x7011, 1), 1u);
    EXPECT_EQ(ds(g, 0x700C, 2), 196u);
    EXPECT_EQ(ds(g, 0x700E, 2), 12u);
    // The strip of byte columns 1-2 (x 8..23), rows 196..199, lies in page 2 at row 120.
    for (int r = 0; r < 8; ++r)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(kit::peek_pixel(g.screen, 2, 120 + r, x),
                      r < 4 ? kit::peek_pixel(before, 0, 196 + r, 8 + x) : 0)
                << r << " " << x;
    EXPECT_NE(kit::planes_hash(g.screen), kit::planes_hash(before));  // the glyph is drawn
    // If a second show saved the strip again, it would store the glyph as background and the hide
    // below would put the glyph back on the page.
    offices::cursor_show(g);                                          // already shown: nothing
    offices::cursor_hide(g);
    for (int r = 0; r < 200; ++r)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(kit::peek_pixel(g.screen, 0, r, x), kit::peek_pixel(before, 0, r, x))
                << r << " " << x;
    // A hidden pointer has FFFFh as its row and its x, a value that no real position on the page
    // takes.
    EXPECT_EQ(ds(g, 0x700C, 2), 0xFFFFu);
    EXPECT_EQ(ds(g, 0x700E, 2), 0xFFFFu);
    EXPECT_EQ(ds(g, 0x7011, 1), 0u);
    EXPECT_EQ(state::peek_far_ptr(g, 0x503A), (state::FarPtr{0, 0xA200}));  // hidden page again
    EXPECT_EQ(g.draw_depth, 0u);
}

TEST(Pointer, WithoutAMouseNothingChangesAndWithAScreenKindNoPixel) {
    GroundGame none = pointer_game(page_image(), 40, 40, false);
    // A copy of the whole data segment, so that a write to any cell, not just the pointer's own,
    // is caught when there is no mouse.
    const ks1::Ds image = none.memory.ds;
    offices::cursor_show(none);
    EXPECT_EQ(none.memory.ds, image);

    GroundGame plain = pointer_game(page_image(), 40, 40);
    GroundGame kind = pointer_game(page_image(), 40, 40);
    kind.mode = 3;
    paint_pattern(plain.screen, 0);
    paint_pattern(kind.screen, 0);
    const std::uint64_t kind_pixels = kit::planes_hash(kind.screen);
    // Both games get the same show and the same move to row 60, x 80. In the game with mode 3 the
    // pointer's cells have to follow exactly as in the plain one while its pixels stay as painted,
    // so logic that reads the position does not depend on the mode.
    for (GroundGame* g : {&plain, &kind}) {
        offices::cursor_show(*g);
        static_cast<PointerAt&>(*g->host).at = {0, 80, 60};
        offices::pointer_follow_mouse(*g);
    }
    EXPECT_EQ(kit::planes_hash(kind.screen), kind_pixels);
    EXPECT_NE(kit::planes_hash(plain.screen), kit::planes_hash(kind.screen));
    for (std::uint16_t at : {0x7011, 0x700C, 0x700E})
        EXPECT_EQ(ds(kind, at, 2), ds(plain, at, 2)) << at;
    EXPECT_EQ(ds(kind, 0x700C, 2), 60u);
}

TEST(Pointer, TrackingAHiddenPointerOnlyFlipsThePages) {
    GroundGame g = pointer_game(page_image(), 40, 40);
    paint_pattern(g.screen, 1);
    const std::uint64_t pixels = kit::planes_hash(g.screen);
    // Tracking turns the display bit from 0 to 1, so page 1 becomes the shown page and the drawing
    // target moves to page 0 at A000h. With the pointer hidden there is no glyph to save or draw,
    // and no plane may change.
    offices::track_pointer(g);
    EXPECT_EQ(ds(g, 0x52F4, 2), 1u);
    EXPECT_EQ(state::peek_far_ptr(g, 0x503A), (state::FarPtr{0, 0xA000}));
    EXPECT_EQ(kit::planes_hash(g.screen), pixels);
}

TEST(MessageBox, ShowDrawsTheBoxOnTheHiddenPageCopiesItAndSetsTheExpiry) {
    ScreenFixture f;
    f.game.clock->set(1000);
    paint_pattern(f.game.screen, 0);
    const fb::Framebuffer before = f.game.screen;
    const engine::Bytes text = {'H', 'I'};
    render::show_message(f.game, text);
    // The expiry is the clock at the call plus 180: 1000 + 180 = 1180.
    EXPECT_EQ(ds(f.game, 0x6B92, 4), 1180u);
    // The empty box (GROUND.LY item 2 at row 166, x 0) on the hidden page only: the copy to
    // the shown page starts at row 169.
    EXPECT_EQ(kit::peek_pixel(f.game.screen, 1, 167, 1), kit::layout_item_colour(2));
    EXPECT_EQ(kit::peek_pixel(f.game.screen, 0, 167, 1), kit::peek_pixel(before, 0, 167, 1));
    bool drawn = false;
    for (int r = 0; r < 200; ++r) {
        for (int x = 0; x < 320; ++x) {
            // The copy covers rows 169 to 199 and x 0 to 191. Inside it both pages have to agree;
            // outside it the shown page keeps its pattern, so an oversized copy fails here.
            const bool copied = r >= 169 && x < 192;
            const std::uint8_t shown = kit::peek_pixel(f.game.screen, 0, r, x);
            ASSERT_EQ(shown, copied ? kit::peek_pixel(f.game.screen, 1, r, x)
                                    : kit::peek_pixel(before, 0, r, x))
                << r << " " << x;
            drawn = drawn || (copied && r < 178 && shown != 0);
        }
    }
    EXPECT_TRUE(drawn);  // the text's line in the box
    EXPECT_EQ(f.game.draw_depth, 0u);
}

// A nonzero 6C3Ch stands for being inside a building: the dismiss then leaves the expiry of 77 and
// both pages alone. The second half runs the same call outside, where the expiry is cleared and
// the empty box also reaches the shown page.
TEST(MessageBox, DismissInsideABuildingChangesNothing) {
    ScreenFixture f([](kit::DsImage& d) { d.byte(0x6C3C, 1).dword(0x6B92, 77); });
    const fb::Framebuffer before = f.game.screen;
    render::dismiss_message(f.game, true);
    EXPECT_EQ(ds(f.game, 0x6B92, 4), 77u);
    EXPECT_EQ(kit::planes_hash(f.game.screen), kit::planes_hash(before));

    ScreenFixture out([](kit::DsImage& d) { d.dword(0x6B92, 77); });
    render::dismiss_message(out.game, true);
    EXPECT_EQ(ds(out.game, 0x6B92, 4), 0u);
    EXPECT_EQ(kit::peek_pixel(out.game.screen, 0, 167, 1), kit::layout_item_colour(2));
}

// A menu record at DS:0x6000 with captions at DS:0x6100 + 16 i.
void menu_record(kit::DsImage& d, const std::vector<std::string>& captions) {
    // The record has room for six far pointers, 6000h to 6017h, so further captions get neither a
    // pointer nor a colour. Captions lie 16 bytes apart and have to be shorter than that, or one
    // would run into the next.
    for (std::size_t i = 0; i < captions.size() && i < 6; ++i) {
        const auto at = static_cast<std::uint16_t>(0x6100 + 16 * i);
        d.far_ptr(static_cast<std::uint16_t>(0x6000 + 4 * i), at, 0x3062);
        d.bytes(at, engine::Bytes(captions[i].begin(), captions[i].end()));
        d.byte(static_cast<std::uint16_t>(0x6021 + i), static_cast<std::uint8_t>(3 + i));
    }
    // The count is the full number of captions, even above six, so a caller can see how the
    // drawing copes with a count larger than the pointers that were filled in.
    d.byte(0x6020, static_cast<std::uint8_t>(captions.size()));
    d.byte(0x5E1F, 0xFF).byte(0x5E20, 0xFF);
}

// The pixels of a caption drawn alone by a painter at its place.
fb::Framebuffer caption_alone(std::string_view text, std::uint8_t colour, int row, int x) {
    ScreenFixture f;
    ks1::paint::Painter p = ks1::paint::begin(f.game, 2);
    ks1::paint::set_text_colour(p, colour);
    p.text.row = row;
    p.text.x = x;
    ks1::paint::print_text(p, text);
    return f.game.screen;
}

// The window of 9 rows by 60 pixels is chosen to hold one caption: rows of captions are 10 apart
// and the two columns are 62 apart, so a neighbour does not fall into it.
bool same_area(const fb::Framebuffer& a, const fb::Framebuffer& b, int row, int x) {
    for (int r = row; r < row + 9; ++r)
        for (int c = x; c < x + 60; ++c)
            if (kit::peek_pixel(a, 1, r, c) != kit::peek_pixel(b, 1, r, c)) return false;
    return true;
}

// Captions fill the left column from top to bottom and then the right one: caption i is at row 171
// + 10 * (i % 3), x 200 + 62 * (i / 3), in colour 3 + i. Caption 5, "F", is thus at row 191, x
// 262, in colour 8. "ESC" is replaced by "Back" in mode 3 but not in mode 8, and "Esc" keeps its
// spelling in both, so the match depends on case.
TEST(LocationBox, CaptionsTakeTheirPlacesAndEscReadsBackWithAScreenKind) {
    const std::vector<std::string> captions = {"ESC", "Esc", "ESC ", "D", "E", "F", "G", "H"};
    for (const std::uint8_t mode : {std::uint8_t{8}, std::uint8_t{3}}) {
        SCOPED_TRACE(int{mode});
        ScreenFixture f([&](kit::DsImage& d) { menu_record(d, captions); });
        f.game.mode = mode;
        render::draw_menu(f.game, {0x6000, 0x3062});
        EXPECT_EQ(kit::peek_pixel(f.game.screen, 1, 142, 194), kit::layout_item_colour(4));
        EXPECT_TRUE(same_area(f.game.screen, caption_alone(mode == 8 ? "ESC" : "Back", 3, 171, 200),
                              171, 200));
        EXPECT_TRUE(same_area(f.game.screen, caption_alone("Esc", 4, 181, 200), 181, 200));
        EXPECT_TRUE(same_area(f.game.screen, caption_alone("D", 6, 171, 262), 171, 262));
        EXPECT_TRUE(same_area(f.game.screen, caption_alone("F", 8, 191, 262), 191, 262));
        EXPECT_EQ(f.game.draw_depth, 0u);
    }
}

TEST(HitMarker, DrawsTheMarkerAndTheNumberUnlessMinusOne) {
    ScreenFixture plain, numbered;
    render::draw_hit_marker(plain.game, 80, 40, -1);
    // Only -1 means "no number"; another negative value such as -12 is printed with its sign,
    // which rules out a plain test for below zero.
    render::draw_hit_marker(numbered.game, 80, 40, -12);
    EXPECT_EQ(kit::peek_pixel(plain.game.screen, 1, 81, 41), kit::layout_item_colour(48));
    fb::Framebuffer marker_only = plain.game.screen;
    EXPECT_NE(kit::planes_hash(numbered.game.screen), kit::planes_hash(marker_only));
    ScreenFixture digits;
    ks1::paint::Painter p = ks1::paint::begin(digits.game, 2);
    // The expected picture is put together by hand: the marker at the given place, then the text 4
    // rows down and 5 pixels right of it, from (80, 40) to (84, 45), in colour 6.
    ks1::paint::draw_layout_item(p, "GROUND", 48, 80, 40);
    ks1::paint::set_text_colour(p, 6);
    p.text.row = 84;
    p.text.x = 45;
    ks1::paint::print_text(p, std::string_view("-12"));
    EXPECT_EQ(kit::planes_hash(numbered.game.screen), kit::planes_hash(digits.game.screen));
}

TEST(Tilesets, DescriptorsAreWrittenTwiceAroundTheTilesetPoint) {
    ScreenFixture f;
    f.files().put("X.DAT", kit::numbered_pictures(4));
    // The last argument decides whether the size is also copied to offset 0Ch of the descriptor.
    // It is false here, so that word stays 0 below.
    ASSERT_TRUE(ks1::boot::select_tileset(f.game, "X.DAT", 2, 0x63FB, false));
    const kit::PicFile pic = kit::numbered_picture(2);
    EXPECT_EQ(ds(f.game, 0x63FB, 2), pic.height);
    EXPECT_EQ(ds(f.game, 0x63FB + 2, 2), pic.width);
    EXPECT_EQ(ds(f.game, 0x63FB + 4, 2), 4u);
    EXPECT_EQ(ds(f.game, 0x63FB + 6, 2), 1u);
    EXPECT_EQ(ds(f.game, 0x63FB + 0x10, 2), 1u);
    EXPECT_EQ(ds(f.game, 0x63FB + 0x0C, 2), 0u);  // no size copy
    EXPECT_EQ(ds(f.game, 0x524E + 15, 1), pic.palette[15]);
    // Pictures count from 0, so number 4 of a file with four is just past the end. This call and
    // the one for a missing file have to fail before the first write to the data segment, which is
    // why the whole segment is compared.
    const ks1::Ds before = f.game.memory.ds;
    EXPECT_FALSE(ks1::boot::select_tileset(f.game, "X.DAT", 4, 0x63FB, true));
    EXPECT_FALSE(ks1::boot::select_tileset(f.game, "NONE.PIC", 0, 0x63FB, true));
    EXPECT_EQ(f.game.memory.ds, before);
}

TEST(Tilesets, ChooseFindsTheSlotAndThePicture) {
    struct Case {
        const char* what;
        std::string slot0, slot1, name;
        unsigned slot;       // the slot that ends up holding the name
        bool loaded;         // X.DAT was drawn
        std::uint16_t rows;  // the descriptor's rows afterwards (0: untouched)
    };
    const std::vector<Case> cases = {
        {"held in slot 1", "T1", "T2", "T2", 1, false, 0},
        {"a new name in the free slot 1", "T1", "", "T3", 1, true, 12},
        {"both full: slot 0", "T1", "T2", "T3", 0, true, 12},
        {"I wins over the digit", "", "", "i3", 0, true, 13},
        {"one character", "", "", "Q", 0, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenFixture f([&](kit::DsImage& d) {
            // The two slot names are 13 bytes apart (6F98h + 13 = 6FA5h), which leaves 12
            // characters and the closing zero for each.
            d.bytes(0x6F98, engine::Bytes(c.slot0.begin(), c.slot0.end()));
            d.bytes(0x6FA5, engine::Bytes(c.slot1.begin(), c.slot1.end()));
        });
        f.files().put("X.DAT", kit::numbered_pictures(4));
        const engine::Bytes name(c.name.begin(), c.name.end());
        ks1::boot::choose_tileset(f.game, name);
        EXPECT_EQ(state::read_c_string(f.game, {0x6FB3, 0x3062}, 0, 0x10000), name);
        EXPECT_EQ(
            state::read_c_string(f.game, {static_cast<std::uint16_t>(0x6F98 + 13 * c.slot), 0x3062},
                                 0, 0x10000),
            name);
        // Slot 0 draws to page 3 at A600h and slot 1 to page 4 at A800h, the same pages that the
        // pixel check below reads as 3 + slot.
        EXPECT_EQ(state::peek_far_ptr(f.game, 0x6B5F),
                  (state::FarPtr{0, static_cast<std::uint16_t>(0xA600 + 0x200 * c.slot)}));
        EXPECT_EQ(ds(f.game, 0x63FB, 2), c.rows);
        const bool drawn = kit::peek_pixel(f.game.screen, 3 + c.slot, 0, 0) != 0 ||
                           kit::peek_pixel(f.game.screen, 3 + c.slot, 0, 1) != 0;
        EXPECT_EQ(drawn, c.loaded);
        EXPECT_EQ(state::peek_far_ptr(f.game, 0x503A), (state::FarPtr{0, 0xA200}));
    }
    // T0 asks for picture 255 and fails: nothing is recorded; an over-long name is ignored.
    for (const std::string name : {"T0", "ABCDEFGHIJKLM"}) {
        ScreenFixture f;
        f.files().put("X.DAT", kit::numbered_pictures(4));
        const ks1::Ds before = f.game.memory.ds;
        ks1::boot::choose_tileset(f.game, engine::Bytes(name.begin(), name.end()));
        EXPECT_EQ(f.game.memory.ds, before) << name;
        EXPECT_EQ(f.game.draw_depth, 0u);
    }
}

// Two tables have to mirror each other: 6FC6h + picture gives the slot, and 4CDEh + slot gives the
// picture, with 14h for a free slot. The descriptor of slot s is at 6298h + 24 * s. In the file,
// level picture a is number a + 4, so picture 3 loads number 7.
TEST(LevelPictures, SlotsMoveBetweenDescriptors) {
    ScreenFixture f([](kit::DsImage& d) {
        for (std::uint16_t s = 0; s <= 6; ++s) d.byte(static_cast<std::uint16_t>(0x4CDE + s), 0x14);
    });
    f.files().put("C.DAT", kit::numbered_pictures(14));
    ASSERT_TRUE(ks1::boot::load_level_tileset(f.game, 3, 4));
    EXPECT_EQ(ds(f.game, 0x6FC6 + 3, 1), 4u);
    EXPECT_EQ(ds(f.game, 0x4CDE + 4, 1), 3u);
    EXPECT_EQ(ds(f.game, 0x4CE5, 1), 1u);
    EXPECT_EQ(ds(f.game, 0x6298 + 24 * 4, 2), kit::numbered_picture(7).height);
    EXPECT_EQ(ds(f.game, 0x6298 + 24 * 4 + 0x0C, 2), kit::numbered_picture(7).height);
    // Marks bytes 8 and 9 of slot 4's descriptor with a value of the test's own. The move has to
    // carry it to slot 5 and then clear it in slot 4; without the mark a cleared field could not
    // be told from one that was zero before.
    state::poke_ds_word(f.game, 0x6298 + 24 * 4 + 8, 0x1111);

    // Picture 3 moves from slot 4 to slot 5: slot 4's descriptor is copied, slot 4 freed.
    state::poke_ds_byte(f.game, 0x4CE5, 0);
    const engine::Bytes slot4 = state::read_far_bytes(f.game, {0x6298 + 24 * 4, 0x3062}, 0, 24);
    ASSERT_TRUE(ks1::boot::load_level_tileset(f.game, 3, 5));
    EXPECT_EQ(state::read_far_bytes(f.game, {0x6298 + 24 * 5, 0x3062}, 0, 24), slot4);
    EXPECT_EQ(ds(f.game, 0x4CE2, 1), 0x14u);
    // 62A0h is 6298h + 8, so this reads bytes 8 to 11 of slot 4's descriptor, where the mark was.
    EXPECT_EQ(ds(f.game, 0x62A0 + 24 * 4, 4), 0u);
    EXPECT_EQ(ds(f.game, 0x6FC6 + 3, 1), 5u);
    EXPECT_EQ(ds(f.game, 0x4CE5, 1), 0u);  // nothing read
    EXPECT_EQ(ds(f.game, 0x4D8A, 1), 7u);

    EXPECT_TRUE(ks1::boot::load_level_tileset(f.game, 3, 5));  // already there
    // Picture 10 would be number 14 of a file that ends at 13. Picture 0 does exist as number 4,
    // so the two other calls can only fail because of their slots, 1 and 7.
    for (const auto& [a, s] : {std::pair{10, 3}, std::pair{0, 1}, std::pair{0, 7}})
        EXPECT_FALSE(ks1::boot::load_level_tileset(f.game, static_cast<std::uint8_t>(a),
                                                   static_cast<std::uint8_t>(s)));
    f.files().put("C.DAT", kit::numbered_pictures(5));  // picture 5 + 4 is missing
    EXPECT_FALSE(ks1::boot::load_level_tileset(f.game, 5, 6));
}

// The numbers 0 and 30 draw just the background, while other numbers put face n - 1 of Z.DAT over
// it, as 54 does with sheet 53. A background number of 9 falls back to sheet 6.
TEST(Portraits, ShopPortraitsSkipTheBackgroundOnlyNumbers) {
    struct Case {
        std::uint16_t n, b;
        unsigned background;
        bool face;
    };
    const Case cases[] = {{30, 2, 2, false}, {0, 9, 6, false}, {3, 1, 1, true}, {54, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} {}", c.n, c.b));
        ScreenFixture f;
        std::vector<kit::Sheet> y, z;
        // Each sheet is made with a different last argument, so that choosing the wrong background
        // or face changes the pixels.
        for (unsigned i = 0; i < 8; ++i) y.push_back(kit::pattern_sheet(20, 4, 40 + i));
        for (unsigned i = 0; i < 60; ++i) z.push_back(kit::pattern_sheet(10, 2, 50 + i));
        f.files().put("Y.DAT", kit::sheet_container(y));
        f.files().put("Z.DAT", kit::sheet_container(z));
        render::shop_portrait(f.game, c.n, c.b);
        fb::Framebuffer want = fb::new_screen();
        kit::expect_window(want, 1, y[c.background], 68, 200, 0, 0, 200, 320, false, 0);
        if (c.face) kit::expect_window(want, 1, z[c.n - 1], 68, 200, 0, 0, 200, 320, true, 14);
        // The background covers rows 68 to 87 and x 200 to 231. The compared area leaves at least
        // 8 pixels around it, so a picture that is misplaced or too large is noticed too.
        for (int r = 60; r < 100; ++r)
            for (int x = 190; x < 240; ++x)
                ASSERT_EQ(kit::peek_pixel(f.game.screen, 1, r, x), kit::peek_pixel(want, 1, r, x))
                    << r << " " << x;
    }
}

}  // namespace

namespace {

std::size_t presents(const kit::FakeHost& host) {
    return static_cast<std::size_t>(std::ranges::count(host.calls, std::string("present")));
}

// The text is put into a segment of its own, one byte longer than the text for the closing zero,
// so even an empty text gives a readable string of length 0. The expiry is 180 because the clock
// stands at 0 here.
TEST(HostText, GoesThroughSegment8F00AndAnEmptyTextIsOneZeroByte) {
    for (const std::string text : {"", "Quick-saved"}) {
        SCOPED_TRACE(text);
        ScreenFixture f;
        ks1::render::show_host_text(f.game, engine::Bytes(text.begin(), text.end()));
        ASSERT_TRUE(f.game.memory.segments.contains(0x8F00));
        EXPECT_EQ(f.game.memory.segments.at(0x8F00).size(), text.size() + 1);
        EXPECT_EQ(state::read_c_string(f.game, {0, 0x8F00}, 0, 0x10000),
                  engine::Bytes(text.begin(), text.end()));
        EXPECT_EQ(ds(f.game, 0x6B92, 4), 180u);
    }
}

TEST(HostText, InsideABuildingItGoesToTheLargeBoxOfTheShownPage) {
    ScreenFixture f([](kit::DsImage& d) { d.byte(0x6C3C, 1); });
    ks1::render::show_text_in_box(f.game, engine::Bytes{'H', 'I'});
    // The text takes another way inside a building: segment 8F00h is not created, and the box,
    // layout item 1, appears directly on shown page 0. Afterwards the drawing target has to be the
    // hidden page again, or later drawing would be visible at once.
    EXPECT_FALSE(f.game.memory.segments.contains(0x8F00));
    EXPECT_EQ(kit::peek_pixel(f.game.screen, 0, 55, 1), kit::layout_item_colour(1));
    EXPECT_EQ(ds(f.game, 0x713F, 1) & 1, 0u);
    EXPECT_EQ(state::peek_far_ptr(f.game, 0x503A), (state::FarPtr{0, 0xA200}));
}

TEST(Strings, AFarStringCrossesTheSegmentEnd) {
    kit::DsImage image;
    // The string starts two bytes before the end of the segment. After offset FFFFh comes 0000h of
    // the same segment, and the zero at 0001h ends the string.
    image.byte(0xFFFE, 'A').byte(0xFFFF, 'B').byte(0x0000, 'C');
    GroundGame g = ground_test::make_game(image.image());
    EXPECT_EQ(state::read_c_string(g, {0xFFFE, 0x3062}, 0, 0x10000),
              (engine::Bytes{'A', 'B', 'C'}));
}

// The character 7Ch is not printed; it moves the pen to the window's left edge in 6E08h plus 15,
// here 100 + 15 = 115. The second game prints "B" there directly, so the pen's x in 713Bh and the
// pixels have to match.
TEST(PrintAt, TheBarMovesThePenToTheWindowEdge) {
    ScreenFixture f([](kit::DsImage& d) { d.word(0x6E08, 100); });
    ks1::menu::print_at(f.game, engine::Bytes{'A', 0x7C, 'B'}, 20, 10);
    ScreenFixture b([](kit::DsImage& d) { d.word(0x6E08, 100); });
    ks1::menu::print_at(b.game, engine::Bytes{'B'}, 20, 115);
    EXPECT_EQ(ds(f.game, 0x713B, 2), ds(b.game, 0x713B, 2));
    EXPECT_EQ(ds(f.game, 0x7139, 2), 20u);
    // The area begins at x 110, so the "A" printed at x 10, which only the first game has, stays
    // out of the comparison.
    for (int r = 18; r < 30; ++r)
        for (int x = 110; x < 130; ++x)
            ASSERT_EQ(kit::peek_pixel(f.game.screen, 1, r, x),
                      kit::peek_pixel(b.game.screen, 1, r, x))
                << r << " " << x;
}

// The font is read once while FONT.LY stays as it is; a new file, or new advance and class
// tables in the image, make the next print use the new font, as a fresh game would.
TEST(PrintAt, TheFontIsKeptUntilTheFileOrItsTablesChange) {
    auto reads = [](const kit::FakeFiles& files) {
        return std::ranges::count(files.requests, std::string("read FONT.LY"));
    };
    ScreenFixture f;
    // Drops whatever the setup logged, so the counts below belong to the prints alone.
    f.files().requests.clear();
    for (int i = 0; i < 3; ++i) ks1::menu::print_at(f.game, engine::Bytes{'A', 'B'}, 20, 10);
    EXPECT_EQ(reads(f.files()), 1);

    kit::FontPlan plan;
    // The new font differs in the shape of "A", which is among the printed letters, so a font kept
    // too long would show. It is built against a scratch image, which leaves the tables of the
    // games' own images as they were.
    plan.glyphs['A'] = plan.glyphs['Q'];
    kit::DsImage scratch;
    const engine::Bytes other = kit::ground_font(scratch, plan);
    f.files().put("FONT.LY", other);
    f.game.screen = fb::new_screen();
    ks1::menu::print_at(f.game, engine::Bytes{'A', 'B'}, 20, 10);
    EXPECT_EQ(reads(f.files()), 2);
    ScreenFixture fresh;
    fresh.files().put("FONT.LY", other);
    ks1::menu::print_at(fresh.game, engine::Bytes{'A', 'B'}, 20, 10);
    EXPECT_EQ(kit::screen_difference(f.game.screen, fresh.game.screen), "");

    // Only the advance table in memory changes now. The pen ends at 10 + 13 = 23, so the new width
    // is in use, yet the file is not read a third time.
    state::poke_ds_byte(f.game, ks1::menu::kFontWidths + 'A', 13);
    ks1::menu::print_at(f.game, engine::Bytes{'A'}, 20, 10);
    EXPECT_EQ(ds(f.game, 0x713B, 2), 23u);
    EXPECT_EQ(reads(f.files()), 2);
}

// From a store in memory the font is checked by the store's generation alone: a write or a hide
// of FONT.LY, a store moved in over the one the font was read from, and the store given up for
// the game's files each show in the next print as in a fresh game.
TEST(PrintAt, AFontFromAStoreInMemoryFollowsItsWritesAndTheStore) {
    kit::FontPlan plan;
    plan.glyphs['A'] = plan.glyphs['Q'];
    kit::DsImage scratch;
    const engine::Bytes other = kit::ground_font(scratch, plan);
    // Clears the screen and sets the colour before each print, so that two results differ only
    // through the font in use.
    const auto printed = [](GroundGame& game) {
        game.screen = fb::new_screen();
        ks1::menu::set_text_colour(game, 14);
        ks1::menu::print_at(game, engine::Bytes{'A', 'B'}, 20, 10);
        return game.screen;
    };
    ScreenFixture base;
    const fb::Framebuffer first = printed(base.game);
    ScreenFixture changed;
    changed.files().put("FONT.LY", other);
    const fb::Framebuffer second = printed(changed.game);
    // Makes sure that the two fonts can be told apart on the screen; without this the comparisons
    // below would prove nothing.
    ASSERT_NE(kit::screen_difference(first, second), "");

    ScreenFixture f;
    const engine::Bytes font = *f.files().read("FONT.LY");
    f.game.overlay.emplace();
    ASSERT_TRUE(f.game.overlay->write("FONT.LY", font));
    EXPECT_EQ(kit::screen_difference(printed(f.game), first), "") << "the overlay's font";
    EXPECT_EQ(kit::screen_difference(printed(f.game), first), "") << "kept";
    ASSERT_TRUE(f.game.overlay->write("FONT.LY", other));
    EXPECT_EQ(kit::screen_difference(printed(f.game), second), "") << "written";
    // A hidden name counts as missing: the print leaves the screen blank and does not fall back to
    // the FONT.LY in the game's files, which is still there.
    f.game.overlay->hide("FONT.LY");
    EXPECT_EQ(kit::screen_difference(printed(f.game), fb::new_screen()), "") << "hidden";
    ASSERT_TRUE(f.game.overlay->write("FONT.LY", font));
    EXPECT_EQ(kit::screen_difference(printed(f.game), first), "") << "written again";
    engine::files::OverlayFiles next;
    ASSERT_TRUE(next.write("FONT.LY", other));
    // The move assigns into the store already held by the optional, so its address does not
    // change. A kept font that was recognised by the address alone would be wrong here.
    f.game.overlay = std::move(next);
    EXPECT_EQ(kit::screen_difference(printed(f.game), second), "") << "another store moved in";
    f.game.overlay.reset();
    EXPECT_EQ(kit::screen_difference(printed(f.game), first), "") << "the game's files";
}

// Painters share the game's parse of a layout file while it stays as it is; the first painter
// after the file changed draws the new file's item, as a fresh game would.
TEST(PaintLayout, ALayoutIsKeptUntilItsFileChanges) {
    auto reads = [](const kit::FakeFiles& files) {
        return std::ranges::count(files.requests, std::string("read GROUND.LY"));
    };
    const auto draw = [](GroundGame& game) {
        ks1::paint::Painter p = ks1::paint::begin(game, 2);
        ks1::paint::draw_layout_item(p, "GROUND", 2, 100, 16);
        ks1::paint::draw_layout_item(p, "GROUND", 3, 120, 40);
        ks1::paint::commit(p);
    };
    ScreenFixture f;
    f.files().requests.clear();
    for (int i = 0; i < 3; ++i) draw(f.game);
    // Three painters drawing two items each make one read in all, so the parse is shared across
    // painters as well as within one.
    EXPECT_EQ(reads(f.files()), 1);

    engine::ly::Drawings drawings(60);
    drawings[2] = {{0, 0, 4, 9, 2, 5}};    // a filled rectangle
    drawings[3] = {{0, 0, 2, 12, 3, 12}};  // a line
    const engine::Bytes other = kit::build_ly(drawings);
    f.files().put("GROUND.LY", other);
    f.game.screen = fb::new_screen();
    draw(f.game);
    EXPECT_EQ(reads(f.files()), 2);
    ScreenFixture fresh;
    fresh.files().put("GROUND.LY", other);
    draw(fresh.game);
    EXPECT_EQ(kit::screen_difference(f.game.screen, fresh.game.screen), "");
    // A control: the old layout has to give another picture than the new one, or the equality just
    // checked would hold even if the old parse were still in use.
    ScreenFixture before;
    draw(before.game);
    EXPECT_NE(kit::screen_difference(f.game.screen, before.game.screen), "");

    // With the file gone, the parse made earlier may no longer be used: the painter draws nothing
    // and the screen stays blank.
    f.files().remove("GROUND.LY");
    f.game.screen = fb::new_screen();
    draw(f.game);
    EXPECT_EQ(kit::screen_difference(f.game.screen, fb::new_screen()), "");
}

// Painters share the game's unpacking of a picture file while it stays as it is; the first
// painter after the file changed draws the new file's picture, as a fresh game would.
TEST(PaintPicture, APictureFileIsKeptUntilItChanges) {
    auto reads = [](const kit::FakeFiles& files) {
        return std::ranges::count(files.requests, std::string("read Y.DAT"));
    };
    const auto draw = [](GroundGame& game) {
        ks1::paint::Painter p = ks1::paint::begin(game, 2);
        ks1::paint::draw_picture(p, "Y.DAT", 1, 70, 16, 0, 0, 20, 32, false, 0);
        ks1::paint::draw_picture(p, "Y.DAT", 0, 100, 64, 0, 0, 20, 32, false, 0);
        ks1::paint::commit(p);
    };
    const std::vector<kit::Sheet> first = {kit::pattern_sheet(20, 4, 40),
                                           kit::pattern_sheet(20, 4, 41)};
    const std::vector<kit::Sheet> second = {kit::pattern_sheet(20, 4, 42),
                                            kit::pattern_sheet(20, 4, 43)};
    ScreenFixture f;
    f.files().put("Y.DAT", kit::sheet_container(first));
    f.files().requests.clear();
    // Two different pictures of the same file are drawn in each round, so a single read shows that
    // the whole file is kept and not just the picture last asked for.
    for (int i = 0; i < 3; ++i) draw(f.game);
    EXPECT_EQ(reads(f.files()), 1);

    f.files().put("Y.DAT", kit::sheet_container(second));
    f.game.screen = fb::new_screen();
    draw(f.game);
    EXPECT_EQ(reads(f.files()), 2);
    ScreenFixture fresh;
    fresh.files().put("Y.DAT", kit::sheet_container(second));
    draw(fresh.game);
    EXPECT_EQ(kit::screen_difference(f.game.screen, fresh.game.screen), "");
    ScreenFixture before;
    before.files().put("Y.DAT", kit::sheet_container(first));
    draw(before.game);
    EXPECT_NE(kit::screen_difference(f.game.screen, before.game.screen), "");

    // Removing the file has to end the use of the kept pictures too, so the result is an empty
    // screen and not the last drawing.
    f.files().remove("Y.DAT");
    f.game.screen = fb::new_screen();
    draw(f.game);
    EXPECT_EQ(kit::screen_difference(f.game.screen, fb::new_screen()), "");
}

TEST(EndDrawPresent, PresentsPageOneOnceMoreOnlyWhileItIsShown) {
    for (const std::uint8_t shown : {0, 1}) {
        ScreenFixture f([&](kit::DsImage& d) { d.word(0x52F4, shown); });
        kit::FakeHost& host = ground_test::host_of(f.game);
        state::enter_draw(f.game, "print_message");
        // Counted after enter_draw, so closing holds only the presents made by end_draw_present.
        const std::size_t before = presents(host);
        ks1::render::end_draw_present(f.game, "print_message");
        const std::size_t closing = presents(host) - before;
        state::enter_draw(f.game, "print_message");
        state::capture_frame(f.game, "print_message");
        // The baseline: the presents since then, from the second enter_draw and capture_frame.
        // end_draw_present has to make exactly as many when page 0 is shown and one more when page
        // 1 is, which is why shown can be added as a number.
        const std::size_t plain = presents(host) - before - closing;
        EXPECT_EQ(closing, plain + shown) << int{shown};
    }
}

}  // namespace

}  // namespace render_screen_test
