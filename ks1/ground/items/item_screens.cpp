/*
 * Passes the drawing requests of the inventory commands on to the renderer, logging each one in
 * the ground trace first. Because the log entry comes first, whatever the renderer records itself
 * follows the request that caused it. The logged arguments are the caller's own, even where the
 * drawing call gets a changed value.
 */
#include "ks1/ground/items/item_screens.h"

#include <initializer_list>

#include "ks1/ground/render/inventory_screen.h"
#include "ks1/ground/render/record_page.h"

namespace ks1::item_screens {

namespace {

// The span borrows the braced list's temporary array, which lives only until the calling statement
// ends.
void note(GroundGame& game, std::string_view name, std::initializer_list<std::uint16_t> args) {
    trace::record_event(game.trace, name, std::span(args.begin(), args.size()), 0, 0);
}

}  // namespace

void draw_screen(GroundGame& game, std::uint16_t m, bool show_pointer) {
    note(game, "draw_screen", {m, static_cast<std::uint16_t>(show_pointer ? 1 : 0)});
    inventory::draw_inventory_screen(game, m, show_pointer);
}
void draw_cell(GroundGame& game, std::uint16_t m, std::uint16_t s) {
    note(game, "draw_cell", {m, s});
    inventory::draw_slot_picture(game, m, s);
}
void erase_cell(GroundGame& game, std::uint16_t m, std::uint16_t s) {
    note(game, "erase_cell", {m, s});
    inventory::clear_slot(game, m, s);
}
void outline_cell(GroundGame& game, std::uint16_t m, std::uint16_t s, std::uint8_t colour) {
    note(game, "outline_cell", {m, s, colour});
    inventory::frame_slot(game, m, s, colour);
}
void show_prompt(GroundGame& game, std::uint16_t v) {
    note(game, "show_prompt", {v});
    inventory::draw_button(game, v);
}
void detail_view(GroundGame& game, std::uint16_t m, std::uint16_t e, std::uint16_t v) {
    note(game, "detail_view", {m, e, v});
    const bool own_line = e == 2 || e == 3 || e == 7;
    inventory::draw_record_item(game, m, static_cast<std::int16_t>(own_line ? e : 0), v);
}
void draw_member_gauge(GroundGame& game, std::uint16_t t) {
    note(game, "draw_member_gauge", {t});
    inventory::draw_gauge(game, t);
}

}  // namespace ks1::item_screens
