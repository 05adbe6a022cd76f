/*
 * Gives access to map cells, item definitions and the party's item instances, and changes them
 * when objects are created or dropped and when occupants move. add_active_npc fills a free
 * instance and returns its number, which drop_object_at takes to put the object on the map.
 * item_ptr and slot_item_record go from a member's slot to the instance and on to its definition.
 * The cell functions work on three-byte cells reached through the map pointer in the data segment.
 */
#include "ks1/ground/walk/objects.h"

#include <optional>
#include <string_view>

namespace ks1::walk {

namespace {

using state::FarPtr;

constexpr std::uint16_t kFreeInstance = 0xFF;
constexpr std::uint16_t kLightType = 11;
constexpr std::uint16_t kNpcFlags = 0xC0;  // cell byte 2: the two flag bits
constexpr std::uint8_t kParkedVehicle = 0x40;
constexpr std::uint16_t kNone = 0xFFFF;  // -1 as a word
constexpr std::string_view kDepthsText = "The item disappears into the depths.";

FarPtr offset_by(FarPtr p, std::uint32_t by) {
    return FarPtr{static_cast<std::uint16_t>(p.offset + by), p.segment};
}

FarPtr item_def(const GroundGame& game, std::uint32_t id) {
    return offset_by(state::peek_far_ptr(game, kItemDefs), kItemDefBytes * id);
}

// Instances are five bytes each and numbered from 1; item_ptr treats 0 and negative numbers as an
// empty slot.
std::uint16_t instance_place(std::uint32_t n) {
    return static_cast<std::uint16_t>(kInstanceBase + 5 * n);
}

// The cell of half-cell position (row, column), or none outside the level.
std::optional<FarPtr> half_cell(const GroundGame& game, std::uint16_t row, std::uint16_t column) {
    // The shift rounds down, so half cell -1 becomes cell -1 and is rejected below; dividing by 2
    // would give cell 0 and let it through.
    const int r = static_cast<std::int16_t>(row) >> 1;
    const int c = static_cast<std::int16_t>(column) >> 1;
    const int columns = static_cast<std::int16_t>(state::peek_ds(game, kMapColumns, 2));
    const int rows = 12 * static_cast<int>(state::peek_ds(game, kMapSectors, 1));
    if (r < 0 || c < 0 || c >= columns || r >= rows) return std::nullopt;
    return cell_at(game, static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c));
}

bool deep_water(std::uint8_t tile) {
    return tile == 109 || (tile >= 220 && tile <= 225);
}

}  // namespace

// Cells are stored row by row: with 40 columns, row 2, column 5 lies 3 * 85 = 255 bytes in.
// Nothing is checked here, so the caller must keep r and c inside the level, as half_cell does.
FarPtr cell_at(const GroundGame& game, std::uint16_t r, std::uint16_t c) {
    const std::uint32_t columns = state::peek_ds(game, kMapColumns, 2);
    return offset_by(state::peek_far_ptr(game, kMapPointer), 3 * (columns * r + c));
}

std::int16_t add_active_npc(WalkCall& call, std::uint16_t id) {
    GroundGame& game = call.game;
    for (std::uint32_t n = 1; n <= kInstances; ++n) {
        const std::uint16_t at = instance_place(n);
        if (state::party_peek_byte(game, at) != kFreeInstance) continue;
        state::party_poke_byte(game, at, id);
        const FarPtr def = item_def(game, id & 0xFF);
        const std::uint32_t type = state::peek_far(game, def, kDefType, 2);
        const std::uint32_t b39 = state::peek_far(game, def, kDefB39, 1);
        const std::uint32_t b40 = state::peek_far(game, def, kDefB40, 1);
        // Type 2 is the weapon type that try_reload accepts: byte 1 holds its spare magazines and
        // byte 2 its charge, both drawn at random in this order. For type 3 only the low four bits
        // of b39 count, so 0x35 stores 5.
        if (type == 2) {
            state::party_poke_byte(game, at + 1, call_routine_wide(call, "random", {3}));
            state::party_poke_byte(game, at + 2, call_routine_wide(call, "random", {b40}));
        } else {
            state::party_poke_byte(game, at + 1, type == 3 ? b39 & 0x0F : b39);
            state::party_poke_byte(game, at + 2, type == 3 ? b40 : 0);
        }
        return static_cast<std::int16_t>(n);
    }
    return -1;
}

