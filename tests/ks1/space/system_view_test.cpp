/*
 * Checks the flight window of a star system: how a frame is scrolled and filled with stars, how
 * objects pull, dock or release the ship, and how the sprites, banner and surrounding text are
 * drawn. Most tests start from view_fixture, poke ship, object and scroll words into the image,
 * call update_system_view or a drawing function, then read words or pixels back. Page 2 holds the
 * tile pictures and the saved block under the ship, while pages 0 and 1 take turns as the picture.
 * Star choices depend on the seed and on the order of draws, so the models here must draw in the
 * same order as the game.
 */
#include "ks1/space/system_view.h"

#include <gtest/gtest.h>

#include "engine/present/prim.h"
#include "ks1/space/fuel_panel.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/system_objects.h"
#include "tests/kit/pictures.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/space_view_kit.h"

namespace space_system_view_test {

namespace {

using namespace ks1;
using namespace ks1::state;
using space_view_test::text_in_rows;

// Records the event codes in order.
class Recorder final : public SpaceObserver {
public:
    // Borrowed, not owned: the vector must outlive the game that holds this observer, so the tests
    // declare it before the fixture.
    std::vector<int>* codes;
    explicit Recorder(std::vector<int>* out) : codes(out) {}
    // A fixed clock keeps the recorded runs repeatable.
    std::optional<std::uint32_t> clock_reading(SpaceGame&) override { return 0; }
    void event(SpaceGame&, std::uint8_t code) override { codes->push_back(code); }
    std::optional<std::uint32_t> seed(SpaceGame&) override { return std::nullopt; }
    void finished(SpaceGame&, std::string_view) override {}
};

// Shortens the call for tests and takes the row before x, unlike cell_colours, which takes the
// column first.
void fill(SpaceGame& g, unsigned page, int row, int x, int rows, int width, int colour) {
    engine::prim::fill_rect(g.assets.fb, 0, page, row, x, rows, width,
                            static_cast<std::uint8_t>(colour), 0);
}

// Star tile k on page 2 is 1 + k % 15 in its upper half and 1 + k / 15 in its lower half.
void paint_star_tiles(SpaceGame& g) {
    // The two colours together identify the tile: 17 has 1 + 2 = 3 above and 1 + 1 = 2 below.
    for (int k = 0; k < 20; ++k) {
        fill(g, 2, 96, 16 * k, 8, 16, 1 + k % 15);
        fill(g, 2, 104, 16 * k, 8, 16, 1 + k / 15);
    }
}

// The independent model of the star draws: the space generator and the strip order.
struct StarModel {
    // Starts equal to the seed that view_fixture pokes. The state advances first, then bits 16 to
    // 30 are reduced to 0 to 19; overflow of the 32-bit product is part of the sequence. From
    // 12345 the first state is 1002789326, its upper part 15301, and the tile 1.
    std::uint32_t seed;
    int next() {
        seed = seed * 22695477u + 1u;
        return static_cast<int>((seed >> 16) & 0x7FFF) % 20;
    }
};

// The window is 15 columns by 10 rows of 16-pixel cells with its corner at x 8, row 12. One sample
// from each half of the cell is enough to recognise a star tile.
std::pair<int, int> cell_colours(const SpaceGame& g, unsigned page, int c, int r) {
    const int row = 12 + 16 * r;
    const int x = 8 + 16 * c;
    return {kit::peek_pixel(g.assets.fb, page, row + 2, x + 3),
            kit::peek_pixel(g.assets.fb, page, row + 12, x + 3)};
}

std::unique_ptr<kit::SpaceFixture> view_fixture(std::vector<int>* codes) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    paint_star_tiles(g);
    // No objects by default, so neither sprites nor gravity disturb a test that does not ask for
    // them.
    space_poke_word(g, kObjectCount, 0);
    space_poke_word(g, kShipDrawing, 5);
    space_poke_dword(g, kSpaceSeed, 12345);
    // Passing null leaves the fixture's own observer in place.
    if (codes) g.observer = std::make_shared<Recorder>(codes);
    return f;
}

TEST(SystemView, ScrollCopiesAndStarStripsPerDirection) {
    struct Case {
        std::uint16_t d;
        int tiles;
        int strip_row;     // -1 none
        int strip_column;  // -1 none, 99 all
        int dc, dr;        // where the old picture's cell (7, 4) goes
    };
    // The new strip lies opposite to the movement: a picture moving left needs column 14, one
    // moving down needs row 0. Diagonals draw 15 + 10 = 25 tiles, so their shared corner is drawn
    // twice. A direction of 0xFFFF does not scroll and fills all 15 x 10 = 150 cells.
    const Case cases[] = {
        {0, 10, -1, 14, -1, 0}, {1, 25, 0, 14, -1, 1},  {2, 15, 0, -1, 0, 1},
        {3, 25, 0, 0, 1, 1},    {4, 10, -1, 0, 1, 0},   {5, 25, 9, 0, 1, -1},
        {6, 15, 9, -1, 0, -1},  {7, 25, 9, 14, -1, -1}, {0xFFFF, 150, -1, 99, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        std::vector<int> codes;
        auto f = view_fixture(&codes);
        SpaceGame& g = f->game;
        space_poke_word(g, kScrollDirection, c.d);
        // The toggle is read before the update, because the old picture's page is the source of
        // the scroll and the new frame goes to the other one.
        const unsigned b = space_peek_byte(g, kPageToggleByte) & 1;
        fill(g, b, 12 + 16 * 4, 8 + 16 * 7, 16, 16, 13);  // a marked cell on the old picture
        fill(g, 2, 171, 0, 16, 16, 11);                   // the saved ship cell
        EXPECT_FALSE(update_system_view(g, false));
        const unsigned p = space_draw_page(g);
        EXPECT_NE(p, b);

        // Code 6 goes with a block copy. Scrolling gives two of them before the stars, and each
        // star tile gives a 1 for its random draw and then a 6.
        std::vector<int> want = c.d < 8 ? std::vector<int>{6, 6} : std::vector<int>{};
        for (int t = 0; t < c.tiles; ++t) want.insert(want.end(), {1, 6});
        want.insert(want.end(), {6, 5});
        EXPECT_EQ(codes, want);
        EXPECT_EQ(g.random_draws, static_cast<std::uint32_t>(c.tiles));

        StarModel model{12345};
        std::map<std::pair<int, int>, int> placed;
        // The row strip comes before the column strip, from right to left, and columns run from
        // bottom to top. Writing into the map again at the corner keeps the later draw, as on the
        // screen.
        if (c.strip_row >= 0)
            for (int col = 14; col >= 0; --col) placed[{col, c.strip_row}] = model.next();
        if (c.strip_column >= 0) {
            const int right = c.strip_column == 99 ? 14 : c.strip_column;
            const int left = c.strip_column == 99 ? 0 : c.strip_column;
            for (int col = right; col >= left; --col)
                for (int r = 9; r >= 0; --r) placed[{col, r}] = model.next();
        }
        for (const auto& [cell, k] : placed) {
            if (cell.second == 5 || cell.second == 6) continue;  // under the ship cell's rows
            EXPECT_EQ(cell_colours(g, p, cell.first, cell.second),
                      std::pair(1 + k % 15, 1 + k / 15))
                << cell.first << "," << cell.second;
        }
        if (c.d < 8) {
            EXPECT_EQ(cell_colours(g, p, 7 + c.dc, 4 + c.dr).first, 13);
            // The ship's block is at row 100, x 128, halfway between cells. The scroll carries the
            // old ship along, so the saved block has to be put back one cell further in the same
            // direction. For direction 3 that is row 116, x 144.
            const int cell_row = 100 + 16 * c.dr;
            const int cell_x = 128 + 16 * c.dc;
            EXPECT_EQ(kit::peek_pixel(g.assets.fb, p, cell_row + 1, cell_x + 1 - 16 * 0), 11)
                << "the saved cell";
        }
    }
}

struct Object {
    std::int16_t x, y, size;
    std::uint16_t type = 1, dock = 0, sprite = 0;
};

void put_objects(SpaceGame& g, const std::vector<Object>& objects) {
    space_poke_word(g, kObjectCount, static_cast<std::uint16_t>(objects.size()));
    for (std::uint16_t i = 0; i < objects.size(); ++i) {
        const Object& o = objects[i];
        // Coordinates may be negative; the casts keep their two's complement bits in the unsigned
        // words.
        space_set_word_element(g, kObjectX, i, static_cast<std::uint16_t>(o.x));
        space_set_word_element(g, kObjectY, i, static_cast<std::uint16_t>(o.y));
        space_set_word_element(g, kObjectSize, i, static_cast<std::uint16_t>(o.size));
        space_set_word_element(g, kObjectType, i, o.type);
        space_set_word_element(g, kObjectDock, i, o.dock);
        space_set_word_element(g, kObjectSprite, i, o.sprite);
    }
}

void put_ship(SpaceGame& g, std::int16_t x, std::int16_t y, std::int16_t vx, std::int16_t vy) {
    space_poke_word(g, kShipX, static_cast<std::uint16_t>(x));
    space_poke_word(g, kShipY, static_cast<std::uint16_t>(y));
    space_poke_word(g, kVelocityX, static_cast<std::uint16_t>(vx));
    space_poke_word(g, kVelocityY, static_cast<std::uint16_t>(vy));
}

std::pair<int, int> velocity(const SpaceGame& g) {
    return {static_cast<std::int16_t>(space_peek_word(g, kVelocityX)),
            static_cast<std::int16_t>(space_peek_word(g, kVelocityY))};
}

TEST(SystemView, PullClampsAndEntry) {
    auto f = view_fixture(nullptr);
    SpaceGame& g = f->game;
    space_poke_word(g, kScrollDirection, 0xFFFF);
    // A size-3 object whose corner is at the ship: its centre is one further on each axis.
    put_objects(g, {{100, 100, 3}});
    // The centre is at 100 + 3 / 2 = 101. The ship lies inside the object's square, so it is both
    // pulled and made to enter object 0.
    put_ship(g, 100, 100, 0, 0);
    space_poke_word(g, kTakeOffMarker, kNoMarker);
    EXPECT_FALSE(update_system_view(g, false));
    EXPECT_EQ(velocity(g), std::pair(2, 2));
    EXPECT_EQ(space_peek_word(g, kCurrentObject), 0);

    // Clamping after the pull: 16 stays 16, -15 pulled by 2 becomes -16.
    put_objects(g, {{110, 90, 1}});
    // The object is 2 to the right and 2 up, so the raw speeds would pass the limits: vy would be
    // -17 and is cut to -16. The ship is outside the 1 x 1 square, hence no current object.
    put_ship(g, 108, 92, 16, -15);
    update_system_view(g, false);
    EXPECT_EQ(velocity(g), std::pair(16, -16));
    EXPECT_EQ(static_cast<std::int16_t>(space_peek_word(g, kCurrentObject)), -1);
    EXPECT_EQ(space_peek_word(g, kTakeOffMarker), kNoMarker);

    // Type 3 pulls nothing but can be entered.
    put_objects(g, {{100, 100, 2, 3}});
    put_ship(g, 101, 101, 0, 0);
    update_system_view(g, false);
    EXPECT_EQ(velocity(g), std::pair(0, 0));
    EXPECT_EQ(space_peek_word(g, kCurrentObject), 0);
}

TEST(SystemView, TakeOffMarkerKeepsTheObjectLeft) {
    auto f = view_fixture(nullptr);
    SpaceGame& g = f->game;
    space_poke_word(g, kScrollDirection, 0xFFFF);
    // Five objects far from the ship fill the list, so that indexes 2 and 5 can be told apart from
    // a default of 0.
    std::vector<Object> objects(6, Object{300, 300, 1});
    objects[2] = {100, 100, 2, 3};
    put_objects(g, objects);
    put_ship(g, 100, 100, 0, 0);
    // The marker holds the negated number of the object just left. While the ship is still inside
    // object 2 the marker stays, and the object does not capture the ship again.
    space_poke_word(g, kTakeOffMarker, static_cast<std::uint16_t>(-2));
    EXPECT_FALSE(update_system_view(g, false));
    EXPECT_EQ(static_cast<std::int16_t>(space_peek_word(g, kCurrentObject)), -1);
    EXPECT_EQ(space_peek_word(g, kTakeOffMarker), static_cast<std::uint16_t>(-2));
    // Inside objects 2 and 5 at once: 5 becomes current.
    objects[5] = {100, 100, 2, 3};
    put_objects(g, objects);
    // Being inside another object overrides the marker: object 2 is still passed over, object 5 is
    // entered, and the marker is cleared.
    update_system_view(g, false);
    EXPECT_EQ(space_peek_word(g, kCurrentObject), 5);
    EXPECT_EQ(space_peek_word(g, kTakeOffMarker), kNoMarker);
    // Outside every object the marker resets.
    space_poke_word(g, kTakeOffMarker, static_cast<std::uint16_t>(-2));
    put_ship(g, 200, 200, 0, 0);
    update_system_view(g, false);
    EXPECT_EQ(space_peek_word(g, kTakeOffMarker), kNoMarker);
}

TEST(SystemView, DockedScreensAndRedrawOnly) {
    auto f = view_fixture(nullptr);
    SpaceGame& g = f->game;
    space_poke_word(g, kScrollDirection, 0xFFFF);
    // Starts from 0 so that the 92 written by the redraw can be seen.
    space_poke_word(g, kShipDrawing, 0);
    put_objects(g, {{100, 100, 2, 1, 3}, {150, 150, 2, 4, 0}});
    put_ship(g, 100, 100, 0, 0);
    // redraw_only at a world: the ship alone, no docked screen.
    space_poke_word(g, kCurrentObject, 0);
    // The return value tells whether a docked or landing screen was drawn in place of the flight
    // view; the mode left behind says which one.
    EXPECT_FALSE(update_system_view(g, true));
    EXPECT_EQ(space_peek_word(g, kShipDrawing), 92);
    EXPECT_EQ(g.system_view_mode, -1);
    // Flying into the world docks.
    space_poke_word(g, kThrustFlag, 1);
    EXPECT_TRUE(update_system_view(g, false));
    EXPECT_EQ(g.system_view_mode, 1);
    EXPECT_EQ(space_peek_word(g, kThrustFlag), 0);
    // A landing object draws the landing screen even when only redrawing.
    space_poke_word(g, kCurrentObject, 1);
    // The ship is moved into object 1, whose type 4 makes it a landing object, unlike the type 1
    // world used before.
    put_ship(g, 150, 150, 0, 0);
    EXPECT_TRUE(update_system_view(g, true));
    EXPECT_EQ(g.system_view_mode, 55);
}

TEST(SystemView, ObjectSpritesClipToTheWindow) {
    std::vector<int> codes;
    auto f = view_fixture(&codes);
    SpaceGame& g = f->game;
    back_buffer(g);
    // Sprite 4 takes its tiles from number 40 on, counted row by row, so a 2 x 2 object uses 40 to
    // 43.
    space_set_word_element(g, kFirstTiles, 4, 40);
    // Arguments are sprite, column, row and size. Columns 14 and 15 are wanted but the window ends
    // at 14, so one tile in each of rows 3 and 4 remains.
    draw_object_sprite(g, 4, 14, 3, 2);
    EXPECT_EQ(codes, (std::vector<int>{6, 6}));  // column 14 only
    codes.clear();
    draw_object_sprite(g, 4, -1, -1, 2);  // only the tile at (0, 0)
    EXPECT_EQ(codes, (std::vector<int>{6}));
    codes.clear();
    // Size 0 has no tiles, and 38 is one past the last valid sprite; both return without drawing.
    draw_object_sprite(g, 4, 3, 3, 0);
    draw_object_sprite(g, 38, 3, 3, 2);
    EXPECT_TRUE(codes.empty());
    // The tile comes from row 16 x (t / 20), column 16 x (t % 20) of page 2: tile 40.
    fill(g, 2, 32, 0, 16, 16, 12);
    draw_object_sprite(g, 4, 2, 2, 1);
    EXPECT_EQ(cell_colours(g, space_draw_page(g), 2, 2), std::pair(12, 12));
}

TEST(SystemView, BannerBoxes) {
    const kit::TextLogOn log;
    // The box is 8 pixels a character plus 8 on each side: 25 x 8 + 16 = 216 and 30 x 8 + 16 =
    // 256. The first is centred on x 128, from 20 on; the second would start at 0 and begins at
    // the window's edge, 8.
    const struct { int n, left, width; } cases[] = {{25, 20, 216}, {30, 8, 256}};
    for (const auto& c : cases) {
        auto f = view_fixture(nullptr);
        SpaceGame& g = f->game;
        // Colour 5 behind the box makes its edges visible, and painting both pages shows that the
        // banner goes to each of them.
        for (unsigned page : {0u, 1u}) fill(g, page, 80, 0, 30, 320, 5);
        const std::string text(static_cast<std::size_t>(c.n), 'A');
        draw_banner(g, Bytes(text.begin(), text.end()), static_cast<std::int16_t>(c.n));
        for (unsigned page : {0u, 1u}) {
            EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 86, c.left - 1), 5) << c.n;
            EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 99, c.left), 0) << c.n;
            EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 99, c.left + c.width - 1), 0) << c.n;
            EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 99, c.left + c.width), 5) << c.n;
            const auto runs = engine::textlog::page_text(g.assets.fb, page).shown;
            ASSERT_FALSE(runs.empty());
            EXPECT_EQ(runs.front().x, c.left + 8);
        }
        // Drawing on both pages must not leave the wrong one selected, or the next frame would go
        // to the page that the toggle does not name.
        EXPECT_EQ(space_draw_page(g), space_peek_byte(g, kPageToggleByte) & 1u);
    }
}

