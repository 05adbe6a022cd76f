/*
 * Carries out attacks that can reach more than one unit: it chooses who the rounds of a burst go
 * to, rolls a blast outwards cell by cell, and runs rapid fire by a party member. Rapid fire
 * passes through shared combat state: picks collect in fire.rapid, resolve_fire consumes that list
 * and sets the member's reloading flag, and reload_after_rapid later turns the flag into a lost
 * attack and a magazine change. That same pass also sorts out launcher rounds left pending from
 * earlier rounds. The burst selection only reads the game; the other steps change it.
 */
#include "ks1/ground/combat/fire_burst.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/alarm.h"
#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/classic.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"

namespace ks1::fire {

namespace {

constexpr std::uint16_t kItemMagazine = 40;  // item record byte: rounds a magazine
// Bit of the ammo byte. When it is set, rapid fire zeroes the charge byte of the weapon in hand;
// otherwise that byte is left as it was.
constexpr std::uint8_t kSpendsRounds = 0x08;
constexpr std::uint16_t kMagazines = 1;  // active object bytes
constexpr std::uint16_t kCharge = 2;
// Reaching this count fires at once. The progress message in pick_target spells out the number 3,
// so the two must change together.
constexpr std::size_t kRapidTargets = 3;
constexpr std::int32_t kMaxShift = 30;

}  // namespace

// Returns at most count units, and a unit may appear more than once, one entry for each round.
// Neighbours of the target's cell are served first, then the target itself takes what is left
// over. The result can be shorter than count, even empty, when the neighbours run out and the
// target is down or screened.
std::vector<round::Unit> burst_targets(const GroundGame& game, round::Unit shooter,
                                       round::Unit target, round::Cell from, round::Cell to,
                                       std::uint8_t count, std::span<const round::Unit> examined) {
    const std::vector<round::Cell> line = line_cells(game, from, to);
    struct Candidate {
        round::Unit unit;
        bool off_line;
        std::int32_t distance;
    };
    std::vector<Candidate> candidates;
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy) {
            // The target's own cell is left out here; the target can enter the list only through
            // the filling step at the end.
            if (dx == 0 && dy == 0) continue;
            const round::Cell cell{static_cast<std::int16_t>(to.row + dx),
                                   static_cast<std::int16_t>(to.col + dy)};
            for (const round::Unit unit : unit_at(game, cell.row, cell.col)) {
                if (!other_side(game, shooter, unit) || contains(examined, unit)) continue;
                candidates.push_back({unit, std::ranges::find(line, cell) == line.end(),
                                      round::distance(from, cell)});
            }
        }
    // False sorts before true, so units on the line of fire come first and distance from the
    // shooter decides within each group: one on the line at distance 6 precedes one off it at
    // distance 4. The stable sort keeps the scan order among equals.
    std::ranges::stable_sort(candidates, [](const Candidate& a, const Candidate& b) {
        return std::pair(a.off_line, a.distance) < std::pair(b.off_line, b.distance);
    });
    std::vector<round::Unit> out;
    for (const Candidate& c : candidates) {
        if (!out.empty() && out.back() == c.unit) continue;
        if (out.size() == count) break;
        out.push_back(c.unit);
    }
    const std::vector<LineUnit> in_line =
        units_in_line(game, side_of(shooter), shooter.index, from, to, false);
    // Another unit of the target's side standing in the line stops the target from taking the
    // spare rounds. The target itself is excluded from the test, or it would block its own line.
    const bool clear = std::ranges::none_of(in_line, [&](const LineUnit& u) {
        return u.unit != target && side_of(u.unit) == side_of(target);
    });
    if (clear && standing(game, target))
        while (out.size() < count) out.push_back(target);
    return out;
}

// Divides by 15 to the nearest whole number, then takes one off without going below zero. Values
// up to 22 give 0, the centre cell alone; 23 gives (100510 + 32775) / 65536 = 2, so reach 1; 255
// gives 16.
std::int32_t blast_reach(std::uint8_t value) {
    const std::int32_t r = (value * 4370 + 32775) / 65536;
    return r == 0 ? 0 : r - 1;
}

