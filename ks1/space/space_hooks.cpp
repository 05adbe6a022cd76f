/*
 * Carries the stage's clock readings, random draws, mouse polls and pointer operations through the
 * observer and pointer hooks, and holds the drawn pointer itself. Clock, random and mouse-tick
 * calls raise their counter first and then report an event, so an observer sees the new count.
 * Pointer requests go to the installed hook or to a DrawnPointer, which leads back to the show,
 * hide and move functions at the end. Those share the pointer-up flag, the recorded row and column
 * and one saved strip of background, so each drawn glyph must be erased from its recorded place
 * before the strip is saved again.
 */
#include "ks1/space/space_hooks.h"

#include <fmt/format.h>

#include "engine/core/panic.h"
#include "engine/present/fb.h"
#include "engine/present/ly.h"
#include "ks1/space/encounters.h"
#include "ks1/space/pointer_flag.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_image.h"

namespace ks1 {

namespace {

constexpr std::uint32_t kSavePage = 5;  // the pointer save slots: page 5, rows 120..127
constexpr std::int32_t kSaveRow = 120;
constexpr std::uint8_t kPointerGlyph = 10;

// Drawing moves to the shown page for a pointer operation when it is not there already.
void switch_to_shown(SpaceGame& game) {
    // Cleared first, so that a flag left by an earlier operation cannot make switch_back change
    // pages.
    state::space_poke_byte(game, state::kPointerSwitched, 0);
    if (state::space_peek_byte(game, state::kSpaceShownPage) == 0) {
        state::space_poke_byte(game, state::kPointerSwitched, 1);
        state::select_draw_page(game);
    }
}

// Undoes switch_to_shown only if it really switched; every path that has switched must end here,
// or later drawing would land on the shown page.
void switch_back(SpaceGame& game) {
    if (state::space_peek_byte(game, state::kPointerSwitched) != 0) state::back_buffer(game);
}

}  // namespace

void DrawnPointer::update_cursor(SpaceGame& game) {
    // The frame goes out before the move, because handing it over also takes in host input. With
    // an observer the host is left out, as it is in space_poll_mouse.
    if (!game.observer) state::space_hand_frame(game);
    state::space_pointer_move(game);
}

void DrawnPointer::hide_cursor(SpaceGame& game) {
    state::space_pointer_hide(game);
}

void DrawnPointer::show_cursor(SpaceGame& game) {
    state::space_pointer_show(game);
}

std::pair<bool, std::uint16_t> DrawnPointer::redraw_tactical(SpaceGame&, std::uint16_t) {
    // False tells the caller that no redraw was done here, so the value 0 carries no result.
    return {false, 0};
}

void DrawnPointer::redraw_station(SpaceGame& game) {
    state::redraw_active_station(game);
}

}  // namespace ks1

