/*
 * Builds the orders offered for a target and the texts that describe a planned shot. A Context
 * gathers once what depends only on the acting member, then build_menu picks the builder for the
 * kind of target, and the builder appends entries whose grey text stays empty when the order can
 * be given. Many of those texts are the error text of a check function, passed on unchanged.
 * entries_of turns the same menus into flat entry lists for target_actions and prompt_actions. The
 * Context is a snapshot, so it must be built anew after the game state changes.
 */
#include "ks1/ground/combat/order_menus.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_checks.h"
#include "ks1/ground/combat/holds.h"
#include "ks1/ground/combat/hover.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::orders {

namespace {

constexpr std::uint16_t kMenusWalkerBytes = 86;
constexpr std::uint16_t kMenusMonsterBytes = 46;
constexpr std::uint16_t kMenusAttitude = 0x0D;
constexpr std::uint16_t kMenusRoundsLoaded = 2;  // active object byte

using Grey = std::optional<std::string>;

// The records lie end to end, 86 bytes each, so byte 5 of member 2 is at kWalkers + 177. Nothing
// here checks m; callers must keep it below 5.
std::uint32_t menus_walker_byte(const GroundGame& game, std::uint8_t m, std::uint16_t off) {
    return state::peek_ds(
        game, static_cast<std::uint16_t>(dseg::kWalkers + kMenusWalkerBytes * m + off), 1);
}

bool menus_broken_up(const GroundGame& game) {
    return state::peek_ds(game, dseg::kBrokenUp, 2) != 0;
}

const round::Encounter* menus_encounter(const GroundGame& game) {
    return game.combat && game.combat->p1.encounter ? &*game.combat->p1.encounter : nullptr;
}

// An empty Grey means the order may be given, so success maps to empty and a failure to its error
// text.
Grey refusal_of(const engine::Result<std::uint8_t>& r) {
    return r ? Grey{} : Grey{r.error()};
}

Grey refusal_of(const PlanResult& r) {
    return r ? Grey{} : Grey{r.error()};
}

// What every menu asks once: the actor, its turn tests and its weapon.
struct Context {
    // Held by reference, so a Context must not outlive the game it was built from.
    const GroundGame& game;
    std::uint8_t actor = 0;
    round::Cell at;
    Grey turn;
    Grey attack;
    Grey move;
    std::optional<fire::WeaponDesc> weapon;

    bool search_paths = true;  // the NPC and object entries search for their paths
    // The objects' cells when read once for many menus; else each object menu finds its own.
    const ObjectCells* objects = nullptr;
    // Only the entries the combat-turn prompt offers (attacks, converse, take, hold) are built,
    // so the checks of the others (reload, bursts, aimed shots, melee, throws, tactics) are
    // left out.
    bool prompt = false;

