#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// The member record pages in the right part of the inventory screen: the character sheet (CH.LY
// item 14), health (15), an item's firearm data (16) and description (17), the firearms (18),
// the item of slot 20 (19) and three record bytes (20). Each page is one CH.LY drawing with a
// label table of the image whose texts are set before it is printed.
namespace ks1::inventory {

// Label tables of the pages.
inline constexpr std::uint16_t kSheetLabels = 0x3C40;
inline constexpr std::uint16_t kHealthLabels = 0x3D84;
inline constexpr std::uint16_t kFirearmLabels = 0x3DE7;
inline constexpr std::uint16_t kSlot20Labels = 0x3DC3;
inline constexpr std::uint16_t kBytesLabels = 0x3E1D;
inline constexpr std::uint16_t kSocialTitles = 0x3B84;  // far pointer of standing v at + 4v
// Texts the pages write into the image.
inline constexpr std::uint16_t kCountText = 0x7016;   // page 16: the count digits
inline constexpr std::uint16_t kWeightText = 0x7027;  // page 19: the weight text

// CH.LY item i at row 84 + 8l, x 184; for the items 14 to 20 also the page's data of member m.
// Pages 16 and 17 show the picked slot for l = 7, else slot 19 + l.
void draw_record_item(GroundGame& game, std::uint16_t m, std::int16_t l, std::uint16_t i);

}  // namespace ks1::inventory