namespace ks1::state {

namespace {

// Calls `op` on the pointer hook, the drawn pointer when the field is empty.
template <typename Op>
auto with_pointer(SpaceGame& game, Op op) {
    TakenHook<std::unique_ptr<SpacePointer>> hook(game.pointer);
    if (!hook.held()) hook.held() = std::make_unique<DrawnPointer>();
    return op(*hook.held());
}

// Takes x in 640-wide units, the scale of pointer_box and mouse_pos; callers holding a 320-wide
// column double it first.
std::int16_t box_x(const SpaceGame& game, std::int32_t x640) {
    return static_cast<std::int16_t>(clamp_checked(x640, game.pointer_box[0], game.pointer_box[1]));
}
std::int16_t box_y(const SpaceGame& game, std::int32_t y) {
    return static_cast<std::int16_t>(clamp_checked(y, game.pointer_box[2], game.pointer_box[3]));
}

}  // namespace

std::int32_t clamp_checked(std::int32_t v, std::int32_t lo, std::int32_t hi) {
    // Crossed bounds have no valid answer and stop the program; equal bounds are allowed and pin
    // the value.
    if (lo > hi) engine::panic(fmt::format("S: pointer box minimum {} above maximum {}", lo, hi));
    return v < lo ? lo : (v > hi ? hi : v);
}

std::uint32_t space_get_ticks(SpaceGame& game) {
    ++game.clock_reads;
    std::optional<std::uint32_t> reading;
    if (game.observer) {
        TakenHook<std::shared_ptr<SpaceObserver>> hook(game.observer);
        reading = hook->clock_reading(game);
    }
    // The observer's reading wins whenever it is present, even if it is 0, and then the real clock
    // is not read at all.
    const std::uint32_t value = reading ? *reading : game.clock->now();
    // Stored before the report, so the observer finds this reading in last_clock during the event.
    game.last_clock = value;
    space_report_event(game, kEventClock);
    return value;
}

std::uint16_t space_random(SpaceGame& game) {
    ++game.random_draws;
    const std::uint16_t value = space_rand_next(game);
    space_report_event(game, kEventRandom);
    return value;
}

std::uint16_t space_random_below(SpaceGame& game, std::int16_t n) {
    // A zero limit returns before drawing, which avoids dividing by zero and leaves the generator,
    // random_draws and the observer untouched. Otherwise the result is a remainder: a draw of 23
    // with n = 10 gives 3.
    if (n == 0) return 0;
    const auto value = static_cast<std::int16_t>(space_random(game));
    return static_cast<std::uint16_t>(value % n);
}

void space_mouse_tick(SpaceGame& game) {
    ++game.mouse_ticks;
    // Reported before the pointer is updated, so a position the observer sets during the event is
    // the one this tick's drawn pointer uses.
    space_report_event(game, kEventMouseTick);
    with_pointer(game, [&](SpacePointer& p) { p.update_cursor(game); });
}

void space_cursor_hide(SpaceGame& game) {
    with_pointer(game, [&](SpacePointer& p) { p.hide_cursor(game); });
}

void space_cursor_show(SpaceGame& game) {
    with_pointer(game, [&](SpacePointer& p) { p.show_cursor(game); });
}

std::pair<bool, std::uint16_t> space_hook_redraw_tactical(SpaceGame& game, std::uint16_t argument) {
    return with_pointer(game, [&](SpacePointer& p) { return p.redraw_tactical(game, argument); });
}

void space_hook_redraw_station(SpaceGame& game) {
    with_pointer(game, [&](SpacePointer& p) { p.redraw_station(game); });
}

void space_report_event(SpaceGame& game, std::uint8_t code) {
    if (!game.observer) return;
    TakenHook<std::shared_ptr<SpaceObserver>> hook(game.observer);
    hook->event(game, code);
}

void space_notify_finished(SpaceGame& game, std::string_view how) {
    if (!game.observer) return;
    TakenHook<std::shared_ptr<SpaceObserver>> hook(game.observer);
    hook->finished(game, how);
}

// Returns buttons in bits 0-15, column in bits 16-31 and row in bits 32-47, with the column on the
// 320-wide scale. With an observer the host's pointer is not read, and the buttons and position
// already in the game are used.
std::uint64_t space_poll_mouse(SpaceGame& game) {
    if (!game.observer) {
        const engine::PointerState p = game.host->pointer();
        game.mouse_buttons = p.buttons;
        const bool position = p.x >= 0 && p.y >= 0;
        // Only a change from the last raw host position moves the pointer, so a resting host mouse
        // does not overwrite a position set elsewhere. Negative coordinates count as no position,
        // though the buttons are still taken.
        if (position && (p.x != game.mouse_raw[0] || p.y != game.mouse_raw[1])) {
            game.mouse_raw = {p.x, p.y};
            game.mouse_pos = {box_x(game, 2 * std::int32_t{p.x}), box_y(game, p.y)};
        }
    }
    space_poke_word(game, kPollButtons, game.mouse_buttons);
    auto px = static_cast<std::int16_t>(game.mouse_pos[0] >> 1);
    auto py = game.mouse_pos[1];
    // While the keep-out word is set, columns 0..192 from row 47 down are barred. The previous
    // poll's row tells which side the pointer came from: with last row 40, (100, 60) becomes (100,
    // 46); with last row 80 it becomes (193, 60).
    if (px <= 192 && py >= 47 && space_peek_word(game, kKeepOut) != 0) {
        if (static_cast<std::int16_t>(space_peek_word(game, kPollRow)) < 47)
            py = 46;
        else
            px = 193;
        game.mouse_pos = {box_x(game, 2 * std::int32_t{px}), box_y(game, py)};
        // The host pointer is moved as well, so that it agrees with the corrected position.
        game.host->set_pointer(px, py);
    }
    // Written only after the keep-out test, which needs the previous row.
    space_poke_word(game, kPollRow, static_cast<std::uint16_t>(py));
    space_poke_word(game, kPollColumn, static_cast<std::uint16_t>(px));
    return std::uint64_t{game.mouse_buttons} | std::uint64_t{static_cast<std::uint16_t>(px)} << 16 |
           std::uint64_t{static_cast<std::uint16_t>(py)} << 32;
}

// Unpacks mask, buttons, column and row from the low word upwards, a different layout from the one
// space_poll_mouse returns. The stored position is clamped: with the default box, column 400
// doubles to 800, is held at 639 and is written as 319.
std::uint16_t space_set_mouse(SpaceGame& game, std::uint64_t event) {
    const auto mask = static_cast<std::uint16_t>(event);
    const auto buttons = static_cast<std::uint16_t>(event >> 16);
    const auto c = static_cast<std::int16_t>(event >> 32);
    const auto r = static_cast<std::int16_t>(event >> 48);
    game.mouse_pos = {box_x(game, 2 * std::int32_t{c}), box_y(game, r)};
    // Remembered as the last raw position, so a host still reporting this same point does not
    // count as a new movement.
    game.mouse_raw = {c, r};
    space_poke_word(game, kMouseMask, mask);
    space_poke_word(game, kSpaceMouseButtons, buttons);
    space_poke_word(game, kSpaceMouseRow, static_cast<std::uint16_t>(game.mouse_pos[1]));
    space_poke_word(game, kSpaceMouseColumn, static_cast<std::uint16_t>(game.mouse_pos[0] >> 1));
    // The click also lands in the key byte: a mask of exactly 16 stands for Escape, any other for
    // a click.
    space_poke_byte(game, kSpaceKeyByte, mask == 16 ? kKeyEscapeScan : kKeyClick);
    return 1;
}

// When this is false, show, hide and move still keep the up flag and the recorded position; just
// the pixels are left alone.
bool draws_pointer(const SpaceGame& game) {
    return drawn_pointer_flag() != 0 && !game.ui_mode;
}

// Without a drawn pointer the pointer operations only zero the style.
void zero_pointer_style(SpaceGame& game) {
    game.assets.style.colour = 0;
    game.assets.style.mode = 0;
}

// Copies two bytes across, 16 pixels, because the glyph can start anywhere within a byte: column
// 100 gives byte 12, covering pixels 96..111. Restoring reads from slot column 0, so a strip meant
// for restore_pointer_strip must be saved there.
void save_pointer_strip(SpaceGame& game, std::int32_t row, std::int32_t column,
                        std::int32_t slot_column) {
    engine::fb::copy_rect(game.assets.fb, static_cast<std::int32_t>(space_draw_page(game)), row,
                          column >> 3, pointer_strip_rows(row), 2, kSavePage, kSaveRow,
                          slot_column);
}

void restore_pointer_strip(SpaceGame& game, std::int32_t row, std::int32_t column) {
    engine::fb::copy_rect(game.assets.fb, kSavePage, kSaveRow, 0, pointer_strip_rows(row), 2,
                          static_cast<std::int32_t>(space_draw_page(game)), row, column >> 3);
}

std::int32_t pointer_strip_rows(std::int32_t row) {
    // Cuts the strip at the bottom of the 200-row screen: row 192 still has 8 rows, row 195 has 5.
    return row < 192 ? 8 : 200 - row;
}

void draw_pointer_glyph(SpaceGame& game, std::int32_t row, std::int32_t column) {
    const auto it = game.assets.drawings.find("FONT.LY");
    // Without the font nothing is drawn; saving and restoring the strip still work, as they do not
    // depend on it.
    if (it == game.assets.drawings.end()) return;
    engine::ly::draw_image(game.assets.fb, 0, space_draw_page(game), it->second, kPointerGlyph, row,
                           column, game.assets.style);
}

void space_pointer_show(SpaceGame& game) {
    // A second show while the pointer is up must do nothing, or the strip saved would contain the
    // glyph itself and hiding would put it back.
    if (space_peek_word(game, kMousePresent) == 0 || space_peek_byte(game, kPointerUp) != 0) return;
    space_poke_byte(game, kPointerSwitched, 0);
    space_poke_byte(game, kPointerUp, 1);
    const std::uint64_t polled = space_poll_mouse(game);
    const auto column = static_cast<std::int16_t>(polled >> 16);
    const auto row = static_cast<std::int16_t>(polled >> 32);
    // Records where the glyph goes; hide and move erase at this place, not at the mouse's current
    // one.
    space_poke_word(game, kPointerRow, static_cast<std::uint16_t>(row));
    space_poke_word(game, kPointerColumn, static_cast<std::uint16_t>(column));
    if (space_peek_byte(game, kSpaceShownPage) == 0) {
        space_poke_byte(game, kPointerSwitched, 1);
        select_draw_page(game);
    }
    if (state::draws_pointer(game)) {
        // The background has to be saved before the glyph covers it.
        state::save_pointer_strip(game, row, column, 0);
        draw_pointer_glyph(game, row, column);
    } else {
        state::zero_pointer_style(game);
    }
    switch_back(game);
}

void space_pointer_hide(SpaceGame& game) {
    // Restoring while the pointer is down would paint an old strip over the screen.
    if (space_peek_byte(game, kPointerUp) == 0) return;
    switch_to_shown(game);
    if (state::draws_pointer(game)) {
        const auto row = static_cast<std::int16_t>(space_peek_word(game, kPointerRow));
        const auto column = static_cast<std::int16_t>(space_peek_word(game, kPointerColumn));
        state::restore_pointer_strip(game, row, static_cast<std::uint16_t>(column));
    }
    // The position is marked as none only after the strip has been restored from it.
    space_poke_byte(game, kPointerUp, 0);
    space_poke_word(game, kPointerRow, 0xFFFF);
    space_poke_word(game, kPointerColumn, 0xFFFF);
    switch_back(game);
}

void space_pointer_move(SpaceGame& game) {
    if (space_peek_byte(game, kPointerUp) == 0 || space_peek_word(game, kMousePresent) == 0) return;
    const std::uint64_t polled = space_poll_mouse(game);
    const auto column = static_cast<std::uint16_t>(polled >> 16);
    const auto row = static_cast<std::uint16_t>(polled >> 32);
    const std::uint16_t old_row = space_peek_word(game, kPointerRow);
    const std::uint16_t old_column = space_peek_word(game, kPointerColumn);
    // An unmoved pointer costs no page switch or redraw.
    if (row == old_row && column == old_column) return;
    switch_to_shown(game);
    if (state::draws_pointer(game))
        state::restore_pointer_strip(game, static_cast<std::int16_t>(old_row), old_column);
    space_poke_word(game, kPointerRow, row);
    space_poke_word(game, kPointerColumn, column);
    if (state::draws_pointer(game)) {
        state::save_pointer_strip(game, static_cast<std::int16_t>(row),
                                  static_cast<std::int16_t>(column), 0);
        draw_pointer_glyph(game, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column));
    } else {
        state::zero_pointer_style(game);
    }
    switch_back(game);
}

}  // namespace ks1::state
