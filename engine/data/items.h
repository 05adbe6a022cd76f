#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/bin.h"

// The item table SKYF.ITM and the system object lists N.STP.
namespace engine::bin {

inline constexpr std::size_t kItemRecordBytes = 46;

// One item type, fields named by their offset in the record.
struct ItemRecord {
    std::array<std::uint8_t, 29> head{};
    std::uint16_t value29 = 0;
    std::uint16_t value31 = 0;
    std::uint32_t value33 = 0;
    std::array<std::uint8_t, 9> bytes37{};
    bool operator==(const ItemRecord&) const = default;
};

Decoded<ItemRecord> read_item_record(ByteReader& r);
// A count and exactly that many 46-byte records.
Decoded<std::vector<ItemRecord>> read_item_file(ByteView bytes);

// A system's objects: a count, a 16-bit value and six-byte records, nothing after them.
struct CountedTable {
    std::uint16_t value = 0;
    std::vector<std::array<std::uint8_t, 6>> records;
};

Decoded<CountedTable> read_counted_table(ByteView bytes);

}  // namespace engine::bin
