#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

#include "tests/kit/bytes.h"

namespace ks1 {
struct GroundGame;
}

// Fixtures of the walk routines: item definitions and the current level's map, installed in a
// ground game as segments with the data-segment cells that reach them.
namespace kit {

// One 46-byte item definition, by field.
class ItemDef {
public:
    static constexpr std::size_t kBytes = 46;

    ItemDef() { bytes_.fill(0); }
    ItemDef& name(std::string_view text);  // the leading bytes, zero-terminated
    ItemDef& type(std::uint16_t v);        // word at 29
    ItemDef& byte(std::size_t at, std::uint8_t v);
    ItemDef& b38(std::uint8_t v) { return byte(38, v); }  // bulk (100 and up: two cells); picture
    ItemDef& b39(std::uint8_t v) { return byte(39, v); }  // quantity; drug kind; a key's world
    ItemDef& b40(std::uint8_t v) { return byte(40, v); }  // charge; capacity; a key's area
    ItemDef& b41(std::uint8_t v) { return byte(41, v); }  // supplies air; a key's level
    ItemDef& b43(std::uint8_t v) { return byte(43, v); }  // a key's door number
    ItemDef& b45(std::uint8_t v) { return byte(45, v); }  // copied into object entries
    // A key to door `door` of level `level` of area `area` of world `world`.
    ItemDef& key(std::uint8_t world, std::uint8_t area, std::uint8_t level, std::uint8_t door);

    const std::array<std::uint8_t, kBytes>& bytes() const { return bytes_; }

private:
    std::array<std::uint8_t, kBytes> bytes_;
};

// The item definitions of a game: definition i at 46i of a segment, reached through 0x6D6D.
class ItemTable {
public:
    static constexpr std::uint16_t kSegment = 0x9200;

    ItemTable& def(std::uint8_t id, const ItemDef& d);
    void install(ks1::GroundGame& game) const;

private:
    std::map<std::uint8_t, ItemDef> defs_;
};

// The current level's map: 12 x `sectors` rows of `columns` 3-byte cells in a segment, reached
// through 0x00BC, with 0x6D2B (columns) and 0x5C3A (sectors) set.
class MapBuilder {
public:
    static constexpr std::uint16_t kSegment = 0x8000;

    MapBuilder(std::uint8_t sectors, std::uint16_t columns);
    // Cell (r, c): byte 0 (bit 0 the terrain flag, bits 1-7 the first object entry), the tile,
    // byte 2 (bits 0-5 the NPC, 6-7 flags).
    MapBuilder& cell(std::uint16_t r, std::uint16_t c, std::uint8_t b0, std::uint8_t tile,
                     std::uint8_t b2 = 0);
    std::uint16_t offset_of(std::uint16_t r, std::uint16_t c) const;
    void install(ks1::GroundGame& game) const;

private:
    std::uint8_t sectors_;
    std::uint16_t columns_;
    Bytes cells_;
};

}  // namespace kit
