/*
 * Enters a level of a world by decoding its W.DAT entry and laying the result out in the data
 * segment and the party block. init_world works in a fixed order: level record, start position,
 * tilesets, characters, extras, timers, and finally the release of the previous world's stored
 * maps. The helpers share no state of their own; everything passes through the game's memory
 * image. mark_cell_visited runs separately and needs the map pointer and column count to describe
 * the map now in use.
 */
#include "ks1/ground/state/state_world.h"

#include <variant>

#include "engine/data/world.h"
#include "ks1/ground/boot.h"
#include "ks1/ground/combat/round_world.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::state {

namespace {

namespace world = engine::world;

// Data-segment cells of the entered level.
constexpr std::uint16_t kLevelRecord = 0x5E06;  // 616 bytes, file layout
constexpr std::uint16_t kLevelWords = 0x6C2F;   // the six words
constexpr std::uint16_t kStartX = 0x00FA;       // byte
constexpr std::uint16_t kStartY = 0x00FB;       // byte
constexpr std::uint16_t kPartyXCopy = 0x6C27;
constexpr std::uint16_t kPartyYCopy = 0x6420;
constexpr std::uint16_t kTilesetReload = 0x4CE5;  // byte
constexpr std::uint16_t kEntryOffset = 0x6B52;    // u32: the entry's W.DAT offset
constexpr std::uint16_t kExtraCount = 0x6B69;     // byte
constexpr std::uint16_t kExtraRecords = 0x6340;   // 6-byte records
constexpr std::uint16_t kLevelFlag = 0x6B63;      // byte
constexpr std::uint16_t kLevelTimer = 0x6D12;     // byte: random(25) + 5
constexpr std::uint16_t kLevelAir = 0x6D13;       // u32
constexpr std::uint16_t kVisitedX = 0x6419;       // byte
constexpr std::uint16_t kVisitedY = 0x63F4;       // byte

constexpr std::uint16_t kNpcRecordBytes = 46;
constexpr std::uint16_t kGoneBits = 8;      // party-block bit set of characters gone
constexpr std::uint16_t kFlaggedBits = 58;  // party-block bit set of flagged characters
constexpr std::uint8_t kLineFeed = 10;

// Must agree with the gaps in kWorldFirstEntry, because init_world adds l to the world's first
// entry. World 2 has 6 levels and owns entries 7 to 12.
constexpr std::array<std::uint8_t, kWorlds> kLevels = {4, 3, 6, 3, 2, 3, 3, 4};

// Bits count from the low end of each byte: id 13 in kGoneBits is bit 5 of party byte 9.
bool party_bit(const GroundGame& game, std::uint16_t set, std::uint16_t id) {
    const auto index = static_cast<std::uint16_t>(set + id / 8);
    return (party_peek_byte(game, index) >> (id % 8)) & 1;
}

// The sum wraps at 16 bits, as an offset within one segment does.
std::uint16_t at(std::uint16_t base, std::uint32_t add) {
    return static_cast<std::uint16_t>(base + add);
}

// Writes the stored record whole, then overwrites the fields that hold running state. The order of
// the two random draws matters, since each one moves the generator on for whatever draws next.
void place_npc(GroundGame& game, const world::ObjectRecord& npc, std::uint16_t r) {
    Bytes record;
    world::write_object(npc, record);
    write_bytes(game, kDataSegment, r, record);
    // A character who is gone keeps a slot, so the positions of later records do not shift, but
    // gets 20 in byte 2 and draws no random numbers.
    if (party_bit(game, kGoneBits, npc.value0)) {
        poke_ds_byte(game, at(r, 2), 20);
        return;
    }
    // Stored positions count whole cells and running ones half-cells, hence the doubling.
    poke_ds_word(game, at(r, 3), npc.value3 * 2u);
    poke_ds_word(game, at(r, 5), npc.value5 * 2u);
    poke_ds_word(game, at(r, 32), 0);
    poke_ds_word(game, at(r, 34), 0);
    poke_ds_byte(game, at(r, 36), random(game, 8));
    poke_ds_byte(game, at(r, 37), random(game, 5) + 5u);
    poke_ds_byte(game, at(r, 39), 1);
    poke_ds_byte(game, at(r, 40), 1);
    poke_ds_word(game, at(r, 42), 0);
    poke_ds_word(game, at(r, 44), 0);
    poke_ds_byte(game, at(r, 41), npc.bytes7[4] * 10u);
    poke_ds_byte(game, at(r, 8), npc.bytes7[1] + 2u);
    poke_ds_byte(game, at(r, 38), 0);
    // Replaces the 1 written to byte 40 above, so it has to stay after that write.
    if (npc.bytes7[0] == 4) poke_ds_byte(game, at(r, 40), 0xFF);
    if (party_bit(game, kFlaggedBits, npc.value0)) poke_ds_word(game, at(r, 26), 466);
}

// A stored map kept in a segment of its own is dropped with the world it belonged to.
void release_stored_maps(GroundGame& game) {
    // This segment must survive even when one of the map pointers names it.
    const auto party_segment = static_cast<std::uint16_t>(peek(game, kDataSegment, 0x6D67, 2));
    for (std::uint16_t m = 0; m < 8; ++m) {
        const std::uint16_t cell = at(dseg::kLevelMaps, 4u * m);
        const FarPtr map = peek_far_ptr(game, cell);
        // 0x5000..0x7FFF as a signed number: the segments of the stored maps.
        const bool map_segment = map.segment >= 0x5000 && map.segment <= 0x7FFF;
        if (map.offset == 0 && map_segment && map.segment != party_segment)
            game.memory.segments.erase(map.segment);
        // The pointer is cleared whether or not its segment was erased, so no slot goes on naming
        // a map of the old world.
        poke_ds_word(game, cell, 0);
        poke_ds_word(game, at(cell, 2), 0);
    }
}

// The party-combat state keeps nothing of the world it leaves.
void reset_combat_for_world(squad::CombatState& combat) {
    combat.pools.clear();
    combat.derived.clear();
    round::reset_for_world(combat.p1);
    combat.fire = {};
    combat.p22 = {};
    combat.round = 0;
    combat.encounter = false;
    combat.p6.advance = {};
}

}  // namespace

