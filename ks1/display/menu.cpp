/*
 * Turns mouse and keyboard input into the answers the menus wait for, with cells of the image's
 * data segment as shared state. feed_scan_code puts a scan code into the key byte, and wait_key
 * polls until that byte is nonzero. A click arrives there as code 0x6E; wait_key then either reads
 * the pointer row for a list or has click_button replace the code with the key of the button hit.
 * What remains goes through translate_scan_code, where a value of 0 keeps the wait going.
 */
#include "ks1/display/menu.h"

#include <algorithm>

#include "ks1/display/pointer.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::menu {

namespace {

constexpr std::uint32_t kButtonBytes = 9;
constexpr std::uint8_t kClickScan = 0x6E;
constexpr std::uint8_t kSpaceScan = 0x39;
// Replaces the click code after a click that hit no button, so the wait goes on with an ordinary
// scan code.
constexpr std::uint8_t kMissScan = 0x2C;
constexpr std::uint8_t kCtrlScan = 0x1D;
constexpr std::uint8_t kScrollLockScan = 0x46;
constexpr std::uint8_t kFirstRelease = 0x81;

std::uint8_t key_byte(const Machine& game) {
    return static_cast<std::uint8_t>(state::peek_ds(game, dseg::kKeyByte, 1));
}

// Polls with the drawn pointer shown until a key or a click arrives.
void poll_until_key(Machine& game) {
    offices::cursor_show(game);
    while (key_byte(game) == 0) state::poll_machine_input(game);
    offices::cursor_hide(game);
}

}  // namespace

PointerPos take_pointer(Machine& game, bool move_host) {
    const engine::PointerState p = game.host->pointer();
    PointerPos pos{p.y, p.x};
    state::poke_ds_word(game, kPointerButtons, p.buttons);
    if (state::peek(game, kDataSegment, kPointerFenced, 2) != 0 && pos.x <= 192 && pos.y >= 47) {
        // The cell still holds the previous row here, which tells the side the pointer came from.
        // Moving to x 100, y 60 from row 40 stops it at row 46; from row 120 it is put at column
        // 193 instead. Storing the new row before this test would lose that.
        if (static_cast<std::int16_t>(state::peek(game, kDataSegment, kPointerY, 2)) < 47)
            pos.y = 46;
        else
            pos.x = 193;
        if (move_host) game.host->set_pointer(pos.x, pos.y);
    }
    state::poke_ds_word(game, kPointerY, static_cast<std::uint16_t>(pos.y));
    state::poke_ds_word(game, kPointerX, static_cast<std::uint16_t>(pos.x));
    return pos;
}

void read_mouse(Machine& game) {
    take_pointer(game, true);
}

void click_button(Machine& game, std::uint16_t table, std::uint16_t limit) {
    auto word = [&](std::uint32_t at) {
        return static_cast<std::int16_t>(state::peek_ds(game, static_cast<std::uint16_t>(at), 2));
    };
    // The poll leaves the click's row in DS:7008 and its column in DS:700A; a record holds
    // row, column, height and width.
    const std::int32_t row = word(dseg::kMouseRow);
    const std::int32_t col = word(dseg::kMouseCol);
    const std::uint32_t count = std::min<std::uint32_t>(limit, kButtonLimit);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = table + i * kButtonBytes;
        const auto key =
            static_cast<std::uint8_t>(state::peek_ds(game, static_cast<std::uint16_t>(at + 8), 1));
        if (key == 0) return;
        const std::int32_t top = word(at), left = word(at + 2), height = word(at + 4);
        const std::int32_t width = word(at + 6);
        // The ranges are half open: top 10 and height 5 take rows 10 to 14. On a miss the key byte
        // stays as it was, which is how wait_key notices it.
        if (top <= row && row < top + height && left <= col && col < left + width) {
            state::poke_ds_byte(game, offices::kClickLatch, 1);
            state::poke_ds_byte(game, dseg::kKeyByte, key);
            state::poke_ds_word(game, dseg::kMouseBits, 0);
            game.mouse_seen = false;
            return;
        }
    }
}

