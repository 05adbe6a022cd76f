/*
 * Checks the decision offered to the player during a combat turn: which options appear, in what
 * order, whether each is enabled, what it does when picked, and where the acting member can walk.
 * Most tests build a synthetic data-segment image and a two-member party, adjust the turn or
 * encounter state, ask for the decision and read its options by id. The leader byte in the image
 * picks the acting member, and the turn record at that index sets the movement budget. Two later
 * tests go beneath the prompt, to the limits on map size and to the walkability grid that must
 * agree with single-cell checks.
 */
#include "ks1/ground/prompts/turns.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ks1/ground/combat/paths.h"
#include "ks1/ground/prompts/commands.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/prompt_game.h"

namespace {

namespace turns = ks1::turns;
namespace action = ks1::turns::action;
using engine::input::Key;
using ks1::round::Cell;
using ks1::round::Unit;

// Data-segment offset of the byte that selects the acting member. It must be set in the image
// before the game is built from it.
constexpr std::uint16_t kLeader = 27535;
constexpr std::uint16_t kMap = 0x9000;  // the map cells, in the data segment

// Keeps the order of the options, so comparing the result with a list checks order and absence as
// well as presence.
std::vector<std::string> ids(const engine::play::Decision& d) {
    std::vector<std::string> out;
    for (const auto& o : d.options) out.push_back(o.id);
    return out;
}

// Returns a reference into the decision passed in, which must outlive it. A missing id throws, so
// the test fails with that id in the message.
const engine::play::DecisionOption& option(const engine::play::Decision& d, std::string_view id) {
    for (const auto& o : d.options)
        if (o.id == id) return o;
    throw std::runtime_error("no option " + std::string(id));
}

// A 12 x 6 outdoor map with a wall down column 3; the party stands at (2, 1); object 5 lies on
// (0, 0) and (1, 1); NPC 2 stands on the current map 3, NPC 1 unplaced, NPC 3 elsewhere.
kit::DsImage combat_image() {
    kit::DsImage ds;
    // A map cell takes three bytes, and the word at 27947 is the number of columns. Together with
    // the 1 at 23610 this gives the 12 by 6 bounds that the movement test expects.
    ds.far_ptr(188, kMap, ks1::kDataSegment).byte(23610, 1).word(27947, 6);
    // The second byte of a cell decides here whether it can be walked on: 20 is open ground and 0
    // is the wall in column 3.
    for (int r = 0; r < 12; ++r)
        for (int c = 0; c < 6; ++c)
            ds.byte(static_cast<std::uint16_t>(kMap + 3 * (r * 6 + c) + 1), c == 3 ? 0 : 20);
    // The first byte of a cell holds what lies on it. Codes 10 and 11 both mean object 5; the
    // second is in cell 7, which is 1 * 6 + 1, so row 1, column 1.
    ds.byte(kMap, 10).byte(kMap + 3 * 7, 11);
    // The party position is stored in half cells, so 4 and 2 stand for row 2, column 1.
    ds.word(0x6B6C, 4).word(0x63F5, 2);
    ds.byte(232, 3).byte(25624, 3);
    ds.byte(25590 + 46, 3).word(25590 + 46 + 30, 1);
    ds.byte(25590 + 92, 3).word(25590 + 92 + 32, 2);
    ds.byte(25590 + 138, 1).word(25590 + 138 + 30, 5);
    return ds;
}

// Only slots 0 and 1 are filled, so any other leader value points at an empty slot. A fresh
// encounter already lets the party act, and member 0 has a speed set, so its mp of 2 is the step
// budget.
ks1::GroundGame combat_game(const kit::DsImage& ds = combat_image()) {
    kit::PartyBlockBuilder party;
    kit::member_up(party, 0, "Ann");
    kit::member_up(party, 1, "Bo");
    ks1::GroundGame game = kit::prompt_game(ds, party);
    game.combat.emplace();
    game.combat->p1.encounter.emplace();
    game.combat->p1.strip = "Round 1";
    game.combat->p1.turns[0] = ks1::round::Turn{.speed = 1, .mp = 2};
    return game;
}

// Yields no value when the option carries no turn action, so comparing the result with an expected
// action also fails if the action is missing.
std::optional<turns::TurnAction> action_of(const engine::play::DecisionOption& o) {
    return turns::turn_action_of(o.action);
}

TEST(CombatTurn, NoPromptOutsideThePartysTurn) {
    ks1::GroundGame game = combat_game();
    game.combat->p1.encounter->side = ks1::round::Side::Npcs;
    EXPECT_FALSE(turns::offer_combat_turn(game));
    // The side is still the NPCs' here; the interrupt alone brings the prompt back.
    game.combat->p1.encounter->interrupt = std::pair<std::uint8_t, std::uint8_t>{1, 0};
    EXPECT_TRUE(turns::offer_combat_turn(game));
    // The encounter goes before the combat that holds it, because resetting it afterwards would
    // reach through an empty optional.
    game.combat->p1.encounter.reset();
    EXPECT_FALSE(turns::offer_combat_turn(game));
    game.combat.reset();
    EXPECT_FALSE(turns::offer_combat_turn(game));
}

TEST(CombatTurn, ChoosingWhoGoesFirst) {
    ks1::GroundGame game = combat_game();
    // While this is set, the choice of side replaces the acting member's options altogether.
    game.combat->p1.encounter->choosing = true;
    const auto d = turns::offer_combat_turn(game);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->kind, engine::play::kCombatTurn);
    EXPECT_EQ(engine::play::site_word(d->context), "t.combat.turn");
    EXPECT_EQ(d->title, "Round 1");
    EXPECT_EQ(ids(*d), (std::vector<std::string>{"first:party", "first:npcs"}));
    EXPECT_EQ(d->options[0].input, engine::play::Events{Key{0x139}});
    EXPECT_EQ(d->options[1].input, engine::play::Events{Key{0x131}});
    // These two choices work through their key input alone and carry no turn action.
    EXPECT_FALSE(d->options[0].action);
}

