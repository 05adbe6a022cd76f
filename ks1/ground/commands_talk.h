#pragma once

#include "ks1/ground/state/state.h"

// The conversation screens: the reply box that NPCs and officials answer in.
namespace ks1::commands_talk {

// Colour of the reply text.
inline constexpr std::uint8_t kReplyColour = 6;

// Clears the reply box on the shown page and prints the text (bytes of the 1990 character set)
// into it word-wrapped, in the reply colour; drawing then goes back to the hidden page.
void show_reply_box(GroundGame& game, ByteView text);

}  // namespace ks1::commands_talk
