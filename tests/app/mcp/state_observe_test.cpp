/*
 * Checks how a view of the game is turned into the JSON that a client reads: the full observation,
 * the change events between two observations, a short location list, and the help and journal
 * answers. The observation tests set party bytes at fixed offsets, wrap them in a snapshot and a
 * view, and check values and often the order of keys. The diff and location tests use hand-written
 * JSON, so they do not depend on how observations are built. Running through the observation tests
 * is the difference between an empty party copy, which gives nulls, and a short one, which reads
 * as zeros.
 */
#include "app/mcp/state/observe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/mcp/state/answers.h"
#include "app/ovrel/help.h"
#include "app/ovrel/journal.h"
#include "tests/kit/ground.h"

namespace {

using app::mcp::SharedView;
using app::mcp::state::Value;
using engine::play::Decision;
using ks1::prompts::DecisionSnapshot;
using ks1::round::Unit;
using ks1::scene::ScreenKind;

// The hash comes back as `ref` in observations and answers, so a fixed one lets them be compared
// whole.
Decision decision(std::string program = "t") {
    Decision d;
    d.context.program = std::move(program);
    d.context.routine = "15B69";
    d.state_hash = "s:00000000000000aa";
    return d;
}

SharedView view_of(DecisionSnapshot snapshot) {
    SharedView view;
    view.snapshot = std::move(snapshot);
    return view;
}

// The party bytes are not checked or filled up, as some tests need them empty or cut short. The
// clock value comes back as time.tick.
DecisionSnapshot ground(engine::Bytes party) {
    DecisionSnapshot s;
    s.scene = ks1::scene::new_scene(ScreenKind::Ground);
    s.scene.party = std::move(party);
    s.clock = 1234;
    return s;
}

// Keeps the object's own key order, so comparing the list with a vector checks the order as well
// as the names.
std::vector<std::string> keys(const Value& object) {
    std::vector<std::string> out;
    for (const auto& [k, v] : object.items()) out.emplace_back(k);
    return out;
}

// Sets just the bytes the observation reads: 2 is the level, 10 the hits, 30 the ammo and 31 the
// weapon. Position takes two signed words from byte 32 on, and the rest stays zero.
ks1::scene::NpcRecord npc(std::uint8_t level, std::int16_t x, std::int16_t y) {
    ks1::scene::NpcRecord r{};
    r[2] = level;
    r[10] = 17;
    // 0xFE ends in the bits 10, so the attitude is 2 only if the higher bits are masked off.
    r[13] = 0xFE;  // attitude 2 in the low bits
    r[30] = 9;
    r[31] = 4;
    // Low byte first. The cast to unsigned before the shift keeps negative values exact: -5 is
    // 0xFFFB and is stored as 0xFB, 0xFF.
    r[32] = static_cast<std::uint8_t>(x);
    r[33] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(x) >> 8);
    r[34] = static_cast<std::uint8_t>(y);
    r[35] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(y) >> 8);
    return r;
}

TEST(StateObserve, BeforeAnySnapshotOnlyRefAndProgram) {
    // Compared whole, so the other keys must be absent here and not merely null.
    const Value o = app::mcp::state::observe(decision("title"), SharedView{});
    EXPECT_EQ(o, Value::parse(R"({"ref":"s:00000000000000aa","program":"title"})"));
}

