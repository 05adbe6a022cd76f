/*
 * Checks the starport's list menu and its plain menu: where cursor, paging, hot keys and clicks
 * lead, which row is returned, and what becomes of amounts, money and messages. A test builds a
 * ShopRequest, feeds events through Menu and compares the returned row, which counts from 1; 0
 * stands for Esc or a refused request. The request is an output too, because the menu writes the
 * chosen amounts into it. LineSpy reads the screen whenever the menu polls for input, so it
 * catches texts that show only while the menu runs.
 */
#include "ks1/starport/shop_menu.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

#include "ks1/starport/list_window.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace {

using namespace starport_test;
namespace shop_menu = ks1::shop_menu;
namespace state = ks1::state;

engine::Bytes text(std::string_view s) {
    return {s.begin(), s.end()};
}

// A request over rows given as (text, price), all limits `limit`, in the starport's window.
shop_menu::ShopRequest request(const std::vector<std::pair<std::string, std::int32_t>>& rows,
                               std::size_t visible, std::uint8_t mode, std::uint8_t limit = 9) {
    shop_menu::ShopRequest r;
    r.title = text("Goods");
    for (const auto& [t, price] : rows) {
        r.texts.push_back(text(t));
        r.prices.push_back(price);
    }
    r.amounts.assign(rows.size(), 7);  // zeroed by the menu
    // There must be a limit for every row: the menu refuses a request with fewer limits than
    // texts.
    r.limits.assign(rows.size(), limit);
    r.visible = visible;
    r.mode = mode;
    return r;
}

// Thirty rows, every fifth (0, 5, ...) a heading, the others priced 10 x row.
std::vector<std::pair<std::string, std::int32_t>> thirty() {
    std::vector<std::pair<std::string, std::int32_t>> rows;
    // Letters repeat after 26 rows, so rows 26 to 29 start with a to d again and one letter can
    // stand for an early and a late row. A price of 0 marks a heading: row 5 is one, while row 6
    // costs 60.
    for (int i = 0; i < 30; ++i)
        rows.emplace_back(fmt::format("{}item{}", static_cast<char>('a' + i % 26), i),
                          i % 5 == 0 ? 0 : 10 * i);
    return rows;
}

// A host that notes every text seen on the window's message line and money line.
class LineSpy : public kit::FakeHost {
public:
    // Must be set before the first poll, since poll_event() dereferences it.
    const ks1::GroundGame* game = nullptr;
    std::vector<std::string> seen;
    engine::PointerState at;
    engine::PointerState pointer() override { return at; }
    // Reads the screen before the next event is taken, so it sees what the previous key caused.
    // The pointer is moved to a mouse event waiting at the front, so that pointer() and the event
    // agree on the position.
    InputEvent poll_event(engine::Clock& clock) override {
        if (!events.empty())
            if (const auto* m = std::get_if<MouseEvent>(&events.front()))
                at = {m->buttons, m->col, m->row};
        const unsigned page = ks1::menu::page_of_cell(*game, ks1::render::shown_cell(*game));
        auto lines = kit::page_lines(game->screen, page);
        for (const int y : {6 + 8, 6 + 8 * 18})
            if (!lines[y].empty() && (seen.empty() || seen.back() != lines[y]))
                seen.push_back(lines[y]);
        return FakeHost::poll_event(clock);
    }
    bool saw(const std::string& start) const {
        return std::ranges::any_of(seen,
                                   [&](const std::string& s) { return s.starts_with(start); });
    }
};

struct Menu : Port {
    LineSpy* spy = nullptr;
    Menu() {
        auto host = std::make_unique<LineSpy>();
        // Taken before the move: moving the unique_ptr leaves the object where it is, so spy stays
        // valid as long as the game keeps this host.
        spy = host.get();
        spy->game = &game;
        game.host = std::move(host);
        ks1::shop_menu::set_text_window(game, ks1::shop_menu::kStarportWindow);
        ks1::render::front_buffer(game);
        state::poke_ds_word(game, shop_menu::kNoBlink, 1);
    }
    // Takes the request by reference so that the caller can read the amounts afterwards. A script
    // longer than the menu needs fails here.
    std::uint16_t run(shop_menu::ShopRequest& r, const std::vector<InputEvent>& keys) {
        input(keys);
        const std::uint16_t got = shop_menu::shop_menu(game, r);
        EXPECT_TRUE(host().events.empty());
        return got;
    }
    std::string line(int n) { return kit::page_lines(game.screen, shown_page())[6 + 8 * n]; }
};

