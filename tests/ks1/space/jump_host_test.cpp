#include "ks1/space/jump_host.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/present/fb.h"
#include "ks1/space/encounters.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_text.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/jump_kit.h"
#include "tests/ks1/space/space_view_kit.h"

namespace {

using namespace ks1;
using engine::Bytes;
using space_view_test::text_in_rows;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

std::uint8_t pixel(const SpaceGame& g, int y, int x, unsigned page = 0) {
    return engine::fb::pixel_index(g.assets.fb.view(), page, y, x);
}

kit::SpaceKeysHost& keys(kit::SpaceFixture& f) {
    return static_cast<kit::SpaceKeysHost&>(*f.host);
}

void play(kit::SpaceFixture& f, std::initializer_list<std::uint16_t> script) {
    for (const std::uint16_t k : script) keys(f).script.push_back({k, 0});
}

std::unique_ptr<kit::SpaceFixture> jump_fixture() {
    auto f = kit::space_fixture(kit::default_game_folder(), std::make_unique<kit::SpaceKeysHost>());
    SpaceGame& g = f->game;
    keys(*f).game = &g;
    space_jump_test::write_jump_tables(g);
    state::init_space_screen(g);
    return f;
}

TEST(SpaceMessageBox, FrameLinesAndButtonsAsLaidOut) {
    const kit::TextLogOn log;
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    state::init_space_screen(g);
    g.assets.style.colour = 5;
    // Inner width 104 (two buttons), so the box starts at 8 + 60 and is 120 wide.
    const auto rects = jump_host::draw_message_box(g, {bytes_of("ABCD")},
                                                   {bytes_of("Yes"), bytes_of("No")}, 1, 20);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (jump_host::BoxButton{80, 35, 44, 13}));
    EXPECT_EQ(rects[1], (jump_host::BoxButton{132, 35, 44, 13}));
    const unsigned page = state::space_draw_page(g);
    EXPECT_EQ(pixel(g, 20, 68, page), 15);   // the frame
    EXPECT_EQ(pixel(g, 52, 187, page), 15);  // last row, last column: height 33
    EXPECT_EQ(pixel(g, 53, 100, page), 0);
    EXPECT_EQ(pixel(g, 21, 69, page), 0);    // inside
    EXPECT_EQ(pixel(g, 36, 81, page), 7);    // a button face
    EXPECT_EQ(pixel(g, 34, 131, page), 15);  // the default button's highlight
    EXPECT_EQ(pixel(g, 34, 79, page), 0);    // none on the other
    EXPECT_EQ(text_in_rows(g, page, 20, 50), "ABCD/YesNo");
    EXPECT_EQ(g.assets.style.colour, 5);

    // Without buttons the box is 16 rows shorter and the line is centred on its own width.
    auto plain = kit::space_fixture();
    state::init_space_screen(plain->game);
    EXPECT_TRUE(jump_host::draw_message_box(plain->game, {bytes_of("ABCD")}, {}, 0, 20).empty());
    const unsigned p2 = state::space_draw_page(plain->game);
    EXPECT_EQ(pixel(plain->game, 36, 104, p2), 15);  // 8 + 96, height 17
    EXPECT_EQ(pixel(plain->game, 37, 110, p2), 0);
}

// A box wider than the centred place keeps on the screen: moved left up to the screen's edge,
// and cut on the right only when it is wider than the screen.
TEST(SpaceMessageBox, AWideBoxKeepsOnTheScreen) {
    const kit::TextLogOn log;
    struct Case {
        std::size_t chars;   // of 8 pixels each
        int left, right;     // the frame's columns; a right one of 320 is off the screen
        std::size_t glyphs;  // drawn on the screen
    };
    // 28 characters: the widest box that stays centred on column 128 (8 + (224 - 224) / 2).
    // 35 characters ("Uses 58 tons of fuel, takes 7 days."): centred it would start at -20.
    for (const Case c :
         {Case{28, 8, 247, 28}, Case{35, 0, 295, 35}, Case{38, 0, 319, 38}, Case{50, 0, 320, 39}}) {
        auto f = kit::space_fixture();
        SpaceGame& g = f->game;
        state::init_space_screen(g);
        const std::string line(c.chars, 'W');
        jump_host::draw_message_box(g, {bytes_of(line)}, {}, 0, 100);
        const unsigned page = state::space_draw_page(g);
        EXPECT_EQ(pixel(g, 100, c.left, page), 15) << c.chars;
        if (c.right < 320) {
            EXPECT_EQ(pixel(g, 105, c.right, page), 15) << c.chars;
        } else {
            EXPECT_EQ(pixel(g, 100, 319, page), 15) << c.chars;
            EXPECT_EQ(pixel(g, 105, 319, page), 0) << c.chars;
        }
        EXPECT_EQ(pixel(g, 101, c.left + 1, page), 0) << c.chars;
        if (c.left > 0) {
            EXPECT_NE(pixel(g, 100, c.left - 1, page), 15) << c.chars;
        }
        if (c.right < 319) {
            EXPECT_NE(pixel(g, 100, c.right + 1, page), 15) << c.chars;
        }
        EXPECT_EQ(text_in_rows(g, page, 100, 110), std::string(c.glyphs, 'W')) << c.chars;
    }
}

