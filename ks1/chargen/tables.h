#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/result.h"

// The tables and texts of the character generation, read from the data segment of the 1990
// character-generation program inside CG.DAT, and the rules built directly on them.
namespace ks1 {

struct Roster;
class CgScreen;

// The chargen data image: one byte vector shared by every holder (the screen context, the
// roster), the data segment lying at `base`. Holders may write through it.
struct CgTables {
    std::shared_ptr<engine::Bytes> bytes;
    std::size_t base = 0;

    static constexpr std::size_t kSegmentBytes = 0x10000;

    // The 65,536 bytes of the data segment.
    std::span<std::uint8_t> ds() const { return {bytes->data() + base, kSegmentBytes}; }
};

namespace tables {

// The data segment's minimum size and its distance from the end of the program header.
inline constexpr std::size_t kMinSegment = 0x3600;
inline constexpr std::size_t kSegmentAfterHeader = 0x9240;

// Cells of the data segment.
inline constexpr std::uint16_t kSkillDefinitions = 0x1184;  // 8 bytes a skill
inline constexpr std::uint16_t kCascadeSubskills = 0x147C;  // 0xFF-ended byte lists
inline constexpr std::uint16_t kItemDefinitions = 0x16C2;   // 3 bytes an item: type, name
inline constexpr std::uint16_t kRankTitles = 0x1800;        // title of rank r, service s at 5r+s
inline constexpr std::uint16_t kScreenTexts = 0x2CC0;       // text placements of a new character
inline constexpr std::uint16_t kAgeText = 0x2CBC;
inline constexpr std::uint16_t kCharacterTemplate = 0x2D0E;  // 57 bytes
inline constexpr std::size_t kSkillCount = 95;

// The unpacked CG.DAT as a shared image, cut or zero-extended to a whole segment behind its
// base; none when the file is too short to hold the tables.
std::optional<CgTables> from_cg_dat(engine::ByteView cg_dat);

std::uint8_t ds_byte(const CgTables& t, std::uint16_t offset);
std::uint16_t ds_word(const CgTables& t, std::uint16_t offset);
void set_ds_word(const CgTables& t, std::uint16_t offset, std::uint16_t value);

// The bytes from the offset up to the first zero (or the segment's end), as text.
std::string ds_string(const CgTables& t, std::uint16_t offset);
// The offset just past the zero that ends the text at `offset`.
std::uint16_t next_string(const CgTables& t, std::uint16_t offset);
// The text of entry n of the pointer table at `table`.
std::string indexed_string(const CgTables& t, std::uint16_t table, std::uint16_t n);
// The texts of entries first .. end - 1.
std::vector<std::string> string_list(const CgTables& t, std::uint16_t table, std::uint16_t first,
                                     std::uint16_t end);

std::string skill_name(const CgTables& t, std::uint8_t k);
std::string skill_text(const CgTables& t, std::uint8_t k);
std::uint8_t skill_type(const CgTables& t, std::uint8_t k);  // 0 plain, 1 gain, 2 cascade
std::uint8_t skill_slot(const CgTables& t, std::uint8_t k);  // record slot, 0xFF none
std::uint8_t rank_title_index(const CgTables& t, std::uint8_t rank, std::uint8_t service);
std::string item_name(const CgTables& t, std::uint8_t item);
std::uint8_t item_type(const CgTables& t, std::uint8_t item);

struct TextPlacement {
    std::string text;
    std::int16_t row = 0;
    std::int16_t col = 0;
    std::uint8_t colour = 0;
    bool operator==(const TextPlacement&) const = default;
};

// 7-byte entries up to a colour byte of 0xFF or 64 kept entries; a null text pointer is skipped.
std::vector<TextPlacement> text_placements(const CgTables& t, std::uint16_t offset);

// Each cascade skill, in ascending number, with its sub-skills.
using CascadeLists = std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>>;
CascadeLists cascade_lists(const CgTables& t);

bool skill_disabled(const CgTables& t, std::uint8_t k);
bool skill_offered(const CgTables& t, const CascadeLists& cascades, std::uint8_t k);
std::vector<std::uint8_t> filter_unused(const CgTables& t, std::span<const std::uint8_t> skills);
std::vector<std::string> skill_labels(const CgTables& t, std::span<const std::uint8_t> skills);

// An argument of a message format: a number (short or long) or a text.
using FormatArg = std::variant<std::int32_t, std::string>;

// Fills a 1990 printf-style format (flags, width, precision, h and l, d i u x X c s).
std::string format(std::string_view format_text, std::span<const FormatArg> args);

// Prints the format at DS:offset, filled, as a timed message.
void print_format(Roster& roster, CgScreen& screen, std::uint16_t offset,
                  std::span<const FormatArg> args);

// Draws the screen of a new character and loads its template into the record buffer.
void start_character(Roster& roster, CgScreen& screen);

}  // namespace tables
}  // namespace ks1
