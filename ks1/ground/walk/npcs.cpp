/*
 * Runs one tick of the area: walkers shoot, NPCs attack, sounds play, walkers follow their routes
 * and NPCs wander, in that order. npc_tick drives it, after phases has decided from the combat
 * state which parts to run. Walkers and NPCs are records in the data segment, and the steps pass
 * state on through those bytes. Firing relies on walker_set_pose for the delay to the next shot
 * and on try_reload for ammunition; both are also registered as named routines.
 */
#include "ks1/ground/walk/npcs.h"

#include "ks1/ground/walk/ds_words.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"

namespace ks1::walk {

namespace {

using namespace ds_words;
using state::FarPtr;

constexpr std::uint16_t kNpcsMemberRecords = 0x102;
constexpr std::uint16_t kMemberBytes = 0x100;
constexpr std::uint16_t kSkills = 0x29;
constexpr std::uint16_t kBuiltinSkill = 16;
constexpr std::uint16_t kHandCell = 21;  // the primary hand; the secondary is the next cell
// Item definition fields of a weapon.
constexpr std::uint16_t kDefSkill = 37;
constexpr std::uint16_t kDefFlags = 39;  // bit 5: reloads from magazines
constexpr std::uint16_t kDefCapacity = 40;
constexpr std::uint16_t kMagazineWeapon = 2;
constexpr std::uint8_t kReloads = 0x20;
// Slot fields of an active object.
constexpr std::uint16_t kSlotQty = 1;
constexpr std::uint16_t kSlotCharge = 2;

FarPtr far_of(std::uint32_t v) {
    return FarPtr{static_cast<std::uint16_t>(v), static_cast<std::uint16_t>(v >> 16)};
}
std::uint32_t far_byte(const GroundGame& game, FarPtr p, std::uint16_t by) {
    return state::peek(game, p.segment, u16(p.offset + by), 1);
}

std::uint32_t walker_at(std::uint32_t i) {
    return kWalkers + kWalkerBytes * i;
}
// k counts from 0, while walker targets and the marks in map cells count from 1 so that 0 can mean
// none: target 3 is npc_at(2).
std::uint32_t npc_at(std::uint32_t k) {
    return kMonsters + kMonsterBytes * k;
}
bool on_level(const GroundGame& game, std::uint32_t npc) {
    return ds(game, npc + kNpcLevel, 1) == ds(game, kLevel, 1);
}

// Which phases the party combat leaves to the tick: none of it when no fight is held; the
// shots and attacks while a fight is held; everything once the fight's round state is set up.
struct Phases {
    bool combat;  // walkers fire, NPCs attack
    bool moves;   // walkers follow routes, NPCs wander
};
Phases phases(const GroundGame& game) {
    if (!game.combat) return {true, true};
    // Without a combat object the tick does everything. With one but no encounter, firing and
    // attacks are off and movement goes on; with an encounter both are off.
    if (!game.combat->p1.encounter) return {false, true};
    return {false, false};
}

// Walker i's shot when its timer runs out.
void walker_fires(WalkCall& call, std::uint32_t i) {
    GroundGame& game = call.game;
    const std::uint32_t w = walker_at(i);
    const auto timer = static_cast<std::uint8_t>(ds(game, w + kWalkerTimer, 1) - 1);
    put_byte(game, w + kWalkerTimer, timer);
    if (timer != 0) return;
    const std::uint32_t target = ds(game, w + kWalkerTarget, 1);
    const std::uint32_t npc = npc_at(target - 1);
    if (!on_level(game, npc)) return;
    // Clearing the low bit gives the start of the whole cell, so an NPC caught mid-step at half
    // cell 13 is aimed at as 12.
    put_word(game, w + kWalkerAimX, ds(game, npc + kNpcX, 2) & 0xFFFEu);
    put_word(game, w + kWalkerAimY, ds(game, npc + kNpcY, 2) & 0xFFFEu);
    if (wide(call, "party_fire", {i}) == 0) {
        // npc_tick sets this cell to 1 before the walkers fire, so kRetryShot was written since
        // then. It goes back to 1 for the walkers still to fire, and a timer of 1 makes the next
        // tick shoot again.
        if (ds(game, kNoAnimation, 1) == kRetryShot) {
            put_byte(game, kNoAnimation, 1);
            put_byte(game, w + kWalkerTimer, 1);
            return;
        }
        if (ds(game, w + kWalkerBuiltin, 1) != 0) {
            put_byte(game, w + kWalkerTarget, 0);
            put_byte(game, w + kWalkerBuiltin, 0);
            return;
        }
        // After a failed shot the held weapon is reloaded. If that fails, hand 0 gives way to hand
        // 1, and a failure with hand 1 already in use drops the target.
        if (wide(call, "try_reload", {i}) == 0) {
            if (ds(game, w + kWalkerHand, 1) != 0) {
                put_byte(game, w + kWalkerTarget, 0);
                return;
            }
            put_byte(game, w + kWalkerHand, 1);
        }
    }
    // The hand may have changed above, so the delay is worked out afresh for the weapon now in
    // use; if that hand is empty, the target is cleared.
    wide(call, "walker_set_pose", {w, kDataSegment});
}

// Armed NPC k in view decides whether to attack the party.
void npc_attacks(WalkCall& call, std::uint32_t k) {
    GroundGame& game = call.game;
    const std::uint32_t npc = npc_at(k);
    const std::uint32_t a = ds(game, npc + kNpcAttitude, 1) & 3;
    // Attitude 0 needs no provocation. Attitude 1 may attack once the party has offences, and a
    // reactive NPC of attitude 1 to 3 while kCollision is set.
    const bool path_a = a == 0;
    const bool path_b =
        (a == 1 && ds(game, kOffences, 1) != 0) ||
        (ds(game, npc + kNpcReactive, 1) != 0 && ds(game, kCollision, 1) != 0 && a != 0);
    if (!path_a && !path_b) return;
    bool attack = false;
    // Only attitude 0 gets this first draw, whose limit grows with hits: 35 hits give a limit of
    // 3. Each later draw happens only when the earlier ones failed, so reordering them would shift
    // the random sequence.
    if (path_a)
        attack = static_cast<std::int32_t>(wide(call, "random", {10})) <=
                 ds_i8(game, npc + kNpcHits) / 10;
    if (!attack) {
        attack = wide(call, "random", {10}) <= 2;
        if (!attack && ds(game, kBrokenUp, 2) != 0 && ds(game, npc + kNpcHelpers, 2) != 0)
            attack = wide(call, "random", {10}) < 5;
    }
    if (attack) wide(call, "monster_attack", {npc, kDataSegment, a});
}

// The margin, in half cells, counts once before the near edges but twice past the far ones: with
// the view row at 10, margin 0 accepts 10 to 22 and margin 2 accepts 8 to 26.
bool npc_in_view(const GroundGame& game, std::uint32_t npc, std::int32_t margin) {
    const std::int32_t x = ds_i16(game, npc + kNpcX), y = ds_i16(game, npc + kNpcY);
    const std::int32_t vr = ds_i16(game, kViewRow), vc = ds_i16(game, kViewCol);
    return x >= vr - margin && x <= vr + 12 + 2 * margin && y >= vc - margin &&
           y <= vc + 22 + 2 * margin;
}

// Walkers other than the selected one take the next step of their routes; the number moved.
std::uint32_t walkers_follow_routes(WalkCall& call) {
    GroundGame& game = call.game;
    // move_party works on the party's own facing, position, phase and selected walker, so these
    // are saved here, overwritten for each walker that steps and put back after the loop.
    // Returning in between would leave the party at a walker's position.
    const std::uint32_t facing = ds(game, kFacing, 2), row = ds(game, kRow, 2),
                        col = ds(game, kCol, 2), selected = ds(game, kWalker, 2),
                        phase = ds(game, kWalkPhase, 2), aim = ds(game, kAimHeld, 1);
    put_byte(game, kAimHeld, 0);
    std::uint32_t moved = 0;
    for (std::uint32_t i = 0; i < 5; ++i) {
        const std::uint32_t w = walker_at(i);
        if (i == selected || ds(game, w + kWalkerRouteLen, 1) == 0) continue;
        put_word(game, kWalker, i);
        put_word(game, kFacing, ds(game, w + kWalkerFacing, 1));
        put_word(game, kRow, ds(game, w + kWalkerX, 2));
        put_word(game, kCol, ds(game, w + kWalkerY, 2));
        put_word(game, kWalkPhase, ds(game, w + kWalkerPhase, 2));
        const std::uint32_t d = ds(game, w + kWalkerRoute, 1);
        const auto dr = static_cast<std::int8_t>(ds(game, kRouteSteps + 2 * d, 1));
        const auto dc = static_cast<std::int8_t>(ds(game, kRouteSteps + 2 * d + 1, 1));
        const std::uint32_t r = wide(call, "move_party", {u16(dr), u16(dc), d});
        // A route byte covers a whole cell, which takes two half-cell calls. It is consumed only
        // when both coordinates are even: from row 10 the first call reaches 11 and keeps the
        // byte, the second reaches 12 and removes it.
        if (r == 0 && (ds(game, kRow, 2) & 1) == 0 && (ds(game, kCol, 2) & 1) == 0) {
            const auto left = static_cast<std::uint8_t>(ds(game, w + kWalkerRouteLen, 1) - 1);
            put_byte(game, w + kWalkerRouteLen, left);
            if (left == 0) {
                put_word(game, w + kWalkerDestX, 0);
                put_word(game, w + kWalkerDestY, 0);
                put_word(game, kWalkPhase, 0);
            } else {
                wide(call, "memmove",
                     {w + kWalkerRoute, kDataSegment, w + kWalkerRoute + 1, kDataSegment, left});
            }
        }
        ++moved;
        put_byte(game, w + kWalkerFacing, ds(game, kFacing, 2));
        put_word(game, w + kWalkerX, ds(game, kRow, 2));
        put_word(game, w + kWalkerY, ds(game, kCol, 2));
        put_word(game, w + kWalkerPhase, ds(game, kWalkPhase, 2));
    }
    put_byte(game, kNoAnimation, 0);
    put_word(game, kFacing, facing);
    put_word(game, kRow, row);
    put_word(game, kCol, col);
    put_word(game, kWalker, selected);
    put_word(game, kWalkPhase, phase);
    put_byte(game, kAimHeld, aim);
    return moved;
}

// NPC k (on the current level) takes its step; true when it is in or near the view.
bool npc_moves(WalkCall& call, std::uint32_t k) {
    GroundGame& game = call.game;
    const std::uint32_t npc = npc_at(k);
    const auto type = static_cast<std::uint8_t>(ds(game, npc + kNpcType, 1));
    const auto facing_of = [&] { return ds(game, npc + kNpcFacing, 1); };
    const auto steps_of = [&] { return ds(game, npc + kNpcStepsLeft, 1); };
    const auto turn_of = [&] { return ds_i8(game, npc + kNpcTurn); };
    // An NPC whose whole type byte is 4 turns on the spot. Its step count serves as the wait
    // between turns, and the turn applied now is the one drawn last time; 0xFF stands for -1.
    if (type == 4) {
        if (steps_of() == 0) {
            put_byte(game, npc + kNpcFacing, (facing_of() + turn_of()) & 7);
            put_byte(game, npc + kNpcStepsLeft, wide(call, "random", {20}) + 20);
            put_byte(game, npc + kNpcTurn, 1);
            if (wide(call, "random", {10}) <= 4) put_byte(game, npc + kNpcTurn, 0xFF);
        } else {
            put_byte(game, npc + kNpcStepsLeft, steps_of() - 1);
        }
    } else {
        const std::uint32_t row =
            ds_i8(game, npc + kNpcAnimation) >= 0 ? ds(game, kNpcSteps + facing_of(), 1) : 5;
        const auto dr = static_cast<std::int8_t>(ds(game, kStepRows + 3 * row, 1));
        const auto dc = static_cast<std::int8_t>(ds(game, kStepRows + 3 * row + 1, 1));
        const std::int32_t x = ds_i16(game, npc + kNpcX), y = ds_i16(game, npc + kNpcY);
        bool move = true;
        // Decisions fall only on whole cells; with an odd coordinate the NPC is between cells and
        // finishes its step unchecked. From half cell 20 with a step of 1, cell 11 is tested and
        // the NPC goes to 21, then to 22 on the next tick.
        if ((x & 1) == 0 && (y & 1) == 0) {
            move =
                steps_of() != 0 && wide(call, "npc_can_step",
                                        {u16(x / 2 + dr), u16(y / 2 + dc), npc, kDataSegment}) != 0;
            if (!move) {
                // A turn left from before is kept, so a blocked NPC goes on rotating the same way.
                // Without one it either pauses or draws a new turn: a draw of 17 gives 0, one of
                // 25 gives 1.
                if (turn_of() == 0) {
                    if (wide(call, "random", {10}) < 5) {
                        put_byte(game, npc + kNpcTurn, 0);
                        put_byte(game, npc + kNpcStepsLeft, 5 + wide(call, "random", {10}));
                        put_byte(game, npc + kNpcAnimation, 0xFF);
                    } else {
                        const std::int32_t turn =
                            static_cast<std::int32_t>(wide(call, "random", {30})) / 10 - 1;
                        put_byte(game, npc + kNpcTurn, u16(turn));
                        put_byte(game, npc + kNpcStepsLeft, 2 + wide(call, "random", {10}));
                        put_byte(game, npc + kNpcAnimation, 1);
                    }
                }
                put_byte(game, npc + kNpcFacing, (facing_of() + turn_of()) & 7);
                // A kept turn brings no new step count, and at 0 the next tick would refuse the
                // step without testing the cell.
                if (steps_of() == 0) put_byte(game, npc + kNpcStepsLeft, 1);
            }
        }
        if (move) {
            // The old mark is cleared before the new one is set because both positions can share a
            // cell: half cells 20 and 21 are both in cell 10, and clearing last would erase the
            // mark.
            wide(call, "set_cell_flags", {u16(x), u16(y), 0});
            put_word(game, npc + kNpcX, u16(x + dr));
            put_word(game, npc + kNpcY, u16(y + dc));
            wide(call, "set_cell_flags", {u16(x + dr), u16(y + dc), k + 1});
            put_byte(game, npc + kNpcStepsLeft, steps_of() - 1);
            if ((type & 3) == 0 || wide(call, "random", {10}) <= 2)
                put_byte(game, npc + kNpcTurn, 0);
        }
    }
    const bool seen = npc_in_view(game, npc, 2);
    if (ds_i8(game, npc + kNpcAnimation) != -1)
        put_byte(game, npc + kNpcAnimation, ds(game, npc + kNpcAnimation, 1) ^ 1);
    return seen;
}

}  // namespace

std::uint32_t npc_tick(WalkCall& call, std::uint16_t redraw) {
    GroundGame& game = call.game;
    if (ds(game, kOrdersMode, 1) != 0) return 0;
    put_byte(game, kWalkersFiring, 1);
    put_byte(game, kNoAnimation, 1);
    const Phases run = phases(game);
    if (run.combat) {
        const std::uint32_t selected = ds(game, kWalker, 2);
        for (std::uint32_t i = 0; i < 5; ++i)
            if (i != selected && ds(game, walker_at(i) + kWalkerTarget, 1) != 0)
                walker_fires(call, i);
    }
    // Walkers fire with this flag at 1, NPC attacks run with it at 0. It is raised again for the
    // route steps, and walkers_follow_routes leaves it at 0 for the wandering NPCs.
    put_byte(game, kNoAnimation, 0);
    if (run.combat) {
        const std::uint32_t count = ds(game, kMonsterCount, 1);
        for (std::uint32_t k = 0; k < count; ++k) {
            const std::uint32_t npc = npc_at(k);
            if (on_level(game, npc) && ds(game, npc + kNpcWeapon, 1) != 0 &&
                npc_in_view(game, npc, 0))
                npc_attacks(call, k);
        }
    }
    put_byte(game, kWalkersFiring, 0);
    wide(call, "play_pending_sounds");
    put_byte(game, kNoAnimation, 1);
    std::uint32_t changed = 0;
    if (run.moves) {
        changed += walkers_follow_routes(call);
        const std::uint32_t count = ds(game, kMonsterCount, 1);
        for (std::uint32_t k = 0; k < count; ++k)
            if (on_level(game, npc_at(k)) && npc_moves(call, k)) ++changed;
    } else {
        // Left set, the flag would keep the party's own steps from being animated.
        put_byte(game, kNoAnimation, 0);
    }
    // A rebuild already requested, for instance by drop_object_at, still redraws, but the result
    // is then 0 because nothing moved or changed in this tick.
    if (changed == 0 && ds(game, kViewRebuild, 2) != 0xFFFF) return 0;
    put_word(game, kViewRebuild, 0xFFFF);
    if (redraw != 0) wide(call, "redraw");
    return changed != 0 ? 1 : 0;
}

void walker_set_pose(WalkCall& call, std::uint16_t offset, std::uint16_t segment) {
    GroundGame& game = call.game;
    const auto field = [&](std::uint16_t at) {
        return state::peek(game, segment, u16(offset + at), 1);
    };
    // The walker's number is recovered from its record: the distance from the first record,
    // sign-extended and split into two words, is divided by the record size.
    const auto rel = static_cast<std::uint32_t>(static_cast<std::int32_t>(
        static_cast<std::int16_t>(static_cast<std::uint16_t>(offset - kWalkers))));
    const std::uint32_t i =
        wide(call, "long_divide", {rel & 0xFFFF, rel >> 16, kWalkerBytes, 0}) & 0xFFFF;
    std::uint32_t skill = kBuiltinSkill;
    if (field(kWalkerBuiltin) == 0) {
        const FarPtr def = far_of(wide(call, "item_def", {i, kHandCell + field(kWalkerHand)}));
        if (is_null(def)) {
            state::poke(game, segment, u16(offset + kWalkerTarget), 0, 1);
            return;
        }
        skill = far_byte(game, def, kDefSkill);
    }
    // For member 1 and skill 16 the byte read is at 0x102 + 0x100 + 0x29 + 16 = 0x23B.
    const std::uint32_t v =
        state::party_peek_byte(game, u16(kNpcsMemberRecords + kMemberBytes * i + kSkills + skill));
    // More skill means a shorter wait: a value of 0 waits 5 ticks, 5 waits 2, and 7 or more fires
    // on every tick.
    const std::uint32_t timer = v == 0 ? 5 : v == 1 ? 4 : v <= 3 ? 3 : v <= 6 ? 2 : 1;
    state::poke(game, segment, u16(offset + kWalkerTimer), timer, 1);
}

bool try_reload(WalkCall& call, std::int16_t i) {
    GroundGame& game = call.game;
    const std::uint32_t cell = kHandCell + ds(game, walker_at(u16(i)) + kWalkerHand, 1);
    const FarPtr slot = far_of(wide(call, "item_ptr", {u16(i), cell}));
    const FarPtr def = far_of(wide(call, "item_def", {u16(i), cell}));
    if (is_null(slot)) return false;
    const auto slot_byte = [&](std::uint16_t at) { return far_byte(game, slot, at); };
    // Reloading needs a magazine weapon with the reload flag, a spare magazine and a charge of
    // exactly 0, so a partly used magazine is never thrown away. With 3 spares, 2 remain and the
    // charge becomes the definition's capacity.
    if (state::peek(game, def.segment, u16(def.offset + kDefType), 2) != kMagazineWeapon ||
        (far_byte(game, def, kDefFlags) & kReloads) == 0 || slot_byte(kSlotQty) == 0 ||
        slot_byte(kSlotCharge) != 0)
        return false;
    state::poke(game, slot.segment, u16(slot.offset + kSlotQty), slot_byte(kSlotQty) - 1, 1);
    state::poke(game, slot.segment, u16(slot.offset + kSlotCharge),
                far_byte(game, def, kDefCapacity), 1);
    if (static_cast<std::uint32_t>(u16(i)) == ds(game, kWalker, 2))
        wide(call, "walker_panel", {0, 1});
    return true;
}

void add_npc_routines(RoutineTable& table) {
    using Args = std::span<const std::uint16_t>;
    // walker_fires asks for walker_set_pose and try_reload by these strings, so a renamed key must
    // change there too.
    auto& r = table.by_name;
    r["npc_tick"] = [](WalkCall& call, Args a) { return npc_tick(call, arg(a, 0)); };
    r["walker_set_pose"] = [](WalkCall& call, Args a) {
        walker_set_pose(call, arg(a, 0), arg(a, 1));
        return 0u;
    };
    r["try_reload"] = [](WalkCall& call, Args a) -> std::uint32_t {
        return try_reload(call, static_cast<std::int16_t>(arg(a, 0))) ? 1 : 0;
    };
}

}  // namespace ks1::walk