    explicit Context(const GroundGame& g) : game(g) {
        actor = round::acting_slot(game);
        at = round::member_cell(game, actor);
        turn = refusal_of(turn_refusal(game));
        // The turn's own refusal is taken first and wins; the spent attack is looked up only when
        // the turn allows acting and a fight is on. A spent attack greys the attack entries
        // without touching move, which has its own check below.
        attack = turn;
        if (!attack && menus_encounter(game) && game.combat->p1.turns[actor].attacked)
            attack = "no Attack left";
        move = refusal_of(acting_refusal(game, actor));
        weapon = adapters::member_weapon(game, actor);
    }
    // Weapon classes 0 and 1 count as firearms. True also implies that weapon holds a value, which
    // lets the callers read c.weapon right after this test.
    bool firearm() const { return weapon && weapon->weapon_class < 2; }
};

// The tests run from the most basic to the most specific and the first failure gives the reason.
// The range check must stay first, since the later ones take m as a valid member.
Grey member_refusal(const GroundGame& game, std::uint8_t m) {
    if (m >= 5) return "no such Skyfarer";
    if (!round::member_is_up(game, m)) return "down";
    const round::Encounter* e = menus_encounter(game);
    // While an interrupt is open, the member it names is the one member who passes here.
    if (e && e->interrupt && e->interrupt->second != m)
        return "finish the interrupting Skyfarer's turn first";
    return std::nullopt;
}

// The first reason wins, so the argument order at the call decides which text the player reads.
Grey first_of(Grey a, const Grey& b) {
    return a ? a : b;
}

void add(Menu& menu, char key, std::string label, Op op, Grey grey = std::nullopt) {
    menu.items.push_back(
        MenuItem{static_cast<std::uint8_t>(key), std::move(label), op, std::move(grey)});
}

// Call this after the entries have been added. A kind that is not in the menu gives 0, which makes
// the first entry the default; npc_menu relies on that.
std::uint64_t index_of(const Menu& menu, OpKind kind) {
    for (std::size_t i = 0; i < menu.items.size(); ++i)
        if (menu.items[i].op.kind == kind) return i;
    return 0;
}

// Whether member m reaches some free cell next to NPC n: the answer of approach_cell without
// choosing the cell, in one search instead of one a neighbour. Every neighbour that m may step
// on is its own goal, so a path to it is a path over cells m may step on, of at most 62 steps.
bool reaches_next_to(const GroundGame& game, std::uint8_t m, round::Cell from, std::uint8_t n) {
    const round::Cell npc = round::npc_cell(game, n);
    std::array<round::Cell, 8> goals{};
    std::size_t count = 0;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            const round::Cell c{static_cast<std::int16_t>(npc.row + dr),
                                static_cast<std::int16_t>(npc.col + dc)};
            if ((dr != 0 || dc != 0) && c != from && can_step(game, m, c.row, c.col))
                goals[count++] = c;
        }
    if (count == 0) return false;
    // Just the first count slots of goals are filled; the rest are zeroed cells that must not be
    // taken for goals, hence the shortened range.
    const auto is_goal = [&](round::Cell c) {
        return std::find(goals.begin(), goals.begin() + count, c) != goals.begin() + count;
    };
    // A cell taken from the queue at depth kPathDepth still looks at its neighbours, so cells up
    // to kPathDepth + 1 away from the start are marked. The square has that reach on each side
    // plus the middle, so slot never runs outside seen.
    constexpr std::int32_t kReach = kPathDepth + 1;
    constexpr std::int32_t kSpan = 2 * kReach + 1;
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(kSpan) * kSpan, 0);
    const auto slot = [&](std::int32_t r, std::int32_t c) {
        return static_cast<std::size_t>(r - from.row + kReach) * kSpan +
               static_cast<std::size_t>(c - from.col + kReach);
    };
    seen[slot(from.row, from.col)] = 1;
    std::vector<std::pair<round::Cell, std::uint32_t>> queue{{from, 0}};
    for (std::size_t head = 0; head < queue.size(); ++head) {
        // Copied rather than bound by reference, because push_back below may move the queue's
        // storage while the cell is still in use.
        const auto [cell, depth] = queue[head];
        if (depth > kPathDepth) continue;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dc = -1; dc <= 1; ++dc) {
                if (dr == 0 && dc == 0) continue;
                const round::Cell at{static_cast<std::int16_t>(cell.row + dr),
                                     static_cast<std::int16_t>(cell.col + dc)};
                std::uint8_t& mark = seen[slot(at.row, at.col)];
                if (mark != 0) continue;
                // Marked on first sight, whether or not it can be stepped on, so can_step runs at
                // most once for each cell of the search.
                mark = 1;
                // The goal test may come before can_step because the goals had to pass can_step
                // when they were collected.
                if (is_goal(at)) return true;
                if (can_step(game, m, at.row, at.col)) queue.push_back({at, depth + 1});
            }
    }
    return false;
}

// One path search serves Move, Run, Evade and Advance, which share its grey text. The search runs
// even when search_paths is off; that flag concerns the NPC and object menus.
void cell_menu(const Context& c, Menu& menu, round::Cell cell) {
    const bool path = find_path(c.game, c.actor, c.at, cell).has_value();
    const Grey move = first_of(c.move, path ? Grey{} : Grey{"no path"});
    add(menu, 'M', "Move", Op::moving(MoveMode::Auto), move);
    add(menu, 'N', "Run here", Op::moving(MoveMode::Run), move);
    add(menu, 'E', "Evade to here", Op::moving(MoveMode::Evade), move);
    add(menu, 'H', "Hold here", Op::of(OpKind::HoldHere));
    add(menu, 'T', "Throw grenade here", Op::of(OpKind::Throw),
        refusal_of(fire::check_throw(c.game, c.actor, cell)));
    // Unlike an order that is merely refused, the launcher entry is left out altogether for other
    // weapons.
    if (c.weapon && c.weapon->weapon_class == fire::kLauncher)
        add(menu, 'L', "Fire launcher here", Op::of(OpKind::Launch),
            refusal_of(fire::check_launch(c.game, c.actor, cell)));
    add(menu, 'A', "Advance", Op::of(OpKind::Advance), move);
    // With walker byte 3 set, Throw becomes the default; otherwise the first entry, Move, stays
    // the default.
    if (menus_walker_byte(c.game, c.actor, 3) != 0)
        menu.default_item = index_of(menu, OpKind::Throw);
}