TEST(ShopMenu, RefusedRequestsReturnZeroWithoutReadingKeys) {
    std::vector<shop_menu::ShopRequest> refused = {
        request({{"A", 0}, {"B", 0}}, 5, shop_menu::kPick),  // headings only
        request({}, 5, shop_menu::kPick),
        request({{"A", 1}}, 0, shop_menu::kPick),
        request(std::vector<std::pair<std::string, std::int32_t>>(256, {"A", 1}), 5,
                shop_menu::kPick),
    };
    // Two rows but a single limit.
    shop_menu::ShopRequest short_limits = request({{"A", 1}, {"B", 1}}, 5, shop_menu::kPick);
    short_limits.limits.pop_back();
    refused.push_back(short_limits);
    for (shop_menu::ShopRequest& r : refused) {
        Menu m;
        m.host().events = spaced({Key{kEnter}});
        EXPECT_EQ(shop_menu::shop_menu(m.game, r), 0);
        // spaced() makes two events of the one Enter, and both must still be queued after the
        // refusal.
        EXPECT_EQ(m.host().events.size(), 2u);
    }
}

TEST(ShopMenu, CursorPagingAndHotKeys) {
    struct Case {
        const char* what;
        std::size_t visible;
        std::vector<InputEvent> keys;  // ending in the pick
        // Counts from 1, while thirty() counts from 0. Four Downs go from row 1 over 2, 3 and 4,
        // skip heading 5 and reach row 6, so the result is 7. A page down with 15 visible rows
        // shows 15 to 29; row 15 is a heading, the cursor lands on 16 and the result is 17.
        std::uint16_t result;
    };
    // In the case with 10 visible rows the second page starts at row 10 and its end number is 20,
    // so twenty rows from row 10 on get hot keys. The letter a then means row 26, which is not on
    // the page. The menu pages down to rows 20 to 29 and puts the cursor on the first priced one,
    // 21, so 22 is returned and not 27.
    const Case cases[] = {
        {"the cursor starts on the first priced row", 15, {Key{kEnter}}, 2},
        {"down skips headings",
         15,
         {Key{kDown}, Key{kDown}, Key{kDown}, Key{kDown}, Key{kEnter}},
         7},
        {"up on the first priced row wraps to the page's last", 15, {Key{kUp}, Key{kEnter}}, 15},
        {"down on the last row of a page with more pages pages down",
         15,
         {Key{kUp}, Key{kDown}, Key{kEnter}},
         17},
        {"down on the last priced row of the last page wraps to its first",
         15,
         {Key{kEnd}, Key{kUp}, Key{kDown}, Key{kEnter}},
         17},
        {"up on the first priced row of a later page pages up to its last priced row",
         15,
         {Key{kPageDown}, Key{kUp}, Key{kEnter}},
         15},
        {"end shows the last full page", 15, {Key{kEnd}, Key{kEnter}}, 17},
        {"home goes to the first page's last priced row",
         15,
         {Key{kEnd}, Key{kHome}, Key{kEnter}},
         15},
        {"page up puts the cursor on the first row, a heading",
         15,
         {Key{kPageDown}, Key{kPageUp}, Key{kEnter}},
         1},
        {"page keys do not page a single page", 30, {Key{kPageDown}, Key{kEnter}}, 2},
        {"a letter selects its row", 15, {Key{'D'}, Key{kEnter}}, 4},
        // The page's hot keys count to the page's end row number from its first row.
        {"on the first page a later row has no hot key", 15, {Key{'r'}, Key{kEnter}}, 2},
        {"on a later page a row past the page has one, and it pages down",
         10,
         {Key{kPageDown}, Key{'a'}, Key{kEnter}},
         22},
        {"a letter without a row is no key", 15, {Key{'z'}, Key{kEnter}}, 2},
        {"Esc", 15, {Key{kDown}, Key{kEsc}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menu m;
        shop_menu::ShopRequest r = request(thirty(), c.visible, shop_menu::kPickPlain);
        EXPECT_EQ(m.run(r, c.keys), c.result);
        // request() filled the amounts with 7, so zeros here show that the menu clears them even
        // when it only picks a row or is left by Esc.
        EXPECT_EQ(r.amounts, std::vector<std::uint8_t>(30, 0));
    }
}

TEST(ShopMenu, HotKeysGoToTheFirstRowOfEachLetter) {
    Menu m;
    const std::vector<engine::Bytes> texts = {text("  apple"), text("Avocado"),
                                              text("-banana"), engine::Bytes{0x80, 'C', 'h'},
                                              text("cress"),   text("Date")};
    // Covers four rows starting at row 1, so "apple" in row 0 and "Date" in row 5 are outside: A
    // goes to Avocado, entry 2, and D stays 0, meaning no row. The row starting with byte 0x80
    // does not claim C, which goes to cress, entry 5.
    shop_menu::build_hotkeys(m.game, texts, texts.size(), 1, 4);
    const std::pair<char, unsigned> want[] = {{'A', 2}, {'B', 3}, {'C', 5}, {'D', 0}};
    for (const auto& [letter, row] : want)
        EXPECT_EQ(m.ds(static_cast<std::uint16_t>(shop_menu::kHotKeys + letter - 'A'), 1), row)
            << letter;
    // The letters' ends count; the characters just outside them are skipped.
    const std::pair<const char*, char> edges[] = {{"Ant", 'A'}, {"Zulu", 'Z'}, {"ant", 'A'},
                                                  {"zed", 'Z'}, {"@x", 'X'},   {"[y", 'Y'},
                                                  {"`q", 'Q'},  {"{r", 'R'}};
    for (const auto& [label, letter] : edges) {
        const std::vector<engine::Bytes> one = {text(label)};
        shop_menu::build_hotkeys(m.game, one, 1, 0, 1);
        EXPECT_EQ(m.ds(static_cast<std::uint16_t>(shop_menu::kHotKeys + letter - 'A'), 1), 1u)
            << label;
    }
}

TEST(ShopMenu, ClicksPageOrPickAndTheRememberedRowReturns) {
    struct Case {
        const char* what;
        std::int16_t y;
        std::uint16_t result;
    };
    // Rows start at y 38 (top 6 + 32): row r of the page at 38 + 8 r.
    const Case cases[] = {
        {"a priced row picks it at once", 38 + 8 * 3, 4},
        {"above the rows pages up: on the first page only a redraw", 20, 2},
        {"below the rows pages down", 38 + 8 * 15, 17},
        {"a heading does nothing", 38 + 8 * 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menu m;
        shop_menu::ShopRequest r = request(thirty(), 15, shop_menu::kPickPlain);
        std::vector<InputEvent> keys = {MouseEvent{4, 1, 200, c.y}};
        // A click on a priced row ends the menu by itself, and an extra Enter would be left over
        // and fail run().
        if (c.result != 4) keys.push_back(Key{kEnter});
        EXPECT_EQ(m.run(r, keys), c.result);
    }
    Menu m;
    // The remembered row counts from 1 and may lie on a later page: 19 puts the cursor on row 18,
    // Down moves it to row 19, and the returned 20 is remembered in turn.
    state::poke_ds_byte(m.game, shop_menu::kRememberedRow, 19);
    shop_menu::ShopRequest r = request(thirty(), 15, shop_menu::kPickPlain);
    EXPECT_EQ(m.run(r, {Key{kDown}, Key{kEnter}}), 20);
    EXPECT_EQ(m.ds(shop_menu::kRememberedRow, 1), 20u);
}

TEST(ShopMenu, AmountsAgainstMoneyLimitsAndTheCarryLimit) {
    struct Case {
        const char* what;
        std::uint32_t money;
        std::uint8_t limit, carry, kind;
        std::int8_t sign;
        std::vector<InputEvent> keys;
        std::vector<std::uint8_t> amounts;
        std::string message;  // the message line after the keys
        std::string money_line;
    };
    // With 250 credits two rifles at 100 leave 50, and the third is refused; selling two with sign
    // -1 gives 450. A carry limit of 0 sets no limit, but 3 stops at two units and 2 at one, so
    // the total must stay below it. A row's own limit can be reached: 1 allows one unit. A minus
    // at zero leaves the amount at zero.
    const Case cases[] = {
        {"plus and minus",
         9999,
         9,
         0,
         0,
         1,
         {Key{'+'}, Key{'+'}, Key{kDown}, Key{'+'}, Key{kMinus}, Key{kMinus}},
         {2, 0},
         "",
         ""},
        {"the money stops a purchase silently",
         250,
         9,
         0,
         0,
         1,
         {Key{'+'}, Key{'+'}, Key{'+'}},
         {2, 0},
         "",
         "credits: 50$"},
        {"selling raises the money",
         250,
         9,
         0,
         0,
         -1,
         {Key{'+'}, Key{'+'}},
         {2, 0},
         "",
         "credits: 450$"},
        {"without money nothing can be bought", 0, 9, 0, 0, 1, {Key{'+'}}, {0, 0}, "", ""},
        {"kind 97 at the limit",
         9999,
         1,
         0,
         97,
         1,
         {Key{'+'}, Key{'+'}},
         {1, 0},
         "No more of those.",
         ""},
        {"kind 99 at the limit",
         9999,
         1,
         0,
         99,
         1,
         {Key{'+'}, Key{'+'}},
         {1, 0},
         "This weapon is full.",
         ""},
        {"other kinds say nothing at the limit",
         9999,
         1,
         0,
         5,
         1,
         {Key{'+'}, Key{'+'}},
         {1, 0},
         "",
         ""},
        {"a limit of 0 refuses", 9999, 0, 0, 97, 1, {Key{'+'}}, {0, 0}, "No more of those.", ""},
        {"the cargo bay",
         9999,
         9,
         3,
         5,
         1,
         {Key{'+'}, Key{'+'}, Key{'+'}},
         {2, 0},
         "There is no space in the Varovovodi's cargo bay.",
         ""},
        {"carrying", 9999, 9, 2, 98, 1, {Key{'+'}, Key{'+'}}, {1, 0}, "Unable to carry more.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Menu m;
        shop_menu::ShopRequest r =
            request({{"Rifle", 100}, {"Pistol", 40}}, 5, shop_menu::kAmounts, c.limit);
        r.money = c.money;
        r.carry_limit = c.carry;
        r.message_kind = c.kind;
        r.sign = c.sign;
        std::vector<InputEvent> keys = c.keys;
        // Esc ends every script with result 0, yet the amounts stay in the request, so the result
        // has to be looked at before they are used. The poll that fetches Esc also lets the spy
        // see the effect of the last real key.
        keys.push_back(Key{kEsc});
        EXPECT_EQ(m.run(r, keys), 0);
        EXPECT_EQ(r.amounts, c.amounts);
        const std::vector<std::string> notes = {"No more", "This weapon", "There is", "Unable"};
        // Each known message must be seen exactly when it is the expected one. A wrong message
        // fails as well, and an empty expectation rules out all four.
        for (const std::string& note : notes)
            EXPECT_EQ(m.spy->saw(note), !c.message.empty() && c.message.starts_with(note)) << note;
        if (!c.message.empty()) {
            // The kit font's glyphs are wider: long texts run off the screen.
            EXPECT_TRUE(m.spy->saw(c.message.substr(0, 19)))
                << fmt::format("{}", fmt::join(m.spy->seen, "|"));
        }
        // An empty money_line means that the case does not check the money.
        if (!c.money_line.empty()) {
            EXPECT_TRUE(m.spy->saw(c.money_line)) << fmt::format("{}", fmt::join(m.spy->seen, "|"));
        }
    }
}

TEST(ShopMenu, ChosenRowsShowTheirTotalsAndCounts) {
    Menu m;
    shop_menu::ShopRequest r = request({{"Rifle", 100}, {"Pistol", 40}}, 5, shop_menu::kAmounts);
    r.money = 1000;
    m.input({Key{'+'}, Key{'+'}, Key{kDown}, Key{'+'}, Key{kEnter}});
    EXPECT_EQ(shop_menu::shop_menu(m.game, r), 2);
    // Row texts go at left + 15 behind the chosen mark; the tab character moves to 210 and 260.
    // Compacted: the kit font's wider glyphs overlap the blanks and the chosen mark (code 9).
    const auto compact = [&](int n) {
        std::string out;
        for (const char ch : m.line(n))
            if (ch != ' ' && ch != '\t' && ch != '\x05') out += ch;
        return out;
    };
    // A chosen row shows its total in place of the unit price: 2 x 100 gives 200$ followed by the
    // count 2. The single pistol shows 40$ and no count.
    EXPECT_EQ(compact(4), "Rifle/200$2");
    EXPECT_EQ(compact(5), "Pistol/40$");
    // 1000 - 200 - 40 = 760 is what remains after both rows.
    EXPECT_TRUE(m.line(1).starts_with("credits: 760$")) << m.line(1);
}

TEST(ShopMenu, InAShopWindowEnterWaitsForAnAmount) {
    Menu m;
    state::poke_ds_word(m.game, shop_menu::kWindowMode, 2);
    shop_menu::ShopRequest r = request({{"Rifle", 100}}, 5, shop_menu::kAmounts);
    r.money = 100;
    // The first Enter comes while the amount is still zero and must be ignored. If it closed the
    // menu, the amount checked below would be 0 instead of 1.
    m.input({Key{kEnter}, Key{'+'}, Key{kEnter}});
    EXPECT_EQ(shop_menu::shop_menu(m.game, r), 1);
    EXPECT_EQ(r.amounts, std::vector<std::uint8_t>{1});
}

TEST(ShopMenu, InPickModeWithMoneyADearRowCannotBePicked) {
    Menu m;
    shop_menu::ShopRequest r = request({{"Rifle", 100}, {"Pistol", 40}}, 5, shop_menu::kPick);
    r.money = 50;
    // 50 credits do not cover the rifle, so the first Enter has no effect and the menu stays open.
    // The pistol at 40 can be paid for and is returned as row 2.
    EXPECT_EQ(m.run(r, {Key{kEnter}, Key{kDown}, Key{kEnter}}), 2);
}

TEST(ShopMenu, APickBlinksFiveTimesUnlessSwitchedOff) {
    for (const bool blink : {true, false}) {
        Menu m;
        // The word switches blinking off, so 0 is the setting that blinks.
        state::poke_ds_word(m.game, shop_menu::kNoBlink, blink ? 0 : 1);
        shop_menu::ShopRequest r = request({{"Rifle", 100}}, 5, shop_menu::kPick);
        const std::uint32_t start = m.game.clock->now();
        EXPECT_EQ(m.run(r, {Key{kEnter}}), 1);
        // Checks both directions at once: the clock must advance by at least 10 with blinking and
        // by less than 10 without it.
        EXPECT_EQ(m.game.clock->now() - start >= 10, blink);
    }
}

TEST(PlainMenu, OnePageOfPicks) {
    Menu m;
    m.input({Key{kDown}, Key{kDown}, Key{kEnter}});
    // The cursor starts on "One", so two Downs reach "Three", and the result again counts from 1.
    EXPECT_EQ(shop_menu::menu(m.game, text("Pick"), {text("One"), text("Two"), text("Three")}), 3);
}

}  // namespace