// The jump map over the game's tables and party, the drawing style's colour set first.
void draw_map(SpaceGame& g, std::uint16_t blocked, std::uint16_t code, std::uint8_t style_colour) {
    auto tables = jump::read_system_rows(g.image);
    ASSERT_TRUE(tables);
    auto menu = jump::read_menu_tables(g.party, *tables);
    ASSERT_TRUE(menu);
    g.assets.style.colour = style_colour;
    const std::vector<jump::JumpRow> rows(menu->rows.begin(), menu->rows.end());
    jump_host::jump_map(g, rows, rows.size(), blocked, code, *tables);
}

TEST(JumpMap, CellsLegendAndStatusLines) {
    const kit::TextLogOn log;
    struct Case {
        std::uint16_t blocked, code;
        std::uint8_t fuel;
        std::string status;
        std::uint8_t reachable_cell;
    };
    const Case cases[] = {
        {1, 4934, 120, "No jump possible:/no jump drive.", 8},
        {1, 4972, 120, "No jump possible:/no Navigation program.", 8},
        // The kit font's 8-pixel glyphs run past the screen's edge: those are not drawn.
        {0, 0, 102, "Fuel low: misjump poss/Click a system, or Ent", 0},
        {0, 0, 103, "To jump: click a syste/or use arrows and Ente", 0},
    };
    for (const Case& c : cases) {
        auto f = jump_fixture();
        SpaceGame& g = f->game;
        state::set_party_byte(g, 252, c.fuel);
        draw_map(g, c.blocked, c.code, 11);
        const unsigned page = state::space_draw_page(g);
        EXPECT_EQ(pixel(g, 11, 1, page), 2) << c.code;  // the current system's cell
        EXPECT_EQ(pixel(g, 21, 21, page), c.reachable_cell) << c.code;
        EXPECT_EQ(pixel(g, 71, 121, page), 8) << c.code;  // out of reach
        EXPECT_EQ(text_in_rows(g, page, 174, 190), c.status) << c.code;
        EXPECT_EQ(text_in_rows(g, page, 140, 160), "you are here/in reach/Cancel/too far");
        EXPECT_EQ(text_in_rows(g, page, 12, 12).empty(), c.blocked != 0);
        EXPECT_EQ(g.assets.style.colour, 11);
    }
}

// The pixels of `colour` in the rows and columns [y0, y1) x [x0, x1) of the draw page.
int count(const SpaceGame& g, int y0, int y1, int x0, int x1, std::uint8_t colour) {
    const unsigned page = state::space_draw_page(g);
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) n += pixel(g, y, x, page) == colour;
    return n;
}

