/*
 * Turns an order and its target into calls on the walking, firing, holding and panel code for the
 * acting member. member_order is the way in: it may first change the actor, then reads the acting
 * slot and dispatches on the kind of order. Orders that reuse a 1990 command leave its scan code
 * in the key byte. Walker records in the data segment hold hand, target and route length, while
 * game.combat, which can be absent, holds the encounter, the turns and the effects record.
 * Reloading and switching the fire mode finish with round::after_action, as do talking and taking
 * within an encounter.
 */
#include "ks1/ground/combat/order_exec.h"

#include <algorithm>
#include <string>
#include <variant>

#include <fmt/format.h>

#include "ks1/display/pages.h"
#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/combat_steps.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_melee.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/holds.h"
#include "ks1/ground/combat/order_menus.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/combat/rounds.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/combat/standing_orders.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/walk.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::orders {

namespace {

constexpr std::uint16_t kExecWalkerBytes = 86;
constexpr std::uint16_t kWalkerHand = 2;
constexpr std::uint16_t kWalkerTarget = 5;
// Walker byte 22; zero means that no walk is queued.
constexpr std::uint16_t kRouteLen = 0x16;
constexpr std::uint16_t kPaletteLock = 0x503E;
// One colour byte per member, indexed by slot 0..4.
constexpr std::uint16_t kMemberColours = 0x0111;
constexpr std::uint16_t kExecMagazinesLeft = 1;  // active object bytes
constexpr std::uint16_t kExecRoundsLoaded = 2;
constexpr std::uint16_t kItemMagazine = 40;  // item record byte: rounds a magazine

// The scan codes of the 1990 commands that some orders reuse.
constexpr std::uint8_t kKeyConverse = 46;  // C
constexpr std::uint8_t kKeyTake = 23;      // I
constexpr std::uint8_t kKeyF1 = 59;
constexpr std::uint8_t kKeyF5 = 63;
constexpr std::uint8_t kKeyParty = 25;    // P
constexpr std::uint8_t kKeyVehicle = 47;  // V

// Data-segment offset of member m's walker record: records lie 86 bytes apart, so member 2 starts
// at kWalkers + 172.
std::uint16_t walker(std::uint8_t m) {
    return static_cast<std::uint16_t>(dseg::kWalkers + kExecWalkerBytes * m);
}

bool exec_broken_up(const GroundGame& game) {
    return state::peek_ds(game, dseg::kBrokenUp, 2) != 0;
}

// Null both without a party-combat state and outside an encounter, so callers test one pointer for
// both. It points into the optional itself and must not be kept across a call that could reset the
// encounter.
round::Encounter* encounter(GroundGame& game) {
    return game.combat && game.combat->p1.encounter ? &*game.combat->p1.encounter : nullptr;
}

// Leaves a command's scan code in the game's key byte; the command itself is not run here.
void store_key(GroundGame& game, std::uint8_t key) {
    state::poke_ds_byte(game, state::kKeyByte, key);
}

std::optional<std::uint8_t> npc_of(const Target& target) {
    const auto* unit = std::get_if<round::Unit>(&target);
    if (unit && unit->kind == round::Unit::Kind::Npc) return unit->index;
    return std::nullopt;
}

// Accepts a member's figure on the map as well as its portrait; an NPC, a cell or an object gives
// nothing.
std::optional<std::uint8_t> member_of(const Target& target) {
    if (const auto* unit = std::get_if<round::Unit>(&target))
        return unit->kind == round::Unit::Kind::Skyfarer ? std::optional(unit->index)
                                                         : std::nullopt;
    if (const auto* portrait = std::get_if<target::Portrait>(&target)) return portrait->slot;
    return std::nullopt;
}

// The orders of one member, given on another member's figure or portrait, act for that member.
bool preselects(OpKind kind) {
    return kind == OpKind::Reload || kind == OpKind::SwapHand || kind == OpKind::FireMode ||
           kind == OpKind::Hold || kind == OpKind::HoldFire || kind == OpKind::HoldRun;
}

// Makes member m the actor; false (the refusal logged) when it may not act.
bool preselect(GroundGame& game, std::uint8_t m) {
    // The slot range is tested before the slot is used to look up a member.
    if (m >= 5) {
        round::log_text(game, "no such Skyfarer");
        return false;
    }
    if (!round::member_is_up(game, m)) {
        round::log_text(game, "down");
        return false;
    }
    const round::Encounter* e = encounter(game);
    // While an interrupt is pending only the interrupting member may become the actor.
    if (e && e->interrupt && e->interrupt->second != m) {
        round::log_text(game, "finish the interrupting Skyfarer's turn first");
        return false;
    }
    select_member(game, m);
    // Must follow the selection, because new_action records whoever is the acting slot at that
    // moment.
    new_action(game);
    return true;
}

// Talks to an adjacent NPC while the party is together and it may act. All refusals come before
// the first change of state, so a refused order leaves facing, key byte and turn as they were.
void converse(GroundGame& game, const Target& target) {
    if (exec_broken_up(game)) {
        round::log_text(game, "regroup to talk");
        return;
    }
    if (const auto refusal = turn_refusal(game); !refusal) {
        round::log_text(game, refusal.error());
        return;
    }
    const std::optional<std::uint8_t> n = npc_of(target);
    if (!n) return;
    const std::uint8_t a = round::acting_slot(game);
    const round::Cell from = round::member_cell(game, a);
    const round::Cell to = round::npc_cell(game, *n);
    if (round::distance(from, to) != 1) {
        round::log_text(game,
                        round::unit_name(game, {round::Unit::Kind::Npc, *n}) + ": not adjacent");
        return;
    }
    const auto dr = static_cast<std::int16_t>(to.row - from.row);
    const auto dc = static_cast<std::int16_t>(to.col - from.col);
    // The party move is made only when the facing differs from the direction of the NPC. Negative
    // steps are passed as 16-bit words, so -1 becomes 65535.
    if (const auto code = step_direction(game, dr, dc);
        code && state::peek_ds(game, dseg::kFacing, 2) != *code)
        walk::move_party(game, static_cast<std::uint16_t>(dr), static_cast<std::uint16_t>(dc),
                         *code & 7);
    store_key(game, kKeyConverse);
    if (encounter(game)) round::after_action(game, true);
}

// Works on the cell that holds the object: the actor walks there if need be, and the take command
// is issued only once it stands on that cell.
void take(GroundGame& game, const Target& target) {
    const std::optional<round::Cell> cell = object_cell(game, target);
    if (!cell) {
        round::log_text(game, "nothing there");
        return;
    }
    const std::uint8_t a = round::acting_slot(game);
    // The tests run from the most basic to the most specific and the first that fails supplies the
    // message. Outside an encounter only the member's own state and the presence of the combat
    // state count.
    const char* refusal = nullptr;
    if (!round::member_is_up(game, a)) {
        refusal = "down";
    } else if (!game.combat) {
        refusal = "Classic 1990 combat";
    } else if (const round::Encounter* e = encounter(game)) {
        if (e->interrupt && e->interrupt->second != a)
            refusal = "finish the interrupting Skyfarer's turn first";
        else if (e->choosing)
            refusal = "choose who goes first: Space = us, N = them";
        else if (e->side == round::Side::Npcs)
            refusal = "not your turn";
        else if (game.combat->p1.turns[a].done)
            refusal = "has acted";
    }
    if (refusal) {
        round::log_text(game, refusal);
        return;
    }
    if (round::member_cell(game, a) != *cell) {
        move_order(game, cell->row, cell->col, MoveMode::Auto);
        // The walk can end short of the cell, so the position is read again; without this the take
        // command would be issued from the wrong place.
        if (round::member_cell(game, a) != *cell) return;
    }
    store_key(game, kKeyTake);
    if (encounter(game)) round::after_action(game, true);
}

// A cell is used as it stands, an NPC is replaced by a cell from which to approach it, and other
// targets by the cell of their object. When no cell results the order is dropped without a message
// here.
void move(GroundGame& game, MoveMode pace, const Target& target) {
    std::optional<round::Cell> to;
    if (const auto* cell = std::get_if<round::Cell>(&target))
        to = *cell;
    else if (const auto n = npc_of(target))
        to = approach_cell(game, round::acting_slot(game), *n);
    else
        to = object_cell(game, target);
    if (to) move_order(game, to->row, to->col, pace);
}

}  // namespace

