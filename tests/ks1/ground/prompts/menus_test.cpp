/*
 * Checks the prompts for menus, text entry and the member screen, and the helpers they rely on for
 * safe defaults and clickable boxes. Menu options get their ids, keys and labels from item tables
 * in the data image, while boxes come from 9-byte button records matched against the input an
 * option sends. Offered prompts are read back from the fake host, which records them in the order
 * presented. Rectangles and button records are stored y first, but the resulting boxes put x
 * first.
 */
#include "ks1/ground/prompts/menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/prompt_game.h"

namespace play_menus_test {

namespace {

namespace menus = ks1::menus;
namespace prompts = ks1::prompts;
using engine::input::Key;
using engine::input::MouseEvent;
using engine::play::Events;
using engine::play::RowBox;

std::vector<std::string> ids(const engine::play::Decision& d) {
    std::vector<std::string> out;
    for (const auto& o : d.options) out.push_back(o.id);
    return out;
}

TEST(Menu, ItemKeysAndBoxes) {
    const std::vector<menus::ItemRect> rects(14, menus::ItemRect{16, 8, 9, 40});
    const engine::play::Decision d = menus::menu_prompt(rects, 14, 3);
    EXPECT_EQ(engine::play::site_word(d.context), "t.DE5E");
    ASSERT_EQ(d.options.size(), 15u);
    // The early item has a function key of its own; item 12 is reached by moving right from the
    // current item and pressing Enter, so 12 - 3 = 9 moves.
    EXPECT_EQ(d.options[3].input, Events{Key{0x13E}});  // F4
    EXPECT_EQ(d.options[3].label, "Item 4");
    Events twelve(9, Key{0x14D});
    twelve.push_back(Key{0x11C});
    EXPECT_EQ(d.options[12].input, twelve);
    EXPECT_EQ(d.options[12].id, "menu:de5e/12");
    EXPECT_EQ(d.options[14].id, "back");
    EXPECT_EQ(d.options[14].input, Events{Key{0x101}});
    EXPECT_EQ(d.default_id, "menu:de5e/3");
    ASSERT_EQ(d.row_boxes.size(), 14u);
    EXPECT_EQ(d.row_boxes[13], (RowBox{13, 8, 16, 40, 9}));

    // At most 255 items are offered, with back added after them as the 256th option. The current
    // item 400 is out of range and therefore gives no default.
    const std::vector<menus::ItemRect> many(300);
    const engine::play::Decision big = menus::menu_prompt(many, 300, 400);
    ASSERT_EQ(big.options.size(), 256u);
    EXPECT_EQ(big.options[254].id, "menu:de5e/254");
    EXPECT_EQ(big.options[255].id, "back");
    EXPECT_FALSE(big.default_id);
}

// Labels are zero-terminated strings read through far pointers. The table's offset, 0A1B, becomes
// part of each id, so equal positions in different tables stay distinct.
TEST(Menu, TableItemsLabelledFromTheImage) {
    kit::DsImage ds;
    const engine::Bytes take = {'T', 'a', 'k', 'e', 0};
    const engine::Bytes esc = {'E', 'S', 'C', 0};
    ds.bytes(0x2000, take).bytes(0x2010, esc);
    const ks1::state::FarPtr items[] = {{0x2000, ks1::kDataSegment}, {0x2010, ks1::kDataSegment}};
    const std::vector<menus::ItemRect> rects(2);
    struct Case {
        std::uint8_t mode;
        std::int16_t current;
        std::vector<std::string> ids;
        std::string last_label;
        std::string default_id;
    };
    // In mode 0 the last item's text ESC is shown as Back, and no option is added. In mode 8 a
    // separate back option follows the items, and current item 5, beyond the table, falls back to
    // item 0 as default.
    const Case cases[] = {
        {0, 1, {"menu:af79.0A1B/0", "menu:af79.0A1B/1"}, "Back", "menu:af79.0A1B/1"},
        {8, 5, {"menu:af79.0A1B/0", "menu:af79.0A1B/1", "back"}, "Back", "menu:af79.0A1B/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.mode});
        ks1::GroundGame game = kit::prompt_game(ds);
        game.mode = c.mode;
        const engine::play::Decision d =
            menus::offer_menu(game, {0x0A1B, ks1::kDataSegment}, items, c.current, rects, 2);
        EXPECT_EQ(engine::play::site_word(d.context), "t.AF79");
        EXPECT_EQ(d.context.table, "0A1B");
        EXPECT_EQ(ids(d), c.ids);
        EXPECT_EQ(d.options[0].label, "Take");
        EXPECT_EQ(d.options.back().label, c.last_label);
        EXPECT_EQ(d.default_id, c.default_id);
    }
}

TEST(TextInput, FieldsAndGate) {
    ks1::GroundGame game = kit::prompt_game({});
    // The flag picks the kind of entry: true gives text in upper-case ASCII, false a number made
    // of digits. The third call runs with decisions off and must add nothing to the two recorded.
    prompts::offer_text_input(game, 12, true);
    prompts::offer_text_input(game, 7, false);
    kit::fake_host(game).decisions = false;
    prompts::offer_text_input(game, 7, false);
    const auto& shown = kit::fake_host(game).presented;
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].kind, engine::play::kText);
    EXPECT_EQ(shown[1].kind, engine::play::kNumber);
    EXPECT_EQ(engine::play::site_word(shown[0].context), "t.15B69");
    ASSERT_TRUE(shown[0].text && shown[1].text);
    EXPECT_TRUE(std::holds_alternative<engine::play::UpperAscii>(shown[0].text->charset));
    EXPECT_TRUE(std::holds_alternative<engine::play::Digits>(shown[1].text->charset));
    EXPECT_EQ(shown[0].text->max_len, 12u);
    EXPECT_EQ(shown[0].text->submit, Events{Key{0x0D}});
    EXPECT_FALSE(shown[0].text->width);
    EXPECT_EQ(ids(shown[0]), std::vector<std::string>{"back"});
    EXPECT_EQ(shown[0].options[0].label, "Cancel");
    EXPECT_FALSE(shown[0].default_id);
}

TEST(SafeDefault, PicksRefusalOrContinue) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> options;  // id, label
        std::optional<std::string> expected;
    };
    // Options are tried in order. A label that begins with no in either case matches, so Nope wins
    // over the later id no; an id of no matches too. Continue has to be the whole label, so
    // neither the longer nor the shorter variant counts.
    const Case cases[] = {
        {{{"y", "Yes"}, {"n", "NO"}}, "n"},
        {{{"c", "Continue"}, {"x", "Exit"}}, "c"},
        {{{"a", "Nope"}, {"no", "Cancel"}}, "a"},
        {{{"a", "N"}, {"b", "continue now"}, {"c", "Contin"}}, "keep"},
        {{{"a", "Exit"}, {"no", "Back"}}, "no"},
    };
    for (const Case& c : cases) {
        engine::play::Decision d;
        for (const auto& [id, label] : c.options)
            d.options.push_back({id, label, {}, nullptr, true});
        // Set before the call so that a case without a match shows the earlier default being left
        // alone.
        d.default_id = "keep";
        prompts::set_safe_default(d);
        EXPECT_EQ(d.default_id, c.expected) << c.options[0].second;
    }
}