// Text takes the colour it is drawn in, not the one the drawing style held before (4 here):
// white lines and legend on black, black button labels, Cancel and status lines.
TEST(SpaceMessageBox, TextIsDrawnInItsOwnColours) {
    auto f = jump_fixture();
    SpaceGame& g = f->game;
    g.assets.style.colour = 4;
    const auto rects = jump_host::draw_message_box(g, {bytes_of("ABCD")},
                                                   {bytes_of("Yes"), bytes_of("No")}, 1, 20);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_GT(count(g, 24, 34, 69, 187, 15), 0);  // the line, inside the frame
    EXPECT_GT(count(g, 38, 46, rects[0].x, rects[0].x + rects[0].width, 0), 0);  // "Yes"
    EXPECT_EQ(count(g, 21, 52, 69, 187, 4), 0);
    EXPECT_EQ(g.assets.style.colour, 4);

    auto m = jump_fixture();
    SpaceGame& mg = m->game;
    draw_map(mg, 0, 0, 4);
    EXPECT_GT(count(mg, 12, 20, 7, 320, 15), 0);     // the heading
    EXPECT_GT(count(mg, 140, 148, 17, 100, 15), 0);  // "you are here"
    EXPECT_GT(count(mg, 159, 167, 190, 242, 0), 0);  // "Cancel" on its grey button
    EXPECT_EQ(count(mg, 138, 168, 5, 100, 4), 0);
    EXPECT_EQ(count(mg, 157, 168, 190, 242, 4), 0);
    EXPECT_EQ(count(mg, 174, 195, 137, 320, 4), 0);  // the status lines
    EXPECT_EQ(mg.assets.style.colour, 4);
}

TEST(JumpHost, RequestsOnTheStage) {
    const kit::TextLogOn log;
    auto f = jump_fixture();
    SpaceGame& g = f->game;
    jump_host::JumpHost host(g);
    Bytes party = g.party;
    jump::JumpView view = jump::JumpView::from_words(state::space_jump_values(g));
    view.status_row = 2;
    party[252] = 77;
    const auto ask = [&](jump::JumpOp op) { return jump_host::perform_op(host, op, view, party); };
    // Both copies go in and come back.
    ASSERT_TRUE(ask(jump::op::SetColour{0x10F}));
    EXPECT_EQ(g.party[252], 77);
    EXPECT_EQ(state::space_peek_word(g, 0x0351), 2);
    EXPECT_EQ(state::space_peek_byte(g, 0x4994), 0x0F);
    const std::uint8_t before = g.assets.fb.palette[0];
    ASSERT_TRUE(ask(jump::op::SetPalette{16, 9}));
    EXPECT_EQ(g.assets.fb.palette[0], before);
    ASSERT_TRUE(ask(jump::op::SetPalette{3, 0x7F}));
    EXPECT_EQ(g.assets.fb.palette[3], 0x3F);
    ASSERT_TRUE(ask(jump::op::SetWindow{{1, 2, 3, 4}}));
    EXPECT_EQ(state::space_peek_word(g, 0x49C6), 3);
    // A request that changes the stage is read back into the copies.
    state::space_poke_word(g, 0x0345, 0);
    ASSERT_TRUE(ask(jump::op::HidePointer{}));
    EXPECT_EQ(view.scroll, 0);

    // The print filter while the map is shown.
    const unsigned page = state::space_draw_page(g);
    host.map_shown = true;
    ASSERT_TRUE(ask(jump::op::SetCursor{174, 4}));
    ASSERT_TRUE(ask(jump::op::Print{bytes_of("low")}));
    ASSERT_TRUE(ask(jump::op::SetCursor{2, 4}));
    ASSERT_TRUE(ask(jump::op::Print{bytes_of("Sys0")}));
    ASSERT_TRUE(ask(jump::op::Print{bytes_of(" tail")}));
    EXPECT_EQ(text_in_rows(g, page, 0, 199), "Jump map - you are at Sys0");
    EXPECT_EQ(host.cursor_x, 4 + 8 * 26);
    host.map_shown = false;
    ASSERT_TRUE(ask(jump::op::SetCursor{100, 10}));
    ASSERT_TRUE(ask(jump::op::Print{bytes_of("abc")}));
    EXPECT_EQ(host.cursor_x, 34);
    EXPECT_EQ(jump_host::cancelled_error(), "jump map cancelled");
}

TEST(JumpHost, DestinationLabels) {
    auto f = jump_fixture();
    auto tables = jump::read_system_rows(f->game.image);
    ASSERT_TRUE(tables);
    tables->names[2] = {'B', 0xFF};
    EXPECT_EQ(
        jump_host::destination_labels(*tables, {{20, 20, 8, 30}, {30, 40, 8, 30}, {1, 2, 3, 4}}),
        (std::vector<std::string>{"Sys1", "B\xEF\xBF\xBD", "Destination"}));
}

