/*
 * Shows a menu record held in the game's memory, lets the player choose an item and carries out
 * the choice. present_menu reads and draws the record, passes the boxes to menu_loop, then enters
 * a sub-menu, calls the handler or returns the item's index; a kNone from a sub-menu or handler
 * brings the same menu up again. menu_loop knows only boxes and hot keys, so choose_rect can use
 * it without a record. Keys and clicks both arrive through the key byte in the data segment, which
 * the loop watches while polling and clears once a choice is made.
 */
#include "ks1/ground/menus/ground_menu.h"
#include "engine/io/host_notes.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "engine/present/prim.h"
#include "ks1/display/menu.h"
#include "ks1/display/pages.h"
#include "ks1/display/pointer.h"
#include "ks1/display/text.h"
#include "ks1/ground/commands_talk.h"
#include "ks1/ground/items/commands.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/ground/walk/ds_words.h"

namespace ks1::menu {

namespace {

using menus::ItemRect;
using state::FarPtr;

// Menu record layout.
constexpr std::uint16_t kHotKeys = 24;
constexpr std::uint16_t kHeader = 28;
constexpr std::uint16_t kCount = 32;
constexpr std::uint16_t kColours = 33;
constexpr std::uint16_t kSubmenus = 39;
constexpr std::uint16_t kActions = 63;
// Bounds every array of the record: six far pointers fill bytes 0 to 23, six colours 33 to 38, six
// sub-menu pointers 39 to 62 and six action words 63 to 74. A larger value would make the arrays
// run into each other.
constexpr std::uint8_t kMaxItems = 6;

constexpr std::uint16_t kRectBytes = 8;
// The outline flips once the clock is past the deadline: set at tick 100, the deadline is 109 and
// the flip comes at tick 110 or later.
constexpr std::uint16_t kBlinkTicks = 9;

// Scan codes the loop reads.
constexpr std::uint8_t kEsc = 0x01;
constexpr std::uint8_t kTKey = 0x14;
constexpr std::uint8_t kEnter = 0x1C;
constexpr std::uint8_t kF1 = 0x3B;
constexpr std::uint8_t kUp = 0x48;
constexpr std::uint8_t kLeft = 0x4B;
constexpr std::uint8_t kRight = 0x4D;
constexpr std::uint8_t kDown = 0x50;
constexpr std::uint8_t kClick = 0x6E;
constexpr std::uint8_t kTChar = 'T';

constexpr std::string_view kNotImplemented = "Not Implemented";

using walk::ds_words::u16;

// Reads the offset word first and the segment word two bytes on; both addresses wrap within the 64
// KB segment.
FarPtr far_at(const GroundGame& game, FarPtr base, std::uint16_t at) {
    return {u16(state::peek(game, base.segment, u16(base.offset + at), 2)),
            u16(state::peek(game, base.segment, u16(base.offset + at + 2), 2))};
}

// 0:0 marks an absent hot-key string or sub-menu in a record.
bool is_null(FarPtr p) {
    return p.offset == 0 && p.segment == 0;
}

std::uint8_t key_byte(const GroundGame& game) {
    return static_cast<std::uint8_t>(state::peek_ds(game, state::kKeyByte, 1));
}

// The zero-terminated string at the far pointer, read at most to the end of its segment.
Bytes read_string(const GroundGame& game, FarPtr p) {
    return state::read_c_string(game, p, 0, 0x10000u - p.offset);
}

// Box coordinates are signed words, and the table address wraps at 16 bits like the other reads
// here.
std::vector<ItemRect> read_rects(const GroundGame& game, FarPtr table, std::uint32_t count) {
    std::vector<ItemRect> rects;
    rects.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const auto at = u16(table.offset + kRectBytes * i);
        const auto word = [&](std::uint16_t k) {
            return static_cast<std::int16_t>(state::peek(game, table.segment, u16(at + k), 2));
        };
        rects.push_back({word(0), word(2), word(4), word(6)});
    }
    return rects;
}

// No value means there is no hot-key string at all; a string without characters still gives a
// value. menu_loop treats the two differently for the T key.
std::optional<Bytes> read_hot_keys(const GroundGame& game, FarPtr keys) {
    if (is_null(keys)) return std::nullopt;
    return read_string(game, keys);
}

// The button records of the rectangles, each one traced 9-byte write, and the 0 byte after.
void publish_buttons(GroundGame& game, std::span<const ItemRect> rects) {
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const ItemRect& r = rects[i];
        std::array<std::uint8_t, 9> record{};
        const std::array<std::int16_t, 4> words{r.row, r.col, r.height, r.width};
        for (std::size_t k = 0; k < words.size(); ++k) {
            // Low byte first, the order in which click_button reads the words back: 0x0123 is
            // stored as 23h, 01h.
            record[2 * k] = static_cast<std::uint8_t>(words[k]);
            record[2 * k + 1] =
                static_cast<std::uint8_t>(static_cast<std::uint16_t>(words[k]) >> 8);
        }
        // The button's key is its index plus one, because key 0 ends the table for click_button.
        // menu_loop subtracts the one again.
        record[8] = static_cast<std::uint8_t>(i + 1);
        state::write_bytes(game, kDataSegment, u16(kMenuButtons + 9 * i), record);
    }
    state::poke_ds_byte(game, u16(kMenuButtons + 9 * rects.size()), 0);
}