// Works outwards in square rings and returns only the units that were hit, not all that were
// rolled for. Units in examined get no roll.
std::vector<round::Unit> blast(GroundGame& game, round::Cell centre, const WeaponDesc& weapon,
                               const Task& task, std::int32_t pen,
                               std::span<const round::Unit> examined) {
    std::vector<round::Unit> struck;
    std::vector<round::Unit> rolled;
    const std::int32_t reach = blast_reach(weapon.blast);
    for (std::int32_t d = 0; d <= reach; ++d) {
        // Penetration halves with each ring, rounding down: 10 at the centre, then 5, 2, 1 and 0.
        // The cap keeps the shift below the width of the 32-bit value, beyond which it would be
        // undefined.
        const std::int32_t there = pen >> std::min(d, kMaxShift);
        // The centre is rolled even at zero penetration; outer rings need some left.
        if (d > 0 && there <= 0) continue;
        for (std::int32_t x = centre.row - d; x <= centre.row + d; ++x)
            for (std::int32_t y = centre.col - d; y <= centre.col + d; ++y) {
                // The loops cover the full square, so this keeps only its rim; the inner cells
                // belonged to smaller values of d.
                if (std::max(std::abs(x - centre.row), std::abs(y - centre.col)) != d) continue;
                if (!cell_on_map(game, x, y)) continue;
                for (const round::Unit unit :
                     unit_at(game, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y))) {
                    // One roll for each unit. As rings run from the centre out, a unit met again
                    // keeps the result from its nearest cell, where penetration was highest.
                    if (contains(examined, unit) || contains(rolled, unit)) continue;
                    rolled.push_back(unit);
                    const Strike strike{weapon, task, there, false};
                    if (extra_hit(game, unit, strike,
                                  fmt::format("blast ({} sq, Pen {}) on", d, there))
                            .hit)
                        struck.push_back(unit);
                }
            }
    }
    return struck;
}

// The result tells whether the pick was consumed, not whether it was accepted: refusals are logged
// and return true, and false means only that no rapid fire is being set up.
bool pick_target(GroundGame& game, std::uint8_t npc) {
    if (!game.combat || !game.combat->fire.rapid) return false;
    std::vector<std::uint8_t>& list = *game.combat->fire.rapid;
    if (std::ranges::find(list, npc) != list.end()) {
        round::push_log(game, "already a target");
        return true;
    }
    if (!orders::npc_on_map(game, npc)) {
        round::push_log(game, "not a hostile");
        return true;
    }
    const std::uint8_t m = round::acting_slot(game);
    const round::Cell origin = round::member_cell(game, m);
    const round::Cell first = list.empty() ? origin : round::npc_cell(game, list.front());
    const round::Cell other = round::npc_cell(game, npc);
    const std::int64_t ax = first.row - origin.row, ay = first.col - origin.col;
    const std::int64_t bx = other.row - origin.row, by = other.col - origin.col;
    const std::int64_t p = ax * bx + ay * by;
    // The arc test in 64-bit arithmetic, wrapping like the products it was written with.
    const auto left = static_cast<std::uint64_t>(p) * static_cast<std::uint64_t>(p) * 10000u;
    const auto right = static_cast<std::uint64_t>(ax * ax + ay * ay) *
                       static_cast<std::uint64_t>(bx * bx + by * by) * 8536u;
    // Compares squared cosines, so no root is needed: 0.8536 is the squared cosine of 22.5
    // degrees, half the arc to either side of the first listed target. With that target at offset
    // (4,0), one at (4,1) passes, 2560000 against 2321792, and one at (4,2) fails, 2560000 against
    // 2731520. Squaring loses the sign, so p must be tested separately to reject targets behind.
    if (p <= 0 || left < right) {
        round::push_log(game, "outside the 45 degree arc");
        return true;
    }
    if (const PlanResult plan = orders::check_actor(game, m, npc, orders::kRapid); !plan) {
        round::push_log(game, plan.error());
        return true;
    }
    list.push_back(npc);
    // resolve_fire empties and resets the optional that list refers to, so list must not be used
    // after that call.
    if (list.size() >= kRapidTargets)
        resolve_fire(game);
    else
        round::push_log(game, fmt::format("Rapid fire: {} of 3 targets; Enter fires", list.size()));
    return true;
}

