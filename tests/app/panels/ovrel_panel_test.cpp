// The Ovrel panel: the tab strip, scrolled lines with their hints, the Log and Map tabs, the
// Bug tab's address lines and the pointer's page commands.

#include "app/panels/ovrel_panel.h"

#include <gtest/gtest.h>

#include <map>

#include "app/ovrel/tabs.h"
#include "app/panels/combat_log.h"
#include "app/window/host.h"
#include "tests/app/panels/ground_scene.h"

namespace {

namespace ov = app::ovrel;
using app::window::PointerButton;
using app::window::PointerKind;
using app::window::UiCommands;
namespace ui = app::window::ui;

// The canvas's glyph text by row, each row's characters in x order.
std::map<std::int64_t, std::string> rows_of(const app::panels::PanelCanvas& canvas) {
    // Text is read back from the glyph records, not from pixels, so these tests work without a
    // font. The records are grouped by their y first, because the order in which they were drawn
    // need not be reading order.
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, char>>> cells;
    for (const auto& r : canvas.text.drawn)
        cells[r.y].emplace_back(r.x, static_cast<char>(r.text[0]));
    std::map<std::int64_t, std::string> out;
    for (auto& [y, row] : cells) {
        // Pairs sort by x first, which puts the characters in reading order. Spaces have records
        // too, which is why the expected strings below can contain them.
        std::ranges::sort(row);
        for (const auto& [x, c] : row) out[y] += c;
    }
    return out;
}

TEST(OvrelPanel, ScrolledLinesShowBothHints) {
    std::vector<ov::PageTextLine> lines;
    for (int i = 0; i < 20; ++i) lines.push_back({"L" + std::to_string(i), 4, 0});
    app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 250);
    ov::draw_scrolled_lines(canvas, lines, 26, 14, 3);
    const auto rows = rows_of(canvas);
    EXPECT_EQ(rows.at(26), "^ more above: wheel or PgUp");
    EXPECT_EQ(rows.at(35), "L3");
    EXPECT_EQ(rows.at(35 + 9 * 11), "L14");
    EXPECT_EQ(rows.at(35 + 9 * 12), "v more below: wheel or PgDn");
    // Twelve lines and two hints: a further row would mean that text ran past the height asked
    // for.
    EXPECT_EQ(rows.size(), 14u);
}

TEST(OvrelPanel, LineRecordsSplitAtTheLineFeed) {
    app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 40);
    // The part before the line feed starts at the record's x and the part after it at column 96,
    // in steps of 3 pixels. This label ends in a colon and gets no arrow; the next one has no
    // colon, so an arrow takes column 96 and pushes its value to 106.
    ov::draw_line_record(canvas, {"Rank:\nmajor", 4, 0}, 0);
    ov::draw_line_record(canvas, {"gun\nlaser", 4, 0}, 10);
    const auto at = [&](std::int64_t y) {
        std::vector<std::int64_t> xs;
        for (const auto& r : canvas.text.drawn)
            if (r.y == y) xs.push_back(r.x);
        return xs;
    };
    EXPECT_EQ(at(0), (std::vector<std::int64_t>{4, 7, 10, 13, 16, 96, 99, 102, 105, 108}));
    const auto second = at(10);
    // Three characters of "gun", the arrow and five of "laser". The assertion stops the test here
    // on a wrong count, since the lines below index into the list.
    ASSERT_EQ(second.size(), 9u);
    EXPECT_EQ(second[3], 96);   // the arrow, character 31
    EXPECT_EQ(second[4], 106);  // then the value
}

