/*
 * Runs small JSON scenarios through apply_squad and checks what they leave behind: symbolic
 * writes, game memory, the party-combat state, the read-back list and the error text. A shared
 * builder makes the starting game, a fixture applies one scenario to a fresh copy of it, and a
 * table of cases pairs scenarios with their expected error and a check on the result. Further
 * tests call the parts directly: step directions, the squad view, encounter definitions,
 * rectangles and scripted triggers. Many expectations pin edge rules, such as wrong JSON types
 * being ignored, integers wrapping to a narrower width, and a failed scenario keeping the writes
 * made before the failure.
 */
#include "app/scenario/squad.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/json/read.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"
#include "tests/kit/tempdir.h"

namespace app::squad {
namespace {

namespace round = ks1::round;
namespace st = ks1::state;
using scenario::ReadbackEntry;

constexpr std::uint16_t kWalkers = 0x5C54;
constexpr std::uint16_t kItemDefsAt = 0x1000;
constexpr std::size_t kGroundTable = 0x602;  // party block: nine-byte ground-object entries
constexpr std::uint8_t kRope = 3;            // an item of type 0 whose new objects hold 7

// Uses EXPECT rather than ASSERT because a fatal gtest assertion cannot be used in a function that
// returns a value. Text that does not parse is reported and a default Value is handed back, so the
// caller carries on.
Value json(std::string_view text) {
    auto v = engine::json::read(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

// Three members on an open map, the party grouped at (10, 10) with member 0 leading, two hostile
// NPCs near it, an item table, a free object table and the ground-object entries of the party
// block.
kit::FightBuilder base() {
    kit::FightBuilder b;
    b.step_tables().party(10, 10, 0).order({0, 1, 2});
    for (std::uint8_t m = 0; m < 3; ++m) b.member({.slot = m, .hits = 10});
    b.npc({.n = 1, .row = 12, .col = 12}).npc({.n = 2, .row = 14, .col = 10});
    // The item table is reached through a far pointer in the data segment, so the pointer and the
    // table bytes must agree on kItemDefsAt.
    b.ds().far_ptr(0x6D6D, kItemDefsAt, ks1::kDataSegment);
    // Item records are 46 bytes long. For item 3 the byte lands at 0x1000 + 138 + 39 = 0x10B1, and
    // the ground-item case expects its 7 as the quantity of a new object.
    b.ds().byte(kItemDefsAt + 46 * kRope + 39, 7);
    b.ds().far_ptr(0x6B6E, kGroundTable, 0x9000);
    // An id of 255 marks an object as free. With the whole table free, the first allocation takes
    // object 0 and the second object 1, which the ground cases rely on.
    for (unsigned n = 0; n < 256; ++n) b.party_block().object(n, {255, 0, 0, 0, 0});
    return b;
}

// Builds an expected turn for whole-object comparison, so a check covers the four fields together.
round::Turn turn(bool moved, bool attacked, bool done, std::int32_t mp) {
    round::Turn t;
    t.moved = moved;
    t.attacked = attacked;
    t.done = done;
    t.mp = mp;
    return t;
}

// What one run leaves. It owns the game and the results, so checks can look at a scenario that
// failed as well as at one that applied. A write can show up in two places: as a named entry in
// the symbolic model and as bytes in the game's memory.
struct Applied {
    ks1::GroundGame game;
    pokes::SymbolicModel model;
    scenario::Extensions ext;
    std::vector<ReadbackEntry> readback;
    std::string error;

    // Gives nullopt for a target that was not written, which keeps "not written" apart from
    // "written as 0". Several cases depend on that difference.
    std::optional<std::uint32_t> written(const std::string& name) const {
        const auto it = model.written.find(name);
        if (it == model.written.end()) return std::nullopt;
        return it->second;
    }
    // Returns the first entry with the name, or nullptr. Names can repeat, as squad.npc[1] does
    // when a record is given twice, so later duplicates have to be reached by index in readback.
    // The pointer refers into this object's own list.
    const Value* entry(std::string_view name) const {
        for (const auto& e : readback)
            if (e.name == name) return &e.value;
        return nullptr;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : readback) out.push_back(e.name);
        return out;
    }
    // Reads the game's memory, not the symbolic model, so it also sees values that the scenario
    // did not write. Word fields need width 2.
    std::uint32_t ds(std::uint16_t at, unsigned width = 1) const {
        return st::peek_ds(game, at, width);
    }
    const ks1::squad::CombatState& combat() const { return *game.combat; }
};

// The two definitions differ on purpose: "watch" starts on sight and sets alerted_rounds to 3,
// while "gate" starts on area entry, ends locked and leaves alerted_rounds out. Expectations of 3
// for alert_full come from "watch".
const char* const kDefs = R"([
    {"id": "watch", "start": "sight", "end": "open", "alerted_rounds": 3},
    {"id": "gate", "start": "scripted", "end": "locked", "allow_save": true,
     "trigger": {"kind": "area_entry", "rect": [[0, 0], [5, 5]]}}])";

// Holds the scenario data that runs share. The data folder gets no rules files here, so a run uses
// what the code supplies without them unless a test writes a file first.
struct Fixture {
    kit::TempDir data_folder;
    assets::ScenarioData data;

