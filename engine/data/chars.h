#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "engine/core/result.h"
#include "engine/data/bin.h"

// The 256-byte character records of the roster files UCHARS.DAT and DCHARS.DAT, kept field by
// field without interpretation; fields are named by their offset in the record.
namespace engine::chars {

inline constexpr std::size_t kRecordBytes = 256;

struct Record {
    std::array<std::uint8_t, 20> name_group{};  // the name, a zero byte, further fields
    std::uint32_t value20 = 0;
    std::uint16_t value24 = 0;
    std::uint32_t value26 = 0;
    std::uint16_t value30 = 0;
    std::array<std::uint8_t, 10> bytes32{};
    std::array<std::uint8_t, 71> block42{};
    std::uint64_t value113 = 0;
    std::array<std::uint8_t, 80> block121{};
    std::array<std::uint8_t, 3> bytes201{};
    std::array<std::uint16_t, 19> item_slots{};
    std::array<std::uint16_t, 5> words242{};
    std::uint32_t value252 = 0;

    bool operator==(const Record&) const = default;
};

bin::Decoded<Record> read_record(bin::ByteReader& r);
void write_record(const Record& record, Bytes& out);

// A count byte and the records; more than 255 records do not fit.
bin::Decoded<Bytes> write_file(std::span<const Record> records);

}  // namespace engine::chars
