/*
 * Reads and changes the item cells of party members, going from a cell word to the instance it
 * names, from the instance's id byte to the item definition, and from there to bulk, type or name.
 * Cells and instances live in the party block, while definitions lie behind a far pointer. Stowing
 * an item looks for a fitting cell first and writes only after one is found. A pack cell marked
 * blocked belongs to the two-cell object before it, and stowing and clearing write the two
 * together.
 */
#include "ks1/ground/items/cells.h"

#include "ks1/ground/walk/objects.h"

namespace ks1::commands_items {

namespace {

std::uint8_t instance_id(const GroundGame& game, std::uint16_t n) {
    return static_cast<std::uint8_t>(state::party_peek_byte(game, instance_place(n)));
}

}  // namespace

std::int16_t cell_word(const GroundGame& game, std::uint16_t m, std::uint16_t s) {
    return static_cast<std::int16_t>(state::party_peek_word(game, cell_place(m, s)));
}

void set_cell_word(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint16_t value) {
    state::party_poke_word(game, cell_place(m, s), value);
}

std::uint8_t member_byte(const GroundGame& game, std::uint16_t m, std::uint16_t field) {
    return static_cast<std::uint8_t>(state::party_peek_byte(game, member_field(m, field)));
}

void set_member_byte(GroundGame& game, std::uint16_t m, std::uint16_t field, std::uint8_t value) {
    state::party_poke_byte(game, member_field(m, field), value);
}

state::FarPtr item_definition(const GroundGame& game, std::uint16_t id) {
    const state::FarPtr table = state::peek_far_ptr(game, walk::kItemDefs);
    return {static_cast<std::uint16_t>(table.offset + walk::kItemDefBytes * id), table.segment};
}

std::uint8_t instance_bulk(const GroundGame& game, std::uint16_t n) {
    return static_cast<std::uint8_t>(
        state::peek_far(game, item_definition(game, instance_id(game, n)), kDefBulk, 1));
}

Bytes instance_name(const GroundGame& game, std::uint16_t n) {
    const state::FarPtr def = item_definition(game, instance_id(game, n));
    Bytes name;
    // A name of 29 bytes has no closing zero, so the count ends the loop.
    for (std::uint16_t i = 0; i < 29; ++i) {
        const auto c = static_cast<std::uint8_t>(state::peek_far(game, def, i, 1));
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

std::optional<std::pair<state::FarPtr, state::FarPtr>> slot_pointers(const GroundGame& game,
                                                                     std::uint16_t m,
                                                                     std::uint16_t s) {
    const state::FarPtr instance = walk::item_ptr(game, m, s);
    if (walk::is_null(instance)) return std::nullopt;
    return std::pair{instance, walk::slot_item_record(game, m, s)};
}

std::uint16_t item_bulk(const GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const auto pointers = slot_pointers(game, m, s);
    if (!pointers) return kNone;
    return static_cast<std::uint16_t>(state::peek_far(game, pointers->second, kDefBulk, 1));
}

std::uint16_t slot_object(const GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const auto pointers = slot_pointers(game, m, s);
    if (!pointers) return kNone;
    return static_cast<std::uint16_t>(state::peek_far(game, pointers->second, walk::kDefType, 2));
}

// Accepting is not the same as being empty: a cell that holds a one-cell object passes for another
// one, which is why find_free_cell also tests for a zero word. A two-cell object needs the start
// bit of s, and then either another two-cell object there, whose blocked partner it can take over,
// or two empty cells.
bool cell_accepts(const GroundGame& game, std::uint16_t m, std::uint16_t s, bool two) {
    const std::int16_t w = cell_word(game, m, s);
    if (!two) return w <= 0 || instance_bulk(game, static_cast<std::uint16_t>(w)) < kTwoCellBulk;
    if (s >= kPackCells - 1) return false;
    if ((state::peek_ds(game, kStartMask, 4) >> (s % 32) & 1) == 0) return false;
    if (w > 0 && instance_bulk(game, static_cast<std::uint16_t>(w)) >= kTwoCellBulk) return true;
    return w == 0 && cell_word(game, m, static_cast<std::uint16_t>(s + 1)) == 0;
}

std::uint16_t find_free_cell(const GroundGame& game, std::uint16_t m, std::uint16_t b,
                             bool try_preferred, std::uint16_t p) {
    // The signed compare takes FFFFh, the answer of item_bulk for no object, as -1 and so as one
    // cell.
    const bool two = static_cast<std::int16_t>(b) >= kTwoCellBulk;
    if (try_preferred && cell_accepts(game, m, p, two) && cell_word(game, m, p) == 0) return p;
    for (std::uint16_t s = 0; s < kPackCells; ++s)
        if (cell_accepts(game, m, s, two) && cell_word(game, m, s) == 0) return s;
    return kNone;
}

std::uint16_t stow_item(GroundGame& game, std::uint16_t m, std::uint16_t n) {
    const std::uint16_t s = find_free_cell(game, m, instance_bulk(game, n), false, 0);
    if (s == kNone) return kNone;
    set_cell_word(game, m, s, n);
    // Bulk 120 stowed at cell 4 gives cell 4 the instance number and cell 5 FFFFh.
    if (instance_bulk(game, n) >= kTwoCellBulk)
        set_cell_word(game, m, static_cast<std::uint16_t>(s + 1), kBlocked);
    return s;
}

void clear_item_slot(GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const std::int16_t w = cell_word(game, m, s);
    if (w <= 0) return;
    // Only pack cells have a blocked partner, so the cell after a hand or the equipment cell is
    // not touched.
    if (s < kPackCells && instance_bulk(game, static_cast<std::uint16_t>(w)) >= kTwoCellBulk)
        set_cell_word(game, m, static_cast<std::uint16_t>(s + 1), 0);
    set_cell_word(game, m, s, 0);
}

// The word is used as an instance number without a check, so the cell must hold an object, its
// word above 0.
void destroy_item(GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const auto w = static_cast<std::uint16_t>(cell_word(game, m, s));
    state::party_poke_byte(game, instance_place(w), kFreeId);
    set_cell_word(game, m, s, 0);
}

}  // namespace ks1::commands_items