TEST(ButtonBoxes, MouseAndKeyMatches) {
    kit::DsImage ds;
    kit::button(ds, 0x4000, 10, 20, 8, 30, 0);     // no button
    // A key option matches a record by scancode, so both q and Q fit 0x10. An option that sends
    // two keys does not match, even though both are Q.
    kit::button(ds, 0x4009, 10, 20, 8, 30, 0x10);  // Q's scancode
    // This box spans x 60 to 69 and y 50 to 59, so the click at 69, 59 hits its last pixel.
    kit::button(ds, 0x4012, 50, 60, 10, 10, 0x99);
    kit::button(ds, 0xFFF8, 0, 0, 100, 100, 0x10);  // runs past the image
    ks1::GroundGame game = kit::prompt_game(ds);
    engine::play::Decision d;
    d.options = {
        {"q", "Q", {Key{'q'}}, nullptr, true},
        {"click", "Click", {MouseEvent{4, 0, 69, 59}}, nullptr, true},
        {"edge", "Edge", {MouseEvent{4, 0, 70, 55}}, nullptr, true},  // x + width is outside
        {"two", "Two", {Key{'Q'}, Key{'Q'}}, nullptr, true},
        {"inside-first", "Q2", {Key{'Q'}}, nullptr, true},
    };
    // Boxes come out by record first and by option within a record, which is why option 4 stands
    // before option 1.
    prompts::add_button_boxes(d, game, 0x4000, 3);
    EXPECT_EQ(d.row_boxes,
              (std::vector<RowBox>{{0, 20, 10, 30, 8}, {4, 20, 10, 30, 8}, {1, 60, 50, 10, 10}}));
    d.row_boxes.clear();
    // A 9-byte record at 0xFFF8 would need a byte at 0x10000, one past the 64 KiB data image, so
    // it is skipped and not wrapped.
    prompts::add_button_boxes(d, game, 0xFFF8, 1);
    EXPECT_TRUE(d.row_boxes.empty());

    // The space image's offsets wrap at 16 bits: record 1 from 0xFFFB sits at 0x0004.
    engine::Bytes space(0x10000, 0);
    const engine::Bytes record = {5, 0, 6, 0, 2, 0, 2, 0, 0x10};
    std::copy(record.begin(), record.end(), space.begin() + 4);
    // Record 1 starts at 0xFFFB + 9 = 0x10004, which wraps to 0x0004. Both single-key Q options
    // match it.
    prompts::match_screen_buttons(d, space, 0xFFFB, 1, 1);
    EXPECT_EQ(d.row_boxes, (std::vector<RowBox>{{0, 6, 5, 2, 2}, {4, 6, 5, 2, 2}}));
}