TEST(StateObserve, EmptyPartyCopyNullsThePartyValues) {
    DecisionSnapshot s = ground({});
    s.scene.kind = ScreenKind::Cg;
    // The record is 57 bytes long and starts with the name; the zeros left after the four copied
    // bytes end it.
    s.cg_state = engine::Bytes(57, 0);
    const std::string name = "Ann\xE9";
    std::copy(name.begin(), name.end(), s.cg_state->begin());
    const Value o = app::mcp::state::observe(decision("cg"), view_of(s));
    EXPECT_EQ(keys(o),
              (std::vector<std::string>{"ref", "program", "screen", "party", "position", "time",
                                        "credits", "ship", "combat", "messages", "draft"}));
    EXPECT_EQ(o["screen"], "cg");
    EXPECT_EQ(o["party"], Value::array());
    // Without party bytes the position is null as a whole, while the tick, which comes from the
    // snapshot, is still there.
    EXPECT_TRUE(o["position"].is_null());
    EXPECT_EQ(o["time"], Value::parse(R"({"tick":1234,"date":null})"));
    EXPECT_TRUE(o["credits"].is_null());
    EXPECT_TRUE(o["ship"].is_null());
    EXPECT_TRUE(o["combat"].is_null());
    EXPECT_EQ(o["messages"], Value::array());
    // Byte 0xE9 is read as Latin-1 and becomes é in the name, while the record next to it keeps
    // the plain number.
    EXPECT_EQ(o["draft"]["name"], "Ann\u00E9");
    EXPECT_EQ(o["draft"]["record"].size(), 57u);
    EXPECT_EQ(o["draft"]["record"][3], 0xE9);
}

TEST(StateObserve, ScreenNamesAreLowerCase) {
    const std::vector<std::pair<ScreenKind, std::string>> cases = {
        {ScreenKind::Picture, "picture"}, {ScreenKind::Startup, "startup"},
        {ScreenKind::Cg, "cg"},           {ScreenKind::Ground, "ground"},
        {ScreenKind::Intro, "intro"},     {ScreenKind::Record, "record"},
        {ScreenKind::Space, "space"}};
    // The snapshot has no party bytes and no space view, even for Space, so the name has to come
    // from the scene's kind alone.
    for (const auto& [kind, name] : cases) {
        DecisionSnapshot s = ground({});
        s.scene.kind = kind;
        EXPECT_EQ(app::mcp::state::observe(decision(), view_of(s))["screen"], name);
    }
}

TEST(StateObserve, PositionOnTheGroundAndInSpace) {
    // Seven bytes: system and world from byte 6 on the ground, the rest read as 0.
    engine::Bytes seven = {0, 0, 0, 0, 0, 0, 4};
    DecisionSnapshot s = ground(seven);
    // Read as a signed byte, 0xFD is -3. The cell below it is halved and rounded down, so row -3
    // gives -2 and column 5 gives 2.
    s.scene.level = 0xFD;
    s.scene.row = static_cast<std::uint16_t>(-3);
    s.scene.col = 5;
    Value o = app::mcp::state::observe(decision(), view_of(s));
    EXPECT_EQ(o["position"],
              Value::parse(R"({"system":4,"world":4,"area":0,"level":-3,"cell":[-2,2]})"));
    EXPECT_EQ(o["credits"], 0);
    EXPECT_EQ(o["time"]["date"], 0);
    EXPECT_TRUE(o["ship"]["flight"].is_null());

    s.scene.kind = ScreenKind::Space;
    // Filled by position: two coordinates, two velocities, heading, thrust, station, encounter.
    // Changing the order of the struct's fields would shift these values without an error where
    // the types allow it.
    s.space = ks1::prompts::SpaceView{-100, 200, -1, 2, 90, 3, -1, 6};
    o = app::mcp::state::observe(decision("s"), view_of(s));
    EXPECT_EQ(o["position"],
              Value::parse(R"({"system":4,"world":0,"area":null,"level":null,"cell":null})"));
    // In space the world is read from byte 7 instead of 6. It was past the end and read as 0 until
    // this byte was added.
    s.scene.party.push_back(9);
    o = app::mcp::state::observe(decision("s"), view_of(s));
    EXPECT_EQ(o["position"]["world"], 9);
    EXPECT_EQ(o["ship"]["flight"],
              Value::parse(R"({"position":[-100,200],"velocity":[-1,2],"heading":90,"thrust":3,
                               "station":-1,"encounter":6})"));
}