void resolve_fire(GroundGame& game) {
    if (!game.combat || !game.combat->fire.rapid) return;
    // The list is taken out and the optional reset before anything else, so selection is over even
    // when every target is then refused.
    const std::vector<std::uint8_t> list = std::move(*game.combat->fire.rapid);
    game.combat->fire.rapid.reset();
    const std::uint8_t m = round::acting_slot(game);

    std::optional<std::string> first_refusal;
    bool any = false;
    // A trial pass before anything is spent. If no target can be shot at, the first refusal is
    // logged and the member keeps both the charge and the turn free of reloading.
    for (const std::uint8_t npc : list) {
        const PlanResult plan = orders::check_actor(game, m, npc, orders::kRapid);
        if (plan) {
            any = true;
            break;
        }
        if (!first_refusal) first_refusal = plan.error();
    }
    if (!any) {
        round::push_log(game, fmt::format("Rapid fire: {}", first_refusal.value_or("no target")));
        return;
    }

    const std::string name = round::member_name(game, m);
    const orders::HandObject hand = orders::hand_object(game, m);
    const std::uint8_t ammo = hand_ammo(game, m);
    bool noticed = false;
    for (const std::uint8_t npc : list) {
        // Planned afresh for each target, because the shots before it may have changed the
        // situation; a refusal now skips this target only.
        const PlanResult plan = orders::check_actor(game, m, npc, orders::kRapid);
        if (!plan) {
            round::push_log(game, fmt::format("  NPC {}: {}", npc, plan.error()));
            continue;
        }
        const WeaponDesc& weapon = plan->weapon;
        use_skill(game, m, weapon.skill);
        orders::set_target(game, npc);
        animate(game, m, ammo, plan->from, plan->to);
        const Task task{plan->difficulty, plan->target, plan->dm};
        const AttackRoll roll = attack_roll(game, task);
        round::push_log(game,
                        fmt::format("{} rapid-fires the {} at {}: {}: {}", name, weapon.name,
                                    round::npc_display_name(plan->label, npc),
                                    squad::range_band_name(plan->band), roll_text(roll, task)));
        const Strike strike{weapon, task, band_pen(weapon, plan->band), false};
        const ShotLine line = shot_along_line(game, member_unit(m), npc_unit(npc), plan->from,
                                              plan->to, strike, roll, plan->armour, plan->exposed);
        // A miss uses the skill a second time, on top of the use before the roll. The alarm's
        // noticed flag needs a struck unit that is still standing.
        if (!line.struck) {
            show_miss(game, plan->to);
            use_skill(game, m, weapon.skill);
        } else if (standing(game, *line.struck)) {
            noticed = true;
        }
    }
    if (hand.object && (ammo & kSpendsRounds) != 0)
        state::poke_far(game, *hand.object, kCharge, 0, 1);
    game.combat->fire.reloading[m] = true;
    round::push_log(game, fmt::format("{}'s clip is empty: next round reloading", name));
    raise_alarm(game, quiet_ammo(ammo), noticed);
}

// Handles each flagged member once, clearing the flag as it goes. The attack is forfeited before
// the magazine check, so a member without a magazine loses it too and stays unloaded.
void reload_after_rapid(GroundGame& game) {
    if (!game.combat) return;
    for (std::uint8_t i = 0; i < 5; ++i) {
        if (!game.combat->fire.reloading[i]) continue;
        game.combat->fire.reloading[i] = false;
        game.combat->p1.turns[i].attacked = true;
        const std::string name = round::member_name(game, i);
        const orders::HandObject hand = orders::hand_object(game, i);
        // An empty hand counts as zero magazines, which leaves the loop early and keeps the later
        // writes from using a missing object.
        const std::uint32_t magazines =
            hand.object ? state::peek_far(game, *hand.object, kMagazines, 1) : 0;
        if (magazines == 0) {
            round::push_log(game, fmt::format("{} spends the round reloading: no magazine", name));
            continue;
        }
        std::uint32_t size = state::peek_far(game, hand.item, kItemMagazine, 1);
        // A row in the weapon table overrides the size from the item record. The index is
        // range-checked first because the lookup takes a byte and a larger one would be cut down
        // to a different item.
        if (const auto item = adapters::item_index(game, hand.item); item && *item <= 0xFF)
            if (const auto row = weapon_for_item(static_cast<std::uint8_t>(*item)))
                size = row->magazine;
        state::poke_far(game, *hand.object, kMagazines, magazines - 1, 1);
        state::poke_far(game, *hand.object, kCharge, size & 0xFF, 1);
        round::push_log(game,
                        fmt::format("{} is reloading after rapid fire ({} rounds, {} "
                                    "magazine{} left)",
                                    name, size, magazines - 1, magazines - 1 == 1 ? "" : "s"));
    }
    game.combat->fire.disarmed.clear();

    // Launcher rounds of an earlier round: a firer still there keeps them for its turn, those of
    // fallen firers land now.
    const std::uint16_t now = current_round(game);
    std::vector<Pending> all = std::move(game.combat->fire.pending);
    game.combat->fire.pending.clear();
    std::vector<Pending> kept;
    std::vector<Pending> taken;
    // Only launcher rounds from before the current round are taken out; those fired this round and
    // all other pending entries stay.
    for (Pending& p : all) (p.launcher && p.round < now ? taken : kept).push_back(std::move(p));
    std::vector<Pending> land;
    for (Pending& p : taken) {
        const bool there = p.who.kind == round::Unit::Kind::Npc
                               ? round::npc_on_level(game, p.who.index)
                               : round::member_is_up(game, p.who.index);
        (there ? kept : land).push_back(std::move(p));
    }
    // Stored before anything lands, so the resolver works on a list without the landing entries
    // and its own changes to that list are not overwritten.
    game.combat->fire.pending = std::move(kept);
    for (const Pending& p : land) resolve_pending_entry(game, p);
}

}  // namespace ks1::fire
