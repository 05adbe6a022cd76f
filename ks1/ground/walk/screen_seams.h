#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ks1/ground/render/paint.h"
#include "ks1/ground/state.h"
#include "ks1/ground/state_memory.h"

// Routines of the screen pages, pictures, message box, text output and dialogue, and of the
// starport, that the boot and the area code call. Each has the signature of its own module;
// until that module lands the bodies here do the least their callers need.

namespace ks1::render {

// The shown page (front) or the hidden page (back) becomes the drawing page.
void front_buffer(GroundGame& game);
void back_buffer(GroundGame& game);
// A text from the host side in the message box.
void show_host_text(GroundGame& game, std::string_view text);
// The menu of the record at the far pointer, with the location box.
void draw_menu(GroundGame& game, state::FarPtr menu);
// The location box of the menu record, on an open painter.
void location_box(paint::Painter& p, state::FarPtr menu);

}  // namespace ks1::render

namespace ks1::boot {

// Loads picture n of a picture file into the descriptor at `cell`; false when it cannot.
bool select_tileset(GroundGame& game, std::string_view name, std::uint16_t n, std::uint16_t cell,
                    bool size_copy);
// Selects the level tileset of that name into one of the two tileset pages.
void choose_tileset(GroundGame& game, std::string_view name);

}  // namespace ks1::boot

namespace ks1::dialogue {

// Shows 1990 message number n; the error text when it cannot be shown.
std::optional<std::string> say_message(GroundGame& game, std::uint16_t n);

}  // namespace ks1::dialogue

namespace ks1::starport {

void enter_starport(GroundGame& game);
void enter_building(GroundGame& game);
void resume_starport(GroundGame& game);

}  // namespace ks1::starport