// The loop's blinking outline of the current item.
struct Outline {
    GroundGame& game;
    // A view only: the boxes must outlive the menu loop.
    std::span<const ItemRect> rects;
    std::uint8_t base;
    std::uint8_t erase;
    std::uint32_t deadline = 0;
    bool visible = true;

    void draw(std::size_t item, std::uint8_t colour) {
        outline_menu_item(game, rects[item], colour);
    }
    // Drawn afresh in the base colour: the blink starts over.
    void restart(std::size_t item) {
        draw(item, base);
        deadline = state::get_ticks(game) + kBlinkTicks;
        visible = true;
    }
    // Erased when it shows, before the loop leaves the item.
    void leave(std::size_t item) {
        // The flag stays as it is; the callers either restart on another item or end the loop.
        if (visible) draw(item, erase);
    }
    void blink(std::size_t item) {
        offices::cursor_hide(game);
        render::front_buffer(game);
        // The clock is read before drawing, so the time the drawing takes does not lengthen the
        // blink.
        const std::uint32_t t = state::get_ticks(game);
        draw(item, visible ? erase : base);
        deadline = t + kBlinkTicks;
        visible = !visible;
        offices::cursor_show(game);
    }
};

// Polls until a key or a click arrives, blinking the outline as the clock passes its deadline.
std::uint8_t wait_for_input(GroundGame& game, Outline& outline, std::size_t cur, PollStep poll) {
    // The loop below ends at the first non-zero key byte, so a key left from earlier must not
    // still be there.
    state::clear_key_byte_for_wait(game);
    offices::cursor_show(game);
    while (key_byte(game) == 0) {
        // The wait depends on the poll step to bring in input; a step that never leads to a key
        // byte would keep the loop running.
        poll(game);
        if (state::get_ticks(game) > outline.deadline) outline.blink(cur);
    }
    offices::cursor_hide(game);
    render::front_buffer(game);
    return key_byte(game);
}

// The index of the hot key that scan code k produces; nothing when it is none of them.
std::optional<std::uint16_t> hot_key_index(const GroundGame& game, const Bytes& keys,
                                           std::uint8_t k) {
    // The table at kKeyChars turns the scan code into a character, and 0 there means the key has
    // none.
    const auto c = static_cast<std::uint8_t>(state::peek_ds(game, u16(state::kKeyChars + k), 1));
    if (keys.empty() || c == 0) return std::nullopt;
    const auto it = std::ranges::find(keys, c);
    if (it == keys.end()) return std::nullopt;
    // The position in the string is the item index: with the keys "ABC", the character B gives 1.
    // The first match wins when a character occurs twice.
    return u16(static_cast<std::size_t>(it - keys.begin()));
}