    Fixture() {
        // Five items make ids 0 to 4 valid. Only item 3 gets a name, which the name check in the
        // ground cases compares against.
        data.items.resize(5);
        const std::string name = "Rope";
        std::copy(name.begin(), name.end(), data.items[kRope].bytes.begin());
        data.data_folder = data_folder.path();
    }

    // Builds a new game per call, so runs do not affect one another even when they share a
    // fixture. The setup hook changes the builder before the game is made from it.
    Applied run(std::string_view scenario,
                const std::function<void(kit::FightBuilder&)>& setup = {},
                std::string_view defs = kDefs, bool without_state = false) {
        kit::FightBuilder b = base();
        if (setup) setup(b);
        Applied r{b.game(), {}, {}, {}, {}};
        // A marker in the old state. A check that still finds it knows the state was kept, and an
        // empty strip shows it was replaced. It must be set before the reset below, since it
        // writes through game.combat.
        r.game.combat->p1.strip = "from the base game";
        if (without_state) r.game.combat.reset();
        for (const Value& d : json(defs)) r.ext.encounter_defs.push_back(d);
        auto result = apply_squad(json(scenario), data, r.game, r.model, r.ext, r.readback);
        // On failure only the error text is added. The game, the model and the read-back stay as
        // the call left them, so checks can see partial effects.
        if (!result) r.error = result.error();
        return r;
    }
};

// One row of the table. The check may be null, and it also runs for rows that expect an error. The
// last three members have defaults so that most rows can leave them out.
struct Case {
    std::string name;
    std::string scenario;
    std::string error;  // "" when it applies
    std::function<void(const Applied&)> check;
    std::function<void(kit::FightBuilder&)> setup = {};
    std::string defs = kDefs;
    bool without_state = false;  // the game has no party-combat state before
};

std::vector<Case> cases() {
    return {
        {"starport area true writes 0", R"({"place": {"starport_area": true}})", "",
         [](const Applied& r) {
             // The stored flag is the reverse of the scenario key: true writes 0 and false writes
             // 1. The number 1 in the third case is not a boolean and counts as no key at all.
             EXPECT_EQ(r.written("t.starport_area"), 0u);
             EXPECT_EQ(r.combat().p1.strip, "from the base game");  // no [squad]: state kept
         }},
        {"starport area false writes 1", R"({"place": {"starport_area": false}})", "",
         [](const Applied& r) { EXPECT_EQ(r.written("t.starport_area"), 1u); }},
        {"no starport key, no squad: nothing", R"({"place": {"starport_area": 1}})", "",
         [](const Applied& r) {
             EXPECT_TRUE(r.model.written.empty());
             EXPECT_TRUE(r.readback.empty());
         }},
        {"attributes and grenades write only what is given",
         R"({"party": {"members": [{"slot": 1, "attr": {"str": 9, "soc": 3, "dex": -1},
                                    "grenades": {"chemical": 2}}]}})",
         "",
         [](const Applied& r) {
             // Comparing the whole map proves that nothing else was written. "str" is index 0,
             // "soc" is index 5 and "chemical" is grenade index 1. The negative "dex" is dropped
             // without an error.
             EXPECT_EQ(r.model.written,
                       (std::map<std::string, std::uint32_t>{{"party.chars[1].attr[0]", 9},
                                                             {"party.chars[1].attr[5]", 3},
                                                             {"party.chars[1].grenades[1]", 2}}));
         }},
        {"a ground item keeps what the allocation gave it",
         R"({"ground": [{"id": 3, "name": "Rope", "cell": [4, 6]},
                        {"id": 3, "cell": [5, 7], "qty": 0, "charge": 9}]})",
         "",
         [](const Applied& r) {
             EXPECT_EQ(r.written("party.objects[0].id"), 3u);
             // The first item gives no quantity, so the allocated 7 stays. The second gives 0,
             // which is a real value and must replace the 7 rather than count as missing.
             EXPECT_EQ(r.written("party.objects[0].qty"), 7u);  // the item's byte 39
             EXPECT_EQ(r.written("party.objects[0].charge"), 0u);
             // A ground entry stores the object number plus one: object 0 gives 1 and object 1
             // gives 2. Filling starts at entry 1, so entry 0 stays unused.
             EXPECT_EQ(r.written("party.ground[1].item"), 1u);
             EXPECT_EQ(r.written("party.ground[1].row"), 4u);
             EXPECT_EQ(r.written("party.ground[1].col"), 6u);
             EXPECT_EQ(r.written("party.objects[1].qty"), 0u);
             EXPECT_EQ(r.written("party.objects[1].charge"), 9u);
             EXPECT_EQ(r.written("party.ground[2].item"), 2u);
         }},
        {"a ground item whose name differs",
         R"({"ground": [{"id": 3, "name": "Rop", "cell": [1, 1]}]})",
         "ground[0]: item 3 is 'Rope', not 'Rop'", nullptr},
        {"a ground cell without a column", R"({"ground": [{"id": 3, "cell": [1, 1.5]}]})",
         "ground[0]/cell: col", nullptr},
        {"a ground item with no free ground slot", R"({"ground": [{"id": 3, "cell": [1, 1]}]})",
         "ground[0]: the cell takes no object (no free ground slot, or it swallows items)",
         [](const Applied& r) { EXPECT_EQ(r.game.memory.segments.at(0x9000)[0xA82], kRope); },
         [](kit::FightBuilder& b) {
             // A nonzero first word marks a ground entry as taken. Entry 0 is left alone because
             // allocation does not use it.
             for (std::size_t g = 1; g < 128; ++g) b.party_block().word(kGroundTable + 9 * g, 1);
         }},
        {"a grouped squad: fresh state, defs, turns and read-back",
         R"({"squad": {"selected": 1, "skyfarers": [{"slot": 2, "facing": 3, "cell": [1, 1]},
             {"slot": 0, "acted": true}, {"slot": 1, "attacked": true}]}})",
         "",
         [](const Applied& r) {
             const auto& c = r.combat();
             // The marker is gone, so a [squad] table replaces the old state instead of adding to
             // it.
             EXPECT_EQ(c.p1.strip, "");
             EXPECT_FALSE(c.compendium->roles.empty());
             ASSERT_EQ(c.p1.defs.size(), 2u);
             EXPECT_EQ(c.p1.defs[1].id, "gate");
             // Turns are indexed by slot, not by order in the scenario. Slot 2 gives neither flag
             // and keeps a full turn. "acted" on slot 0 sets the three flags and takes mp to 0,
             // while "attacked" on slot 1 leaves mp at 10.
             EXPECT_EQ(c.p1.turns[2], turn(false, false, false, 10));
             EXPECT_EQ(c.p1.turns[0], turn(true, true, true, 0));
             EXPECT_EQ(c.p1.turns[1], turn(false, true, false, 10));
             EXPECT_FALSE(c.encounter);
             EXPECT_FALSE(c.p1.encounter);
             EXPECT_EQ(r.written("t.leader"), 1u);
             EXPECT_FALSE(r.written("t.squad_broken"));
             EXPECT_FALSE(r.written("t.walkers[2].facing"));  // grouped: cells and facings unused
             // Entries follow the order of the scenario, here slots 2, 0 and 1. Slot 2 has no pips
             // entry because it gave neither "acted" nor "attacked".
             EXPECT_EQ(r.names(), (std::vector<std::string>{
                                      "squad.mode", "squad.selected", "squad.skyfarers[2].cell",
                                      "squad.skyfarers[0].cell", "squad.skyfarers[0].pips",
                                      "squad.skyfarers[1].cell", "squad.skyfarers[1].pips"}));
             EXPECT_EQ(*r.entry("squad.mode"), "grouped");
             EXPECT_EQ(*r.entry("squad.selected"), 1);
             // The scenario asked for [1, 1], but a grouped member reads back as standing on the
             // party's own cell.
             EXPECT_EQ(*r.entry("squad.skyfarers[2].cell"), json("[10, 10]"));
             // Index 4 is the pips entry of slot 0 and index 6 that of slot 1. "acted" alone reads
             // back as attacked too.
             EXPECT_EQ(r.readback[4].value, json(R"({"acted": true, "attacked": true})"));
             EXPECT_EQ(r.readback[6].value, json(R"({"acted": false, "attacked": true})"));
         }},
        {"a game without a party-combat state gets one",
         R"({"squad": {}})",
         "",
         [](const Applied& r) {
             ASSERT_TRUE(r.game.combat);
             EXPECT_EQ(r.combat().p1.defs.size(), 2u);
         },
         {},
         kDefs,
         true},
        {"Broken with a capital B is grouped",
         R"({"squad": {"mode": "Broken", "skyfarers": [{"slot": 1, "route": [[10, 11]]}]}})",
         "squad/skyfarers/route: routes need mode = broken", nullptr},
        {"a target in a grouped party", R"({"squad": {"skyfarers": [{"slot": 1, "target": 2}]}})",
         "squad/skyfarers/target: targets need mode = broken", nullptr},
        {"broken where the party is broken already keeps the walkers",
         R"({"squad": {"mode": "broken", "selected": 1, "skyfarers": [
             {"slot": 1, "cell": [11, 11], "facing": 5, "target": 2, "route": [[12, 12], [12, 13], [13, 13]]},
             {"slot": 2, "facing": 6, "route": []}]}})",
         "",
         [](const Applied& r) {
             // Address of a field in a walker record. Records are 86 bytes apart, so the position
             // words of walker 2 start at 0x5C54 + 172 + 8.
             const auto w = [](std::uint16_t slot, std::uint16_t field) {
                 return static_cast<std::uint16_t>(kWalkers + 86 * slot + field);
             };
             // Positions are stored as twice the cell number: cell (20, 9) becomes 40 and 18, and
             // cell (11, 11) gives the 22 expected below.
             EXPECT_EQ(r.ds(w(2, 8), 2), 40u);  // walker 2 as the base game had it
             EXPECT_EQ(r.ds(w(2, 10), 2), 18u);
             EXPECT_EQ(r.written("t.squad_broken"), 1u);
             EXPECT_EQ(r.written("t.walkers[1].x"), 22u);
             EXPECT_EQ(r.written("t.walkers[1].aim_y"), 22u);
             EXPECT_EQ(r.written("t.walkers[1].facing"), 5u);
             EXPECT_EQ(r.written("t.walkers[2].facing"), 6u);
             EXPECT_EQ(r.written("t.walkers[1].target"), 2u);
             EXPECT_EQ(r.written("t.walkers[1].route_len"), 3u);
             // Byte 0x16 holds the route length and the step codes follow from 0x17. Steps are
             // measured from the new cell [11, 11], so the cell must be applied before the route:
             // [12, 12] is not one step from the walker's old cell (10, 11).
             EXPECT_EQ(r.ds(w(1, 0x16)), 3u);
             // South-east, east, south in the kit's facing numbers.
             EXPECT_EQ(r.ds(w(1, 0x17)), 3u);
             EXPECT_EQ(r.ds(w(1, 0x18)), 2u);
             EXPECT_EQ(r.ds(w(1, 0x19)), 4u);
             // An empty route is still written, as length 0. Leaving the key out would be a
             // different request.
             EXPECT_EQ(r.written("t.walkers[2].route_len"), 0u);
             EXPECT_EQ(r.written("t.walker"), 1u);
             // The party's position and facing are compared with the image instead of fixed
             // numbers, so the model and the memory must agree once the selected walker is
             // applied.
             EXPECT_EQ(r.written("t.row"), r.ds(0x6B6C, 2));
             EXPECT_EQ(r.written("t.col"), r.ds(0x63F5, 2));
             EXPECT_EQ(r.written("t.facing"), r.ds(0xE1));
             EXPECT_EQ(*r.entry("squad.mode"), "broken");
             EXPECT_EQ(*r.entry("squad.skyfarers[1].cell"), json("[11, 11]"));
             EXPECT_EQ(*r.entry("squad.skyfarers[2].cell"), json("[20, 9]"));
         },
         [](kit::FightBuilder& b) { b.walker(0, 10, 10).walker(1, 10, 11).walker(2, 20, 9); }},
        {"broken on a grouped party runs the break-up rule", R"({"squad": {"mode": "broken"}})", "",
         [](const Applied& r) {
             // The word at 0x6D0E is the broken flag in memory, checked beside its symbolic twin
             // t.squad_broken. The leader's walker lands on (10, 10), stored doubled as 20 and 20.
             EXPECT_EQ(r.ds(0x6D0E, 2), 1u);
             EXPECT_NE(r.ds(kWalkers), 0u);  // the leader's walker, on the party's cell
             EXPECT_EQ(r.ds(kWalkers + 8, 2), 20u);
             EXPECT_EQ(r.ds(kWalkers + 10, 2), 20u);
             EXPECT_EQ(r.written("t.squad_broken"), 1u);
         },
         // A single living member needs no room beside it.
         [](kit::FightBuilder& b) {
             // Members 1 and 2 are out, which is the one difference from the next case. There the
             // same scenario with three living members is refused for lack of room.
             b.member({.slot = 1, .hits = 0}).member({.slot = 2, .hits = 0});
         }},
        {"broken where the break-up rule finds no room", R"({"squad": {"mode": "broken"}})",
         "squad/mode: not enough room to break the party here (the 1990 rule)",
         [](const Applied& r) { EXPECT_FALSE(r.written("t.squad_broken")); }},
        {"a route step that is no step",
         R"({"squad": {"mode": "broken", "skyfarers": [{"slot": 1, "route": [[10, 12], [10, 14]]}]}})",
         "squad/skyfarers slot 1/route[1]: not one step from the cell before", nullptr,
         [](kit::FightBuilder& b) { b.walker(0, 10, 10).walker(1, 10, 11); }},
        {"a walker slot above 4",
         R"({"squad": {"mode": "broken", "skyfarers": [{"slot": 5, "cell": [3, 3]}]}})",
         "t.walkers[5].active: unknown symbolic target", nullptr,
         [](kit::FightBuilder& b) { b.walker(0, 10, 10); }},
        {"NPC sheets, pools and a removed NPC",
         R"({"squad": {"npc": [
             {"record": 2, "hits": 0, "role": "guard", "skills": {"Rifle": 2, "Brawl": 1, "x": 1.5},
              "engaged": true, "speed": 2},
             {"record": 1, "hits": 5, "alerted_rounds": 4},
             {"record": 1, "alerted_rounds": 6}]}})",
         "",
         [](const Applied& r) {
             const auto& c = r.combat();
             // Hits of 0 also write to the monster table, whose index is the record less one, so
             // record 2 becomes monsters[1]. Record 1 has 5 hits and gets no such write.
             EXPECT_EQ(r.written("t.monsters[1].level"), 20u);
             EXPECT_FALSE(r.written("t.monsters[0].level"));
             // The second entry for record 1 gives no hits, so the 5 from the first entry stays in
             // the pool.
             EXPECT_EQ(c.pools, (std::map<std::uint8_t, std::int32_t>{{1, 5}, {2, 0}}));
             round::NpcSt guard;
             guard.role = "guard";
             // The skill "x" is dropped because 1.5 is not an integer. The rest come out sorted by
             // name, whatever order the scenario used.
             guard.skills = {{"Brawl", 1}, {"Rifle", 2}};
             guard.engaged = true;
             // No alerted_rounds was given for this record, so the full length is the 3 from the
             // "watch" definition, and the read-back shows null.
             guard.alert_full = 3;
             guard.speed = 2;
             EXPECT_EQ(c.p1.npcs.at(2), guard);
             round::NpcSt later;
             // A given alerted_rounds sets both the running count and the full length. Of the two
             // entries for record 1, the later one decides.
             later.alerted = 6;
             later.alert_full = 6;
             EXPECT_EQ(c.p1.npcs.at(1), later);
             EXPECT_EQ(r.names(),
                       (std::vector<std::string>{
                           "squad.mode", "squad.selected", "squad.npc[2].hits", "squad.npc[2]",
                           "squad.npc[1].hits", "squad.npc[1]", "squad.npc[1]"}));
             EXPECT_EQ(r.readback[3].value.dump(),
                       R"({"role":"guard","skills":{"Brawl":1,"Rifle":2},"engaged":true,)"
                       R"("alerted_rounds":null,"speed":2})");
             EXPECT_EQ(r.readback[4].value, 5);
         }},
        {"the default alert length without definitions",
         R"({"squad": {"npc": [{"record": 1}]}})",
         "",
         [](const Applied& r) { EXPECT_EQ(r.combat().p1.npcs.at(1).alert_full, 10); },
         {},
         "[]"},
        {"record 0 with no hits left names no NPC", R"({"squad": {"npc": [{"hits": 0}]}})",
         "t.monsters[255].level: unknown symbolic target", nullptr},
        {"an encounter the party is surprised in",
         R"({"squad": {"encounter": {"id": "watch", "to_act": "npcs", "surprised": "party"},
                       "skyfarers": [{"slot": 1}]}})",
         "",
         [](const Applied& r) {
             const auto& c = r.combat();
             ASSERT_TRUE(c.p1.encounter);
             const round::Encounter& e = *c.p1.encounter;
             EXPECT_EQ(e.def, "watch");
             // The scenario gives no round, so it starts at 1. The side to act is also recorded as
             // the one that went first.
             EXPECT_EQ(e.round, 1);
             EXPECT_EQ(e.side, round::Side::Npcs);
             EXPECT_EQ(e.first, round::Side::Npcs);
             EXPECT_EQ(e.surprised, round::Side::Party);
             EXPECT_TRUE(e.grouped);
             // Taken before the encounter opened, when no NPC was in the fight yet.
             EXPECT_EQ(e.pools, (std::pair<std::int32_t, std::int32_t>{0, 0}));
             EXPECT_NE(round::tactics_pools(r.game), e.pools);
             EXPECT_EQ(e.npc_start, round::npcs_by_distance(r.game));
             EXPECT_FALSE(e.npc_start.empty());
             EXPECT_TRUE(c.encounter);
             EXPECT_EQ(c.round, 1);
             // A sight encounter is not added to the done list. The area encounter in the next
             // case is.
             EXPECT_TRUE(c.p1.done.empty());
             // A surprised party has its attacks marked as used, but mp stays at 10. This also
             // holds for slot 1, which the scenario lists without either flag.
             for (const round::Turn& t : c.p1.turns) EXPECT_TRUE(t.attacked);
             EXPECT_EQ(c.p1.turns[1].mp, 10);
             EXPECT_EQ(c.p1.strip, "Round 1 - NPCs to act");
             EXPECT_EQ(r.readback.back().value.dump(),
                       R"({"id":"watch","round":1,"to_act":"NPCs","surprised":"party"})");
         }},
        {"an area encounter counts as entered",
         R"({"squad": {"mode": "broken", "encounter": {"id": "gate", "round": 7, "surprised": "x"}}})",
         "",
         [](const Applied& r) {
             const auto& c = r.combat();
             EXPECT_EQ(c.p1.done, (std::vector<std::string>{"gate"}));
             EXPECT_FALSE(c.p1.encounter->grouped);
             // No "to_act" means the party acts, and the unknown "surprised" value "x" counts as
             // nobody surprised. Attacks therefore stay available.
             EXPECT_EQ(c.p1.encounter->side, round::Side::Party);
             EXPECT_FALSE(c.p1.encounter->surprised);
             EXPECT_EQ(c.round, 7);
             EXPECT_EQ(c.p1.turns[0].attacked, false);
             EXPECT_EQ(c.p1.strip, "Round 7 - party to act");
             EXPECT_EQ(r.readback.back().value.dump(),
                       R"({"id":"gate","round":7,"to_act":"party","surprised":null})");
         },
         [](kit::FightBuilder& b) { b.walker(0, 10, 10); }},
        {"an encounter id that names no definition",
         R"({"place": {"starport_area": true}, "squad": {"encounter": {"id": "x\"y"}}})",
         R"(squad/encounter: "x\"y" is no encounter of this level or of this file)",
         [](const Applied& r) { EXPECT_EQ(r.written("t.starport_area"), 0u); }},
    };
}

