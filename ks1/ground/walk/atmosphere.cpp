/*
 * Runs the ground game's four timed effects: taint damage, air use, the alarm countdown and the
 * self-destruct. Each tick reads and rewrites a counter in the party block or data segment, then
 * reaches damage, deaths, panels and redraws by routine name through call_routine_wide. Both
 * atmosphere tests build on one shared open-air condition, and atmosphere_tick asks for the taint
 * test by name too, so the table filled at the end must be registered before the ticks run.
 */
#include "ks1/ground/walk/atmosphere.h"

#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/party_alive.h"
#include "ks1/machine/memory_access.h"

namespace ks1::walk {

namespace {

using Args = std::span<const std::uint16_t>;

// Member record places.
constexpr std::uint16_t kEndurance = 22;
constexpr std::uint16_t kAirSkill = 110;
constexpr std::uint16_t kCell19 = 242;  // word: the item in cell 19, 0 when empty

// NPC kinds the alarm calls, and the worlds it calls them in.
constexpr std::uint16_t kFirstGuard = 248;
constexpr std::uint16_t kSecondGuard = 303;
constexpr std::uint8_t kFirstAlarmWorld = 1;
constexpr std::uint8_t kSecondAlarmWorld = 5;
constexpr std::uint8_t kAlarmDone = 0x40;
constexpr std::uint16_t kSystem = 6;

constexpr std::uint32_t kDied = 2;    // "damage": the member was killed (3: knocked out)
constexpr std::uint32_t kAirOut = 2;  // "use_air": the member ran out

std::uint32_t atmosphere_ds(const GroundGame& game, std::uint16_t at, unsigned width = 1) {
    return state::peek_ds(game, at, width);
}

// The level byte is read as signed, so 0xFF counts as -1 and passes the test, while 2 fails it.
bool open_air(const GroundGame& game) {
    return atmosphere_ds(game, kVehicle) == 0 && atmosphere_ds(game, kOutside) != 0 &&
           static_cast<std::int8_t>(atmosphere_ds(game, kLevel)) <= 1;
}

std::uint16_t member_word(const GroundGame& game, std::uint16_t k, std::uint16_t field) {
    return static_cast<std::uint16_t>(state::party_peek_word(
        game, static_cast<std::uint16_t>(kMemberRecords + kMemberRecordBytes * k + field)));
}

// Whether a member with air pace v uses air at counter value c.
bool uses_air(unsigned v, std::uint8_t c) {
    // Over one cycle of counter values 135 down to 1, pace 0 uses air 135 times, pace 1 68 times,
    // paces 2 to 4 34 times and any higher pace 17 times.
    if (v == 0) return true;
    if (v == 1) return (c & 1) != 0;
    if (v <= 4) return (c & 3) == 3;
    return (c & 7) == 7;
}

}  // namespace

bool atmosphere_hostile(const GroundGame& game) {
    return open_air(game) && atmosphere_ds(game, kAtmosphere) < 4;
}

bool atmosphere_tainted(const GroundGame& game) {
    return open_air(game) &&
           atmosphere_ds(game, static_cast<std::uint16_t>(kTaintedCodes +
                                                          atmosphere_ds(game, kAtmosphere))) != 0;
}

void atmosphere_tick(WalkCall& call) {
    GroundGame& game = call.game;
    const bool tainted = call_routine_wide(call, "atmosphere_tainted") != 0;
    if (atmosphere_ds(game, kOutside) == 0) return;
    // A stored 1 becomes 0 and lets the effect run, after which the timer is reloaded with 30. A
    // stored 0 would wrap to 255 and put the effect off by 255 more calls.
    const auto timer =
        static_cast<std::uint8_t>(state::party_peek_byte(game, kAtmosphereTimer) - 1);
    state::party_poke_byte(game, kAtmosphereTimer, timer);
    if (timer != 0) return;
    state::party_poke_byte(game, kAtmosphereTimer, kAtmosphereSteps);

    bool died = false;
    bool damaged = false;
    for (std::uint16_t k = 0; k < 5; ++k) {
        if (member_byte(game, k, kHits) == 0) continue;
        // Taken before the damage, which can knock the member out; the warning below depends on
        // the state before the hit.
        const bool was_conscious = conscious(game, k);
        // A member who is down but still has hits is damaged in any atmosphere. A conscious one is
        // spared unless the air is tainted and cell 19 is empty.
        if (was_conscious && !(tainted && member_word(game, k, kCell19) == 0)) continue;
        if (call_routine_wide(call, "damage", {k, 100, 1}) == kDied) died = true;
        damaged = true;
        if (was_conscious && atmosphere_ds(game, kTaintWarned) == 0) {
            state::poke_ds_byte(game, kTaintWarned, 1);
            call_routine_wide(call, "show_message", {kTaintWarning, kDataSegment});
        }
    }
    // Deaths are gathered in the loop and handled by one call after it, however many members died.
    if (died) call_routine_wide(call, "check_deaths");
    if (damaged) {
        call_routine_wide(call, "redraw");
        call_routine_wide(call, "status_panel");
    }
}

void air_tick(WalkCall& call) {
    GroundGame& game = call.game;
    // The counter runs from 135 down to 1 and never rests at 0, since 0 is replaced by 135 at
    // once.
    auto counter = static_cast<std::uint8_t>(state::party_peek_byte(game, kAirCounter) - 1);
    if (counter == 0) counter = kAirSteps;
    state::party_poke_byte(game, kAirCounter, counter);

    std::uint32_t last = 0;
    for (std::uint16_t k = 0; k < 5; ++k) {
        if (member_byte(game, k, kHits) == 0) continue;
        if (call_routine_wide(call, "both_hands_air", {k}) == 0) {
            call_routine_wide(call, "char_dies", {k});
            continue;
        }
        // Endurance 12 and skill 1 give 12 / 5 + 1 = 3, so this member uses air on one step in
        // four.
        const unsigned pace =
            member_byte(game, k, kEndurance) / 5u + member_byte(game, k, kAirSkill);
        if (!uses_air(pace, counter)) continue;
        last = call_routine_wide(call, "use_air", {k});
        // The step ends with the first member who runs out; those after him use no air this time.
        if (last == kAirOut) {
            call_routine_wide(call, "air_panel", {1});
            return;
        }
    }
    if (last != 0) call_routine_wide(call, "air_panel", {1});
}

void alarm_tick(WalkCall& call) {
    GroundGame& game = call.game;
    // Only the change from 1 to 0 sets the alarm off. A stored 0 wraps to 65535 and counts on from
    // there.
    const auto left = static_cast<std::uint16_t>(atmosphere_ds(game, kCountdown, 2) - 1);
    state::poke_ds_word(game, kCountdown, left);
    if (left != 0) return;

    const auto flags = static_cast<std::uint8_t>(state::party_peek_byte(game, kShipFlags));
    const auto system = static_cast<std::uint8_t>(state::party_peek_byte(game, kSystem));
    const bool first_done = (flags & kAlarmDone) != 0;
    std::uint16_t kind = 0;
    // The two alarms come in order: world 1 while the done bit is clear, world 5 once it is set.
    // In other cases the countdown ends without effect.
    if (!first_done && system == kFirstAlarmWorld)
        kind = kFirstGuard;
    else if (first_done && system == kSecondAlarmWorld)
        kind = kSecondGuard;
    else
        return;

    // The first entry whose leading word is the wanted kind is marked by its index. If none
    // matches, neither the trap cells nor the done bit change.
    const std::uint32_t count = atmosphere_ds(game, kMonsterCount);
    for (std::uint16_t i = 0; i < count; ++i) {
        if (atmosphere_ds(game, static_cast<std::uint16_t>(kMonsters + kMonsterBytes * i), 2) !=
            kind)
            continue;
        state::poke_ds_byte(game, kTrapArmed, 1);
        state::poke_ds_byte(game, kTrapNpc, i);
        if (kind == kFirstGuard) state::party_poke_byte(game, kShipFlags, flags | kAlarmDone);
        return;
    }
}

void self_destruct_tick(WalkCall& call) {
    GroundGame& game = call.game;
    const std::uint32_t left = atmosphere_ds(game, kBomb);
    // The byte is tested before it is lowered: with 2 stored, two calls leave 1 and 0 and redraw,
    // and the third ends the game.
    if (left == 0) {
        call_routine_wide(call, "shake_screen", {4, 50});
        call_routine_wide(call, "game_over", {kSelfDestructText, kDataSegment});
        return;
    }
    state::poke_ds_byte(game, kBomb, left - 1);
    call_routine_wide(call, "redraw");
}

void add_atmosphere_routines(RoutineTable& table) {
    auto& r = table.by_name;
    r["atmosphere_hostile"] = [](WalkCall& call, Args) -> std::uint32_t {
        return atmosphere_hostile(call.game) ? 1 : 0;
    };
    r["atmosphere_tainted"] = [](WalkCall& call, Args) -> std::uint32_t {
        return atmosphere_tainted(call.game) ? 1 : 0;
    };
    // Adapts a routine without arguments or result to the table's signature, returning 0. The
    // function pointer is captured by value, so the entry stays valid after this function returns.
    const auto plain = [](void (*routine)(WalkCall&)) {
        return [routine](WalkCall& call, Args) {
            routine(call);
            return 0u;
        };
    };
    r["atmosphere_tick"] = plain(atmosphere_tick);
    r["air_tick"] = plain(air_tick);
    r["alarm_tick"] = plain(alarm_tick);
    r["self_destruct_tick"] = plain(self_destruct_tick);
    r["check_party_alive"] = plain(check_party_alive);
}

}  // namespace ks1::walk