// The message routine takes a segment and offset, so the text is first copied into a segment of
// its own: 15 characters and a closing zero, 16 bytes.
void show_not_implemented(GroundGame& game) {
    state::alloc_segment(game, render::kHostTextSegment, kNotImplemented.size() + 1);
    const auto* text = reinterpret_cast<const std::uint8_t*>(kNotImplemented.data());
    state::write_bytes(game, render::kHostTextSegment, 0, ByteView(text, kNotImplemented.size()));
    state::poke(game, render::kHostTextSegment, u16(kNotImplemented.size()), 0, 1);
    render::show_far_message(game, 0, render::kHostTextSegment);
}

void offer_record(GroundGame& game, FarPtr at, const MenuRecord& menu, std::uint16_t initial,
                  std::span<const ItemRect> rects) {
    // Offers the whole record, with its item captions and boxes. It runs before menu_loop, which
    // makes the same check but can offer only the boxes.
    if (!lists::decision_due(game)) return;
    prompts::raise(game, menus::offer_menu(game, at, menu.items, static_cast<std::int16_t>(initial),
                                           rects, rects.size()));
}

}  // namespace

std::optional<MenuRecord> read_menu(const GroundGame& game, std::uint16_t offset,
                                    std::uint16_t segment) {
    const FarPtr base{offset, segment};
    const auto byte = [&](std::uint16_t at) {
        return static_cast<std::uint8_t>(state::peek(game, segment, u16(offset + at), 1));
    };
    MenuRecord m;
    m.count = byte(kCount);
    // Checked before any array is read, since a seventh entry would come from the bytes of the
    // next array.
    if (m.count < 1 || m.count > kMaxItems) return std::nullopt;
    m.hot_keys = far_at(game, base, kHotKeys);
    m.header = far_at(game, base, kHeader);
    for (std::uint16_t i = 0; i < m.count; ++i) {
        m.items.push_back(far_at(game, base, u16(4 * i)));
        m.colours.push_back(byte(u16(kColours + i)));
        m.submenus.push_back(far_at(game, base, u16(kSubmenus + 4 * i)));
        m.actions.push_back(u16(state::peek(game, segment, u16(offset + kActions + 2 * i), 2)));
    }
    return m;
}

// The draw routine is entered before the pointer is taken off and the area copied, and the frame
// is captured last so that it holds the finished menu.
void show_menu(GroundGame& game, FarPtr menu) {
    render::draw_menu(game, menu);
    state::enter_draw(game, "present_menu");
    offices::restore_under_pointer(game);
    render::show_back_rect(game, 141, 24, 59, 16);
    state::capture_frame(game, "present_menu");
}

