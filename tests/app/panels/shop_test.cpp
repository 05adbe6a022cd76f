// The Cargo and Buy panels: which lists they serve, the rows a hint shows, the texts they draw
// and the native keys their buttons send.

#include "app/panels/shop.h"

#include <gtest/gtest.h>

#include "app/panels/assets.h"
#include "app/panels/render.h"
#include "tests/kit/pictures.h"

namespace panels_shop_test {

namespace {

using app::panels::GameView;
using app::panels::PanelCanvas;
using app::window::PointerButton;
using app::window::PointerEvent;
using app::window::PointerKind;
using app::window::UiCommands;
using engine::input::Key;
using engine::input::KeyUp;
using engine::play::Decision;
namespace ui = app::window::ui;

// One key press as its own command. The panels send a press and its release as two separate
// entries, so an expected list reads down('a'), release('a') for one tap of a key.
ui::Input down(std::uint16_t k) {
    return ui::Input{Key{k}};
}
ui::Input release(std::uint16_t k) {
    return ui::Input{KeyUp{k}};
}

// Baseline decision that each test bends in one or two fields. Row i gets the label
// "Item<i>^<price>cr", the price 10 * (i + 1) and the key 'a' + i, so row 1 is "Item1^20cr", 20
// and 'b'. The id "d:3" is what a buy selection has to match further down. The keys 43, 45, 13 and
// 27 stand for increase, decrease, submit and the Esc option, and return in the pointer
// expectations.
Decision shop_list(std::optional<std::string> title, std::size_t rows) {
    Decision d;
    d.kind = engine::play::kList;
    d.id = "d:3";
    d.context = {"t", "11571", std::nullopt, std::nullopt, 0};
    d.title = std::move(title);
    engine::play::List list;
    for (std::size_t i = 0; i < rows; ++i) {
        engine::play::Row row;
        row.label = "Item" + std::to_string(i) + "^" + std::to_string(10 * (i + 1)) + "cr";
        row.price = 10 * (i + 1);
        // With the 40 rows of one window case the codes run from 97 to 136, past 'z'. They still
        // fit the 16-bit key and stay distinct.
        row.input = {Key{static_cast<std::uint16_t>('a' + i)}};
        list.rows.push_back(std::move(row));
    }
    list.increase = {Key{43}};
    list.decrease = {Key{45}};
    list.submit = {Key{13}};
    list.money = 500;
    d.list = list;
    d.options = {{"esc", "Leave", {Key{27}}, nullptr, true}};
    return d;
}

// Only the font is filled in, from a generated one. Its glyphs advance 6 pixels, which the x
// positions expected below depend on: "$20" is 18 wide, so right-aligned to 230 it starts at 212.
app::assets::PanelAssets font_assets() {
    app::assets::PanelAssets a;
    auto drawings = engine::ly::parse(kit::build_font(kit::FontPlan{}).ly);
    if (!drawings) ADD_FAILURE() << "the kit font does not parse";
    a.font_ly = std::move(*drawings);
    return a;
}

// The texts drawn on one line (glyphs at y, in x order) and where the first stands.
std::pair<std::string, std::int64_t> line_at(const PanelCanvas& c, std::int64_t y,
                                             std::int64_t from_x = 0, std::int64_t to_x = 1 << 20) {
    std::string text;
    std::int64_t first = -1;
    for (const auto& run : c.text.shown) {
        // The x range includes from_x and excludes to_x, so two calls sharing a border never count
        // the same run twice. Only the start of a run is tested, not its width.
        if (run.y != y || run.x < from_x || run.x >= to_x) continue;
        if (first < 0) first = run.x;
        // Runs are joined without a separator. Name, price and quantity of a row therefore come
        // back as one string: "Item0", "$10" and "3" read as "Item0$103".
        text.append(reinterpret_cast<const char*>(run.text.data()), run.text.size());
    }
    return {text, first};
}

TEST(CargoList, WhichListsAndTitles) {
    struct Case {
        const char* what;
        Decision d;
        bool cargo, priced;
    };
    // Each variant breaks one condition of a cargo list: the title, the increase keys or the
    // routine. The table below copies them, so they must be fully changed before it is built.
    Decision no_title = shop_list(std::nullopt, 2);
    Decision no_increase = shop_list("Cargo hold", 2);
    no_increase.list->increase.clear();
    Decision elsewhere = shop_list("Cargo hold", 2);
    elsewhere.context.routine = "11572";
    Decision unpriced = shop_list("Weapons", 2);
    for (auto& row : unpriced.list->rows) row.label = "plain";
    Decision priced = shop_list("Weapons", 2);
    // Row 0 keeps its "cr" label, so the expected row 1 shows that the dollar sign in the label
    // decides, not the numeric price, which both rows have.
    priced.list->rows[1].label = "Laser^$40";
    const Case cases[] = {
        {"cargo title", shop_list("Load CARGO:", 2), true, false},
        {"no title", no_title, false, false},
        {"no increase keys", no_increase, false, false},
        {"another site", elsewhere, false, false},
        {"no dollar row", unpriced, false, false},
        {"a dollar row", priced, false, true},
    };
    for (const Case& c : cases) {
        const std::optional<Decision> d = c.d;
        EXPECT_EQ(app::cargo::is_cargo_list(d) != nullptr, c.cargo) << c.what;
        const auto p = app::buy::priced_row(d);
        EXPECT_EQ(p.has_value(), c.priced) << c.what;
        if (p) {
            // The row is compared only when there is one; the presence itself was checked just
            // before.
            EXPECT_EQ(p->row, 1u) << c.what;
        }
    }
    // All trailing colons go, not just one.
    EXPECT_EQ(app::cargo::shown_title("Cargo::"), "Cargo");
    // The title ends in a space, so there is no trailing colon to strip at first. Trimming the
    // spaces afterwards exposes one, and it stays.
    EXPECT_EQ(app::cargo::shown_title("  Cargo hold: "), "Cargo hold:");  // colons go first
    EXPECT_EQ(app::cargo::shown_title(std::nullopt), "Cargo");
}

// The result is the first row and the number of slots. The slots may reach past the last row, as
// in the first case, and the first row may equal the row count, which leaves every slot empty.
TEST(CargoList, RowWindowFromTheHint) {
    struct Case {
        std::optional<std::string> hint;
        std::size_t rows;
        std::pair<std::size_t, std::size_t> want;
    } cases[] = {
        {"page:10+5/30", 12, {10, 5}},  // rows 10 and 11 fill slots 0 and 1
        {"page:-1+5/9", 20, {0, 15}},   // malformed: every row, at most 15
        {"page:+2++3/1", 20, {2, 3}},   // one "+" allowed before each number
        {"page:2+3", 20, {0, 15}},      // no "/"
        {"page:30+4/0", 12, {12, 4}},   // the first cut to the rows
        {"page:0+0/0", 12, {0, 1}},     // at least one slot
        {std::nullopt, 3, {0, 3}},     {"cells:1", 40, {0, 15}},
    };
    for (const Case& c : cases) {
        Decision d = shop_list("Cargo", c.rows);
        d.context.table = c.hint;
        EXPECT_EQ(app::cargo::row_window(d), c.want) << c.hint.value_or("none");
    }
}

TEST(CargoPanel, DrawsRowsPricesAndTotals) {
    const auto assets = font_assets();
    GameView view;
    Decision d = shop_list("Cargo:", 3);
    // Three at a price of 10 give the total "$30" expected in the right-hand column.
    d.list->rows[0].qty = 3;
    d.list->rows[1].qty = 2;
    d.list->rows[1].price = 0;  // the label's price part, no total
    d.list->rows[2].enabled = false;
    d.list->current = 1;
    d.list->more = true;
    view.pending = d;
    ASSERT_TRUE(app::cargo::active(view));
    PanelCanvas c = app::panels::new_canvas(320, 200);
    app::cargo::draw(assets, view, c);
    // The expected colours come from the view's own palette, so the pixel checks compare roles
    // such as band or dim rather than fixed values.
    const auto k = app::render::colour_scheme(view.frame.palette);
    EXPECT_EQ(line_at(c, 3, 0, 100), (std::pair<std::string, std::int64_t>{"Cargo", 4}));
    // Right-aligned to 316: twelve glyphs of 6 pixels take 72, which puts the first at 244.
    EXPECT_EQ(line_at(c, 3, 100), (std::pair<std::string, std::int64_t>{"credits $500", 244}));
    EXPECT_EQ(line_at(c, 22, 30, 260), (std::pair<std::string, std::int64_t>{"Item0$103", 30}));
    EXPECT_EQ(line_at(c, 22, 280).first, "$30");
    EXPECT_EQ(line_at(c, 32, 30).first, "Item1$202");  // no total without a price
    // The label's price part: "$" and the digits of "20cr", right-aligned to 230.
    EXPECT_EQ(line_at(c, 32, 200, 236), (std::pair<std::string, std::int64_t>{"$20", 212}));
    EXPECT_EQ(line_at(c, 188, 0, 200).first, "more below: Down");
    // Two button labels on one baseline, joined by line_at.
    EXPECT_EQ(line_at(c, 187, 200).first, "DoneBack");
    EXPECT_EQ(c.at(0, 0), k.ink);
    EXPECT_EQ(c.at(2, 2), k.background);
    EXPECT_EQ(c.at(29, 40), k.band);     // the current row's band
    EXPECT_EQ(c.at(5, 43), k.dim);       // a disabled row's button face
    EXPECT_EQ(c.at(5, 23), k.light);     // an enabled one
    EXPECT_EQ(c.at(210, 186), k.light);  // Done

    // Without a title the list is no longer a cargo list, so the panel turns inactive and draw
    // leaves a fresh canvas without text.
    view.pending->title.reset();
    PanelCanvas none = app::panels::new_canvas(320, 200);
    app::cargo::draw(assets, view, none);
    EXPECT_TRUE(none.text.shown.empty());
    EXPECT_FALSE(app::cargo::active(view));
}

// The + and - buttons act on the press, while labels, Done and Back act on the release. A click
// therefore triggers one action, not two. Row keys come first when the row isn't current, because
// the increase and decrease keys carry no row of their own.
TEST(CargoPanel, ButtonsSendTheListsKeys) {
    GameView view;
    Decision d = shop_list("Cargo", 3);
    // Row 1 is current, so its buttons and label need no row keys, while row 0 needs 'a' first.
    d.list->current = 1;
    d.list->rows[2].enabled = false;
    view.pending = d;
    const PointerEvent press{PointerKind::Down, PointerButton::Left};
    const PointerEvent up{PointerKind::Up, PointerButton::Left};
    struct Case {
        const char* what;
        PointerEvent event;
        std::int32_t x, y;
        UiCommands want;
    } cases[] = {
        {"+ on another row", press, 20, 25, {down('a'), release('a'), down(43), release(43)}},
        {"- on the current row", press, 8, 35, {down(45), release(45)}},
        {"release on another label", up, 60, 25, {down('a'), release('a')}},
        {"release on the current label", up, 60, 35, {}},
        {"release on a button", up, 20, 25, {}},
        {"press on a label", press, 60, 25, {}},
        {"a disabled row", press, 20, 45, {}},
        {"beyond the rows", press, 20, 55, {}},
        {"above the rows", press, 20, 21, {}},
        {"Done", up, 208, 185, {down(13), release(13)}},
        {"Back", up, 315, 196, {down(27), release(27)}},
        {"Back pressed", press, 300, 190, {}},
        {"secondary", {PointerKind::Up, PointerButton::Right}, 220, 190, {}},
        {"move", {PointerKind::Move}, 20, 25, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(app::cargo::pointer(view, c.event, c.x, c.y), c.want) << c.what;
    // A typed key is passed on as a press alone, with no release added, even at a point where no
    // button lies.
    PointerEvent typed{PointerKind::Key};
    typed.key = 0x148;
    EXPECT_EQ(app::cargo::pointer(view, typed, 0, 0), (UiCommands{down(0x148)}));
    // Changed only after the loop, since the Back case there needs the option enabled.
    view.pending->options[0].enabled = false;  // no enabled Esc option: Back does nothing
    EXPECT_EQ(app::cargo::pointer(view, up, 300, 190), UiCommands{});
}

// A question has to fit 38 characters, which is 228 pixels on a panel 240 wide. The last two cases
// pin the limit: "Buy " with 33 letters and "?" makes 38 and stays, 34 letters make 39 and fall
// back to "this item". Training first drops the fee: the navigation course needs 46 characters
// with "for $300" and 37 without.
TEST(BuyPanel, Questions) {
    struct Case {
        std::optional<std::string> title;
        std::string label;
        std::string want;
    } cases[] = {
        {"Check in here", "Room^$40", "Check in for this fee?"},
        {"TRAINING", "Ann^$300^Pilot", "Buy Pilot training for $300?"},
        {"training", "Ann^$300^Interstellar navigation", "Buy Interstellar navigation training?"},
        {"training", "Ann^$300^Interstellar navigation and tact", "Buy this item?"},
        {"training", "Ann^$300", "Buy Ann?"},  // two parts: the plain question
        {"Sell goods", "Laser^$40", "Sell Laser?"},
        {"Sell goods", std::string(40, 'x') + "^$1", "Sell this item?"},
        {std::nullopt, "Laser^$40", "Buy Laser?"},
        {"Weapons", std::string(33, 'x'), "Buy " + std::string(33, 'x') + "?"},
        {"Weapons", std::string(34, 'x'), "Buy this item?"},
    };
    for (const Case& c : cases) {
        Decision d = shop_list(c.title, 1);
        engine::play::Row row;
        row.label = c.label;
        EXPECT_EQ(app::buy::question(d, row), c.want) << c.label;
    }
    Decision d = shop_list("Sell goods", 1);
    EXPECT_TRUE(app::buy::is_sell_list(d));
    // A list without a title counts as buying, which agrees with the "Buy Laser?" case above.
    d.title.reset();
    EXPECT_FALSE(app::buy::is_sell_list(d));
}

// The selection pairs a decision id with a row. Both must match the pending decision, so a
// selection left from an earlier list can't open the question on a new one.
TEST(BuyPanel, ActiveForThisDecisionsRowYesAndCancel) {
    GameView view;
    Decision d = shop_list("Weapons", 2);
    d.list->rows[1].label = "Laser^$40";
    d.list->current = 1;
    view.pending = d;
    EXPECT_FALSE(app::buy::active(view));
    view.buy_selection = std::pair{std::string("d:2"), std::uint64_t{1}};  // an earlier decision
    EXPECT_FALSE(app::buy::active(view));
    view.buy_selection = std::pair{std::string("d:3"), std::uint64_t{2}};  // past the rows
    EXPECT_FALSE(app::buy::active(view));
    view.buy_selection = std::pair{std::string("d:3"), std::uint64_t{1}};
    ASSERT_TRUE(app::buy::active(view));

    const PointerEvent up{PointerKind::Up, PointerButton::Left};
    // The current row still sends its own keys first.
    const UiCommands yes{down('b'), release('b'), down(43),          release(43),
                         down(13),  release(13),  ui::BuySelection{}};
    // Yes covers x 40 to 103 and y 44 to 57. The next two checks step one pixel past the right and
    // lower edges, where nothing is sent.
    EXPECT_EQ(app::buy::pointer(view, up, 40, 44), yes);
    EXPECT_EQ(app::buy::pointer(view, up, 103, 57), yes);
    EXPECT_EQ(app::buy::pointer(view, up, 104, 50), UiCommands{});
    EXPECT_EQ(app::buy::pointer(view, up, 70, 58), UiCommands{});
    // Cancel sends just the empty selection, which closes the question without any key reaching
    // the list.
    EXPECT_EQ(app::buy::pointer(view, up, 150, 50), (UiCommands{ui::BuySelection{}}));
    EXPECT_EQ(app::buy::pointer(view, {PointerKind::Down, PointerButton::Left}, 70, 50),
              UiCommands{});

    const auto assets = font_assets();
    // The panel has its own small canvas, and the pointer positions above use the same
    // coordinates.
    PanelCanvas c = app::panels::new_canvas(240, 64);
    app::buy::draw(assets, view, c);
    EXPECT_EQ(line_at(c, 5).first, "Buy Laser?");
    EXPECT_EQ(line_at(c, 17, 0, 200), (std::pair<std::string, std::int64_t>{"Laser", 6}));
    // The row's price of 20 wins over the "$40" in its label; the label's part is used when the
    // price is 0, as in the cargo test.
    EXPECT_EQ(line_at(c, 17, 200), (std::pair<std::string, std::int64_t>{"$20", 216}));
    EXPECT_EQ(line_at(c, 29).first, "credits $500");
    // Centred in the Yes button: the middle of 40 to 104 is 72, less half of 18 pixels gives 63.
    EXPECT_EQ(line_at(c, 47, 0, 120), (std::pair<std::string, std::int64_t>{"Yes", 63}));
    EXPECT_EQ(line_at(c, 47, 120), (std::pair<std::string, std::int64_t>{"Cancel", 150}));
}

}  // namespace

}  // namespace panels_shop_test
