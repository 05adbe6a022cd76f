/*
 * Turns a hit into lost points for one unit and reports it. apply_damage splits by side: an NPC
 * goes through damage_npc, which keeps the remaining hit points in game.combat->pools, while a
 * member goes through a walk routine whose result code tells dead from down. Both ways add a hit
 * to the effects record and a line to the log. Penetration and armour value are only printed, so
 * the points must already be settled by the caller.
 */
#include "ks1/ground/combat/damage.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "ks1/display/pages.h"
#include "ks1/ground/combat/classic.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/combat/weapons.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::fire {

namespace {

// Data-segment cells.
constexpr std::uint16_t kKilled = 0x6C2E;  // byte: 1 after a kill
constexpr std::uint16_t kWorldLaw = 6;     // its law-level byte
constexpr std::uint16_t kFlag81 = 0x81;    // party block byte: 1 after a kill

// NPC record fields.
constexpr std::uint16_t kAttitude = 13;
// These two words are the row and then the column, in half cells, as the Cell built from them
// shows.
constexpr std::uint16_t kX = 32;
constexpr std::uint16_t kY = 34;
constexpr std::uint16_t kReactive = 38;

// The results of take_hit ("damage") that the log names, and the penetration with which it takes
// the points as they are. take_hit and npc_dies run through the walk services by name.
constexpr std::uint16_t kMemberDied = 2;
constexpr std::uint16_t kMemberDown = 3;
constexpr std::uint16_t kAsTheyAre = 100;

constexpr std::uint8_t kImpactSoundNumber = 6;
constexpr std::uint8_t kLawLimit = 8;

std::uint16_t npc_field(std::uint8_t n, std::uint16_t field) {
    return static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + 46 * n + field);
}

// The NPC's position words (half cells).
std::array<std::uint16_t, 2> npc_position(const GroundGame& game, std::uint8_t n) {
    return {static_cast<std::uint16_t>(state::peek_ds(game, npc_field(n, kX), 2)),
            static_cast<std::uint16_t>(state::peek_ds(game, npc_field(n, kY), 2))};
}

// The signed shift rounds down: 7 gives 3, and 0xFFFF, which is -1, stays -1 where a division
// would give 0.
std::int16_t halved(std::uint16_t word) {
    return static_cast<std::int16_t>(static_cast<std::int16_t>(word) >> 1);
}

std::string points_text(std::int32_t points) {
    return points == kKnockOut ? std::string("knock-out") : fmt::format("{} damage", points);
}

void record_hit(GroundGame& game, round::Unit unit, round::Cell cell, std::int32_t points) {
    if (game.combat) game.combat->p1.fx.hits.push_back(round::Hit{unit, cell, points});
}

}  // namespace

bool apply_damage(GroundGame& game, round::Side side, std::uint8_t number, std::int32_t points,
                  std::int32_t pen, std::int32_t av) {
    const std::string amount = points_text(points);
    if (side == round::Side::Npcs) {
        // The name is taken before the damage, since a kill runs npc_dies before the log line is
        // written.
        const std::string name =
            round::npc_display_name(round::npc_record(game, number).label, number);
        const bool died = damage_npc(game, number, points);
        const auto [x, y] = npc_position(game, number);
        record_hit(game, round::Unit{round::Unit::Kind::Npc, number},
                   round::Cell{halved(x), halved(y)}, points);
        if (died) {
            walk::WalkCall call = walk::top_level(game);
            // Clearing the low bit moves a half-cell position to the start of its cell: 13 becomes
            // 12.
            walk::call_routine_wide(call, "set_cell_flags", {x & 0xFFFEu, y & 0xFFFEu, 128});
            state::poke_ds_word(game, dseg::kViewRebuild, 0xFFFF);
            state::poke_ds_byte(game, kKilled, 1);
            state::party_poke_byte(game, kFlag81, 1);
            round::push_log(game, name + " is dead");
        } else {
            // A sound that is already set is kept.
            if (state::peek_ds(game, dseg::kImpactSound, 1) == 0)
                state::poke_ds_byte(game, dseg::kImpactSound, kImpactSoundNumber);
            round::push_log(game, fmt::format("Pen {} vs AV {}: {} to {}", pen, av, amount, name));
        }
        return died;
    }
    const std::string name = round::member_name(game, number);
    // Read before the routine runs, so the hit is recorded where the member stood when struck.
    const round::Cell cell = round::member_cell(game, number);
    walk::WalkCall call = walk::top_level(game);
    const std::uint32_t result = walk::call_routine_wide(
        call, "damage", {number, kAsTheyAre, static_cast<std::uint16_t>(points)});
    record_hit(game, round::Unit{round::Unit::Kind::Skyfarer, number}, cell, points);
    render::show_top_strip(game);
    const char* outcome = result == kMemberDied ? ": dead" : result == kMemberDown ? ": down" : "";
    round::push_log(game,
                    fmt::format("Pen {} vs AV {}: {} to {}{}", pen, av, amount, name, outcome));
    // A member who is down is named so in the log but does not count as dead for the caller.
    return result == kMemberDied;
}

bool damage_npc(GroundGame& game, std::uint8_t npc, std::int32_t points) {
    // npc_willing reads this byte: once it is set, the NPC is willing whatever its attitude,
    // provided the byte at 0x6D18 is nonzero too. It is set even if no points are applied.
    state::poke_ds_byte(game, npc_field(npc, kReactive), 1);
    const std::optional<std::int32_t> hits = squad::npc_profile_or_warn(game, npc);
    std::int32_t applied = 0;
    // A knock-out takes half, rounded down: 15 hit points lose 7, so it cannot by itself bring 1
    // or more down to 0. Other points are held between 0 and what is left, so 20 against 15
    // applies 15.
    if (hits) applied = std::clamp(points == kKnockOut ? *hits / 2 : points, 0, *hits);

    const auto [x, y] = npc_position(game, npc);
    // The cap keeps the narrowing to 16 bits from making a large number negative, as -1 tells
    // show_effect to show none.
    show_effect(game, static_cast<std::int16_t>(std::min(applied, std::int32_t{0x7FFF})),
                static_cast<std::uint16_t>(x & 0xFFFE), static_cast<std::uint16_t>(y & 0xFFFE));

    const state::FarPtr world = state::peek_far_ptr(game, dseg::kWorldRecord);
    // Above law level 8 the hit itself sets the offence, with or without tracked hit points. A
    // nonzero value there makes NPCs of attitude 1 willing to fight.
    if (state::peek_far(game, world, kWorldLaw, 1) > kLawLimit)
        state::poke_ds_byte(game, dseg::kOffences, 2);
    if (!hits || !game.combat) return false;
    if (*hits - applied < 1) {
        // Killing an NPC whose attitude is not 0 sets the offence at every law level.
        if (state::peek_ds(game, npc_field(npc, kAttitude), 1) & 3)
            state::poke_ds_byte(game, dseg::kOffences, 2);
        game.combat->pools.erase(npc);
        walk::WalkCall call = walk::top_level(game);
        // The routine gets the NPC's cell, not its number, from the position read before the call.
        walk::call_routine_wide(
            call, "npc_dies",
            {static_cast<std::uint16_t>(halved(x)), static_cast<std::uint16_t>(halved(y))});
        return true;
    }
    game.combat->pools[npc] = *hits - applied;
    return false;
}

}  // namespace ks1::fire
