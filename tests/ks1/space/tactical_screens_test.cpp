#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/input.h"
#include "engine/present/fb.h"
#include "engine/present/ly.h"
#include "engine/present/text.h"
#include "ks1/space/encounters.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_text.h"
#include "ks1/space/system_view.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/pictures.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/tactical_kit.h"

namespace {

using namespace ks1;
using namespace ks1::state;
using engine::input::Key;
using engine::input::MouseEvent;
using tactical_test::map_setup;

// A human host: its first events at once, then one key of the script after each presented frame
// (it throws rather than wait past the script).
std::unique_ptr<kit::FakeHost> human(std::deque<engine::input::InputEvent> events,
                                     std::deque<std::uint16_t> script = {}) {
    auto host = std::make_unique<kit::ScreenKeysHost>();
    host->decisions = true;
    host->events = std::move(events);
    host->script = std::move(script);
    return host;
}

// A target selection in UI mode without an observer: ship 2 at (2, 4) and ship 5 at (9, 0),
// screen column 301.
std::unique_ptr<kit::SpaceFixture> ui_selection(std::unique_ptr<kit::FakeHost> host) {
    auto f = kit::space_fixture(kit::default_game_folder(), std::move(host));
    f->game.ui_mode = true;
    map_setup(f->game, true);
    space_poke_byte(f->game, kTacticalGrid + 15 * 2 + 4, 3);
    space_poke_byte(f->game, kTacticalGrid + 15 * 9 + 0, 6);
    return f;
}

std::vector<std::string> prompt_tags(const kit::FakeHost& host) {
    std::vector<std::string> tags;
    for (const auto& d : host.presented) tags.push_back(d.context.routine);
    return tags;
}

TEST(TacticalMapUi, TargetsArePublishedForTheSelectPrompt) {
    for (const bool agent : {false, true}) {
        SCOPED_TRACE(agent);
        std::unique_ptr<kit::FakeHost> host = human({Key{13}});
        if (agent) {
            host = std::make_unique<kit::AgentDecisionHost>();
            host->events = {Key{13}};
        }
        auto f = ui_selection(std::move(host));
        const auto r = show_tactical_map(f->game);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(*r, 2);  // Enter takes the first target
        EXPECT_TRUE(f->game.prompt_rows.empty());
        ASSERT_EQ(prompt_tags(*f->host), std::vector<std::string>{"6743.select"});
        // Each target as (column, row, width, height); from column 289 the width ends at 320.
        std::vector<std::array<std::int32_t, 4>> got;
        for (const auto& b : f->host->presented.front().row_boxes)
            got.push_back({b.x, b.y, b.width, b.height});
        EXPECT_EQ(got,
                  (std::vector<std::array<std::int32_t, 4>>{{70, 80, 32, 13}, {301, 8, 19, 13}}));
    }
}

TEST(TacticalMapUi, ClickWaitPicksTheTargetHit) {
    // A click inside the second target's box chooses it at once; its key and mask are cleared.
    auto hit = ui_selection(human({MouseEvent{4, 0, 310, 12}}));
    space_poke_word(hit->game, 0x485A, 7);
    const auto r = show_tactical_map(hit->game);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 5);
    EXPECT_EQ(space_peek_byte(hit->game, kSpaceKeyByte), 0);
    EXPECT_EQ(space_peek_word(hit->game, 0x485A), 0);
    EXPECT_EQ(prompt_tags(*hit->host), std::vector<std::string>{"6743.select"});

    // A click beside every target ends the wait; the station keys drop it, raise "4707" again
    // and take the next key: down moves to the previous target, wrapping to the last one.
    auto beside = ui_selection(human({MouseEvent{4, 0, 200, 150}}, {0x150, 13}));
    const auto b = show_tactical_map(beside->game);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(*b, 5);
    EXPECT_EQ(prompt_tags(*beside->host),
              (std::vector<std::string>{"6743.select", "4707", "6743.select"}));
}

}  // namespace

