/*
 * Brings the host mouse into the game's data segment and turns a click into a button key.
 * take_pointer stores buttons and position, moving the position out of a fenced corner;
 * click_button compares the stored click position with a table of boxes and answers through the
 * key byte, so callers handle clicks like key presses.
 */
#include "ks1/ground/menus/menu.h"

#include <algorithm>

#include "ks1/ground/menus/offices.h"
#include "ks1/ground/state_host.h"
#include "ks1/ground/state_memory.h"

namespace ks1::menu {

namespace {

constexpr std::uint32_t kButtonBytes = 9;
// 7281 records of 9 bytes take 65,529 bytes; one more would pass 65,536.
constexpr std::uint32_t kButtonLimit = 0x1C71;  // records that fit in the data segment

}  // namespace

PointerPos take_pointer(GroundGame& game, bool move_host) {
    const engine::PointerState p = game.host->pointer();
    PointerPos pos{p.y, p.x};
    state::poke_ds_word(game, kPointerButtons, p.buttons);
    if (state::peek(game, kDataSegment, kPointerFenced, 2) != 0 && pos.x <= 192 && pos.y >= 47) {
        // Must run before the new Y is stored, since it needs the previous one. From Y 40, a move
        // to X 100, Y 60 stops at Y 46; from Y 50 it is pushed to X 193 instead.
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

void read_mouse(GroundGame& game) {
    take_pointer(game, true);
}

void click_button(GroundGame& game, std::uint16_t table, std::uint16_t limit) {
    auto word = [&](std::uint32_t at) {
        return static_cast<std::int16_t>(
            state::peek(game, kDataSegment, static_cast<std::uint16_t>(at), 2));
    };
    // The click position as the mouse handler left it.
    const std::int32_t px = word(0x7008);
    const std::int32_t py = word(0x700A);
    const std::uint32_t count = std::min<std::uint32_t>(limit, kButtonLimit);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t at = table + i * kButtonBytes;
        const auto key = static_cast<std::uint8_t>(
            state::peek(game, kDataSegment, static_cast<std::uint16_t>(at + 8), 1));
        // Nothing was hit, so the key byte keeps its value, which is how a caller recognises a
        // miss.
        if (key == 0) return;
        const std::int32_t y = word(at), x = word(at + 2), height = word(at + 4);
        const std::int32_t width = word(at + 6);
        // The far edges are outside: a box at X 10 with width 20 covers 10 to 29.
        if (x <= px && px < x + width && y <= py && py < y + height) {
            state::poke_ds_byte(game, offices::kClickLatch, 1);
            state::poke_ds_byte(game, state::kKeyByte, key);
            state::poke_ds_word(game, state::kMouseBits, 0);
            game.mouse_seen = false;
            return;
        }
    }
}

}  // namespace ks1::menu