// Cursor up, 72, gives 1 without a look at the table. Scan codes without a case give the byte at
// kKeyChars plus the code, so the image decides which of them count.
std::uint16_t translate_scan_code(const Machine& game, std::uint8_t scan) {
    switch (scan) {
        case 1:
            return 27;
        case 14:
            return 14;
        case 28:
            return 13;
        case 71:
            return 7;
        case 72:
            return 1;
        case 73:
            return 5;
        case 74:
            return 45;
        case 75:
            return 3;
        case 77:
            return 4;
        case 78:
            return 43;
        case 79:
            return 8;
        case 80:
            return 2;
        case 81:
            return 6;
        case 70:
        case 76:
            return 0;
        default:
            return static_cast<std::uint16_t>(
                state::peek_ds(game, static_cast<std::uint16_t>(dseg::kKeyChars + scan), 1));
    }
}

void feed_scan_code(Machine& game, std::uint8_t scan) {
    state::poke_ds_byte(game, dseg::kRawKey, scan);
    game.key_toggle ^= 0x10;
    state::poke_ds_byte(game, dseg::kKeyToggle, game.key_toggle);
    if (scan == kCtrlScan || scan == kScrollLockScan) return;
    if (scan >= kFirstRelease) {
        // The key byte is tested, not the released code, so releasing another key also clears a
        // held cursor key. A code such as 0x1E is below the floor and stays for the wait to take
        // even after its key is up.
        if ((key_byte(game) & 0x7F) >= kHeldKeyFloor) state::poke_ds_byte(game, dseg::kKeyByte, 0);
        return;
    }
    state::poke_ds_byte(game, dseg::kKeyByte, scan);
}

std::uint16_t wait_key(Machine& game) {
    // Continue is the space bar where the key table gives it a character, else Enter, which the
    // wait takes whatever the table holds.
    const std::uint16_t continue_key = translate_scan_code(game, kSpaceScan) != 0 ? 0x20 : 0x0D;
    state::raise_key_prompt(game, "161EE", continue_key);
    state::clear_key_for_wait(game);
    state::poke_ds_word(game, kListRow, 0xFFFF);
    for (;;) {
        poll_until_key(game);
        std::uint8_t scan = key_byte(game);
        if (scan == kClickScan) {
            if (state::peek_ds(game, kListMode, 1) != 0) {
                read_mouse(game);
                const auto y = static_cast<std::int16_t>(state::peek_ds(game, kPointerY, 2));
                // Rows below 10 answer 5 and rows above 190 answer 6, the values
                // translate_scan_code gives for Page Up and Page Down.
                if (y < 10) return 5;
                if (y > 190) return 6;
                state::poke_ds_word(game, kListRow, static_cast<std::uint16_t>(y));
                return kListClick;
            }
            const bool other = state::peek_ds(game, kButtonSet, 1) != 0;
            click_button(game, other ? kButtonsOther : kButtonsMain, kButtonLimit);
            if (key_byte(game) == kClickScan) state::poke_ds_byte(game, dseg::kKeyByte, kMissScan);
            scan = key_byte(game);
            // With this table the button's key is itself the answer, untranslated, and a miss
            // returns 0x2C.
            if (other) {
                state::poke_ds_byte(game, dseg::kKeyByte, 0);
                return scan;
            }
        }
        const std::uint16_t value = translate_scan_code(game, scan);
        if (value != 0) {
            state::poke_ds_byte(game, dseg::kKeyByte, 0);
            return value;
        }
        if (game.host->agent_driven()) {
            // A key the wait does not take is dropped and the wait asked for again: an agent
            // answers each decision once, so the key byte would hold that key for ever.
            state::poke_ds_byte(game, dseg::kKeyByte, 0);
            state::raise_key_prompt(game, "161EE", continue_key);
        }
        // Outside agent play the unused key stays in the key byte, so poll_until_key returns at
        // once and this poll is what lets new input replace it.
        state::poll_machine_input(game);
    }
}

}  // namespace ks1::menu
