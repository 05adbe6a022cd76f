#pragma once

#include <cstdint>
#include <string_view>

#include "ks1/display/pages.h"
#include "ks1/display/paint.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"

// The ground view's message box, the location box with the menu captions, and block copies
// between places of the screen memory.
namespace ks1::render {

// The shown message's expiry tick (u32), 0 when none.
inline constexpr std::uint16_t kMessageDeadline = 0x6B92;
// Byte: non-zero inside a starport building; the message box is then left alone.
inline constexpr std::uint16_t kInBuilding = 0x6C3C;
// Bytes: indexes of the system and planet names in the far-pointer table; 0xFF none.
inline constexpr std::uint16_t kSystemName = 0x5E1F;
inline constexpr std::uint16_t kPlanetName = 0x5E20;
inline constexpr std::uint16_t kPlaceNames = 0x15E1;
// Ticks a message stays up.
inline constexpr std::uint32_t kMessageTicks = 180;

// Offsets of a 1990 menu record.
inline constexpr std::uint16_t kMenuHeader = 0x1C;   // far pointer to the header text
inline constexpr std::uint16_t kMenuCount = 0x20;    // byte: number of items
inline constexpr std::uint16_t kMenuColours = 0x21;  // byte per item

// The 1990 routine show_message: the text (bytes of the 1990 character set) word-wrapped in the
// message box of the hidden page, copied to the shown page, with an expiry 180 ticks on.
void show_message(GroundGame& game, ByteView text);
// show_message of the zero-terminated text at the far pointer.
void show_far_message(GroundGame& game, std::uint16_t offset, std::uint16_t segment);
// Segment of the image that receives host texts.
inline constexpr std::uint16_t kHostTextSegment = 0x8F00;

// Places the text (at most 65,534 bytes) zero-terminated at 8F00:0000 and shows it as a message.
void show_host_text(GroundGame& game, ByteView text);
// A host text: into the large box on the shown page inside a starport building, else as a
// message (show_host_text).
void show_text_in_box(GroundGame& game, ByteView text);
// The 1990 routine dismiss_message: outside a starport building clears the expiry and draws the
// empty box; with `show` copies it to the shown page.
void dismiss_message(GroundGame& game, bool show);
// The 1990 routine draw_menu: the location box and captions of the menu record at the far
// pointer, and its header in the message box (or the view, inside a building).
void draw_menu(GroundGame& game, state::FarPtr menu);
// The box frame, system and planet names and up to six captions of the menu record.
void location_box(GroundGame& game, paint::Painter& p, state::FarPtr menu);
// The hit marker of ground combat at (row, x), with the number unless it is -1.
void draw_hit_marker(GroundGame& game, std::int32_t row, std::int32_t x, std::int32_t number);

}  // namespace ks1::render
