/*
 * Checks the prompts built for scrolling lists, option lists and the starport screen. Shop cases
 * share one five-row list and a window written into the data segment; they test the key walk
 * between rows and the quantity limit on their own, then the whole prompt that combines them. The
 * offer functions present through the fake host, which records each decision, while the prompt
 * functions return the decision directly. Row boxes come out as option or row index, x, y, width,
 * height.
 */
#include "ks1/ground/prompts/lists.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/prompt_game.h"

namespace {

namespace lists = ks1::lists;
using engine::input::Key;
using engine::input::MouseEvent;
using engine::play::Events;
using engine::play::RowBox;

constexpr Key kUp{0x148};
constexpr Key kDown{0x150};

// Row boxes derive from these words: x and width are taken as they are, and rows are 8 high
// starting 32 below the top. The first visible row is therefore at y = 40 + 32 = 72.
kit::DsImage window() {
    kit::DsImage ds;
    ds.word(lists::kWindowLeft, 16).word(lists::kWindowTop, 40).word(lists::kWindowWidth, 200);
    return ds;
}

// Five rows, two a page; row 1 is not offered.
lists::ShopList shop() {
    // The price of 0 is what sets row 1 apart as closed: its count and maximum equal those of row
    // 0, which is open.
    lists::ShopList list;
    list.title = "Weapons";
    list.labels = {"Pistol", "Rifle", "Laser", "Grenade", "Armour"};
    list.prices = {100, 0, 300, 50, 1000};
    list.counts = {0, 0, 1, 2, 0};
    list.maxima = {3, 3, 3, 9, 1};
    list.page_size = 2;
    return list;
}

// The expected keys are the shortest account of how the cursor really moves: a closed row costs no
// key press, and stepping off a page lands on an open row of the next one.
TEST(ShopList, CursorWalkSkipsClosedRowsAndPages) {
    const lists::ShopList list = shop();
    struct Case {
        std::size_t current, top, target;
        Events keys;
    };
    // From row 4 to row 0 the walk is 4, 3, 2, 0: the last Up pages back to rows 0 and 1 and skips
    // closed row 1, so three keys suffice.
    const Case cases[] = {
        {0, 0, 0, {}},
        {0, 0, 2, {kDown}},  // row 1 closed: the page's end pages down to row 2
        {0, 0, 3, {kDown, kDown}},
        {0, 0, 4, {kDown, kDown, kDown}},  // last page holds one row
        {4, 4, 3, {kUp}},                  // pages up to rows 2..3, takes the last open
        {4, 4, 0, {kUp, kUp, kUp}},
        {3, 2, 2, {kUp}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.current << "->" << c.target);
        EXPECT_EQ(lists::cursor_walk(list, c.current, c.top, c.target), c.keys);
    }
}

// The limit is a total that includes units already counted in the list, not the number that can
// still be added. It is bounded by money, by the row's maximum and, when capacity is not 0, by the
// load.
TEST(ShopList, AffordableLimit) {
    lists::ShopList list = shop();
    struct Case {
        const char* name;
        std::int8_t direction;
        std::uint8_t capacity;
        std::uint32_t money;
        std::uint8_t load;
        std::size_t row;
        std::uint32_t limit;
    };
    // Row 3 starts with a count of 2, so with no money its limit is still 2. In the capacity case
    // two more units fit, giving 2 + 2 = 4. With a negative direction money does not bind, and row
    // 4 reaches its maximum of 1 with none.
    const Case cases[] = {
        {"no money", 1, 0, 0, 0, 0, 0},
        {"two units", 1, 0, 250, 0, 0, 2},
        {"up to the maximum", 1, 0, 100000, 0, 0, 3},
        {"count already held", 1, 0, 0, 0, 3, 2},
        {"capacity", 1, 10, 100000, 7, 3, 4},  // loads 7, 8 fit; 9 + 1 reaches 10
        {"paid instead", -1, 0, 0, 0, 4, 1},
        // Money near the top of the 32-bit range must not wrap negative.
        {"large money", 1, 0, 0xFFFFFFFFu, 0, 4, 1},
        {"large refund", -128, 0, 0x7FFFFFFFu, 0, 3, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.direction = c.direction;
        list.capacity = c.capacity;
        EXPECT_EQ(lists::affordable_limit(list, c.row, c.money, c.load), c.limit);
    }
}

TEST(ShopList, PromptRowsBoxesAndParts) {
    kit::DsImage ds = window();
    ds.word(lists::kMinOne, 1);
    ks1::GroundGame game = kit::prompt_game(ds);
    // Current row and page top are both 2, with 400 in money and no load. Row 2 has a count of 1
    // at price 300, so one more unit is affordable and its limit is 2.
    lists::offer_menu(game, shop(), 2, 2, true, 400, 0);
    ASSERT_EQ(kit::fake_host(game).presented.size(), 1u);
    const engine::play::Decision& d = kit::fake_host(game).presented[0];
    EXPECT_EQ(d.kind, engine::play::kList);
    EXPECT_EQ(engine::play::site_word(d.context), "t.11571");
    EXPECT_EQ(d.context.table, "page:2+2/5");
    EXPECT_EQ(d.title, "Weapons");
    EXPECT_EQ(d.default_id, "list:11571/2");
    ASSERT_EQ(d.options.size(), 1u);
    EXPECT_EQ(d.options[0].id, "exit");
    EXPECT_EQ(d.options[0].input, Events{Key{0x1B}});
    // Boxes cover just the two rows on the visible page, whereas the list part below carries all
    // five rows, each with the keys that reach it.
    EXPECT_EQ(d.row_boxes, (std::vector<RowBox>{{2, 16, 72, 200, 8}, {3, 16, 80, 200, 8}}));

    ASSERT_TRUE(d.list);
    const auto& rows = d.list->rows;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[1].id, "list:11571/1");
    EXPECT_FALSE(rows[1].enabled);
    EXPECT_TRUE(rows[0].enabled && rows[4].enabled);
    EXPECT_EQ(rows[3].input, Events{kDown});
    EXPECT_EQ(rows[2].price, 300u);
    EXPECT_EQ(rows[2].qty, 1u);
    EXPECT_EQ(rows[2].limit, 2u);
    // The minimum of 1 comes from the kMinOne word set above; a game without it gives 0, as the
    // pick-mode test shows.
    EXPECT_EQ(rows[2].min_qty, 1u);
    EXPECT_EQ(d.list->increase, Events{Key{0x2B}});
    EXPECT_EQ(d.list->decrease, Events{Key{0x14A}});
    EXPECT_EQ(d.list->submit, Events{Key{0x0D}});
    EXPECT_EQ(d.list->current, 2u);
    EXPECT_EQ(d.list->money, 400u);
    EXPECT_TRUE(d.list->more);
}

// A single pick has no keys to change quantity, and its limit and quantity are fixed at 1. Its
// price is hidden as 0 unless show_price is set.
TEST(ShopList, PickModesShowNoQuantity) {
    ks1::GroundGame game = kit::prompt_game(window());
    lists::ShopList list = shop();
    list.mode = lists::kSinglePick;
    engine::play::Decision d = lists::shop_prompt(game, list, 0, 0, false, 0, 0);
    EXPECT_EQ(d.list->rows[0].price, 0u);  // no show_price
    EXPECT_TRUE(d.list->increase.empty() && d.list->decrease.empty());
    list.show_price = 1;
    d = lists::shop_prompt(game, list, 0, 0, false, 0, 0);
    EXPECT_EQ(d.list->rows[0].price, 100u);
    EXPECT_EQ(d.list->rows[0].limit, 1u);
    EXPECT_EQ(d.list->rows[0].qty, 1u);
    list.mode = lists::kQuantityMode;
    list.direction = -1;
    // Back in quantity mode with a negative direction, the price is 0 even though show_price is
    // still 1, and the limit is the row's maximum of 3 despite having no money.
    d = lists::shop_prompt(game, list, 0, 0, false, 0, 0);
    EXPECT_EQ(d.list->rows[0].price, 0u);
    EXPECT_EQ(d.list->rows[0].limit, 3u);
    EXPECT_EQ(d.list->rows[0].min_qty, 0u);
}

// Two separate reasons to present nothing: the host takes no decisions, or the selection has no
// entries. The first selection call passes one entry so that emptiness cannot be what stops it.
TEST(Lists, GateRaisesNothing) {
    const engine::Bytes entry = {'A'};
    ks1::GroundGame game = kit::prompt_game(window());
    kit::fake_host(game).decisions = false;
    lists::offer_menu(game, shop(), 0, 0, false, 0, 0);
    lists::offer_selection(game, {}, std::span(&entry, 1));
    lists::offer_starport_menu(game, 0xFF, 0);
    kit::fake_host(game).decisions = true;
    lists::offer_selection(game, {}, {});  // empty selection
    EXPECT_TRUE(kit::fake_host(game).presented.empty());
}

TEST(Lists, SelectionMovesFromTheCurrentRow) {
    kit::DsImage ds = window();
    ds.byte(lists::kSelectedRow, 9);  // beyond the list: the last row
    ks1::GroundGame game = kit::prompt_game(ds);
    // Byte 0xE9 lies outside ASCII and must reach the label as the two UTF-8 bytes C3 A9.
    const std::vector<engine::Bytes> entries = {{'A'}, {'B', 0xE9}, {'C'}};
    const engine::Bytes title = {'P', 'i', 'c', 'k'};
    lists::offer_selection(game, title, entries);
    ASSERT_EQ(kit::fake_host(game).presented.size(), 1u);
    const engine::play::Decision& d = kit::fake_host(game).presented[0];
    EXPECT_EQ(engine::play::site_word(d.context), "t.1199B");
    EXPECT_EQ(d.title, "Pick");
    EXPECT_EQ(d.default_id, "list:1199B/2");
    EXPECT_EQ(d.options[0].label, "Cancel");
    // The stored row 9 is clamped to row 2, so the walks start there: two Ups to row 0 and no key
    // for row 2 itself.
    EXPECT_EQ(d.list->rows[0].input, (Events{kUp, kUp}));
    EXPECT_EQ(d.list->rows[1].label, "B\xC3\xA9");
    EXPECT_TRUE(d.list->rows[2].input.empty());
    EXPECT_EQ(d.row_boxes[2], (RowBox{2, 16, 88, 200, 8}));
}

TEST(Lists, OptionListsHashTheirData) {
    const ks1::prompts::OptionEntry entries[] = {{"fuel", "Refuel", 'R'}, {"back", "Back", 27}};
    // One rectangle for two entries: the second option is offered without a box.
    const lists::Rect rows[] = {{10, 20, 30, 8}};
    const engine::Bytes data = {1, 2, 3};
    engine::play::Decision d = lists::option_list_prompt("16374", entries, data, rows);
    EXPECT_EQ(d.kind, engine::play::kMenu);
    EXPECT_EQ(engine::play::site_word(d.context), "t.16374");
    EXPECT_EQ(d.default_id, "fuel");
    // FNV-1a 64 over the length as 8 little-endian bytes, then the bytes.
    std::uint64_t h = 0xcbf29ce484222325ULL;
    // The XOR comes before the multiplication, as FNV-1a requires; swapping them gives the older
    // FNV-1 hash.
    for (std::uint8_t b : {3, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3}) h = (h ^ b) * 0x100000001b3ULL;
    EXPECT_EQ(d.context.table, fmt::format("s:{:016x}", h));
    EXPECT_EQ(d.row_boxes, (std::vector<RowBox>{{0, 10, 20, 30, 8}}));
    EXPECT_FALSE(lists::option_list_prompt("16374", entries, std::nullopt, rows).context.table);
}

TEST(Starport, ButtonsGiveClicksAndCells) {
    kit::DsImage ds;
    // Information (button 1) at record 3, Bank (4) at record 0, Refuel (13) at record 63.
    kit::button(ds, lists::kStarportButtons + 27, 10, 20, 9, 41, 201);
    // Records are 9 bytes, holding y, x, height and width as words and then a code byte, here 200
    // plus the button number. Screen order in the table need not follow button order.
    kit::button(ds, lists::kStarportButtons, 30, 100, 10, 60, 204);
    kit::button(ds, lists::kStarportButtons + 9 * 63, 50, 0, 4, 4, 213);
    ks1::GroundGame game = kit::prompt_game(ds);
    // Bits: 0 info/save, 1 bank/pensions, 4 above 14; bit 4 (13 / 3) for refuel is set.
    const engine::play::Decision d = lists::starport_prompt(game, 0b10011, 4);
    EXPECT_EQ(engine::play::site_word(d.context), "t.13FF2");
    ASSERT_EQ(d.options.size(), 14u);
    EXPECT_EQ(d.options[0].id, "back");
    EXPECT_EQ(d.default_id, "back");
    EXPECT_EQ(d.options[1].id, "cmd:info");
    EXPECT_TRUE(d.options[1].enabled);
    // The click goes to the middle of the button with halves rounded down: x = 20 + 41 / 2 = 40, y
    // = 10 + 9 / 2 = 14. A button that is not selected needs Enter after the click.
    EXPECT_EQ(d.options[1].input, (Events{MouseEvent{4, 0, 40, 14}, Key{0x0D}}));
    EXPECT_EQ(d.options[3].id, "cmd:bank");
    EXPECT_EQ(d.options[3].input, (Events{MouseEvent{4, 0, 130, 35}}));  // the selected one
    EXPECT_EQ(d.options[9].id, "cmd:fuel");
    EXPECT_TRUE(d.options[9].enabled);
    // Save shares bit 0 with Information, and that bit is set; it is disabled because no button
    // record gives it a place to click.
    EXPECT_EQ(d.options[2].id, "cmd:save");  // no record on screen
    EXPECT_FALSE(d.options[2].enabled);
    EXPECT_TRUE(d.options[2].input.empty());
    // Each cell is an option index with x, y, width and height, so the numbers here are positions
    // in the options, not button numbers. With no records at all there is no table.
    EXPECT_EQ(d.context.table, "cells:1=20,10,41,9;3=100,30,60,10;9=0,50,4,4");
    EXPECT_FALSE(lists::starport_prompt(kit::prompt_game({}), 0xFF, 0).context.table);
}

}  // namespace