TEST(StateObserve, ShipCreditsAndDate) {
    kit::PartyBlockBuilder b;
    // Credits are 32 bits in two words, the low one first: 0x5678 at 136 and 0x1234 at 138 make
    // 0x12345678. The date at 3972 has its greatest value and must not come out as -1.
    b.word(136, 0x5678).word(138, 0x1234).word(3972, 65535);
    const std::string name = "Star Hopper";
    for (std::size_t i = 0; i < name.size(); ++i)
        b.byte(140 + i, static_cast<std::uint8_t>(name[i]));
    // Twelve station bytes run from 160 to 171, straight after the twenty bytes for the name.
    for (std::size_t i = 0; i < 12; ++i) b.byte(160 + i, static_cast<std::uint8_t>(i + 1));
    // The twenty program bytes are given out as stored, with the high bit still set: the last is
    // 0x80 | 19, which is 0x93.
    for (std::size_t i = 0; i < 20; ++i) b.byte(172 + i, static_cast<std::uint8_t>(0x80 | i));
    // Mode is byte 192 and flags 193. The damage list is bytes 194 to 197, so 4 and 7 are its ends
    // and the two between stay 0. Hull damage is 198. Cargo has twenty bytes, and setting the
    // first, 202, and the last, 221, pins both ends.
    b.byte(192, 2).byte(193, 3).byte(194, 4).byte(197, 7).byte(198, 8).byte(202, 10).byte(221, 11);
    b.byte(252, 40).byte(253, 41);
    const Value o = app::mcp::state::observe(decision(), view_of(ground(b.block())));
    EXPECT_EQ(o["credits"], 0x12345678);
    EXPECT_EQ(o["time"]["date"], 65535);
    const Value& ship = o["ship"];
    EXPECT_EQ(keys(ship), (std::vector<std::string>{"name", "fuel", "unrefined_fuel", "hull_damage",
                                                    "damage", "mode", "flags", "cargo", "programs",
                                                    "stations", "flight"}));
    EXPECT_EQ(ship["name"], name);
    EXPECT_EQ(ship["fuel"], 40);
    EXPECT_EQ(ship["unrefined_fuel"], 41);
    EXPECT_EQ(ship["hull_damage"], 8);
    EXPECT_EQ(ship["damage"], Value::parse("[4,0,0,7]"));
    EXPECT_EQ(ship["mode"], 2);
    EXPECT_EQ(ship["flags"], 3);
    EXPECT_EQ(ship["cargo"].size(), 20u);
    EXPECT_EQ(ship["cargo"][0], 10);
    EXPECT_EQ(ship["cargo"][19], 11);
    EXPECT_EQ(ship["programs"][19], 0x93);
    EXPECT_EQ(ship["stations"], Value::parse("[1,2,3,4,5,6,7,8,9,10,11,12]"));
}

