#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/kit/bytes.h"

// Record files of the 1990 game for fixtures: character records and rosters, item tables and
// system object lists.
namespace kit {

// A 256-byte character record: the name and its zero byte, then bytes that differ from field to
// field (the byte at offset i is `seed` + i, skipping zero), so a field read from the wrong
// place shows.
Bytes char_record(std::string_view name, std::uint8_t seed = 1);

// UCHARS.DAT / DCHARS.DAT: the count byte and the records.
Bytes roster_file(const std::vector<Bytes>& records);

// SKYF.ITM with `count` records; record i has every byte equal to i + 1 except its 16-bit value
// at 29, which holds 0x1000 + i.
Bytes item_table(std::uint16_t count);

// N.STP: the object count, the 16-bit value and the six-byte records.
Bytes stp_file(std::uint16_t value, const std::vector<std::array<std::uint8_t, 6>>& objects);

// SKYF.MSG: the message count, the (token count, offset) table and the token lists back to back.
Bytes messages_file(const std::vector<std::vector<std::uint16_t>>& messages);

}  // namespace kit
