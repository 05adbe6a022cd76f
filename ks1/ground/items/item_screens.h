#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"

// The inventory screen's drawing as its command loop and the item effects ask for it, drawn by
// the screen's routines (ks1/ground/render/inventory_screen.h and record_page.h).
//
// Each call first records a ground-trace event under its own name here, with its arguments in
// order ("show_prompt" {v}, "detail_view" {m, e, v}, "draw_cell" {m, s}, ...), then forwards to
// the drawing routine. These events are the hooks through which the inventory tests see what the
// commands asked to draw (they read them as "show_prompt 1", "detail_view 0 7 17"); the names
// of the drawing routines never appear in them.
namespace ks1::item_screens {

// Member m's whole screen; with `show_pointer` the pages flip with the drawn pointer after it.
void draw_screen(GroundGame& game, std::uint16_t m, bool show_pointer);
// The object of cell s in its place.
void draw_cell(GroundGame& game, std::uint16_t m, std::uint16_t s);
// Clears cell s's place.
void erase_cell(GroundGame& game, std::uint16_t m, std::uint16_t s);
// Outlines cell s (colour 10 picked, 0 normal).
void outline_cell(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint8_t colour);
// Prompt-line variant v (0-5); above 5 nothing.
void show_prompt(GroundGame& game, std::uint16_t v);
// The record page v of selector entry e: the hands (e = 2, 3) and the picked object (e = 7)
// at their own lines, every other page at line 0.
void detail_view(GroundGame& game, std::uint16_t m, std::uint16_t e, std::uint16_t v);
// Member t's hit gauge.
void draw_member_gauge(GroundGame& game, std::uint16_t t);

}  // namespace ks1::item_screens
