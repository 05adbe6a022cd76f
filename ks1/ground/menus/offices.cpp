/*
 * Keeps the drawn pointer's shown flag and place in the data segment and waits for a key or click.
 * The other functions only update cells, while wait_for_key drives the input poll and shows the
 * pointer for the length of the wait.
 */
#include "ks1/ground/menus/offices.h"

#include "ks1/ground/state_host.h"
#include "ks1/ground/state_memory.h"

namespace ks1::offices {

namespace {

bool mouse_present(const GroundGame& game) {
    return state::peek(game, kDataSegment, kMousePresent, 2) != 0;
}

bool pointer_shown(const GroundGame& game) {
    return state::peek(game, kDataSegment, kPointerShown, 1) != 0;
}

}  // namespace

menu::PointerPos poll_mouse(GroundGame& game) {
    return menu::take_pointer(game, false);
}

// The pointer glyph and the screen strip under it are drawn by the ground renderer; here the
// pointer's place is kept.
void pointer_follow_mouse(GroundGame& game) {
    if (!pointer_shown(game) || !mouse_present(game)) return;
    // This updates the mouse position cells only; the row and column cells still hold the last
    // drawn place, so the two can be compared.
    const menu::PointerPos pos = poll_mouse(game);
    const menu::PointerPos drawn{
        static_cast<std::int16_t>(state::peek(game, kDataSegment, kPointerRow, 2)),
        static_cast<std::int16_t>(state::peek(game, kDataSegment, kPointerCol, 2))};
    if (pos == drawn) return;
    state::poke_ds_word(game, kPointerRow, static_cast<std::uint16_t>(pos.y));
    state::poke_ds_word(game, kPointerCol, static_cast<std::uint16_t>(pos.x));
}

void cursor_show(GroundGame& game) {
    if (!pointer_shown(game)) state::poke_ds_byte(game, kPointerShown, 1);
}

void restore_under_pointer(GroundGame& game) {
    if (pointer_shown(game)) state::poke_ds_byte(game, kPointerShown, 0);
}

void track_pointer(GroundGame& /*game*/) {}

std::uint8_t wait_for_key(GroundGame& game) {
    // A button still held from an earlier click is waited out first, so that it does not answer
    // this wait.
    if (mouse_present(game))
        while (game.host->pointer().buttons != 0) state::poll_input(game);
    // Drops whatever key arrived during the release wait.
    state::poke_ds_byte(game, state::kKeyByte, 0);
    cursor_show(game);
    while (state::peek(game, kDataSegment, state::kKeyByte, 1) == 0) state::poll_input(game);
    restore_under_pointer(game);
    // Read before the clearing below, which leaves neither the key nor its click mark for the next
    // reader.
    const auto key = static_cast<std::uint8_t>(state::peek(game, kDataSegment, state::kKeyByte, 1));
    state::poke_ds_byte(game, state::kKeyByte, 0);
    state::poke_ds_byte(game, kClickLatch, 0);
    return key;
}

}  // namespace ks1::offices