// The error is compared before the check runs, and the check runs even if it differs. An ASSERT
// inside a check leaves only that check, so the remaining cases still run.
TEST(ScenarioSquad, ApplyCases) {
    Fixture f;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Applied r = f.run(c.scenario, c.setup, c.defs, c.without_state);
        EXPECT_EQ(r.error, c.error);
        if (c.check) c.check(r);
    }
}

TEST(ScenarioSquad, RulesDataThatDoesNotLoad) {
    Fixture f;
    // The value x is not a number and sits at offset 4 of the line, counted from 0, which is the
    // position the message reports.
    kit::write_file(f.data_folder / "npcs.toml", "a = x\n");
    Applied r = f.run(R"({"squad": {}})");
    EXPECT_EQ(r.error, "data/npcs.toml: npcs.toml line 1: bad number at 4");
    // The marker is still there: rules data is loaded before the old state is replaced, so a load
    // failure leaves that state alone.
    EXPECT_EQ(r.combat().p1.strip, "from the base game");

    // The byte 0xFF cannot occur in UTF-8, so this fails while the text is read and not while it
    // is parsed.
    kit::write_file(f.data_folder / "npcs.toml", "\xff");
    EXPECT_EQ(f.run(R"({"squad": {}})").error,
              "data/npcs.toml: stream did not contain valid UTF-8");
}