std::int16_t drop_object_at(WalkCall& call, std::uint16_t r, std::uint16_t c, std::uint16_t n) {
    GroundGame& game = call.game;
    if (n == kNone) return -1;
    const FarPtr entries = state::peek_far_ptr(game, kEntryList);
    // The search starts at 1 because a link of 0 in a cell means no object. A full list returns -1
    // before anything has been changed.
    std::uint16_t e = 1;
    while (e < kEntries && state::peek_far(game, entries, kEntryBytes * e, 2) != 0) ++e;
    if (e == kEntries) return -1;

    const std::uint16_t at = instance_place(n);
    const FarPtr def = item_def(game, state::party_peek_byte(game, at));
    // A light that is still burning goes out when dropped, and the party's count of lights falls
    // with it.
    if (state::peek_far(game, def, kDefType, 2) == kLightType &&
        state::party_peek_byte(game, at + 2) != 0) {
        state::party_poke_byte(game, at + 2, 0);
        state::party_poke_word(game, kLights, state::party_peek_word(game, kLights) - 1);
    }
    const FarPtr cell = cell_at(game, r, c);
    const auto head = static_cast<std::uint8_t>(state::peek_far(game, cell, 0, 1));
    if (state::peek_ds(game, kLevelPicture + 1, 1) == '1' && (head & 1) != 0 &&
        deep_water(static_cast<std::uint8_t>(state::peek_far(game, cell, 1, 1)))) {
        const FarPtr text = state::find_text(game, kDepthsText);
        call_routine_wide(call, "show_message", {text.offset, text.segment});
        return 0;
    }
    const FarPtr entry = offset_by(entries, kEntryBytes * e);
    state::poke_far(game, entry, 0, n, 2);
    state::poke_far(game, entry, 2, 0, 1);
    state::poke_far(game, entry, 3, state::peek_far(game, def, kDefEntry, 1), 1);
    state::poke_far(game, entry, 4, r, 2);
    state::poke_far(game, entry, 6, c, 2);
    state::poke_far(game, entry, 8, 0, 1);
    // Bit 0 of the cell is kept and the upper seven bits link to the newest entry, which in turn
    // links to the one it covers. A head of 11 (link 5, bit 0 set) with e = 8 becomes 17, and byte
    // 2 of entry 8 becomes 5.
    state::poke_far(game, cell, 0, (head & 1) + 2 * e, 1);
    if (const std::uint32_t old = head >> 1; old != 0) state::poke_far(game, entry, 2, old, 1);
    state::poke_ds_word(game, kViewRebuild, kNone);
    return static_cast<std::int16_t>(e);
}

FarPtr item_ptr(const GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const auto w = static_cast<std::int16_t>(
        state::party_peek_word(game, static_cast<std::uint16_t>(kMemberCells + 256 * m + 2 * s)));
    if (w <= 0) return FarPtr{};
    return offset_by(state::peek_far_ptr(game, kPartyPointer), instance_place(w));
}

FarPtr slot_item_record(const GroundGame& game, std::uint16_t m, std::uint16_t s) {
    const FarPtr instance = item_ptr(game, m, s);
    if (is_null(instance)) return FarPtr{};
    return item_def(game, state::peek_far(game, instance, 0, 1));
}

void set_cell_flags(GroundGame& game, std::uint16_t row, std::uint16_t column,
                    std::uint16_t value) {
    const std::optional<FarPtr> cell = half_cell(game, row, column);
    if (!cell) return;
    // The two flag bits survive and the rest is replaced: 0x45 with value 3 becomes 0x43. A value
    // above 63 would spill into the flags.
    state::poke_far(game, *cell, 2,
                    (value | (state::peek_far(game, *cell, 2, 1) & kNpcFlags)) & 0xFF, 1);
}

void release_cell(GroundGame& game, std::uint16_t row, std::uint16_t column) {
    // The words come raw from the dispatcher: a cell outside the level is left alone rather
    // than reached through the next row or past the map.
    const std::optional<FarPtr> cell = half_cell(game, row, column);
    if (!cell) return;
    state::poke_far(game, *cell, 2,
                    state::peek_far(game, *cell, 2, 1) & ~std::uint32_t{kParkedVehicle}, 1);
}

bool vehicle_terrain(const GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                     std::uint16_t kind) {
    const FarPtr cell{offset, segment};
    const std::uint32_t b = state::peek_far(game, cell, 0, 1);
    const std::uint32_t t = state::peek_far(game, cell, 1, 1);
    // With bit 0 clear only kinds 0 and 1 pass, and only on the listed tiles: kind 1 may enter
    // tile 20, kind 3 may not. With it set, tiles 0 to 4 stop every kind, and kinds 5 and 6 are
    // refused everywhere.
    if ((b & 1) == 0) return kind < 2 && t >= 15 && t != 17 && t != 38 && t != 39;
    if (t <= 4) return false;
    return kind < 5 || kind == 7 || kind == 8;
}

}  // namespace ks1::walk