TEST(OvrelPanel, TabStripAndHighlight) {
    ks1::scene::Scene scene;
    app::panels::GameView view;
    view.page.tab = ov::kTabHelp;
    app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 250);
    ov::panel_draw({}, scene, view, {}, canvas);
    // The left edges of the seven tabs, 45 pixels apart; with a width of 42 this leaves gaps of 3.
    const std::int32_t xs[] = {4, 49, 94, 139, 184, 229, 274};
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(canvas.at(xs[i], 4), 0) << i;                    // the border
        EXPECT_EQ(canvas.at(xs[i] + 1, 5), i == 5 ? 15 : 8) << i;  // Help is position 5
        EXPECT_EQ(canvas.at(xs[i] + 41, 19), 0) << i;              // 42 x 16
    }
    // Row 20 is a dark line under the strip, and the page's own background, colour 7, starts at
    // row 21.
    EXPECT_EQ(canvas.at(0, 20), 0);
    EXPECT_EQ(canvas.at(0, 21), 7);
}

TEST(OvrelPanel, LogTabScrollsUpFromTheBottom) {
    ks1::scene::Scene scene;
    app::panels::GameView view;
    view.page.tab = ov::kTabLog;
    for (int i = 0; i < 30; ++i)
        app::combat_log::push_entry(view.combat_log,
                                    app::combat_log::text_entry("e" + std::to_string(i)));
    // The scroll counts lines up from the newest entry, so 0 shows the end of the log. A new
    // canvas for each call keeps rows of an earlier drawing out of the result.
    const auto draw = [&](std::uint64_t scroll) {
        view.page.scroll = scroll;
        app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 250);
        ov::panel_draw({}, scene, view, {}, canvas);
        return rows_of(canvas);
    };
    auto rows = draw(0);
    EXPECT_EQ(rows.at(26), "^ more above: wheel, PgUp, Home");
    // The hint leaves 23 rows for entries, so the 30 entries show from e7 at y = 35 to e29 at y =
    // 233. The text is searched for, not compared whole, so that a row may hold more than the
    // entry's own words.
    EXPECT_NE(rows.at(35).find("e7"), std::string::npos);
    EXPECT_NE(rows.at(35 + 9 * 22).find("e29"), std::string::npos);
    EXPECT_FALSE(rows.contains(35 + 9 * 23));
    // With 23 entries showing, 30 - 23 = 7 is the furthest scroll that still fills the page. A
    // scroll of 100 must be held to that and give the same picture, with the hint now in the
    // bottom row.
    for (const std::uint64_t up : {7, 100}) {
        rows = draw(up);
        EXPECT_NE(rows.at(26).find("e0"), std::string::npos) << up;
        EXPECT_NE(rows.at(26 + 9 * 22).find("e22"), std::string::npos) << up;
        EXPECT_EQ(rows.at(26 + 9 * 23), "v more below: wheel, PgDn, End") << up;
    }
    view.combat_log.entries.clear();
    EXPECT_EQ(draw(0).at(26), "No log lines yet.");
}

TEST(OvrelPanel, BugTabShowsTheScenarioErrorSquashedAndCutTo70Characters) {
    ks1::scene::Scene scene;
    app::panels::GameView view;
    view.page.tab = ov::kTabBug;
    const std::string lead = "Scenario could not load: ";  // 25 characters
    const struct {
        std::string error, shown;
    } cases[] = {
        {std::string(45, 'x'), lead + std::string(45, 'x')},  // 70: whole
        {std::string(46, 'y'), lead + std::string(45, 'y')},  // 71: cut
        {"a \t\n  b" + std::string(60, 'z'), lead + "a b" + std::string(42, 'z')},
    };
    // White space is squashed before the cut: in the third case the run between a and b becomes
    // one space, so "a b" takes 3 of the 45 characters left after the lead and 42 of the 60 z's
    // remain.
    for (const auto& c : cases) {
        ov::publish_scenario_error(c.error);
        app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 250);
        ov::panel_draw({}, scene, view, {}, canvas);
        EXPECT_EQ(rows_of(canvas).at(27), c.shown) << c.error;
    }
    // The published error lives outside the scene and the view, so it is cleared here or a later
    // test in the same process would draw it.
    ov::publish_scenario_error(std::nullopt);
}

// The seen record of a 110 x 52 area, every byte `fill`.
ks1::prompts::GroundSummary seen_110x52(std::uint8_t fill) {
    ks1::prompts::GroundSummary seen;
    seen.rows = 110;
    seen.row_size = 52;
    // One bit per cell: 110 * 52 = 5720 bits fill 715 bytes, and one more byte is added as a
    // spare.
    seen.seen_cells.assign(110 * 52 / 8 + 1, fill);
    return seen;
}

