#pragma once

#include <cstdint>

#include "ks1/ground/state.h"

// The drawing of the member inventory screen: the whole screen, single cells, the prompt line,
// the detail views and a member's hit gauge. Until those screens are drawn here, each call only
// records itself as an event of the ground trace (name and arguments), so that callers and
// tests see what would be drawn.
namespace ks1::item_screens {

// Member m's inventory screen; with `skills` its skill page from skill index DS:6ECE, setting
// DS:6ED0 to 1 when the page reaches the last skill.
void draw_screen(GroundGame& game, std::uint16_t m, bool skills);
// The object of cell s in its place.
void draw_cell(GroundGame& game, std::uint16_t m, std::uint16_t s);
// Clears cell s's place.
void erase_cell(GroundGame& game, std::uint16_t m, std::uint16_t s);
// Outlines cell s (colour 10 picked, 0 normal).
void outline_cell(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint8_t colour);
// Prompt-line variant v (0-5); above 5 nothing.
void show_prompt(GroundGame& game, std::uint16_t v);
// The detail view of selector entry e with view number v.
void detail_view(GroundGame& game, std::uint16_t m, std::uint16_t e, std::uint16_t v);
// Member t's hit gauge.
void draw_member_gauge(GroundGame& game, std::uint16_t t);

}  // namespace ks1::item_screens