TEST(StateObserve, MembersGearAndCells) {
    kit::PartyBlockBuilder b;
    b.byte(0, 0b10101);  // slots 0, 2 and 4
    // Where slot 0's record starts in the block. member_byte counts from the start of the record,
    // but word counts from the start of the block and needs this added.
    const std::size_t m0 = 258;
    // Slot 4's name without NUL is cut at 32 bytes; slot 2's has a high byte.
    b.member_byte(0, 0, 'A').member_byte(0, 1, 'n').member_byte(0, 2, 'n');
    for (std::size_t i = 0; i < 40; ++i) b.member_byte(4, i, 'C');
    // Byte 35 is the greatest number of hits, 37 the present one and 38 the oxygen.
    b.member_byte(0, 35, 30).member_byte(0, 37, 25).member_byte(0, 38, 99);
    // The attributes in bytes 20 to 25 lie within the 32 bytes that a name may run to, so the name
    // has to end at its first zero byte and not at a fixed length.
    for (std::size_t i = 0; i < 6; ++i) b.member_byte(0, 20 + i, static_cast<std::uint8_t>(i + 1));
    // The first and last of the 80 skill bytes, 41 to 120.
    b.member_byte(0, 41, 5).member_byte(0, 120, 6);
    // Again the low word comes first: 2 + 1 * 65536 is 65538, or 0x00010002.
    b.word(m0 + 252, 0x0002).word(m0 + 254, 0x0001);
    // Gear slot 0: code 0 (none); 1: 256, the last record; 2: 257 (none); 22: record 1.
    b.word(m0 + 204 + 2, 256).word(m0 + 204 + 4, 257).word(m0 + 204 + 44, 1);
    // Item, quantity and charge of record 256, which starts at byte 3965; it is the last record a
    // gear code can name.
    b.byte(3965, 71).byte(3966, 72).byte(3967, 73);
    // The builder counts objects from 0 and gear codes count from 1, so object 0 is the one that
    // gear slot 22 finds with code 1.
    b.object(0, {11, 12, 13, 0, 0});
    // With 0 hits this member is not alive but still listed: the mask in byte 0 decides who is in
    // the party.
    b.member_byte(2, 0, 'B').member_byte(2, 1, 0xE9).member_byte(2, 37, 0);
    DecisionSnapshot s = ground(b.block());
    // Each entry is a slot and its two coordinates. They are given as cells without halving, and
    // 0xFFFF is read as -1. Slot 0 appears twice and slot 2 not at all, so one has to choose and
    // the other ends up null.
    s.members = {{4, 0xFFFF, 7}, {0, 10, 12}, {0, 99, 99}};
    const Value party = app::mcp::state::observe(decision(), view_of(s))["party"];
    // The checks below index into the array, so a wrong size has to stop the test.
    ASSERT_EQ(party.size(), 3u);

    const Value& a = party[0];
    EXPECT_EQ(keys(a),
              (std::vector<std::string>{"slot", "name", "hits", "max_hits", "alive", "oxygen",
                                        "attributes", "skills", "credits", "gear", "cell"}));
    EXPECT_EQ(a["name"], "Ann");
    EXPECT_EQ(a["hits"], 25);
    EXPECT_EQ(a["max_hits"], 30);
    EXPECT_EQ(a["alive"], true);
    EXPECT_EQ(a["oxygen"], 99);
    EXPECT_EQ(a["attributes"], Value::parse("[1,2,3,4,5,6]"));
    ASSERT_EQ(a["skills"].size(), 80u);
    EXPECT_EQ(a["skills"][0], 5);
    EXPECT_EQ(a["skills"][79], 6);
    EXPECT_EQ(a["credits"], 0x00010002);
    EXPECT_EQ(a["gear"], Value::parse(R"([{"slot":1,"item":71,"qty":72,"charge":73},
                                          {"slot":22,"item":11,"qty":12,"charge":13}])"));
    EXPECT_EQ(a["cell"], Value::parse("[10,12]"));  // the first entry of the slot, as stored

    EXPECT_EQ(party[1]["slot"], 2);
    EXPECT_EQ(party[1]["name"], "B\u00E9");
    EXPECT_EQ(party[1]["alive"], false);
    EXPECT_EQ(party[1]["gear"], Value::array());
    EXPECT_TRUE(party[1]["cell"].is_null());
    EXPECT_EQ(party[2]["name"], std::string(32, 'C'));
    EXPECT_EQ(party[2]["cell"], Value::parse("[-1,7]"));
}

TEST(StateObserve, TheWalksStepOneObjectAtATime) {
    kit::PartyBlockBuilder b;
    b.byte(0, 0b01010);
    DecisionSnapshot s = ground(b.block());
    // The walk's place, changed by each call: it looks for the next member from here on and leaves
    // `slot` one past the one found. From 0 it finds slot 1 and leaves 2, then finds 3, and then
    // has nothing more to give.
    std::size_t slot = 0;
    EXPECT_EQ((*app::mcp::state::party_member_json(s, slot))["slot"], 1);
    EXPECT_EQ(slot, 2u);
    EXPECT_EQ((*app::mcp::state::party_member_json(s, slot))["slot"], 3);
    EXPECT_FALSE(app::mcp::state::party_member_json(s, slot));
    // A gear code of zero yields nothing, and so does a block without bytes, which must not be
    // read at the offset.
    EXPECT_FALSE(app::mcp::state::inventory_slot_json(b.block(), 258, 0));
    EXPECT_FALSE(app::mcp::state::inventory_slot_json({}, 258, 0));
}