void new_action(GroundGame& game) {
    if (!game.combat) return;
    round::Fx& fx = game.combat->p1.fx;
    // The sequence number grows even if the previous action recorded nothing, so two actions in a
    // row never share a number.
    fx.seq += 1;
    fx.unit = round::Unit{round::Unit::Kind::Skyfarer, round::acting_slot(game)};
    fx.walk.clear();
    fx.shots.clear();
    fx.hits.clear();
    fx.blasts.clear();
}

void member_order(GroundGame& game, const Op& op, const Target& target) {
    // Has to come before the acting slot is read below, or the order would act for the previous
    // actor. A target that is not a member leaves the actor unchanged, and a refusal, already
    // logged, ends the order.
    if (preselects(op.kind))
        if (const auto m = member_of(target); m && !preselect(game, *m)) return;
    const std::uint8_t a = round::acting_slot(game);
    const std::optional<std::uint8_t> npc = npc_of(target);
    const auto* cell = std::get_if<round::Cell>(&target);
    switch (op.kind) {
        case OpKind::Move:
            move(game, op.move, target);
            break;
        case OpKind::HoldHere:
            // Both sources of further walking are cut: the queued route, by setting its length to
            // zero, and the standing advance.
            state::poke_ds_byte(game, walker(a) + kRouteLen, 0);
            if (game.combat) game.combat->p6.advance[a] = false;
            round::log_text(game, round::member_name(game, a) + " holds here");
            break;
        case OpKind::Fire:
            if (npc) {
                // Given on an NPC the order fires at it; given on a member it fires at the actor's
                // stored target, where 0 stands for none. A bare cell does nothing.
                fire_if_on_screen(game, *npc);
            } else if (member_of(target)) {
                const auto t =
                    static_cast<std::uint8_t>(state::peek_ds(game, walker(a) + kWalkerTarget, 1));
                if (t == 0)
                    round::log_text(game, "no target: press Tab");
                else
                    fire_if_on_screen(game, t);
            }
            break;
        case OpKind::SetTarget:
            if (npc) set_target(game, *npc);
            break;
        case OpKind::Converse:
            converse(game, target);
            break;
        case OpKind::Take:
            take(game, target);
            break;
        case OpKind::Select:
            select_member(game, op.slot);
            break;
        case OpKind::Reload:
            reload(game);
            break;
        case OpKind::SwapHand:
            swap_hand(game);
            break;
        case OpKind::FireMode:
            switch_fire_mode(game);
            break;
        case OpKind::Hold:
            tactics::hold(game, 1);
            break;
        case OpKind::HoldRun:
            tactics::hold(game, 2);
            break;
        case OpKind::HoldFire:
            standing::hold_fire(game);
            break;
        case OpKind::Character:
            // Slots 0..3 map to consecutive scan codes, so slot 2 gives 59 + 2 = 61; any higher
            // slot gives F5.
            store_key(game, op.slot < 4 ? static_cast<std::uint8_t>(kKeyF1 + op.slot) : kKeyF5);
            break;
        case OpKind::Party:
            // The party command is refused only when both hold: an encounter is running and the
            // party is broken up.
            if (encounter(game) && exec_broken_up(game))
                round::log_text(game, "not in a fight");
            else
                store_key(game, kKeyParty);
            break;
        case OpKind::Vehicle:
            store_key(game, kKeyVehicle);
            break;
        case OpKind::Later:
            round::log_text(game, fmt::format("not yet ({})", op.later));
            break;
        case OpKind::FullAuto:
            if (npc) fire::shoot(game, *npc, fire::kBurst);
            break;
        case OpKind::Rapid:
            if (npc) fire::shoot(game, *npc, fire::kRapidFire);
            break;
        case OpKind::Pinpoint:
            if (npc) fire::shoot(game, *npc, fire::kPinpointShot);
            break;
        case OpKind::Melee:
        case OpKind::Disarm:
            if (npc) fire::melee(game, *npc, op.kind == OpKind::Disarm);
            break;
        case OpKind::Throw:
            // A thrown weapon goes to a cell, so an NPC target is turned into the cell it stands
            // on now.
            if (cell)
                fire::throw_at(game, *cell);
            else if (npc)
                fire::throw_at(game, round::npc_cell(game, *npc));
            break;
        case OpKind::Launch:
            if (cell) fire::launch(game, *cell);
            break;
        case OpKind::Advance:
            if (cell) standing::advance(game, cell->row, cell->col);
            break;
        case OpKind::Tactics:
            tactics::declare(game, 1);
            break;
        case OpKind::Look:
            if (npc) round::log_text(game, target_label(game, a, *npc));
            break;
    }
}

