/*
 * Lays the object of a member's cell on the map, at the party's position or at the walker's own,
 * and empties the cell once the map has taken it. A refusal is told to the player in a line of
 * text and leaves the cell as it was.
 */
#include "ks1/display/text.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/items/commands.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/ds_cells.h"

namespace ks1::inventory {

namespace {

constexpr std::uint16_t kOwnPlace =
    dseg::kAimHeld;                           // byte: the selected member drops where he stands
constexpr std::uint16_t kWalkerRow = 0x5C5C;  // u16 of walker m at + 86m
constexpr std::uint16_t kWalkerColumn = 0x5C5E;
constexpr std::uint16_t kWalkerBytes = 86;
constexpr std::uint16_t kDropPicked = 0x6EFC;  // u16: picked cell + 1

void show(GroundGame& game, std::string_view text) {
    render::show_host_text(game, Bytes(text.begin(), text.end()));
}

}  // namespace

void drop_item(GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const bool broken = state::peek_ds(game, commands_items::kBroken, 2) != 0;
    // While the party is broken up, only the selected walker with a zero kOwnPlace byte still uses
    // the party's position. Another walker's position comes from his own record: walker 2 has his
    // row at 5C5Ch + 172.
    const bool leader_place = !broken || (m == state::peek_ds(game, commands_items::kSelected, 2) &&
                                          state::peek_ds(game, kOwnPlace, 1) == 0);
    const auto walker = static_cast<std::uint16_t>(kWalkerBytes * m);
    const auto row = static_cast<std::int16_t>(
        state::peek_ds(game, leader_place ? dseg::kPartyRow : kWalkerRow + walker, 2));
    const auto column = static_cast<std::int16_t>(
        state::peek_ds(game, leader_place ? dseg::kPartyCol : kWalkerColumn + walker, 2));
    if (state::peek_ds(game, dseg::kOutsideStarport, 1) == 0) {
        show(game, "Littering in the Starport area is severly prohibited!");
    } else {
        walk::WalkCall call = walk::top_level(game);
        // Both coordinates are halved to get the object's map cell, so rows 6 and 7 both give 3.
        const auto n = static_cast<std::uint16_t>(commands_items::cell_word(game, m, s));
        const std::int16_t e = walk::drop_object_at(call, static_cast<std::uint16_t>(row >> 1),
                                                    static_cast<std::uint16_t>(column >> 1), n);
        if (e < 0) {
            show(game, "You've littered on this planet quite enough already.");
        } else {
            // The bulk is asked while cell s still holds the object, so the second cell is emptied
            // before the first.
            if (commands_items::item_bulk(game, m, s) != commands_items::kNone &&
                commands_items::item_bulk(game, m, s) >= commands_items::kTwoCellBulk)
                commands_items::set_cell_word(game, m, static_cast<std::uint16_t>(s + 1), 0);
            commands_items::set_cell_word(game, m, s, 0);
        }
    }
    state::poke_ds_word(game, kDropPicked, 0);
}

}  // namespace ks1::inventory