TEST(StateObserve, CombatNpcsFilterNumberingAndHits) {
    DecisionSnapshot s = ground(kit::PartyBlockBuilder().block());
    s.scene.level = 2;
    // Halving rounds down, so record 1 at (10, -5) is in cell [5,-3]. A record is left out for
    // being at (0, 0) only if both stored values are zero: record 4 at (0, 4) stays, and so does
    // record 6 at (1, 0), though its cell comes out as [0,0].
    s.scene.npcs = {npc(2, 10, -5), npc(2, 0, 0), npc(3, 8, 8),
                    npc(2, 0, 4),   npc(2, 6, 6), npc(2, 1, 0)};
    // Keyed by record number, counted from 1 over all records including those left out.
    s.npc_hits = {{1, 40}, {4, std::nullopt}};
    s.encounter = "fight-1";
    ks1::scene::CombatLayer& c = s.scene.combat;
    c.round = 3;
    c.selected = 2;
    c.acting = Unit{Unit::Kind::Npc, 5};
    c.turn_queue = {{Unit::Kind::Skyfarer, 0}, {Unit::Kind::Npc, 12}};
    // Five turns are given out, one per party slot. Each pair of pips is may_move and may_attack,
    // and `mp` becomes the movement value, negative ones kept. The slots in between keep their
    // defaults.
    c.turns[0] = {.mp = 4, .may_move = true, .may_attack = false};
    c.turns[4] = {.mp = -2, .may_move = false, .may_attack = true};
    // Kept as text and shown after the word "Tactics".
    c.points_left = "7";
    const Value combat = app::mcp::state::observe(decision(), view_of(s))["combat"];
    EXPECT_EQ(keys(combat), (std::vector<std::string>{"id", "round", "to_act", "selected", "queue",
                                                      "pips", "movement", "tactics", "npcs"}));
    EXPECT_EQ(combat["id"], "fight-1");
    EXPECT_EQ(combat["round"], 3);
    EXPECT_TRUE(combat["to_act"].is_null());  // an NPC acts
    EXPECT_EQ(combat["selected"], 2);
    EXPECT_EQ(combat["queue"], Value::parse(R"(["skyfarer/0","npc/12"])"));
    EXPECT_EQ(
        combat["pips"],
        Value::parse("[[true,false],[false,false],[false,false],[false,false],[false,true]]"));
    EXPECT_EQ(combat["movement"], Value::parse("[4,0,0,0,-2]"));
    EXPECT_EQ(combat["tactics"], "Tactics 7");
    // Records 2 (at 0, 0) and 3 (another level) are left out but counted; an entry without a
    // value is null, a record without an entry shows its own byte 10.
    EXPECT_EQ(combat["npcs"], Value::parse(R"([
        {"record":1,"cell":[5,-3],"hits":40,"attitude":2,"weapon":4,"ammo":9},
        {"record":4,"cell":[0,2],"hits":null,"attitude":2,"weapon":4,"ammo":9},
        {"record":5,"cell":[3,3],"hits":17,"attitude":2,"weapon":4,"ammo":9},
        {"record":6,"cell":[0,0],"hits":17,"attitude":2,"weapon":4,"ammo":9}])"));
}

TEST(StateObserve, CombatNeedsAnIdOrTheFlag) {
    DecisionSnapshot s = ground(kit::PartyBlockBuilder().block());
    // The log is shown as messages even though there is no combat object yet.
    s.scene.combat.log_head = {"Ann fires.", "Miss."};
    Value o = app::mcp::state::observe(decision(), view_of(s));
    EXPECT_TRUE(o["combat"].is_null());
    EXPECT_EQ(o["messages"], Value::parse(R"(["Ann fires.","Miss."])"));
    // The flag alone opens the combat object, with a null id; a party member who acts is given as
    // a slot number.
    s.scene.combat.encounter = true;
    s.scene.combat.acting = Unit{Unit::Kind::Skyfarer, 3};
    o = app::mcp::state::observe(decision(), view_of(s));
    EXPECT_TRUE(o["combat"]["id"].is_null());
    EXPECT_EQ(o["combat"]["to_act"], 3);
    EXPECT_EQ(o["combat"]["tactics"], "");
    EXPECT_EQ(o["combat"]["npcs"], Value::array());
    // Now the other way round: with the flag off and on a screen that is not the ground, having an
    // encounter id set is enough to keep combat from being null.
    s.scene.combat.encounter = false;
    s.scene.kind = ScreenKind::Picture;
    s.encounter = "";
    EXPECT_FALSE(app::mcp::state::observe(decision(), view_of(s))["combat"].is_null());
}