// Flips the flag only after check_full_auto has found no refusal, so a refused switch costs
// nothing.
void switch_fire_mode(GroundGame& game) {
    const std::uint8_t a = round::acting_slot(game);
    if (auto refusal = check_full_auto(game, a)) {
        round::log_text(game, *refusal);
        return;
    }
    if (!game.combat) return;
    bool& flag = game.combat->orders.full_auto[a];
    // The old value is kept because the log line is built after the flip: was = true means the
    // weapon now fires semi-automatically.
    const bool was = flag;
    flag = !flag;
    round::push_log(game, fmt::format("{} switches to {}{}", round::member_name(game, a),
                                      was ? "semi-automatic" : "full auto",
                                      encounter(game) ? " - Attack used" : ""));
    // Called outside an encounter too; only the "Attack used" wording depends on one.
    round::after_action(game, true);
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

void swap_hand(GroundGame& game) {
    if (!exec_broken_up(game)) return;
    const std::uint16_t at = walker(round::acting_slot(game)) + kWalkerHand;
    // The hand byte is an index of 0 or 1, so the xor picks the other hand. No after_action
    // follows, so the swap is not charged here.
    state::poke_ds_byte(game, at, state::peek_ds(game, at, 1) ^ 1);
    render::redraw_member_panel(game, false, true);
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

// Every check precedes make_leader, so a refused selection changes nothing. An unknown slot or a
// missing combat state is ignored silently, the other refusals are logged.
void select_member(GroundGame& game, std::uint8_t n) {
    if (n > 4 || !game.combat) return;
    if (!round::member_is_up(game, n)) {
        round::log_text(game, round::member_name(game, n) + " is down");
        return;
    }
    const round::Encounter* e = encounter(game);
    if (e && e->interrupt && e->interrupt->second != n) {
        round::log_text(game, round::member_name(game, e->interrupt->second) +
                                  " interrupts: finish their turn first");
        return;
    }
    // The leader change keeps the member's queued walk.
    round::make_leader(game, n);
    if (exec_broken_up(game)) {
        // Palette register 10 takes the new actor's colour unless the lock cell holds 2.
        if (state::peek_ds(game, kPaletteLock, 2) != 2)
            boot::set_palette_register(
                game, 10,
                static_cast<std::uint8_t>(
                    state::peek_ds(game, static_cast<std::uint16_t>(kMemberColours + n), 1)));
        render::redraw_member_panel(game, false, true);
    }
    // Hover and path were set before the change of actor and are not carried over to the new one.
    game.combat->orders.hover.clear();
    game.combat->orders.path.clear();
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

// Replaces the whole magazine: rounds still loaded are overwritten, not added to the new ones. The
// weapon's counters change even without a combat state; only the log line needs one.
void reload(GroundGame& game) {
    const std::uint8_t a = round::acting_slot(game);
    if (auto refusal = check_reload(game, a)) {
        round::log_text(game, *refusal);
        return;
    }
    const HandObject hand = hand_object(game, a);
    if (!hand.object) return;  // the check above refuses an empty hand
    // The item record gives the magazine size unless the weapon table knows the item, in which
    // case the table wins. The table takes a byte index, so larger indices are kept out; 256 would
    // otherwise be cut to 0 and find another item's weapon.
    std::uint32_t size = state::peek_far(game, hand.item, kItemMagazine, 1);
    if (const auto index = adapters::item_index(game, hand.item))
        if (const auto weapon = *index <= 0xFF
                                    ? fire::weapon_for_item(static_cast<std::uint8_t>(*index))
                                    : std::nullopt)
            size = weapon->magazine;
    const std::uint32_t left = state::peek_far(game, *hand.object, kExecMagazinesLeft, 1);
    // The counter is unsigned, so 0 must stay 0 instead of wrapping to a huge number. With 2
    // magazines left the log says "1 magazine left", with 3 it says "2 magazines left".
    const std::uint32_t k = left == 0 ? 0 : left - 1;
    state::poke_far(game, *hand.object, kExecMagazinesLeft, k, 1);
    state::poke_far(game, *hand.object, kExecRoundsLoaded, size, 1);
    render::redraw_member_panel(game, false, true);
    if (game.combat) {
        round::push_log(game, fmt::format("{} reloads ({} rounds, {} magazine{} left){}",
                                          round::member_name(game, a), size, k, k == 1 ? "" : "s",
                                          encounter(game) ? " - Attack used" : ""));
        game.combat->orders.hover.clear();
    }
    round::after_action(game, true);
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

void fire_if_on_screen(GroundGame& game, std::uint8_t n) {
    const round::Cell cell = round::npc_cell(game, n);
    // The view window limits fire only when a combat state exists; without one the attack goes
    // straight on.
    if (game.combat && !round::cell_in_view(game, cell.row, cell.col)) {
        round::log_text(game, "target outside the screen: cannot fire");
        return;
    }
    fire::attack(game, n, 0);
}

}  // namespace ks1::orders