TEST(CombatTurn, ActingMemberDownOrDone) {
    struct Case {
        const char* name;
        std::uint8_t leader;
        bool done;
        std::uint64_t who;
    };
    // Each case leaves ending the turn as the one option, for a different reason: slot 2 has no
    // member, leader 7 is reported as member 4, which is empty too, and member 0 has finished.
    const Case cases[] = {
        {"empty slot 2", 2, false, 2},
        {"slot 7 acts as 4", 7, false, 4},
        {"turn done", 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::DsImage ds = combat_image();
        ds.byte(kLeader, c.leader);
        ks1::GroundGame game = combat_game(ds);
        game.combat->p1.turns[0].done = c.done;
        const auto d = turns::offer_combat_turn(game);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->context.who, c.who);
        EXPECT_EQ(ids(*d), std::vector<std::string>{"end_turn"});
        EXPECT_EQ(action_of(d->options[0]), turns::TurnAction{action::EndTurn{}});
    }
}

// A member's option is labelled with the record's 20-byte name field, not the bytes after it.
TEST(CombatTurn, MemberLabelsAreTheTwentyByteNameField) {
    ks1::GroundGame game = combat_game();
    // Member 0's name starts at offset 258 of the party block. No NUL is written in these 32
    // bytes, so the label can stop after 20 characters only because of the field's length.
    for (std::uint16_t i = 0; i < 32; ++i)
        ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(258 + i), i < 20 ? 'A' : 'x');
    const auto d = turns::offer_combat_turn(game);
    ASSERT_TRUE(d);
    EXPECT_EQ(option(*d, "select:0").label, std::string(20, 'A'));
}