TEST(ScenarioSquad, StepDirectionReadsTheImageTable) {
    kit::DsImage ds;
    // Fills nine pairs of signed bytes, row then column, running from (-4, 4) to (4, -4). Pair 4
    // is (0, 0).
    for (std::uint8_t d = 0; d < 9; ++d)
        ds.byte(static_cast<std::uint16_t>(0x2F5 + 2 * d), static_cast<std::uint8_t>(d - 4))
            .byte(static_cast<std::uint16_t>(0x2F6 + 2 * d), static_cast<std::uint8_t>(4 - d));
    // Replaces pair 7, which was (3, -3). That is why the table below finds (-3, 1) as code 7 and
    // no longer finds (3, -3).
    ds.byte(0x2F5 + 2 * 7, 0xFD).byte(0x2F6 + 2 * 7, 1);  // (-3, 1) again as pair 7
    const engine::ByteView image(ds.image());
    struct Step {
        std::int64_t row, col;
        std::optional<std::uint8_t> code;
    };
    // The last step has row 252, whose low byte equals that of -4. It must not match pair 0, so
    // the comparison has to use the full number and not a byte cut from it.
    for (const Step& s : std::vector<Step>{{-4, 4, 0},
                                           {4, -4, 8},
                                           {-3, 3, 1},
                                           {-3, 1, 7},
                                           {3, -3, std::nullopt},
                                           {0, 1, std::nullopt},
                                           {256 - 4, 4, std::nullopt}})
        EXPECT_EQ(step_direction(image, s.row, s.col), s.code) << s.row << "," << s.col;
    // Pairs that lie past the end of a short image read as 0.
    EXPECT_EQ(step_direction(image.first(0x2F5 + 6), 0, 0), 3);
}

