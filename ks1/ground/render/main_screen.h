#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// The ground main screen: the whole frame, the intro of a new party, and the partial repaints of
// the top strip and the member panel.
namespace ks1::render {

inline constexpr std::uint16_t kMainMenu = 0x435B;        // the main screen's menu record
inline constexpr std::uint16_t kMainMenuHeader = 0x4377;  // its header far pointer
inline constexpr std::uint16_t kScreenDrawn = 0x6265;     // byte
inline constexpr std::uint16_t kIntroDone = 0x6D20;       // byte
inline constexpr std::uint16_t kStartDescriptor = 0x7240;
inline constexpr std::uint8_t kKindGround = 3;
inline constexpr std::uint8_t kKindIntro = 4;

// Repaints the right-hand panel; with `show` it goes to the shown page.
void redraw_member_panel(GroundGame& game, bool panel, bool show);
// Repaints the party strip and records the selected member as the leader.
void redraw_party_panel(GroundGame& game);
// Repaints the five members' hit bars; with `show` the top strip goes to the shown page.
void redraw_gauges(GroundGame& game, bool show);

}  // namespace ks1::render

namespace ks1::boot {

// Draws the whole main screen and shows it.
void main_screen(GroundGame& game, bool show);
// The five-step intro of a new party.
void intro(GroundGame& game);
// One intro screen (step 0..4) and its message.
void show_intro_step(GroundGame& game, std::uint16_t step);

}  // namespace ks1::boot
