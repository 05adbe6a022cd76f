/*
 * Draws the ground view and commits it in two stages: map, queued sprites and figures first, then
 * the LED counter and member panel. What must last from one redraw to the next lives in
 * data-segment cells: the LED value last drawn on each page and the tick after which the aim value
 * flips. The LED is left alone while the party is broken up, and the aim value while it is not.
 */
#include "ks1/ground/combat/npc_turn.h"

#include "ks1/display/paint.h"
#include "ks1/display/pointer.h"
#include "ks1/ground/render/panel.h"
#include "ks1/ground/render/view.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"

namespace ks1::npc_turn {

void redraw(GroundGame& game) {
    if (game.trace_host_calls) state::trace_host_call(game, "redraw", {}, game.clock->now());
    state::enter_draw(game, "redraw_view");
    const std::uint32_t t = state::get_ticks(game);
    paint::Painter p = paint::begin(game, 0);
    const std::uint32_t b = state::peek_ds(game, kShownPageBit, 1) & 1;

    view::draw_map(game, p);
    for (const paint::QueuedSprite& s : p.sprites)
        paint::draw_cdat_sprite(p, static_cast<std::uint16_t>(s.sprite_kind), s.screen_row,
                                s.screen_x, s.source_row, s.source_x, s.height, s.width);
    p.sprites.clear();

    state::enter_draw(game, "draw_walkers");
    view::draw_figures(game, p);
    paint::commit(p);
    state::capture_frame(game, "draw_walkers");

    const bool broken = state::peek_ds(game, view::kBrokenUp, 2) != 0;
    const std::uint32_t v = state::peek_ds(game, kLedValue, 1);
    const auto drawn_cell = static_cast<std::uint16_t>(kLedDrawn + b);
    // Each page has its own drawn value, so a new number is painted once on both; with one shared
    // cell the other page would keep its old digits.
    if (!broken && v != state::peek_ds(game, drawn_cell, 1)) {
        if (v == 100) {
            paint::draw_layout_item(p, "LED", 12, 68, 200);
            render::draw_member_panel(game, p, false);
        } else {
            if (v == 99) render::draw_member_panel(game, p, false);
            // 57 puts 5 at 200 and 7 at 226; 7 is drawn as 0 and 7.
            paint::draw_layout_item(p, "LED", v / 10, 68, 200);
            paint::draw_layout_item(p, "LED", v % 10, 68, 226);
        }
    }
    paint::commit(p);
    if (!broken) state::poke_ds_byte(game, drawn_cell, v);

    if (broken && state::peek_ds(game, view::kFrameSuppressor, 1) == 0) {
        const std::uint32_t aim = state::peek_ds(game, view::kAiming, 1);
        if (aim != 0 && state::peek_ds(game, kAimToggle, 4) < t) {
            // The xor swaps 1 and 2.
            state::poke_ds_byte(game, view::kAiming, aim ^ 3);
            state::poke_ds_dword(game, kAimToggle, t + 9);
        }
    }
    offices::track_pointer(game);
    state::capture_frame(game, "redraw_view");
}

}  // namespace ks1::npc_turn
