/*
 * Checks the menus that orders::execute builds for a cell, an NPC, a member, a portrait or an
 * object, and the lists derived from them. An entry has a label, a key, an operation and an
 * optional grey reason, where no reason means that it can be chosen. The tests set up a small
 * scene, change one condition and compare labels, reasons and the default entry. Later tests hold
 * target_actions and prompt_actions to the same entries, so that prompt and menu cannot drift
 * apart, and check the texts that describe a planned shot.
 */
#include "ks1/ground/combat/order_menus.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"
#include "tests/ks1/ground/combat/order_test_kit.h"

namespace combat_order_menus_test {

namespace {

using namespace ks1;
using orders::Menu;
using orders::OpKind;
using round::Cell;
using round::Unit;
using namespace order_test;

// The party starts together with three magazines. Tests that need it broken up place a walker
// themselves.
kit::FightBuilder scene(std::uint8_t weapon = kRifle, std::uint8_t rounds = 20) {
    return order_test::fight(false, weapon, 3, rounds);
}

// Labels are returned in menu order, so comparing the whole vector also pins the order of the
// entries.
std::vector<std::string> labels(const Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items) out.push_back(item.label);
    return out;
}

// An open entry and an unknown label both come back as nullopt. The added failure keeps a misspelt
// label from passing as an open entry.
std::optional<std::string> grey(const Menu& menu, std::string_view label) {
    for (const auto& item : menu.items)
        if (item.label == label) return item.grey;
    ADD_FAILURE() << "no entry " << label;
    return std::nullopt;
}

// The result refers into the menu, so the menu must outlive it. at() throws if the default index
// lies outside the list.
const std::string& default_label(const Menu& menu) {
    return menu.items.at(menu.default_item).label;
}

// The entries of a cell menu depend on the weapon, the default depends on what is readied, and the
// grey reasons depend on the path.
TEST(OrderMenus, CellMenu) {
    struct Case {
        std::string name;
        std::uint8_t weapon;
        Cell cell;
        std::uint8_t readied;  // walker byte +3
        std::vector<std::string> labels;
        std::optional<std::string> move_grey;
        std::string default_label;
    };
    const std::vector<std::string> plain = {"Move",      "Run here",           "Evade to here",
                                            "Hold here", "Throw grenade here", "Advance"};
    // A launcher adds one entry, between the grenade and Advance; the others keep their order.
    const std::vector<std::string> launcher = {
        "Move",      "Run here",           "Evade to here",
        "Hold here", "Throw grenade here", "Fire launcher here",
        "Advance"};
    // On the actor's own cell the default stays Move although it is grey. A readied grenade moves
    // the default to the throw, while a launcher in hand does not move it to the launcher.
    const Case cases[] = {
        {"a free cell", kRifle, {10, 8}, 0, plain, std::nullopt, "Move"},
        {"its own cell: no path", kRifle, {10, 5}, 0, plain, "no path", "Move"},
        {"a grenade readied", kRifle, {10, 8}, 1, plain, std::nullopt, "Throw grenade here"},
        {"a launcher in hand", kLauncher, {10, 8}, 0, launcher, std::nullopt, "Move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::FightBuilder f = scene(c.weapon);
        // The byte of slot 0 is written directly because placing a walker through the builder
        // would break the party up.
        f.ds_byte(0x5C54 + 3, c.readied);
        const GroundGame game = f.game();
        const Menu menu = orders::execute(game, c.cell);
        EXPECT_EQ(labels(menu), c.labels);
        // These four entries need a path to the cell, so they share one reason. Hold here needs
        // none and stays open.
        for (const char* label : {"Move", "Run here", "Evade to here", "Advance"})
            EXPECT_EQ(grey(menu, label), c.move_grey) << label;
        EXPECT_EQ(grey(menu, "Hold here"), std::nullopt);
        EXPECT_EQ(default_label(menu), c.default_label);
        EXPECT_EQ(menu.items[0].key, 'M');
        // Move leaves the choice of pace to the Auto mode, unlike the entries that name their
        // pace.
        EXPECT_EQ(menu.items[0].op, orders::Op::moving(orders::MoveMode::Auto));
    }
}

// Each block changes one thing about the NPC or the weapon and checks which entries turn grey, for
// what reason, and where the default goes.
TEST(OrderMenus, NpcMenu) {
    const std::vector<std::string> hostile = {"Attack",     "Walk to",  "Look",      "Full auto",
                                              "Rapid fire", "Pinpoint", "Melee",     "Disarm",
                                              "Throw",      "Target",   "Tactics +1"};
    {
        SCOPED_TRACE("hostile, five cells east");
        kit::FightBuilder f = scene();
        f.npc({.n = 1, .row = 10, .col = 10});
        const GroundGame game = f.game();
        const Menu menu = orders::execute(game, npc(1));
        EXPECT_EQ(labels(menu), hostile);
        EXPECT_EQ(grey(menu, "Attack"), std::nullopt);
        EXPECT_EQ(grey(menu, "Walk to"), std::nullopt);
        EXPECT_EQ(grey(menu, "Full auto"), "no autofire");
        EXPECT_EQ(grey(menu, "Target"), std::nullopt);
        // Tactics points belong to an encounter, and this scene has none open.
        EXPECT_EQ(grey(menu, "Tactics +1"), "not in a fight");
        EXPECT_EQ(default_label(menu), "Attack");
    }
    {
        SCOPED_TRACE("hostile, diagonally adjacent");
        kit::FightBuilder f = scene();
        // (11, 6) touches Ada's (10, 5) by a corner; a diagonal neighbour counts as adjacent.
        f.npc({.n = 1, .row = 11, .col = 6});
        const Menu menu = orders::execute(f.game(), npc(1));
        EXPECT_EQ(grey(menu, "Walk to"), "adjacent already");
    }
    {
        SCOPED_TRACE("an empty chamber: Reload is the default");
        // With no rounds, Reload replaces Full auto in fourth place and takes over the default,
        // since Attack is grey.
        kit::FightBuilder f = scene(kRifle, 0);
        f.npc({.n = 1, .row = 10, .col = 10});
        const Menu menu = orders::execute(f.game(), npc(1));
        EXPECT_EQ(labels(menu).at(3), "Reload");
        EXPECT_EQ(grey(menu, "Reload"), std::nullopt);
        EXPECT_EQ(grey(menu, "Attack"), "chamber empty");
        EXPECT_EQ(default_label(menu), "Reload");
    }
    {
        SCOPED_TRACE("neutral, party together and broken up");
        kit::FightBuilder f = scene();
        f.npc({.n = 1, .row = 10, .col = 10, .attitude = 2});
        const Menu together = orders::execute(f.game(), npc(1));
        EXPECT_EQ(labels(together).at(0), "Converse");
        EXPECT_EQ(grey(together, "Converse"), std::nullopt);
        EXPECT_EQ(default_label(together), "Converse");
        // Placing one walker is enough to break the party up. The builder is used again, so the
        // two menus differ in nothing else.
        f.walker(0, 10, 5);
        const Menu apart = orders::execute(f.game(), npc(1));
        EXPECT_EQ(grey(apart, "Converse"), "regroup to talk");
        // Unlike Move in the cell menu, a grey Converse loses the default, which goes to Target.
        EXPECT_EQ(default_label(apart), "Target");
    }
    {
        SCOPED_TRACE("on another level: gone, and not hostile");
        kit::FightBuilder f = scene();
        // The NPC is on a level other than the party's. It gets the menu of someone who is not
        // hostile, and there is nothing there to target.
        f.npc({.n = 1, .row = 10, .col = 10, .level = 3});
        const Menu menu = orders::execute(f.game(), npc(1));
        EXPECT_EQ(labels(menu).at(0), "Converse");
        EXPECT_EQ(grey(menu, "Target"), "gone");
    }
    {
        SCOPED_TRACE("autofire: the mode and the rounds");
        // One round in an automatic weapon breaks two conditions at once. The mode is reported
        // first, and the shortage of rounds shows once full auto is switched on.
        kit::FightBuilder f = scene(kAutoRifle, 1);
        f.npc({.n = 1, .row = 10, .col = 10});
        GroundGame game = f.game();
        EXPECT_EQ(grey(orders::execute(game, npc(1)), "Full auto"),
                  "switch to full auto first (Q)");
        game.combat->orders.full_auto[0] = true;
        EXPECT_EQ(grey(orders::execute(game, npc(1)), "Full auto"),
                  "a burst needs two rounds or more");
    }
    {
        SCOPED_TRACE("outside the view");
        kit::FightBuilder f = scene();
        f.npc({.n = 1, .row = 10, .col = 20});
        GroundGame game = f.game();
        EXPECT_EQ(grey(orders::execute(game, npc(1)), "Attack"),
                  "target outside the screen: cannot fire");
        // The view limit comes from the combat state. Without that state the menu must still be
        // built, and Attack must not give this reason.
        game.combat.reset();
        EXPECT_NE(grey(orders::execute(game, npc(1)), "Attack"),
                  "target outside the screen: cannot fire");
    }
}

// The label offers the next total to declare, one more than the points already declared this
// round.
TEST(OrderMenus, TacticsEntry) {
    struct Case {
        std::string name;
        std::int32_t pool;
        std::int32_t declared;
        std::int32_t spent;
        std::uint16_t declared_round;
        std::string label;
        std::optional<std::string> grey;
    };
    // With 1 declared, the next step is 2, above the highest single level of 1, so a pool of 5
    // does not help. With a pool of 1 and 1 spent nothing is left. In the last case the same
    // spending dates from round 0, so it no longer counts and the label starts again at +1.
    const Case cases[] = {
        {"a point left", 2, 0, 0, 1, "Tactics +1", std::nullopt},
        {"above the best level", 5, 1, 0, 1, "Tactics +2", "maximum 1 (the highest single level)"},
        {"spent this round", 1, 0, 1, 1, "Tactics +1", "pool empty"},
        {"a declaration of an earlier round", 1, 1, 1, 0, "Tactics +1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::FightBuilder f = scene();
        f.npc({.n = 1, .row = 10, .col = 10});
        GroundGame game = f.game();
        // The encounter has to be open before its pool can be set; without one the entry would be
        // grey for not being in a fight.
        kit::open_encounter(game, kit::fight_def("t", round::boundary::Level{}));
        game.combat->p1.encounter->pools.first = c.pool;
        game.combat->p22.declared = c.declared;
        game.combat->p22.spent = c.spent;
        game.combat->p22.round = c.declared_round;
        const Menu menu = orders::execute(game, npc(1));
        EXPECT_EQ(menu.items.back().label, c.label);
        EXPECT_EQ(menu.items.back().grey, c.grey);
        // The entry stays last in the menu and keeps the + key whether or not it is grey.
        EXPECT_EQ(menu.items.back().key, '+');
    }
}

TEST(OrderMenus, MemberPortraitAndObjectMenus) {
    {
        SCOPED_TRACE("together, in a vehicle");
        kit::FightBuilder f = scene();
        // The vehicle byte adds Leave / Status at the top, as the default, and blocks breaking up.
        f.ds_byte(0x6C3B, 1);
        const Menu menu = orders::execute(f.game(), Unit{Unit::Kind::Skyfarer, 0});
        EXPECT_EQ(labels(menu),
                  (std::vector<std::string>{"Leave / Status", "Break", "Use item", "Character"}));
        EXPECT_EQ(grey(menu, "Break"), "in a vehicle");
        EXPECT_EQ(grey(menu, "Use item"), "not yet");
        // A deferred operation stands behind the entry that is grey with "not yet".
        EXPECT_EQ(menu.items[2].op, orders::Op::deferred("P15"));
        EXPECT_EQ(menu.default_item, 0u);
    }
    {
        SCOPED_TRACE("together, on foot");
        const Menu menu = orders::execute(scene().game(), Unit{Unit::Kind::Skyfarer, 1});
        EXPECT_EQ(labels(menu), (std::vector<std::string>{"Break", "Use item", "Character"}));
        EXPECT_EQ(grey(menu, "Break"), std::nullopt);
        // The operation carries the slot of the member pointed at, here 1, and not that of the
        // acting member.
        EXPECT_EQ(menu.items[2].op, orders::Op::character(1));
    }
    {
        SCOPED_TRACE("broken up");
        kit::FightBuilder f = scene();
        // With both members placed as walkers, Bo's menu grows to his own orders and Break gives
        // way to Regroup.
        f.walker(0, 10, 5).walker(1, 10, 7);
        GroundGame game = f.game();
        const Menu menu = orders::execute(game, Unit{Unit::Kind::Skyfarer, 1});
        EXPECT_EQ(labels(menu),
                  (std::vector<std::string>{"Select", "Fire", "Reload", "Swap hand", "Fire mode",
                                            "Hide", "Hold", "Hold (run)", "Hold fire", "Use item",
                                            "Give to", "Character", "Regroup"}));
        EXPECT_EQ(grey(menu, "Select"), std::nullopt);
        // Fire and Hold fire both need a target, and this walker has not been given one.
        EXPECT_EQ(grey(menu, "Fire"), "no target");
        EXPECT_EQ(grey(menu, "Hold fire"), "no target");
        EXPECT_EQ(grey(menu, "Hide"), "not yet");
        EXPECT_EQ(grey(menu, "Regroup"), std::nullopt);
        // The reason "not in a fight" works both ways: Regroup is refused because a fight is open,
        // whereas Tactics is refused because none is.
        kit::open_encounter(game, kit::fight_def("t", round::boundary::Level{}));
        EXPECT_EQ(grey(orders::execute(game, Unit{Unit::Kind::Skyfarer, 1}), "Regroup"),
                  "not in a fight");
        // An interrupt holds the selection until the interrupting member's turn is over.
        game.combat->p1.encounter->interrupt = std::pair<std::uint8_t, std::uint8_t>{1, 0};
        EXPECT_EQ(grey(orders::execute(game, Unit{Unit::Kind::Skyfarer, 1}), "Select"),
                  "finish the interrupting Skyfarer's turn first");
        // The interrupt is still set here, so a slot that does not exist is reported ahead of it.
        EXPECT_EQ(grey(orders::execute(game, Unit{Unit::Kind::Skyfarer, 5}), "Select"),
                  "no such Skyfarer");
    }
    {
        SCOPED_TRACE("portraits");
        kit::FightBuilder f = scene();
        // A member with 0 hits is down, and a portrait cannot select him. Portraits offer two
        // entries, whether the member is up or not.
        f.member({.slot = 2, .name = "Cy", .hits = 0});
        const GroundGame game = f.game();
        EXPECT_EQ(grey(orders::execute(game, orders::target::Portrait{2}), "Select"), "down");
        const Menu up = orders::execute(game, orders::target::Portrait{1});
        EXPECT_EQ(labels(up), (std::vector<std::string>{"Select", "Character"}));
        EXPECT_EQ(grey(up, "Select"), std::nullopt);
    }
    {
        SCOPED_TRACE("an object not on the map");
        // Absence from the map does not shorten the menu. Take and Use turn grey for want of a
        // path, while Move here stays open.
        const Menu menu = orders::execute(scene().game(), orders::target::Object{4});
        EXPECT_EQ(labels(menu), (std::vector<std::string>{"Take", "Use", "Move here"}));
        EXPECT_EQ(grey(menu, "Take"), "no path");
        EXPECT_EQ(grey(menu, "Use"), "no path");
        EXPECT_EQ(grey(menu, "Move here"), std::nullopt);
    }
}

// An action entry is a flat copy of a menu item, at the same index and with the same label and
// reason. The one difference is a Walk to that only the path search makes grey, which the last
// test covers.
TEST(OrderMenus, TargetActionsAreTheMenuEntries) {
    kit::FightBuilder f = scene();
    // An adjacent NPC makes Walk to grey, so there is a reason to compare and not just empty ones.
    f.npc({.n = 1, .row = 11, .col = 6});
    const GroundGame game = f.game();
    const Menu menu = orders::execute(game, npc(1));
    const auto entries = orders::target_actions(game, npc(1));
    // The sizes are compared first, because the loop below indexes both lists with one counter.
    ASSERT_EQ(entries.size(), menu.items.size());
    EXPECT_EQ(entries[0].kind, orders::kEntryFire);
    EXPECT_EQ(entries[1].kind, orders::kEntryMove);
    EXPECT_EQ(entries[1].reason, "adjacent already");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].label, menu.items[i].label);
        EXPECT_EQ(entries[i].reason, menu.items[i].grey);
    }
    const auto member = orders::target_actions(game, orders::target::Portrait{1});
    // An operation without a kind of its own is passed on under its OpKind number, and flag
    // carries the member's slot.
    EXPECT_EQ(member.at(1).kind, static_cast<std::uint8_t>(OpKind::Character));
    EXPECT_EQ(member.at(1).flag, 1);
}