// The view of each kind of squad a scenario leaves.
TEST(ScenarioSquad, SquadViews) {
    Fixture f;
    {
        Applied r = f.run("{}");
        // Without a combat state the view is null rather than an object with empty fields.
        r.game.combat.reset();
        EXPECT_TRUE(squad_view(r.game).is_null());
    }
    {
        Applied r = f.run(R"({"squad": {"mode": "broken", "selected": 2, "skyfarers": [
                        {"slot": 0, "acted": true}, {"slot": 2, "attacked": true, "facing": 4}],
                        "npc": [{"record": 2, "hits": 0, "alerted_rounds": 2}, {"record": 1},
                                {"record": 3, "alerted_rounds": 5, "role": "guard",
                                 "skills": {"Rifle": 1}}]}})",
                          [](kit::FightBuilder& b) {
                              b.walker(0, 10, 10).walker(2, 10, 12);
                              // Member 1 has no hits left and gets no walker, so the skyfarers
                              // list below goes from slot 0 to slot 2.
                              b.member({.slot = 1, .hits = 0});
                              // Byte 5 of the walker record is its target. The scenario gives
                              // none, so the view has to report the 4 placed here.
                              b.ds().byte(kWalkers + 86 * 2 + 5, 4);
                          });
        ASSERT_EQ(r.error, "");
        const Value view = squad_view(r.game);
        EXPECT_EQ(view["mode"], "broken");
        EXPECT_EQ(view["selected"], 2);
        EXPECT_EQ(view["skyfarers"].dump(),
                  R"([{"slot":0,"cell":[10,10],"facing":0,"acted":true,"attacked":true,)"
                  R"("route_len":0,"target":0},)"
                  R"({"slot":2,"cell":[10,12],"facing":4,"acted":false,"attacked":true,)"
                  R"("route_len":0,"target":4}])");
        // Records are listed in number order, although the scenario gave 2, 1, 3. Hits are null
        // where no pool was set, and 0 only where the scenario said 0.
        EXPECT_EQ(view["npc"].dump(),
                  R"([{"record":1,"role":null,"skills":{},"hits":null,"engaged":false,)"
                  R"("alerted_rounds":null,"speed":0},)"
                  R"({"record":2,"role":null,"skills":{},"hits":0,"engaged":false,)"
                  R"("alerted_rounds":2,"speed":0},)"
                  R"({"record":3,"role":"guard","skills":{"Rifle":1},"hits":null,)"
                  R"("engaged":false,"alerted_rounds":5,"speed":0}])");
        EXPECT_TRUE(view["encounter"].is_null());
        EXPECT_EQ(view["alerted"], 2);
        EXPECT_EQ(view["defs"].dump(), R"([{"id":"watch","locked":false,"allow_save":false},)"
                                       R"({"id":"gate","locked":true,"allow_save":true}])");
        EXPECT_EQ(view["strip"], "");
        std::vector<std::string> keys;
        for (const auto& [k, v] : view.items()) keys.emplace_back(k);
        // Key order is part of what is checked, so adding or moving a field in the view breaks
        // this comparison.
        EXPECT_EQ(keys, (std::vector<std::string>{"mode", "selected", "skyfarers", "npc",
                                                  "encounter", "alerted", "defs", "strip"}));
    }
    {
        Applied r = f.run(R"({"squad": {"selected": 1, "encounter": {"id": "watch", "round": 3,
                        "to_act": "npcs", "surprised": "npcs"}}})");
        ASSERT_EQ(r.error, "");
        const Value view = squad_view(r.game);
        EXPECT_EQ(view["mode"], "grouped");
        EXPECT_EQ(view["selected"], 1);
        // The pools are taken from the state, so this checks that the view passes them on, not how
        // they are worked out.
        const auto pools = r.combat().p1.encounter->pools;
        EXPECT_EQ(view["encounter"], (Value{{"id", "watch"},
                                            {"round", 3},
                                            {"to_act", "NPCs"},
                                            {"surprised", "NPCs"},
                                            {"pools", Value::array({pools.first, pools.second})},
                                            {"grouped", true}}));
        EXPECT_EQ(view["strip"], "Round 3 - NPCs to act");
        // The selected slot comes from the image: its low three bits, at most 4.
        st::poke_ds_byte(r.game, 0x6B8F, 6);
        EXPECT_EQ(squad_view(r.game)["selected"], 4);
        st::poke_ds_byte(r.game, 0x6B8F, 11);
        EXPECT_EQ(squad_view(r.game)["selected"], 3);
    }
}