namespace {

using namespace ks1;
using namespace ks1::state;

// The goldens' drawings: drawing n is a filled box of 2 + n % 4 rows by 3 + n % 6 columns in
// colour 1 + n % 15, so that a wrong drawing, place or order shows.
engine::ly::Drawings box_drawings(std::size_t count) {
    engine::ly::Drawings boxes(count);
    for (std::size_t n = 0; n < count; ++n)
        boxes[n] = {{0, 0, static_cast<std::int16_t>(1 + n % 4),
                     static_cast<std::int16_t>(2 + n % 6), 2,
                     static_cast<std::uint8_t>(1 + n % 15)}};
    return boxes;
}

// The model's own drawing, straight into the planes.
void model_box(engine::fb::Framebuffer& fb, unsigned page, std::size_t n, int row, int x) {
    for (int dy = 0; dy < static_cast<int>(2 + n % 4); ++dy)
        for (int dx = 0; dx < static_cast<int>(3 + n % 6); ++dx)
            kit::poke_pixel(fb, page, row + dy, x + dx, static_cast<std::uint8_t>(1 + n % 15));
}

void model_fill(engine::fb::Framebuffer& fb, unsigned page, int row, int x, int rows, int cols,
                std::uint8_t colour) {
    for (int dy = 0; dy < rows; ++dy)
        for (int dx = 0; dx < cols; ++dx) kit::poke_pixel(fb, page, row + dy, x + dx, colour);
}

void model_copy(engine::fb::Framebuffer& fb, unsigned from, int row, int x, int rows, int cols,
                unsigned to, int to_row, int to_x) {
    for (int dy = 0; dy < rows; ++dy)
        for (int dx = 0; dx < cols; ++dx)
            kit::poke_pixel(fb, to, to_row + dy, to_x + dx,
                            kit::peek_pixel(fb, from, row + dy, x + dx));
}

// Pages 0, 1 and 2 get patterns that show any offset.
void paint_pages(engine::fb::Framebuffer& fb) {
    for (int row = 0; row < 200; ++row)
        for (int x = 0; x < 320; ++x) {
            kit::poke_pixel(fb, 0, row, x, static_cast<std::uint8_t>((7 * row + x) % 16));
            kit::poke_pixel(fb, 1, row, x, static_cast<std::uint8_t>((row + 5 * x) % 16));
            kit::poke_pixel(fb, 2, row, x, static_cast<std::uint8_t>((row + 3 * x) % 16));
        }
}

// One pixel of the model changed: the comparison must see it.
void expect_one_pixel_fails(const engine::fb::Framebuffer& got, engine::fb::Framebuffer want) {
    kit::poke_pixel(want, 1, 100, 100,
                    static_cast<std::uint8_t>(kit::peek_pixel(want, 1, 100, 100) ^ 1));
    EXPECT_NE(kit::screen_difference(got, want), "");
}

// A space fixture on a fresh screen whose pages 0, 1 and 2 hold the patterns, with `stations`
// box drawings for STATIONS.LY.
std::unique_ptr<kit::SpaceFixture> golden_fixture(std::size_t stations) {
    auto f = kit::space_fixture();
    init_space_screen(f->game);
    paint_pages(f->game.assets.fb);
    f->game.assets.drawings["STATIONS.LY"] = box_drawings(stations);
    return f;
}

TEST(TacticalMapGolden, SelectionScreenMatchesAModel) {
    auto f = golden_fixture(200);
    SpaceGame& g = f->game;
    map_setup(g, true);
    // Ship 0 (symbol 30 + 2) at (1, 1), ship 4 without a symbol at (3, 3), missile 100 at (5, 2),
    // the party's ship (drawing 113) at (7, 6).
    space_poke_byte(g, kTacticalGrid + 15 * 1 + 1, 1);
    space_poke_byte(g, kTacticalGrid + 15 * 3 + 3, 5);
    space_poke_byte(g, kTacticalGrid + 15 * 5 + 2, 100);
    space_poke_word(g, ship_record(0), 30);
    space_poke_word(g, ship_record(0) + 18, 2);
    space_poke_word(g, ship_record(4), 0x8000);
    space_poke_word(g, ship_record(4) + 18, 0);
    space_poke_word(g, kOwnGridX, 7);
    space_poke_word(g, kOwnGridY, 6);
    space_poke_word(g, kShipDrawing, 3);
    space_poke_byte(g, 0x17D1, 0);  // no prompt text
    space_poke_dword(g, kSpaceSeed, 77);
    const std::uint8_t toggle = space_peek_byte(g, kPageToggleByte);

    // The model: page 3 keeps the page drawn on at the start; the map goes to the hidden page.
    engine::fb::Framebuffer want = g.assets.fb;
    const unsigned entry = space_draw_page(g);
    const unsigned p = 1 - (toggle & 1u);
    model_copy(want, entry, 0, 0, 200, 320, 3, 0, 0);
    tactical_test::Rng rng{77};
    for (int c = 0; c < 20; ++c)
        for (int r = 0; r < 12; ++r)
            model_copy(want, 2, 96, 16 * (rng.next() % 20), 16, 16, p, 16 * r, 16 * c);
    for (int k = 0; k < 20; ++k)
        model_copy(want, 2, 96, 16 * (rng.next() % 20), 8, 16, p, 192, 16 * k);
    model_box(want, p, 24, 0, 0);
    model_box(want, p, 32, 26, 37);
    model_box(want, p, 180, 52, 177);
    model_box(want, p, 113, 116, 235);
    model_box(want, p, 39, 5, 5);
    // The marker on target 0 with the block under it kept, put back, then on target 1.
    model_copy(want, p, 26, 32, 13, 32, 2, 187, 64);
    model_box(want, p, 44, 26, 37);
    model_copy(want, 2, 187, 64, 13, 32, p, 26, 32);
    model_copy(want, p, 62, 96, 13, 32, 2, 187, 64);
    model_box(want, p, 44, 62, 103);

    tactical_test::feed(g, {80, 28});
    const auto r = show_tactical_map(g);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(*r, 4);
    EXPECT_EQ(space_peek_byte(g, kPageToggleByte), toggle);
    EXPECT_EQ(kit::screen_difference(g.assets.fb, want), "");
    expect_one_pixel_fails(g.assets.fb, want);
}

// Member record byte b of member m.
std::size_t member(int m, int b) {
    return static_cast<std::size_t>(m * 256 + 258 + b);
}

TEST(StationFrameGolden, PanelMatchesAModel) {
    auto f = golden_fixture(12);
    SpaceGame& g = f->game;
    g.assets.drawings["SPTOP.LY"] = box_drawings(40);
    g.assets.objects.clear();
    space_poke_word(g, kStationsRun, 1);
    space_poke_byte(g, 0x0DB6 + 8, 0xFF);   // no labels
    for (std::uint16_t i = 0; i < 10; ++i)  // tasks 0 and 5 active
        space_poke_word(g, static_cast<std::uint16_t>(0x34BA + 2 * i),
                        i == 0 || i == 5 ? 1 : 0xFFFF);
    space_poke_byte(g, kTabChar, 0xFE);
    space_poke_byte(g, kTextFlags, 0);
    space_poke_byte(g, kPortraitFirst + 65, 2);
    space_poke_byte(g, kPortraitSecond + 65, 5);
    for (std::size_t i = 160; i < 192; ++i) set_party_byte(g, i, 0);
    set_party_byte(g, 160, 1);  // the pilot seat: member 0
    set_party_byte(g, 162, 2);  // gunner 2: member 1
    set_party_byte(g, 168, 1);  // a further seat while task 0 runs
    // Members 0 and 1 present: portrait glyphs 65 and 10 (90 - 80); bars from their values.
    const int v[2] = {10, 30}, most[2] = {20, 20}, mark[2] = {5, 0}, second[2] = {12, 45};
    for (int m = 0; m < 5; ++m) {
        set_party_byte(g, member(m, 37), m < 2 ? static_cast<std::uint8_t>(v[m]) : 0);
        if (m >= 2) continue;
        set_party_byte(g, member(m, 32), 65);
        set_party_byte(g, member(m, 33), 90);
        set_party_byte(g, member(m, 35), static_cast<std::uint8_t>(most[m]));
        set_party_byte(g, member(m, 36), static_cast<std::uint8_t>(mark[m]));
        set_party_byte(g, member(m, 38), static_cast<std::uint8_t>(second[m]));
        // Slot 19 worn (the second bar in colour 6, its icon from a sheet that is not there),
        // slot 20 empty.
        for (int b = 242; b < 246; ++b) set_party_byte(g, member(m, b), b == 242 ? 1 : 0);
    }

    // The model: the panel is drawn on the hidden page, then its rows 0..52 copied to the shown
    // one.
    engine::fb::Framebuffer want = g.assets.fb;
    const unsigned shown = space_peek_byte(g, kPageToggleByte) & 1u;
    const unsigned h = 1 - shown;
    engine::ly::DrawStyle style = g.assets.style;
    const auto glyph = [&](std::uint8_t code, int row, int x, std::uint8_t colour) {
        style.colour = colour;
        style.mode = 0;
        engine::text::draw_char(want, 0, h, g.assets.font, code, row, x, style, colour, false, 0);
    };
    const auto portrait = [&](int m, int row, int column) {
        glyph(65, row, column + 2, 0);
        glyph(10, row + 1, column + 5, static_cast<std::uint8_t>(m + 1));
    };
    model_box(want, h, 1, 54, 0);
    model_box(want, h, 9, 77, 243);
    model_box(want, h, 9, 77, 159);
    model_fill(want, h, 62, 74, 21, 26, 1);
    portrait(0, 63, 75);
    model_fill(want, h, 62, 74 + 56, 13, 26, 2);
    portrait(1, 63, 75 + 56);
    model_box(want, h, 9, 84, 242);
    model_box(want, h, 9, 0, 0);
    model_box(want, h, 4, 2, 208);
    model_box(want, h, 6, 0, 0);
    const auto bar = [&](int column, int height, std::uint8_t colour) {
        model_fill(want, h, 3, column, 45 - height, 4, 0);
        model_fill(want, h, 48 - height, column, height, 4, colour);
    };
    bar(39, 22, 1);  // 10 of 20: 22 rows; the mark at 48 - 5 x 45 / 20
    model_fill(want, h, 37, 39, 2, 4, 6);
    bar(79, 45, 2);  // above its most: full; no mark value: the mark at row 48
    model_fill(want, h, 48, 79, 2, 4, 6);
    bar(34, 12, 6);
    bar(74, 45, 6);
    for (int m = 0; m < 2; ++m) {  // slot 19's line beside its icon, slot 20's empty outline
        model_fill(want, h, 17, 40 * m + 8, 15, 1, 0);
        model_box(want, h, 30 + m, 33, 40 * m + 9);
    }
    portrait(0, 4, 8);
    portrait(1, 4, 48);
    for (int m = 2; m < 5; ++m) model_fill(want, h, 2, 7 + 40 * m, 46, 36, 0);
    model_copy(want, h, 0, 0, 53, 320, shown, 0, 0);

    draw_station_frame(g);
    EXPECT_EQ(kit::screen_difference(g.assets.fb, want), "");
    expect_one_pixel_fails(g.assets.fb, want);
}

}  // namespace