// The prompt's entries are the fire, converse, take and hold entries of the whole menus, in
// their order, with their labels and reasons: for NPCs near and far, hostile and neutral, in
// and out of view, for members together and apart, in and out of a fight, and for objects.
TEST(OrderMenus, PromptActionsAreTheMenusPromptEntries) {
    // The list is taken by value, so entries can be erased from the copy. What is left keeps its
    // order, which the comparison by index needs.
    const auto prompt_kinds = [](std::vector<orders::ActionEntry> entries) {
        std::erase_if(entries, [](const orders::ActionEntry& e) {
            return e.kind != orders::kEntryFire && e.kind != orders::kEntryConverse &&
                   e.kind != orders::kEntryTake && e.kind != orders::kEntryHold;
        });
        return entries;
    };
    for (const bool apart : {false, true}) {
        for (const bool fighting : {false, true}) {
            // The weapon matters because it changes the menus: a launcher and an automatic rifle
            // have entries or reasons that the plain rifle does not.
            for (const std::uint8_t weapon : {kRifle, kAutoRifle, kLauncher}) {
                kit::FightBuilder f = order_test::fight(apart, weapon);
                f.npc({.n = 1, .row = 11, .col = 6})
                    .npc({.n = 2, .row = 10, .col = 30})
                    .npc({.n = 3, .row = 8, .col = 9, .attitude = 2})
                    .cell(12, 12, 4 << 1, 20);
                GroundGame game = f.game();
                if (fighting) order_test::open(game);
                // NPC 9 is not added by this scene, so a target that names nobody is covered as
                // well. The batch must answer in the order of this list.
                const std::vector<orders::Target> targets = {npc(1),
                                                             npc(2),
                                                             npc(3),
                                                             npc(9),
                                                             Unit{Unit::Kind::Skyfarer, 0},
                                                             Unit{Unit::Kind::Skyfarer, 1},
                                                             orders::target::Object{4},
                                                             orders::target::Object{5}};
                // The batch of all targets, which reads the actor and the objects once, gives
                // each target's own entries.
                const auto batch = orders::prompt_actions(game, targets);
                ASSERT_EQ(batch.size(), targets.size());
                for (std::size_t t = 0; t < targets.size(); ++t) {
                    const orders::Target& target = targets[t];
                    SCOPED_TRACE(fmt::format("apart {} fighting {} weapon {} target {}", apart,
                                             fighting, weapon, target.index()));
                    const auto whole = prompt_kinds(orders::target_actions(game, target));
                    // The single call and the batch are held to the same expectation, so reading
                    // shared data once for the batch must not change an entry.
                    for (const auto& prompt : {orders::prompt_actions(game, target), batch[t]}) {
                        ASSERT_EQ(prompt.size(), whole.size());
                        for (std::size_t i = 0; i < whole.size(); ++i) {
                            EXPECT_EQ(prompt[i].label, whole[i].label);
                            EXPECT_EQ(prompt[i].reason, whole[i].reason);
                            EXPECT_EQ(prompt[i].kind, whole[i].kind);
                            EXPECT_EQ(prompt[i].flag, whole[i].flag);
                        }
                    }
                }
            }
        }
    }
}