// Gives the refusal and also sets level to the step that would be declared next. level is set on
// every path, refused or not, because the caller prints it in the label either way.
Grey tactics_grey(const Context& c, std::int32_t& level) {
    const round::Encounter* e = menus_encounter(c.game);
    const std::uint16_t now = e ? e->round : 0;
    level = 1;
    std::int32_t used = 0;
    // The tactics counters belong to the round stored beside them. When that is not the current
    // round they are ignored, and the count starts again at level 1 with nothing used.
    if (c.game.combat && c.game.combat->p22.round == now) {
        level = c.game.combat->p22.declared + 1;
        // Levels declared and points spent draw on the same pool. With 1 declared, 2 spent and a
        // pool of 3, level is 2 and used is 3, so nothing is left and the answer is "pool empty";
        // a pool of 4 would allow it if the best single level is at least 2.
        used = c.game.combat->p22.declared + c.game.combat->p22.spent;
    }
    if (!e) return "not in a fight";
    const std::int32_t best = tactics::best_tactics(c.game);
    if (level > best) return fmt::format("maximum {} (the highest single level)", best);
    if (e->pools.first - used < 1) return "pool empty";
    return std::nullopt;
}

// Entries come in a fixed order, which matters because index_of falls back to the first one.
// Converse leads when it is present, else Attack does.
void npc_menu(const Context& c, Menu& menu, std::uint8_t n) {
    const GroundGame& game = c.game;
    const bool present = round::npc_on_level(game, n);
    const bool hostile = npc_on_map(game, n);
    const bool together = !menus_broken_up(game);
    const round::Cell cell = round::npc_cell(game, n);
    if (!hostile)
        add(menu, 'C', "Converse", Op::of(OpKind::Converse),
            together ? c.attack : Grey{"regroup to talk"});
    // The view test applies only with combat state present and comes before the shot check, so its
    // text wins. Full auto reuses the result, so a plain shot that is refused also refuses the
    // burst.
    Grey fire_grey;
    if (game.combat && !round::cell_in_view(game, cell.row, cell.col))
        fire_grey = "target outside the screen: cannot fire";
    else
        fire_grey = refusal_of(check_actor(game, c.actor, n, 0));
    add(menu, 'F', "Attack", Op::of(OpKind::Fire), fire_grey);
    // The cheap reasons come first and the path search last, so it runs only when the NPC is not
    // adjacent, the actor may move and searching is switched on.
    Grey walk;
    if (round::distance(c.at, cell) <= 1)
        walk = "adjacent already";
    else if (c.move)
        walk = c.move;
    else if (c.search_paths && !reaches_next_to(game, c.actor, c.at, n))
        walk = "no path";
    add(menu, 'W', "Walk to", Op::moving(MoveMode::Auto), walk);
    add(menu, 'L', "Look", Op::of(OpKind::Look));
    // The prompt stops here, before the default entry is chosen; entries_of, which handles prompt
    // menus, does not read it.
    if (c.prompt) return;
    const bool empty = chamber_empty(game, c.actor);
    if (c.firearm() && empty)
        add(menu, 'R', "Reload", Op::of(OpKind::Reload), check_reload(game, c.actor));
    // The reasons are nested from weapon to ammunition: no autofire, full auto not switched on,
    // the plain shot refused, too few rounds. The player sees the first that fails.
    Grey burst;
    if (c.firearm() && c.weapon->autofire != 0) {
        if (game.combat && game.combat->orders.full_auto[c.actor]) {
            const HandObject hand = hand_object(game, c.actor);
            // An empty hand counts as no rounds. One round left is not enough, since the test asks
            // for more than 1.
            const bool rounds =
                hand.object && state::peek_far(game, *hand.object, kMenusRoundsLoaded, 1) > 1;
            burst = first_of(fire_grey, rounds ? Grey{} : Grey{"a burst needs two rounds or more"});
        } else {
            burst = "switch to full auto first (Q)";
        }
    } else {
        burst = "no autofire";
    }
    add(menu, 'U', "Full auto", Op::of(OpKind::FullAuto), burst);
    // Testing firearm first guards the read of the weapon's rapid field; without a weapon the
    // entry is greyed with "no rapid fire".
    add(menu, 'P', "Rapid fire", Op::of(OpKind::Rapid),
        c.firearm() && c.weapon->rapid == 1 ? refusal_of(check_actor(game, c.actor, n, kRapid))
                                            : Grey{"no rapid fire"});
    add(menu, 'I', "Pinpoint", Op::of(OpKind::Pinpoint),
        c.firearm() ? refusal_of(check_actor(game, c.actor, n, kPinpoint))
                    : Grey{"no pinpoint with this weapon"});
    // Checked once for both entries, so Melee and Disarm are refused for the same reasons.
    const Grey melee = refusal_of(fire::check_melee(game, c.actor, n));
    add(menu, 'K', "Melee", Op::of(OpKind::Melee), melee);
    add(menu, 'D', "Disarm", Op::of(OpKind::Disarm), melee);
    add(menu, 'T', "Throw", Op::of(OpKind::Throw),
        refusal_of(fire::check_throw(game, c.actor, cell)));
    add(menu, 'A', "Target", Op::of(OpKind::SetTarget), present ? Grey{} : Grey{"gone"});
    std::int32_t level = 1;
    // Kept as its own statement before add: a call's arguments are evaluated in no fixed order,
    // and the label needs level already filled in.
    Grey tactics = tactics_grey(c, level);
    add(menu, '+', fmt::format("Tactics +{}", level), Op::of(OpKind::Tactics), std::move(tactics));
    if (hostile)
        menu.default_item =
            index_of(menu, empty && menus_walker_byte(game, c.actor, 3) == 0 ? OpKind::Reload
                                                                             : OpKind::Fire);
    else
        menu.default_item = index_of(menu, together ? OpKind::Converse : OpKind::SetTarget);
}

