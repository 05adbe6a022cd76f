/*
 * Runs the inventory screen of one crew member and draws its panels. inventory_screen loads the
 * layout, draws the whole panel, then loops over keys; screen_key turns each into a selection,
 * equipment, row or member change. Drawing and item rules are reached through routines called by
 * name, and the first failing call ends the screen with its error. The steps share state in image
 * cells: the selected slot, the current action row and the layout pointer, which must be loaded
 * before draw_inventory_panel runs.
 */
#include "ks1/space/stations/routines.h"
#include "ks1/space/stations/stations.h"

namespace ks1::stations {
namespace detail {
namespace {

using host::arg;

constexpr std::uint16_t kActionLabel = 7507;  // far pointer: the slot-action line's label
// Far pointers inside the label table at 7431; draw_inventory_panel fills them before it has that
// table drawn.
constexpr std::uint16_t kCategoryLabels[2] = {7453, 7462};
constexpr std::uint16_t kViewportLines = 7808;  // byte: 25 while the screen is open
constexpr std::uint16_t kActionRow = 8242;      // current action row 0..7
constexpr std::uint16_t kSavedShapes = 17954;   // far pointer of the shapes to restore
constexpr std::uint16_t kLayout = 18158;        // far pointer of the loaded layout
// A nonzero word here keeps the action line on its plain text even while a slot is selected.
constexpr std::uint16_t kActionMode = 18162;
constexpr std::uint16_t kMarks[2] = {18166, 18168};
constexpr std::uint16_t kSelectedSlot = 18212;  // selected slot + 1, 0 none
constexpr std::uint16_t kPartyPointer = 13398;
constexpr std::uint16_t kSheetName = 7291;
constexpr std::uint16_t kSheetLabel = 7417;
// Four bytes per rank, read only from rank 11 up, so the first pointer used is at 6680 + 44 =
// 6724.
constexpr std::uint16_t kRankLabels = 6680;  // far pointers by rank byte

// The stored value is one above the slot, so slot 0 is held as 1 and callers subtract 1 once they
// know it is not zero.
std::int32_t selected(SpaceServices& s) {
    return word_at(s, kSelectedSlot);
}

// Decides whether a member can be opened or switched to; the screen does nothing for one whose
// byte 295 is zero.
bool shown(SpaceServices& s, std::int32_t member) {
    return member_byte(s, member, 295) != 0;
}

void clear_marks(SpaceServices& s) {
    s.write_u16(kMarks[0], 0);
    s.write_u16(kMarks[1], 0);
}

engine::Result<void> highlight_action(SpaceServices& s, std::int32_t row) {
    KS_TRY(call(s, "highlight_inventory_action", {row}));
    return {};
}

// The far pointer of member m's name.
std::pair<std::int32_t, std::int32_t> name_pointer(SpaceServices& s, std::int32_t member) {
    // Members count from 0 here and their records are 256 bytes apart: member 0's name is 258
    // bytes past the party pointer, member 2's 770.
    const auto [offset, segment] = s.read_u32(kPartyPointer);
    return {low16(offset + 256 * member + 258), segment};
}

// An inventory slot click: select it, clear it, or swap with the selected one.
engine::Result<void> slot_key(SpaceServices& s, std::int32_t member, std::int32_t code) {
    // A nonzero marker means the clicked code lies one above its slot: code 5 is then slot 4,
    // otherwise slot 5.
    KS_LET(marker, call(s, "inventory_slot_marker", {member, code}));
    const std::int32_t slot = marker == 0 ? code : code - 1;
    const std::int32_t chosen = selected(s);
    // With nothing selected, a click on an empty slot changes nothing, so an empty slot cannot
    // become the selection here.
    if (chosen == 0) {
        KS_LET(empty, call(s, "inventory_slot_empty", {member, slot}));
        if (empty != 0) return {};
        s.write_u16(kSelectedSlot, low16(slot + 1));
        KS_TRY(call(s, "highlight_inventory_slot", {member, slot, 10}));
        KS_TRY(call(s, "draw_inventory_action", {0}));
    } else if (chosen - 1 == slot) {
        // The highlight must go before the cell is cleared, because unhighlight_selected_slot
        // reads the slot from that cell and would otherwise work on slot -1.
        KS_TRY(unhighlight_selected_slot(s, member));
        s.write_u16(kSelectedSlot, 0);
    } else {
        // A zero answer from the check leaves both the items and the selection as they were.
        KS_LET(can, call(s, "can_swap_inventory_slots", {member, slot}));
        if (can != 0) KS_TRY(call(s, "swap_inventory_slots", {member, slot}));
    }
    return {};
}

// One key of the screen; false for a key it ignores.
engine::Result<bool> screen_key(SpaceServices& s, std::int32_t& member, std::int32_t key) {
    const std::int32_t row = s.read_u16(kActionRow);
    // Keys 2 to 9 stand for rows 0 to 7. Key 5 moves to row 3, and pressing it again there opens
    // that row's details.
    if (key >= 2 && key <= 9) {
        if (key - 2 == row) {
            KS_TRY(call(s, "show_inventory_action_details", {member, row}));
        } else {
            KS_TRY(call(s, "unhighlight_inventory_action", {row}));
            s.write_u16(kActionRow, low16(key - 2));
            KS_TRY(highlight_action(s, key - 2));
        }
    } else if (key >= 0x41 && key <= 0x44) {
        if (selected(s) == 0)
            KS_TRY(call(s, "unequip_inventory_item", {member, key - 0x41}));
        else
            KS_TRY(call(s, "equip_inventory_item", {member, selected(s) - 1, (key - 0x41) & 1}));
    } else if (key >= 59 && key <= 63) {
        // Keys 59 to 63 are members 0 to 4. The selected item is transferred while member still
        // names the giver, and member changes only after the new panel is drawn, so a failing call
        // leaves it at the old value.
        const std::int32_t other = key - 59;
        if (!shown(s, other)) return false;
        if (selected(s) != 0) KS_TRY(call(s, "transfer_selected_item", {member, other}));
        clear_marks(s);
        KS_TRY(call(s, "back_buffer"));
        KS_TRY(call(s, "draw_inventory_panel", {other, 1}));
        KS_TRY(call(s, "select_draw_page"));
        KS_TRY(highlight_action(s, s.read_u16(kActionRow)));
        member = other;
    } else if (key == 0x10) {
        KS_TRY(call(s, "unequip_inventory_item", {member, -1}));
    } else if (key == 0x16) {
        KS_TRY(call(s, "equip_inventory_item", {member, -1, -1}));
    } else if (key == 0x19) {
        // The highlight is removed first, while the cell still names the slot. With nothing
        // selected the key does nothing but still counts as handled.
        if (selected(s) != 0) {
            KS_TRY(unhighlight_selected_slot(s, member));
            KS_TRY(call(s, "select_inventory_slot", {member, 1}));
        }
    } else if (key == 0x32) {
        if (selected(s) != 0) KS_TRY(call(s, "select_inventory_slot", {member, 0}));
    } else if (key == 0x1C || key == 0x2F) {
        KS_TRY(call(s, "show_inventory_action_details", {member, row}));
    } else if (key == 0x48 || key == 0x50) {
        KS_TRY(call(s, "unhighlight_inventory_action", {row}));
        // The mask wraps the row both ways: up from 0 gives -1 & 7 = 7, down from 7 gives 8 & 7 =
        // 0.
        const std::int32_t moved = (row + (key == 0x48 ? -1 : 1)) & 7;
        s.write_u16(kActionRow, low16(moved));
        KS_TRY(highlight_action(s, moved));
    } else if (key == 0x49 || key == 0x51) {
        KS_TRY(call(s, key == 0x49 ? "first_skill_page" : "next_skill_page", {member}));
        KS_TRY(highlight_action(s, s.read_u16(kActionRow)));
    } else if (key >= 150 && key <= 168) {
        KS_TRY(slot_key(s, member, key - 150));
    } else {
        return false;
    }
    return true;
}

// The item of a slot: its definition and instance pointers, its type and icon.
engine::Result<std::int32_t> item_icon(SpaceServices& s, std::int32_t member, std::int32_t slot,
                                       std::int32_t origin, bool instance) {
    // The definition's far pointer, offset in ax and segment in dx, is what the type lookup takes.
    // The type is also answered, for callers that print it.
    KS_LET(definition, call_long(s, "get_inventory_definition", {member, slot}));
    if (instance) KS_TRY(call_long(s, "get_inventory_instance", {member, slot}));
    KS_LET(type, call(s, "get_inventory_item_type", {definition.ax, definition.dx}));
    KS_TRY(call(s, "draw_item_icon", {type, origin, 184}));
    return type;
}

// Draws the detail area for one action row. kind selects what is shown, and the kinds without a
// row of their own work on the selected slot.
engine::Result<void> detail_panel(SpaceServices& s, std::int32_t member, std::int32_t row,
                                  std::int32_t kind, std::uint32_t stack) {
    const std::int32_t ds = s.data_segment();
    const std::int32_t origin = 8 * row + 84;
    switch (kind) {
        case 14: {
            const auto [name_offset, name_segment] = name_pointer(s, member);
            // The name and rank pointers belong to the labels drawn from 7287 below, so they have
            // to be written before that draw_labels call.
            s.write_u16(kSheetName, low16(name_offset));
            s.write_u16(kSheetName + 2, low16(name_segment));
            const std::uint8_t rank = member_byte(s, member, 283);
            // Ranks below 11 get the pointer 0:0, which hides the label instead of leaving the
            // text of the member shown before. The number itself is still drawn further down.
            const auto [label_offset, label_segment] =
                rank >= 11 ? s.read_u32(low16(kRankLabels + 4 * rank))
                           : std::pair<std::uint16_t, std::uint16_t>{0, 0};
            s.write_u16(kSheetLabel, label_offset);
            s.write_u16(kSheetLabel + 2, label_segment);
            KS_TRY(call(s, "draw_labels", {7287, ds, origin, 184}));
            KS_TRY(call(s, "set_color", {15}));
            KS_TRY(call(s, "draw_attributes", {member, origin + 8, 184}));
            KS_TRY(call(s, "set_text_position", {origin + 8, 280}));
            KS_TRY(draw_number(s, rank));
            KS_TRY(call(s, "draw_career", {member, origin + 16, 240}));
            KS_TRY(call(
                s, "draw_portrait",
                {member, member_byte(s, member, 290), member_byte(s, member, 291), origin, 280}));
            // The colour is chosen before the weight is printed: 10 up to and including the limit,
            // 6 above it.
            KS_LET(limit, call(s, "weight_limit", {member}));
            KS_LET(carried, call(s, "carried_weight", {member}));
            KS_TRY(call(s, "set_color", {carried <= limit ? 10 : 6}));
            KS_TRY(call(s, "set_text_position", {origin + 40, 184}));
            // The weight counts tenths: 137 is printed as 13, then character 46, a full stop, then
            // 7.
            KS_TRY(draw_number(s, carried / 10));
            KS_TRY(call(s, "draw_character", {46}));
            KS_TRY(draw_number(s, carried % 10));
            return {};
        }
        case 15: {
            const std::int32_t slot = selected(s) - 1;
            KS_LET(empty, call(s, "inventory_slot_empty", {member, slot}));
            // Clearing comes before the empty test, so an empty slot still wipes what the area
            // showed earlier.
            KS_TRY(call(s, "fill_rectangle", {origin, 184, 40, 136, 0}));
            if (empty != 0) return {};
            KS_TRY(item_icon(s, member, slot, origin, false));
            // The same scaled value sets the length of the bar and is printed as the number below
            // it.
            KS_LET(bar, call(s, "scaled_bar_value", {member, slot}));
            KS_TRY(call(s, "draw_value_bar", {origin + 24, 184, bar}));
            KS_TRY(call(s, "draw_labels", {7287, ds, origin, 184}));
            KS_TRY(call(s, "set_text_position", {origin + 32, 184}));
            return draw_number(s, bar);
        }
        case 16:
        case 17: {
            // Row 7 shows the selected slot; other rows map to fixed slots from 19 up, so row 0 is
            // slot 19 and row 1 is slot 20.
            const std::int32_t slot = row == 7 ? selected(s) - 1 : row + 19;
            KS_LET(type, item_icon(s, member, slot, origin, true));
            KS_TRY(call(s, "draw_weapon_capacity", {member, slot, origin}));
            KS_LET(count, call_long(s, "number_to_string", {type}));
            KS_TRY(call_long(s, "format_tenths", {count.ax, count.dx}));
            KS_TRY(call_long(s, "long_to_string", {type, 0}));
            KS_TRY(call(s, "draw_labels", {7287, ds, origin, 184}));
            return {};
        }
        case 18:
            // One line per hand, 8 lines apart: origin, origin + 8 and origin + 16.
            for (std::int32_t hand = 0; hand < 3; ++hand)
                KS_TRY(call(s, "draw_equipped_weapon", {member, hand, origin + 8 * hand}));
            return {};
        case 19: {
            const std::int32_t slot = selected(s) - 1;
            KS_LET(definition, call_long(s, "get_inventory_definition", {member, slot}));
            // The instance pointer is needed here for format_tenths; item_icon does not hand it
            // back, so this case makes the lookups itself.
            KS_LET(instance, call_long(s, "get_inventory_instance", {member, slot}));
            KS_TRY(call_long(s, "format_tenths", {instance.ax, instance.dx}));
            KS_LET(type, call(s, "get_inventory_item_type", {definition.ax, definition.dx}));
            KS_TRY(call(s, "draw_item_icon", {type, origin, 184}));
            KS_LET(bar, call(s, "scaled_bar_value", {member, slot}));
            KS_TRY(call(s, "draw_value_bar", {origin + 24, 184, bar}));
            KS_TRY(call(s, "draw_labels", {7287, ds, origin, 184}));
            return {};
        }
        case 20: {
            // The two boxes around the numbers, kept in the routine's frame.
            const std::uint16_t boxes = low16(static_cast<std::int32_t>(stack) - 0x10);
            write_four_words(s, boxes, kStackSegment, {184, origin, 40, 8});
            write_four_words(s, boxes + 8, kStackSegment, {232, origin, 40, 8});
            // Bytes 459 to 461 are printed at columns 184, 232 and 280; the two boxes start at the
            // first two of these columns.
            for (std::int32_t i = 0; i < 3; ++i) {
                KS_TRY(call(s, "set_text_position", {origin, 184 + 48 * i}));
                KS_TRY(draw_number(s, member_byte(s, member, 459 + i)));
            }
            KS_TRY(call(s, "outline_station_item", {boxes, kStackSegment, 0, 10}));
            KS_TRY(call(s, "outline_station_item", {boxes, kStackSegment, 1, 10}));
            return {};
        }
        default:
            return {};
    }
}

}  // namespace

// Takes over the display until a closing key or a failing call. It returns at once, drawing
// nothing, when the services are not live or the member is not shown.
Done inventory_screen(SpaceServices& s, Args words, std::uint32_t) {
    std::int32_t member = arg(words, 0);
    if (!s.live() || !shown(s, member)) return done();
    const std::int32_t ds = s.data_segment();
    KS_TRY(call(s, "hide_cursor"));
    clear_marks(s);
    KS_TRY(call(s, "set_cursor_mode", {0}));
    s.write_u8(kViewportLines, 25);
    KS_TRY(call(s, "set_viewport", {53, 0, 147, 40}));
    // The pointer must be stored before the panel is drawn, since draw_inventory_panel selects its
    // shapes from this cell.
    KS_LET(layout, call_long(s, "load_layout", {9614, ds}));
    s.write_u16(kLayout, layout.ax);
    s.write_u16(kLayout + 2, layout.dx);
    KS_TRY(call(s, "draw_inventory_panel", {member, 1}));
    KS_TRY(call(s, "select_draw_page"));
    KS_TRY(highlight_action(s, s.read_u16(kActionRow)));
    KS_TRY(call(s, "select_draw_page"));
    for (;;) {
        KS_LET(read, call(s, "read_translated_key"));
        std::int32_t key = read & 0xFF;
        // Code 0x6E asks mouse_command for the real key, read back from the key byte. If that byte
        // still holds 0x6E there is nothing to act on, so it is cleared and the loop reads again;
        // any other value is treated like a typed key.
        if (key == 0x6E) {
            KS_TRY(call(s, "mouse_command", {7800, ds}));
            key = s.read_u8(kKeyByte);
            if (key == 0x6E) {
                s.write_u8(kKeyByte, 0);
                continue;
            }
        }
        // Key 1 closes the screen, and so does the shown member's own key: 61 for member 2. The
        // test follows member, so after a switch the new member's key closes it.
        if (key == 1 || key == 59 + member) {
            KS_TRY(call(s, "release_buffer", {word_at(s, kLayout), word_at(s, kLayout + 2)}));
            // The panel had selected the shapes of the layout just released, so the saved ones are
            // selected again. The selection is dropped too, so the next opening starts with none.
            const auto [offset, segment] = s.read_u32(kSavedShapes);
            KS_TRY(call(s, "select_shapes", {offset, segment}));
            s.write_u16(kSelectedSlot, 0);
            KS_TRY(call(s, "set_viewport", {0, 0, 200, 40}));
            return done();
        }
        KS_LET(handled, screen_key(s, member, key));
        // Only recognised keys select the draw page again; an ignored key goes straight back to
        // reading.
        if (handled) KS_TRY(call(s, "select_draw_page"));
    }
}

Done draw_inventory_detail_panel(SpaceServices& s, Args words, std::uint32_t stack) {
    // Fewer than three words, or a kind outside 14 to 20, counts as success with nothing drawn.
    if (words.size() < 3 || words[2] < 14 || words[2] > 20) return done();
    KS_TRY(detail_panel(s, words[0], words[1], words[2], stack));
    return done();
}

}  // namespace detail

// Redraws the complete screen for one member; a flip of 0 draws it without calling flip_display.
// The label pointers are set first because draw_labels reads them from the table.
engine::Result<void> draw_inventory_panel(SpaceServices& s, std::int32_t member,
                                          std::int32_t flip) {
    using namespace detail;
    const std::int32_t ds = s.data_segment();
    KS_TRY(call(s, "hide_cursor"));
    KS_TRY(call(s, "fill_rectangle", {53, 0, 10, 320, 0}));
    // The other action text, at 0x24D4, needs both a selected slot and a zero mode word.
    const bool plain = selected(s) == 0 || s.read_u16(kActionMode) != 0;
    s.write_u16(kActionLabel, plain ? 0x24E0 : 0x24D4);
    s.write_u16(kActionLabel + 2, low16(ds));
    static constexpr std::uint16_t kLabels[2][2] = {{0x24EC, 0x24FB}, {0x250A, 0x251B}};
    for (std::int32_t i = 0; i < 2; ++i) {
        KS_LET(category, call(s, "inventory_item_category", {member, 21 + i}));
        // Slots 21 and 22 each choose between two texts: category 2 takes the second, so slot 21
        // shows 0x24FB for it and 0x24EC otherwise.
        s.write_u16(kCategoryLabels[i], kLabels[i][category == 2 ? 1 : 0]);
        s.write_u16(kCategoryLabels[i] + 2, low16(ds));
    }
    KS_TRY(call(s, "select_shapes", {word_at(s, kLayout), word_at(s, kLayout + 2)}));
    KS_TRY(call(s, "draw_shape", {0, 54, 0}));
    KS_TRY(call(s, "draw_labels", {7431, ds, 0, 0}));
    KS_TRY(call(s, "draw_portrait",
                {member, member_byte(s, member, 290), member_byte(s, member, 291), 58, 98}));
    KS_TRY(call(s, "draw_career", {member, 57, 126}));
    KS_TRY(call(s, "set_text_position", {65, 126}));
    const auto [name_offset, name_segment] = name_pointer(s, member);
    KS_TRY(call(s, "draw_text", {name_offset, name_segment}));
    KS_TRY(call(s, "draw_character_inventory", {member}));
    KS_TRY(call(s, "draw_character_skills", {member}));
    // Palette entry 10 takes its colour from a byte per member, at 361 for member 0 and 363 for
    // member 2.
    KS_TRY(call(s, "set_palette_color", {10, s.read_u8(low16(361 + member))}));
    if (flip != 0) KS_TRY(call(s, "flip_display"));
    return {};
}

// Draws at the current text position, so callers set that first. Each step works on the far
// pointer the previous one answered, in ax and dx.
engine::Result<void> draw_number(SpaceServices& s, std::int32_t value) {
    using namespace detail;
    KS_LET(text, call_long(s, "number_to_string", {value}));
    KS_LET(shifted, call_long(s, "shift_string", {text.ax, text.dx, 128}));
    KS_TRY(call(s, "draw_text", {shifted.ax, shifted.dx}));
    return {};
}

// The 32-bit counterpart of draw_number, with the value split into words: 70000 is low 4464 and
// high 1.
engine::Result<void> draw_long(SpaceServices& s, std::int32_t low, std::int32_t high) {
    using namespace detail;
    KS_LET(text, call_long(s, "long_to_string", {low, high}));
    KS_LET(shifted, call_long(s, "shift_string", {text.ax, text.dx, 128}));
    KS_TRY(call(s, "draw_text", {shifted.ax, shifted.dx}));
    return {};
}

// Needs a selected slot and leaves the cell as it is; the caller clears or changes the selection
// afterwards.
engine::Result<void> unhighlight_selected_slot(SpaceServices& s, std::int32_t member) {
    using namespace detail;
    const std::int32_t slot = selected(s) - 1;
    KS_TRY(call(s, "highlight_inventory_slot", {member, slot, 0}));
    KS_TRY(call(s, "draw_inventory_slot", {member, slot}));
    KS_TRY(call(s, "draw_inventory_action", {0}));
    return {};
}

}  // namespace ks1::stations
