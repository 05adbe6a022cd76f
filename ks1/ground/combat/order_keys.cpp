/*
 * Maps scan codes to orders and reports whether a key was used: true means it is dealt with, false
 * leaves it to the caller. order_key tries Enter on the hovered target first, then party_key, then
 * its own switch. Several keys work only while the party is broken up and are passed back
 * otherwise. Without a combat state no key is used. The actor's grenade, target and route length
 * are read from its walker record, the same bytes that order_exec.cpp changes.
 */
#include "ks1/ground/combat/order_keys.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_burst.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/holds.h"
#include "ks1/ground/combat/host_commands.h"
#include "ks1/ground/combat/order_exec.h"
#include "ks1/ground/combat/order_menus.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/combat/standing_orders.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::orders {

namespace {

constexpr std::uint16_t kKeysWalkerBytes = 86;
constexpr std::uint32_t kMaxRoute = 62;
constexpr std::int32_t kTargetReach = 30;  // cells: targets in view nearer than this

// Scan codes.
constexpr std::uint8_t kEscape = 1;
constexpr std::uint8_t kDigit1 = 2;
constexpr std::uint8_t kDigit5 = 6;
constexpr std::uint8_t kMinus = 12;
constexpr std::uint8_t kEquals = 13;
constexpr std::uint8_t kBackspace = 14;
constexpr std::uint8_t kTab = 15;
constexpr std::uint8_t kQ = 16;
constexpr std::uint8_t kR = 19;
constexpr std::uint8_t kEnter = 28;
constexpr std::uint8_t kD = 32;
constexpr std::uint8_t kF = 33;
constexpr std::uint8_t kH = 35;
constexpr std::uint8_t kM = 50;
constexpr std::uint8_t kPadPlus = 78;
// Key words of the same press.
constexpr std::uint16_t kShiftTab = 0x10F;
constexpr std::uint16_t kShiftH = 0x48;

// Reads one byte of member m's walker record. The offsets used below are 3 for the grenade, 5 for
// the target and 22 for the route length.
std::uint32_t keys_walker_byte(const GroundGame& game, std::uint8_t m, std::uint16_t off) {
    return state::peek_ds(
        game, static_cast<std::uint16_t>(dseg::kWalkers + kKeysWalkerBytes * m + off), 1);
}

bool keys_broken_up(const GroundGame& game) {
    return state::peek_ds(game, dseg::kBrokenUp, 2) != 0;
}

// The next entry after `current` in the list (before it backwards), wrapping; the first when
// `current` is not in the list.
template <typename T>
T next_of(const std::vector<T>& list, const T& current, bool backwards) {
    // The list must not be empty. Going back adds n - 1 instead of subtracting 1, which would wrap
    // below zero: in {4, 7, 9}, back from 4 is (0 + 2) % 3 = 2, giving 9, and forward from 9 is (2
    // + 1) % 3 = 0, giving 4.
    const auto it = std::ranges::find(list, current);
    if (it == list.end()) return list.front();
    const auto i = static_cast<std::size_t>(it - list.begin());
    const std::size_t n = list.size();
    return list[backwards ? (i + n - 1) % n : (i + 1) % n];
}

}  // namespace

bool order_key(GroundGame& game, std::uint8_t key) {
    if (!game.combat) return false;
    squad::CombatState& combat = *game.combat;
    // A pending rapid fire has priority over the hovered target: Enter then falls through to
    // party_key, which resolves it.
    if (key == kEnter && !combat.fire.rapid && combat.orders.hovered) {
        const Target target = *combat.orders.hovered;
        const Menu menu = execute(game, target);
        // An index past the end means the menu has no default, and Enter is used up without an
        // order.
        if (menu.default_item < menu.items.size()) {
            const MenuItem& item = menu.items[menu.default_item];
            if (item.grey)
                round::log_text(game, item.label + ": " + *item.grey);
            else
                member_order(game, item.op, target);
        }
        return true;
    }
    if (party_key(game, key)) return true;
    const bool apart = keys_broken_up(game);
    switch (key) {
        case kEscape:
            return escape_key(game);
        case kMinus:
            tactics::declare(game, -1);
            return true;
        case kPadPlus:
            tactics::declare(game, 1);
            return true;
        case kEquals:
            if (!apart) return false;
            swap_hand(game);
            return true;
        case kBackspace:
            if (!apart) return false;
            standing::hold_fire(game);
            return true;
        case kTab:
            // The scan code is the same with and without Shift, so the full key word decides the
            // direction.
            cycle_target(game, game.last_key == kShiftTab);
            return true;
        case kQ:
            switch_fire_mode(game);
            return true;
        case kD:
            if (!apart) return false;
            round::log_text(game, "Hide: not yet");
            return true;
        case kH:
            if (!apart) return false;
            if (game.last_key == kShiftH)
                tactics::hold(game, 1);
            else
                member_order(game, Op::of(OpKind::HoldHere),
                             target::Portrait{round::acting_slot(game)});
            return true;
        case kM:
            open_menu_key(game);
            return true;
        default:
            return false;
    }
}