// Two separate menus: with the party together the member stands for the whole group and gets party
// entries, and after a break it gets its own fighting entries, checked for member m rather than
// for the actor in the Context.
void member_menu(const Context& c, Menu& menu, std::uint8_t m) {
    const GroundGame& game = c.game;
    const auto slot = m;
    if (!menus_broken_up(game)) {
        const bool vehicle = state::peek_ds(game, dseg::kVehicle, 1) != 0;
        if (vehicle) add(menu, 'L', "Leave / Status", Op::of(OpKind::Vehicle));
        add(menu, 'B', "Break", Op::of(OpKind::Party), vehicle ? Grey{"in a vehicle"} : Grey{});
        add(menu, 'U', "Use item", Op::deferred(kLaterTags[0]), "not yet");
        add(menu, 'C', "Character", Op::character(slot));
        return;
    }
    const Grey refusal = member_refusal(game, m);
    // Byte 5 of the walker holds the member's target, with 0 for none. The test of m keeps the
    // read inside the five records.
    const std::uint8_t target =
        m < 5 ? static_cast<std::uint8_t>(menus_walker_byte(game, m, 5)) : 0;
    add(menu, 'S', "Select", Op::select(slot), refusal);
    // The member's own refusal comes first, so a member who is down shows that rather than a
    // missing target.
    Grey fire_grey = refusal;
    if (!fire_grey) {
        const round::Cell cell = round::npc_cell(game, target);
        if (target == 0)
            fire_grey = "no target";
        else if (game.combat && !round::cell_in_view(game, cell.row, cell.col))
            fire_grey = "target outside the screen: cannot fire";
        else
            fire_grey = refusal_of(check_actor(game, m, target, 0));
    }
    add(menu, 'F', "Fire", Op::of(OpKind::Fire), fire_grey);
    if (c.prompt) {
        add(menu, 'H', "Hold", Op::of(OpKind::Hold), tactics::hold_refusal(game, m));
        return;
    }
    add(menu, 'R', "Reload", Op::of(OpKind::Reload), check_reload(game, m));
    add(menu, 'W', "Swap hand", Op::of(OpKind::SwapHand), refusal);
    add(menu, 'Q', "Fire mode", Op::of(OpKind::FireMode), check_full_auto(game, m));
    add(menu, 'D', "Hide", Op::deferred(kLaterTags[2]), "not yet");
    const Grey hold = tactics::hold_refusal(game, m);
    add(menu, 'H', "Hold", Op::of(OpKind::Hold), hold);
    add(menu, 'N', "Hold (run)", Op::of(OpKind::HoldRun), hold);
    add(menu, 'X', "Hold fire", Op::of(OpKind::HoldFire),
        first_of(refusal, target == 0 ? Grey{"no target"} : Grey{}));
    add(menu, 'U', "Use item", Op::deferred(kLaterTags[0]), "not yet");
    add(menu, 'G', "Give to", Op::deferred(kLaterTags[1]), "not yet");
    add(menu, 'C', "Character", Op::character(slot));
    // The grey text names the condition for regrouping: it is refused while a fight is on. The
    // same words in tactics_grey stand for the opposite case, where there is no fight.
    add(menu, 'P', "Regroup", Op::of(OpKind::Party),
        menus_encounter(game) ? Grey{"not in a fight"} : Grey{});
}