TEST(OvrelPanel, MapTabFitsA110By52MapInTwoPixelCells) {
    auto map = std::make_shared<ks1::scene::SceneMap>();
    map->rows = 110;
    map->cols = 52;
    map->map_cols = 52;
    // Three bytes per cell.
    map->cells.assign(110 * 52 * 3, 0);
    ks1::scene::Scene scene;
    scene.map = map;
    // Scene positions count in half cells, hence the factor 2: this is cell (100, 40).
    scene.row = 2 * 100;  // the party's square away from the cells looked at
    scene.col = 2 * 40;
    app::panels::GameView view;
    view.page.tab = ov::kTabMap;
    ks1::prompts::GroundSummary seen = seen_110x52(0);
    // The lowest bit of the first byte stands for the first cell, so that one cell is lit and its
    // neighbour at x = 110 stays dark.
    seen.seen_cells[0] = 1;  // cell (0, 0)
    ov::publish_seen_map(seen);
    app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 250);
    // Height decides the cell size here: 110 rows of 2 pixels take 220 of the 224 pixel rows below
    // y = 26, and 3 pixels would not fit. The map then covers x 108 to 211 and y 26 to 245.
    ov::panel_draw({}, scene, view, {}, canvas);
    // left (312 - 104) / 2 + 4 = 108, top 26; no tile sheet: colour 8.
    EXPECT_EQ(canvas.at(108, 26), 8);
    EXPECT_EQ(canvas.at(109, 27), 8);
    EXPECT_EQ(canvas.at(110, 26), 0);  // cell (0, 1) unseen
    EXPECT_EQ(canvas.at(107, 26), 7);
    EXPECT_EQ(canvas.at(108 + 103, 26 + 219), 0);
    // A record of other rows is not used: everything dark and the notice.
    seen.rows = 109;
    ov::publish_seen_map(seen);
    app::panels::PanelCanvas other = app::panels::new_canvas(320, 250);
    ov::panel_draw({}, scene, view, {}, other);
    EXPECT_EQ(rows_of(other).at(26), "Nothing seen yet in this area.");
    ov::publish_seen_map(std::nullopt);
    // An oversized map: 1-pixel cells clipped to the canvas.
    auto big = std::make_shared<ks1::scene::SceneMap>();
    // Neither side fits even at one pixel per cell. Centring 400 columns gives a left edge of (312
    // - 400) / 2 + 4 = -40, so the map starts left of the canvas and also runs past its bottom;
    // pixel (0, 249) falls in cell (223, 40), which is dark.
    big->rows = 300;
    big->cols = 400;
    big->cells.assign(300 * 400 * 3, 0);
    scene.map = big;
    app::panels::PanelCanvas clipped = app::panels::new_canvas(320, 250);
    ov::panel_draw({}, scene, view, {}, clipped);
    EXPECT_EQ(clipped.at(0, 249), 0);
}