TEST(MemberScreen, OptionsAndBoxes) {
    kit::DsImage ds;
    // Inventory cells are numbered by code minus 0x96: 0xA8 gives cell 18, and 0xA9 would give 19,
    // which is beyond the last cell.
    kit::button(ds, prompts::kMemberButtons, 100, 200, 10, 12, 0x96);       // cell 0
    kit::button(ds, prompts::kMemberButtons + 9, 110, 200, 10, 12, 0xA8);   // cell 18
    kit::button(ds, prompts::kMemberButtons + 18, 120, 200, 10, 12, 0xA9);  // 19: not a cell
    kit::button(ds, prompts::kMemberButtons + 27, 5, 5, 8, 8, 0x16);        // U's scancode
    ds.word(prompts::kBackY, 180).word(prompts::kBackX, 250);
    const engine::Bytes back = {'A', 'B', 0};
    ds.bytes(0x7000, back).far_ptr(prompts::kBackText, 0x7000, ks1::kDataSegment);
    // The width of the back box is the sum of its text's character widths, here 6 + 5 = 11.
    ds.byte(prompts::kCharWidths + 'A', 6).byte(prompts::kCharWidths + 'B', 5);
    ds.word(prompts::kViewButton, 30).word(prompts::kViewButton + 2, 40);
    ds.word(prompts::kViewButton + 4, 9).word(prompts::kViewButton + 6, 50);
    ks1::GroundGame game = kit::prompt_game(ds);
    prompts::offer_party_menu(game, 0xFFFF);
    ASSERT_EQ(kit::fake_host(game).presented.size(), 1u);
    const engine::play::Decision& d = kit::fake_host(game).presented[0];
    EXPECT_EQ(engine::play::site_word(d.context), "t.A8F7");
    // The member word 0xFFFF is widened with its sign, so it arrives as 64 one bits and not as
    // 65535.
    EXPECT_EQ(d.context.who, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(d.default_id, "back");
    const std::vector<std::string> got = ids(d);
    // The groups are 11 commands, 8 actions, 5 characters, 4 equipment slots and the 2 inventory
    // cells that have a button. The indices below follow from these sizes: options 18 and 27 are
    // the last action and the last equipment slot.
    ASSERT_EQ(got.size(), 11u + 8 + 5 + 4 + 2);
    EXPECT_EQ(got[4], "cmd:activate");
    EXPECT_EQ(got[11], "action:0");
    EXPECT_EQ(got[19], "cmd:char/0");
    EXPECT_EQ(got[24], "equipment:0");
    EXPECT_EQ(got[28], "inventory:0");
    EXPECT_EQ(got[29], "inventory:18");
    EXPECT_EQ(d.options[18].input, Events{Key{'8'}});
    EXPECT_EQ(d.options[27].input, Events{Key{0x144}});
    EXPECT_EQ(d.options[29].label, "Inventory cell 18");
    // A cell is clicked one pixel inside its top left corner, 200 + 1 and 110 + 1, unlike the
    // starport buttons, which are clicked in the middle.
    EXPECT_EQ(d.options[29].input, (Events{MouseEvent{4, 0, 201, 111}}));
    // Boxes from button records come first, in record order, followed by the back text and the
    // view button, whose places are read from their own words.
    EXPECT_EQ(d.row_boxes, (std::vector<RowBox>{{28, 200, 100, 12, 10},
                                                {29, 200, 110, 12, 10},
                                                {2, 5, 5, 8, 8},
                                                {0, 250, 180, 11, 8},
                                                {4, 40, 30, 50, 9}}));
}

}  // namespace

}  // namespace play_menus_test
