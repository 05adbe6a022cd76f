/*
 * Pins the exact text written for a combat state and its parts, and the ground hash that depends
 * on that text. Literal expected strings fix the spelling first; the hash tests then change one
 * field at a time and compare whole-game hashes. The last test sends a large state through the
 * squad encoding and through a clone, using the same text as a snapshot for comparison. Since the
 * text feeds the hash, a change in field order, spacing or quoting shows up as a changed hash as
 * well as a failed string comparison.
 */
#include "ks1/ground/combat/combat_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/core/fnv.h"
#include "engine/play/hash.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "ks1/save/image/image_squad.h"
#include "ks1/space/flight_text.h"
#include "tests/kit/play_images.h"
#include "tests/kit/prompt_game.h"

namespace {

using namespace ks1;
using combat_text::text_of;
using round::Cell;
using round::Unit;

// Text of one untouched turn. The fresh record holds five of them, so the expected line repeats it
// five times.
const std::string kTurn =
    "Turn { moved: false, attacked: false, done: false, hold: false, speed: 0, evade: false, "
    "mp: 0 }";
// Five flags, all false; the fresh record prints this list three times, under full_auto, reloading
// and advance.
const std::string kFive = "[false, false, false, false, false]";

TEST(CombatStateText, FreshRecordLineVerbatim) {
    const std::string t = kTurn;
    const std::string f = kFive;
    // Field order and the ", " separators are part of what is checked. The nested records p1,
    // orders, fire, p22 and p6 all print the same type name, State, so only the field name in
    // front tells them apart.
    const std::string want =
        "State { encounter: false, round: 0, pools: {}, ablat_worn: [0, 0, 0, 0, 0], compendium: "
        "Compendium { version: \"\", weapon_skill: {}, roles: {}, picture: {}, records: {} }, "
        "derived: [], p1: State { defs: [], done: [], encounter: None, turns: [" +
        t + ", " + t + ", " + t + ", " + t + ", " + t +
        "], npcs: {}, strip: \"\", log: [], acting: None, fx: Fx { seq: 0, unit: None, walk: [], "
        "shots: [], hits: [], blasts: [] }, logged: 0, clock: None, pending: 0, explore_ticks: 0, "
        "walked: 0 }, orders: State { full_auto: " +
        f +
        ", menu: None, hover: \"\", path: [], target: None, hovered: None }, fire: State { rapid: "
        "None, reloading: " +
        f +
        ", disarmed: [], pending: [] }, p22: State { declared: 0, spent: 0, round: 0, paused: "
        "None }, p6: State { advance: " +
        f + " } }";
    EXPECT_EQ(text_of(round::combat_state_new()), want);
    // state_text adds the optional layer around text_of: Some(...) for a present state, None for
    // an absent one.
    EXPECT_EQ(combat_text::state_text(round::combat_state_new()), "Some(" + want + ")");
    EXPECT_EQ(combat_text::state_text(std::nullopt), "None");

    // The golden of combat_text_golden.py: that text as the state hash feeds it, by FNV-1a 64.
    const std::string some = combat_text::state_text(round::combat_state_new());
    // The hashed bytes include the Some( ) wrapper, not just the bare record. This constant and
    // the string above belong together: a deliberate change to the text needs both updated.
    EXPECT_EQ(engine::play::fnv1a_write(engine::fnv::kOffsetBasis, some), 0x35df7faf440f9c17ULL);

    // Building a state from rules must differ from a fresh one in the compendium alone; with rules
    // that hold just a version, derived and p1.defs stay empty.
    compendium::Compendium rules;
    rules.version = "1.0";
    const squad::CombatState with = round::combat_state_with_defs(rules);
    squad::CombatState expected = round::combat_state_new();
    expected.compendium = rules;
    EXPECT_EQ(with, expected);
}

TEST(CombatStateText, ValuesOfEveryKind) {
    using orders::Op;
    using orders::OpKind;
    const Unit npc3{Unit::Kind::Npc, 3};
    orders::MenuItem fire_item{70, "Fire", Op::of(OpKind::Fire), std::nullopt};
    // The last member is the reason an item is greyed. Its inner quotes must come out escaped
    // inside Some("..."), while fire_item, which has no reason, prints grey: None.
    orders::MenuItem grey_item{82, "Reload", Op::of(OpKind::Reload), "no \"spare\" clip"};
    orders::Menu menu{npc3, {fire_item, grey_item}, 0};
    // Members left unset here are still printed with their defaults: participants: None,
    // allow_save: false and surprise: Roll.
    round::Def def;
    def.id = "default";
    def.start = round::start::Sight{};
    def.end = round::ending::Open{1};
    def.boundary = round::boundary::Screen{};
    def.alerted_rounds = 10;
    def.auto_break = true;
    def.attacker = round::Side::Npcs;
    compendium::RoleEntry role;
    role.id = "wolf";
    role.label = "wolf";
    role.animal = true;
    role.upp = {7, 7, 7, 7, 7, 7};
    role.hits = {4, 3};
    // The skills map and the tactics member are separate: "Tactics": 1 appears in the map while
    // tactics still prints 0.
    role.skills = {{"Tactics", 1}};
    role.armour = compendium::ArmourValues{0, 0, 0, true};
    role.natural_weapon = compendium::NaturalWeapon{1, 2};
    role.morale = compendium::Morale::VeryLow;
    compendium::Compendium rules;
    rules.version = "1.0";
    rules.weapon_skill = {{28, "Handgun"}};
    rules.roles = {{"wolf", role}};
    rules.picture = {{30, "wolf"}};
    rules.records = {{{1, 0, 28}, "wolf"}};
    tactics::TacticsState tactics;
    // A pair inside an optional gives two sets of parentheses: Some((7, Approach { left: 4 })).
    tactics.paused = std::pair<std::uint8_t, tactics::Intent>{7, tactics::intent::Approach{4}};
    flight::Flight flight;
    flight.scroll = {1, -2, 3, 0, 0, 0, 0, 0, 0, 9};
    flight.old_x = -5;
    flight.stop = true;

    struct Case {
        std::string got;
        std::string want;
    };
    // The spelling follows the shape of the value. A choice without data is a bare name (Level),
    // one unnamed value goes in parentheses (Radius(29)), and named members go in braces (Open {
    // rounds: 1 }). A cell is itself a tuple, so as a target it prints Cell((3, 4)). The explicit
    // EncounterEnd, Target and Intent wrappers make text_of receive the variant type rather than
    // the bare alternative.
    const Case cases[] = {
        {text_of(round::EncounterEnd{round::ending::Open{1}}), "Open { rounds: 1 }"},
        {text_of(round::EncounterEnd{round::ending::Locked{}}), "Locked { escape: None }"},
        {text_of(round::EncounterEnd{round::ending::Locked{round::Rect{1, 2, 3, 4}}}),
         "Locked { escape: Some(Rect { r0: 1, c0: 2, r1: 3, c1: 4 }) }"},
        {text_of(round::EncounterBoundary{round::boundary::Radius{29}}), "Radius(29)"},
        {text_of(round::EncounterBoundary{round::boundary::Area{{1, 2, 3, 4}}}),
         "Area(Rect { r0: 1, c0: 2, r1: 3, c1: 4 })"},
        {text_of(round::EncounterBoundary{round::boundary::Level{}}), "Level"},
        {text_of(round::EncounterStart{round::start::Unsupported{"ambush"}}),
         "Unsupported(\"ambush\")"},
        {text_of(def),
         "Def { id: \"default\", start: Sight, end: Open { rounds: 1 }, boundary: Screen, "
         "participants: None, auto_break: true, allow_save: false, surprise: Roll, attacker: "
         "Npcs, alerted_rounds: 10 }"},
        {text_of(round::Surprise::None), "None"},
        {text_of(Cell{3, 4}), "(3, 4)"},
        {text_of(Cell{-1, 0}), "(-1, 0)"},
        {text_of(round::Shot{{1, 2}, {3, 4}, 0}), "((1, 2), (3, 4), 0)"},
        {text_of(round::Hit{npc3, {4, 5}, 7}), "(Npc(3), (4, 5), 7)"},
        {text_of(compendium::RecordKey{1, 0, 28}), "(1, 0, 28)"},
        {text_of(Unit{Unit::Kind::Skyfarer, 2}), "Skyfarer(2)"},
        {text_of(orders::Target{Cell{3, 4}}), "Cell((3, 4))"},
        {text_of(orders::Target{Unit{Unit::Kind::Skyfarer, 0}}), "Unit(Skyfarer(0))"},
        {text_of(orders::Target{Unit{Unit::Kind::Npc, 5}}), "Unit(Npc(5))"},
        {text_of(orders::Target{orders::target::Object{3}}), "Object(3)"},
        {text_of(orders::Target{orders::target::Portrait{1}}), "Portrait(1)"},
        {text_of(Op::of(OpKind::HoldHere)), "HoldHere"},
        {text_of(Op::of(OpKind::Look)), "Look"},
        {text_of(Op::moving(orders::MoveMode::Walk)), "Move(Walk)"},
        {text_of(Op::select(2)), "Select(2)"},
        {text_of(Op::character(1)), "Character(1)"},
        {text_of(Op::deferred(orders::kLaterTags[0])), "Later(\"P15\")"},
        {text_of(fire_item), "MenuItem { key: 70, label: \"Fire\", op: Fire, grey: None }"},
        {text_of(menu),
         "Menu { target: Unit(Npc(3)), items: [MenuItem { key: 70, label: \"Fire\", op: Fire, "
         "grey: None }, MenuItem { key: 82, label: \"Reload\", op: Reload, grey: Some(\"no "
         "\\\"spare\\\" clip\") }], default: 0 }"},
        {text_of(tactics::Intent{tactics::intent::Flee{2, false}}),
         "Flee { left: 2, attack: false }"},
        {text_of(tactics::Intent{tactics::intent::Attack{true}}), "Attack { checked: true }"},
        {text_of(tactics),
         "State { declared: 0, spent: 0, round: 0, paused: Some((7, Approach { left: 4 })) }"},
        {text_of(fire::Pending{npc3, {5, 6}, 40, {fire::Difficulty::Formidable, 15, -3}, 5, true}),
         "Pending { who: Npc(3), cell: (5, 6), weapon: 40, task: Task { difficulty: Formidable, "
         "target: 15, dm: -3 }, round: 5, launcher: true }"},
        {text_of(rules),
         "Compendium { version: \"1.0\", weapon_skill: {28: \"Handgun\"}, roles: {\"wolf\": "
         "RoleEntry { id: \"wolf\", label: \"wolf\", source: \"\", animal: true, upp: [7, 7, 7, "
         "7, 7, 7], hits: [4, 3], skills: {\"Tactics\": 1}, tactics: 0, leader: 0, recon: 0, "
         "armour: Some(ArmourValues { bullets: 0, lasers: 0, melee: 0, exposed: true }), weapon: "
         "None, from_record: false, natural_weapon: Some(NaturalWeapon { bonus: 1, hits: 2 }), "
         "morale: VeryLow }}, picture: {30: \"wolf\"}, records: {(1, 0, 28): \"wolf\"} }"},
        {flight::flight_text(flight),
         "Some(Flight { scroll: [1, -2, 3, 0, 0, 0, 0, 0, 0, 9], old_x: -5, old_y: 0, command: 0, "
         "stop: true, old_direction: 0 })"},
        {flight::flight_text(std::nullopt), "None"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);

    // Texts take the Unicode-aware quoting.
    squad::CombatState s = round::combat_state_new();
    s.p1.strip = "a\tb\xC2\xAD\xC3\xA9";
    EXPECT_NE(text_of(s).find("strip: \"a\\tb\\u{ad}\xC3\xA9\""), std::string::npos);
}

// A game whose hash the tests compare, with or without a party-combat state.
struct Hashed {
    GroundGame game = kit::prompt_game(kit::DsImage{});
    // Starts from a new combat state on every call, so changes never pile up between calls. The
    // rest of the game is kept, and the changed state stays in game.combat after the return.
    std::string hash_with(const std::function<void(squad::CombatState&)>& change) {
        game.combat = round::combat_state_new();
        change(*game.combat);
        return prompts::ground_hash(game);
    }
};

TEST(CombatStateText, GroundHashFollowsEveryField) {
    Hashed h;
    // Must be taken before the first hash_with, which fills game.combat and does not clear it
    // again.
    const std::string none = prompts::ground_hash(h.game);
    const std::string fresh = h.hash_with([](squad::CombatState&) {});
    EXPECT_NE(none, fresh);
    EXPECT_EQ(fresh, h.hash_with([](squad::CombatState&) {}))
        << "the hash is a function of the state";

    using Change = std::function<void(squad::CombatState&)>;
    // Several changes store a value that looks like a default: pools[3] = 0 adds a key, an empty
    // string lengthens the log, and clock = 0 turns None into Some(0). Presence alone must change
    // the hash.
    const Change changes[] = {
        [](squad::CombatState& s) { s.encounter = true; },
        [](squad::CombatState& s) { s.pools[3] = 0; },
        [](squad::CombatState& s) { s.ablat_worn[4] = 1; },
        [](squad::CombatState& s) { s.compendium.edit().version = "1.0"; },
        [](squad::CombatState& s) { s.derived.push_back(9); },
        [](squad::CombatState& s) { s.p1.log.push_back(""); },
        [](squad::CombatState& s) { s.p1.turns[2].mp = 10; },
        [](squad::CombatState& s) { s.p1.npcs[1].routed = true; },
        [](squad::CombatState& s) { s.p1.fx.seq = 1; },
        [](squad::CombatState& s) { s.p1.clock = 0; },
        [](squad::CombatState& s) { s.p1.strip = "\xC2\xAD"; },
        [](squad::CombatState& s) { s.orders.hover = "x"; },
        [](squad::CombatState& s) { s.orders.hovered = orders::target::Portrait{0}; },
        [](squad::CombatState& s) { s.fire.disarmed.push_back(1); },
        [](squad::CombatState& s) { s.p22.declared = -1; },
        [](squad::CombatState& s) { s.p6.advance[0] = true; },
    };
    // Starting with both earlier hashes and inserting each new one proves the results differ from
    // one another, not merely from the fresh state. insert().second is false as soon as a hash
    // repeats.
    std::set<std::string> seen{none, fresh};
    for (std::size_t i = 0; i < std::size(changes); ++i)
        EXPECT_TRUE(seen.insert(h.hash_with(changes[i])).second) << "change " << i;

    // The same record in a game whose image differs: the hash follows the image too.
    Hashed moved;
    ks1::state::poke_ds_word(moved.game, ks1::dseg::kPartyRow, 7);
    const std::string elsewhere = moved.hash_with([](squad::CombatState&) {});
    EXPECT_NE(elsewhere, fresh);
    // Each game is hashed again after the other one. Equal combat records must not let anything
    // kept from one call carry one game's image into the other's hash.
    EXPECT_EQ(h.hash_with([](squad::CombatState&) {}), fresh);
    EXPECT_EQ(moved.hash_with([](squad::CombatState&) {}), elsewhere);
}

// The hash keeps the last record it wrote the text of, sharing the rules tables with the game:
// the tables changed in place afterwards must still change the hash.
TEST(CombatStateText, GroundHashFollowsTheRulesTablesChangedInPlace) {
    Hashed h;
    const std::string before = h.hash_with([](squad::CombatState&) {});
    // Hashing twice without a change gives the same value, and leaves this record as the last one
    // written before the edit below.
    EXPECT_EQ(prompts::ground_hash(h.game), before);
    // Edits the tables directly instead of through hash_with, which would replace the whole state
    // and so miss the in-place case.
    h.game.combat->compendium.edit().version = "2.0";
    const std::string after = prompts::ground_hash(h.game);
    EXPECT_NE(after, before);
    // A separate game given the same version from the start must reach the same hash: the content
    // counts, not the way it got there.
    Hashed fresh;
    EXPECT_EQ(fresh.hash_with([](squad::CombatState& s) { s.compendium.edit().version = "2.0"; }),
              after);
}

TEST(CombatStateCopy, SquadRoundTripAndIndependentClone) {
    const squad::CombatState large = kit::large_combat_state();
    // These sizes keep the sample large, and they guarantee that log.front() and roles.begin()
    // below have an element to refer to.
    ASSERT_EQ(large.p1.log.size(), 64u);
    ASSERT_EQ(large.p1.npcs.size(), 32u);
    ASSERT_EQ(large.compendium->roles.size(), 25u);
    const std::string before = text_of(large);

    const auto decoded = image::decode_sqd(image::encode_sqd(large));
    // The result has two layers, decoding success and then an optional state. Both are asserted
    // before the double dereference.
    ASSERT_TRUE(decoded) << decoded.error();
    ASSERT_TRUE(decoded->has_value());
    EXPECT_EQ(**decoded, large);
    EXPECT_EQ(text_of(**decoded), before);

    squad::CombatState copy = round::clone_combat_state(large);
    EXPECT_EQ(text_of(copy), before);
    // The edits reach different kinds of storage: a list, a map entry, the rules tables behind
    // edit(), and the optional menu. A clone that copied only the outer level would let one of
    // them show through in large.
    copy.p1.log.front() = "changed";
    copy.p1.npcs[5].role = "changed";
    copy.compendium.edit().roles.begin()->second.skills["Tactics"] = 9;
    copy.orders.menu->items[0].label = "changed";
    EXPECT_EQ(text_of(large), before) << "the copy shares nothing with its source";
    EXPECT_NE(text_of(copy), before);
}

}  // namespace
