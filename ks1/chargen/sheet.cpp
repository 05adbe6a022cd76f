// The character sheet of a stored character.
#include <fmt/format.h>

#include "ks1/chargen/context.h"
#include "ks1/chargen/screens.h"
#include "ks1/chargen/skills.h"
#include "ks1/play/prompts.h"

namespace ks1::cg {

namespace {

constexpr std::uint16_t kServiceNames = 0x14F8;  // word table, one a service
constexpr std::uint16_t kTitleTexts = 0x1138;    // word table, one a title number
constexpr std::uint16_t kRankTitleNumbers = 0x1800;
constexpr std::uint16_t kSheetSkills = 0x11B4;  // the skill entries the record's bytes walk
constexpr std::uint16_t kItemNames = 0x16C0;    // a name word every 3 bytes
constexpr std::size_t kSkillBytes = 42;         // skill numbers 1..79
constexpr std::size_t kSkillBytesEnd = 121;
constexpr std::size_t kItemSlots = 19;
constexpr std::size_t kItemWords = 204;

// The cell offset stays 32 bits wide until the range check. A word that would run past the segment
// gives an empty text instead of being narrowed to another place in it.
std::string string_at_word(const CgTables& t, std::uint32_t cell) {
    if (cell + 1 >= CgTables::kSegmentBytes) return {};
    return tables::ds_string(t, tables::ds_word(t, static_cast<std::uint16_t>(cell)));
}

void print_at(CgContext& cg, std::int16_t row, std::int16_t col, const std::string& text) {
    cg.print_in_window(0, row, col, 8, 5, text);
}

}  // namespace

// Gives no name for a slot outside the 19, a record too short to hold the slot, a zero item word
// or one with its top bit set. Slot 2 reads bytes 208 and 209; item 5 there takes its name word
// from 0x16C0 + 15.
std::optional<std::string> item_name(const CgTables& t, engine::ByteView record, std::size_t slot) {
    const std::size_t at = kItemWords + 2 * slot;
    if (slot >= kItemSlots || at + 1 >= record.size()) return std::nullopt;
    const auto item = static_cast<std::uint16_t>(record[at] | record[at + 1] << 8);
    if (item == 0 || (item & 0x8000)) return std::nullopt;
    return string_at_word(t, kItemNames + 3u * item);
}

// Empty slots are dropped, so a position in the result is not a slot number.
std::vector<std::string> collect_item_names(const CgTables& t, engine::ByteView record) {
    std::vector<std::string> names;
    for (std::size_t slot = 0; slot < kItemSlots; ++slot)
        if (auto name = item_name(t, record, slot)) names.push_back(std::move(*name));
    return names;
}

// Reads up to byte 255 without a length check, so the caller has to check the record first, as
// show_sheet does.
SheetData sheet_data(const CgTables& t, engine::ByteView r) {
    SheetData s;
    // A name that fills all 20 bytes has no ending zero.
    std::size_t end = 0;
    while (end < 20 && r[end] != 0) ++end;
    s.name = prompts::latin1_to_string(r.subspan(0, end));
    for (std::size_t i = 0; i < 6; ++i) s.upp[i] = r[20 + i];
    s.emblem = r[32];
    s.service = string_at_word(t, kServiceNames + 2u * r[32]);
    // The table has five bytes a rank, indexed within the row by service: rank 2 in service 3
    // reads 0x1800 + 13.
    const std::uint8_t title =
        tables::ds_byte(t, static_cast<std::uint16_t>(kRankTitleNumbers + 5 * r[33] + r[32]));
    s.rank = string_at_word(t, kTitleTexts + 2u * title);
    // Lowest byte first, so 10 27 00 00 in hex gives 10000. The top byte is widened before its
    // shift to keep it out of the sign bit of an int.
    s.number = static_cast<std::int32_t>(static_cast<std::uint32_t>(r[252]) | r[253] << 8 |
                                         r[254] << 16 | static_cast<std::uint32_t>(r[255]) << 24);
    s.byte_number = r[34];
    s.fraction_total = r[37];
    s.fraction_part = r[36];
    s.picture = (r[40] & 1) != 0;
    std::uint32_t entry = kSheetSkills;
    // Record bytes and table entries advance together, except that an entry numbered 0xFF has no
    // record byte and is passed over alone. Skipping an entry for any other reason would shift
    // every later level onto the wrong skill.
    for (std::size_t at = kSkillBytes; at < kSkillBytesEnd; ++at) {
        while (entry + 8 <= CgTables::kSegmentBytes &&
               tables::ds_byte(t, static_cast<std::uint16_t>(entry + 7)) == 0xFF)
            entry += 8;
        if (entry + 8 > CgTables::kSegmentBytes) break;
        const std::uint8_t number = tables::ds_byte(t, static_cast<std::uint16_t>(entry + 7));
        const std::uint8_t level = r[at];
        if (level != 0 && !(skills::unused_skills_flag() == 1 && skills::is_unused_slot(number)))
            s.skills.push_back({string_at_word(t, entry + 2), static_cast<std::int8_t>(level)});
        entry += 8;
    }
    s.items = collect_item_names(t, r);
    return s;
}

void draw_sheet(CgContext& cg, const SheetData& s) {
    cg.set_colour(4);
    for (std::size_t i = 0; i < 6; ++i)
        print_at(cg, 15, static_cast<std::int16_t>(16 + 11 * i), fmt::format("{:X}", s.upp[i]));
    cg.set_colour(0);
    print_at(cg, 5, 125, s.name);
    print_at(cg, 28, 39, s.service);
    select_window(cg, 0);
    cg.cur = {30, static_cast<std::int16_t>(s.emblem == 3 ? 11 : 15)};
    cg.put_char(s.emblem);
    print_at(cg, 36, 39, s.rank);
    print_at(cg, 16, 140, fmt::format("{}", s.number));
    print_at(cg, 27, 130, fmt::format("{}", s.byte_number));
    // The number before the slash is the difference: a total of 10 with a part of 3 prints 7/3.
    print_at(cg, 38, 144,
             fmt::format("{}/{}", static_cast<int>(s.fraction_total) - s.fraction_part,
                         s.fraction_part));
    if (s.picture) cg.draw_char_at(10, 13, 180);
    cg.set_colour(10);
    std::int16_t row = 66, col = 5;
    for (const SheetSkill& skill : s.skills) {
        print_at(cg, row, col, skill.name);
        print_at(cg, row, static_cast<std::int16_t>(col + 71), fmt::format("{}", skill.level));
        row = static_cast<std::int16_t>(row + 6);
        // Rows 66 to 186 in steps of 6 hold 21 skills; after the 21st the list goes on at the top,
        // 108 columns to the right.
        if (row > 186) {
            cg.draw_char_at(2, 55, 110);
            col = static_cast<std::int16_t>(col + 108);
            row = 66;
        }
    }
    cg.set_colour(4);
    for (std::size_t j = 0; j < s.items.size(); ++j)
        print_at(cg, static_cast<std::int16_t>(58 + 8 * j), 200, s.items[j]);
}

void show_sheet(CgContext& cg, engine::ByteView record) {
    if (record.size() < kRecordBytes) return;
    draw_sheet(cg, sheet_data(cg.image, record));
}

}  // namespace ks1::cg
