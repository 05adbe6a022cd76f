/*
 * Runs the screen on which a member's pack, worn objects and hands are rearranged. run_screen
 * waits for a key or a click and passes it to a step that picks, moves, readies, stows, gives or
 * shows an object; on leaving, close_screen drops what is still picked. The steps share words in
 * the data segment: the pick, the selector of the detail views and the start of the skill page. An
 * object of two cells has its word in the first cell and kBlocked in the second, and the steps
 * that move it must keep both in agreement.
 */
#include "ks1/ground/items/inventory.h"

#include "ks1/ground/menus/ground_menu.h"

#include <array>

#include "ks1/chargen/skills.h"
#include "ks1/display/menu.h"
#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/items/commands.h"
#include "ks1/ground/items/item_screens.h"
#include "ks1/ground/items/party.h"
#include "ks1/ground/prompts/menus.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/panel.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"

namespace ks1::inventory {

namespace {

using state::peek_ds;
using state::poke_ds_byte;
using state::poke_ds_word;
namespace ci = commands_items;

constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::uint8_t kRecordKind = 5;  // the scene kind of the screen
constexpr std::uint16_t kPickedColour = 10;
constexpr std::uint16_t kMarkerErase = 135;
constexpr std::uint16_t kClickKey = 0x6E;
// Indexed by the selector, 0 to 7. For the hands, entries 2 and 3, show_detail takes 17 instead
// when the object held is not of type 2.
constexpr std::array<std::uint16_t, 8> kViews = {14, 15, 16, 16, 18, 19, 20, 17};

// Scan codes.
constexpr std::uint8_t kEsc = 0x01, kEnter = 0x1C, kV = 0x2F, kP = 0x19, kM = 0x32, kU = 0x16;
constexpr std::uint8_t kQ = 0x10, kO = 0x18, kUp = 0x48, kDown = 0x50, kPgUp = 0x49;
constexpr std::uint8_t kPgDn = 0x51, kF1 = 0x3B, kF5 = 0x3F, kF7 = 0x41, kF10 = 0x44;
// These codes stand for the pack cells 0 to 18: pack_cell_click subtracts the first code, so 9Bh
// means cell 5.
constexpr std::uint8_t kFirstCellKey = 0x96, kLastCellKey = 0xA8;

// The screen's window cells while it is open and after it closed.
void set_window(GroundGame& game, std::uint16_t top, std::uint16_t height, std::uint16_t bytes) {
    poke_ds_word(game, dseg::kAreaTop, top);
    poke_ds_word(game, dseg::kAreaLeft, 0);
    poke_ds_word(game, dseg::kAreaHeight, height);
    poke_ds_word(game, dseg::kAreaWidth, bytes);
}

// kPicked holds the cell plus one, so a stored 5 is cell 4 and zero means no pick. Without a pick
// the subtraction wraps to FFFFh, so has_pick has to be asked first.
std::uint16_t picked_cell(const GroundGame& game) {
    return static_cast<std::uint16_t>(peek_ds(game, kPicked, 2) - 1);
}
bool has_pick(const GroundGame& game) {
    return peek_ds(game, kPicked, 2) != 0;
}
std::uint16_t selector(const GroundGame& game) {
    return static_cast<std::uint16_t>(peek_ds(game, kSelector, 2));
}
// kNone is ruled out before the comparison, so a cell without a bulk never counts as two cells.
bool two_cells(const GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const std::uint16_t b = ci::item_bulk(game, m, s);
    return b != ci::kNone && b >= ci::kTwoCellBulk;
}
bool alive(const GroundGame& game, std::uint16_t m) {
    return ci::member_byte(game, m, ci::kHits) != 0;
}

// The marker's place is computed from the selector, 76 + 8 * 3 = 100 for entry 3. Therefore
// erase_marker must run before kSelector changes and draw_marker after it.
void draw_marker(GroundGame& game) {
    paint::Painter p = paint::begin(game, 0);
    paint::draw_layout_item(p, "FONT", 5, 76 + 8 * selector(game), 176);
    paint::commit(p);
}
void erase_marker(GroundGame& game) {
    render::fill_box(game, 76 + 8 * selector(game), 176, 9, 6, kMarkerErase);
}

// Runs the item-choosing loop over `count` rectangles at `table`.
std::uint16_t choose(GroundGame& game, std::uint16_t table, std::uint16_t count,
                     std::uint16_t initial) {
    return menu::choose_rect(game, table, kDataSegment, count, initial, 6, 8, 0, 0);
}
// Returns an index into the list, not a cell, or kNone when backed out; listed_cell turns the
// index into the cell. The list must have been made by list_pack_cells just before, since the
// number of rectangles is read from it.
std::uint16_t choose_listed(GroundGame& game, std::uint16_t initial) {
    const auto count = static_cast<std::uint16_t>(peek_ds(game, commands_party::kListCount, 2));
    return choose(game, commands_party::kListRects, count, initial);
}
std::uint16_t listed_cell(const GroundGame& game, std::uint16_t entry) {
    return static_cast<std::uint16_t>(
        peek_ds(game, static_cast<std::uint16_t>(commands_party::kListCells + 2 * entry), 2));
}

void pick(GroundGame& game, std::uint16_t m, std::uint16_t c) {
    poke_ds_word(game, kPicked, c + 1);
    item_screens::outline_cell(game, m, c, kPickedColour);
    item_screens::show_prompt(game, 0);
}
// The cell is read first because clearing kPicked loses it.
void unpick(GroundGame& game, std::uint16_t m) {
    const std::uint16_t c = picked_cell(game);
    item_screens::outline_cell(game, m, c, 0);
    item_screens::draw_cell(game, m, c);
    item_screens::show_prompt(game, 1);
    poke_ds_word(game, kPicked, 0);
}

// Moves the pick to cell t; with `repaint` the prompt line shows variant 1 again.
void move_pick(GroundGame& game, std::uint16_t m, std::uint16_t t, bool repaint) {
    const std::uint16_t s = picked_cell(game);
    // Both target words are saved before anything is written. A one-cell object changes places
    // with the content of t; a two-cell object takes t and t + 1, and what stood there goes to s
    // and s + 1. With object 12 in cells 2 and 3 and objects 5 and 6 in cells 8 and 9, a move to 8
    // leaves 12 and kBlocked there, and 5 and 6 in cells 2 and 3.
    const auto a = static_cast<std::uint16_t>(ci::cell_word(game, m, t));
    const auto b = static_cast<std::uint16_t>(ci::cell_word(game, m, t + 1));
    const bool two = two_cells(game, m, s);
    item_screens::erase_cell(game, m, s);
    ci::set_cell_word(game, m, t, static_cast<std::uint16_t>(ci::cell_word(game, m, s)));
    if (two) {
        ci::set_cell_word(game, m, t + 1, ci::kBlocked);
        ci::set_cell_word(game, m, s, a);
        ci::set_cell_word(game, m, s + 1, b);
    } else {
        ci::set_cell_word(game, m, s, a);
    }
    item_screens::draw_cell(game, m, t);
    item_screens::draw_cell(game, m, s);
    poke_ds_word(game, kPicked, 0);
    if (!repaint) return;
    item_screens::show_prompt(game, 1);  // also sets the command key of variant 1
    poke_ds_word(game, menu::kColourWord, 0);
}

// The top strip after the equipment or armour cell changed: the gauges (with `gauges`), the
// hands, then the strip onto the shown page.
void refresh_top_strip(GroundGame& game, std::uint16_t m, bool gauges) {
    render::back_buffer(game);
    if (gauges) render::redraw_gauges(game, false);
    paint::Painter p = paint::begin(game, 2);
    render::draw_member_hands(game, p, static_cast<std::uint8_t>(m));
    paint::commit(p);
    render::show_top_strip(game);
}

// Without a pick, a click picks the object under it. With one, a click on the same cell releases
// it and a click elsewhere moves it, provided that cell_accepts agrees for its size.
void pack_cell_click(GroundGame& game, std::uint16_t m, std::uint8_t key) {
    auto c = static_cast<std::uint16_t>(key - kFirstCellKey);
    // A word of -1 marks the second half of a two-cell object, so the click counts for the half
    // that holds the object: cell 5 then becomes cell 4.
    if (ci::cell_word(game, m, c) == -1 && c > 0) --c;
    if (!has_pick(game)) {
        if (ci::cell_word(game, m, c) > 0) pick(game, m, c);
    } else if (c == picked_cell(game)) {
        unpick(game, m);
    } else if (ci::cell_accepts(game, m, c, two_cells(game, m, picked_cell(game)))) {
        place_picked(game, m, c);
    }
}

// Shows the view chosen by the selector until a key comes, then restores the screen. An empty
// hand, or an empty pack for entry 7 without a pick, returns before anything is drawn or stored.
void show_detail(GroundGame& game, std::uint16_t m) {
    const std::uint16_t e = selector(game) & 7;
    std::uint16_t v = kViews[e];
    const auto before = static_cast<std::uint16_t>(peek_ds(game, kPicked, 2));
    if (e == 2 || e == 3) {
        const auto hand = static_cast<std::uint16_t>(19 + e);
        if (ci::cell_word(game, m, hand) <= 0) return;
        if (ci::slot_object(game, m, hand) != 2) v = 17;
    }
    // Entry 7 shows a pack object. Without a pick, the search takes the first occupied cell from
    // kBrowseFrom on, wrapping at the end of the pack, and lends it to kPicked for the drawing.
    // The next search starts one cell further, so repeated use steps through the pack: after cell
    // 4 it begins at cell 5.
    if (e == 7 && !has_pick(game)) {
        const auto from = static_cast<std::uint16_t>(peek_ds(game, kBrowseFrom, 2));
        std::optional<std::uint16_t> found;
        for (std::uint16_t i = 0; i < ci::kPackCells && !found; ++i) {
            const auto s = static_cast<std::uint16_t>((from + i) % ci::kPackCells);
            if (ci::cell_word(game, m, s) > 0) found = s;
        }
        if (!found) return;
        poke_ds_word(game, kBrowseFrom, (*found + 1) % ci::kPackCells);
        poke_ds_word(game, kPicked, *found + 1);
        poke_ds_word(game, kBrowsing, 1);
    }
    render::back_buffer(game);
    item_screens::draw_screen(game, m, false);
    item_screens::detail_view(game, m, e, v);
    // The view was drawn on the hidden page: the pages flip with the pointer to show it.
    offices::track_pointer(game);
    state::clear_key_byte_for_wait(game);
    offices::wait_for_key(game);
    // The lent pick is taken back before the screen is redrawn; otherwise the browsed object would
    // stay picked and the next command would act on it.
    poke_ds_word(game, kBrowsing, 0);
    poke_ds_word(game, kPicked, before);
    item_screens::draw_screen(game, m, true);
    render::front_buffer(game);
    draw_marker(game);
    offices::pointer_follow_mouse(game);
}

void open_screen(GroundGame& game, std::uint16_t m) {
    render::back_buffer(game);
    item_screens::draw_screen(game, m, true);
    render::front_buffer(game);
    draw_marker(game);
}

void close_screen(GroundGame& game, std::uint16_t m) {
    render::back_buffer(game);
    render::fill_box(game, 54, 0, 113, 193, 0);
    boot::main_screen(game, false);
    // Leaving the screen with a pick drops the object. When drop_item refuses, the object stays in
    // its cell and only the pick is lost.
    if (has_pick(game)) drop_item(game, m, picked_cell(game));
    npc_turn::redraw(game);
    boot::set_palette_entry(game);
    set_window(game, 54, 112, 24);
    poke_ds_word(game, menu::kPointerFenced, 1);
}

}  // namespace

// While the flag is set, unused slots read as 0 whatever the member's byte holds, so skill_page
// does not count them.
std::uint8_t skill_level(const GroundGame& game, std::uint16_t m, std::uint16_t i) {
    if (skills::unused_skills_flag() == 1 && skills::is_unused_slot(static_cast<std::uint8_t>(i)))
        return 0;
    return ci::member_byte(game, m, static_cast<std::uint16_t>(ci::kSkills + i));
}

// Returns 1 after the move branch and 0 after the pick branch, also when the player backed out.
// Backing out of a move keeps the pick, while backing out of a pick clears it. Choosing the picked
// cell itself as the target releases the object.
std::uint16_t pick_or_move(GroundGame& game, std::uint16_t m, bool pick_flag) {
    if (!pick_flag && has_pick(game)) {
        const std::uint16_t initial = commands_party::list_pack_cells(game, m, true);
        const std::uint16_t r = choose_listed(game, initial);
        if (r == kNone) return 1;
        const std::uint16_t t = listed_cell(game, r);
        if (t == picked_cell(game)) {
            item_screens::outline_cell(game, m, t, 0);
            item_screens::draw_cell(game, m, t);
            poke_ds_word(game, kPicked, 0);
        } else {
            move_pick(game, m, t, false);
        }
        return 1;
    }
    const std::uint16_t initial = commands_party::list_pack_cells(game, m, false);
    const std::uint16_t r = choose_listed(game, initial);
    if (r == kNone) {
        poke_ds_word(game, kPicked, 0);
        return 0;
    }
    pick(game, m, listed_cell(game, r));
    return 0;
}

void place_picked(GroundGame& game, std::uint16_t m, std::uint16_t t) {
    move_pick(game, m, t, true);
}

// Moves the object of pack cell s to where its type belongs: type 3 to the armour cell, type 4 to
// the equipment cell, others to hand h. kNone for s or h asks the player; h is ignored for types 3
// and 4.
void ready_item(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint16_t h) {
    const std::uint16_t initial = commands_party::list_pack_cells(game, m, false);
    if (s == kNone) {
        const std::uint16_t r = choose_listed(game, initial);
        if (r == kNone) return;
        s = listed_cell(game, r);
    }
    const std::uint16_t type = ci::slot_object(game, m, s);
    std::uint16_t target = 0;
    if (type == 3) {
        target = ci::kArmourCell;
    } else if (type == 4) {
        target = ci::kEquipmentCell;
    } else {
        if (h == kNone) h = choose(game, kHandRects, 2, 0);
        if (h == kNone) return;
        target = static_cast<std::uint16_t>(ci::kPrimaryHand + h);
    }
    // What the target already holds must first find room in the pack. If it finds none, the method
    // returns with both objects still in their places.
    if (const std::int16_t held = ci::cell_word(game, m, target); held > 0) {
        const std::uint16_t put = ci::stow_item(game, m, static_cast<std::uint16_t>(held));
        if (put == ci::kNone) return;
        item_screens::draw_cell(game, m, put);
        item_screens::erase_cell(game, m, target);
        ci::set_cell_word(game, m, target, 0);
    }
    item_screens::erase_cell(game, m, s);
    // The second half is released while s still holds the object, because two_cells goes by that
    // object. The target takes only one word, whatever the bulk.
    if (two_cells(game, m, s)) ci::set_cell_word(game, m, s + 1, 0);
    ci::set_cell_word(game, m, target, static_cast<std::uint16_t>(ci::cell_word(game, m, s)));
    ci::set_cell_word(game, m, s, 0);
    item_screens::draw_cell(game, m, target);
    const bool firearm = ci::slot_object(game, m, target) == 2;
    if (target == ci::kSecondHand) item_screens::show_prompt(game, firearm ? 5 : 4);
    if (target == ci::kPrimaryHand) item_screens::show_prompt(game, firearm ? 3 : 2);
    if (target == ci::kEquipmentCell || target == ci::kArmourCell)
        refresh_top_strip(game, m, target == ci::kEquipmentCell);
    // Cell s is empty now, so a pick on it would point at nothing; a pick on another cell stays.
    if (has_pick(game) && s == picked_cell(game)) {
        item_screens::show_prompt(game, 1);
        poke_ds_word(game, kPicked, 0);
    }
}

// Puts a worn or held object back into the pack. j counts from the equipment cell: 0 equipment, 1
// armour, 2 primary hand, 3 second hand. With an empty cell or no room in the pack nothing
// changes.
void unready_item(GroundGame& game, std::uint16_t m, std::uint16_t j) {
    if (j == kNone) j = choose(game, kEquipmentRects, 4, 0);
    if (j == kNone || j > 3) return;
    const auto cell = static_cast<std::uint16_t>(ci::kEquipmentCell + j);
    const std::int16_t held = ci::cell_word(game, m, cell);
    if (held <= 0) return;
    const std::uint16_t put = ci::stow_item(game, m, static_cast<std::uint16_t>(held));
    if (put == ci::kNone) return;
    item_screens::draw_cell(game, m, put);
    item_screens::erase_cell(game, m, cell);
    ci::set_cell_word(game, m, cell, 0);
    if (j == 0 || j == 1) refresh_top_strip(game, m, j == 0);
    if (j == 2) item_screens::show_prompt(game, 2);
    if (j == 3) item_screens::show_prompt(game, 4);
}

// Passes the picked object from m to n. While the party is broken up, or when n has no fitting
// free cell, the object stays with m. The pick is released in all these cases, since the caller
// goes on to show n. Drawing is left to the caller.
void give_item(GroundGame& game, std::uint16_t m, std::uint16_t n) {
    if (peek_ds(game, ci::kBroken, 2) == 0) {
        const std::uint16_t c = picked_cell(game);
        const std::uint16_t f = ci::find_free_cell(game, n, ci::item_bulk(game, m, c), true, c);
        if (f != ci::kNone) {
            const bool two = two_cells(game, m, c);
            ci::set_cell_word(game, n, f, static_cast<std::uint16_t>(ci::cell_word(game, m, c)));
            if (two) {
                ci::set_cell_word(game, n, f + 1, ci::kBlocked);
                ci::set_cell_word(game, m, c + 1, 0);
            }
            ci::set_cell_word(game, m, c, 0);
        }
    }
    poke_ds_word(game, kPicked, 0);
}

// Paging back goes straight to the first skill rather than one page up. Paging forward does
// nothing once kSkillEnd is 1, which is why going back clears it.
void skill_page(GroundGame& game, std::uint16_t m, bool back) {
    if (back) {
        if (peek_ds(game, kSkillStart, 2) == 0) return;
        poke_ds_word(game, kSkillStart, 0);
        render::back_buffer(game);
        item_screens::draw_screen(game, m, true);
        poke_ds_word(game, kSkillEnd, 0);
        return;
    }
    if (peek_ds(game, kSkillEnd, 2) == 1) return;
    auto i = static_cast<std::uint16_t>(peek_ds(game, kSkillStart, 2));
    if (i > 80) return;
    if (i < 80) {
        unsigned counted = 0;
        // Moves the start past the next 21 skills with a level above zero. If only even slots have
        // one, the 21st is slot 40 and the new start is 41. With fewer than 21 left, the start
        // ends at 80.
        while (i <= 79 && counted < 21) {
            if (skill_level(game, m, i) != 0) ++counted;
            ++i;
        }
        poke_ds_word(game, kSkillStart, i);
    }
    render::back_buffer(game);
    item_screens::draw_screen(game, m, true);
    render::front_buffer(game);
}

// A dead member returns before any shared state is touched. Otherwise the skill page starts from
// the top, and the window cells and pointer fence set here are changed again by close_screen.
void run_screen(GroundGame& game, std::uint16_t m) {
    if (!alive(game, m)) return;
    if (game.mode != kModeHeadless) game.mode = kRecordKind;
    offices::cursor_hide(game);
    poke_ds_word(game, kSkillStart, 0);
    poke_ds_word(game, kSkillEnd, 0);
    poke_ds_word(game, menu::kPointerFenced, 0);
    poke_ds_byte(game, kCommandKey, kP);
    set_window(game, 53, 147, 40);
    open_screen(game, m);

    for (;;) {
        render::front_buffer(game);
        prompts::offer_party_menu(game, m);
        std::uint8_t key = offices::wait_for_key(game);
        if (key == kClickKey) {
            // click_button works through the key byte: it finds the click code there and may
            // replace it with the code of a button. If the click code is still there, no button
            // was hit and the loop waits again.
            poke_ds_byte(game, state::kKeyByte, kClickKey);
            menu::click_button(game, kButtons, kButtonCount);
            key = static_cast<std::uint8_t>(peek_ds(game, state::kKeyByte, 1));
            poke_ds_byte(game, state::kKeyByte, 0);
            if (key == kClickKey) continue;
        }
        if (key == kEsc) break;
        // Scan codes 2 to 9 are the digit keys 1 to 8 and give selectors 0 to 7.
        if (key >= 0x02 && key <= 0x09) {
            if (key - 2 != selector(game)) {
                erase_marker(game);
                poke_ds_word(game, kSelector, key - 2);
                draw_marker(game);
            }
        } else if (key == kUp || key == kDown) {
            erase_marker(game);
            const std::uint16_t s = selector(game);
            poke_ds_word(game, kSelector, key == kUp ? (s == 0 ? 7 : s - 1) : (s >= 7 ? 0 : s + 1));
            draw_marker(game);
        } else if (key == kPgUp || key == kPgDn) {
            skill_page(game, m, key == kPgUp);
            draw_marker(game);
        } else if (key == kEnter || key == kV) {
            show_detail(game, m);
        } else if (key == kP) {
            // The old pick is released first, because pick would overwrite kPicked and leave the
            // old outline on the screen.
            if (has_pick(game)) unpick(game, m);
            pick_or_move(game, m, true);
        } else if (key == kM) {
            // Without this test pick_or_move would fall through to picking a new object.
            if (has_pick(game)) pick_or_move(game, m, false);
        } else if (key == kU) {
            ready_item(game, m, kNone, kNone);
        } else if (key == kQ) {
            unready_item(game, m, kNone);
        } else if (key >= kF7 && key <= kF10) {
            // With a pick the four keys alternate between the hands, so F9 gives h = 0, the
            // primary hand. Without one they name the cell to clear, so F9 gives j = 2, again the
            // primary hand.
            if (has_pick(game))
                ready_item(game, m, picked_cell(game), (key - kF7) % 2);
            else
                unready_item(game, m, key - kF7);
        } else if (key == kO) {
            walk::run_party_order(game, 0);
            offices::cursor_hide(game);
        } else if (key >= kF1 && key <= kF5) {
            const auto n = static_cast<std::uint16_t>(key - kF1);
            if (!alive(game, n)) continue;
            // The key of the member already shown closes the screen; a living other member's key
            // switches to him, and a pick goes along through give_item.
            if (n == m) break;
            if (has_pick(game)) give_item(game, m, n);
            poke_ds_word(game, kSkillStart, 0);
            poke_ds_word(game, kSkillEnd, 0);
            render::back_buffer(game);
            item_screens::draw_screen(game, n, true);
            render::front_buffer(game);
            draw_marker(game);
            // From here on m is the member shown, so later commands and the drop in close_screen
            // apply to him.
            m = n;
        } else if (key >= kFirstCellKey && key <= kLastCellKey) {
            pack_cell_click(game, m, key);
        }
    }
    close_screen(game, m);
}

}  // namespace ks1::inventory
