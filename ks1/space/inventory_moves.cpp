/*
 * Changes the slot words of crew members and, in most operations, redraws the slots touched. The
 * selection is shared through kChosenSlot, which holds the slot plus 1, or 0 for none. In the
 * pack, an item of two slots keeps its word in the first and 0xFFFF in the second, and every move
 * has to keep that pair together. Choosing takes two steps: list_inventory_boxes writes the
 * candidate slots and their boxes into the image, then choose_inventory_slot turns the picked row
 * into a slot, so the list must be fresh. Worn and hand slots are 19 to 22, and stow_item empties
 * them into the pack.
 */
#include <vector>

#include "ks1/space/crew_inventory.h"
#include "ks1/space/encounters.h"
#include "ks1/space/image_words.h"
#include "ks1/space/select_rect.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"

// Moving items between the slots of the crew record: selecting, swapping, handing over, putting
// on and taking off.
namespace ks1::state {
namespace {

using image_words::at;
using image_words::s16;

constexpr std::uint8_t kChooserHighlight = 6;
constexpr std::uint8_t kChooserNormal = 8;

// A box is four words, so box 1 starts 8 bytes after the base. A count of 0 or less gives an empty
// list.
std::vector<MenuEntry> read_boxes(const SpaceGame& game, std::uint16_t base, std::int32_t count) {
    std::vector<MenuEntry> boxes;
    for (std::int32_t j = 0; j < count; ++j) {
        MenuEntry box{};
        for (std::int32_t i = 0; i < 4; ++i)
            box[static_cast<std::size_t>(i)] = s16(space_peek_word(game, at(base, 8 * j + 2 * i)));
        boxes.push_back(box);
    }
    return boxes;
}

// The chosen box, none on a cancel.
std::optional<std::uint16_t> choose(SpaceGame& game, std::uint16_t base, std::int32_t count,
                                    std::int16_t start) {
    const std::vector<MenuEntry> boxes = read_boxes(game, base, count);
    const auto chosen = select_rect(game, boxes, boxes.size(), start, kChooserHighlight,
                                    kChooserNormal, std::nullopt, false);
    // Both forms of cancel become one, so callers have a single case to test.
    if (!chosen || *chosen == kNoSlot) return std::nullopt;
    return *chosen;
}

// With nothing selected this gives 0xFFFF. That is harmless for comparing with a pack slot, but
// callers that read or write the slot must test kChosenSlot first.
std::uint16_t selected_slot(const SpaceGame& game) {
    return static_cast<std::uint16_t>(space_peek_word(game, kChosenSlot) - 1);
}

// Pictures from 100 up need two slots. The second half of a stored pair holds 0xFFFF, not 0, so it
// never counts as free.
bool is_free(const SpaceGame& game, std::int16_t picture, std::uint16_t m, std::uint16_t s) {
    return slot_word(game, m, s) == 0 && (picture <= 99 || fits_two_slot_item(game, m, s));
}

// The worn slots changed: the crew bars and the top panel on both pages, the pointer hidden.
void redraw_worn(SpaceGame& game, std::uint16_t m, bool bars) {
    back_buffer(game);
    if (bars) draw_crew_bars(game);
    draw_member_equipment(game, m, true);
    space_cursor_hide(game);
}

// Slot 21 uses actions 2 and 3, slot 22 uses 4 and 5; the higher of each pair is for category 2.
void draw_hand_action(SpaceGame& game, std::uint16_t m, std::uint16_t slot) {
    const bool weapon = inventory_item_category(game, m, slot) == 2;
    draw_inventory_action(game, slot == 22 ? (weapon ? 5 : 4) : (weapon ? 3 : 2));
}

}  // namespace

// The mask has one bit for each slot that can start a pair, and slots from 32 up are refused
// before the shift, which would be undefined for them. A slot that already starts a pair fits too,
// since two such items can trade places; otherwise this slot and the next must both be empty.
bool fits_two_slot_item(const SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    if (s >= 32 || ((space_peek_dword(game, kTwoSlotMask) >> s) & 1) == 0) return false;
    if (holds_two_slot_item(game, m, s)) return true;
    if (slot_word(game, m, s) != 0) return false;
    return slot_word(game, m, static_cast<std::uint16_t>(s + 1)) == 0;
}

// Slot c is tried only when preferred, then the lowest free pack slot is taken. A full pack, or
// one without a fitting pair for a large item, gives kNoSlot.
std::uint16_t find_free_slot(const SpaceGame& game, std::int16_t picture, std::uint16_t m,
                             std::uint16_t c, bool prefer) {
    if (prefer && is_free(game, picture, m, c)) return c;
    for (std::uint16_t s = 0; s < kPackSlotCount; ++s)
        if (is_free(game, picture, m, s)) return s;
    return kNoSlot;
}

// Without moving, lists the slots that hold an item; empty slots and second halves are not
// positive. With moving, lists the places the selected item may go to, which can be empty: for a
// two-slot item those that fit a pair, for a smaller one all but the halves of two-slot items.
void list_inventory_boxes(SpaceGame& game, std::uint16_t m, bool moving) {
    const std::uint16_t t = selected_slot(game);
    const bool big = moving && holds_two_slot_item(game, m, t);
    std::uint16_t count = 0;
    space_poke_word(game, kListCount, 0);
    space_poke_word(game, kListStart, kNoSlot);
    // The body advances s itself, by 2 past a two-slot item so that its second half is not
    // visited.
    for (std::uint16_t s = 0; s < kPackSlotCount;) {
        const std::uint16_t w = slot_word(game, m, s);
        const bool two = holds_two_slot_item(game, m, s);
        bool listed = false;
        if (!moving)
            listed = static_cast<std::int16_t>(w) > 0;
        else if ((w & 0x8000) != 0)
            listed = false;
        else if (big)
            listed = fits_two_slot_item(game, m, s);
        else if (two) {
            s = static_cast<std::uint16_t>(s + 2);
            continue;
        } else
            listed = true;
        if (!listed) {
            ++s;
            continue;
        }
        // The start row is the selected slot's position in the list, not its slot number.
        if (t == s) space_poke_word(game, kListStart, count);
        space_poke_word(game, at(kListSlots, 2 * count), s);
        // A place is two words and a box four: slot 3 has its place 12 bytes into its table, and
        // row 2 has its box 16 bytes into the list. The first coordinate is moved back by 1, and a
        // two-slot item gets 48 instead of 24 as its last word.
        const std::uint16_t place = at(kSlotPlaces, 4 * s);
        const std::uint16_t box = at(kListBoxes, 8 * count);
        space_poke_word(game, box, static_cast<std::uint16_t>(space_peek_word(game, place) - 1));
        space_poke_word(game, at(box, 2), space_peek_word(game, at(place, 2)));
        space_poke_word(game, at(box, 4), 17);
        space_poke_word(game, at(box, 6), two ? 48 : 24);
        space_poke_word(game, kListCount, ++count);
        s = static_cast<std::uint16_t>(s + (two ? 2 : 1));
    }
    // Nothing selected, or a selected slot that was not listed, starts the chooser at the first
    // row.
    if (space_peek_word(game, kListStart) == kNoSlot) space_poke_word(game, kListStart, 0);
}

// Uses the list as it was last written to the image. A negative count is treated as empty.
std::uint16_t choose_inventory_slot(SpaceGame& game) {
    const auto count = static_cast<std::int16_t>(space_peek_word(game, kListCount));
    const auto chosen = choose(game, kListBoxes, count < 0 ? 0 : count,
                               static_cast<std::int16_t>(space_peek_word(game, kListStart)));
    if (!chosen) return kNoSlot;
    return space_peek_word(game, at(kListSlots, 2 * *chosen));
}

// Changes nothing and answers false when the pack has no room. Only slot s itself is cleared: the
// callers pass worn or hand slots, where even a two-slot item takes a single word and the next
// slot belongs to something else.
bool stow_item(SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    const std::uint16_t w = slot_word(game, m, s);
    const std::uint16_t k = find_free_slot(game, word_picture(game, w), m, 0, false);
    if (k == kNoSlot) return false;
    set_slot_word(game, m, k, w);
    // Reads the word just stored in k, so it has to follow that write.
    if (holds_two_slot_item(game, m, k))
        set_slot_word(game, m, static_cast<std::uint16_t>(k + 1), 0xFFFF);
    select_draw_page(game);
    draw_inventory_slot(game, m, k);
    erase_inventory_slot(game, m, s);
    set_slot_word(game, m, s, 0);
    return true;
}

// The first use picks an item and marks it; a later one picks its destination. Choosing the marked
// slot again drops the selection, and any other slot trades contents with it.
void select_inventory_slot(SpaceGame& game, std::uint16_t m, bool fresh) {
    if (fresh || space_peek_word(game, kChosenSlot) == 0) {
        list_inventory_boxes(game, m, false);
        if (static_cast<std::int16_t>(space_peek_word(game, kListCount)) <= 0) return;
        const std::uint16_t s = choose_inventory_slot(game);
        if (s == kNoSlot) {
            // Cancelling a fresh pick also forgets an earlier selection, whereas cancelling the
            // choice of a destination keeps it.
            space_poke_word(game, kChosenSlot, 0);
            return;
        }
        select_draw_page(game);
        space_poke_word(game, kChosenSlot, static_cast<std::uint16_t>(s + 1));
        highlight_inventory_slot(game, m, s, 10);
        select_draw_page(game);
        draw_inventory_action(game, 0);
        return;
    }
    list_inventory_boxes(game, m, true);
    const std::uint16_t s = choose_inventory_slot(game);
    if (s == kNoSlot) return;
    if (static_cast<std::uint16_t>(s + 1) != space_peek_word(game, kChosenSlot)) {
        // No further test is needed: the list made for moving holds only slots that
        // can_swap_inventory_slots would accept.
        swap_inventory_slots(game, m, s);
        return;
    }
    select_draw_page(game);
    highlight_inventory_slot(game, m, s, 0);
    draw_inventory_slot(game, m, s);
    space_poke_word(game, kChosenSlot, 0);
    draw_inventory_action(game, 1);
}

// A selected two-slot item needs a place that fits a pair; a smaller one is refused where a
// two-slot item lies, since it would split the pair.
std::uint16_t can_swap_inventory_slots(const SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    if (holds_two_slot_item(game, m, selected_slot(game))) return fits_two_slot_item(game, m, s);
    return holds_two_slot_item(game, m, s) ? 0 : 1;
}

void swap_inventory_slots(SpaceGame& game, std::uint16_t m, std::uint16_t s) {
    // Without a selection there is no item to move (slot -1 would lie in the member's record).
    if (space_peek_word(game, kChosenSlot) == 0) return;
    const std::uint16_t t = selected_slot(game);
    const bool big = holds_two_slot_item(game, m, t);
    select_draw_page(game);
    erase_inventory_slot(game, m, t);
    const auto next = [](std::uint16_t slot) { return static_cast<std::uint16_t>(slot + 1); };
    // All three words are read before the first write, because the writes below overwrite them.
    const std::uint16_t a = slot_word(game, m, s);
    const std::uint16_t b = slot_word(game, m, next(s));
    const std::uint16_t c = slot_word(game, m, t);
    set_slot_word(game, m, s, c);
    // Moving a pair from 2 and 3 to empty 6 and 7 stores the item in 6, 0xFFFF in 7 and the two
    // zeros in 2 and 3. Trading with another pair carries its 0xFFFF along in b.
    if (big) {
        set_slot_word(game, m, next(s), 0xFFFF);
        set_slot_word(game, m, t, a);
        set_slot_word(game, m, next(t), b);
    } else {
        set_slot_word(game, m, t, a);
    }
    draw_inventory_slot(game, m, s);
    draw_inventory_slot(game, m, t);
    space_poke_word(game, kChosenSlot, 0);
    draw_inventory_action(game, 1);
}

// Member m gives and b receives, into the same slot number when that is free. A full receiver
// leaves both records unchanged, but the selection is dropped in every case. Nothing is drawn
// here.
void transfer_selected_item(SpaceGame& game, std::uint16_t m, std::uint16_t b) {
    // Without a selection nothing moves (slot -1 would lie in the member's record).
    if (space_peek_word(game, kChosenSlot) != 0) {
        const std::uint16_t t = selected_slot(game);
        const auto p = static_cast<std::int16_t>(get_inventory_item_type(game, m, t));
        const std::uint16_t k = find_free_slot(game, p, b, t, true);
        if (k != kNoSlot) {
            set_slot_word(game, b, k, slot_word(game, m, t));
            if (p >= 100) {
                // The receiver gets the marker of the second half, and the giver's is cleared so
                // that no lone 0xFFFF blocks a slot.
                set_slot_word(game, b, static_cast<std::uint16_t>(k + 1), 0xFFFF);
                set_slot_word(game, m, static_cast<std::uint16_t>(t + 1), 0);
            }
            set_slot_word(game, m, t, 0);
        }
    }
    space_poke_word(game, kChosenSlot, 0);
}

void equip_inventory_item(SpaceGame& game, std::uint16_t m, std::uint16_t item,
                          std::int16_t target) {
    list_inventory_boxes(game, m, false);
    const auto count = static_cast<std::int16_t>(space_peek_word(game, kListCount));
    if (count <= 0) return;
    if (item == kNoSlot) {
        const auto chosen = choose(game, kListBoxes, count,
                                   static_cast<std::int16_t>(space_peek_word(game, kListStart)));
        if (!chosen) return;
        item = *chosen;
    }
    // With target -1, item is a row of the list just made; with a given target it is already a
    // slot number.
    const std::uint16_t s = target == -1 ? space_peek_word(game, at(kListSlots, 2 * item)) : item;
    const std::uint16_t category = inventory_item_category(game, m, s);
    std::int32_t slot = 0;
    // Category 3 goes to slot 20 and category 4 to slot 19. All others go to a hand, where target
    // 0 means slot 21 and 1 means slot 22.
    if (category == 3) {
        slot = 20;
    } else if (category == 4) {
        slot = 19;
    } else {
        if (target == -1) {
            const auto chosen = choose(game, kHandBoxes, 2, 0);
            if (!chosen) return;
            target = static_cast<std::int16_t>(*chosen);
        }
        slot = 21 + target;
        // Past slot 22 lies the rest of the member's record and then the next member's.
        if (slot < 19 || slot > 22) return;
    }
    const auto t = static_cast<std::uint16_t>(slot);
    // The worn item needs a pack slot while the new one still occupies its own, so a full pack
    // refuses the exchange and both items stay.
    if (slot_word(game, m, t) != 0) {
        const bool stowed = stow_item(game, m, t);
        select_draw_page(game);
        if (!stowed) return;
    } else {
        select_draw_page(game);
    }
    erase_inventory_slot(game, m, s);
    // Tested while the item's word is still in s. The worn slot takes just that word, so the
    // second half is freed in the pack.
    if (holds_two_slot_item(game, m, s))
        set_slot_word(game, m, static_cast<std::uint16_t>(s + 1), 0);
    set_slot_word(game, m, t, slot_word(game, m, s));
    set_slot_word(game, m, s, 0);
    draw_inventory_slot(game, m, t);
    if (t == 21 || t == 22) {
        draw_hand_action(game, m, t);
    } else if (t == 19 || t == 20) {
        // Only a change in slot 19 also redraws the crew bars.
        redraw_worn(game, m, t == 19);
    }
    // The selected item has left its slot, so a selection kept here would point at an empty slot.
    if (space_peek_word(game, kChosenSlot) == static_cast<std::uint16_t>(s + 1)) {
        draw_inventory_action(game, 1);
        space_poke_word(game, kChosenSlot, 0);
    }
}

// k counts from slot 19: 0 and 1 are the worn slots, 2 and 3 the hands, and -1 asks the player.
// When the pack has no room, the item stays on.
void unequip_inventory_item(SpaceGame& game, std::uint16_t m, std::int16_t k) {
    if (k == -1) {
        const auto chosen = choose(game, kWornBoxes, 4, 0);
        if (!chosen) return;
        k = static_cast<std::int16_t>(*chosen);
    }
    // Only the worn and hand slots are taken off: 19 + k past them is another record's bytes.
    if (k < 0 || k > 3) {
        // Leaves the pointer hidden and the draw page selected, as after a successful removal.
        space_cursor_hide(game);
        select_draw_page(game);
        return;
    }
    if (!stow_item(game, m, static_cast<std::uint16_t>(19 + k))) return;
    if (k == 0 || k == 1) {
        if (k == 0)
            redraw_worn(game, m, true);
        else {
            draw_member_equipment(game, m, true);
            space_cursor_hide(game);
        }
        select_draw_page(game);
        return;
    }
    space_cursor_hide(game);
    select_draw_page(game);
    // The emptied hand gets its action without a weapon, 2 for slot 21 and 4 for slot 22, as in
    // draw_hand_action.
    draw_inventory_action(game, k == 2 ? 2 : 4);
}

}  // namespace ks1::state