TEST(StateUnitIds, NpcsAndEveryOtherKind) {
    // An id is the kind in lower case, a slash and the index as it is, in the order given.
    EXPECT_EQ(app::mcp::state::unit_ids({{Unit::Kind::Npc, 31}, {Unit::Kind::Skyfarer, 4}}),
              (std::vector<std::string>{"npc/31", "skyfarer/4"}));
    EXPECT_TRUE(app::mcp::state::unit_ids({}).empty());
}

// --- change events

Value obs(const char* text) {
    return Value::parse(text);
}

TEST(StateDiff, EventsInTheirFixedOrder) {
    // Both observations and the expected events are JSON text, parsed anew for each row.
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        const char* events;
    };
    // Party money has no slot, a member's money names one. Members are paired by slot and not by
    // place in the list, so slot 0 gives 9 to 7 though it moved. An encounter is on when combat is
    // not null, even if empty, or when the flight's encounter is 0 or more: -1 to 0 starts one, 0
    // to -1 ends one, and 3 to 5 is no event.
    const std::vector<Case> cases = {
        {"equal observations, keys in another order",
         R"({"program":"t","position":{"system":1,"cell":[2,3]},"credits":5})",
         R"({"credits":5,"position":{"cell":[2,3],"system":1},"program":"t"})", "[]"},
        {"program, moved, money and time",
         R"({"program":"t","position":{"system":1},"credits":5,"time":{"tick":1,"date":2}})",
         R"({"program":"s","position":{"system":2},"credits":6,"time":{"tick":2,"date":2}})",
         R"([{"type":"program","before":"t","after":"s"},
             {"type":"moved","before":{"system":1},"after":{"system":2}},
             {"type":"money","before":5,"after":6},
             {"type":"time","before":{"tick":1,"date":2},"after":{"tick":2,"date":2}}])"},
        {"the party block emptied",
         R"({"position":{"system":1},"credits":5,"time":{"tick":1,"date":2}})",
         R"({"position":null,"credits":null,"time":{"tick":1,"date":null}})",
         R"([{"type":"moved","before":{"system":1},"after":null},
             {"type":"money","before":5,"after":null},
             {"type":"time","before":{"tick":1,"date":2},"after":{"tick":1,"date":null}}])"},
        {"a missing key reads as null", R"({})", R"({"credits":1})",
         R"([{"type":"money","before":null,"after":1}])"},
        {"members matched by slot; new and reordered members give nothing",
         R"({"party":[{"slot":0,"credits":9},{"slot":1,"credits":3}]})",
         R"({"party":[{"slot":1,"credits":3},{"slot":4,"credits":1},{"slot":0,"credits":7}]})",
         R"([{"type":"money","slot":0,"before":9,"after":7}])"},
        {"a party that is not an array on one side", R"({"party":null})",
         R"({"party":[{"slot":0,"credits":7}]})", "[]"},
        {"move, time and a fight, in that order",
         R"({"position":{"cell":[1,1]},"time":{"tick":1},"combat":null})",
         R"({"position":{"cell":[1,2]},"time":{"tick":2},"combat":{"round":1}})",
         R"([{"type":"moved","before":{"cell":[1,1]},"after":{"cell":[1,2]}},
             {"type":"time","before":{"tick":1},"after":{"tick":2}},
             {"type":"encounter_start"}])"},
        {"a space encounter from -1 to 0", R"({"ship":{"flight":{"encounter":-1}}})",
         R"({"ship":{"flight":{"encounter":0}}})", R"([{"type":"encounter_start"}])"},
        {"a space encounter from 3 to 5", R"({"ship":{"flight":{"encounter":3}}})",
         R"({"ship":{"flight":{"encounter":5}}})", "[]"},
        {"a space encounter from 0 to -1", R"({"combat":null,"ship":{"flight":{"encounter":0}}})",
         R"({"combat":null,"ship":{"flight":{"encounter":-1}}})", R"([{"type":"encounter_end"}])"},
        {"a fight ends while the ship is null", R"({"combat":{},"ship":null})",
         R"({"ship":{"flight":null}})", R"([{"type":"encounter_end"}])"},
        {"messages: the whole after list", R"({"messages":["a"]})", R"({"messages":["a","b"]})",
         R"([{"type":"messages","text":["a","b"]}])"},
    };
    for (const Case& c : cases) {
        const Value expected = Value::parse(c.events);
        const std::vector<Value> events = app::mcp::state::diff_states(obs(c.before), obs(c.after));
        // Wrapping the vector in a Value compares the whole list at once, so a surplus event or a
        // wrong order fails too.
        EXPECT_EQ(Value(events), expected) << c.name;
    }
}