// The trace, the combat reset and the continuation come before the range check, so they take
// effect even when the world or level is then refused.
bool init_world(GroundGame& game, std::uint16_t w, std::uint16_t l) {
    const std::uint16_t args[] = {w, l};
    trace_host_call(game, "init_world", args, game.clock->now());
    if (game.combat) reset_combat_for_world(*game.combat);
    run_continuation(game, "init_world");
    if (w >= kWorlds || l >= kLevels[w]) return false;

    const std::optional<Bytes> wdat = read_game_file(game, "W.DAT");
    if (!wdat) return false;
    const std::optional<std::vector<world::Entry>> entries = world::load_world(*wdat);
    if (!entries) return false;
    const std::size_t entry = kWorldFirstEntry[w] + l;
    if (entry >= entries->size()) return false;
    const auto* outdoor = std::get_if<world::Outdoor>(&(*entries)[entry]);
    if (!outdoor) return false;

    Bytes level;
    world::write_level(outdoor->level, level);
    write_bytes(game, kDataSegment, kLevelRecord, level);
    for (std::uint16_t i = 0; i < 6; ++i)
        poke_ds_word(game, at(kLevelWords, 2u * i), outdoor->words[i]);
    // The pointer skips the first 14 bytes of the level record just written.
    poke_far_ptr(game, dseg::kWorldRecord, FarPtr{at(kLevelRecord, 14), kDataSegment});
    const std::uint16_t x = outdoor->level.value32;
    const std::uint16_t y = outdoor->level.value34;
    poke_ds_byte(game, kStartX, x);
    poke_ds_byte(game, kStartY, y);
    // The start cell becomes half-cells here: x 22 is stored as 44. The copies are read back from
    // the cells, so they match what was really stored.
    poke_ds_word(game, dseg::kPartyRow, x * 2u);
    poke_ds_word(game, kPartyXCopy, peek(game, kDataSegment, dseg::kPartyRow, 2));
    poke_ds_word(game, dseg::kPartyCol, y * 2u);
    poke_ds_word(game, kPartyYCopy, peek(game, kDataSegment, dseg::kPartyCol, 2));
    party_poke_byte(game, 6, w);
    party_poke_byte(game, 7, l);
    poke_ds_byte(game, kTilesetReload, 0);

    // The offset is the dword at 4 * entry + 4, so the file must reach 4 * entry + 8 bytes. Entry
    // 5 reads bytes 24 to 27.
    if (wdat->size() < 4 * (entry + 2)) return false;
    poke_ds_dword(game, kEntryOffset,
                  read_u32_at(*wdat, static_cast<std::uint16_t>(4 * entry + 4)));

    // value28 packs up to four picture numbers, lowest byte first, and a 10 ends the list early.
    // With 0x0A0A0201, picture 1 goes to slot 3, picture 2 to slot 4, and slots 5 and 6 are not
    // loaded.
    for (std::uint8_t i = 0; i < 4; ++i) {
        const auto picture = static_cast<std::uint8_t>(outdoor->level.value28 >> (8 * i));
        if (picture == kLineFeed) break;
        if (!boot::load_level_tileset(game, picture, static_cast<std::uint8_t>(3 + i)))
            return false;
    }

    poke_ds_byte(game, dseg::kNpcCount, static_cast<std::uint32_t>(outdoor->objects.size()));
    for (std::size_t k = 0; k < outdoor->objects.size(); ++k)
        place_npc(game, outdoor->objects[k], at(dseg::kNpcRecords, kNpcRecordBytes * k));
    poke_ds_byte(game, kExtraCount, static_cast<std::uint32_t>(outdoor->extras.size()));
    for (std::size_t j = 0; j < outdoor->extras.size(); ++j) {
        Bytes extra;
        world::write_extra(outdoor->extras[j], extra);
        write_bytes(game, kDataSegment, at(kExtraRecords, 6u * j), extra);
    }

    poke_ds_byte(game, kLevelFlag, 0);
    poke_ds_byte(game, kLevelTimer, random(game, 25) + 5u);
    // A level byte of 5 gives 10 * 5000 + 50000 = 100000. Above 15 the unsigned difference wraps,
    // but the sum wraps back: 20 gives 25000.
    const std::uint32_t level_byte = outdoor->level.value14 & 0xFF;
    poke_ds_dword(game, kLevelAir, (15u - level_byte) * 5000u + 50000u);
    // Comes last, so an entry refused further up leaves the old maps and their pointers in place.
    release_stored_maps(game);
    return true;
}

bool mark_cell_visited(GroundGame& game, std::uint16_t x, std::uint16_t y) {
    const std::uint16_t cx = x / 2;
    const std::uint16_t cy = y / 2;
    poke_ds_byte(game, kVisitedX, cx);
    poke_ds_byte(game, kVisitedY, cy);
    const FarPtr map = peek_far_ptr(game, dseg::kMapPointer);
    const auto cols = static_cast<std::uint16_t>(peek(game, kDataSegment, dseg::kMapColumns, 2));
    // A cell takes three bytes and its flag is the third. With x 5, y 11 and 40 columns, the cell
    // is 2 * 40 + 5 = 85 and the flag lies 257 bytes past the map's start.
    const auto flag_at =
        static_cast<std::uint16_t>(map.offset + 3u * (std::uint32_t{cx} * cols + cy) + 2u);
    const std::uint32_t flag = peek(game, map.segment, flag_at, 1);
    // Any value in the low six bits leaves the flag as it is; otherwise bit 7 is kept and bit 6
    // set. The visited cells above are written in both cases.
    if ((flag & 0x3F) != 0) return false;
    poke(game, map.segment, flag_at, (flag & 0x80) | 0x40, 1);
    return true;
}

}  // namespace ks1::state