TEST(CombatTurn, MembersNpcsObjectsAndMovement) {
    ks1::GroundGame game = combat_game();
    game.combat->fire.rapid = std::vector<std::uint8_t>{2};
    // A member who is done stays in the list but is disabled, and the option still carries its
    // select action.
    game.combat->p1.turns[1].done = true;
    const auto d = turns::offer_combat_turn(game);
    ASSERT_TRUE(d);
    // Object 5 covers two cells yet is listed once, and NPCs 1 and 3 are left out because neither
    // stands on the current map.
    EXPECT_EQ(ids(*d),
              (std::vector<std::string>{"end_turn", "fire:rapid", "select:0", "menu:skyfarer/0",
                                        "select:1", "menu:skyfarer/1", "menu:npc/2", "fire:npc/2",
                                        "menu:obj/5", "take:obj/5"}));
    EXPECT_EQ(option(*d, "fire:rapid").input, engine::play::Events{Key{0x11C}});
    EXPECT_EQ(option(*d, "select:0").label, "Ann");
    EXPECT_TRUE(option(*d, "select:0").enabled);
    EXPECT_FALSE(option(*d, "select:1").enabled);
    EXPECT_EQ(action_of(option(*d, "select:1")), turns::TurnAction{action::SelectMember{1}});
    EXPECT_EQ(option(*d, "menu:npc/2").label, "Actions: npc/2");
    EXPECT_EQ(action_of(option(*d, "menu:npc/2")),
              (turns::TurnAction{action::OpenMenu{Unit{Unit::Kind::Npc, 2}}}));
    EXPECT_EQ(action_of(option(*d, "menu:obj/5")),
              turns::TurnAction{action::OpenMenu{ks1::orders::target::Object{5}}});

    ASSERT_TRUE(d->movement);
    const engine::play::Movement& m = *d->movement;
    EXPECT_EQ(m.origin, (engine::play::Cell{2, 1}));
    EXPECT_EQ(m.bounds, (engine::play::Cell{12, 6}));
    EXPECT_EQ(m.max_steps, 2u);
    // Two steps from (2, 1) span rows 0 to 4 and columns -1 to 3; the map edge and the wall cut
    // the columns to 0 to 2. Without the party's own cell that leaves 14, expected row by row.
    std::vector<engine::play::Cell> cells;
    for (std::int16_t r = 0; r <= 4; ++r)
        for (std::int16_t c = 0; c <= 2; ++c)
            if (r != 2 || c != 1) cells.emplace_back(r, c);
    EXPECT_EQ(m.cells, cells);
    EXPECT_EQ(m.directions.size(), 8u);
    // East is first in alphabetical order among the eight names. Northwest lowers both numbers, so
    // rows grow southward and columns eastward.
    EXPECT_EQ(m.directions.begin()->first, "east");
    EXPECT_EQ(m.directions.at("northwest"), (engine::play::Cell{-1, -1}));
}

TEST(CombatTurn, CellResolver) {
    ks1::GroundGame game = combat_game();
    const auto d = turns::offer_combat_turn(game);
    ASSERT_TRUE(d && d->cell_resolver);
    const auto& resolve = *d->cell_resolver;
    // Turns a refusal into an empty optional, so that accepted cells compare directly with the
    // expected action.
    auto resolved = [&](std::int16_t r, std::int16_t c, bool menu) {
        auto a = resolve(r, c, menu);
        return a ? turns::turn_action_of(*a) : std::nullopt;
    };
    const auto move = [](std::int16_t r, std::int16_t c) {
        return turns::TurnAction{action::Command{turns::Verb::Move, Cell{r, c}}};
    };
    EXPECT_EQ(resolved(3, 2, false), move(3, 2));    // this turn
    EXPECT_EQ(resolved(11, 0, false), move(11, 0));  // beyond the budget, within 62 steps
    // Asking for a menu needs no route: the same cell behind the wall is refused below as a move.
    EXPECT_EQ(resolved(0, 5, true), (turns::TurnAction{action::OpenMenu{Cell{0, 5}}}));
    // In order: a cell cut off by the wall, the wall itself, the cell the party stands on, and one
    // off the map.
    for (const Cell c : {Cell{0, 5}, Cell{0, 3}, Cell{2, 1}, Cell{-1, 0}}) {
        const auto refused = resolve(c.row, c.col, false);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "play: no legal movement route to that cell");
        EXPECT_EQ(refused.error().size(), 42u);
    }
}