TEST(JumpHost, AFaithfulRunJumpsAndLosesHalfTheFuel) {
    auto f = jump_fixture();
    SpaceGame& g = f->game;
    const std::uint16_t day = static_cast<std::uint16_t>(g.party[3972] | g.party[3973] << 8);
    play(*f, {0x150, 13});  // down: position 2
    ASSERT_TRUE(jump_host::run_jump_menu(g));
    EXPECT_EQ(g.party[6], 2);
    EXPECT_EQ(g.party[7], 0xFF);
    EXPECT_EQ(g.party[252], 60);
    EXPECT_EQ(static_cast<std::uint16_t>(g.party[3972] | g.party[3973] << 8), day + 7);
    EXPECT_EQ(state::space_peek_word(g, 0x345A), day + 7);
    EXPECT_FALSE(g.jump_target);  // set only for a confirmed human jump
    EXPECT_EQ(state::space_peek_word(g, 0x0345), 0);
}

TEST(JumpHost, AHumanWhoCancelsOrStaysKeepsEverything) {
    const kit::TextLogOn log;
    auto f = jump_fixture();
    SpaceGame& g = f->game;
    g.ui_mode = true;
    const Bytes party = g.party;
    play(*f, {27});
    ASSERT_TRUE(jump_host::run_jump_menu(g));
    EXPECT_EQ(g.party, party);
    EXPECT_FALSE(g.back_button);
    EXPECT_TRUE(g.prompt_labels.empty());
    EXPECT_FALSE(g.jump_target);
    // The in-system view is drawn again over the jump screen.
    EXPECT_EQ(state::space_peek_word(g, 0x0345), 0);

    // Choosing the system the ship is in: the routine halves the fuel, a human keeps it, a
    // faithful run loses it.
    for (const bool human : {true, false}) {
        auto h = jump_fixture();
        h->game.ui_mode = human;
        state::set_party_byte(h->game, 6, 1);
        play(*h, {13});
        if (human) play(*h, {'y'});
        ASSERT_TRUE(jump_host::run_jump_menu(h->game));
        EXPECT_EQ(h->game.party[6], 1);
        EXPECT_EQ(h->game.party[252], human ? 120 : 60) << human;
    }
}

TEST(JumpHost, AFailureInDecisionModeRestoresTheParty) {
    for (const bool ui : {true, false}) {
        auto f = jump_fixture();
        SpaceGame& g = f->game;
        g.ui_mode = ui;
        // No 2.STP to load: the jump fails after the party has moved.
        g.files = std::make_unique<kit::FakeFiles>();
        const Bytes party = g.party;
        play(*f, {0x150, 13});
        if (ui) play(*f, {'y'});
        auto r = jump_host::run_jump_menu(g);
        ASSERT_FALSE(r) << ui;
        EXPECT_EQ(g.party[6], ui ? 0 : 2) << ui;
        if (ui) {
            EXPECT_EQ(g.party, party);
        }
    }
}

TEST(JumpHost, AHumanConfirmsTheJumpAfterDecliningOnce) {
    const kit::TextLogOn log;
    auto f = jump_fixture();
    SpaceGame& g = f->game;
    g.ui_mode = true;
    keys(*f).decisions = true;
    play(*f, {13, 'n', 0x150, 13, 'y'});
    ASSERT_TRUE(jump_host::run_jump_menu(g));
    std::vector<std::string> sites;
    for (const auto& d : keys(*f).presented) sites.push_back(d.context.routine);
    // The menu again after No, on the same entry; the labels name the destinations.
    ASSERT_EQ(sites, (std::vector<std::string>{"D7B4", "jump.confirm", "D7B4", "jump.confirm"}));
    EXPECT_EQ(keys(*f).presented[0].options.at(0).label, "Sys1");
    EXPECT_EQ(g.party[6], 2);
    EXPECT_EQ(g.party[252], 60);
    ASSERT_TRUE(g.jump_target);
    EXPECT_EQ(*g.jump_target, 2);
}