TEST(ScenarioSquad, EncounterDefinitionRecords) {
    // Sheets are keyed by record number and found by their "id" text. The second has a number for
    // an id, so no name leads to record 40.
    const NpcSheets sheets = {{31, json(R"({"id": "guard_a"})")}, {40, json(R"({"id": 3})")}};
    struct DefCase {
        const char* definition;
        std::function<void(round::Def&)> change;  // applied to the defaults
    };
    const std::vector<DefCase> table = {
        {R"({"id": "a", "start": "sight", "end": "open"})", [](round::Def&) {}},
        {R"({"id": "a", "start": "scripted",
             "trigger": {"kind": "area_entry", "rect": [[20, 1], [24, 12, 9], 5]}})",
         [](round::Def& d) {
             // Extra numbers in a corner and extra corners are ignored. A missing rectangle or one
             // holding 1.0 makes the start Unsupported, keeping the trigger's kind.
             d.start = round::start::Area{{20, 1, 24, 12}};
         }},
        {R"({"id": "a", "start": "scripted", "trigger": {"kind": "area_entry"}})",
         [](round::Def& d) { d.start = round::start::Unsupported{"area_entry"}; }},
        {R"({"id": "a", "start": "scripted",
             "trigger": {"kind": "area_entry", "rect": [[20, 1.0], [24, 12]]}})",
         [](round::Def& d) { d.start = round::start::Unsupported{"area_entry"}; }},
        {R"({"id": "a", "start": "scripted", "trigger": {"kind": "dialogue"}})",
         [](round::Def& d) { d.start = round::start::Unsupported{"dialogue"}; }},
        {R"({"id": "a", "start": "scripted"})",
         [](round::Def& d) { d.start = round::start::Unsupported{""}; }},
        {R"({"id": "a", "end": "locked", "escape_zone": [[1, 2], [3]]})",
         [](round::Def& d) { d.end = round::ending::Locked{}; }},
        {R"({"id": "a", "end": "locked", "escape_zone": [[1, 2], [65539, -1]]})",
         [](round::Def& d) {
             // Corner numbers wrap to signed 16 bits: 65539 - 65536 = 3, while -1 stays. The
             // malformed zone in the case before gives a locked end with no zone, not an error.
             d.end = round::ending::Locked{round::Rect{1, 2, 3, -1}};
         }},
        {R"({"id": "a", "end": "open", "n_rounds": 70000})",
         [](round::Def& d) { d.end = round::ending::Open{4464}; }},
        {R"({"id": "a", "boundary": "area"})",
         [](round::Def& d) { d.boundary = round::boundary::Level{}; }},
        {R"({"id": "a", "boundary": "area", "rect": [[0, 0], [9, 9]]})",
         [](round::Def& d) {
             // An area boundary needs its rectangle. Without one, as in the case before, the
             // boundary falls back to the whole level.
             d.boundary = round::boundary::Area{{0, 0, 9, 9}};
         }},
        {R"({"id": "a", "boundary": "radius", "radius": 12})",
         [](round::Def& d) { d.boundary = round::boundary::Radius{12}; }},
        {R"({"id": "a", "boundary": "screen"})",
         [](round::Def& d) { d.boundary = round::boundary::Screen{}; }},
        {R"({"id": "a", "boundary": "level", "radius": 3})",
         [](round::Def& d) { d.boundary = round::boundary::Level{}; }},
        {R"({"id": "a", "participants": [3, "guard_a", 2.5, "nobody", 300, -1, null]})",
         [](round::Def& d) {
             // "guard_a" resolves to record 31 and 300 wraps to 300 - 256 = 44. The fraction, the
             // unknown name, -1 and null are dropped. A text in place of the list leaves
             // participants unset, which is not the same as the empty list two cases below.
             d.participants = std::vector<std::uint8_t>{3, 31, 44};
         }},
        {R"({"id": "a", "participants": "all_hostile_in_boundary"})", [](round::Def&) {}},
        {R"({"id": "a", "participants": []})",
         [](round::Def& d) { d.participants = std::vector<std::uint8_t>{}; }},
        {R"({"id": "a", "auto_break": false, "allow_save": true, "surprise": "attackers",
             "attacker": "party", "alerted_rounds": 65541})",
         [](round::Def& d) {
             d.auto_break = false;
             d.allow_save = true;
             d.surprise = round::Surprise::Attackers;
             d.attacker = round::Side::Party;
             // 65541 wraps to 65541 - 65536 = 5, in the same way that n_rounds 70000 becomes 4464
             // above.
             d.alerted_rounds = 5;
         }},
        {R"({"id": 7, "surprise": "defenders", "attacker": "npcs", "auto_break": 0})",
         [](round::Def& d) {
             // A numeric id becomes empty text. The 0 for auto_break is not a boolean, so the
             // default of true stands.
             d.id = "";
             d.surprise = round::Surprise::Defenders;
         }},
        {R"({"id": "a", "surprise": "none"})",
         [](round::Def& d) { d.surprise = round::Surprise::None; }},
    };
    for (const DefCase& c : table) {
        SCOPED_TRACE(c.definition);
        // The defaults a definition gets for keys it leaves out. Each row changes just the fields
        // it expects to differ, so an unwanted change elsewhere also fails the comparison.
        round::Def want{.id = "a",
                        .start = round::start::Sight{},
                        .end = round::ending::Open{1},
                        .boundary = round::boundary::Radius{29},
                        .participants = std::nullopt,
                        .auto_break = true,
                        .allow_save = false,
                        .surprise = round::Surprise::Roll,
                        .attacker = round::Side::Npcs,
                        .alerted_rounds = 10};
        c.change(want);
        EXPECT_EQ(encounter_def(json(c.definition), sheets), want);
    }
}