// The cell comes from the shared list when the Context has one and the id lies inside it, and from
// object_cell when there is no list. A target that is no object, or an id past the end of the
// list, has no cell.
void object_menu(const Context& c, Menu& menu, const Target& target) {
    const auto* object = std::get_if<target::Object>(&target);
    const std::optional<round::Cell> cell = !c.objects ? object_cell(c.game, target)
                                            : object && object->id < c.objects->size()
                                                ? (*c.objects)[object->id]
                                                : std::nullopt;
    const bool here = cell && *cell == c.at;
    // A cell is required in any case. Standing on it needs no search, and with searching switched
    // off a known cell is taken as reachable.
    const bool path = cell && (here || !c.search_paths || find_path(c.game, c.actor, c.at, *cell));
    const Grey take = first_of(c.attack, path ? Grey{} : Grey{"no path"});
    add(menu, 'T', "Take", Op::of(OpKind::Take), take);
    // Use carries the same op and refusal as Take; only the key and the label differ.
    add(menu, 'U', "Use", Op::of(OpKind::Take), take);
    Grey move;
    if (cell) move = here ? Grey{"here"} : first_of(c.move, path ? Grey{} : Grey{"no path"});
    add(menu, 'M', "Move here", Op::moving(MoveMode::Auto), move);
}

}  // namespace

namespace {

// Cells, units and portraits are told apart here, and whatever else a Target can hold goes to
// object_menu.
Menu build_menu(const Context& c, const Target& target) {
    const GroundGame& game = c.game;
    Menu menu{target, {}, 0};
    if (const auto* cell = std::get_if<round::Cell>(&target)) {
        cell_menu(c, menu, *cell);
    } else if (const auto* unit = std::get_if<round::Unit>(&target)) {
        if (unit->kind == round::Unit::Kind::Npc)
            npc_menu(c, menu, unit->index);
        else
            member_menu(c, menu, unit->index);
    } else if (const auto* portrait = std::get_if<target::Portrait>(&target)) {
        add(menu, 'S', "Select", Op::select(portrait->slot),
            round::member_is_up(game, portrait->slot) ? Grey{} : Grey{"down"});
        add(menu, 'C', "Character", Op::character(portrait->slot));
    } else {
        object_menu(c, menu, target);
    }
    return menu;
}

}  // namespace

Menu execute(const GroundGame& game, const Target& target) {
    return build_menu(Context(game), target);
}

namespace {

// The combat-turn prompt asks for the entries of every target and offers moves as cells of its
// own reach search: here the NPC and object entries leave out their path searches (one or more
// a target on the largest map), so "no path" is never a reason; the order itself still refuses
// a walk without a path.
bool is_prompt_kind(std::uint8_t kind) {
    // An OpKind is cast to a number and compared with the kEntry codes, so the two numberings must
    // agree for these four kinds.
    return kind == kEntryFire || kind == kEntryConverse || kind == kEntryTake || kind == kEntryHold;
}

// Flattens a menu into entries. The strings can be moved out because the menu is local and is
// dropped afterwards.
std::vector<ActionEntry> entries_of(const Context& c, const Target& target) {
    Menu menu = build_menu(c, target);
    std::vector<ActionEntry> out;
    out.reserve(menu.items.size());
    for (MenuItem& item : menu.items) {
        const auto kind = static_cast<std::uint8_t>(item.op.kind);
        // The builders still add some entries the prompt does not offer, such as Look, Walk to and
        // Select, so they are filtered out here.
        if (c.prompt && !is_prompt_kind(kind)) continue;
        // The meaning of flag depends on the kind: the pace for a move, the member slot for Select
        // and Character, and 0 for the rest.
        std::uint8_t flag = 0;
        if (item.op.kind == OpKind::Move) flag = static_cast<std::uint8_t>(item.op.move);
        if (item.op.kind == OpKind::Select || item.op.kind == OpKind::Character)
            flag = item.op.slot;
        out.push_back({std::move(item.label), std::move(item.grey), kind, flag});
    }
    return out;
}

Context entries_context(const GroundGame& game, bool prompt) {
    Context c(game);
    c.search_paths = false;
    c.prompt = prompt;
    return c;
}

}  // namespace

