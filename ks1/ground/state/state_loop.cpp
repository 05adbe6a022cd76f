/*
 * Drives the ground game: ground_loop calls pass again and again until one answers Leave, and a
 * Restart runs start_sequence anew. A pass goes through numbered phases: 0 to 2 handle saving,
 * combat and a first poll, 3 and 4 repeat inside key_wait, and handle_key then acts on the key
 * found. Polls, pad clicks and handlers pass keys to each other through the key byte in the data
 * segment, where 0 means none. Timed jobs compare `game.loop.now` with deadlines that
 * start_sequence must have set, so a resumed loop needs an initialized LoopState. In combat the
 * clock is held at a value that moves only by the ticks owed to it.
 */
#include "ks1/ground/state/state_loop.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "engine/core/latin1.h"
#include "engine/core/panic.h"
#include "engine/io/host_notes.h"
#include "ks1/display/menu.h"
#include "ks1/display/pointer.h"
#include "ks1/ground/anchors.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/npc_turn.h"
#include "ks1/ground/ending.h"
#include "ks1/ground/prompts/commands.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/prompts/turns.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/ground/seen.h"
#include "ks1/ground/state/state.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/dispatch.h"
#include "ks1/ground/walk/sound.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "ks1/space/launch.h"

namespace ks1::state {

namespace {

// Data-segment cells the loop reads or writes.
using anchors::kPendingEvent;
constexpr std::uint16_t kGameWon = 0x00B7;          // byte
constexpr std::uint16_t kSoundTime = 0x4B16;        // i16, tenths of a tick
constexpr std::uint16_t kCombatKeysFirst = 0x6C29;  // byte
constexpr std::uint16_t kButtonTable = 0x0120;
constexpr std::uint16_t kButtonCount = 20;
constexpr std::uint16_t kMoveArgs = 0x0095;   // three signed bytes per movement key
constexpr std::uint16_t kDoorAhead = 0x6FB3;  // byte: 73 for a locked door
constexpr std::uint16_t kHoldUntil = 0x6D19;  // u32

constexpr std::uint8_t kNoEvent = anchors::kNoPendingEvent;
constexpr std::uint8_t kClickKey = 110;  // a mouse click
constexpr std::uint8_t kPadKey = 111;    // a click on the movement pad
constexpr std::uint8_t kFirstMoveKey = 71;
constexpr std::uint8_t kLastMoveKey = 81;
constexpr std::uint8_t kPadCentreKey = 76;
constexpr std::uint8_t kCentreFirstKey = 15;
constexpr std::uint8_t kLockedDoor = 73;
constexpr std::uint8_t kDoorTile = 236;
constexpr std::uint8_t kNoSelfDestruct = 100;

// Job deadlines are compared with `>`, so a job put off at tick 100 by a step of 18 runs at tick
// 119 at the earliest.
constexpr std::uint32_t kJobStep = 18;
constexpr std::uint32_t kAirStepIdle = 108;
constexpr std::uint32_t kAirStepKey = 54;
constexpr std::uint32_t kPhaseHold = 9;
// The most one advance pays into the combat clock. The hold never owes more than this to the
// tick counter; a larger gap means the clock was set elsewhere.
constexpr std::uint32_t kCombatStep = 18;

// Where a pass of the loop goes next.
enum class Next : std::uint8_t { Top, Restart, Leave };

std::uint8_t key_byte(const GroundGame& game) {
    return static_cast<std::uint8_t>(peek_ds(game, kKeyByte, 1));
}

bool event_pending(const GroundGame& game) {
    return peek_ds(game, kPendingEvent, 1) != kNoEvent;
}

bool headless(const GroundGame& game) {
    return game.mode == kModeHeadless;
}

std::uint32_t run(GroundGame& game, std::string_view routine,
                  std::initializer_list<std::uint16_t> args = {}) {
    return walk::run_routine(game, routine, std::span(args.begin(), args.size()));
}

void lockstep_line(const std::string& line) {
    if (std::fputs(line.c_str(), stderr) < 0)
        engine::panic("ground: cannot write the lockstep trace");
}

bool lockstep_trace() {
    return std::getenv("KS1_LOCKSTEP_TRACE") != nullptr;
}

void redraw_if_requested(GroundGame& game) {
    if (peek_ds(game, dseg::kMessageFlag, 1) == 0) return;
    // Cleared before the redraw, so a request raised while drawing stays for the next call.
    poke_ds_byte(game, dseg::kMessageFlag, 0);
    npc_turn::redraw(game);
}

using offices::cursor_hide;

void show_pointer(GroundGame& game) {
    if (peek_ds(game, offices::kPointerShown, 1) == 0) offices::cursor_show(game);
}

void combat_prompt(GroundGame& game) {
    if (!game.host->wants_decision() || key_byte(game) != 0 || event_pending(game)) return;
    if (auto decision = turns::offer_combat_turn(game)) prompts::raise(game, std::move(*decision));
}

void ground_prompt(GroundGame& game) {
    if (!game.host->wants_decision() || key_byte(game) != 0) return;
    if (game.combat && game.combat->encounter) return;
    // The host takes no ground decision while a time answer runs: nothing to build or hash.
    if (engine::time_granted(*game.host)) return;
    prompts::raise(game, commands::offer_ground_commands(game));
}

// hold_combat_clock dereferences the clock, which has no value until advance_combat_clock first
// sets it.
void hold_if_set(GroundGame& game) {
    if (game.combat && game.combat->p1.clock) hold_combat_clock(game);
}

// The seen cells, the squad step and the combat tick of a screen game.
void combat_step(GroundGame& game) {
    seen::mark_seen(game);
    round::tick(game, squad::sync_squad(game));
}

void start_sequence(GroundGame& game) {
    // Drops every deadline and mode of the loop, on a Restart as well as on the first start.
    game.loop = LoopState{};
    LoopState& loop = game.loop;
    if (game.trace_host_calls) trace_host_call(game, "main_loop", {}, game.clock->now());
    poke_ds_641a(game, 0);
    npc_turn::redraw(game);
    run_continuation(game, "main_loop_ready");
    if (game.recording && game.continuation_enabled) checkpoint(game, "main_loop_ready", true);
    // Turned off after its first use, so a later Restart does not pass the "main_loop_ready"
    // checkpoint again.
    game.continuation_enabled = false;
    // Read after the checkpoint, which may have waited for ticks, so the deadlines count from the
    // real start. At t = 1000 the alarm and NPC deadlines are 1018 and the air deadline 1108.
    const std::uint32_t t = get_ticks(game);
    loop.sound_tick = t;
    if (lockstep_trace())
        lockstep_line(fmt::format("main_loop_ready now={} ticks={}\n", t, game.clock->counter()));
    loop.alarm_deadline = t + kJobStep;
    loop.air_deadline = t + kAirStepIdle;
    loop.npc_deadline = t + kJobStep;
    offices::cursor_show(game);
    loop.key_mode = 0;
    loop.now = 0;
    // One tick behind the clock, so a first pass in the same tick skips the regular poll of phase
    // 2.
    loop.last_tick = game.clock->now() - 1;
    loop.initialized = true;
}

bool pointer_on_pad(std::uint16_t x, std::uint16_t y) {
    return x >= 198 && x <= 265 && y >= 141 && y <= 171;
}

std::uint16_t pointer_x(const GroundGame& game) {
    return static_cast<std::uint16_t>(peek_ds(game, menu::kPointerX, 2));
}

std::uint16_t pointer_y(const GroundGame& game) {
    return static_cast<std::uint16_t>(peek_ds(game, menu::kPointerY, 2));
}

// Lets a held button repeat a pad move: pass clears the key byte while `key_mode` is set, and the
// next idle pass puts kPadKey back as long as the button stays down on the pad. Letting go or
// leaving the pad resets the mode.
void pad_click_check(GroundGame& game) {
    if ((peek_ds(game, menu::kPointerButtons, 1) & 1) != 0 &&
        pointer_on_pad(pointer_x(game), pointer_y(game)))
        poke_ds_byte(game, kKeyByte, kPadKey);
    else
        game.loop.key_mode = 0;
}

// Goes by `loop.now` as last stored, not by the live clock. It changes nothing but the redraw
// flag, so the request is raised again on each call while the three conditions hold.
void hold_timer(GroundGame& game) {
    if (peek_ds(game, dseg::kBrokenUp, 2) != 0 && peek_ds(game, dseg::kAimHeld, 1) != 0 &&
        game.loop.now > peek_ds(game, kHoldUntil, 4))
        poke_ds_byte(game, dseg::kMessageFlag, 1);
}

bool message_expired(const GroundGame& game, std::uint32_t tick) {
    const std::uint32_t deadline = peek_ds(game, render::kMessageDeadline, 4);
    // A deadline of 0 stands for no timed message.
    return deadline != 0 && tick > deadline;
}

void npc_job_line(const GroundGame& game, std::string_view path) {
    if (!lockstep_trace()) return;
    lockstep_line(fmt::format("npc job ({}) now={} ticks={} deadline={}\n", path, game.loop.now,
                              game.clock->counter(), game.loop.npc_deadline));
}

// The timed jobs of an idle pass of the key wait.
void idle_jobs(GroundGame& game) {
    LoopState& loop = game.loop;
    const std::uint32_t t = get_ticks(game);
    loop.now = t;
    // Plays at most once per tick value. The clock is then moved on by the sound's length, in
    // whole ticks: a time of 25 tenths adds 2.
    if (const auto sound = static_cast<std::uint8_t>(peek_ds(game, walk::kVehicle, 1));
        sound != 0 && loop.sound_tick != t) {
        walk::play_digitized_sound(game, sound);
        std::uint32_t target = get_ticks(game);
        if (peek_ds(game, dseg::kSoundSetting, 1) != 0)
            target += static_cast<std::uint32_t>(
                static_cast<std::int16_t>(peek_ds(game, kSoundTime, 2)) / 10);
        set_clock(game, target);
        // Keeps the tick from before the sound, not the new one. If a sound at 500 moves the clock
        // to 502, the next idle pass sees a different tick and plays again.
        loop.sound_tick = loop.now;
    }
    run(game, "check_party_alive");
    pad_click_check(game);
    // In orders mode the jobs below stand still. Their deadlines are not moved, so an overdue job
    // runs on the first idle pass after the mode ends.
    if (peek_ds(game, dseg::kOrdersMode, 1) != 0) {
        hold_timer(game);
        return;
    }
    // A nonzero walk phase is left alone until `phase_deadline` has passed; pass sets that 9 ticks
    // ahead, so a phase deadline set at tick 200 lets this run from tick 210.
    if (peek_ds(game, dseg::kWalkPhase, 2) != 0 && loop.now > loop.phase_deadline) {
        poke_ds_641a(game, 0);
        npc_turn::redraw(game);
    }
    // This job and the alarm share `alarm_deadline`, and whichever runs first moves it on, so one
    // pass runs at most one of them. Here the self-destruct is asked first, in key_jobs the alarm.
    if (peek_ds(game, dseg::kLedValue, 1) != kNoSelfDestruct && loop.now > loop.alarm_deadline) {
        cursor_hide(game);
        loop.alarm_deadline = loop.now + kJobStep;
        run(game, "self_destruct_tick");
    }
    if (peek_ds(game, dseg::kAlarm, 2) != 0 && loop.now > loop.alarm_deadline) {
        run(game, "alarm_tick");
        loop.alarm_deadline = loop.now + kJobStep;
    }
    // The routine stands left of the deadline test, so it runs on each pass that gets here, due or
    // not. Swapping the operands would drop those calls.
    if (run(game, "atmosphere_hostile") != 0 && loop.now > loop.air_deadline) {
        // The pointer is hidden before the job draws; show_pointer in the next phase 3 brings it
        // back.
        cursor_hide(game);
        loop.air_deadline = loop.now + kAirStepIdle;
        run(game, "air_tick");
    }
    if (message_expired(game, loop.now)) {
        cursor_hide(game);
        render::dismiss_message(game, true);
    }
    if (loop.now > loop.npc_deadline) {
        npc_job_line(game, "idle");
        run(game, "atmosphere_tick");
        run(game, "npc_tick", {1});
        // Counted from now, not from the old deadline, so a long delay leads to one late run and
        // not to several in a row.
        loop.npc_deadline = loop.now + kJobStep;
        if (peek_ds(game, kGameWon, 1) != 0) ending::show_ending(game, 189, 190, 191);
    }
    hold_timer(game);
}

// The timed jobs after a key.
void key_jobs(GroundGame& game) {
    LoopState& loop = game.loop;
    run(game, "check_party_alive");
    const std::uint32_t t = get_ticks(game);
    loop.now = t;
    if (message_expired(game, t)) render::dismiss_message(game, true);
    if (peek_ds(game, dseg::kAlarm, 2) != 0 && loop.now > loop.alarm_deadline) {
        run(game, "alarm_tick");
        loop.alarm_deadline = loop.now + kJobStep;
    }
    if (peek_ds(game, dseg::kLedValue, 1) != kNoSelfDestruct && loop.now > loop.alarm_deadline) {
        loop.alarm_deadline = loop.now + kJobStep;
        run(game, "self_destruct_tick");
    }
    if (run(game, "atmosphere_hostile") != 0 && loop.now > loop.air_deadline) {
        // After a key the next air job comes sooner than after an idle pass: at tick 300 the
        // deadline becomes 354 instead of 408.
        loop.air_deadline = loop.now + kAirStepKey;
        run(game, "air_tick");
    }
    if (loop.now > loop.npc_deadline) {
        npc_job_line(game, "key");
        run(game, "atmosphere_tick");
        // The answer is kept, unlike in idle_jobs: move_party uses it to decide on a redraw, and
        // dispatch_key receives it.
        loop.npc_moved = static_cast<std::uint16_t>(run(game, "npc_tick", {0}));
        loop.npc_deadline = loop.now + kJobStep;
    }
}

// Whether a held key's release may be waiting in a keyboard that only a poll reads. A held key
// stays in the key byte until its release is fed, and a pass that took a tick or more skips the
// poll of phase 2, so with passes that slow (a loaded machine) a tap of a cursor key would walk
// on until something else polls. Input of a person at a keyboard is read then as the 1990
// keyboard interrupt read it, at once; scripted, recorded and agent runs keep their polls.
bool release_may_wait(GroundGame& game) {
    // The last three tests are the ones person_input makes in state_host.cpp, and the two must
    // agree on whose input may be held back.
    return (key_byte(game) & 0x7F) >= menu::kHeldKeyFloor && !game.recording &&
           !game.continuation && !game.host->agent_driven();
}

// Phase 4 of the key wait; true when a key arrived for key handling.
bool idle_poll(GroundGame& game) {
    anchors::offer_loop_anchor(game, 4);
    ground_prompt(game);
    poll_input(game);
    // The poll may have moved the clock, so a fight's clock is put back on its own value before
    // anything reads the time.
    hold_if_set(game);
    // A key that meets a measured "idle_key" checkpoint answers false here, so key_wait still
    // finishes this iteration before its loop condition sees the key.
    return key_byte(game) != 0 && !take_checkpoint(game, "idle_key");
}

// Where an iteration of the key wait starts: the scenario check, phase 3 or phase 4.
enum class WaitStep : std::uint8_t { Scenario, Phase3, Phase4 };

// The key wait; false when scenario hooks ask for a restart, true when a key (or an event) is
// to be handled.
bool key_wait(GroundGame& game, WaitStep first) {
    LoopState& loop = game.loop;
    // While this is set, the poll injects no scenario start keys; the wait calls apply_scenario
    // itself.
    game.in_key_wait = true;
    while (key_byte(game) == 0) {
        // The starting phase counts for the first iteration only; later ones begin with the
        // scenario check.
        const WaitStep from = std::exchange(first, WaitStep::Scenario);
        if (from == WaitStep::Scenario && apply_scenario(game)) return false;
        if (from != WaitStep::Phase4) {
            anchors::offer_loop_anchor(game, 3);
            combat_prompt(game);
            if (!headless(game)) {
                combat_step(game);
                // The wait can end here with the key byte still 0; handle_key then runs on to
                // after_key, which resolves the event.
                if (event_pending(game)) return true;
            }
            advance_combat_clock(game);
            show_pointer(game);
        }
        // The first iteration after phase 2 goes straight to the jobs. A recorded run also does so
        // when the tick has moved: with `last_tick` 70 and the clock at 71 the jobs run first, and
        // the poll follows once the tick stands still. A resume at phase 4 polls regardless.
        const bool skip_poll =
            from != WaitStep::Phase4 &&
            (loop.first_pass || (game.recording && loop.last_tick != game.clock->now()));
        if (!skip_poll && idle_poll(game)) return true;
        if (game.combat && key_byte(game) == 0) game.host->release_key();
        loop.first_pass = false;
        loop.last_tick = game.clock->now();
        redraw_if_requested(game);
        if (game.recording && key_byte(game) != 0) take_checkpoint(game, "idle_key");
        // Orders mode keeps the wait alive for pad clicks and the hold timer, without the idle
        // jobs.
        if (peek_ds(game, dseg::kOrdersMode, 1) != 0) {
            pad_click_check(game);
            hold_timer(game);
            continue;
        }
        idle_jobs(game);
    }
    return true;
}

// A click on the movement pad becomes the key of the pad cell under the pointer.
void pad_click_to_key(GroundGame& game) {
    LoopState& loop = game.loop;
    const std::uint16_t x = pointer_x(game);
    const std::uint16_t y = pointer_y(game);
    // Stays the answer when the pointer has left the pad since the click.
    std::uint8_t key = kFirstMoveKey;
    if (pointer_on_pad(x, y)) {
        // Cells are 10 pixels high and 21 wide, four to a row. A click at x 220, y 155 gives row
        // 14 / 10 = 1 and column 24 / 21 = 1, so key 71 + 4 + 1 = 76, the pad centre. Within the
        // pad's x range the `% 256` changes nothing.
        const unsigned row = (y - 141u) / 10u;
        const unsigned column = ((x - 196u) % 256u) / 21u;
        key = static_cast<std::uint8_t>(kFirstMoveKey + 4 * row + column);
    }
    // The first centre click sends key 15. Mode 2 outlasts the pass, so while the button is held
    // the following ones send 76.
    if (key == kPadCentreKey) {
        if (loop.key_mode == 0) key = kCentreFirstKey;
        loop.key_mode = 2;
    } else {
        loop.key_mode = 1;
    }
    poke_ds_byte(game, kKeyByte, key);
}

bool is_save_key(std::uint8_t k) {
    return k == save::kQuickSaveKey || k == save::kQuickLoadKey || k == save::kSaveDialogKey ||
           k == save::kRestoreDialogKey;
}

bool is_move_key(std::uint8_t k) {
    // Key 78 lies inside the range but is no move; it goes to other_key.
    return k >= kFirstMoveKey && k <= kLastMoveKey && k != 78;
}

void move_party(GroundGame& game, std::uint8_t k) {
    const auto i = static_cast<std::uint16_t>(k - kFirstMoveKey);
    auto position = [&] {
        return std::array{peek_ds(game, dseg::kPartyRow, 2), peek_ds(game, dseg::kPartyCol, 2),
                          peek_ds(game, dseg::kFacing, 2)};
    };
    // Reads a signed byte and widens it, so 0xFF is passed on as 0xFFFF, or -1. For key 75 the
    // index is 4 and the three bytes start at 0x0095 + 12 = 0x00A1.
    auto move_arg = [&](unsigned j) {
        const auto at = static_cast<std::uint16_t>(kMoveArgs + 3 * i + j);
        return static_cast<std::uint16_t>(static_cast<std::int8_t>(peek_ds(game, at, 1)));
    };
    const auto before = position();
    const std::uint32_t r = run(game, "move_party", {move_arg(0), move_arg(1), move_arg(2)});
    if (r == 0 && game.loop.npc_moved != 0) npc_turn::redraw(game);
    if (game.announce_pending) {
        round::announce_and_wait(game, game.announce_unit);
        game.announce_pending = false;
    }
    if (!game.combat) return;
    const auto after = position();
    // The combat follow-up below is left out while the party stands on an odd row or column.
    if ((after[0] & 1) != 0 || (after[1] & 1) != 0) return;
    if (after[0] != before[0] || after[1] != before[1]) {
        round::set_acting_member(game, 1);
        poke_ds_byte(game, dseg::kMessageFlag, 1);
    }
    // A turn or a pending event ends the move here, so the door is looked at only when the facing
    // stayed the same.
    if (after[2] != before[2] || event_pending(game)) return;
    game.host->release_key();
    if (headless(game)) return;
    // A far pointer with the segment in the high word. The segment is taken before 1 is added, so
    // 0x2000FFFF leads to offset 0 of segment 0x2000 and not to the next segment.
    const std::uint32_t cell = walk::leader_cell_ptr(game);
    const auto segment = static_cast<std::uint16_t>(cell >> 16);
    const auto offset = static_cast<std::uint16_t>(cell + 1);
    if (peek(game, segment, offset, 1) >= kDoorTile &&
        peek_ds(game, kDoorAhead, 1) == kLockedDoor) {
        round::push_log(game, "This door is locked.");
        poke_ds_byte(game, dseg::kMessageFlag, 1);
    }
}

// Three outcomes: a failure is reported and leaves the loop, true ends the game, and false comes
// back to the ground, where Restart sets the loop up afresh.
Next launch(GroundGame& game) {
    const engine::Result<bool> ended = launch_from_ground(game);
    if (!ended) {
        engine::report_fault(game.host.get(), ended.error());
        return Next::Leave;
    }
    if (*ended) {
        game.game_ended = true;
        return Next::Leave;
    }
    return Next::Restart;
}

// A key that no earlier step took; Leave when the key command ends the loop.
Next other_key(GroundGame& game, std::uint8_t k) {
    if (!walk::dispatch_key(game, k, game.loop.now, game.loop.npc_moved)) return Next::Top;
    if (!headless(game) && !game.recording && !game.continuation) game.game_ended = true;
    cursor_hide(game);
    return Next::Leave;
}

// Returns past after_key, so an event still pending is left to the next pass.
Next consumed_by_combat(GroundGame& game) {
    poke_ds_byte(game, kKeyByte, 0);
    poke_ds_byte(game, dseg::kMessageFlag, 1);
    return Next::Top;
}

// After the key: resolves the pending event.
Next after_key(GroundGame& game) {
    // Here the event is dropped with a message instead of being resolved, and the test below then
    // finds nothing pending.
    if (event_pending(game) && round::current_def_flags(game)) {
        poke_ds_byte(game, kPendingEvent, kNoEvent);
        render::show_message(game, engine::latin1::from_utf8("No way out but through."));
    }
    if (!event_pending(game)) return Next::Top;
    cursor_hide(game);
    poke_ds_641a(game, 0);
    run(game, "resolve_event");
    // Comes before the redraw because a Restart redraws in start_sequence anyway.
    if (game.launch_requested) return launch(game);
    npc_turn::redraw(game);
    return Next::Top;
}

Next handle_key(GroundGame& game) {
    if (key_byte(game) == kClickKey) {
        menu::click_button(game, kButtonTable, kButtonCount);
        // click_button may have put a button's key in place of the click. If the click is still
        // there, no key came of it and it is dropped.
        if (key_byte(game) == kClickKey) {
            poke_ds_byte(game, kKeyByte, 0);
            return Next::Top;
        }
    }
    if (key_byte(game) == kPadKey) pad_click_to_key(game);
    game.in_key_wait = false;
    key_taken(game);
    // Copied once the click and pad keys are translated, so a change to the key byte during
    // key_jobs does not change which key is handled.
    const std::uint8_t k = key_byte(game);
    if (peek_ds(game, dseg::kOrdersMode, 1) == 0) key_jobs(game);
    if (is_save_key(k) && save::save_commands_apply(game)) {
        // The save key is only noted here; the next pass acts on it in handle_quick_key at phase
        // 0. The exception is the quick-load key while kCombatKeysFirst is set: combat may take it
        // first, and otherwise it goes to other_key.
        if (k != save::kQuickLoadKey || peek_ds(game, kCombatKeysFirst, 1) == 0) {
            save::pending_quick_key() = k;
            poke_ds_byte(game, kKeyByte, 0);
            return Next::Top;
        }
        if (round::combat_key(game, k)) return consumed_by_combat(game);
        const Next next = other_key(game, k);
        return next == Next::Leave ? next : after_key(game);
    }
    if (round::combat_key(game, k)) return consumed_by_combat(game);
    if (is_move_key(k)) {
        move_party(game, k);
    } else if (other_key(game, k) == Next::Leave) {
        return Next::Leave;
    }
    return after_key(game);
}

// One pass of the loop from the loop point `entry`.
Next pass(GroundGame& game, std::uint8_t entry) {
    LoopState& loop = game.loop;
    if (entry == 0) {
        anchors::offer_loop_anchor(game, 0);
        // Comes before the stop test, so a loop that is asked to stop has still passed its save
        // point.
        save::loop_save_point(game);
        if (game.host->stop_requested()) {
            cursor_hide(game);
            return Next::Leave;
        }
        if (save::handle_quick_key(game)) return Next::Restart;
        if (apply_scenario(game)) return Next::Restart;
    }
    if (entry <= 1) {
        anchors::offer_loop_anchor(game, 1);
        combat_prompt(game);
        if (!headless(game)) combat_step(game);
        advance_combat_clock(game);
        show_pointer(game);
        redraw_if_requested(game);
    }
    // Polls only if the tick has not moved since the last pass: with `last_tick` 400 it polls at
    // 400 and not at 401. A resume at phase 2 polls in either case.
    if (entry == 2 || (entry < 2 && loop.last_tick == game.clock->now())) {
        anchors::offer_loop_anchor(game, 2);
        ground_prompt(game);
        poll_input(game);
        hold_if_set(game);
    } else if (entry < 2 && release_may_wait(game)) {
        poll_input(game);
    }
    WaitStep first = WaitStep::Scenario;
    if (entry <= 2) {
        loop.last_tick = game.clock->now();
        const std::uint32_t t = get_ticks(game);
        loop.phase_deadline = t + kPhaseHold;
        // Clears the key a pad click left, so that key_wait can start. Mode 1 ends here; mode 2
        // stays so the centre cell knows it is being held.
        if (loop.key_mode != 0) {
            poke_ds_byte(game, kKeyByte, 0);
            if (loop.key_mode == 1) loop.key_mode = 0;
        }
        loop.npc_moved = 0;
        loop.first_pass = true;
    } else {
        // A resume at phase 3 or 4 keeps `last_tick`, `phase_deadline`, `npc_moved` and
        // `first_pass` as `game.loop` holds them.
        first = entry == 3 ? WaitStep::Phase3 : WaitStep::Phase4;
    }
    if (!key_wait(game, first)) return Next::Restart;
    return handle_key(game);
}

}  // namespace

void advance_combat_clock(GroundGame& game) {
    const std::uint32_t now = game.clock->now();
    if (!game.combat) return;
    round::RoundState& p1 = game.combat->p1;
    // The combat clock starts at the current tick and then moves only by what is pending, at most
    // 18 per call. From 1000 with 40 pending it goes to 1018, 1036 and 1040; with nothing pending
    // it stands still.
    const std::uint32_t t = p1.clock.value_or(now);
    const std::uint32_t step = std::min(p1.pending, kCombatStep);
    p1.pending -= step;
    p1.clock = t + step;
    hold_combat_clock(game);
}

// Needs `game.combat` and a set clock; other callers go through hold_if_set.
void hold_combat_clock(GroundGame& game) {
    const std::uint32_t target = *game.combat->p1.clock;
    engine::Clock& clock = *game.clock;
    set_clock(game, target);
    // The signed difference stays right when the counter wraps: a target of 5 with the counter at
    // 0xFFFFFFFE owes 7 ticks.
    auto owed = [&] { return static_cast<std::int32_t>(target - clock.counter()); };
    // The counter is waited for only as far as one advance can carry the combat clock; a clock
    // set far away (a virtual clock after set) would otherwise be waited for up to 2^31 ticks.
    if (owed() <= static_cast<std::int32_t>(kCombatStep))
        while (clock.counter() != target && owed() > 0) clock.wait_tick();
    // Set again because the waits may have moved the clock since the first set.
    set_clock(game, target);
}

void ground_loop(GroundGame& game, bool resume) {
    // A phase above 4 falls back to a full pass from phase 0. The entry counts for the first pass
    // only, as the exchange below resets it.
    std::uint8_t entry = resume && game.resume_phase <= 4 ? game.resume_phase : 0;
    if (!resume) start_sequence(game);
    for (;;) {
        switch (pass(game, std::exchange(entry, 0))) {
            case Next::Top:
                break;
            case Next::Restart:
                start_sequence(game);
                break;
            case Next::Leave:
                return;
        }
    }
}

void run_main_loop(GroundGame& game, bool resume) {
    // In these runs a walk::GameEnded is not caught here but goes on to the caller.
    if (headless(game) || game.recording || game.continuation) {
        ground_loop(game, resume);
        return;
    }
    try {
        ground_loop(game, resume);
    } catch (const walk::GameEnded&) {
        // The ending or game over has set game_ended; the loop is over.
    }
}

engine::Result<void> resume_main_loop(GroundGame& game) {
    // A resume skips start_sequence, so without this test the jobs would run against deadlines
    // nobody has set.
    if (!game.loop.initialized) return engine::fail("play: anchor has no initialized LOOP state");
    run_main_loop(game, true);
    return {};
}

}  // namespace ks1::state
