#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "engine/data/bin.h"
#include "engine/data/chars.h"
#include "engine/sim/record.h"
#include "ks1/chargen/screen.h"
#include "ks1/chargen/tables.h"

// The character under generation, its conversion to the 256-byte roster record, and the
// chargen state that holds the roster.
namespace ks1 {

// Offsets in CgCharacter.
namespace cgchar {
inline constexpr std::size_t kOutcome = 0;
inline constexpr std::size_t kName = 1;  // up to 15 characters
inline constexpr std::size_t kNameLength = 15;
inline constexpr std::size_t kCharacteristics = 16;  // six, 0..15
inline constexpr std::size_t kService = 22;
inline constexpr std::size_t kRank = 23;
inline constexpr std::size_t kAge = 24;
inline constexpr std::size_t kDerived = 27;  // and 28
inline constexpr std::size_t kFirstPossession = 30;
inline constexpr std::size_t kLastPossession = 45;
inline constexpr std::size_t kCash = 46;  // signed 32-bit
inline constexpr std::size_t kRetirementPay = 50;
inline constexpr std::size_t kBadge = 52;
}  // namespace cgchar

// A table of fixed-size records with one in-use byte each.
struct RecordTable {
    engine::Bytes bytes;
    std::vector<std::uint8_t> in_use;
    std::size_t record_size = 0;
    std::size_t count = 0;

    std::span<std::uint8_t> record(std::size_t n) {
        return {bytes.data() + n * record_size, record_size};
    }
    // The view the engine's name reader takes.
    engine::record::RecordTable names() const { return {bytes, record_size, count}; }
};

inline constexpr std::size_t kRosterSlots = 15;
inline constexpr std::size_t kPartySize = 5;

using SkillList = std::vector<std::pair<std::uint8_t, std::uint8_t>>;  // (skill, level)

// The whole state of one character generation.
struct Roster {
    SkillList skills;
    RecordTable records;
    std::vector<std::string> benefit_lines;
    std::vector<std::string> cash_lines;
    tables::CascadeLists cascades;
    CgTables tables;
    std::uint16_t skill_lines = 0;
    std::array<std::uint16_t, 3> table_windows = {0, 0xFFFF, 0xFFFF};
    std::uint8_t warned = 0;
    std::uint8_t second_byte = 0;
    std::uint8_t generating = 0;
    std::uint8_t term = 0;
    std::uint8_t term_picks = 0;
    std::uint8_t drafted = 0;
    std::array<std::uint8_t, kPartySize> party{};  // record number + 1, 0 empty
    std::uint8_t party_count = 0;
    std::uint16_t first_line = 0;  // the skill panel's first shown line
    std::uint16_t cursor_row = 0;
    bool limit_drawn = false;
    std::uint16_t limit_total = 0;
    std::uint16_t limit_value = 0;
};

namespace record {

// Cells of the roster area of the chargen image.
inline constexpr std::uint16_t kRecords = 0x1840;   // 15 records of 256 bytes
inline constexpr std::uint16_t kInUse = 0x2740;     // 15 in-use bytes
inline constexpr std::uint16_t kNextSlot = 0x277E;  // word: the slot of the next character
inline constexpr std::uint16_t kCount = 0x2780;     // byte: characters in the pool

// n zero records of m bytes; none when they do not fit a machine word.
std::optional<RecordTable> zeroed_table(std::size_t record_size, std::size_t count);

Roster new_roster(const CgTables& image);

CharacterRecord character_from_image(const CgCharacter& character, const SkillList& skills,
                                     const CgTables& image,
                                     std::span<const std::uint8_t, 20> previous);

// The record of the character in training over the previous record of its slot.
CharacterRecord finish_character(Roster& roster, CgScreen& screen, const SkillList& skills,
                                 const CharacterRecord& previous);

// Marks the weapons the record received as empty possessions, walking the slot counter from
// `counter` as the placement did.
void drop_placed_weapons(std::span<std::uint8_t, kCgCharacterBytes> character,
                         const CgTables& image, std::uint8_t counter);

struct Loaded {
    std::uint8_t count = 0;
    std::uint16_t next_slot = 0;
};

// Fills the roster area of the image and the record table from roster-file bytes. A count byte
// above 15 loads as 15.
Loaded load_roster(RecordTable& table, const CgTables& image, engine::ByteView file);

// The used records in slot order, each through the engine's character reader.
engine::bin::Decoded<std::vector<engine::chars::Record>> collect_used(
    std::span<const std::uint8_t> in_use, const RecordTable& table);
// A count byte and the used records.
engine::bin::Decoded<engine::Bytes> roster_file_bytes(const RecordTable& table);

// The five party slots as records: slot byte k > 0 names record k - 1 when the table holds it.
std::array<std::optional<CharacterRecord>, kPartySize> encode_party_slots(const Roster& roster);

}  // namespace record
}  // namespace ks1