// A plan is filled in by hand and turned into text, so the wording is tested apart from the rules
// that compute a plan.
TEST(PlanTexts, ModifiersAndDescription) {
    orders::FirePlan plan;
    plan.band = 2;
    plan.difficulty = fire::Difficulty::Routine;
    plan.target = 8;
    plan.dm = 7;
    // Target 8 less DM 7 would be 1, but the text asks for 3+: the needed roll is held at 3. Two
    // dice reach that in 35 of 36 throws, printed as 97%.
    EXPECT_EQ(orders::describe_plan(plan),
              "Medium: Routine 8+, DM +7 (skill 0, Dex +0), needs 3+ (97%)");
    plan.skill = 2;
    plan.characteristic = 9;
    plan.moving = -1;
    plan.unskilled = true;
    plan.cover = true;
    plan.tactics = 2;
    // The DM is printed as stored and not added up from the modifiers, so +0 next to this list is
    // what the text should show. Rolling 8+ succeeds in 15 of 36 throws, 41.67%, which is cut to
    // 41%.
    plan.dm = 0;
    plan.note = "aimed";
    EXPECT_EQ(orders::plan_modifiers(plan),
              (std::vector<std::string>{"skill 2", "Dex +1", "moving -1", "unskilled", "cover",
                                        "+2 tactics"}));
    EXPECT_EQ(orders::describe_plan(plan),
              "Medium: Routine 8+, DM +0 (skill 2, Dex +1, moving -1, unskilled, cover, +2 "
              "tactics), needs 8+ (41%), aimed");
    // Ready-made notes take the place of the skill, Dex and unskilled parts. The situation follows
    // them: moving, cover and tactics.
    plan.notes = {"braced"};
    plan.characteristic = -5;
    EXPECT_EQ(orders::plan_modifiers(plan),
              (std::vector<std::string>{"braced", "moving -1", "cover", "+2 tactics"}));
    // Without notes, skill and Dex come back. A zero or a false flag adds no text, and the
    // characteristic of -5 shows as Dex -1.
    plan.notes.clear();
    plan.moving = 0;
    plan.cover = false;
    plan.tactics = 0;
    plan.unskilled = false;
    EXPECT_EQ(orders::plan_modifiers(plan), (std::vector<std::string>{"skill 2", "Dex -1"}));
}

}  // namespace

