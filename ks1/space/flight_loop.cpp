/*
 * Runs free flight inside a star system, pass by pass, until the party lands, quits or dies. A
 * pass draws the frame, stores a resume point, turns a key or click into a command, then runs the
 * fuel step, moves the ship and checks the hazard counter. The helpers share their state through
 * the game's image words and party bytes; the few values in Locals live outside them and are
 * packed into a LoopPoint before the prompt. Drawing comes first, so a move made in one pass shows
 * in the next. A negative current group means free flight, while any other value sends the pass
 * straight to the ship stations.
 */
#include "ks1/space/flight_loop.h"
#include "engine/io/host_notes.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/present/fb.h"
#include "ks1/space/encounters.h"
#include "ks1/space/flight_screens.h"
#include "ks1/space/fuel_panel.h"
#include "ks1/space/image_words.h"
#include "ks1/space/jump_host.h"
#include "ks1/space/ship_stations.h"
#include "ks1/space/space_entry.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_save.h"
#include "ks1/space/space_text.h"
#include "ks1/space/system_objects.h"
#include "ks1/space/system_view.h"

namespace ks1::state {
namespace {

constexpr std::uint16_t kShipFirst = 0x37D6;       // i16: 5..367 in flight
constexpr std::uint16_t kShipSecond = 0x387C;      // i16
constexpr std::uint16_t kHeading = 0x0353;         // u16: 1..8
constexpr std::uint16_t kQuarterShown = 0x0347;    // u16
constexpr std::uint16_t kTacticalTiming = 0x0397;  // u16
constexpr std::uint16_t kScrollTable = 0x0D82;     // ten u16
constexpr std::uint16_t kFuelTask = 0x34C8;        // u16: slot of task 7
constexpr std::uint16_t kGunTask = 0x34CC;         // u16: slot of task 9
constexpr std::uint16_t kFuelDue = 0x347A;         // u32
constexpr std::uint16_t kTask8Due = 0x347E;        // u32
// The same word as kHostileTick in encounters.h, so a due time written here is also the hostile
// ships' next turn.
constexpr std::uint16_t kGunDue = 0x3482;          // u32
constexpr std::uint16_t kSystemNames = 0x0481;     // far pointers, four bytes a system
// This and the next three are offsets for party_byte, not image addresses like the constants
// above; the two kinds must not be mixed.
constexpr std::size_t kCommsSlot = kStationTable + 5;
constexpr std::size_t kFittings = 193;
constexpr std::size_t kTurnLimit = 195;
constexpr std::size_t kHazard = 198;
// Differs from all the command codes below, so a fresh loop cannot start with a value that looks
// like kEnds.
constexpr std::uint16_t kFreshCommand = 4951;

constexpr std::uint8_t kScanP = 0x19;
constexpr std::uint8_t kScanJ = 0x24;
constexpr std::uint8_t kScanL = 0x26;
constexpr std::uint8_t kScanQ = 0x10;
constexpr std::uint8_t kScanT = 0x14;

// Command codes of translate_station_key.
constexpr std::uint16_t kThrustUp = 1;
constexpr std::uint16_t kThrustDown = 2;
constexpr std::uint16_t kTurnLeft = 3;
constexpr std::uint16_t kTurnRight = 4;
constexpr std::uint16_t kStop = 9;
constexpr std::uint16_t kEsc = 27;
// A pass value, not a key: it makes flight_loop return. It equals the key code kEsc, which is why
// command() answers Esc with kEscNoEnd instead of passing the code through.
constexpr std::uint16_t kEnds = 27;
constexpr std::uint16_t kEscNoEnd = 78;
constexpr std::uint16_t kTakeOff = 84;
constexpr std::uint16_t kLand = 76;
constexpr std::uint16_t kJump = 74;
constexpr std::uint16_t kStations = 83;
constexpr std::uint16_t kComms = 67;
constexpr std::uint16_t kQuit = 81;

// (first, second) per unit of thrust for headings 1..8.
constexpr std::array<std::array<std::int16_t, 2>, 9> kDirections = {
    {{0, 0}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}}};

engine::ByteView text_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

using image_words::peek_s;
using image_words::poke_s;

// Stores the low byte first, so -2 becomes FE FF. Only the low 16 bits of v are kept, which lets
// signed and unsigned words share this routine.
void put_word(LoopPoint& p, std::size_t at, std::int32_t v) {
    p[at] = static_cast<std::uint8_t>(v);
    p[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// The cast to a signed word restores negatives: FE FF reads as 0xFFFE and gives -2 again.
std::int16_t get_word(const LoopPoint& p, std::size_t at) {
    return static_cast<std::int16_t>(p[at] | p[at + 1] << 8);
}

// A game without a host counts as human, so the pauses that wait for a key are skipped only when a
// host says an agent is driving.
bool human(const SpaceGame& game) {
    return !(game.host && game.host->agent_driven());
}

// Clears the set-aside key too, because flight_loop falls back on it when the key byte is 0 and
// would otherwise act on an old key.
void clear_keys(SpaceGame& game) {
    space_poke_byte(game, kSpaceKeyByte, 0);
    space_poke_byte(game, kSetAsideKey, 0);
    space_poke_word(game, kMouseMask, 0);
}

// The loop's locals between passes.
struct Locals {
    // Nine scroll directions, indexed 3 * class of x speed + class of y speed; the tenth word is
    // copied and saved but not looked up in this loop.
    std::array<std::int16_t, 10> scroll{};
    // The ship's position before the last move. frame_step compares it with the present one to
    // learn which map dot has to go.
    std::int16_t last_first = 0;
    std::int16_t last_second = 0;
    std::uint16_t last_command = kFreshCommand;
    // The heading when the pass's command was read; a difference afterwards tells physics_step
    // that the ship has turned.
    std::int16_t heading_at_decision = 0;
};

// Layout in bytes: scroll words at 0..19, last_first at 20, last_second at 22, last_command at 24,
// heading at 26. read_point must use the same offsets, so change both together.
LoopPoint make_point(const Locals& l) {
    LoopPoint p{};
    for (std::size_t i = 0; i < 10; ++i) put_word(p, 2 * i, l.scroll[i]);
    put_word(p, 20, l.last_first);
    put_word(p, 22, l.last_second);
    put_word(p, 24, l.last_command);
    put_word(p, 26, l.heading_at_decision);
    return p;
}

Locals read_point(const LoopPoint& p) {
    Locals l;
    for (std::size_t i = 0; i < 10; ++i) l.scroll[i] = get_word(p, 2 * i);
    l.last_first = get_word(p, 20);
    l.last_second = get_word(p, 22);
    l.last_command = static_cast<std::uint16_t>(get_word(p, 24));
    l.heading_at_decision = get_word(p, 26);
    return l;
}

std::int16_t current_object(const SpaceGame& game) {
    return peek_s(game, kCurrentObject);
}

// Held at an object: one with a dock, or a landing object (type 4).
bool held(const SpaceGame& game) {
    // Tested before the table lookups, since -1 means no object and would make a wild index once
    // cast to unsigned.
    const std::int16_t w = current_object(game);
    if (w < 0) return false;
    const auto at = static_cast<std::uint16_t>(w);
    return space_word_element(game, kObjectDock, at) != 0 ||
           space_word_element(game, kObjectType, at) == 4;
}

bool stations_idle(const SpaceGame& game) {
    return space_peek_word(game, kStationsRun) == 0;
}

// Redraws the glyph of the present thrust value in 7 instead of the 9 used for showing it. Call it
// before changing kThrust, or the wrong glyph is wiped.
void erase_thrust_glyph(SpaceGame& game) {
    draw_status_glyph(game, peek_s(game, kThrust), 7);
    if (stations_idle(game)) fuel_step(game, false);
}

// Puts a 16-line piece kept on page 2 back over the ship's place on the draw page. Column 16 here
// and x 128 in land_animation are the same spot, as one column is eight pixels.
void restore_under_ship(SpaceGame& game) {
    copy_rect(game, 2, 171, 0, 16, 2, static_cast<std::int16_t>(space_draw_page(game)), 100, 16);
}

void draw_ship(SpaceGame& game) {
    space_draw_ship_marker(game, 0);
}

// Steps 1 to 10 of a pass; false when the crew died.
bool frame_step(SpaceGame& game, Locals& l) {
    const std::int16_t first = peek_s(game, kShipFirst);
    const std::int16_t second = peek_s(game, kShipSecond);
    if (first != l.last_first || second != l.last_second) {
        // The old dot is overdrawn in 0 using the quarter still shown; update_view_quarter comes
        // after it because it may change that quarter.
        plot_map_dot(game, l.last_first, l.last_second, space_peek_word(game, kQuarterShown), 0);
        update_view_quarter(game);
    }
    back_buffer(game);
    // Speeds of -2..2 count as standing still. A scroll direction of 0xFFFF forces one full view
    // update regardless, which fresh_start uses for the first frame.
    const bool moved = std::abs(peek_s(game, kVelocityX)) > 2 ||
                       std::abs(peek_s(game, kVelocityY)) > 2 ||
                       space_peek_word(game, kScrollDirection) == 0xFFFF;
    const auto page = static_cast<std::int16_t>(space_draw_page(game));
    if (moved) {
        if (update_system_view(game, false)) {
            draw_status_glyph(game, peek_s(game, kThrust), 7);
            if (stations_idle(game)) fuel_step(game, true);
        }
    } else {
        // Nothing scrolled, so the view is copied from the other page to keep both pages alike.
        copy_rect(game, static_cast<std::int16_t>(page ^ 1), 12, 1, 160, 30, page, 12, 1);
    }
    // The order matters: the ground under the ship is restored, the encounter step draws, and the
    // ship goes on last so that it stays on top.
    restore_under_ship(game);
    encounter_step(game);
    draw_ship(game);
    if (game.ui_mode) draw_flight_texts(game);
    space_present_frame_hooked(game);
    if (moved) poke_s(game, kStepTimer, peek_s(game, kStepTimer) + 30);
    // The forced update is good for one frame only.
    if (space_peek_word(game, kScrollDirection) == 0xFFFF) poke_s(game, kScrollDirection, 0);

    if (held(game)) {
        const auto w = static_cast<std::uint16_t>(current_object(game));
        const std::uint8_t fuel = party_byte(game, kFuelByte);
        // Refuelling at a landing object adds one ton when the step timer is a multiple of 10 and
        // both bits of 0x18 are set in the fittings. The last ton is added at 123, so this stops
        // at 124.
        if (space_word_element(game, kObjectType, w) == 4 && fuel <= 123 &&
            peek_s(game, kStepTimer) % 10 == 0 && (party_byte(game, kFittings) & 0x18) == 0x18) {
            set_party_byte(game, kFuelByte, static_cast<std::uint8_t>(fuel + 1));
            // The fuel bar is drawn on both pages, otherwise it would flicker when they swap. The
            // loop ends on the back page.
            for (const bool shown : {true, false}) {
                if (shown)
                    select_draw_page(game);
                else
                    back_buffer(game);
                space_fill_rect(game, 183, 4, 5, static_cast<std::int16_t>(fuel + 1), 9);
            }
        }
        // An object holds the ship fast: speed and thrust are zeroed on each pass until take_off
        // sets the current object to -1.
        erase_thrust_glyph(game);
        poke_s(game, kVelocityX, 0);
        poke_s(game, kVelocityY, 0);
        poke_s(game, kThrust, 0);
        poke_s(game, kThrustFlag, 0);
    }
    run_tasks(game, 0xFFFF);
    if (game.party_dead) return false;
    // Clearing kThrustFlag alone is enough to stop the engine; the thrust value and its glyph are
    // brought into line here on the next frame.
    if (space_peek_word(game, kThrustFlag) == 0) {
        erase_thrust_glyph(game);
        poke_s(game, kThrust, 0);
    }
    return true;
}

// The ship stations; the proximity scan's value, none when the crew died.
std::optional<std::uint16_t> run_stations(SpaceGame& game) {
    // Kept so that the thrust can be put back when the stations close with no encounter under way.
    const std::uint16_t thrust = space_peek_word(game, kThrust);
    game.pointer_box = {0, 622, 0, 192};
    const std::int16_t groups = peek_s(game, kGroupCount);
    const std::int16_t first = peek_s(game, kShipFirst);
    const std::int16_t second = peek_s(game, kShipSecond);
    std::int16_t i = 0;
    for (; i < groups; ++i) {
        const std::uint16_t at = group_record(static_cast<std::uint16_t>(i));
        const auto x = static_cast<std::int16_t>(space_peek_word(game, at));
        const auto y =
            static_cast<std::int16_t>(space_peek_word(game, static_cast<std::uint16_t>(at + 2)));
        // Matches a group at most 3 cells away on both axes: with x = 50, first may be 47..53. The
        // first match wins, and groups are numbered from 1 in kCurrentGroup.
        if (x - 4 < first && first < x + 4 && y - 4 < second && second < y + 4) {
            poke_s(game, kCurrentGroup, i + 1);
            reset_space_encounter(game);
            break;
        }
    }
    // The index of the matched group from 0, or the group count when none was near.
    const auto value = static_cast<std::uint16_t>(i);
    poke_s(game, kStationsRun, 1);
    poke_s(game, kTacticalTiming, 0);
    space_cursor_hide(game);
    dispatch_ship_stations(game);
    space_cursor_hide(game);
    if (game.party_dead) return std::nullopt;
    // Still negative means no group was engaged, so the position and the tactical grid need no
    // settling.
    if (peek_s(game, kCurrentGroup) < 0) {
        space_poke_word(game, kThrust, thrust);
        flight_frame(game);
        return value;
    }
    if (party_byte(game, kHazard) >= 101) death_screen(game, 1);
    // The grid is 15 by 15 cells, 225 bytes in all.
    for (std::uint16_t c = 0; c < 225; ++c)
        space_poke_byte(game, static_cast<std::uint16_t>(kTacticalGrid + c), 0);
    // Negating the group number returns the game to free flight while still recording which group
    // was met.
    poke_s(game, kCurrentGroup, -peek_s(game, kCurrentGroup));
    // Carries movement on the tactical grid over to the system map. Cell 4 is the neutral one:
    // leaving from column 7 moves the ship by +3, from column 2 by -2.
    poke_s(game, kShipFirst, peek_s(game, kShipFirst) + peek_s(game, kOwnGridX) - 4);
    poke_s(game, kShipSecond, peek_s(game, kShipSecond) + peek_s(game, kOwnGridY) - 4);
    // Flag and thrust must agree, because frame_step zeroes the thrust whenever the flag is 0.
    poke_s(game, kThrustFlag, peek_s(game, kThrust) != 0 ? 1 : 0);
    poke_s(game, kCurrentObject, -1);
    flight_frame(game);
    return value;
}

std::string system_name(const SpaceGame& game, std::uint8_t s) {
    const auto bytes = space_far_string(game, static_cast<std::uint16_t>(kSystemNames + 4 * s));
    return bytes ? space_text_from_bytes(*bytes) : std::string();
}

// The arrival or misjump message in lines, then the wait for a key.
void jump_message(SpaceGame& game, std::uint8_t target) {
    // Party byte 6 holds the system the ship is in now; if it is not the target, the jump went
    // astray.
    const std::uint8_t came = party_byte(game, 6);
    std::string text =
        came == target
            ? fmt::format("You have arrived in the {} system.", system_name(game, target))
            : fmt::format("MISJUMP: the ship came out in the {} system, not {}.",
                          system_name(game, came), system_name(game, target));
    text += fmt::format(" Seven days have passed. Fuel: {} tons.", party_byte(game, kFuelByte));
    std::vector<engine::Bytes> lines = jump_host::wrap_text(game, text_bytes(text), 216);
    const std::string_view tail = "Press a key or click to go on.";
    lines.emplace_back(tail.begin(), tail.end());

    // These words and the draw style are saved before the box is drawn and written back once the
    // key is read.
    constexpr std::array<std::uint16_t, 5> kKept = {0x0345, 0x49EE, 0x2A15, 0x2792, 0x2794};
    std::array<std::uint16_t, 5> kept{};
    for (std::size_t i = 0; i < kKept.size(); ++i) kept[i] = space_peek_word(game, kKept[i]);
    const engine::ly::DrawStyle style = game.assets.style;
    // Ten lines of pixels for each text line plus 7 for the frame: four lines give 47.
    const auto h = static_cast<std::int32_t>(10 * lines.size() + 7);
    // Page 7 holds the covered strips of both pages, page 0's at row 0 and page 1's right below at
    // row h. The copies at the end must use the same h.
    engine::fb::copy_rect(game.assets.fb, 0, 60, 0, h, 40, 7, 0, 0);
    engine::fb::copy_rect(game.assets.fb, 1, 60, 0, h, 40, 7, h, 0);
    select_draw_page(game);
    jump_host::draw_message_box(game, lines, {}, 0, 60);
    back_buffer(game);
    jump_host::draw_message_box(game, lines, {}, 0, 60);
    select_draw_page(game);
    clear_keys(game);
    space_pump_events(game);
    play::space_notice_prompt(game);
    read_flight_key(game);
    clear_keys(game);
    engine::fb::copy_rect(game.assets.fb, 7, 0, 0, h, 40, 0, 60, 0);
    engine::fb::copy_rect(game.assets.fb, 7, h, 0, h, 40, 1, 60, 0);
    for (std::size_t i = 0; i < kKept.size(); ++i) space_poke_word(game, kKept[i], kept[i]);
    game.assets.style = style;
}

void jump(SpaceGame& game) {
    space_cursor_hide(game);
    game.pointer_box = {0, 622, 0, 192};
    // Remembered to tell a completed jump from a menu that was left without one.
    const std::uint8_t before = party_byte(game, 6);
    if (auto jumped = jump_host::run_jump_menu(game); !jumped) {
        engine::report_fault(game.host.get(), "jump: " + jumped.error());
        if (game.ui_mode) {
            flight_frame(game);
            if (human(game)) {
                draw_banner(game, text_bytes("JUMP FAILED - press a key"), 25);
                read_flight_key(game);
            }
        }
    } else if (party_byte(game, 6) != before && game.jump_target) {
        // Takes the target out of the game state, so that the message cannot appear twice for one
        // jump.
        const std::uint8_t target = *std::exchange(game.jump_target, std::nullopt);
        jump_message(game, target);
    }
    game.jump_target.reset();
    game.pointer_box = {506, 624, 67, 192};
    space_cursor_show(game);
}

void stop_engine(SpaceGame& game) {
    erase_thrust_glyph(game);
    poke_s(game, kThrust, 0);
    poke_s(game, kThrustFlag, 0);
    poke_s(game, kVelocityX, 0);
    poke_s(game, kVelocityY, 0);
}

// Starts at full forward thrust and draws the change on both pages, so the swap does not bring
// back the old picture.
void take_off(SpaceGame& game, std::int16_t w) {
    poke_s(game, kThrust, 2);
    for (const bool shown : {true, false}) {
        if (shown)
            select_draw_page(game);
        else
            back_buffer(game);
        render::draw_in_system(game, 99);
        render::draw_in_system(game, -1);
        draw_status_glyph(game, 2, 9);
        if (stations_idle(game)) fuel_step(game, false);
    }
    poke_s(game, kTakeOffMarker, -w);
    poke_s(game, kCurrentObject, -1);
    // Ship drawings start at 90 for heading 1, so this gives 0..7: heading 3 has drawing 92 and
    // yields 2.
    poke_s(game, kScrollDirection, space_peek_word(game, kShipDrawing) - 90);
    poke_s(game, kThrustFlag, 1);
}

// Plays three pictures at the ship's place on the shown page, eight ticks apiece, restoring the
// ground before each so that they do not pile up.
void land_animation(SpaceGame& game) {
    select_draw_page(game);
    const std::uint16_t ship = space_peek_word(game, kShipDrawing);
    for (const std::uint16_t sprite :
         {static_cast<std::uint16_t>(ship - 9), std::uint16_t{89}, std::uint16_t{0x8000}}) {
        space_poke_dword(game, kWaitMark, space_get_ticks(game));
        restore_under_ship(game);
        space_draw_station_item(game, sprite, 100, 128);
        space_wait_ticks(game, 8);
    }
}

// Carries out a free-flight command; the pass's command value, none when the crew died.
std::optional<std::uint16_t> command(SpaceGame& game, std::uint16_t c) {
    const std::int16_t w = current_object(game);
    const bool fuel = party_byte(game, kFuelByte) != 0;
    switch (c) {
        case kThrustUp:
        case kThrustDown: {
            // With an empty tank only the flag is cleared; frame_step then drops the thrust and
            // its glyph.
            if (!fuel) {
                poke_s(game, kThrustFlag, 0);
                return c;
            }
            if (held(game)) return c;
            erase_thrust_glyph(game);
            std::int16_t thrust = peek_s(game, kThrust);
            // Thrust stays within -2..2, and negative values push against the heading.
            if (c == kThrustUp && thrust < 2) ++thrust;
            if (c == kThrustDown && thrust > -2) --thrust;
            poke_s(game, kThrust, thrust);
            draw_status_glyph(game, thrust, 9);
            if (stations_idle(game)) fuel_step(game, false);
            poke_s(game, kThrustFlag, thrust != 0 ? 1 : 0);
            return c;
        }
        case kTurnLeft:
        case kTurnRight: {
            if (party_byte(game, kTurnLimit) > 99) return c;
            std::int16_t heading = peek_s(game, kHeading);
            // Headings run in a ring of 1..8: left from 8 gives 9, which becomes 1, and right from
            // 1 gives 0, which becomes 8.
            heading = static_cast<std::int16_t>(heading + (c == kTurnLeft ? 1 : -1));
            if (heading == 0) heading = 8;
            if (heading == 9) heading = 1;
            poke_s(game, kHeading, heading);
            return c;
        }
        case kStop:
            stop_engine(game);
            return c;
        case kEsc:
            return kEscNoEnd;
        case kTakeOff:
            if (w >= 0 && fuel) take_off(game, w);
            return c;
        case kLand:
            // Landing needs an object with a dock. The kEnds that follows makes flight_loop return
            // that object's index.
            if (w == -1 ||
                space_word_element(game, kObjectDock, static_cast<std::uint16_t>(w)) == 0)
                return c;
            land_animation(game);
            return kEnds;
        case kJump:
            if (w == -1) jump(game);
            return c;
        case kStations:
            return run_stations(game);
        case kQuit:
            // Quitting is offered only away from objects. At an object the key falls through and
            // acts like the comms key, but without the notice when the seat is empty.
            if (w == -1) {
                if (confirm_quit_flight(game) == kEnds) return kEnds;
                flight_frame(game);
                return c;
            }
            [[fallthrough]];
        case kComms:
            if (party_byte(game, kCommsSlot) != 0) {
                poke_s(game, kLastStation, 15);
                return run_stations(game);
            }
            if (c == kComms)
                flight_notice(game, text_bytes("NO ONE AT THE COMMS STATION"),
                              text_bytes("SEAT ONE: STATIONS, ASSIGN"));
            return c;
        default:
            space_wait_ticks(game, -1);
            return c;
    }
}

std::int16_t clamp16(std::int32_t v) {
    return static_cast<std::int16_t>(v < -16 ? -16 : v > 16 ? 16 : v);
}

// Moves one cell at most, whatever the speed. From rest at thrust 1 the speed goes 1, 2, 3, so the
// ship first moves on the third pass.
std::int16_t coordinate_step(std::int16_t v) {
    return v < -2 ? -1 : v > 2 ? 1 : 0;
}

// Keeps a coordinate within 5..367; true when it was outside.
bool clamp_edge(std::int16_t& v) {
    if (v < 5) {
        v = 5;
        return true;
    }
    if (v >= 368) {
        v = 367;
        return true;
    }
    return false;
}

std::size_t speed_class(std::int16_t v) {
    return v < -2 ? 0 : v <= 2 ? 1 : 2;
}

// Applies thrust to the speed, the speed to the position, then sets the drawing and the pass's
// delay. A ship that is slow, unpowered and not turning leaves at once, so its last_first and
// last_second stay as they were.
void physics_step(SpaceGame& game, Locals& l) {
    std::int16_t vx = peek_s(game, kVelocityX);
    std::int16_t vy = peek_s(game, kVelocityY);
    const std::int16_t thrust = peek_s(game, kThrust);
    const std::int16_t heading = peek_s(game, kHeading);
    if (std::abs(vx) <= 2 && std::abs(vy) <= 2 && thrust == 0 && heading == l.heading_at_decision)
        return;
    if (vx != 0 || vy != 0) space_poke_dword(game, kWaitMark, space_get_ticks(game));
    // A heading outside 1..8 uses the zero entry and so adds no speed.
    const auto& d = kDirections[heading >= 1 && heading <= 8 ? heading : 0];
    vx = clamp16(vx + d[0] * thrust);
    vy = clamp16(vy + d[1] * thrust);
    // For vx = 5 and vy = 0 the classes are 2 and 1, so entry 7 is used.
    poke_s(game, kScrollDirection, l.scroll[3 * speed_class(vx) + speed_class(vy)]);
    std::int16_t second = peek_s(game, kShipSecond);
    // The old position must be stored before the step, since frame_step finds the dot to erase by
    // it.
    l.last_second = second;
    second = static_cast<std::int16_t>(second + coordinate_step(vy));
    std::int16_t first = peek_s(game, kShipFirst);
    l.last_first = first;
    first = static_cast<std::int16_t>(first + coordinate_step(vx));
    // The wait below takes the speed from before an edge stops the ship.
    const std::int16_t moved_x = vx, moved_y = vy;
    if (clamp_edge(first)) vx = 0;
    if (clamp_edge(second)) vy = 0;
    poke_s(game, kShipFirst, first);
    poke_s(game, kShipSecond, second);
    poke_s(game, kVelocityX, vx);
    poke_s(game, kVelocityY, vy);
    space_get_ticks(game);
    const auto drawing = static_cast<std::uint16_t>(heading + 89);
    // A slow ship that has just turned is redrawn on the spot and skips the wait, so turning
    // responds quickly.
    if (std::abs(vx) <= 2 && std::abs(vy) <= 2 && space_peek_word(game, kShipDrawing) != drawing) {
        back_buffer(game);
        restore_under_ship(game);
        space_poke_word(game, kShipDrawing, drawing);
        draw_ship(game);
    } else if (moved_x != 0 || moved_y != 0) {
        space_poke_word(game, kShipDrawing, drawing);
        // Faster flight means a shorter wait: speeds 4 and 0 give 16 ticks, 16 and 16 give 2. The
        // clamp to 16 keeps the result from going below 2.
        space_wait_ticks(
            game, static_cast<std::int16_t>(18 - (std::abs(moved_x) + std::abs(moved_y)) / 2));
    }
}

void hazard_check(SpaceGame& game) {
    const auto at = static_cast<std::uint16_t>(kObjectSprite + 2 * current_object(game));
    const std::uint16_t k = space_peek_word(game, at);
    if (k != 26 && k != 37) return;
    // The counter gains one per pass while the current object has sprite 26 or 37. At 100 it stops
    // rising, and the next such pass shows the death screen.
    const std::uint8_t counter = party_byte(game, kHazard);
    if (counter < 100)
        set_party_byte(game, kHazard, static_cast<std::uint8_t>(counter + 1));
    else
        death_screen(game, 1);
}

void fresh_start(SpaceGame& game, Locals& l) {
    for (std::uint16_t i = 0; i < 10; ++i)
        l.scroll[i] = static_cast<std::int16_t>(space_word_element(game, kScrollTable, i));
    poke_s(game, kScrollDirection, 0xFFFF);
    space_poke_word(game, kGunTask, 1);
    // The first due times lie 18 ticks ahead for task 9 and 72 for task 7, counted from now so
    // that neither is overdue at the start.
    space_poke_dword(game, kGunDue, space_get_ticks(game) + 18);
    space_poke_word(game, kFuelTask, 1);
    space_poke_dword(game, kFuelDue, space_get_ticks(game) + 72);
    space_poke_dword(game, kTask8Due, 0);
    space_poke_word(game, kShipDrawing, 90);
    space_poke_word(game, kThrustFlag, 0);
    update_view_quarter(game);
    // Set to the present position so that the first frame sees no move and erases no dot.
    l.last_first = peek_s(game, kShipFirst);
    l.last_second = peek_s(game, kShipSecond);
    l.last_command = kFreshCommand;
    game.pointer_box = {506, 624, 67, 192};
    space_cursor_show(game);
}

}  // namespace

// Returns the current object when flight ends by landing or quitting, and -1 when the crew died.
// Quitting needs a current object of -1, so the caller has to look at party_dead to tell these two
// apart.
std::int16_t flight_loop(SpaceGame& game, LoopPoint& record) {
    Locals l;
    // A resumed call skips the first frame_step, because the point was saved after the frame had
    // been drawn. The mode is reset at once, so the record resumes only one time.
    bool resume = record[kLoopMode] != kFreshStart;
    if (resume) {
        l = read_point(record);
        record[kLoopMode] = kFreshStart;
    } else {
        fresh_start(game, l);
    }
    bool first_pass = true;
    for (;;) {
        if (!resume) {
            if (!frame_step(game, l)) return -1;
            l.heading_at_decision = peek_s(game, kHeading);
        }
        resume = false;
        record[kLoopMode] = kFreshStart;
        // Saved after drawing and before any key is read, so a resumed game comes back to the same
        // decision.
        space_save_point(game, make_point(l));
        play::flight_prompt(game);

        std::uint8_t key = space_peek_byte(game, kSpaceKeyByte);
        if (key == 0) {
            key = space_peek_byte(game, kSetAsideKey);
            space_poke_byte(game, kSpaceKeyByte, key);
            space_poke_byte(game, kSetAsideKey, 0);
        }
        const bool free_flight = peek_s(game, kCurrentGroup) < 0;
        bool has_key = key != 0;
        if (key == kKeyClick) {
            mouse_command(game, kFlightClickMap);
            const std::uint8_t hit = space_peek_byte(game, kSpaceKeyByte);
            // Still the click code after the lookup means that the click hit nothing; it is
            // dropped, not passed on as a key.
            if (hit == kKeyClick) {
                space_poke_byte(game, kSpaceKeyByte, 0);
                has_key = false;
            } else if (current_object(game) >= 0) {
                // At an object, clicks that map to J and Q stand for L and T instead, as jumping
                // and quitting are for open space. Typed keys are not changed.
                if (hit == kScanJ) space_poke_byte(game, kSpaceKeyByte, kScanL);
                if (hit == kScanQ) space_poke_byte(game, kSpaceKeyByte, kScanT);
            }
        }
        // A human starts paused, on a resumed flight as well. Going round again draws a new frame,
        // which removes the banner.
        if (game.ui_mode && first_pass && human(game) && free_flight && !held(game)) {
            draw_banner(game, text_bytes("PAUSED - press P to fly"), 23);
            read_flight_key(game);
            first_pass = false;
            continue;
        }
        if (has_key && game.ui_mode && free_flight) {
            const std::uint8_t k = space_peek_byte(game, kSpaceKeyByte);
            if (k == kScanP) {
                clear_keys(game);
                if (human(game)) {
                    draw_banner(game, text_bytes("PAUSED"), 6);
                    read_flight_key(game);
                }
                first_pass = false;
                continue;
            }
            // These keys are answered here and cleared, so they do not reach
            // translate_station_key.
            if (k == 0x40 || k == 0x43 || k == 0x5B || k == 0x5C) {
                clear_keys(game);
                flight_notice(game, text_bytes("NO SAVE OR LOAD IN FLIGHT"),
                              text_bytes("LAND FIRST"));
                first_pass = false;
                continue;
            }
        }
        // Without a key the last value is carried forward, but its command is not carried out
        // again.
        std::optional<std::uint16_t> value = l.last_command;
        if (has_key || !free_flight) {
            space_cursor_hide(game);
            // During an encounter the stations open without waiting for a key.
            if (!free_flight) {
                space_cursor_show(game);
                value = run_stations(game);
            } else {
                const std::uint16_t c = translate_station_key(game);
                space_cursor_show(game);
                value = command(game, c);
            }
            if (!value) return -1;
        }
        fuel_step(game, true);
        physics_step(game, l);
        hazard_check(game);
        if (game.party_dead) return -1;
        first_pass = false;
        // Checked after the fuel, movement and hazard steps, so the pass that ends the flight
        // still runs them, and a death in them takes precedence.
        if (*value == kEnds) return current_object(game);
        l.last_command = *value;
    }
}

}  // namespace ks1::state