std::uint16_t present_menu(GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                           std::uint16_t depth, std::uint16_t initial, const MenuHandler& handler) {
    // Stops a chain of sub-menus that leads back to itself: a menu at depth 15 may ask for one at
    // depth 16, which returns kNone at once.
    if (depth > kMaxDepth) return kNone;
    std::optional<MenuRecord> menu = read_menu(game, offset, segment);
    if (!menu) return kNone;
    const FarPtr at{offset, segment};
    // Only the outermost menu dismisses the message box; sub-menus run inside the same session.
    if (depth == 0) render::dismiss_message(game, true);
    show_menu(game, at);
    offices::cursor_hide(game);
    // The boxes come from a fixed table in the data segment, not from the record, and are read
    // after the menu has been shown.
    std::vector<ItemRect> rects = read_rects(game, {kMenuRects, kDataSegment}, menu->count);
    std::optional<Bytes> keys = read_hot_keys(game, menu->hot_keys);

    bool cancelled = false;
    std::uint16_t result = kNone;
    for (;;) {
        offer_record(game, at, *menu, initial, rects);
        const std::uint16_t r =
            menu_loop(game, rects, initial, kMenuOutline, kMenuErase, keys, state::poll_input);
        // The last item is the leave item, so with four items 0 to 2 go on and 3 cancels. The
        // comparison also catches a hot-key index beyond the items, and the high bit catches
        // kNone.
        if ((r & 0x8000) != 0 || r >= menu->count - 1) {
            cancelled = true;
            break;
        }
        std::uint16_t s = kNone;
        if (const FarPtr sub = menu->submenus[r]; !is_null(sub)) {
            // A cancelled sub-menu returns kNone, so the player lands back in this menu. Any other
            // value passes up through all levels and closes them.
            s = present_menu(game, sub.offset, sub.segment, u16(depth + 1), 0, handler);
        } else if (menu->actions[r] == 0) {
            // With neither a sub-menu nor an action, the index itself is the answer.
            result = r;
            break;
        } else {
            s = handler(game, menu->actions[r], r);
        }
        // Zero counts as a result too; only kNone keeps the menu open.
        if (s != kNone) {
            result = s;
            break;
        }
        // An action may have changed the record: read it again before showing it.
        menu = read_menu(game, offset, segment);
        if (!menu) {
            cancelled = true;
            break;
        }
        show_menu(game, at);
        // Boxes and hot keys are refreshed together with the record, so that the next round does
        // not mix old boxes with a new item count.
        rects = read_rects(game, {kMenuRects, kDataSegment}, menu->count);
        keys = read_hot_keys(game, menu->hot_keys);
    }
    // Sub-menus leave the screen to their parent, which redraws itself or returns; only the
    // outermost level puts the main menu back.
    if (depth == 0) {
        if (cancelled) render::dismiss_message(game, true);
        show_menu(game, {render::kMainMenu, kDataSegment});
    }
    return cancelled ? kNone : result;
}

std::uint16_t menu_loop(GroundGame& game, std::span<const ItemRect> all, std::uint16_t initial,
                        std::uint8_t outline_colour, std::uint8_t erase,
                        const std::optional<Bytes>& hot_keys, PollStep poll) {
    if (all.empty()) return kNone;
    // A button's key is the index plus one in a single byte, so 255 boxes are the most that can be
    // told apart.
    const std::span<const ItemRect> rects = all.first(std::min<std::size_t>(all.size(), 255));
    const std::size_t n = rects.size();
    // A starting index outside the boxes falls back to the first one.
    std::size_t cur = initial < n && (initial & 0x8000) == 0 ? initial : 0;
    const std::uint8_t base =
        state::peek_ds(game, boot::kPaletteLock, 2) == 2 ? std::uint8_t{0} : outline_colour;
    offices::cursor_hide(game);
    // T acts like Enter only when there is a hot-key string and T is not one of its characters;
    // otherwise it goes through the hot-key lookup or is ignored.
    const bool t_chooses = hot_keys && std::ranges::find(*hot_keys, kTChar) == hot_keys->end();
    // The records must be in place before the wait, because click_button finds the clicked item in
    // them.
    publish_buttons(game, rects);
    render::front_buffer(game);

    Outline outline{game, rects, base, erase};
    outline.draw(cur, base);
    if (lists::decision_due(game))
        prompts::raise(game, menus::menu_prompt(rects, n, static_cast<std::int16_t>(cur)));
    // Set after the prompt has been raised, so the first blink is timed from the start of the
    // wait.
    outline.deadline = state::get_ticks(game) + kBlinkTicks;

    std::uint16_t result = kNone;
    for (;;) {
        const std::uint8_t k = wait_for_input(game, outline, cur, poll);
        if (k == kClick) {
            click_button(game, kMenuButtons, u16(n));
            // A click outside the boxes leaves the key byte unchanged, and the wait goes on.
            if (key_byte(game) == kClick) continue;
            // On a hit the key byte holds the button's key, so key 1 becomes index 0.
            result = u16(key_byte(game) - 1u);
            outline.leave(cur);
            state::poke_ds_byte(game, state::kKeyByte, 0);
            state::poke_ds_byte(game, offices::kClickLatch, 0);
            break;
        }
        if (k == kEnter || (k == kTKey && t_chooses)) {
            result = u16(cur);
        } else if (k == kUp || k == kLeft || k == kRight || k == kDown) {
            outline.leave(cur);
            // Wraps at both ends: with four items, Up from 0 gives (0 + 4 - 1) % 4 = 3 and Down
            // from 3 gives 0. Adding n first keeps the unsigned value from going below zero.
            cur = (k == kUp || k == kLeft) ? (cur + n - 1) % n : (cur + 1) % n;
            outline.restart(cur);
            continue;
        } else if (k >= kF1 && k - kF1 < static_cast<int>(std::min<std::size_t>(n, 10))) {
            result = u16(k - kF1);
        } else if (hot_keys && k != kEsc) {
            const std::optional<std::uint16_t> index = hot_key_index(game, *hot_keys, k);
            // A key that matches nothing leaves the outline and its blink as they are.
            if (!index) continue;
            result = *index;
        } else if (k == kEsc) {
            result = kNone;
        } else {
            continue;
        }
        outline.leave(cur);
        break;
    }
    render::back_buffer(game);
    // Cleared so that the key that ended this loop is not taken as input by whatever reads the key
    // byte next.
    state::poke_ds_byte(game, state::kKeyByte, 0);
    return result;
}