namespace {

// "Walk to" is grey "no path" exactly when approach_cell finds no free cell next to the NPC.
TEST(OrderMenus, WalkToAgreesWithTheApproachCell) {
    struct Case {
        std::string name;
        std::vector<Cell> walls;
        bool reached;
    };
    // Eight cells. Closing them leaves no free cell to stand on beside the NPC.
    std::vector<Cell> ring;  // every cell around (10, 10)
    for (std::int16_t r = 9; r <= 11; ++r)
        for (std::int16_t c = 9; c <= 11; ++c)
            if (r != 10 || c != 10) ring.push_back({r, c});
    // The ring at distance 2 has 16 cells, of which 15 are closed. The gap at (12, 12) is on the
    // side away from Ada, so a path has to go round the fence to use it.
    std::vector<Cell> fence;  // the cells at distance 2 around (10, 10), one left open
    for (std::int16_t r = 8; r <= 12; ++r)
        for (std::int16_t c = 8; c <= 12; ++c)
            if (std::max(std::abs(r - 10), std::abs(c - 10)) == 2 && !(r == 12 && c == 12))
                fence.push_back({r, c});
    std::vector<Cell> closed = fence;
    closed.push_back({12, 12});
    // The ring takes away the cells to stand on, while the closed fence leaves them free but out
    // of reach. Both must give "no path", and the gap alone must make the difference between the
    // last two cases.
    const Case cases[] = {
        {"open ground", {}, true},
        {"every neighbour closed", ring, false},
        {"a fence with a gap", fence, true},
        {"a closed fence", closed, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::FightBuilder f = scene();
        f.npc({.n = 1, .row = 10, .col = 10});
        // Terrain 50 is closed to walkers.
        for (const Cell& w : c.walls) f.cell(w.row, w.col, 0, 50);
        const GroundGame game = f.game();
        EXPECT_EQ(orders::approach_cell(game, 0, 1).has_value(), c.reached);
        // The menu and approach_cell are asked separately, for the same member and NPC, so the
        // entry cannot promise a walk that the order would fail to find.
        EXPECT_EQ(grey(orders::execute(game, npc(1)), "Walk to"),
                  c.reached ? std::nullopt : std::optional<std::string>("no path"));
        // The prompt's entries leave the path search out: moves are offered as cells.
        EXPECT_EQ(orders::target_actions(game, npc(1)).at(1).reason, std::nullopt);
    }
}

}  // namespace

}  // namespace combat_order_menus_test
