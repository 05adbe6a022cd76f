/*
 * Decides whether the party can continue, keeps a conscious member in front and ends the ground
 * game when nobody is left. The tests rest on two bytes of each member record, compared in
 * conscious. game_over has two endings: a scene shows the reason, waits for a key and throws
 * GameEnded, while a headless, recorded or continued run prints both texts, dumps the party and
 * ends the process. Neither ending returns to its caller.
 */
#include "ks1/ground/walk/party_alive.h"

#include <string>
#include <utility>

#include "engine/core/latin1.h"
#include "engine/core/panic.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/state/state_step.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/services.h"
#include "ks1/ground/walk/sound.h"

namespace ks1::walk {

namespace {

constexpr std::uint16_t kOrder = 1;  // party-block bytes 1..5: members in marching order
constexpr std::uint16_t kBeepSound = 6;
constexpr std::uint16_t kReasonLimit = 0xFFFF;

// Draws are recorded or a continuation drives the run: no waits and no scene.
bool driven(const GroundGame& game) {
    return game.recording || game.continuation != nullptr;
}

bool has_scene(const GroundGame& game) {
    return game.mode != kModeHeadless;
}

void mark_and_wait(GroundGame& game, std::uint16_t ticks) {
    mark_time(game);
    state::wait_ticks(game, ticks);
}

void set_shake(GroundGame& game, std::uint8_t on) {
    if (has_scene(game)) game.shake = on;
}

bool is_blank(std::uint8_t b) {
    // Fixed byte ranges, independent of locale: Latin-1 bytes from 80h up, such as A0h, count as
    // text.
    return b == ' ' || (b >= '\t' && b <= '\r');
}

Bytes trimmed(Bytes text) {
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) ++first;
    std::size_t last = text.size();
    while (last > first && is_blank(text[last - 1])) --last;
    return Bytes(text.begin() + static_cast<std::ptrdiff_t>(first),
                 text.begin() + static_cast<std::ptrdiff_t>(last));
}

void append(Bytes& to, std::string_view text) {
    to.insert(to.end(), text.begin(), text.end());
}

// Without a scene, while recording or under a continuation: both texts with their pauses, the
// party dump, and the process ends.
[[noreturn]] void end_run(GroundGame& game, state::FarPtr reason) {
    render::show_far_message(game, reason.offset, reason.segment);
    // Overwrites the wait mark so that one left by an earlier mark_time does not carry into this
    // pause.
    state::poke_ds_dword(game, kWaitMark, kNoMark);
    state::wait_ticks(game, kGameOverWait);
    const state::FarPtr failed = state::find_text(game, "You have failed.");
    render::show_far_message(game, failed.offset, failed.segment);
    state::poke_ds_dword(game, kWaitMark, kNoMark);
    state::wait_ticks(game, kGameOverWait);
    state::dump_party(game);
    engine::fatal(1, "ground: game over");
}

}  // namespace

std::uint8_t member_byte(const GroundGame& game, std::uint16_t k, std::uint16_t field) {
    return static_cast<std::uint8_t>(state::party_peek_byte(
        game, static_cast<std::uint16_t>(kMemberRecords + kMemberRecordBytes * k + field)));
}

bool conscious(const GroundGame& game, std::uint16_t k) {
    // Strict and unsigned: hits equal to the split mean down, and a member with 0 hits is down
    // whatever the split.
    return member_byte(game, k, kHits) > member_byte(game, k, kHitsSplit);
}

void check_party_alive(WalkCall& call) {
    for (std::uint16_t k = 0; k < 5; ++k)
        if (conscious(call.game, k)) return;
    call_routine_wide(call, "game_over", {kFailureText, kDataSegment});
}

// The loop does not stop at the first swap. With order 0 1 2 3 4 and only member 0 down, the order
// goes through 1 0 2 3 4, 2 0 1 3 4 and 3 0 1 2 4 to 4 0 1 2 3, so member 4 leads. If all are
// down, nothing moves.
void check_deaths(WalkCall& call) {
    GroundGame& game = call.game;
    auto at = [&](std::uint16_t j) {
        return static_cast<std::uint8_t>(state::party_peek_byte(game, j));
    };
    if (!conscious(game, at(kOrder))) {
        // Each position is tested by the member standing there at that moment, so a later
        // conscious member swaps out an earlier one that already moved to the head.
        for (std::uint16_t j = kOrder + 1; j <= kOrder + 4; ++j) {
            if (!conscious(game, at(j))) continue;
            const std::uint8_t head = at(kOrder);
            state::party_poke_byte(game, kOrder, at(j));
            state::party_poke_byte(game, j, head);
        }
    }
    // Runs even when no one moved, because party_order relies on it after swapping members itself.
    state::poke_ds_byte(game, kLeader, at(kOrder));
}

void shake_screen(WalkCall& call, std::uint16_t beeps, std::uint16_t shakes) {
    GroundGame& game = call.game;
    const bool quiet = driven(game);
    for (std::uint16_t i = 0; i < beeps; ++i) {
        play_digitized_sound(game, kBeepSound);
        // A quiet run still plays the sounds and redraws below, and leaves out just the waits.
        if (quiet) continue;
        std::uint16_t pause = 0;
        if (state::peek_ds(game, kSoundSetting, 1) != 0)
            pause = static_cast<std::uint16_t>(state::peek_ds(game, kSoundTime, 2) / 10);
        mark_and_wait(game, pause);
    }
    for (std::uint16_t i = 0; i < shakes; ++i) {
        // Read afresh for each shake and written back after it, so the view ends where it began.
        const auto column = static_cast<std::uint16_t>(state::peek_ds(game, kViewCol, 2));
        state::poke_ds_word(game, kViewCol, static_cast<std::uint16_t>(column + 1));
        set_shake(game, 1);
        call_routine_wide(call, "redraw");
        if (!quiet) mark_and_wait(game, 1);
        state::poke_ds_word(game, kViewCol, column);
        set_shake(game, 0);
        call_routine_wide(call, "redraw");
        if (!quiet) mark_and_wait(game, 1);
    }
}

void game_over(WalkCall& call, state::FarPtr reason) {
    GroundGame& game = call.game;
    if (!has_scene(game) || driven(game)) end_run(game, reason);

    // The reason's bytes are Latin-1 characters, so line 1 goes back into the message box byte
    // for byte.
    Bytes line1 = trimmed(state::read_c_string(game, reason, 0, kReasonLimit));
    append(line1, " You have failed.");
    Bytes line2 = line1;
    append(line2, " Press a key or click.");
    std::string logged = engine::latin1::to_utf8(line2);
    if (game.combat) {
        // Copied here before the push below moves the string away.
        game.combat->p1.strip = logged;
        state::set_flag_6d17(game, 1);
    }
    round::push_log(game, std::move(logged));
    call_routine_wide(call, "redraw");
    render::show_message(game, line1);
    state::get_key(game);
    game.game_ended = true;
    // Unwinds out of the calling routines, so nothing after a game_over call runs; game_ended is
    // set first and outlives the throw.
    throw GameEnded{};
}

void game_over(GroundGame& game, std::uint16_t offset, std::uint16_t segment) {
    WalkCall call = top_level(game);
    game_over(call, state::FarPtr{offset, segment});
}

}  // namespace ks1::walk