bool party_key(GroundGame& game, std::uint8_t key) {
    if (!game.combat) return false;
    const bool apart = keys_broken_up(game);
    // Digit scan codes run from 2 to 6, so key 4, the digit 3, selects slot 2.
    if (key >= kDigit1 && key <= kDigit5) {
        if (!apart) return false;
        select_member(game, static_cast<std::uint8_t>(key - kDigit1));
        return true;
    }
    if (key == kR) {
        if (!apart) return false;
        reload(game);
        return true;
    }
    if (key != kEnter && key != kF) return false;
    // The effects record is opened before any shot is resolved, so that the shots belong to the
    // new action.
    if (apart) new_action(game);
    // Pending rapid fire is resolved even when the party is together; the plain attack below needs
    // it broken up.
    if (key == kEnter && game.combat->fire.rapid) {
        fire::resolve_fire(game);
        return true;
    }
    if (!apart) return false;
    const auto t = static_cast<std::uint8_t>(keys_walker_byte(game, round::acting_slot(game), 5));
    const round::Cell cell = round::npc_cell(game, t);
    if (t == 0)
        round::log_text(game, "no target: press Tab");
    else if (!round::cell_in_view(game, cell.row, cell.col))
        round::log_text(game, "target outside the screen: cannot fire");
    else
        fire::attack(game, t, 0);
    // A refused shot still counts as a used key.
    return true;
}

// While the party is broken up, steps through the visible NPCs as targets. When there are none, or
// the party is together, it steps through the members who can still act.
void cycle_target(GroundGame& game, bool backwards) {
    const std::uint8_t a = round::acting_slot(game);
    if (keys_broken_up(game)) {
        const round::Cell from = round::member_cell(game, a);
        std::vector<std::tuple<std::int32_t, std::uint8_t>> found;
        const auto count = static_cast<std::uint8_t>(state::peek_ds(game, dseg::kNpcCount, 1));
        // The counter is wider than a byte on purpose: with a count of 255 an 8-bit counter would
        // wrap to 0 and never end the loop. Numbering starts at 1, which leaves 0 free to mean no
        // target.
        for (std::uint16_t n = 1; n <= count; ++n) {
            const auto npc = static_cast<std::uint8_t>(n);
            if (!npc_on_map(game, npc)) continue;
            const round::Cell cell = round::npc_cell(game, npc);
            const std::int32_t d = round::distance(from, cell);
            if (!round::cell_in_view(game, cell.row, cell.col) || d >= kTargetReach ||
                !round::line_of_sight(game, from, cell))
                continue;
            found.emplace_back(d, npc);
        }
        // Sorts by distance, then by NPC number: NPC 5 and NPC 2 at distance 3 and NPC 7 at 1 give
        // 7, 2, 5. A stored target that is not in the list leads to the nearest NPC, in either
        // direction.
        std::ranges::sort(found);
        if (!found.empty()) {
            std::vector<std::uint8_t> list;
            for (const auto& [d, n] : found) list.push_back(n);
            const std::uint8_t next =
                next_of(list, static_cast<std::uint8_t>(keys_walker_byte(game, a, 5)), backwards);
            set_target(game, next);
            round::log_text(game, round::member_name(game, a) + " targets " +
                                      round::unit_name(game, {round::Unit::Kind::Npc, next}));
            return;
        }
    }
    std::vector<std::uint8_t> members;
    const round::Encounter* e =
        game.combat && game.combat->p1.encounter ? &*game.combat->p1.encounter : nullptr;
    // A finished turn excludes a member only during an encounter; the actor itself may be missing,
    // and then the first one listed is selected.
    for (const std::uint8_t m : round::party_order(game, 0, 5))
        if (round::member_is_up(game, m) && !(e && game.combat->p1.turns[m].done))
            members.push_back(m);
    if (members.empty()) return;
    select_member(game, next_of(members, a, backwards));
}

// Cancels one thing per press, in a fixed order: the open menu, pending rapid fire, the grenade,
// the queued walk. The last two need the party broken up. With nothing to cancel the key is passed
// back.
bool escape_key(GroundGame& game) {
    if (!game.combat) return false;
    squad::CombatState& combat = *game.combat;
    if (combat.orders.menu) {
        run_orders(game, squad::GroundCommand::of(squad::kCommandCloseMenu));
        return true;
    }
    if (combat.fire.rapid) {
        combat.fire.rapid.reset();
        round::log_text(game, "rapid fire cancelled");
        return true;
    }
    if (!keys_broken_up(game)) return false;
    const std::uint8_t a = round::acting_slot(game);
    if (keys_walker_byte(game, a, 3) != 0) {
        state::poke_ds_byte(
            game, static_cast<std::uint16_t>(dseg::kWalkers + kKeysWalkerBytes * a + 3), 0);
        round::log_text(game, "grenade put away");
        return true;
    }
    // Holding sets this same byte to zero, so the next press no longer finds a walk to stop.
    if (std::min(keys_walker_byte(game, a, 22), kMaxRoute) >= 1) {
        member_order(game, Op::of(OpKind::HoldHere), target::Portrait{a});
        return true;
    }
    return false;
}

void open_menu_key(GroundGame& game) {
    if (!game.combat) return;
    const std::uint8_t a = round::acting_slot(game);
    // The actor's own portrait is the fallback; a hovered target comes first, then the stored NPC
    // target while the party is broken up.
    Target target = target::Portrait{a};
    const auto t = static_cast<std::uint8_t>(keys_walker_byte(game, a, 5));
    if (game.combat->orders.hovered)
        target = *game.combat->orders.hovered;
    else if (keys_broken_up(game) && t != 0)
        target = round::Unit{round::Unit::Kind::Npc, t};
    run_orders(game, squad::GroundCommand::aimed(squad::kCommandOpenMenu, target));
}

}  // namespace ks1::orders