std::vector<ActionEntry> target_actions(const GroundGame& game, const Target& target) {
    return entries_of(entries_context(game, false), target);
}

std::vector<ActionEntry> prompt_actions(const GroundGame& game, const Target& target) {
    return entries_of(entries_context(game, true), target);
}

// One Context serves all the targets, so the actor's checks and weapon lookup run once instead of
// once a target.
std::vector<std::vector<ActionEntry>> prompt_actions(const GroundGame& game,
                                                     std::span<const Target> targets) {
    Context c = entries_context(game, true);
    // Must live as long as c is used, because c keeps a pointer to it. It is filled only when some
    // target is an object, which saves the lookup otherwise.
    ObjectCells objects{};
    if (std::any_of(targets.begin(), targets.end(),
                    [](const Target& t) { return std::holds_alternative<target::Object>(t); })) {
        objects = object_cells(game);
        c.objects = &objects;
    }
    std::vector<std::vector<ActionEntry>> out;
    out.reserve(targets.size());
    for (const Target& target : targets) out.push_back(entries_of(c, target));
    return out;
}

std::string_view side_word(std::uint32_t attitude) {
    // Higher bits are ignored and both 2 and 3 give Neutral: an attitude of 5 leaves 1, Police,
    // and 6 leaves 2, Neutral.
    switch (attitude & 3) {
        case 0:
            return "Hostile";
        case 1:
            return "Police";
        default:
            return "Neutral";
    }
}

std::string target_label(const GroundGame& game, std::uint8_t m, std::uint8_t n) {
    if (!round::npc_on_level(game, n)) return {};
    // n is multiplied as it stands, without subtracting one: for NPC 1 the byte lies 46 + 13 = 59
    // past kNpcRecordsFrom1.
    const std::uint32_t attitude =
        state::peek_ds(game,
                       static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + kMenusMonsterBytes * n +
                                                  kMenusAttitude),
                       1);
    const std::string label = round::npc_label(game, n, side_word(attitude));
    const PlanResult plan = check_actor(game, m, n, 0);
    if (!plan) return fmt::format("{}: {}", label, plan.error());
    return fmt::format("{}: {}{}", label, describe_plan(*plan), fire::line_to_target(game, m, n));
}

std::string describe_plan(const FirePlan& plan) {
    std::string band(squad::range_band_name(plan.band));
    // An empty name has no first letter to change. The cast to unsigned char is needed because
    // toupper is undefined for negative values.
    if (!band.empty())
        band[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(band[0])));
    std::string mods;
    for (const std::string& text : plan_modifiers(plan)) mods += (mods.empty() ? "" : ", ") + text;
    // The roll needed is the target less the modifier, but never shown below 3: target 8 with DM
    // +2 needs 6+, while with DM +6 it would be 2 and shows as 3+. The chance is the count of
    // winning rolls among the 36 of two dice, rounded down, so 15 of 36 gives 41%.
    std::string text = fmt::format(
        "{}: {} {}+, DM {:+} ({}), needs {}+ ({}%)", band,
        squad::difficulty_name(static_cast<std::uint8_t>(plan.difficulty)), plan.target, plan.dm,
        mods, std::max(plan.target - plan.dm, 3), count_2d_successes({}, 0, plan) * 100 / 36);
    if (!plan.note.empty()) text += ", " + plan.note;
    return text;
}

std::vector<std::string> plan_modifiers(const FirePlan& plan) {
    // A plan with notes of its own lists those in place of skill, Dex and unskilled; moving, cover
    // and tactics are added in both cases.
    std::vector<std::string> out = plan.notes;
    if (out.empty()) {
        out.push_back(fmt::format("skill {}", plan.skill));
        // Integer division turns the characteristic into its bonus: 9 gives +1 and 4 gives +0.
        out.push_back(fmt::format("Dex {:+}", plan.characteristic / 5));
    }
    if (plan.moving != 0) out.push_back(fmt::format("moving {:+}", plan.moving));
    if (plan.notes.empty() && plan.unskilled) out.push_back("unskilled");
    if (plan.cover) out.push_back("cover");
    if (plan.tactics > 0) out.push_back(fmt::format("+{} tactics", plan.tactics));
    return out;
}

}  // namespace ks1::orders