// Label 0 on the title row, label 3 and 4 in the button column.
void put_labels(SpaceGame& g) {
    // Each record is 9 bytes: row, x, far pointer to the text, and one more byte. The texts are
    // single letters 8 bytes apart, label k showing the k-th letter, so a letter on screen tells
    // which record was used.
    const std::uint16_t text_at = 0xE000;
    const int rows[] = {3, 20, 30, 79, 91, 40, 50, 60, 150, 160};
    for (std::uint16_t k = 0; k < 10; ++k) {
        const auto at = static_cast<std::uint16_t>(kTextTable + 9 * k);
        space_poke_word(g, at, static_cast<std::uint16_t>(rows[k]));
        space_poke_word(g, static_cast<std::uint16_t>(at + 2), k == 0 ? 10 : 255);
        space_poke_word(g, static_cast<std::uint16_t>(at + 4),
                        static_cast<std::uint16_t>(text_at + 8 * k));
        space_poke_word(g, static_cast<std::uint16_t>(at + 6), kSpaceSegment);
        space_poke_byte(g, static_cast<std::uint16_t>(at + 8), 4);
        space_poke_byte(g, static_cast<std::uint16_t>(text_at + 8 * k),
                        static_cast<std::uint8_t>('a' + k));
    }
}

TEST(SystemView, InSystemScreenModes) {
    const kit::TextLogOn log;
    auto docked_text = [](std::string_view world) {
        auto f = view_fixture(nullptr);
        SpaceGame& g = f->game;
        g.ui_mode = true;
        // Equal widths make the length of a title easy to work out in pixels.
        g.assets.font.advance.fill(5);
        put_labels(g);
        set_party_byte(g, 6, 1);
        const std::string name(world);
        // Party byte 6 selects word 1 of this table, the number added to the object's dock number
        // to get the world's.
        space_poke_word(g, 0x039F + 2, 4);  // system 1 adds 4 to the world id
        put_objects(g, {{100, 100, 2, 1, 3}});
        space_poke_word(g, kCurrentObject, 0);
        // world 3 + 4 = 7: its far pointer and name
        const std::uint16_t at = 0xF000;
        for (std::size_t i = 0; i < name.size(); ++i)
            space_poke_byte(g, static_cast<std::uint16_t>(at + i),
                            static_cast<std::uint8_t>(name[i]));
        space_poke_byte(g, static_cast<std::uint16_t>(at + name.size()), 0);
        // World 7 has its name pointer at 0x049D + 28, offset first and segment second.
        space_poke_word(g, 0x049D + 4 * 7, at);
        space_poke_word(g, 0x049D + 4 * 7 + 2, kSpaceSegment);
        back_buffer(g);
        render::draw_in_system(g, 1);
        return text_in_rows(g, space_draw_page(g), 3, 3);
    };
    EXPECT_EQ(docked_text("vela"), "Docked at Vela. Take off to fly or jump.");
    // 5 pixels a character: 46 characters make 230 pixels, 47 make 235.
    EXPECT_EQ(docked_text("abcdefghij"), "Docked at Abcdefghij. Take off to fly or jump.");
    EXPECT_EQ(docked_text("abcdefghijk"), "Docked. Take off to fly or jump.");

    // Mode 99 stops after the labels: no fuel gauge, no button column.
    auto f = view_fixture(nullptr);
    SpaceGame& g = f->game;
    g.ui_mode = true;
    put_labels(g);
    set_party_byte(g, kFuelByte, 50);
    back_buffer(g);
    const unsigned p = space_draw_page(g);
    // The three modes draw on one page without clearing it, so the order matters: the checks for
    // untouched pixels have to come before the mode that fills them.
    render::draw_in_system(g, 99);
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, p, 185, 10), 0);
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, p, 120, 260), 0);
    EXPECT_EQ(g.system_view_mode, 99);
    // Mode -2 fills the box at row 67 and draws the gauge, but no button column.
    render::draw_in_system(g, -2);
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, p, 70, 300), 7);
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, p, 185, 10), 9);
    // The gauge shows 50 units of fuel, so it reaches x 10 but stops short of x 60.
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, p, 185, 60), 0);
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, p, 120, 260), 0);
    // Free flight: the title, the button column and its texts.
    space_poke_word(g, kCurrentObject, 0xFFFF);
    render::draw_in_system(g, -1);
    EXPECT_EQ(text_in_rows(g, p, 69, 69), "Stations");
    EXPECT_EQ(text_in_rows(g, p, 117, 117), "Pause");
    EXPECT_EQ(text_in_rows(g, p, 79, 79).substr(0, 1), "d");  // label 3's own text
    EXPECT_EQ(text_in_rows(g, p, 3, 3), "Flying in the  system");
}

}  // namespace