TEST(JumpHost, ABlockedHumanGetsTheNoticeInsteadOfTheMenu) {
    const kit::TextLogOn log;
    auto f = jump_fixture();
    SpaceGame& g = f->game;
    g.ui_mode = true;
    keys(*f).decisions = true;
    state::set_party_byte(g, 252, 40);
    play(*f, {' '});
    ASSERT_TRUE(jump_host::run_jump_menu(g));
    // Entry 0 is answered: position 1, another system, so a blocked ship stays.
    EXPECT_EQ(g.party[6], 0);
    EXPECT_EQ(g.party[252], 40);
    std::vector<std::string> sites;
    for (const auto& d : keys(*f).presented) sites.push_back(d.context.routine);
    EXPECT_EQ(sites, (std::vector<std::string>{"notice"}));
}

TEST(JumpHost, TheNoticeSaysWhyAndKeepsClearOfTheCurrentLabel) {
    const kit::TextLogOn log;
    for (const std::int16_t label_y : {30, 150}) {
        auto f = jump_fixture();
        SpaceGame& g = f->game;
        state::set_party_byte(g, 252, 40);
        state::space_poke_word(g, 1374, static_cast<std::uint16_t>(label_y));  // row of system 0
        auto tables = jump::read_system_rows(g.image);
        ASSERT_TRUE(tables);
        play(*f, {' '});
        jump_host::confirm_back(g, 4916, *tables);
        EXPECT_EQ(state::space_peek_byte(g, state::kSpaceKeyByte), 0);
        state::select_draw_page(g);
        const unsigned page = state::space_draw_page(g);
        // 27 glyphs of 8 pixels a line at most; six lines with the last.
        std::string text = text_in_rows(g, page, 0, 199);
        std::replace(text.begin(), text.end(), '/', ' ');
        EXPECT_EQ(text,
                  "Not enough fuel to jump: you have 40 tons, Jump-1 needs 87. Refuel at a "
                  "starport or scoop at a gas giant. Press a key or click to go back.");
        const int top = label_y == 150 ? 100 : 14;
        EXPECT_EQ(pixel(g, top, 128, page), 15) << label_y;
    }
}

TEST(JumpHost, ConfirmationAnswersAndRestoresTheStrip) {
    const kit::TextLogOn log;
    struct Case {
        std::uint16_t key;
        bool yes;
    };
    for (const Case c : {Case{13, false}, Case{27, false}, Case{'n', false}, Case{'y', true}}) {
        auto f = jump_fixture();
        SpaceGame& g = f->game;
        state::select_draw_page(g);
        const unsigned page = state::space_draw_page(g);
        const Bytes planes = g.assets.fb.planes;
        f->host->decisions = true;
        play(*f, {c.key});
        // Both labels in the top part: the box goes to row 64.
        EXPECT_EQ(jump_host::confirm_jump(g, bytes_of("Sys0"), bytes_of("Sys1"), 30u << 16 | 40),
                  c.yes)
            << c.key;
        EXPECT_EQ(g.assets.fb.planes, planes) << c.key;
        (void)page;
        ASSERT_FALSE(f->host->presented.empty());
        EXPECT_EQ(f->host->presented.back().row_boxes.at(0).y, 64 + 20 + 5);  // two lines
    }
}

// A target's name too long for one line of the screen's box: the question is wrapped (three
// lines: the box's buttons one row lower) and the box starts at the screen's left edge.
TEST(JumpHost, AConfirmationWithALongNameIsWrappedOntoTheScreen) {
    const kit::TextLogOn log;
    auto f = jump_fixture();
    SpaceGame& g = f->game;
    state::select_draw_page(g);
    f->host->decisions = true;
    play(*f, {'n'});
    // "Jump from Sys0 to Far Outer Reach Of The Kestrel Drift?" is 440 pixels; its first 36
    // characters (288 pixels) fit in 304.
    EXPECT_FALSE(jump_host::confirm_jump(
        g, bytes_of("Sys0"), bytes_of("Far Outer Reach Of The Kestrel Drift"), 30u << 16 | 40));
    ASSERT_FALSE(f->host->presented.empty());
    const auto& boxes = f->host->presented.back().row_boxes;
    ASSERT_EQ(boxes.size(), 2u);
    // Inner width 288, box at column 0: the buttons at (288 - 104 + 24) / 2 and 52 further.
    EXPECT_EQ(boxes[0].x, 104);
    EXPECT_EQ(boxes[1].x, 156);
    EXPECT_EQ(boxes[0].y, 64 + 30 + 5);
}

}  // namespace
