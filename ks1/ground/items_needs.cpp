/*
 * Gives the item commands a menu driven by keys alone and the address of the map cell ahead of the
 * party. present_menu reads its record from game memory, calls itself for sub-menus and hands
 * action codes to a handler such as run_menu_action. FFFFh means no choice at every level, so a
 * cancelled sub-menu or action leads back to the menu above it.
 */
#include "ks1/ground/items_needs.h"

#include <algorithm>

#include "ks1/ground/items/commands.h"
#include "ks1/ground/state_host.h"
#include "ks1/ground/walk/objects.h"

namespace ks1::menu {

namespace {

constexpr std::uint8_t kEsc = 0x01;
constexpr std::uint8_t kEnter = 0x1C;
constexpr std::uint8_t kF1 = 0x3B;

std::uint8_t next_key(GroundGame& game) {
    // Clearing the byte first discards a key pressed earlier; the loop then polls until a new one
    // arrives.
    state::poke_ds_byte(game, state::kKeyByte, 0);
    while (state::peek_ds(game, state::kKeyByte, 1) == 0) state::poll_input(game);
    const auto key = static_cast<std::uint8_t>(state::peek_ds(game, state::kKeyByte, 1));
    state::poke_ds_byte(game, state::kKeyByte, 0);
    return key;
}

}  // namespace

std::uint16_t present_menu(GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                           std::uint16_t depth, std::uint16_t initial, const MenuHandler& handler) {
    auto at = [&](std::uint16_t by, unsigned width) {
        return state::peek(game, segment, static_cast<std::uint16_t>(offset + by), width);
    };
    const std::uint32_t n = at(32, 1);
    if (depth > 15 || n < 1 || n > 6) return 0xFFFF;
    for (;;) {
        const std::uint8_t key = next_key(game);
        std::uint32_t r = 0;
        if (key == kEsc) return 0xFFFF;
        if (key == kEnter)
            r = initial;
        else if (key >= kF1 && std::uint32_t{key} - kF1 < std::min<std::uint32_t>(n, 10))
            r = key - kF1;
        else
            continue;
        // The count includes the leave item: with n = 4, F1 to F3 choose and F4 leaves.
        if (r >= n - 1) return 0xFFFF;
        // Sub-menu pointers take 4 bytes per item from 39 and action codes 2 bytes from 63, so six
        // pointers exactly fill the gap. Item 2 has its pointer at 47 and its code at 67.
        const auto sub_offset = static_cast<std::uint16_t>(at(39 + 4 * r, 2));
        const auto sub_segment = static_cast<std::uint16_t>(at(41 + 4 * r, 2));
        std::uint16_t s = 0;
        if (sub_offset != 0 || sub_segment != 0) {
            s = present_menu(game, sub_offset, sub_segment, depth + 1, 0, handler);
        } else {
            const auto code = static_cast<std::uint16_t>(at(63 + 2 * r, 2));
            // An item with neither sub-menu nor code returns its own index.
            if (code == 0) return static_cast<std::uint16_t>(r);
            s = handler(game, code, static_cast<std::uint16_t>(r));
        }
        if (s != 0xFFFF) return s;
    }
}

std::uint16_t run_menu_action(GroundGame& game, std::uint16_t code, std::uint16_t /*item*/) {
    if (code == 0x06CD) return commands_items::take_item(game);
    if (code == 0x0C61) return commands_items::use_item(game);
    return 0xFFFF;
}

}  // namespace ks1::menu

namespace ks1::walk {

LeaderCell leader_cell_ahead(const GroundGame& game) {
    const auto facing = state::peek_ds(game, 0x00E1, 2);
    // The facing selects a byte that numbers a 3-byte step entry, whose first two bytes are signed
    // row and column steps.
    const auto k = state::peek_ds(game, static_cast<std::uint16_t>(0x00D8 + facing), 1);
    const auto step = static_cast<std::uint16_t>(0x0095 + 3 * k);
    const auto row_step = static_cast<std::int8_t>(state::peek_ds(game, step, 1));
    const auto col_step = static_cast<std::int8_t>(state::peek_ds(game, step + 1, 1));
    const auto row = static_cast<std::uint16_t>(
        (static_cast<std::int16_t>(state::peek_ds(game, 0x6B6C, 2)) >> 1) + row_step);
    const auto column = static_cast<std::uint16_t>(
        (static_cast<std::int16_t>(state::peek_ds(game, 0x63F5, 2)) >> 1) + col_step);
    const state::FarPtr map = state::peek_far_ptr(game, kMapPointer);
    const auto columns = static_cast<std::uint16_t>(state::peek_ds(game, kMapColumns, 2));
    // Cells are 3 bytes each, stored row by row: row 2, column 5 on a map of 64 columns lies 3 *
    // (5 + 128) = 399 bytes in.
    const auto offset = static_cast<std::uint16_t>(map.offset + 3 * (column + row * columns));
    return {{offset, map.segment}, column};
}

}  // namespace ks1::walk
