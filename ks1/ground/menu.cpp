/*
 * Copies the host's mouse position and buttons into the game's data segment, keeping the position
 * out of a fenced corner; read_mouse also moves the host pointer to match.
 */
#include "ks1/ground/menu.h"

#include "ks1/ground/state_memory.h"

namespace ks1::menu {

PointerPos take_pointer(GroundGame& game, bool move_host) {
    const engine::PointerState p = game.host->pointer();
    PointerPos pos{p.y, p.x};
    state::poke_ds_word(game, kPointerButtons, p.buttons);
    if (state::peek(game, kDataSegment, kPointerFenced, 2) != 0 && pos.x <= 192 && pos.y >= 47) {
        // The stored Y is still the previous one here, so it tells whether the pointer came from
        // above the corner.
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

}  // namespace ks1::menu