// Each seen cell shows its tile scaled from the sheet its flags pick (X.DAT's with bit 0, else
// OBJ.DAT's picture 4), a cell past the cells kept colour 8; cells are clipped at the canvas.
TEST(OvrelPanel, MapTabScalesEachTileFromItsSheet) {
    const auto assets = kit::ground_assets();
    // Pixels are packed two to a byte, so 0x55 makes both of them colour 5 and the whole picture
    // one colour, easy to tell from X.DAT's tiles.
    std::ranges::fill(assets->obj_dat[4].data, std::uint8_t{0x55});
    // Tile 33's frame starts at (208, 16); the pixel 8 right of its corner becomes 14.
    std::uint8_t& b = assets->x_dat[0].data[(std::size_t{16} * 320 + 216) / 2];
    // The even column 216 is the high half of its byte; the low half, the pixel to its right, is
    // kept.
    b = static_cast<std::uint8_t>(0xE0 | (b & 0x0F));
    kit::GroundScene g(110, 52);
    g.cell(0, 0, 1, 33);
    g.cell(0, 1, 0, 33);
    ks1::scene::Scene scene = g.build();
    // The map is copied before it is shortened, and the scene then points to the copy, so the map
    // that the builder made stays whole.
    auto map = std::make_shared<ks1::scene::SceneMap>(*scene.map);
    map->cells.resize(map->cells.size() - 3);  // cell (109, 51) missing
    scene.map = map;
    scene.row = 2 * 100;
    scene.col = 2 * 40;
    app::panels::GameView view;
    view.page.tab = ov::kTabMap;
    ov::publish_seen_map(seen_110x52(0xFF));
    app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 250);
    ov::panel_draw(*assets, scene, view, {}, canvas);
    // Two-pixel cells from (108, 26): each samples its tile's frame at columns and rows 0 and 8.
    EXPECT_EQ(canvas.at(108, 26), kit::tile_colour(33));
    EXPECT_EQ(canvas.at(109, 26), 14);
    EXPECT_EQ(canvas.at(108, 27), kit::tile_colour(33));
    EXPECT_EQ(canvas.at(109, 27), kit::tile_colour(33));
    for (const auto& [x, y] : {std::pair{110u, 26u}, {111u, 27u}}) EXPECT_EQ(canvas.at(x, y), 5);
    EXPECT_EQ(canvas.at(108 + 102, 26 + 218), 8);
    EXPECT_EQ(canvas.at(108 + 103, 26 + 219), 8);
    // A canvas that ends inside cell (0, 0): its left column only.
    app::panels::PanelCanvas narrow = app::panels::new_canvas(109, 27);
    // The map's place does not follow the canvas size: cell (0, 0) still starts at (108, 26), and
    // on a canvas of 109 by 27 that corner is the one pixel of it left to draw.
    ov::panel_draw(*assets, scene, view, {}, narrow);
    EXPECT_EQ(narrow.at(108, 26), kit::tile_colour(33));
    ov::publish_seen_map(std::nullopt);
}

TEST(OvrelPanel, AddressSplitsBeforeTheProjectName) {
    // The two parts joined give the whole address again, so nothing is lost or added at the split.
    EXPECT_EQ(ov::split_address("https://example.invalid/kestrion-1-ovrel/issues"),
              (std::pair<std::string, std::string>{"https://example.invalid/",
                                                   "kestrion-1-ovrel/issues"}));
    const auto lines = ov::send_instructions("a", "b", "c");
    EXPECT_EQ(lines[1], (ov::PageTextLine{"b", 4, 0}));
}

