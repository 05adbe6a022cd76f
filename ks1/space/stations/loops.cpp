/*
 * Runs the ship's station screens: the dispatcher keeps calling the loop that kStation names, 10
 * to 17, until that word becomes kNone. A station loop draws itself, raises a prompt, idles on the
 * key byte, lets handle_station_key take the crew-record keys, then translates what is left and
 * acts on it. To change station a loop does not call another one; kStation is written, the loop
 * returns, and the dispatcher picks the next. Seating lives in twelve shared slot bytes, and the
 * repair and healing formulas at the end turn crew bytes into tick counts for the timers that two
 * of the loops set.
 */
#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>

#include "ks1/space/stations/routines.h"
#include "ks1/space/stations/stations.h"

namespace ks1::stations {
namespace detail {
namespace {

using host::arg;
using host::PromptKind;

constexpr std::int32_t kEsc = 27;

// What a station loop does after a key.
enum class Next : std::uint8_t { Stay, Redraw, Leave, Cancelled };

// A slot holds the member number plus one, so 0 means empty and callers subtract 1 before using it
// as a member. Slots 0 to 6 belong to stations 10 to 16; slots 7 to 11 all count as station 17.
std::uint8_t slot(SpaceServices& s, std::int32_t i) {
    return s.read_ptr_u8(low16(kStationSlots + i));
}

// The cast makes 0xFFFF read as -1 instead of 65535 before callers subtract 10 or compare.
std::int32_t station_word(SpaceServices& s) {
    return static_cast<std::int16_t>(s.read_u16(kStation));
}

void raise(SpaceServices& s, std::string_view tag, std::initializer_list<std::int32_t> words) {
    s.raise_prompt(tag, PromptKind{}, host::args_of(words));
}

// Waits for the key byte, running `idle` while it is 0.
template <typename Idle>
engine::Result<void> wait_key(SpaceServices& s, Idle&& idle) {
    while (s.read_u8(kKeyByte) == 0) KS_TRY(idle());
    return {};
}

// The keys every station loop shares: Esc, "A", "V" and "X"; nothing for another key.
engine::Result<std::optional<Next>> common_key(SpaceServices& s, std::int32_t key,
                                               std::int32_t here, bool engineering) {
    switch (key) {
        case kEsc:
            // Saved before kStation is overwritten, because dispatch_ship_stations resumes from
            // this word on its next run.
            s.write_u16(kReturnStation, word_at(s, kStation));
            s.write_u16(kStation, kNone);
            return Next::Leave;
        case 'A':
            KS_TRY(call(s, "assign_station"));
            if (engineering) KS_TRY(call(s, "redraw_active_station"));
            // assign_station moves kStation along with the member. A cancelled assignment leaves
            // it equal to `here`, so the loop only redraws what the menu drew over.
            return station_word(s) == here ? Next::Redraw : Next::Leave;
        case 'V': {
            KS_LET(chosen, call(s, "choose_station"));
            if (chosen == -1) return Next::Cancelled;
            // choose_station returns a slot index, not a station number: 3 becomes station 13. It
            // never writes kStation itself, so this is the line that makes the switch.
            s.write_u16(kStation, low16(chosen + 10));
            return chosen + 10 == here ? Next::Stay : Next::Leave;
        }
        case 'X':
            KS_TRY(call(s, "show_tactical_map"));
            return Next::Stay;
        default:
            return std::nullopt;
    }
}

// One grid step of the ship by its heading; a blocked cell or the edge keeps it in place.
void move_ship(SpaceServices& s, std::int32_t speed) {
    const std::int32_t x = s.read_u16(kShipX);
    const std::int32_t y = s.read_u16(kShipY);
    // Columns are 15 bytes apart and rows 1 byte: cell (2, 3) is kGrid + 33.
    auto cell = [](std::int32_t cx, std::int32_t cy) { return low16(kGrid + 15 * cx + cy); };
    // The old cell is cleared before the new one is marked. When the ship stays put both are the
    // same cell, and the opposite order would wipe the ship off the grid.
    s.write_u8(cell(x, y), 0);
    const std::int32_t d = speed > 0 ? 1 : -1;
    static constexpr std::array<std::array<std::int32_t, 2>, 8> kSteps{
        {{1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}}};
    const std::int32_t heading = s.read_u16(kHeading);
    std::int32_t nx = x;
    std::int32_t ny = y;
    // A heading outside 90 to 97 adds no step and would index past the table; the ship is then
    // simply marked again where it was.
    if (heading >= 90 && heading <= 97) {
        nx += d * kSteps[static_cast<std::size_t>(heading - 90)][0];
        ny += d * kSteps[static_cast<std::size_t>(heading - 90)][1];
    }
    // Each axis is clamped on its own: from (9, 4) heading 90 stays at (9, 4), while the diagonal
    // heading 97 still slides to (9, 5).
    nx = std::clamp(nx, 0, 9);
    ny = std::clamp(ny, 0, 9);
    // The ship's own cell was zeroed above, so a nonzero value here belongs to something else.
    if (s.read_u8(cell(nx, ny)) != 0) {
        nx = x;
        ny = y;
    }
    s.write_u8(cell(nx, ny), 0xFF);
    s.write_u16(kMoved, 0);
    s.write_u16(kShipX, low16(nx));
    s.write_u16(kShipY, low16(ny));
}

// Keys 1 (faster) and 2 (slower); true when the redraw of the tactical view leaves the loop.
engine::Result<bool> change_speed(SpaceServices& s, std::int32_t key) {
    // With this byte at 0 the engine word is cleared and both speed keys do nothing more; kSpeed
    // keeps its value.
    if (s.read_ptr_u8(252) == 0) {
        s.write_u16(kEngineOn, 0);
        return false;
    }
    const std::int32_t speed = s.read_u16(kSpeed);
    if (s.read_u16(kTurnsAllowed) > 0 && speed != (key == 1 ? 2 : -2)) {
        const std::int32_t changed = speed + (key == 1 ? 1 : -1);
        s.write_u16(kSpeed, low16(changed));
        s.write_u16(kEngineOn, changed != 0 ? 1 : 0);
    }
    // Key 1 redraws even when the speed did not change, for instance when it was already 2; key 2
    // never does.
    if (key != 1) return false;
    KS_TRY(call(s, "back_buffer"));
    KS_TRY(call(s, "draw_pilot"));
    KS_LET(r, call(s, "redraw_tactical", {1}));
    return r != 0;
}

void turn(SpaceServices& s, std::int32_t key) {
    // No turning without turns allowed, or once the damage byte of component 1 reaches 100.
    if (s.read_u16(kTurnsAllowed) <= 0 || s.read_ptr_u8(kDamage + 1) > 99) return;
    std::int32_t heading = s.read_u16(kHeading) + (key == 3 ? 1 : -1);
    // Headings form a ring of eight: 97 + 1 gives 98 and wraps to 90, 90 - 1 gives 89 and wraps to
    // 97. move_ship relies on this range for its table index.
    if (heading == 98) heading = 90;
    if (heading == 89) heading = 97;
    s.write_u16(kHeading, low16(heading));
    s.write_u16(kMoved, 0);
}

// The work of a station stops when its crew moves.
void stop_station_work(SpaceServices& s, std::int32_t station) {
    if (station == 3) {
        const std::uint16_t program = word_at(s, kRunningProgram);
        const auto at = static_cast<std::uint16_t>(kProgramSlots + program);
        s.write_ptr(at, static_cast<std::uint8_t>(s.read_ptr_u8(at) - 0x40));
        s.write_u16(kRunningProgram, kNone);
    } else if (station == 4) {
        // The slots are words, hence the step of two bytes.
        for (std::uint16_t c = 0; c < 4; ++c) s.write_u16(kRepairSlots + 2 * c, kNone);
    } else if (station == 6) {
        s.write_u16(kPatient, kNone);
    }
}

engine::Result<std::int32_t> menu(SpaceServices& s, std::initializer_list<std::int32_t> words) {
    return call(s, "station_menu", words);
}

}  // namespace

Done dispatch_ship_stations(SpaceServices& s, Args, std::uint32_t) {
    std::int32_t start = word_at(s, kReturnStation);
    if (start == kNone) {
        // Without a saved station, start where this member sits. Slot 3 gives station 13 and slot
        // 9 gives min(9, 7) + 10 = 17; a member found in no slot leaves c at 12 and also ends at
        // 17.
        const std::int32_t member = s.read_ptr_u8(1) + 1;
        std::int32_t c = 0;
        while (c < 12 && slot(s, c) != member) ++c;
        start = std::min(c, 7) + 10;
    }
    s.write_u16(kStation, low16(start));
    // kStation is read again after each call, since the called loop reports its successor only
    // through that word.
    while (word_at(s, kStation) != kNone) {
        const std::int32_t station = word_at(s, kStation);
        switch (station) {
            case 10:
                KS_TRY(call(s, "pilot"));
                break;
            case 11:
            case 12:
                KS_TRY(call(s, "gun", {station - 11}));
                break;
            case 13:
                KS_TRY(call(s, "navigation", {3}));
                break;
            case 14:
                KS_TRY(call(s, "engineering", {4}));
                break;
            case 15:
                KS_TRY(call(s, "communications"));
                break;
            case 16:
                // Nothing would change kStation for an empty slot 6, so this loop would spin
                // forever; failing ends it.
                if (slot(s, 6) == 0)
                    return engine::fail("AF17: unoccupied station 16 repeats without calls");
                KS_TRY(call(s, "crew", {6}));
                break;
            case 17:
                KS_TRY(call(s, "crew", {7}));
                break;
            default:
                // A number outside 10 to 17 is kept for the next run and ends this one.
                s.write_u16(kReturnStation, low16(station));
                s.write_u16(kStation, kNone);
        }
    }
    return done();
}

// Flies the ship while waiting for keys: the idle callback both runs tasks and moves the ship when
// its tick deadline has passed.
Done pilot_station(SpaceServices& s, Args, std::uint32_t) {
    KS_TRY(call(s, "draw_pilot"));
    // kStation may no longer be 10 after the drawing call; returning lets the dispatcher follow
    // it.
    if (station_word(s) != 10) return done();
    std::int32_t next = 0;
    for (;;) {
        // Both bytes are cleared so that input left from the last pass cannot end the wait at
        // once.
        s.write_u8(kKeyByte, 0);
        s.write_u8(kMouseByte, 0);
        KS_TRY(call(s, "show_cursor"));
        raise(s, "pilot", {0, next});
        KS_TRY(wait_key(s, [&]() -> engine::Result<void> {
            KS_TRY(call(s, "snapshot_clock"));
            KS_LET(r, call(s, "run_tasks", {1}));
            if (r != 0) KS_TRY(call(s, "draw_pilot"));
            // A mouse code is passed on as a key, which ends wait_key after this idle round; the
            // ship may still move in it.
            if (const std::uint8_t mouse = s.read_u8(kMouseByte); mouse != 0)
                s.write_u8(kKeyByte, mouse);
            const std::int32_t speed = s.read_u16(kSpeed);
            if (speed == 0) return {};
            KS_LET(now, ticks(s));
            if (now <= next) return {};
            KS_LET(then, ticks(s));
            // Higher speed means a shorter wait: speed 1 gives 72 ticks between steps, speed 2
            // gives 36. The clock is read afresh, so a late step does not cause a burst of
            // catch-up steps.
            next = then + 108 - 36 * std::abs(speed);
            move_ship(s, speed);
            return {};
        }));
        KS_TRY(call(s, "hide_cursor"));
        KS_LET(consumed, call(s, "handle_station_key"));
        if (consumed != 0) {
            KS_TRY(call(s, "draw_pilot"));
            // When station_mode is 0 the pass goes on to translation even though the key byte was
            // already cleared.
            if (s.station_mode() != 0) continue;
        }
        KS_LET(key, call(s, "translate_station_key"));
        std::int32_t k = key;
        KS_LET(common, common_key(s, k, 10, false));
        if (common == Next::Leave) return done();
        if (common == Next::Redraw) KS_TRY(call(s, "draw_pilot"));
        // A cancelled station choice goes on as key 1 and so reaches change_speed, with its redraw
        // of the tactical view.
        if (common == Next::Cancelled) k = 1;
        if (common && common != Next::Cancelled) continue;
        if (k == 1 || k == 2) {
            KS_LET(leave, change_speed(s, k));
            if (leave) return done();
        } else if (k == 3 || k == 4) {
            turn(s, k);
        }
    }
}

Done engineer_station(SpaceServices& s, Args words, std::uint32_t stack) {
    const std::int32_t station = arg(words, 0);
    // The frame lies in the stack segment because station_menu reads rectangles through an offset
    // and segment. The 32 bytes copied there are four rectangles of 8 bytes, matching the count of
    // 4 passed for the repair menu.
    const std::int32_t frame = low16(static_cast<std::int32_t>(stack) - 0x24);
    KS_TRY(call(s, "struct_copy", {0x08B6, s.data_segment(), frame, kStackSegment, 32}));
    KS_TRY(call(s, "draw_engineer_station"));
    if (station_word(s) - 10 != station) return done();
    for (;;) {
        KS_TRY(call(s, "show_cursor"));
        raise(s, "engineer", {station, station});
        // Taken just after the screen was handled, so the idle callback can notice a change in the
        // record even when run_tasks returns 0.
        std::optional<std::string> kept = s.station_record();
        KS_TRY(wait_key(s, [&]() -> engine::Result<void> {
            KS_LET(r, call(s, "run_tasks", {1}));
            std::optional<std::string> now = s.station_record();
            if (r != 0 || now != kept) {
                KS_TRY(call(s, "draw_engineer_station"));
                kept = std::move(now);
            }
            return {};
        }));
        KS_TRY(call(s, "hide_cursor"));
        KS_LET(consumed, call(s, "handle_station_key"));
        if (consumed != 0) {
            KS_TRY(call(s, "draw_engineer_station"));
            continue;
        }
        KS_LET(key, call(s, "translate_station_key"));
        if (key == 'R') {
            if (slot(s, 4) == 0) continue;
            s.mode_flag(s.station_mode());
            // The menu is offered again until it is cancelled or a component with nonzero damage
            // is picked. Its last argument selects task polling, so the countdown result -2 cannot
            // come back here.
            std::int32_t c = -1;
            for (;;) {
                KS_LET(chosen,
                       menu(s, {frame, kStackSegment, 4, 0, 6, 8, 0x1671, s.data_segment(), 1}));
                c = chosen;
                if (c == -1 || s.read_ptr_u8(low16(kDamage + c)) != 0) break;
            }
            if (c == -1) {
                KS_TRY(call(s, "draw_engineer_station"));
                s.mode_flag(0);
                continue;
            }
            s.mode_flag(0);
            // All four slots are emptied first, so only one component is under repair at a time.
            for (std::uint16_t i = 0; i < 4; ++i) s.write_u16(kRepairSlots + 2 * i, kNone);
            s.write_u16(low16(kRepairSlots + 2 * c), 1);
            KS_LET(interval, call(s, "repair_interval", {c, slot(s, c) - 1}));
            // Entry 0 of the intervals and timers belongs to healing, so components start one
            // entry later. Component 2 uses the word at kIntervals + 6 and the four-byte timer at
            // kTimers + 12.
            s.write_u16(low16(kIntervals + 2 + 2 * c), low16(interval));
            KS_LET(now, ticks(s));
            // The timer holds the tick at which the work is due, not the time left.
            s.write_u32(
                low16(kTimers + 4 + 4 * c),
                static_cast<std::uint32_t>(s.read_u16(low16(kIntervals + 2 + 2 * c)) + now));
            KS_TRY(call(s, "draw_engineer_station"));
            continue;
        }
        KS_LET(common, common_key(s, key, station + 10, true));
        if (common == Next::Leave) return done();
        if (common == Next::Redraw) KS_TRY(call(s, "draw_engineer_station"));
    }
}

Done medical_station(SpaceServices& s, Args words, std::uint32_t stack) {
    const std::int32_t station = arg(words, 0);
    const std::int32_t frame = low16(static_cast<std::int32_t>(stack) - 0x34);
    // The list begins 32 bytes above the frame, right behind the copied rectangles. Moving either
    // offset alone could make them overlap.
    const std::int32_t list = low16(static_cast<std::int32_t>(stack) - 0x14);
    KS_TRY(call(s, "struct_copy", {0x0978, s.data_segment(), frame, kStackSegment, 32}));
    std::int32_t count = 0;
    // Drawing also reports how many entries the list has; prompt and menu use that count, so every
    // redraw must refresh it.
    auto redraw = [&]() -> engine::Result<void> {
        KS_LET(shown, call(s, "draw_medical_station", {station, list, kStackSegment}));
        count = shown;
        return {};
    };
    KS_TRY(redraw());
    if (station_word(s) - 10 != station) return done();
    for (;;) {
        KS_TRY(call(s, "show_cursor"));
        raise(s, "medical", {station, station, count});
        KS_TRY(wait_key(s, [&]() -> engine::Result<void> {
            KS_LET(r, call(s, "run_tasks", {0}));
            if (r != 0) KS_TRY(redraw());
            return {};
        }));
        KS_TRY(call(s, "hide_cursor"));
        KS_LET(consumed, call(s, "handle_station_key"));
        if (consumed != 0) {
            KS_TRY(redraw());
            continue;
        }
        KS_LET(key, call(s, "translate_station_key"));
        // H needs someone in slot 6, whose bytes set the healing time. R needs slot 7 to be empty,
        // because the chosen member is written straight into it.
        const bool heal = key == 'H' && slot(s, 6) != 0;
        const bool rest = key == 'R' && slot(s, 7) == 0;
        if (heal || rest) {
            // station_menu fails on a count below 1, so an empty list must stop here.
            if (count == 0) continue;
            KS_LET(c, menu(s, {frame, kStackSegment, count, 0, 6, 8, heal ? 0x16BD : 0x16C6,
                               s.data_segment(), 1}));
            if (c == -1) {
                KS_TRY(redraw());
                continue;
            }
            // The menu gives a position in the list, and the list gives the slot: position 2 reads
            // the word at list + 4.
            const std::int32_t i =
                static_cast<std::int16_t>(s.read_far(low16(list + 2 * c), kStackSegment, 2));
            const std::uint8_t n = slot(s, i);
            const std::int32_t m = n - 1;
            const std::uint8_t cur = member_byte(s, m, 295);
            if (heal) {
                // Equal bytes mean no healing is started, and a patient already set stays as it
                // is.
                if (cur == member_byte(s, m, 293)) continue;
                s.write_u16(kPatient, low16(m));
                KS_LET(interval, call(s, "healing_interval", {m, slot(s, 6) - 1}));
                s.write_u16(kIntervals, low16(interval));
                KS_LET(now, ticks(s));
                s.write_u32(kTimers, static_cast<std::uint32_t>(s.read_u16(kIntervals) + now));
                KS_TRY(redraw());
            } else if (member_byte(s, m, 294) < cur) {
                // The member number was read into n beforehand, so slot i can be emptied after
                // slot 7 is filled and nobody is seated twice.
                s.write_ptr(kStationSlots + 7, n);
                // A patient who goes to rest is no longer treated.
                if (static_cast<std::int16_t>(s.read_u16(kPatient)) == m)
                    s.write_u16(kPatient, kNone);
                s.write_ptr(low16(kStationSlots + i), 0);
                KS_TRY(redraw());
            }
            continue;
        }
        KS_LET(common, common_key(s, key, station + 10, false));
        if (common == Next::Leave) return done();
        if (common == Next::Redraw) KS_TRY(redraw());
    }
}

Done communications_station(SpaceServices& s, Args, std::uint32_t) {
    // The size of row is the selected line, 1 to 8, and its sign is the view. Enter flips the
    // sign, and while it is negative keys 1 and 2 fail their range tests.
    std::int32_t row = 1;
    bool identified = false;
    auto redraw = [&] { return call(s, "redraw_communications", {row}); };
    KS_TRY(redraw());
    if (station_word(s) != 15) return done();
    // Set when the cursor was already shown after a consumed key, so the next pass does not show
    // it a second time.
    bool cursor_shown = false;
    for (;;) {
        if (!cursor_shown) KS_TRY(call(s, "show_cursor"));
        cursor_shown = false;
        raise(s, "communications", {row, 15, identified ? 1 : 0});
        KS_TRY(wait_key(s, [&]() -> engine::Result<void> {
            KS_TRY(call(s, "run_tasks", {0}));
            return {};
        }));
        KS_TRY(call(s, "hide_cursor"));
        KS_LET(consumed, call(s, "handle_station_key"));
        if (consumed != 0) {
            KS_TRY(redraw());
            KS_TRY(call(s, "show_cursor"));
            cursor_shown = true;
            continue;
        }
        KS_LET(translated, call(s, "translate_station_key"));
        std::int32_t key = translated;
        // After an identification the first Esc acts as Enter and flips the view back; only the
        // next one leaves the station.
        if (key == kEsc && identified) {
            identified = false;
            key = 13;
        }
        if (key == 13) {
            row = -row;
            KS_TRY(redraw());
        } else if ((key == 1 && row > 1) || (key == 2 && row >= 1 && row <= 7)) {
            KS_TRY(call(s, "select_draw_page"));
            const auto [offset, segment] = s.read_u32(10130);
            KS_TRY(
                call(s, "copy_rect",
                     {offset, segment, 8 * row + 119, 1, 9, 1, offset, segment, 8 * row + 111, 1}));
            KS_TRY(call(s, "set_text_position", {8 * (row + (key == 2 ? 2 : 0)) + 103, 8}));
            KS_TRY(call(s, "draw_character", {5}));
            row += key == 1 ? -1 : 1;
        } else if (key == 'X') {
            if (s.read_u16(kTurnsAllowed) >= 1) {
                KS_TRY(call(s, "identify_encounter"));
                row = -row;
                identified = true;
            }
        } else if (key == kEsc || key == 'A' || key == 'V') {
            KS_LET(common, common_key(s, key, 15, false));
            // Staying also returns here. If kStation is still 15, the dispatcher starts this
            // station again, with row back at 1.
            if (common != Next::Cancelled) return done();
        }
    }
}

// Picks an occupied station, then a target, and swaps the two slots; an empty target makes the
// swap a plain move. Cancelling either menu changes no seat.
Done assign_station(SpaceServices& s, Args, std::uint32_t) {
    s.write_u16(kMoved, 0);
    const std::int32_t ds = s.data_segment();
    std::int32_t c = 0;
    for (;;) {
        KS_LET(chosen, menu(s, {kStationRects, ds, 8, station_word(s) - 10, 6, 8, 0x19A8, ds, 1}));
        if (chosen == -1) return done();
        c = chosen;
        if (slot(s, c) != 0) break;
    }
    KS_LET(target, menu(s, {kStationRects, ds, 8, c, slot(s, c), 8, 0x19B1, ds, 1}));
    if (target == -1) return done();
    std::int32_t d = target;
    stop_station_work(s, c);
    stop_station_work(s, d);
    // Station 17 as a target means the first free slot from 8 to 11, not slot 7 itself. With all
    // four taken nobody is moved.
    if (d == 7) {
        d = 8;
        while (d < 12 && slot(s, d) != 0) ++d;
        if (d == 12) return done();
    }
    // Kept aside because the next write overwrites slot c.
    const std::uint8_t moved = slot(s, c);
    s.write_ptr(low16(kStationSlots + c), slot(s, d));
    s.write_ptr(low16(kStationSlots + d), moved);
    if (slot(s, c) - 1 == static_cast<std::int16_t>(s.read_u16(kPatient)))
        s.write_u16(kPatient, kNone);
    // The view follows the moved member: slot 10 gives min(10, 7) + 10 = 17. common_key compares
    // this word to decide whether to leave the loop.
    s.write_u16(kStation, low16(std::min(d, 7) + 10));
    return done();
}

// Returns a slot index from 0 to 7, or -1 when the menu is cancelled or the station is empty.
// Writing kStation is left to the caller.
Done choose_station(SpaceServices& s, Args, std::uint32_t) {
    s.write_u16(kMoved, 0);
    const std::int32_t ds = s.data_segment();
    KS_LET(c, menu(s, {kStationRects, ds, 8, station_word(s) - 10, 12, 8, 6586, ds, 1}));
    if (c == -1) return done(-1);
    if (c == 7) {
        // One occupied slot among 7 to 11 is enough, and the answer is 7 whichever it was.
        for (std::int32_t i = 7; i < 12; ++i)
            if (slot(s, i) != 0) return done(7);
    } else if (slot(s, c) != 0) {
        return done(c);
    }
    s.station_notice(c);
    return done(-1);
}

// Returns 1 when the key was used up, with the cursor hidden and the key byte cleared, and the
// caller then redraws. On 0 the byte is left for translate_station_key.
Done handle_station_key(SpaceServices& s, Args, std::uint32_t) {
    if (s.read_u8(kKeyByte) == 0x6E) KS_TRY(call(s, "mouse_command", {1594, s.data_segment()}));
    // Read again because mouse_command may have replaced the mouse code with a key.
    const std::uint8_t key = s.read_u8(kKeyByte);
    if (key < 59 || key > 63) return done(0);
    // Keys 59 to 63 map to records 0 to 4.
    if (s.live()) KS_TRY(call(s, "crew_record", {key - 59}));
    KS_TRY(call(s, "hide_cursor"));
    s.write_u8(kKeyByte, 0);
    return done(1);
}

}  // namespace detail

// Result in ticks, smaller for higher member bytes. With bytes 312, 341, 316 and 318 at 8, 4, 6
// and 3, component 0 gives 18 * (6 - 7) + 540 = 522 and component 2 gives 18 * (6 - 5) + 540 =
// 558.
std::int32_t repair_interval(SpaceServices& services, std::int32_t component, std::int32_t member) {
    using detail::member_byte;
    std::int32_t a = member_byte(services, member, 312);
    std::int32_t b = member_byte(services, member, 341);
    std::int32_t c = member_byte(services, member, 316) / 2;
    // The component decides which bytes count: 2 and 3 drop a and halve b, 1 keeps only b, 0
    // halves a and drops b. Other components use them unchanged.
    if (component == 2 || component == 3) {
        b /= 2;
        a = 0;
    } else if (component == 1) {
        c = 0;
        a = 0;
    } else if (component == 0) {
        a /= 2;
        b = 0;
    }
    const std::int32_t d = member_byte(services, member, 318);
    // The limit covers the whole sum, so high bytes can bring the interval down to 0 but not
    // below.
    return std::max(0, 18 * (3 * (5 - d) - (a + b + c)) + 540);
}

// Result in ticks. With x = 7, y = 1, z = 3 and w = 4, v is 8 * (-2 - 1 - 3) - 8 + 112 = 56 and
// the result is 7 * 56 + 840 = 1232.
std::int32_t healing_interval(SpaceServices& services, std::int32_t patient, std::int32_t medic) {
    using detail::member_byte;
    const std::int32_t x = member_byte(services, medic, 352) + member_byte(services, medic, 299);
    const std::int32_t y = member_byte(services, medic, 342);
    const std::int32_t z =
        (member_byte(services, medic, 282) + member_byte(services, medic, 281)) / 4;
    const std::int32_t w =
        (member_byte(services, patient, 278) + member_byte(services, patient, 280)) / 4;
    const std::int32_t v = 8 * (-(x / 3) - y - z) - 2 * w + 112;
    // Only v is limited here, not the sum, so healing takes at least 840 ticks; with all bytes at
    // 0 it takes 1624.
    return 7 * std::max(0, v) + 840;
}

}  // namespace ks1::stations
