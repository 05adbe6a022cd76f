/*
 * Tests damage from the tables up to the full effect of a hit. The first part looks at pure
 * lookups and arithmetic: which item numbers are weapons or armour, which armour value a weapon
 * meets, and how many points result. The second part builds a small memory image with fight() and
 * lets damage_npc and apply_damage work on it, then compares hit points, flag bytes, log lines,
 * hit records and the recorded calls. NPC hits draw on the pools map of the combat state, while
 * member hits are passed to a "damage" service, which a spy replaces so that each answer can be
 * chosen.
 */
#include "ks1/ground/combat/damage.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/combat/weapons.h"
#include "ks1/ground/rules/compendium_load.h"
#include "ks1/machine/memory_access.h"
#include "tests/ks1/ground/game_fixture.h"
#include "tests/ks1/ground/walk/service_spy.h"

namespace combat_damage_test {

namespace {

using namespace ks1;
using Log = std::vector<std::string>;

TEST(Weapons, TablesAndLookups) {
    const auto table = fire::weapon_table();
    // Rows 3 to 31 hold items 0 to 28. Item 29 is therefore no weapon, and the armour lookups
    // below begin at exactly that number.
    for (std::size_t row = 3; row < 32; ++row) EXPECT_EQ(table[row].item, row - 3);
    EXPECT_EQ(fire::weapon_for_item(24)->damage, fire::kKnockOut);
    EXPECT_EQ(fire::weapon_for_item(130)->name, "chemical grenade");
    EXPECT_FALSE(fire::weapon_for_item(29));
    EXPECT_FALSE(fire::weapon_for_item(128));
    EXPECT_FALSE(fire::weapon_for_item(132));
    // Grenade rows are counted from 1 to 3, so 0 and 4 both find nothing.
    EXPECT_EQ(fire::grenade_row(3)->radiation, 1);
    EXPECT_FALSE(fire::grenade_row(0));
    EXPECT_FALSE(fire::grenade_row(4));
    EXPECT_EQ(fire::hands().name, "hands");
    EXPECT_EQ(fire::hands().weapon_class, fire::kBlade);
    EXPECT_EQ(fire::hands().max_band, 0);
    for (std::uint8_t item = 29; item <= 39; ++item)
        EXPECT_EQ(fire::armour_for_item(item)->item, item);
    EXPECT_EQ(fire::armour_for_item(28), nullptr);
    EXPECT_EQ(fire::armour_for_item(40), nullptr);
    EXPECT_TRUE(fire::armour_for_item(33)->ablative);

    // The three values differ so that each result shows which one was picked: 7 for melee, 4 for
    // bullets. The laser picks -2, which is raised to 0.
    const compendium::ArmourValues armour{4, -2, 7, true};
    EXPECT_EQ(fire::armour_value(armour, *fire::weapon_for_item(26)), 7);  // a blade: melee
    EXPECT_EQ(fire::armour_value(armour, *fire::weapon_for_item(18)), 0);  // a laser, below 0
    EXPECT_EQ(fire::armour_value(armour, *fire::weapon_for_item(24)), 4);  // neural: bullets
    EXPECT_EQ(fire::armour_value(armour, *fire::grenade_row(3)), 0);       // radiation
    EXPECT_EQ(fire::armour_value(armour, *fire::grenade_row(1)), 4);
}

// Checks the points for three bands of penetration against armour, each with its own multiplier
// that doubles with every grade, fractions being dropped.
TEST(Weapons, DamagePoints) {
    struct Case {
        const char* what;
        std::int32_t pen, av;
        // Lifts the limit of pen x 10 for shots that do not penetrate: pen 0 against av 1 can
        // still hurt an exposed target but not a covered one.
        bool exposed;
        std::uint8_t damage, grade;
        std::int32_t points;
    };
    // At grade 2 the multiplier is 2 for high penetration, 1 for low and 1/8 for zero, so damage 8
    // gives 16 in the high case and 1 in the zero case. 9 against 4 and 2 against 1 are high, 5
    // against 3 is low, and pen below av is zero penetration. Equal values are low, even 0 and 0.
    // Halves are cut: damage 3 at x1/2 gives 1.
    const std::vector<Case> cases = {
        {"knock-out whatever the armour", 0, 50, false, 255, 0, 255},
        {"high penetration at x8", 9, 4, false, 8, 4, 64},
        {"high penetration at the lowest grade", 2, 1, false, 3, 0, 1},
        {"a radiation grenade against av 0", 8, 0, false, 8, 2, 16},
        {"low penetration", 5, 3, false, 4, 2, 4},
        {"low penetration at pen = av", 3, 3, false, 3, 1, 1},
        {"pen and av both 0 are low penetration", 0, 0, false, 3, 1, 1},
        {"zero penetration, exposed", 1, 10, true, 8, 4, 4},
        {"zero penetration, pen x 10 >= av", 1, 10, false, 8, 4, 4},
        {"zero penetration, unexposed and far below", 1, 11, false, 8, 4, 0},
        {"zero penetration, pen 0 against av 1", 0, 1, false, 8, 4, 0},
        {"zero penetration at grade 2", 0, 1, true, 8, 2, 1},
        {"zero penetration at grade 1", 0, 1, true, 8, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fire::damage_points(c.pen, c.av, c.exposed, c.damage, c.grade), c.points)
            << c.what;
}

// A fight image: NPC 3 at half cells (9, 13), that is cell (4, 6), on an 8 x 12 map whose cell
// names it; a world record with its law level; the party at half cells (5, 7).
constexpr std::uint16_t kNpc = 0x63F4 + 46 * 3;
constexpr std::uint16_t kMap = 0x8000;
// Map cells take three bytes, row by row with 8 to a row. Cell (4, 6) is number 38, and its third
// byte lies 3 x 38 + 2 = 116 bytes into the map.
constexpr std::uint16_t kCellAttr = kMap + 3 * (8 * 4 + 6) + 2;
constexpr std::uint16_t kWorld = 0x9000;

// Builds the image described above. With state false the game has no combat object at all, so
// callers must not touch pools or p1 then.
GroundGame fight(std::uint8_t law, std::uint8_t attitude, bool state) {
    kit::DsImage ds;
    ds.word(kNpc + 32, 9).word(kNpc + 34, 13).byte(kNpc + 13, attitude).byte(kNpc + 9, 30);
    ds.far_ptr(0x00BC, kMap, kDataSegment).word(0x6D2B, 8).byte(0x5C3A, 1);
    // The 3 in the low bits names NPC 3. The 0x40 is a separate bit that has to outlive the NPC.
    ds.byte(kCellAttr, 0x43);
    ds.far_ptr(0x5E02, kWorld, kDataSegment).byte(kWorld + 6, law);
    ds.word(0x6B6C, 5).word(0x63F5, 7);
    kit::PartyBlockBuilder party;
    const char name[] = "Ilse";
    for (unsigned k = 0; k < 4; ++k) party.member_byte(1, k, static_cast<std::uint8_t>(name[k]));
    GroundGame game = ground_test::make_game(ds.image(), party.block());
    if (state) {
        game.combat.emplace();
        // Picture 30, which the NPC's record holds at offset 9, leads to role b and so to the
        // label "Brute" in the log lines.
        game.combat->compendium =
            *compendium::load("[role.b]\nlabel = \"Brute\"\n[picture]\n30 = { role = \"b\" }\n");
    }
    game.trace = ground_test::recording_trace();
    // Opens the entry under which calls are recorded. calls() reads the last open entry, so one
    // must exist before the code under test runs.
    game.trace.trace_enter("test", {}, game.memory);
    return game;
}

// The names of the calls recorded in the test's trace entry, with their arguments.
Log calls(const GroundGame& game) {
    Log out;
    for (const TraceCall& c : game.trace.open.back().calls) {
        std::string line = c.name;
        for (std::uint16_t a : c.args) line += " " + std::to_string(a);
        out.push_back(line);
    }
    return out;
}

// Checks the points really taken, the offence count and the calls made when an NPC is hit
// directly, without the logging that apply_damage adds.
TEST(Damage, DamageNpc) {
    struct Case {
        const char* what;
        bool state;
        std::optional<std::int32_t> hits;  // NPC 3's entry of the hit-points map
        std::int32_t points;
        std::uint8_t law, attitude;
        bool died;
        std::optional<std::int32_t> left;
        std::uint8_t offences;
        Log calls;
    };
    // The dispatcher's event for "npc_dies", then the routine's own.
    const Log dies = {"show_effect 5 8 12", "npc_dies 4 6", "npc_dies 4 6"};
    // show_effect gets the points really taken, then cell (4, 6) doubled to half cells 8 and 12.
    // Points are capped by what is left, so 7 against 5 shows 5. A knock-out takes half, cut down:
    // 4 of 9, and 0 of 1, so it does not kill. Killing police (1) or neutrals (2) adds 2 offences;
    // 0xFC has both low bits clear and counts as hostile. At law level 9 a mere hit adds 2 as
    // well.
    const std::vector<Case> cases = {
        {"hurt", true, 10, 4, 3, 0, false, 6, 0, {"show_effect 4 8 12"}},
        {"a knock-out takes half", true, 9, 255, 3, 0, false, 5, 0, {"show_effect 4 8 12"}},
        {"a knock-out of 1 hit point takes none",
         true,
         1,
         255,
         3,
         0,
         false,
         1,
         0,
         {"show_effect 0 8 12"}},
        {"negative points take none", true, 10, -3, 3, 0, false, 10, 0, {"show_effect 0 8 12"}},
        {"killed, hostile", true, 5, 7, 3, 0, true, std::nullopt, 0, dies},
        {"killed, police", true, 5, 5, 3, 1, true, std::nullopt, 2, dies},
        {"killed, neutral", true, 5, 5, 3, 2, true, std::nullopt, 2, dies},
        {"killed, other attitude bits", true, 5, 5, 3, 0xFC, true, std::nullopt, 0, dies},
        {"a high law level without a death",
         true,
         10,
         3,
         9,
         0,
         false,
         7,
         2,
         {"show_effect 3 8 12"}},
        {"without a party-combat state",
         false,
         std::nullopt,
         300,
         9,
         1,
         false,
         std::nullopt,
         2,
         {"show_effect 0 8 12"}},
    };
    for (const Case& c : cases) {
        GroundGame game = fight(c.law, c.attitude, c.state);
        // Only the case without a combat state has no hits, so this access stays within a state
        // that exists.
        if (c.hits) game.combat->pools[3] = *c.hits;
        EXPECT_EQ(fire::damage_npc(game, 3, c.points), c.died) << c.what;
        // Set in every case, also when no points are taken or no combat state exists.
        EXPECT_EQ(state::peek_ds(game, kNpc + 38, 1), 1u) << c.what;
        EXPECT_EQ(state::peek_ds(game, 0x6B76, 1), c.offences) << c.what;
        if (game.combat) {
            // A dead NPC's entry is removed from the map instead of staying at 0, which is why the
            // expected value is optional.
            const auto it = game.combat->pools.find(3);
            EXPECT_EQ(it == game.combat->pools.end() ? std::nullopt : std::optional(it->second),
                      c.left)
                << c.what;
        }
        EXPECT_EQ(calls(game), c.calls) << c.what;
    }
}

// Checks what apply_damage adds to damage_npc: the log line, the hit record for display, the
// pending sound and, on a death, the marks on map and party.
TEST(Damage, ApplyDamageToAnNpc) {
    // It survives: the sound becomes 6 only when none is pending.
    for (const std::uint8_t pending : {0, 2}) {
        GroundGame game = fight(3, 0, true);
        game.combat->pools[3] = 10;
        state::poke_ds_byte(game, 0x6B91, pending);
        EXPECT_FALSE(fire::apply_damage(game, round::Side::Npcs, 3, 4, 3, 1));
        EXPECT_EQ(game.combat->p1.log, Log{"Pen 3 vs AV 1: 4 damage to Brute (NPC 3)"});
        EXPECT_EQ(game.combat->p1.fx.hits,
                  (std::vector<round::Hit>{{{round::Unit::Kind::Npc, 3}, {4, 6}, 4}}));
        EXPECT_EQ(state::peek_ds(game, 0x6B91, 1), pending ? pending : 6u);
        EXPECT_EQ(state::peek_ds(game, kCellAttr, 1), 0x43u);
    }
    // A knock-out kills it: its cell is marked, the kill flags are set.
    GroundGame game = fight(3, 0, true);
    // Half of 1 is 0 when cut down, so this hit is logged but the NPC lives and the result is
    // false.
    game.combat->pools[3] = 1;
    // Fills the log to its limit of 64 lines. The next line must push an old one out, which the
    // unchanged size shows.
    game.combat->p1.log.assign(64, "old");
    EXPECT_FALSE(fire::apply_damage(game, round::Side::Npcs, 3, 255, 10, 0));
    EXPECT_EQ(game.combat->p1.log.back(), "Pen 10 vs AV 0: knock-out to Brute (NPC 3)");
    EXPECT_EQ(game.combat->p1.log.size(), 64u);
    // With 2 hit points left, 6 points kill. The hit record keeps the full 6, while show_effect
    // further down reports only the 2 that were there to take.
    game.combat->pools[3] = 2;
    EXPECT_TRUE(fire::apply_damage(game, round::Side::Npcs, 3, 6, 5, 2));
    EXPECT_EQ(game.combat->p1.log.back(), "Brute (NPC 3) is dead");
    EXPECT_EQ(game.combat->p1.fx.hits.back(), (round::Hit{{round::Unit::Kind::Npc, 3}, {4, 6}, 6}));
    // The NPC number 3 is gone from the cell, 0x80 marks the death and 0x40 is kept.
    EXPECT_EQ(state::peek_ds(game, kCellAttr, 1), 0x80u | 0x40u);
    EXPECT_EQ(state::peek_ds(game, 0x6B73, 2), 0xFFFFu);
    EXPECT_EQ(state::peek_ds(game, 0x6C2E, 1), 1u);
    EXPECT_EQ(state::party_peek_byte(game, 0x81), 1u);
    EXPECT_FALSE(game.combat->pools.contains(3));
    const Log trace = calls(game);
    // The same trace entry also holds the calls of the earlier knock-out, so only the last four
    // are compared.
    EXPECT_EQ(Log(trace.end() - 4, trace.end()), (Log{"show_effect 2 8 12", "npc_dies 4 6",
                                                      "npc_dies 4 6", "set_cell_flags 8 12 128"}));

    // Without a role the NPC's label is its number alone.
    GroundGame plain = fight(3, 0, true);
    // The compendium has no entry for picture 31, so no role is found.
    state::poke_ds_byte(plain, kNpc + 9, 31);
    plain.combat->pools[3] = 9;
    fire::apply_damage(plain, round::Side::Npcs, 3, 1, 0, 0);
    EXPECT_EQ(plain.combat->p1.log, Log{"Pen 0 vs AV 0: 1 damage to NPC 3"});
}

// The service's answer decides the outcome: 2 means dead and is the only one that makes
// apply_damage return true, 3 is logged as down, and 0 and 1 add nothing to the line.
TEST(Damage, ApplyDamageToAMember) {
    struct Case {
        std::uint32_t result;
        const char* line;
    };
    const std::vector<Case> cases = {
        {0, "Pen 7 vs AV 2: 5 damage to Ilse"},
        {1, "Pen 7 vs AV 2: 5 damage to Ilse"},
        {2, "Pen 7 vs AV 2: 5 damage to Ilse: dead"},
        {3, "Pen 7 vs AV 2: 5 damage to Ilse: down"},
    };
    for (const Case& c : cases) {
        ground_test::ServiceSpy spy({"damage"});
        spy.answers["damage"] = [&](GroundGame&, std::span<const std::uint16_t>) {
            return c.result;
        };
        GroundGame game = fight(3, 0, true);
        spy.attach(game);
        EXPECT_EQ(fire::apply_damage(game, round::Side::Party, 1, 5, 7, 2), c.result == 2);
        // The spy writes arguments in hex, as the ff for 255 below shows. The points reach the
        // service unchanged, even the knock-out value, which is not halved on this side.
        EXPECT_EQ(spy.log, Log{"damage 1 64 5"});
        EXPECT_EQ(game.combat->p1.log, Log{c.line});
        // The member's hit is placed at the party's cell: half cells (5, 7) give (2, 3).
        EXPECT_EQ(game.combat->p1.fx.hits,
                  (std::vector<round::Hit>{{{round::Unit::Kind::Skyfarer, 1}, {2, 3}, 5}}));
    }
    // Without a party-combat state the member is still hit; nothing is logged or recorded.
    ground_test::ServiceSpy spy({"damage"});
    GroundGame game = fight(3, 0, false);
    spy.attach(game);
    EXPECT_FALSE(fire::apply_damage(game, round::Side::Party, 0, 255, 1, 1));
    EXPECT_EQ(spy.log, Log{"damage 0 64 ff"});
}

}  // namespace

}  // namespace combat_damage_test