TEST(ScenarioSquad, ReadRect) {
    EXPECT_EQ(scenario::read_rect(json("[[1, 2], [3, 4]]")), (round::Rect{1, 2, 3, 4}));
    // Values wrap to signed 16 bits: 65536 becomes 0 and 65535 becomes -1. The third corner is
    // ignored.
    EXPECT_EQ(scenario::read_rect(json("[[-1, 65536], [65535, 4], [9, 9]]")),
              (round::Rect{-1, 0, -1, 4}));
    // Too few corners, a corner that is not a list, a short corner, a fraction, a text number and
    // values that are not lists each give no rectangle at all, rather than one partly filled in.
    for (const char* bad : {"[[1, 2]]", "[[1, 2], 3]", "[[1, 2], [3, 4.5]]", "[[1], [3, 4]]",
                            "{\"a\": 1}", "null", "[[1, \"2\"], [3, 4]]"})
        EXPECT_FALSE(scenario::read_rect(json(bad))) << bad;
}

TEST(ScenarioSquad, SetScriptedTriggers) {
    kit::FightBuilder b = base();
    ks1::GroundGame game = b.game();
    // A definition from before the call. The size of 2 afterwards shows that the new list replaces
    // the old one.
    game.combat->p1.defs.push_back(kit::fight_def("old", round::boundary::Level{}));
    const std::vector<Value> defs = {json(R"({"id": "one", "participants": ["g"]})"),
                                     json(R"({"id": "two"})")};
    scenario::set_scripted_triggers(game, defs, {{9, json(R"({"id": "g"})")}});
    ASSERT_EQ(game.combat->p1.defs.size(), 2u);
    EXPECT_EQ(game.combat->p1.defs[0].id, "one");
    // The name "g" is looked up in the sheets passed with the call, which give it record 9.
    EXPECT_EQ(game.combat->p1.defs[0].participants, std::vector<std::uint8_t>{9});
    EXPECT_EQ(game.combat->p1.defs[1].id, "two");

    // With no combat state the call does nothing and does not create one. apply_squad differs
    // here, since a [squad] table makes a state where there was none.
    game.combat.reset();
    scenario::set_scripted_triggers(game, defs, {});
    EXPECT_FALSE(game.combat);
}

}  // namespace
}  // namespace app::squad