TEST(CombatTurn, BudgetFromTheTurnRecord) {
    struct Case {
        const char* name;
        ks1::round::Turn turn;
        std::uint16_t steps;
    };
    // With neither speed nor a move made, the budget is 10 and the mp of 1 is ignored. Evading
    // halves 7 and rounds down to 3. A negative mp counts as 0 and does not wrap to a large
    // unsigned number.
    const Case cases[] = {
        {"fresh turn", {.mp = 1}, 10},  // mp counts only once the member has moved
        {"evading halves", {.speed = 1, .evade = true, .mp = 7}, 3},
        {"no move left", {.moved = true, .mp = -4}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks1::GroundGame game = combat_game();
        game.combat->p1.turns[0] = c.turn;
        const auto d = turns::offer_combat_turn(game);
        ASSERT_TRUE(d && d->movement);
        EXPECT_EQ(d->movement->max_steps, c.steps);
        // With no steps left the movement block is still offered, only with an empty cell list.
        if (c.steps == 0) {
            EXPECT_TRUE(d->movement->cells.empty());
        }
    }
}

TEST(CombatTurn, OpenMenuReplacesTargets) {
    ks1::GroundGame game = combat_game();
    ks1::orders::Menu menu;
    menu.target = Unit{Unit::Kind::Npc, 2};
    // The last field is the reason an item is refused. It is appended to the label and disables
    // the option, which keeps its place and its action.
    menu.items = {{'f', "Fire", {}, std::nullopt}, {'c', "Converse", {}, "too far"}};
    menu.default_item = 1;
    game.combat->orders.menu = menu;
    const auto d = turns::offer_combat_turn(game);
    ASSERT_TRUE(d);
    EXPECT_EQ(ids(*d), (std::vector<std::string>{"end_turn", "menu:0", "menu:1", "back"}));
    EXPECT_EQ(option(*d, "menu:1").label, "Converse: too far");
    EXPECT_FALSE(option(*d, "menu:1").enabled);
    EXPECT_TRUE(option(*d, "menu:0").enabled);
    EXPECT_EQ(action_of(option(*d, "menu:1")), turns::TurnAction{action::MenuEntry{1}});
    EXPECT_EQ(option(*d, "back").label, "Close menu");
    EXPECT_EQ(action_of(option(*d, "back")), turns::TurnAction{action::CloseMenu{}});
    // The default follows the menu's own default item even when that item is disabled.
    EXPECT_EQ(d->default_id, "menu:1");
    EXPECT_FALSE(d->movement);
}

TEST(CombatTurn, TargetEntries) {
    using ks1::orders::ActionEntry;
    // The first number selects the verb: 2 fires, 4 converses, 5 takes and 10 holds. 0 and 7
    // produce no option, and the second entry with 2 is dropped because its id is already present.
    const std::vector<ActionEntry> entries = {
        {"Walk", std::nullopt, 0, 0},
        {"Shoot", std::nullopt, 2, 0},
        {"Talk", "busy", 4, 0},
        {"Grab", std::nullopt, 5, 0},
        {"Hold", std::nullopt, 10, 0},
        {"Odd", std::nullopt, 7, 0},
        {"Shoot again", std::nullopt, 2, 0},
    };
    struct Case {
        const char* name;
        ks1::orders::Target target;
        std::string text;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"own member",
         Unit{Unit::Kind::Skyfarer, 1},
         "skyfarer/1",
         {"fire:skyfarer/1", "converse:skyfarer/1", "take:skyfarer/1", "hold"}},
        {"other member",
         Unit{Unit::Kind::Skyfarer, 0},
         "skyfarer/0",
         {"fire:skyfarer/0", "converse:skyfarer/0", "take:skyfarer/0"}},
        {"npc", Unit{Unit::Kind::Npc, 1}, "npc/1", {"fire:npc/1", "converse:npc/1", "take:npc/1"}},
        {"object",
         ks1::orders::target::Object{12},
         "obj/12",
         {"fire:obj/12", "converse:obj/12", "take:obj/12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::play::Decision d;
        // The last argument is the acting member's slot. Hold appears only when the target is that
        // very member, so NPC 1 does not get it despite the equal number.
        turns::add_target_entries(d, c.target, c.text, entries, 1);
        turns::add_target_entries(d, c.target, c.text, entries, 1);  // repeats are skipped
        EXPECT_EQ(ids(d), c.ids);
        EXPECT_FALSE(d.options[1].enabled);
        EXPECT_EQ(d.options[0].label, "Shoot");
        EXPECT_TRUE(d.options[0].input.empty());
        EXPECT_EQ(action_of(d.options[2]),
                  (turns::TurnAction{action::Command{turns::Verb::Take, c.target}}));
    }
}

TEST(CombatTurn, ScansAreBoundedByTheLargestMap) {
    kit::DsImage ds = combat_image();
    // A 64 KB segment has room for 65535 / 3 = 21845 cells of three bytes. The oversized column
    // count is cut to that, which leaves a single row.
    ds.byte(23610, 0xFF).word(27947, 0xFFFF).far_ptr(188, 0xFFF0, ks1::kDataSegment);
    ks1::GroundGame game = combat_game(ds);
    const turns::MapBounds bounds = turns::map_bounds(game);
    EXPECT_EQ(bounds.rows, 1);
    EXPECT_EQ(bounds.cols, 21845);
    // With 100 columns, 21845 / 100 gives 218 rows. The game built earlier is unaffected by this
    // change, and the decision below relies on it still having the one-row map.
    ds.word(27947, 100);
    EXPECT_EQ(turns::map_bounds(combat_game(ds)).rows, 218);
    const auto d = turns::offer_combat_turn(game);
    ASSERT_TRUE(d && d->movement);
    EXPECT_EQ(d->movement->bounds, (engine::play::Cell{1, 21845}));
}

// The whole-map grid reads the map's segment once; single cells read through the image's peek.
// Both must agree wherever the map lies and whatever its cells hold.
TEST(CombatTurn, StepGridMatchesCellByCellReads) {
    namespace state = ks1::state;
    // Cells of every kind: indoor and outdoor floors and walls, NPCs, the broken-up block bit.
    auto fill = [](ks1::GroundGame& game, std::uint16_t segment, std::uint16_t offset) {
        // The differing periods mix the three bytes in many combinations; cell 55, for example,
        // gets 1, 39 and 0x40.
        for (std::uint16_t i = 0; i < 12 * 6; ++i) {
            // The cast wraps within the segment: from offset 0xFFC0, cell 22 lands on 0x0002.
            const auto at = static_cast<std::uint16_t>(offset + 3 * i);
            state::poke(game, segment, at, i % 3 == 1 ? 1 : 0, 1);
            state::poke(game, segment, at + 1, i % 5 == 0 ? 38 + i % 2 : (i * 7) % 110, 1);
            state::poke(game, segment, at + 2, i % 11 == 0 ? 0x40 : i % 13 == 0 ? 1 : 0, 1);
        }
    };
    struct Case {
        const char* name;
        std::uint16_t segment;
        std::uint16_t offset;
        std::size_t segment_bytes;  // 0: the segment is not allocated
        bool apart;
    };
    // The map takes 216 bytes, so a 100-byte segment holds only part of it, and one starting at
    // 0xFFC0 runs over the end of its segment after 64 bytes.
    const Case cases[] = {
        {"data segment", ks1::kDataSegment, kMap, 0, false},
        {"own segment", 0x5000, 0, 0x10000, false},
        {"segment shorter than the map", 0x5000, 3, 100, false},
        {"absent segment", 0x7000, 0, 0, false},
        {"cells past the segment end", ks1::kDataSegment, 0xFFC0, 0, false},
        {"BIOS segment", ks1::kBiosSegment, 0x6A, 0, false},
        {"broken up", 0x5000, 0, 0x10000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ks1::GroundGame game = combat_game();
        if (c.segment_bytes != 0) state::alloc_segment(game, c.segment, c.segment_bytes);
        // Gives the BIOS tick counter four different bytes. On a PC it sits at offset 0x6C, inside
        // the first two cells of a map placed at 0x6A.
        game.memory.bios_ticks = 0x14251A0F;
        fill(game, c.segment, c.offset);
        state::poke_far_ptr(game, 188, {c.offset, c.segment});
        if (c.apart) {
            state::poke_ds_word(game, 0x6D0E, 1);
            // Walkers 1 and 3 in use at (4, 2) and (7, 5), in half cells.
            for (const auto& [slot, row, col] : {std::tuple{1, 4, 2}, std::tuple{3, 7, 5}}) {
                // Walker records are 86 bytes apart, with the in-use flag first, the row at 8 and
                // the column at 10. Walker 3 at (7, 5) is stored as 14 and 10.
                const auto at = static_cast<std::uint16_t>(0x5C54 + 86 * slot);
                state::poke_ds_byte(game, at, 1);
                state::poke_ds_word(game, at + 8, 2 * row);
                state::poke_ds_word(game, at + 10, 2 * col);
            }
        }
        // The second size is larger than the 12 by 6 map, so both ways of reading must also agree
        // beyond its edges.
        for (const auto& [rows, cols] : {std::pair{12, 6}, std::pair{14, 9}}) {
            const auto grid = ks1::orders::step_grid(game, 0, static_cast<std::int16_t>(rows),
                                                     static_cast<std::int16_t>(cols));
            // A grid of the wrong size has to stop the test here, since the loop below indexes it
            // by row and column.
            ASSERT_EQ(grid.size(), static_cast<std::size_t>(rows * cols));
            std::size_t open = 0;
            for (std::int16_t r = 0; r < rows; ++r)
                for (std::int16_t col = 0; col < cols; ++col) {
                    const bool one = ks1::orders::can_step(game, 0, r, col);
                    EXPECT_EQ(grid[static_cast<std::size_t>(r * cols + col)], one ? 1 : 0)
                        << "cell " << r << "," << col;
                    open += one;
                }
            // The short, absent and BIOS segments are exempt, so for them only the agreement of
            // the two readings is checked.
            if (c.segment_bytes == 0x10000 || c.segment == ks1::kDataSegment) {
                EXPECT_GT(open, 0u);  // the case reads real cells, not only zeros
            }
        }
    }
    // Zero rows must give an empty grid.
    EXPECT_TRUE(ks1::orders::step_grid(combat_game(), 0, 0, 6).empty());
}

}  // namespace
