/*
 * Draws the flight screen and runs the waits around it: the key wait that holds back the timed
 * tasks, the notices, and the quit question. The functions share state through words and bytes of
 * the game's space memory, above all the key bytes, the page toggle and the current object. A full
 * screen is drawn on the back page first and then shown. flight_notice ends in read_flight_key,
 * and station_unmanned_notice wraps flight_notice in a save and restore of the screen band and the
 * drawing state.
 */
#include "ks1/space/flight_screens.h"

#include <array>
#include <string>
#include <string_view>

#include "engine/present/fb.h"
#include "ks1/play/prompts.h"
#include "ks1/space/fuel_panel.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_text.h"
#include "ks1/space/system_objects.h"
#include "ks1/space/system_view.h"

namespace ks1::state {
namespace {

constexpr std::uint16_t kQuarterShown = 0x0347;
constexpr std::uint16_t kHeading = 0x0353;
constexpr std::uint16_t kFrameFlag = 0x461D;
constexpr std::uint16_t kPage1Segment = 0x49C0;
constexpr std::uint16_t kPage0Segment = 0x49C4;
constexpr std::uint16_t kQuitLine1 = 0x178E;
constexpr std::uint16_t kQuitLine2 = 0x179F;
constexpr std::uint8_t kKeyP = 0x19;
constexpr std::uint8_t kKeySpace = 0x39;
constexpr std::uint8_t kKeyN = 0x31;
constexpr std::uint8_t kKeyY = 0x15;

constexpr std::array<std::string_view, 8> kStations = {
    "PILOT", "GUNNER 1", "GUNNER 2", "COMPUTER", "ENGINEERING", "COMMS", "MEDICAL", "SICK BAY"};

// A key can wait in either of two bytes, so both are cleared together with the mouse mask. A value
// left in one of them would end the next read_flight_key after a single frame.
void clear_keys(SpaceGame& game) {
    space_poke_byte(game, kSpaceKeyByte, 0);
    space_poke_byte(game, kSetAsideKey, 0);
    space_poke_word(game, kMouseMask, 0);
}

// Pages are 0x2000 bytes, or 0x200 in segment units, so bits 9 to 11 of the segment give the page
// number: 0xA000 gives 0 and 0xA200 gives 1.
std::int32_t page_of_segment(const SpaceGame& game, std::uint16_t cell) {
    return (space_peek_word(game, cell) >> 9) & 7;
}

void counted_copy(SpaceGame& game, std::int32_t src_page, std::int32_t src_row,
                  std::int32_t src_col, std::int32_t rows, std::int32_t bytes,
                  std::int32_t dst_page, std::int32_t dst_row, std::int32_t dst_col) {
    copy_rect(game, static_cast<std::int16_t>(src_page), static_cast<std::int16_t>(src_row),
              static_cast<std::int16_t>(src_col), static_cast<std::int16_t>(rows),
              static_cast<std::int16_t>(bytes), static_cast<std::int16_t>(dst_page),
              static_cast<std::int16_t>(dst_row), static_cast<std::int16_t>(dst_col));
}

}  // namespace

void read_flight_key(SpaceGame& game) {
    const std::uint32_t t0 = space_get_ticks(game);
    // The body runs before the test, so one frame is handed over even when a key is already
    // pending.
    do {
        space_hand_frame(game);
    } while (space_peek_byte(game, kSpaceKeyByte) == 0 && space_peek_byte(game, kSetAsideKey) == 0);
    // The main key byte wins over the set-aside one when both hold a key.
    std::uint8_t key = space_peek_byte(game, kSpaceKeyByte);
    if (key == 0) key = space_peek_byte(game, kSetAsideKey);
    if (key == kKeyP || key == kKeySpace || key == kKeyClick) clear_keys(game);
    const std::uint32_t waited = space_get_ticks(game) - t0;
    // Each task keeps the time it had left when the wait began: with a due tick of 500 and a wait
    // of 120 ticks it becomes 620. A due tick of 0 is no date and must stay 0, or the task slot
    // would start to count.
    for (std::uint16_t i = 0; i < 10; ++i) {
        const auto at = static_cast<std::uint16_t>(kTaskDue + 4 * i);
        const std::uint32_t due = space_peek_dword(game, at);
        if (due != 0) space_poke_dword(game, at, due + waited);
    }
    // A mark of 0xFFFF is left alone; any other value is set to the present tick, which leaves the
    // wait out of what is measured from it.
    if (space_peek_dword(game, kWaitMark) != 0xFFFF)
        space_poke_dword(game, kWaitMark, space_get_ticks(game));
    space_poke_word(game, kScrollDirection, 0xFFFF);
}

void flight_frame(SpaceGame& game) {
    space_pump_events(game);
    // Ship drawings are numbered from 89 in heading order, so drawing 91 means heading 2.
    space_poke_word(game, kHeading,
                    static_cast<std::uint16_t>(space_peek_word(game, kShipDrawing) - 89));
    back_buffer(game);
    space_draw_station_item(game, 21, 0, 0);
    const auto w = static_cast<std::int16_t>(space_peek_word(game, kCurrentObject));
    const auto at = static_cast<std::uint16_t>(w);
    // An object of type 4 is drawn as view 55 instead of under its own number, and further down it
    // gets its own picture in the side panel.
    const bool landing = space_word_element(game, kObjectType, at) == 4;
    render::draw_in_system(game, landing ? std::int16_t{55} : w);
    space_cursor_hide(game);
    space_poke_word(game, kScrollDirection, 0xFFFF);
    space_poke_word(game, kQuarterShown, 0xFFFF);
    space_poke_byte(game, kFrameFlag, 0);
    // Thrust is read once, so the glyph drawn before the page is presented and the one drawn after
    // it use the same value.
    const auto thrust = static_cast<std::int16_t>(space_peek_word(game, kThrust));
    if (update_system_view(game, true)) {
        draw_status_glyph(game, thrust, 7);
        // This test has to come before kStationsRun is cleared below; the panel is redrawn here
        // only when that word is still 0.
        if (space_peek_word(game, kStationsRun) == 0) fuel_step(game, true);
    }
    space_draw_ship_marker(game, 0);
    const auto page = static_cast<std::int32_t>(space_draw_page(game));
    if (w < 0) {
        update_view_quarter(game);
    } else if (landing) {
        // Both pictures come from page 2, row 112, and go to the same 59 by 8 byte place. The
        // landing picture starts at byte column 0 and the dock picture at 8.
        counted_copy(game, 2, 112, 0, 59, 8, page, 2, 31);
    } else if (space_word_element(game, kObjectDock, at) != 0) {
        counted_copy(game, 2, 112, 8, 59, 8, page, 2, 31);
    } else {
        update_view_quarter(game);
    }
    space_present_frame_hooked(game);
    space_poke_word(game, kStationsRun, 0);
    space_poke_word(game, kScrollDirection, 0);
    if (static_cast<std::int16_t>(space_peek_word(game, kCurrentObject)) == -1) {
        draw_status_glyph(game, thrust, 9);
        fuel_step(game, true);
    }
    // The low toggle bit tells which segment word belongs to the shown page. Copying that page
    // whole, 200 rows of 40 bytes, makes both pages equal, so later partial drawing can start from
    // either.
    const bool b = (space_peek_byte(game, kPageToggleByte) & 1) != 0;
    const std::int32_t shown = page_of_segment(game, b ? kPage1Segment : kPage0Segment);
    const std::int32_t other = page_of_segment(game, b ? kPage0Segment : kPage1Segment);
    counted_copy(game, shown, 0, 0, 200, 40, other, 0, 0);
    game.pointer_box = {506, 624, 67, 192};
    space_cursor_show(game);
}

void flight_notice(SpaceGame& game, engine::ByteView first, engine::ByteView second) {
    // Without panels there is neither a drawing nor a wait, so the caller goes on at once and
    // pending keys are kept.
    if (!space_panels_drawn(game)) return;
    const auto a = static_cast<std::int16_t>(first.size());
    const auto b = static_cast<std::int16_t>(second.size());
    if (!second.empty()) {
        // Both lines are centred on the same point at 8 pixels a character. With lengths 10 and 6,
        // f is 72, the box covers columns 80 to 175, and the second line starts at 104, leaving 24
        // pixels on either side. The box width follows the first line, so a second line more than
        // two characters longer would overrun it.
        const auto f = static_cast<std::int16_t>(static_cast<std::int16_t>(224 - 8 * a) >> 1);
        const auto column =
            static_cast<std::int16_t>((static_cast<std::int16_t>((a - b) * 8 + 16) >> 1) + f + 8);
        for (const bool shown : {true, false}) {
            if (shown)
                select_draw_page(game);
            else
                back_buffer(game);
            space_fill_rect(game, 100, static_cast<std::int16_t>(f + 8), 14,
                            static_cast<std::int16_t>(8 * a + 16), 0);
            space_print_at(game, second, 103, column, 15);
        }
    }
    draw_banner(game, first, a);
    read_flight_key(game);
    // read_flight_key leaves most keys pending; here the key only dismisses the notice and must
    // not act as a flight command afterwards.
    clear_keys(game);
}

std::uint16_t confirm_quit_flight(SpaceGame& game) {
    space_pump_events(game);
    space_cursor_hide(game);
    back_buffer(game);
    space_poke_word(game, kKeepOut, 0);
    space_poke_word(game, 0x49D2, 0);
    space_poke_word(game, 0x49C6, 200);
    space_poke_word(game, 0x49BA, 0);
    space_poke_word(game, 0x49BC, 40);
    render::draw_in_system(game, -2);
    // Entries are nine bytes: row, column, a far pointer to the text at 4 and the colour at 8.
    // Colour 0xFF ends the table, and the loop bound stops the walk after 64 KB if no end mark
    // turns up.
    for (std::uint32_t i = 0; i < 0x10000 / 9; ++i) {
        const auto at = static_cast<std::uint16_t>(kQuitTexts + 9 * i);
        const std::uint8_t colour = space_peek_byte(game, static_cast<std::uint16_t>(at + 8));
        if (colour == 0xFF) break;
        const auto text = space_far_string(game, static_cast<std::uint16_t>(at + 4));
        if (!text) continue;
        space_print_at(
            game, *text, static_cast<std::int16_t>(space_peek_word(game, at)),
            static_cast<std::int16_t>(space_peek_word(game, static_cast<std::uint16_t>(at + 2))),
            colour);
    }
    const std::uint8_t colour = space_peek_byte(game, 0x4994);
    space_print_at(game, image_cstring(game, kQuitLine1), 178, 137, colour);
    space_print_at(game, image_cstring(game, kQuitLine2), 184, 137, colour);
    // Flipping the toggle makes the finished page the shown one; back_buffer then has to run again
    // to select the page that is now hidden.
    space_poke_byte(game, kPageToggleByte,
                    static_cast<std::uint8_t>(space_peek_byte(game, kPageToggleByte) ^ 1));
    back_buffer(game);
    space_cursor_show(game);
    play::quit_flight_prompt(game);

    const bool agent = game.host && game.host->agent_driven();
    space_poke_byte(game, kSpaceKeyByte, 0);
    for (bool first = true;; first = false) {
        // An agent answers each decision once: a renewed wait needs the decision again.
        if (!first && agent) play::quit_flight_prompt(game);
        while (space_peek_byte(game, kSpaceKeyByte) == 0) space_mouse_tick(game);
        std::uint8_t key = space_peek_byte(game, kSpaceKeyByte);
        // Escape answers no, like N, although 27 is the value that stands for quitting.
        if (key == kKeyEscapeScan || key == kKeyN) return 78;
        if (key == kKeyY) return 27;
        // A click is turned into a code through the click map and left in the key byte. The codes
        // 0x1F and 0x21 count only here; as plain keys they are dropped and the wait goes on.
        if (key == kKeyClick) {
            mouse_command(game, kFlightClickMap);
            key = space_peek_byte(game, kSpaceKeyByte);
            if (key == 0x1F) return 27;
            if (key == 0x21) return 78;
        }
        space_poke_byte(game, kSpaceKeyByte, 0);
    }
}

void station_unmanned_notice(SpaceGame& game, std::uint32_t station, engine::ByteView) {
    // The bound on the station also protects the index into the eight names.
    if (!space_panels_drawn(game) || station > 7) return;
    // The last four are the page words that fuel_step also saves around its drawing.
    constexpr std::array<std::uint16_t, 5> kKept = {0x0345, 0x49EE, 0x2A15, 0x2792, 0x2794};
    std::array<std::uint16_t, 5> kept{};
    for (std::size_t i = 0; i < kKept.size(); ++i) kept[i] = space_peek_word(game, kKept[i]);
    const engine::ly::DrawStyle style = game.assets.style;
    // Rows 86 to 99 of pages 0 and 1 are parked on page 7, in rows 0 to 13 and 14 to 27, so
    // whatever page 7 held there is lost.
    engine::fb::copy_rect(game.assets.fb, 0, 86, 0, 14, 40, 7, 0, 0);
    engine::fb::copy_rect(game.assets.fb, 1, 86, 0, 14, 40, 7, 14, 0);

    play::space_notice_prompt(game);
    const std::string text = "NO ONE AT " + std::string(kStations[station]) + ": ASSIGN FIRST";
    flight_notice(game,
                  engine::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
                  {});

    // The band is put back on both pages, because either may be shown next.
    engine::fb::copy_rect(game.assets.fb, 7, 0, 0, 14, 40, 0, 86, 0);
    engine::fb::copy_rect(game.assets.fb, 7, 14, 0, 14, 40, 1, 86, 0);
    for (std::size_t i = 0; i < kKept.size(); ++i) space_poke_word(game, kKept[i], kept[i]);
    game.assets.style = style;
}

}  // namespace ks1::state
