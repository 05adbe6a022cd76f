/*
 * Runs the flight's frame and time machinery: it flips the two pages, passes frames to the host,
 * turns host input into the key byte and mouse state, and runs the timed tasks. Keys and clicks
 * meet in one byte of the image, which waits and prompts read and clear, so a new press overwrites
 * an unread one. A timed wait starts with snapshot_clock and goes on in space_wait_ticks. Agents,
 * observers and people at the window are treated differently throughout, mostly to decide when a
 * key may be taken or dropped.
 */
#include "ks1/space/space_frames.h"

#include <variant>

#include "engine/io/scancode.h"
#include "engine/present/fb.h"
#include "ks1/play/prompts.h"
#include "ks1/space/encounters.h"
#include "ks1/space/pointer_flag.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/space_save.h"

namespace ks1::state {

namespace {

constexpr std::uint16_t kFramesPageToggle = 0x2A5A;  // bit 0: the page that is shown
constexpr std::uint16_t kEncounterHigh = 0x01C4;
constexpr std::uint16_t kGunCharges = 0x01BF;  // two i16: gun 0 and gun 1, 0..100
constexpr std::uint16_t kFramesThrustFlag = 0x0343;
constexpr std::uint16_t kTacticalTimed = 0x0397;
constexpr std::uint16_t kProgramCountdown = 0x039D;
constexpr std::uint16_t kTaskDue = 0x345E;          // u32 per task
constexpr std::uint16_t kTaskPeriod = 0x349A;       // i16 per task
constexpr std::uint16_t kFramesTaskSlots = 0x34BA;  // two bytes per task; FF FF idle
constexpr std::uint16_t kTacticalDue = 0x347E;
// Stored in the u32 at kWaitMark when no wait is marked.
constexpr std::uint32_t kUnmarked = 0xFFFF;
constexpr std::uint8_t kCtrlScan = 29;
constexpr std::uint8_t kHeldScan = 71;  // cursor and keypad keys from here on
constexpr std::size_t kFramesFuel = 252;
constexpr std::size_t kComputerMember = 163;
constexpr std::size_t kPrograms = 172;
// Added to the task number, so tasks 1 to 4 count down party bytes 194 to 197.
constexpr std::size_t kDamage = 193;

std::uint8_t key_byte(const SpaceGame& game) {
    return space_peek_byte(game, kSpaceKeyByte);
}

void toggle_page(SpaceGame& game) {
    space_poke_byte(game, kFramesPageToggle, space_peek_byte(game, kFramesPageToggle) ^ 1);
}

std::uint16_t slot_address(unsigned i) {
    return static_cast<std::uint16_t>(kFramesTaskSlots + 2 * i);
}
std::uint16_t due_address(unsigned i) {
    return static_cast<std::uint16_t>(kTaskDue + 4 * i);
}

void idle_slot(SpaceGame& game, unsigned i) {
    space_poke_word(game, slot_address(i), 0xFFFF);
}

// The due tick of task i from a new clock reading and `period` ticks.
void rearm(SpaceGame& game, unsigned i, std::int32_t period) {
    // Counts from now, not from the old due tick, so a task that ran late does not fire several
    // times to catch up.
    const std::uint32_t now = space_get_ticks(game);
    space_poke_dword(game, due_address(i), now + static_cast<std::uint32_t>(period));
}

std::int16_t period_of(const SpaceGame& game, unsigned i) {
    return static_cast<std::int16_t>(
        space_peek_word(game, static_cast<std::uint16_t>(kTaskPeriod + 2 * i)));
}

void fuel_bar(SpaceGame& game, std::uint8_t width, std::uint8_t colour) {
    // Both pages get the bar, or it would change with every flip. The hidden page is left
    // selected.
    select_draw_page(game);
    space_fill_rect(game, 183, 4, 5, width, colour);
    back_buffer(game);
    space_fill_rect(game, 183, 4, 5, width, colour);
}

// Resets the guard's flag when a nested wait unwinds.
struct KeyWaitGuard {
    // Being a destructor it also runs on an exception. With the flag left set, space_hand_frame
    // under an agent would do nothing but wait for ticks.
    SpaceGame& game;
    ~KeyWaitGuard() { game.in_key_wait = false; }
};

}  // namespace

namespace {

// Whether a person's key press just put its key in the key byte: the input behind it then waits
// with the host for the next frame or pump, so that keys typed within one frame all count and
// not only the last (each press overwrites the byte).
bool pressed_a_key(SpaceGame& game, const engine::input::InputEvent& event) {
    // Tests the byte, not the event's own key, so a Ctrl press while an older key is unread also
    // gives true.
    return std::holds_alternative<engine::input::Key>(event) && key_byte(game) != 0 &&
           game.ui_mode && !game.observer && !game.host->agent_driven();
}

}  // namespace

void space_hand_frame(SpaceGame& game) {
    engine::GameHost& host = *game.host;
    const bool agent = host.agent_driven();
    // Inside a timed wait an agent gets no frame and is not asked for input. Just the clock is
    // waited on, so that the wait can run out.
    if (agent && game.in_key_wait) {
        game.clock->wait_tick();
        return;
    }
    // An unread key or a decision already wanted holds back both the frame and the polling, unless
    // a prompt is waiting for its answer.
    if (agent && !game.prompt_waiting && (key_byte(game) != 0 || host.wants_decision())) return;
    // For an agent with a prompt waiting and a decision wanted, the frame and notices are skipped
    // but the input below is still polled.
    if (!(agent && host.wants_decision())) {
        // The shown page, not the draw page, so unfinished drawing on the hidden page stays out of
        // the frame.
        const unsigned page = space_peek_byte(game, kFramesPageToggle) & 1;
        const engine::fb::Frame frame = engine::fb::capture_page(game.assets.fb, page, game.dac);
        host.present(frame);
        if (game.ui_mode) {
            scene::Scene scene = space_host_scene(game);
            host.notify(engine::AnyRef(scene));
        }
        if (host.observes_state()) {
            prompts::StateProbe probe;
            probe.hash = play::space_state_hash(game);
            probe.flag = (space_peek_byte(game, kEncounterHigh) & 0x80) == 0 ? 1 : 0;
            host.notify(engine::AnyRef(probe));
        }
    }
    const engine::input::InputEvent first = host.poll_event(*game.clock);
    space_apply_event(game, first);
    if (pressed_a_key(game, first)) return;
    while (host.more_input()) {
        const engine::input::InputEvent event = host.poll_event(*game.clock);
        const std::uint8_t kind = engine::input::kind_code(event);
        // The event that ends the draining has already been taken from the host and is not
        // applied.
        if (kind == engine::input::kIdleCode || kind > engine::input::kMouseCode) break;
        space_apply_event(game, event);
        if (pressed_a_key(game, event)) break;
    }
}

void space_present_frame(SpaceGame& game) {
    const std::uint64_t polled = space_poll_mouse(game);
    // Bits 16 to 31 hold the column and bits 32 to 47 the row. This is not the layout
    // space_apply_event packs for space_set_mouse.
    const auto x = static_cast<std::int16_t>(polled >> 16);
    const auto y = static_cast<std::int16_t>(polled >> 32);
    if (space_peek_byte(game, kPointerUp) == 0) {
        toggle_page(game);
        back_buffer(game);
        return;
    }
    back_buffer(game);
    if (draws_pointer(game)) {
        // The strip is saved before the glyph is drawn, so that it holds the picture beneath the
        // pointer and not the pointer itself.
        save_pointer_strip(game, y, x, 2);
        draw_pointer_glyph(game, y, x);
    } else {
        zero_pointer_style(game);
    }
    toggle_page(game);
    back_buffer(game);
    // The page that was shown until the flip still carries the previous pointer. It is taken off
    // at the stored old position before new drawing starts on that page.
    if (draws_pointer(game)) {
        const auto old_row = static_cast<std::int16_t>(space_peek_word(game, kPointerRow));
        restore_pointer_strip(game, old_row, space_peek_word(game, kPointerColumn));
    }
    if (drawn_pointer_flag() != 0)
        engine::fb::copy_rect(game.assets.fb, 5, 120, 2, 8, 2, 5, 120, 0);
    // Stored last: any earlier, the restore above would use the new position and leave the old
    // pointer on the page.
    space_poke_word(game, kPointerRow, static_cast<std::uint16_t>(y));
    space_poke_word(game, kPointerColumn, static_cast<std::uint16_t>(x));
}

void space_present_frame_hooked(SpaceGame& game) {
    if (space_peek_byte(game, kPointerUp) == 0) {
        space_present_frame(game);
        return;
    }
    space_cursor_hide(game);
    space_present_frame(game);
    space_cursor_show(game);
}

void space_apply_event(SpaceGame& game, const engine::input::InputEvent& event) {
    using namespace engine::input;
    if (const auto* down = std::get_if<Key>(&event)) {
        const auto scan = engine::harness::key_scancode(down->word);
        if (!scan) return;
        // Ctrl is recorded here and goes no further, so it does not overwrite a command waiting in
        // the key byte.
        space_poke_byte(game, kLastScan, *scan);
        if (*scan == kCtrlScan) return;
        // Codes from 129 up clear the byte when it holds a cursor or keypad key. Keys below
        // kHeldScan stay until something reads them, so letting go does not cancel a typed
        // command.
        if (*scan < 129)
            space_poke_byte(game, kSpaceKeyByte, *scan);
        else if ((key_byte(game) & 0x7F) >= kHeldScan)
            space_poke_byte(game, kSpaceKeyByte, 0);
    } else if (const auto* up = std::get_if<KeyUp>(&event)) {
        const auto scan = engine::harness::key_scancode(up->word);
        if (!scan) return;
        // A person may press and release a key within one frame. The release is dropped while its
        // key is still unread, so the tap counts, and kLastScan keeps its value.
        if (*scan >= kHeldScan && *scan == key_byte(game) && game.ui_mode && !game.observer &&
            !game.host->agent_driven())
            return;
        space_poke_byte(game, kLastScan, static_cast<std::uint8_t>(*scan | 0x80));
        // Any release ends a held key, not just its own: with 72 in the byte, releasing 30 clears
        // it and leaves 158 in kLastScan.
        if ((key_byte(game) & 0x7F) >= kHeldScan) space_poke_byte(game, kSpaceKeyByte, 0);
    } else if (const auto* mouse = std::get_if<MouseEvent>(&event)) {
        // Four fields of 16 bits: event, buttons, column and row, from the lowest up. The unsigned
        // casts keep a negative column from filling the row's bits with ones.
        space_set_mouse(game, std::uint64_t{mouse->event} | std::uint64_t{mouse->buttons} << 16 |
                                  std::uint64_t{static_cast<std::uint16_t>(mouse->col)} << 32 |
                                  std::uint64_t{static_cast<std::uint16_t>(mouse->row)} << 48);
    }
}

void space_pump_events(SpaceGame& game) {
    // Under an agent or an observer the input is left with the host.
    if (!game.ui_mode || game.observer || game.host->agent_driven()) return;
    while (game.host->more_input()) {
        const engine::input::InputEvent event = game.host->poll_event(*game.clock);
        const std::uint8_t kind = engine::input::kind_code(event);
        // Mouse events are taken from the host and dropped, so a click made meanwhile does not act
        // later. An event that is neither mouse nor key ends the loop and is dropped too.
        if (kind == engine::input::kMouseCode) continue;
        if (kind != engine::input::kKeyCode && kind != engine::input::kKeyUpCode) break;
        space_apply_event(game, event);
        if (pressed_a_key(game, event)) break;
    }
    // A click still waiting in the key byte is discarded together with its mouse mask, while a
    // real key is kept.
    if (key_byte(game) == kKeyClick) {
        space_poke_byte(game, kSpaceKeyByte, 0);
        space_poke_word(game, kMouseMask, 0);
    }
}

bool mouse_command(SpaceGame& game, std::uint16_t map) {
    const auto code = click_map_hit(
        game, map, 0, 7281, static_cast<std::int16_t>(space_peek_word(game, kSpaceMouseRow)),
        static_cast<std::int16_t>(space_peek_word(game, kSpaceMouseColumn)));
    if (!code) return false;
    // From here a click acts like a key press, its code replacing what the key byte held. Clearing
    // the mask keeps one click from counting twice. A miss changes none of the three.
    space_poke_byte(game, kCommandHit, 1);
    space_poke_byte(game, kSpaceKeyByte, *code);
    space_poke_word(game, kMouseMask, 0);
    return true;
}

std::pair<bool, std::uint16_t> station_click_map(const SpaceGame& game) {
    // Cargo transfer is asked first and overrides the active station. The bool tells whether the
    // address is to be used as a click map.
    if (space_peek_byte(game, kCargoTransfer) != 0) return {true, 0x0C8F};
    if (space_peek_word(game, kStationsRun) == 0) return {false, 0x0C8F};
    const std::uint16_t station = space_peek_word(game, kActiveStation);
    switch (station) {
        case 10:
            return {true, 0x0A58};
        case 11:
        case 12:
            // Station 11 reads party byte 200 and station 12 byte 201. A 9 there selects the other
            // map.
            return {true, party_byte(game, 189u + station) == 9 ? 0x0C35 : 0x0BE4};
        case 13:
            return {true, 0x0AA9};
        case 14:
            return {true, 0x0AF1};
        case 15:
            return {true, 0x0B27};
        case 16:
        case 17:
            return {true, 0x0B6F};
        default:
            return {false, 0};
    }
}

void snapshot_clock(SpaceGame& game) {
    space_poke_dword(game, kWaitMark, space_get_ticks(game));
}

std::uint16_t space_wait_ticks(SpaceGame& game, std::int16_t n) {
    const bool agent = game.host->agent_driven();
    if (agent && !game.in_key_wait) {
        // Under an agent a key it has already given neither breaks the wait nor is lost.
        const std::uint8_t set_aside = space_peek_byte(game, kSetAsideKey);
        const std::uint8_t key = key_byte(game);
        // Emptied so that a key given earlier cannot end the inner wait at once. Both bytes are
        // put back afterwards, over whatever that wait stored in them.
        space_poke_byte(game, kSetAsideKey, 0);
        space_poke_byte(game, kSpaceKeyByte, 0);
        std::uint16_t result = 0;
        {
            // The flag keeps the inner call out of this branch, so the recursion goes one level
            // deep, and it puts space_hand_frame into its tick-only path.
            game.in_key_wait = true;
            const KeyWaitGuard guard{game};
            result = space_wait_ticks(game, n);
        }
        space_poke_byte(game, kSetAsideKey, set_aside);
        space_poke_byte(game, kSpaceKeyByte, key);
        return result;
    }
    // A wait that ran out removes its mark, so for a person a further wait returns 0 at once until
    // snapshot_clock sets a new one.
    if (game.ui_mode && !game.observer && !agent && space_peek_dword(game, kWaitMark) == kUnmarked)
        return 0;
    // An existing mark is moved to now, so the n ticks run from this call and not from the
    // snapshot.
    if (space_peek_dword(game, kWaitMark) != kUnmarked)
        space_poke_dword(game, kWaitMark, space_get_ticks(game));
    for (;;) {
        const std::uint32_t t = space_get_ticks(game);
        // With the mark at 1000 and n = 18 the wait ends at tick 1018. With n = 0 it ends in the
        // first round.
        const std::uint32_t until =
            space_peek_dword(game, kWaitMark) + static_cast<std::uint32_t>(std::int32_t{n});
        // Time is tested before the key, so a key still unread when the wait runs out stays in the
        // key byte and the result is 0.
        if (t >= until) {
            space_poke_dword(game, kWaitMark, kUnmarked);
            return 0;
        }
        space_mouse_tick(game);
        const std::uint8_t k = key_byte(game);
        // The key was sampled before this report and is read again after it, so the report can
        // change which key is set aside but not whether the wait ends.
        space_report_event(game, kEventWaitKey);
        if (k != 0) {
            space_poke_byte(game, kSetAsideKey, key_byte(game));
            space_poke_byte(game, kSpaceKeyByte, 0);
            return 1;
        }
    }
}

// Gives 1 when task w was due, when a count of tasks 0 to 5 has ended, or when w and the task that
// fired are both in 1..4. Otherwise it gives the tactical redraw's value, or 0. The tactical view
// comes first, then the tasks in ascending order.
std::uint16_t run_tasks(SpaceGame& game, std::uint16_t w) {
    std::uint16_t r = 0;
    std::uint16_t v = 0;
    if (space_peek_word(game, kStationsRun) != 0 && space_peek_word(game, kActiveStation) != 15) {
        bool due = true;
        if (space_peek_word(game, kTacticalTimed) != 0)
            due = space_get_ticks(game) > space_peek_dword(game, kTacticalDue);
        if (due && static_cast<std::int16_t>(space_peek_word(game, kEncounter)) > 0) {
            // The hook may do the redraw itself. The built-in one runs just when the hook reports
            // that it did not.
            const auto [done, value] = space_hook_redraw_tactical(game, 0);
            v = done ? value : redraw_tactical(game, 0);
        }
    }
    for (unsigned i = 0; i < 10; ++i) {
        space_mouse_tick(game);
        const std::uint16_t slot = space_peek_word(game, slot_address(i));
        if (slot != 0xFFFF && space_get_ticks(game) >= space_peek_dword(game, due_address(i))) {
            if (i == w) r = 1;
            const auto arg = static_cast<std::uint8_t>(slot);
            switch (i) {
                case 0: {
                    space_cursor_hide(game);
                    rearm(game, i, period_of(game, i));
                    // arg is the member number less one: arg 2 gives byte 512 + 295 = 807, byte 39
                    // of member 3's record, which seat_crew reads as hits. It rises by one each
                    // period until it equals byte 37 of that record. The test is for equality, so
                    // the task has to start below that value.
                    const std::size_t record = std::size_t{arg} * 256;
                    set_party_byte(game, record + 295,
                                   static_cast<std::uint8_t>(party_byte(game, record + 295) + 1));
                    space_hook_redraw_station(game);
                    if (party_byte(game, record + 295) == party_byte(game, record + 293)) {
                        idle_slot(game, i);
                        r = 1;
                    }
                    space_cursor_show(game);
                    break;
                }
                case 1:
                case 2:
                case 3:
                case 4: {
                    space_cursor_hide(game);
                    // Tasks 1 to 4 form one group for the caller: waiting for one of them, it
                    // hears of each. w = 0 wraps to 65535 and stays outside the group.
                    if (static_cast<std::uint16_t>(w - 1) < 4) r = 1;
                    rearm(game, i, period_of(game, i));
                    const std::size_t at = kDamage + i;
                    // The byte must be 1 or more when the task starts, as 0 would wrap to 255 and
                    // count on from there.
                    const auto damage = static_cast<std::uint8_t>(party_byte(game, at) - 1);
                    set_party_byte(game, at, damage);
                    if (party_byte(game, at) == 0) {
                        idle_slot(game, i);
                        r = 1;
                    }
                    space_cursor_show(game);
                    break;
                }
                case 5: {
                    space_cursor_hide(game);
                    rearm(game, i, period_of(game, i));
                    const auto left =
                        static_cast<std::uint16_t>(space_peek_word(game, kProgramCountdown) - 1);
                    space_poke_word(game, kProgramCountdown, left);
                    if (left == 0) {
                        // Adding 64 sets bit 6 as long as it was clear, and end_flight clears it
                        // again on a landing. The skill point goes to the member named in party
                        // byte 163, slot 3 of the station table: for member 2 that is byte 512 +
                        // 136 = 648.
                        const std::size_t program = kPrograms + slot;
                        set_party_byte(game, program,
                                       static_cast<std::uint8_t>(party_byte(game, program) + 64));
                        idle_slot(game, i);
                        r = 1;
                        const std::size_t skill =
                            std::size_t{party_byte(game, kComputerMember)} * 256 + 136;
                        set_party_byte(game, skill,
                                       static_cast<std::uint8_t>(party_byte(game, skill) + 1));
                    }
                    space_cursor_show(game);
                    break;
                }
                case 6:
                    // A one-shot timer: its effect here is the 1 returned to a caller that passes
                    // w = 6.
                    idle_slot(game, i);
                    break;
                case 7: {
                    const std::uint8_t fuel = party_byte(game, kFramesFuel);
                    if (space_peek_word(game, kStationsRun) != 0 ||
                        space_peek_word(game, kFramesThrustFlag) == 0 || fuel == 0) {
                        // The slot and its due tick are kept, so the three conditions are tested
                        // again on the next call, and burning can resume without rearming.
                        space_poke_word(game, kFramesThrustFlag, 0);
                        break;
                    }
                    space_cursor_hide(game);
                    // The old bar is painted over at its old width first, because the new one is a
                    // column narrower and would not cover it.
                    fuel_bar(game, fuel, 0);
                    set_party_byte(game, kFramesFuel, static_cast<std::uint8_t>(fuel - 1));
                    rearm(game, i, 72);
                    fuel_bar(game, party_byte(game, kFramesFuel), 9);
                    space_cursor_show(game);
                    break;
                }
                case 8:
                    // Neither rearmed nor made idle, so once due it stays due and returns 1 to
                    // each call with w = 8.
                    break;
                case 9: {
                    for (std::uint16_t g = 0; g < 2; ++g) {
                        const auto at = static_cast<std::uint16_t>(kGunCharges + 2 * g);
                        const auto charge = static_cast<std::int16_t>(space_peek_word(game, at));
                        // Each round adds 5 up to the cap: 93 becomes 98 and then 100. A charge of
                        // 100 or more is left alone.
                        if (charge < 100)
                            space_poke_word(
                                game, at,
                                static_cast<std::uint16_t>(charge + 5 < 100 ? charge + 5 : 100));
                    }
                    rearm(game, i, 26);
                    break;
                }
                default:
                    break;
            }
        }
        // The redraw's value fills in while no task has set r. A later task in the loop can still
        // replace it with 1.
        if (r == 0) r = v;
    }
    return r;
}

}  // namespace ks1::state
