/*
 * Drives the inventory screen with scripted keys and checks which services it calls, with which
 * words, and what it leaves in the image. Opening loads a layout, draws the member's panel and
 * enters a key loop, which handles slots, action rows, equipment and member changes until a
 * closing key releases the layout and restores shapes and viewport. Selection and action row live
 * in image words, so a test can set them before opening and read them afterwards. The panel and
 * number routines are also called directly, without the loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/space/stations/stations.h"
#include "tests/kit/space_services.h"

namespace {

using ks1::host::RoutineResult;
using Words = std::vector<std::int32_t>;

// The selected slot plus 1, with 0 for none: a value of 3 reaches the equip routine as slot 2.
constexpr std::uint16_t kSelected = 18212;
constexpr std::uint16_t kActionRow = 8242;

// Prepares a service object on which the screen can be opened for members 0 and 1.
class StationInventory : public ::testing::Test {
protected:
    StationInventory() {
        s.party[295] = 1;        // member 0 can be shown
        s.party[256 + 295] = 1;  // member 1 too; member 2 not
        // The answer is the layout's far pointer, offset 0x1234 and segment 0x5678, which the
        // screen has to store and give back when it closes.
        s.answer("load_layout", {RoutineResult::ok(0x1234, 0x5678)});
        // A far pointer to the shapes in use before the screen: offset 0x0BB0, segment 0x00AA. It
        // is expected in the last select_shapes call.
        s.write_u32(17954, 0x00AA'0BB0);
    }

    RoutineResult open(std::vector<std::uint8_t> keys, std::int32_t member = 0) {
        // The keys are handed out in order and replace any left from before. A list must end in a
        // key that closes the screen, since the loop goes on reading until then.
        s.keys.assign(keys.begin(), keys.end());
        return s.call_routine("inventory_screen", Words{member});
    }
    std::vector<Words> words_of(std::string_view name) const {
        std::vector<Words> out;
        for (const auto& call : s.calls_of(name)) out.push_back(call.words);
        return out;
    }
    // The calls after the screen was opened, leaving out the page selections.
    std::vector<std::string> after_opening() const {
        std::vector<std::string> names = s.names({"select_draw_page"});
        // Cuts at the first key read, so the calls made while opening do not have to be listed in
        // each test.
        const auto first = std::find(names.begin(), names.end(), "read_translated_key");
        return {first, names.end()};
    }

    kit::FakeServices s;
};

TEST_F(StationInventory, NothingForAnAbsentMemberOrAStageThatIsNotLive) {
    EXPECT_EQ(open({1}, 2), RoutineResult::ok());
    // The only name recorded is that of the screen itself: no layout was loaded, so there is none
    // to release, and no key was read.
    EXPECT_EQ(s.names(), (std::vector<std::string>{"inventory_screen"}));
    s.calls.clear();
    s.is_live = false;
    EXPECT_EQ(open({1}, 0), RoutineResult::ok());
    EXPECT_EQ(s.names(), (std::vector<std::string>{"inventory_screen"}));
}

TEST_F(StationInventory, OpensAndLeavesWithKeyOneOrTheShownMembersFunctionKey) {
    s.set_word(18166, 9);
    s.set_word(kSelected, 4);
    EXPECT_EQ(open({1}), RoutineResult::ok());
    EXPECT_EQ(s.word(18158), 0x1234);
    EXPECT_EQ(s.word(18160), 0x5678);
    EXPECT_EQ(s.word(18166), 0);
    EXPECT_EQ(s.image[7808], 25);
    // The selection is gone once the screen has closed. It is not cleared on opening, since other
    // tests select a slot beforehand and the first keys still see it.
    EXPECT_EQ(s.word(kSelected), 0);
    // The viewport is narrowed for the screen and set back to the full 200 rows on leaving.
    EXPECT_EQ(words_of("set_viewport"), (std::vector<Words>{{53, 0, 147, 40}, {0, 0, 200, 40}}));
    EXPECT_EQ(words_of("load_layout"), (std::vector<Words>{{9614, 0x261D}}));
    EXPECT_EQ(words_of("draw_inventory_panel"), (std::vector<Words>{{0, 1}}));
    EXPECT_EQ(words_of("release_buffer"), (std::vector<Words>{{0x1234, 0x5678}}));
    EXPECT_EQ(words_of("select_shapes").back(), (Words{0x0BB0, 0xAA}));
    const auto by_one = after_opening();

    kit::FakeServices fresh;
    // Replacing the object drops the recorded calls, the used answers and the changed image
    // together, so the second opening starts like the first and the two call lists can be
    // compared. Key 59 is F1, the key of member 0.
    s = std::move(fresh);
    s.party[295] = 1;
    s.answer("load_layout", {RoutineResult::ok(0x1234, 0x5678)});
    s.write_u32(17954, 0x00AA'0BB0);
    EXPECT_EQ(open({59}), RoutineResult::ok());
    EXPECT_EQ(after_opening(), by_one);
}

TEST_F(StationInventory, FunctionKeysChangeTheMemberShown) {
    s.set_word(kSelected, 3);
    // Member m answers to key 59 + m. F3 is ignored as member 2 cannot be shown, the first F2
    // switches to member 1, and the second F2 is then the shown member's own key and closes the
    // screen.
    EXPECT_EQ(open({61, 60, 60}), RoutineResult::ok());  // F3: member 2 is not shown
    // As a slot is selected, its item goes from member 0 to member 1, and this happens before the
    // new panel is drawn.
    EXPECT_EQ(words_of("transfer_selected_item"), (std::vector<Words>{{0, 1}}));
    EXPECT_EQ(words_of("draw_inventory_panel"), (std::vector<Words>{{0, 1}, {1, 1}}));
    EXPECT_EQ(after_opening(), (std::vector<std::string>{"read_translated_key",
                                                         "read_translated_key",
                                                         "transfer_selected_item",
                                                         "back_buffer",
                                                         "draw_inventory_panel",
                                                         "hide_cursor",
                                                         "fill_rectangle",
                                                         "inventory_item_category",
                                                         "inventory_item_category",
                                                         "select_shapes",
                                                         "draw_shape",
                                                         "draw_labels",
                                                         "draw_portrait",
                                                         "draw_career",
                                                         "set_text_position",
                                                         "draw_text",
                                                         "draw_character_inventory",
                                                         "draw_character_skills",
                                                         "set_palette_color",
                                                         "flip_display",
                                                         "highlight_inventory_action",
                                                         "read_translated_key",
                                                         "release_buffer",
                                                         "select_shapes",
                                                         "set_viewport"}));
}

TEST_F(StationInventory, SlotKeys) {
    // Slot 5 is the second half of the item in slot 4.
    s.answer_ax("inventory_slot_marker", {1, 1, 0});
    s.answer_ax("inventory_slot_empty", {0, 1});
    EXPECT_EQ(open({155, 155, 152, 1}), RoutineResult::ok());
    EXPECT_EQ(words_of("inventory_slot_marker"), (std::vector<Words>{{0, 5}, {0, 5}, {0, 2}}));
    EXPECT_EQ(words_of("inventory_slot_empty"), (std::vector<Words>{{0, 4}, {0, 2}}));
    // Colour 10 marks the slot on selection and colour 0 takes the mark away.
    EXPECT_EQ(words_of("highlight_inventory_slot"), (std::vector<Words>{{0, 4, 10}, {0, 4, 0}}));
    EXPECT_EQ(words_of("draw_inventory_slot"), (std::vector<Words>{{0, 4}}));
    EXPECT_EQ(words_of("draw_inventory_action"), (std::vector<Words>{{0}, {0}}));
    EXPECT_EQ(s.word(kSelected), 0);

    // With another slot selected: swapped when they can be.
    s.calls.clear();
    s.answer("load_layout", {RoutineResult::ok(0x1234, 0x5678)});
    s.set_word(kSelected, 2);
    // The first answer refuses the swap for key 160, the second allows it for key 161, so only
    // slot 161 - 150 = 11 is swapped.
    s.answer_ax("can_swap_inventory_slots", {0, 1});
    EXPECT_EQ(open({160, 161, 1}), RoutineResult::ok());
    EXPECT_EQ(words_of("swap_inventory_slots"), (std::vector<Words>{{0, 11}}));
}

TEST_F(StationInventory, ActionRowsEquipmentAndPages) {
    s.set_word(kActionRow, 0);
    EXPECT_EQ(open({0x48, 0x50, 0x50, 5, 5, 0x1C, 0x41, 0x10, 0x16, 0x49, 0x51, 0x19, 0x32, 1}),
              RoutineResult::ok());
    // Up from row 0 wraps to row 7 and down from row 7 back to 0; the next down gives row 1. Key 5
    // then jumps to row 5 - 2 = 3. The old row loses its highlight before the new one gets it.
    EXPECT_EQ(words_of("unhighlight_inventory_action"), (std::vector<Words>{{0}, {7}, {0}, {1}}));
    EXPECT_EQ(words_of("highlight_inventory_action"),
              (std::vector<Words>{{0}, {7}, {0}, {1}, {3}, {3}, {3}}));
    // Choosing the row that is already current shows its details, as Enter (0x1C) does. Both draw
    // the highlight again afterwards, hence the three entries for row 3 above.
    EXPECT_EQ(words_of("show_inventory_action_details"), (std::vector<Words>{{0, 3}, {0, 3}}));
    EXPECT_EQ(words_of("unequip_inventory_item"), (std::vector<Words>{{0, 0}, {0, -1}}));
    // With no selection the slot passed on is 0 - 1 = -1.
    EXPECT_EQ(words_of("equip_inventory_item"), (std::vector<Words>{{0, -1, -1}}));
    EXPECT_EQ(words_of("first_skill_page"), (std::vector<Words>{{0}}));
    EXPECT_EQ(words_of("next_skill_page"), (std::vector<Words>{{0}}));
    EXPECT_TRUE(s.calls_of("select_inventory_slot").empty());  // nothing selected
    EXPECT_EQ(s.word(kActionRow), 3);

    s.calls.clear();
    s.answer("load_layout", {RoutineResult::ok(0x1234, 0x5678)});
    s.set_word(kSelected, 3);
    EXPECT_EQ(open({0x43, 0x44, 0x19, 0x32, 1}), RoutineResult::ok());
    // Selection 3 is slot 2, and keys 0x43 and 0x44 differ only in the last word, 0 or 1.
    EXPECT_EQ(words_of("equip_inventory_item"), (std::vector<Words>{{0, 2, 0}, {0, 2, 1}}));
    EXPECT_EQ(words_of("select_inventory_slot"), (std::vector<Words>{{0, 1}, {0, 0}}));
    EXPECT_EQ(words_of("highlight_inventory_slot"), (std::vector<Words>{{0, 2, 0}}));
}

TEST_F(StationInventory, MouseCommandsGiveTheirKey) {
    s.on("mouse_command", [](kit::FakeServices& f, auto) {
        // The command leaves its key in byte 18490. A call is recorded before its handler runs, so
        // a size of 1 means the first call. The second call leaves key 1, which closes the screen,
        // so the layout is released just once.
        f.image[18490] = f.calls_of("mouse_command").size() == 1 ? 0x6E : 1;
        return RoutineResult::ok();
    });
    EXPECT_EQ(open({0x6E, 0x6E}), RoutineResult::ok());
    EXPECT_EQ(words_of("mouse_command"), (std::vector<Words>{{7800, 0x261D}, {7800, 0x261D}}));
    EXPECT_EQ(s.calls_of("release_buffer").size(), 1u);
}

// The action label is 0x24D4 only with a selection in mode 0. Labels 21 and 22 follow the
// categories of the items in slots of the same number: a 2 gives 0x24FB and 0x251B, while the
// other answers used here give 0x24EC and 0x250A.
TEST_F(StationInventory, MemberPageLabels) {
    struct Case {
        std::uint16_t selected, mode;
        std::int32_t first, second;
        std::uint16_t action, label21, label22;
    };
    for (const Case& c : std::vector<Case>{{0, 0, 2, 0, 0x24E0, 0x24FB, 0x250A},
                                           {3, 0, 1, 2, 0x24D4, 0x24EC, 0x251B},
                                           {3, 1, 0, 0, 0x24E0, 0x24EC, 0x250A}}) {
        kit::FakeServices f;
        f.set_word(kSelected, c.selected);
        f.set_word(18162, c.mode);
        f.set_word(18158, 0x40);
        f.set_word(18160, 0x9100);
        f.image[361 + 1] = 12;
        f.party[256 + 290] = 3;
        f.answer_ax("inventory_item_category", {c.first, c.second});
        EXPECT_EQ(f.call_routine("draw_inventory_panel", Words{1}), RoutineResult::ok());
        EXPECT_EQ(f.word(7507), c.action);
        EXPECT_EQ(f.word(7509), 0x261D);
        EXPECT_EQ(f.word(7453), c.label21);
        EXPECT_EQ(f.word(7462), c.label22);
        EXPECT_EQ(f.calls_of("inventory_item_category")[1].words, (Words{1, 22}));
        EXPECT_EQ(f.calls_of("select_shapes")[0].words, (Words{0x40, 0x9100}));
        EXPECT_EQ(f.calls_of("draw_portrait")[0].words, (Words{1, 3, 0, 58, 98}));
        // The records of this segment start at 256 with member 0 and hold the name at byte 2, so
        // member 1's name is at 256 + 258.
        EXPECT_EQ(f.calls_of("draw_text")[0].words, (Words{256 + 258, 0x9000}));
        EXPECT_EQ(f.calls_of("set_palette_color")[0].words, (Words{10, 12}));
        // The second word asks for the flip. It is missing here, while the screen itself passes 1.
        EXPECT_TRUE(f.calls_of("flip_display").empty());
    }
}

TEST_F(StationInventory, DetailPanels) {
    // A missing panel number and the numbers 13 and 21, just outside the range drawn below, end
    // the routine before its first service call.
    for (const Words& nothing : {Words{0, 1}, Words{0, 1, 13}, Words{0, 1, 21}}) {
        kit::FakeServices f;
        EXPECT_EQ(f.call_routine("draw_inventory_detail_panel", nothing), RoutineResult::ok());
        EXPECT_EQ(f.calls.size(), 1u);
    }
    kit::FakeServices f;
    EXPECT_EQ(f.call_routine("draw_inventory_detail_panel", Words{1, 2, 18}), RoutineResult::ok());
    EXPECT_EQ(f.calls_of("draw_equipped_weapon").size(), 3u);

    // The member sheet's weight line: over the limit in colour 6, as tenths.
    for (const auto& [carried, colour] : {std::pair{125, 6}, std::pair{100, 10}}) {
        kit::FakeServices g;
        g.party[283] = 12;
        // The table at 6680 holds four-byte far pointers, so entry 12 is at 6680 + 48. The panel
        // copies that pointer into its label at 7417.
        g.write_u32(6680 + 48, 0x261D'0777);
        g.answer_ax("weight_limit", {100});
        g.answer_ax("carried_weight", {carried});
        EXPECT_EQ(g.call_routine("draw_inventory_detail_panel", Words{0, 1, 14}),
                  RoutineResult::ok());
        EXPECT_EQ(g.word(7291), 258);
        EXPECT_EQ(g.word(7293), 0x9000);
        EXPECT_EQ(g.word(7417), 0x0777);
        EXPECT_EQ(g.word(7419), 0x261D);
        EXPECT_EQ(g.calls_of("draw_labels")[0].words, (Words{7287, 0x261D, 92, 184}));
        // Carrying exactly the limit of 100 still counts as within it and keeps colour 10; 125 is
        // over and gets colour 6.
        EXPECT_EQ(g.calls_of("set_color").back().words, (Words{colour}));
        const auto numbers = g.calls_of("number_to_string");
        // 125 tenths are written as 12, the character 46, which is a point, and 5.
        EXPECT_EQ(numbers[numbers.size() - 2].words, (Words{carried / 10}));
        EXPECT_EQ(numbers.back().words, (Words{carried % 10}));
        EXPECT_EQ(g.calls_of("draw_character").back().words, (Words{46}));
    }
    // A rank below 11 has no label.
    kit::FakeServices h;
    h.party[283] = 10;
    // An old value is planted so that the test sees the pointer being cleared and not merely left
    // at 0.
    h.set_word(7417, 5);
    EXPECT_EQ(h.call_routine("draw_inventory_detail_panel", Words{0, 1, 14}), RoutineResult::ok());
    EXPECT_EQ(h.word(7417), 0);

    // Three numbers and two outlines.
    kit::FakeServices k;
    k.party[459] = 7;
    EXPECT_EQ(k.call_routine("draw_inventory_detail_panel", Words{0, 0, 20}), RoutineResult::ok());
    EXPECT_EQ(k.calls_of("number_to_string").size(), 3u);
    EXPECT_EQ(k.calls_of("number_to_string")[0].words, (Words{7}));
    // Each of the three numbers passes through shift_string, as in draw_number below.
    EXPECT_EQ(k.calls_of("shift_string").size(), 3u);
    EXPECT_EQ(k.calls_of("outline_station_item").size(), 2u);
    EXPECT_EQ(k.calls_of("draw_rectangle")[0].words, (Words{184, 84, 223, 92, 10}));
}

TEST_F(StationInventory, NumberDrawing) {
    s.answer("number_to_string", {RoutineResult::ok(0x100, 0x261D)});
    s.answer("shift_string", {RoutineResult::ok(0x180, 0x261D)});
    ASSERT_TRUE(ks1::stations::draw_number(s, 42));
    // The digits are moved up by 128 to the numeric glyphs, and it is the pointer returned by the
    // shift, 0x180, that has to be drawn, not the one from the conversion.
    EXPECT_EQ(words_of("shift_string"), (std::vector<Words>{{0x100, 0x261D, 128}}));
    EXPECT_EQ(words_of("draw_text"), (std::vector<Words>{{0x180, 0x261D}}));
    ASSERT_TRUE(ks1::stations::draw_long(s, 0x5678, 0x12));
    // A long is passed as its low word, then its high word, so this is 0x00125678.
    EXPECT_EQ(words_of("long_to_string"), (std::vector<Words>{{0x5678, 0x12}}));
    s.answer("long_to_string", {RoutineResult::err("3C3C: no text")});
    // An error from the conversion comes back with its text unchanged.
    EXPECT_EQ(ks1::stations::draw_long(s, 1, 2).error(), "3C3C: no text");
}

}  // namespace