namespace {

// The golden of a free-flight step: an independent tile-placement model copies the star tiles
// the generator picks, then the object's tiles, then parks the ship cell, pixel by pixel.
void copy_block(engine::fb::Framebuffer& fb, unsigned from, int row, int x, unsigned to, int to_row,
                int to_x) {
    // Goes pixel by pixel on purpose, so the expected picture does not rest on the block copy that
    // the game uses.
    for (int dy = 0; dy < 16; ++dy)
        for (int dx = 0; dx < 16; ++dx)
            engine::prim::put_pixel(fb.view(), 0, to, to_row + dy, to_x + dx,
                                    kit::peek_pixel(fb, from, row + dy, x + dx), 0);
}

TEST(SystemView, FreeFlightGoldenFromATileModel) {
    auto f = view_fixture(nullptr);
    SpaceGame& g = f->game;
    // Page 2 gets a pattern that shows any offset: colour (row + 3 x column) mod 16.
    for (int row = 0; row < 200; ++row)
        for (int x = 0; x < 320; ++x)
            engine::prim::put_pixel(g.assets.fb.view(), 0, 2, row, x,
                                    static_cast<std::uint8_t>((row + 3 * x) % 16), 0);
    space_poke_word(g, kScrollDirection, 0xFFFF);
    space_poke_word(g, kShipDrawing, 0x8000);  // draws nothing
    space_poke_word(g, kThrustFlag, 0);
    // A 2 x 2 object of sprite 3 (first tile 45) two tiles right of and one above the ship.
    put_objects(g, {{102, 99, 2, 3, 0, 3}});
    space_set_word_element(g, kFirstTiles, 3, 45);
    put_ship(g, 100, 100, 0, 0);
    space_poke_word(g, kTakeOffMarker, kNoMarker);

    // Selecting the page first lets the expected picture be built before the call, on the same
    // page that update_system_view will draw to.
    back_buffer(g);
    const unsigned p = space_draw_page(g);
    engine::fb::Framebuffer want = g.assets.fb;
    StarModel model{12345};
    // Follows the game's draw order for a full window: columns from right to left, each from
    // bottom to top.
    for (int c = 14; c >= 0; --c)
        for (int r = 9; r >= 0; --r)
            copy_block(want, 2, 96, 16 * model.next(), p, 12 + 16 * r, 8 + 16 * c);
    // Tile column x - sx + 8 = 10, row y - sy + 6 = 5; tiles 45..48 row by row.
    for (int j = 0; j < 4; ++j) {
        // Tile 45 is taken from row 2 x 16 = 32, x 5 x 16 = 80; the four tiles fill cells (10, 5),
        // (11, 5), (10, 6) and (11, 6).
        const int t = 45 + j;
        copy_block(want, 2, 16 * (t / 20), 16 * (t % 20), p, 12 + 16 * (5 + j / 2),
                   8 + 16 * (10 + j % 2));
    }
    // Must come after the stars and the object, since it keeps the finished background under the
    // ship, which a later scroll puts back.
    copy_block(want, p, 100, 128, 2, 171, 0);

    EXPECT_FALSE(update_system_view(g, false));
    EXPECT_EQ(kit::screen_difference(g.assets.fb, want), "");
}

}  // namespace

}  // namespace space_system_view_test
