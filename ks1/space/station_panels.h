#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/host.h"
#include "ks1/space/space_assets.h"

// The small station routines that do their own work: the far-memory text and label-table
// readers, the skill pages and the action detail view of the crew record, and the shape,
// career, tenths and number printers.
namespace ks1 {

struct SpaceGame;
class StationHost;

namespace host {

// The NUL-terminated text at segment:offset, at most 4,095 bytes before the zero.
engine::Result<engine::Bytes> read_space_cstring(SpaceServices& services, std::uint16_t offset,
                                                 std::uint16_t segment);
// The nine-byte label records at segment:offset up to the one of colour 0xFF: at most 63.
engine::Result<std::vector<SpaceLabel>> read_label_table(SpaceServices& services,
                                                         std::uint16_t offset,
                                                         std::uint16_t segment);

}  // namespace host

namespace panels {

inline constexpr std::uint16_t kSkillFirst = 0x46F6;    // i16: first skill of the shown page
inline constexpr std::uint16_t kSkillEnd = 0x46F8;      // u16: the shown page reached the end
inline constexpr std::uint16_t kDetailOpen = 0x46F2;    // u16: the row 7 detail view is open
inline constexpr std::uint16_t kPackSearch = 0x4722;    // u16: pack slot the search starts at
inline constexpr std::uint16_t kSelectedSlot = 0x4724;  // u16: selected pack slot + 1, 0 none
inline constexpr std::uint16_t kActionIcons = 0x2022;   // 8 words: icon of each action row
inline constexpr std::uint16_t kDetailShapes = 0x46EE;  // u32: the detail view's shapes
inline constexpr std::uint16_t kShapePointer = 0x4996;  // u32: current shapes, 8F00:0008 CH.LY
inline constexpr std::uint32_t kRecordShapes = 0x8F000008;
inline constexpr std::uint16_t kNumberText = 0x486C;  // text buffer of the number printers
inline constexpr std::uint16_t kTenthsText = 0x487D;  // format_tenths' result
inline constexpr std::uint16_t kTenthsSeparator = 0x29A9;
inline constexpr std::uint16_t kCareerLead = 0x24D0;
inline constexpr std::uint16_t kCareerNames = 0x1AC7;  // far pointers, one a career
inline constexpr std::uint16_t kRankTitles = 0x1A58;   // bytes: five a rank, one a career
inline constexpr std::uint16_t kTitleNames = 0x1A7B;   // far pointers, one a title number

engine::Result<void> next_skill_page(StationHost& host, std::int32_t member);
engine::Result<void> first_skill_page(StationHost& host, std::int32_t member);
engine::Result<void> show_inventory_action_details(StationHost& host, std::int32_t member,
                                                   std::int32_t row);
void draw_shape(SpaceGame& game, std::uint16_t shape, std::int16_t row, std::int16_t column);
void draw_career(SpaceGame& game, std::int32_t member, std::uint16_t row, std::uint16_t column);
// v / 10, the separator, v mod 10 (both signed) and the suffix, at 0x487D; answers 0x487D.
std::uint16_t format_tenths(SpaceGame& game, std::int16_t value, engine::ByteView suffix);

}  // namespace panels

namespace state {

// The signed decimal text of the value in the numeric glyphs, printed at the text cursor.
void print_number(SpaceGame& game, std::int16_t value);

}  // namespace state
}  // namespace ks1