TEST(StateDiff, LocationSummary) {
    // The program comes first and area and level last. Without a position those places are filled
    // with null, so the list still has four entries.
    EXPECT_EQ(app::mcp::state::location_summary(obs(R"({"ref":"r","program":"title"})")),
              Value::parse(R"(["title",null,null,null])"));
    EXPECT_EQ(app::mcp::state::location_summary(
                  obs(R"({"program":"t","position":{"system":3,"world":3,"area":4,"level":-1}})")),
              Value::parse(R"(["t",3,4,-1])"));
    EXPECT_EQ(app::mcp::state::location_summary(obs(R"({"program":"s","position":null})")),
              Value::parse(R"(["s",null,null,null])"));
}

// --- help and journal answers

TEST(StateAnswers, HelpNeedsAnObservedScreen) {
    SharedView view;
    // Help is made from the scene and fails without one. The journal needs only the table and the
    // unlocked ids, so it still answers.
    EXPECT_EQ(app::mcp::state::help_answer(decision(), view).error(), "no observed screen");
    const Value journal = app::mcp::state::journal_answer(decision(), view);
    EXPECT_EQ(journal["ref"], "s:00000000000000aa");
    EXPECT_EQ(journal["entries"].size(), app::journal::journal_table().size());
    // A locked entry shows its id and nothing of its text.
    EXPECT_EQ(journal["entries"][0], Value::parse(R"({"id":"J1","unlocked":false})"));

    view = view_of(ground(kit::PartyBlockBuilder().block()));
    view.journal.unlocked = {"J1"};
    const auto help = app::mcp::state::help_answer(decision(), view);
    ASSERT_TRUE(help) << help.error();
    EXPECT_EQ(keys(*help), (std::vector<std::string>{"ref", "text"}));
    // help_text takes a pointer to the decision, so it needs a named object. It is equal to the
    // one passed to help_answer, and both must lead to the same text.
    const Decision d = decision();
    EXPECT_EQ((*help)["text"], app::help::help_text(view.snapshot->scene, &d));
    const Value first = app::mcp::state::journal_answer(decision(), view)["entries"][0];
    EXPECT_EQ(keys(first),
              (std::vector<std::string>{"id", "unlocked", "text", "source", "candidate"}));
    EXPECT_EQ(first["text"], app::journal::journal_table()[0].entry);
}

TEST(StateAnswers, JournalEntriesMarkCandidatesInAnyCase) {
    // The word is looked for in the third field, which is not given out itself, and upper or lower
    // case does not matter. J3 contains it but is locked, so it gets no candidate key.
    const std::vector<app::journal::JournalEntry> table = {
        {"J1", "one", "a CANDIDATE is chosen", "s1"},
        {"J2", "two", "the party lands", "s2"},
        {"J3", "three", "Candidate", "s3"},
    };
    // The answer follows the table and not the unlocked list, so J9, which has no row in the
    // table, adds nothing.
    EXPECT_EQ(app::mcp::state::journal_entries(table, {"J1", "J2", "J9"}), Value::parse(R"([
        {"id":"J1","unlocked":true,"text":"one","source":"s1","candidate":true},
        {"id":"J2","unlocked":true,"text":"two","source":"s2","candidate":false},
        {"id":"J3","unlocked":false}])"));
}

}  // namespace
