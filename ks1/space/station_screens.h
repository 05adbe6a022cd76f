#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/host.h"

// The display screens of the pilot, engineering, medical and communications stations and what
// they share with the computer screen and the identification report. A screen copies its label
// table into its work frame below the frame base F (segment 0x9000), fills in the variable
// texts and draws everything through named routines; the first failing call ends it.
namespace ks1::stations {

inline constexpr std::uint16_t kFrameSegment = 0x9000;

// The frame offset F - k.
inline std::uint16_t frame_at(std::uint32_t frame, std::uint32_t k) {
    return static_cast<std::uint16_t>(frame - k);
}

// "sprintf" with (buffer, 0x9000, format, the data segment, the argument words); far pointers
// among the arguments are two words, offset first. Answers the formatter's result.
engine::Result<std::int32_t> station_sprintf(host::SpaceServices& services, std::uint16_t buffer,
                                             std::uint16_t format,
                                             const std::vector<std::int32_t>& arguments);
// Points the text of label `index` of the frame table at `table` at offset:segment (0:0 hides it).
void set_label_text(host::SpaceServices& services, std::uint16_t table, std::int32_t index,
                    std::uint16_t offset, std::uint16_t segment);
// Dock entry i's two texts formatted into the buffer, remapped and drawn at the text cursor.
engine::Result<void> draw_item_row(host::SpaceServices& services, std::uint16_t buffer,
                                   std::int32_t i, std::uint16_t format);
// The engineering rows 3 to 6 as an aligned table of name, ":" and the right-aligned value.
engine::Result<void> draw_system_table(host::SpaceServices& services, std::uint32_t frame);

// The far pointer of crew member n's name (the record at 256n + 2 of the party block), as the
// two words (offset, segment).
std::vector<std::int32_t> member_name(host::SpaceServices& services, std::int32_t member);
// The far pointer in an image cell as the two argument words (offset, segment).
std::vector<std::int32_t> far_pointer(host::SpaceServices& services, std::uint16_t cell);
// The colour register of crew member n, or the no-crew colour for member 0.
std::uint8_t member_colour(host::SpaceServices& services, std::int32_t member);

}  // namespace ks1::stations