std::uint16_t choose_rect(GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                          std::uint16_t count, std::uint16_t initial, std::uint8_t outline,
                          std::uint8_t erase, std::uint16_t keys_offset,
                          std::uint16_t keys_segment) {
    // Capped at the number menu_loop can handle, so no boxes are read that it would drop. A count
    // of 0 gives no boxes and the result kNone.
    const std::vector<ItemRect> rects =
        read_rects(game, {offset, segment}, std::min<std::uint32_t>(count, 255));
    const std::optional<Bytes> keys = read_hot_keys(game, {keys_offset, keys_segment});
    return menu_loop(game, rects, initial, outline, erase, keys, state::poll_input);
}

void outline_menu_item(GroundGame& game, const ItemRect& r, std::uint8_t colour) {
    state::enter_draw(game, "outline_menu_item");
    // The frame's rows run one short of the box's height, its columns one past its width.
    const std::int32_t top = r.row;
    const std::int32_t left = r.col;
    // A box at row 10 and column 20, 12 high and 30 wide, gets a frame from row 10 to 21 and
    // column 20 to 50.
    const std::int32_t bottom = top + r.height - 1;
    const std::int32_t right = left + r.width;
    const auto mode = static_cast<std::uint8_t>(state::peek_ds(game, kWriteMode, 1));
    engine::prim::draw_frame(game.screen, 1, page_of_cell(game, kDrawPage), top, left, bottom,
                             right, colour, mode);
    // The colour cell keeps the outline's colour after the call.
    state::poke_ds_byte(game, kColour, colour);
    render::end_draw_present(game, "outline_menu_item");
}

// The return value steers present_menu: kNone shows the menu again, anything else closes it and
// becomes its result.
std::uint16_t run_menu_action(GroundActions /*data*/, GroundGame& game, std::uint16_t code,
                              std::uint16_t item) {
    switch (code) {
        case kActionTake:
            return commands_items::take_item(game);
        case kActionUse:
            return commands_items::use_item(game);
        case kActionRaiseBribe:
        case kActionLowerBribe:
        case kActionBribe:
            // One routine serves all three codes and receives the code to tell them apart.
            return commands_talk::bribe(game, code);
        case kActionNotImplemented:
            show_not_implemented(game);
            // Not kNone, so the menu closes after the message.
            return 0;
        case kActionPickItem:
            // The index travels through this cell, while the returned 1 only says that an item was
            // picked.
            state::poke_ds_word(game, kChosenItem, item);
            return 1;
        default:
            engine::report_fault(game.host.get(),
                                 fmt::format("ground menu: no action for menu code {:04X}", code));
            return kNone;
    }
}

// The handler captures nothing, so it may be copied and kept beyond any one menu.
MenuHandler ground_handler() {
    return [](GroundGame& game, std::uint16_t code, std::uint16_t item) {
        return run_menu_action(GroundActions{}, game, code, item);
    };
}

}  // namespace ks1::menu