TEST(OvrelPanel, KeysAndClicksGivePageCommands) {
    ks1::scene::Scene scene;
    app::panels::GameView view;
    const auto key = [&](std::uint8_t tab, std::uint16_t k) {
        // The tab is set on the shared view before the event is sent, because the same key or
        // click can mean different things on different tabs.
        view.page.tab = tab;
        return ov::panel_pointer(scene, view, 3, {PointerKind::Key, PointerButton::Left, k, 0}, 0,
                                 0);
    };
    const auto page = [](std::uint8_t c, std::uint8_t a = 0, std::int32_t v = 0) {
        return UiCommands{ui::PageCommand{c, a, v}};
    };
    EXPECT_EQ(key(ov::kTabHelp, 9), page(2, ov::kTabBug));
    EXPECT_EQ(key(ov::kTabBug, 9), page(2, ov::kTabJournal));
    EXPECT_EQ(key(ov::kTabLog, 9), page(2, 4));
    // The sheets' tabs are numbered from 16, so the step on from Map lands on the first of them.
    EXPECT_EQ(key(ov::kTabMap, 9), page(2, 16));
    EXPECT_EQ(key(6, 9), page(2, ov::kTabMap));
    EXPECT_EQ(key(0, 0x149), page(7, 0, -10));
    EXPECT_EQ(key(0, 'a'), page(4, 0, 'a'));
    EXPECT_TRUE(key(0, 0x200).empty());
    // The wheel's sign is turned round for the scroll command. INT32_MIN has no positive
    // counterpart in 32 bits, so the result must be held at INT32_MAX; a plain negation would
    // overflow.
    EXPECT_EQ(ov::panel_pointer(scene, view, 3,
                                {PointerKind::Wheel, PointerButton::Left, 0, INT32_MIN}, 0, 0),
              page(7, 0, INT32_MAX));
    // Three sheets unless told otherwise, which makes 16 to 18 the valid sheet tabs.
    const auto up = [&](std::uint8_t tab, std::int32_t x, std::int32_t y, std::size_t sheets = 3) {
        view.page.tab = tab;
        return ov::panel_pointer(scene, view, sheets, {PointerKind::Up, PointerButton::Left, 0, 0},
                                 x, y);
    };
    EXPECT_EQ(up(0, 230, 10), page(2, ov::kTabHelp));
    EXPECT_EQ(up(16, 5, 30), page(2, 18));   // Prev wraps to the last sheet
    EXPECT_EQ(up(18, 50, 30), page(2, 16));  // Next wraps to the first
    // With no sheets there is nothing to wrap round, and Next must still give tab 16.
    EXPECT_EQ(up(16, 50, 30, 0), page(2, 16));
    EXPECT_EQ(up(16, 190, 30), page(3, 0));
    ov::publish_scenario_error(std::nullopt);
    EXPECT_EQ(up(0, 60, 30), page(3, 1));
    // The Bug tab's three buttons, rows 28..43, at their edges and in the gaps between them.
    const struct {
        std::int32_t x, y;
        UiCommands want;
    } bug_row[] = {
        {4, 28, page(3, 0)},  {51, 43, page(3, 0)},  {52, 30, {}},          {3, 30, {}},
        {56, 30, page(3, 1)}, {175, 30, page(3, 1)}, {180, 30, page(3, 2)}, {275, 30, page(3, 2)},
        {276, 30, {}},        {10, 27, {}},          {10, 44, {}},
    };
    // The edges are inclusive: x = 51 still hits the first button and 52 is already in the gap.
    for (const auto& c : bug_row) EXPECT_EQ(up(ov::kTabBug, c.x, c.y), c.want) << c.x << "," << c.y;
    // Where command 6 is found depends on the tab: at y = 175 on tab 0 but y = 75 on tab 2, where
    // a click at y = 100 does nothing.
    EXPECT_EQ(up(0, 10, 175), page(6));
    EXPECT_EQ(up(2, 10, 75), page(6));
    EXPECT_TRUE(up(2, 10, 100).empty());
}

// The Journal tab on the panel shows the journal the window's page services keep, which the
// drawn snapshot carries; without one every entry reads as locked.
TEST(OvrelPanel, JournalTabShowsTheWindowsJournal) {
    app::window::WindowApp app;
    app.page_services->journal.unlocked = {"J2"};
    app.ui_state.view.page.tab = ov::kTabJournal;
    ov::OvrelView panel(std::make_shared<app::assets::PanelAssets>());
    const ks1::scene::Scene scene{ks1::scene::ScreenKind::Ground};
    const auto journal_rows = [&](const app::panels::GameView& view) {
        app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 250);
        panel.draw(scene, view, canvas);
        std::vector<std::string> out;
        // Rows are 9 pixels apart, so this range holds the two at y = 94 and 103, the first two
        // entries.
        for (const auto& [y, text] : rows_of(canvas))
            if (y >= 94 && y < 94 + 9 * 2) out.push_back(text);
        return out;
    };
    // The journal has to be filled before this call, since the snapshot it returns is what carries
    // the entries to the panel.
    const auto shown = journal_rows(app::panels::apply_update(app));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], "J1: locked");
    EXPECT_TRUE(shown[1].starts_with("J2: The ship's drive cannot reach")) << shown[1];
    EXPECT_EQ(journal_rows(app.ui_state.view)[1], "J2: locked");  // the live view holds none
}

}  // namespace
