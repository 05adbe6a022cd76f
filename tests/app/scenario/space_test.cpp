/*
 * Checks the path of a scenario's ship section into the game. read_system validates the section
 * against the object files on disk, apply_ship writes party bytes at once and leaves the space
 * fields in a pending map, and apply_pending_space later writes that map into the space image. The
 * tests take these stages one by one, and one test feeds the map from apply_ship straight into the
 * last stage. Most cases are table rows pairing JSON text with an expected error, where an empty
 * string means success.
 */
#include "app/scenario/space.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/json/read.h"
#include "engine/data/items.h"
#include "ks1/space/encounters.h"
#include "ks1/space/space_image.h"
#include "tests/kit/fight.h"
#include "tests/kit/tempdir.h"

namespace app::space {
namespace {

// A parse failure is recorded and null comes back, so the calling test continues and may report
// further mismatches.
Value json(std::string_view text) {
    auto v = engine::json::read(text);
    EXPECT_TRUE(v.has_value()) << text;
    return v ? *v : Value();
}

// An object file: the count, a 16-bit value, then one six-byte record per world byte given.
std::string stp(const std::vector<std::uint8_t>& worlds, std::size_t count) {
    // The count is passed apart from the records, so a file can claim more records than it holds.
    // The braces build the string from single characters, and the count must fit in one byte.
    std::string out{static_cast<char>(count), '\x34', '\x12'};
    for (const std::uint8_t w : worlds) out += std::string{static_cast<char>(w), 1, 2, 3, 4, 5};
    return out;
}

TEST(ScenarioShip, ReadSystemChecksTheObjectFile) {
    kit::TempDir dir;
    // The stored world byte is one more than the world a scenario names: bytes 1, 3, 3, 6, 7 stand
    // for worlds 0, 2, 2, 5, 6. That is why worlds 2 and 5 pass below while 1 and 4 are absent.
    // There is deliberately no 4.STP or 9.STP.
    kit::write_file(dir / "3.STP", stp({1, 3, 3, 6, 7}, 5));
    kit::write_file(dir / "0.STP", stp({1}, 1));
    kit::write_file(dir / "1.STP", stp({}, 0));
    // One record more than the limit of 80; the file is otherwise well formed, so the count alone
    // must cause the refusal.
    kit::write_file(dir / "2.STP", stp(std::vector<std::uint8_t>(81, 1), 81));
    // These two disagree with their own count: 5.STP has a byte left over, and 6.STP claims two
    // records but holds one.
    kit::write_file(dir / "5.STP", stp({1}, 1) + "x");
    kit::write_file(dir / "6.STP", stp({1}, 2));
    // Takes the expected wording from the table reader itself, so the rows for 5.STP and 6.STP fix
    // the prefix and not the reader's text. Should the reader accept such a file, "(read)" would
    // make the row fail.
    const auto reader_error = [&](const std::string& name) {
        const std::string text = kit::read_file(dir / name);
        const engine::Bytes bytes(text.begin(), text.end());
        auto table = engine::bin::read_counted_table(bytes);
        return table ? std::string("(read)") : table.error().to_text();
    };
    struct Case {
        const char* scenario;
        std::string error;
    };
    // With no ship section, or an empty one, a missing 9.STP is no error. Otherwise place.world
    // and place.area stand in for an absent ship system and world, as the row with area 4 shows.
    // World 255 passes without a matching record, and an orbit may be -1 or an index below the
    // count: with five objects 4 passes and 5 fails.
    const std::vector<Case> table = {
        {R"({"place": {"world": 9}})", ""},
        {R"({"place": {"world": 9}, "ship": {}})", ""},
        {R"({"ship": {"system": 3, "world": 2, "orbit": 4}})", ""},
        {R"({"ship": {"system": 3, "world": 5, "orbit": -1}})", ""},
        {R"({"ship": {"system": 3, "world": 255}})", ""},
        {R"({"place": {"world": 3, "area": 0}, "ship": {"orbit": 0}})", ""},
        {R"({"place": {"world": 3, "area": 1.5}, "ship": {"orbit": "x"}})", ""},
        {R"({"place": {"world": "3"}, "ship": {"world": 0}})", ""},
        {R"({"ship": {"system": 3, "world": 1}})", "ship/world: 1 is absent from 3.STP"},
        {R"({"place": {"world": 3, "area": 4}, "ship": {"thrust": 1}})",
         "ship/world: 4 is absent from 3.STP"},
        {R"({"ship": {"system": 3, "world": 2, "orbit": 5}})",
         "ship/orbit: 5 outside 3.STP object count 5"},
        {R"({"ship": {"system": 4}})", "ship/system: cannot read 4.STP"},
        {R"({"ship": {"system": -1}})", "ship/system: cannot read -1.STP"},
        {R"({"ship": {"system": 1}})", "ship/system: STP must have 1..80 objects"},
        {R"({"ship": {"system": 2}})", "ship/system: STP must have 1..80 objects"},
        {R"({"ship": {"system": 5}})", "ship/system: 5.STP: " + reader_error("5.STP")},
        {R"({"ship": {"system": 6}})", "ship/system: 6.STP: " + reader_error("6.STP")},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.scenario);
        const auto r = read_system(json(c.scenario), dir.path());
        EXPECT_EQ(r ? "" : r.error(), c.error);
    }
}

// What one apply_ship call leaves behind: the game, the model's record of written targets, and the
// extensions holding the pending map. The error is empty on success.
struct ShipRun {
    ks1::GroundGame game;
    pokes::SymbolicModel model;
    scenario::Extensions ext;
    std::string error;

    // Offsets count from the start of segment 0x9000, which holds the party block. The byte is
    // widened, so a failed check prints a number and not a character.
    std::uint32_t party(std::size_t at) const { return game.memory.segments.at(0x9000)[at]; }
    // A missing key throws, which gtest reports as a failure of the test.
    const Value& pending(const std::string& key) const { return ext.pending_space.at(key); }
};

// The flags byte at 0xC1 is set before the game is built, so a test can see which of its bits
// apply_ship keeps.
ShipRun run_ship(std::string_view scenario, std::uint8_t flags = 0) {
    kit::FightBuilder b;
    b.party_block().byte(0xC1, flags);
    ShipRun r{b.game(), {}, {}, {}};
    // After an error the run is still returned with whatever was written up to that point.
    if (auto result = apply_ship(json(scenario), r.game, r.model, r.ext); !result)
        r.error = result.error();
    return r;
}

TEST(ScenarioShip, ApplyShipWritesThePartyFields) {
    struct Case {
        const char* ship;
        std::uint8_t flags;
        std::string error;
        std::function<void(const ShipRun&)> check;
    };
    // Byte 0xC1 is shared: the jump drive takes the low two bits and the fuel scoops the mask
    // 0x18. Drive 2 over 0x1D gives 0x1C | 2 = 0x1E, and turning the scoops off in 0x1E leaves
    // 0x06. Each field must keep the other's bits.
    const std::vector<Case> table = {
        {R"({"system": 3, "world": 255})", 0, "",
         [](const ShipRun& r) {
             EXPECT_EQ(r.party(6), 3u);
             EXPECT_EQ(r.party(7), 255u);
         }},
        {R"({"jump_drive": 2})", 0x1D, "",
         [](const ShipRun& r) { EXPECT_EQ(r.party(0xC1), 0x1Eu); }},
        {R"({"fuel_scoops": false})", 0x1E, "",
         [](const ShipRun& r) { EXPECT_EQ(r.party(0xC1), 0x06u); }},
        {R"({"jump_drive": 2, "fuel_scoops": false})", 0x1B, "",
         [](const ShipRun& r) { EXPECT_EQ(r.party(0xC1), 0x02u); }},
        {R"({"fuel_scoops": true, "jump_drive": -1})", 0x03, "",
         [](const ShipRun& r) { EXPECT_EQ(r.party(0xC1), 0x1Bu); }},
        {R"({"programs": [{"id": 7, "loaded": true, "running": true}, {"id": 5, "loaded": 1}]})", 0,
         "",
         [](const ShipRun& r) {
             // Loaded adds 0x80 and running adds 0x20 to the id, so 7 with both becomes 0xA7. The
             // second program's "loaded": 1 is a number and not true, so its byte stays a plain 5.
             // In the next row the negative id counts as 0, leaving just 0x20.
             EXPECT_EQ(r.party(0xAC), 0xA7u);
             EXPECT_EQ(r.party(0xAD), 5u);
             // A given list sets all twenty slots: those it does not mention are written as 0, so
             // no earlier program survives. The model's record is checked because a zero byte
             // alone would not prove a write.
             for (std::size_t i = 2; i < 20; ++i)
                 EXPECT_EQ(r.model.written.at(fmt::format("party.programs[{}]", i)), 0u) << i;
         }},
        {R"({"programs": [{"id": -3, "running": true}]})", 0, "",
         [](const ShipRun& r) { EXPECT_EQ(r.party(0xAC), 0x20u); }},
        {R"({"damage": {"sections": [1, 2, 3, 4], "hull": 9}})", 0, "",
         [](const ShipRun& r) {
             // Four section bytes start at 0xC2 and the hull byte follows them at 0xC6, so a fifth
             // section has no target and is an error in a later row.
             for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(r.party(0xC2 + i), i + 1);
             EXPECT_EQ(r.party(0xC6), 9u);
         }},
        {R"({"damage": {"sections": [1, -1]}})", 0, "ship/damage/sections: byte", nullptr},
        {R"({"damage": {"sections": [1, 2, 3, 4, 5]}})", 0,
         "party.ship_damage[4]: unknown symbolic target", nullptr},
        {R"({"world": 256})", 0, "party.planet: value does not fit target", nullptr},
        {R"({"station": "bridge", "screen": "station"})", 0, "ship/station: unknown station",
         nullptr},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.ship);
        // Doubled braces are literal ones for fmt, so the row's text ends up as the value of
        // "ship".
        const ShipRun r = run_ship(fmt::format(R"({{"ship": {}}})", c.ship), c.flags);
        EXPECT_EQ(r.error, c.error);
        // Rows that expect an error pass nullptr, which makes an empty std::function that must not
        // be called.
        if (c.check) c.check(r);
    }
}

TEST(ScenarioShip, ApplyShipFillsThePendingMap) {
    {
        // An empty ship section asks for nothing, so not even the default entry screen is set.
        const ShipRun r = run_ship(R"({"ship": {}})");
        EXPECT_TRUE(r.ext.pending_space.empty());
        EXPECT_TRUE(r.model.written.empty());
    }
    {
        // The system goes to the party block, so the pending map holds just the entry screen,
        // which falls back to "flight".
        const ShipRun r = run_ship(R"({"ship": {"system": 1}})");
        EXPECT_EQ(r.ext.pending_space, (std::map<std::string, Value>{{"space_entry", "flight"}}));
    }
    {
        // The short position and the long velocity are intended: [5] yields s.x and no s.y, and
        // the third velocity number is dropped.
        const ShipRun r = run_ship(R"({"ship": {"screen": "station", "station": "crew", "orbit": -1,
            "thrust": 0, "heading": 2, "encounter": 2, "position": [5], "velocity": [-3, 4, 9],
            "encounter_group": {"kind": "light", "count": 1, "faction": 2},
            "ships": [{"x": 1, "y": 2, "direction": 5, "dstx": 3, "dsty": 4}, {"x": 0}]}})");
        ASSERT_EQ(r.error, "");
        std::vector<std::string> keys;
        for (const auto& [k, v] : r.ext.pending_space) keys.push_back(k);
        // The pending map is ordered by key, so the expected names must be listed in sorted order.
        EXPECT_EQ(keys, (std::vector<std::string>{"s.current_object", "s.direction", "s.encounter",
                                                  "s.heading", "s.moving", "s.ship_count",
                                                  "s.ships", "s.station_active", "s.station_id",
                                                  "s.thrust", "s.view_heading", "s.vx", "s.vy",
                                                  "s.x", "space_encounter_group", "space_entry"}));
        EXPECT_EQ(r.pending("space_entry"), "station");
        EXPECT_EQ(r.pending("s.current_object"), -1);
        // One heading feeds three fields: 2 is stored as 90 + 2, as 2 + 1, and unchanged.
        EXPECT_EQ(r.pending("s.heading"), 92);
        EXPECT_EQ(r.pending("s.direction"), 3);
        EXPECT_EQ(r.pending("s.view_heading"), 2);
        // Moving follows from thrust: 0 gives 0, while the negative thrust in the next block gives
        // 1.
        EXPECT_EQ(r.pending("s.moving"), 0);
        EXPECT_EQ(r.pending("s.thrust"), 0);
        EXPECT_EQ(r.pending("s.station_id"), 17);
        EXPECT_EQ(r.pending("s.station_active"), 1);
        EXPECT_EQ(r.pending("s.x"), 5);
        EXPECT_EQ(r.pending("s.vx"), -3);
        EXPECT_EQ(r.pending("s.vy"), 4);
        // The count covers the ships listed, whereas the rows are padded to the fixed table size
        // of 18.
        EXPECT_EQ(r.pending("s.ship_count"), 2);
        EXPECT_EQ(r.pending("s.ships").size(), 18u);
        EXPECT_EQ(r.pending("space_encounter_group"),
                  json(R"({"kind": "light", "count": 1, "faction": 2})"));
    }
    {
        // Values of the wrong type are dropped without an error: a numeric screen falls back to
        // "flight", and a fractional heading leaves no key.
        const ShipRun r = run_ship(R"({"ship": {"thrust": -2, "screen": 3, "heading": 0.5}})");
        EXPECT_EQ(r.pending("s.moving"), 1);
        EXPECT_EQ(r.pending("space_entry"), "flight");
        EXPECT_FALSE(r.ext.pending_space.contains("s.heading"));
    }
}

TEST(ScenarioShip, ShipRows) {
    const Value rows = ship_rows(json(R"([
        {"x": 1, "y": -2, "direction": 5, "dstx": 3, "dsty": 4},
        {"x": 7, "direction": -1},
        {"direction": 1.5},
        {"direction": 0}])"));
    ASSERT_EQ(rows.size(), 18u);
    // Active is 100 plus the direction, so 5 gives 105 and 0 gives 100. A negative, fractional or
    // missing direction gives -1. Other fields absent from a listed ship become null, unlike the
    // zeros of the padding rows.
    EXPECT_EQ(rows[0].dump(), R"({"x":1,"y":-2,"active":105,"dstx":3,"dsty":4})");
    EXPECT_EQ(rows[1].dump(), R"({"x":7,"y":null,"active":-1,"dstx":null,"dsty":null})");
    EXPECT_EQ(rows[2]["active"], -1);
    EXPECT_EQ(rows[3]["active"], 100);
    for (std::size_t i = 4; i < 18; ++i)
        EXPECT_EQ(rows[i].dump(), R"({"x":0,"y":0,"active":-1,"dstx":0,"dsty":0})") << i;
    // Null input is treated as an empty list, so both give 18 padding rows.
    EXPECT_EQ(ship_rows(json("[]")), ship_rows(json("null")));

    // Twenty ships are two too many: the first 18 stay in order, so the last row kept is the one
    // with x 17.
    Value many = Value::array();
    for (int i = 0; i < 20; ++i) many.push_back(Value{{"x", i}, {"direction", 1}});
    const Value cut = ship_rows(many);
    ASSERT_EQ(cut.size(), 18u);
    EXPECT_EQ(cut[17]["x"], 17);
}

// A zeroed space stage whose enemy records are filled with 0xAA, so that a cleared record shows.
ks1::SpaceGame space_game() {
    ks1::SpaceGame game;
    game.image = engine::Bytes(ks1::state::kSpaceImageBytes, 0);
    game.party = engine::Bytes(3974, 0);
    // That is 72 records of 30 bytes. An untouched word reads as 0xAAAA in either byte order.
    for (std::uint16_t i = 0; i < 30 * 72; ++i) game.image[ks1::state::kShipRecordBase + i] = 0xAA;
    return game;
}

std::uint16_t word(const ks1::SpaceGame& game, std::uint16_t at) {
    return ks1::state::space_peek_word(game, at);
}

// Here r is a record index and field a byte offset inside that record.
std::uint16_t record_word(const ks1::SpaceGame& game, std::uint16_t r, std::uint16_t field) {
    return word(game, static_cast<std::uint16_t>(ks1::state::kShipRecordBase + 30 * r + field));
}

// Copying into a std::map sorts the keys, so the order in the JSON text does not matter. An empty
// result means success.
std::string apply_pending(ks1::SpaceGame& game, std::string_view pending) {
    std::map<std::string, Value> map;
    const Value value = json(pending);
    for (const auto& [k, v] : value.items()) map[std::string(k)] = v;
    const auto r = apply_pending_space(game, map);
    return r ? "" : r.error();
}

TEST(ScenarioShip, PendingSpaceWritesTheFields) {
    ks1::SpaceGame game = space_game();
    // The map comes from apply_ship and is not written by hand, so this also checks that the two
    // stages agree on key names and values.
    const ShipRun ship = run_ship(R"({"ship": {"screen": "jump", "orbit": -1, "thrust": 2,
        "heading": 7, "position": [-300, 400], "velocity": [5, -6], "station": "gunner_2",
        "ships": [{"x": 1, "y": 2, "direction": 4, "dstx": -3, "dsty": 4}]}})");
    ASSERT_EQ(ship.error, "");
    const auto applied = apply_pending_space(game, ship.ext.pending_space);
    ASSERT_TRUE(applied) << applied.error();
    struct Field {
        std::uint16_t at;
        std::uint16_t value;
    };
    // Negative numbers are stored as 16-bit two's complement, so -300 reads back as 65236. Ship
    // rows start at 0x3AB0, ten bytes apart, with active at offset 4. The last entries check
    // padding: row 1 and row 17, at 17 * 10 = 170, are inactive with 0xFFFF.
    for (const Field& f : std::vector<Field>{{0x034B, 0xFFFF},
                                             {0x0351, 2},
                                             {0x0343, 1},
                                             {0x34B8, 97},
                                             {0x0353, 8},
                                             {0x0345, 7},
                                             {0x37D6, static_cast<std::uint16_t>(-300)},
                                             {0x387C, 400},
                                             {0x034D, 5},
                                             {0x034F, static_cast<std::uint16_t>(-6)},
                                             {0x0399, 12},
                                             {0x0395, 1},
                                             {0x3454, 1},
                                             {0x3AB0, 1},
                                             {0x3AB2, 2},
                                             {0x3AB4, 104},
                                             {0x3AB6, static_cast<std::uint16_t>(-3)},
                                             {0x3AB8, 4},
                                             {0x3AB0 + 10, 0},
                                             {0x3AB0 + 10 + 4, 0xFFFF},
                                             {0x3AB0 + 170 + 4, 0xFFFF}})
        EXPECT_EQ(word(game, f.at), f.value) << std::hex << f.at;
    EXPECT_EQ(game.scenario_entry, "jump");
    EXPECT_EQ(record_word(game, 0, 0), 0xAAAA);  // no encounter: no group, no placement
    EXPECT_EQ(word(game, ks1::state::kOwnGridX), 0);

    // Party fields land in the party block; bytes past its end are skipped.
    game.party.resize(0x8A);
    // 70000 is 0x11170, stored low byte first, so 0x70 and 0x11 fill the last two bytes of the
    // shortened block and the rest is dropped.
    EXPECT_EQ(apply_pending(game, R"({"party.credits": 70000, "space_entry": 1})"), "");
    EXPECT_EQ(game.party[0x88], 0x70);
    EXPECT_EQ(game.party[0x89], 0x11);
    // An entry that is not text clears the "jump" left by the earlier call.
    EXPECT_FALSE(game.scenario_entry);
}

TEST(ScenarioShip, PendingSpaceGroupAndPlacement) {
    {
        // An encounter alone: its ships are placed, nothing is generated.
        ks1::SpaceGame game = space_game();
        EXPECT_EQ(apply_pending(game, R"({"s.encounter": 2})"), "");
        EXPECT_EQ(word(game, ks1::state::kCurrentGroup), 2);
        // The image started zeroed, so a grid position of 4, 4 shows that placement ran.
        EXPECT_EQ(word(game, ks1::state::kOwnGridX), 4);
        EXPECT_EQ(word(game, ks1::state::kOwnGridY), 4);
        EXPECT_EQ(record_word(game, 4, 0), 0xAAAA);
    }
    {
        ks1::SpaceGame game = space_game();
        EXPECT_EQ(apply_pending(game, R"({"s.encounter": 2, "space_encounter_group":
                                          {"kind": "heavy", "count": 2, "faction": 5}})"),
                  "");
        // Each encounter owns four records, and encounter n starts at (n - 1) * 4, so encounter 2
        // has records 4 to 7.
        for (std::uint16_t r : {4, 5}) {
            EXPECT_EQ(record_word(game, r, 0), 140) << r;  // a heavy ship
            EXPECT_EQ(record_word(game, r, 14), 5) << r;   // of faction 5
            EXPECT_EQ(record_word(game, r, 16), 1750) << r;
        }
        // The unused records of the group are cleared to 0, so no ship from before stays in the
        // encounter.
        for (std::uint16_t r : {6, 7}) EXPECT_EQ(record_word(game, r, 0), 0) << r;
        // Records 3 and 8 border the group and must keep their fill.
        EXPECT_EQ(record_word(game, 3, 0), 0xAAAA);
        EXPECT_EQ(record_word(game, 8, 0), 0xAAAA);
        EXPECT_EQ(word(game, ks1::state::kOwnGridX), 4);
    }
    {
        // The group takes the encounter the image already holds.
        ks1::SpaceGame game = space_game();
        // Set in the image beforehand because the pending map here has no s.encounter. Encounter 1
        // starts at record 0.
        ks1::state::space_poke_word(game, ks1::state::kCurrentGroup, 1);
        EXPECT_EQ(apply_pending(game, R"({"space_encounter_group":
                                          {"kind": "light", "count": 1, "faction": 13}})"),
                  "");
        EXPECT_EQ(record_word(game, 0, 0), 170);
        EXPECT_EQ(record_word(game, 0, 14), 13);
        EXPECT_EQ(record_word(game, 1, 0), 0);
    }
}

TEST(ScenarioShip, PendingSpaceFailures) {
    struct Case {
        const char* pending;
        std::string error;
    };
    // A group needs a positive encounter. The fresh image holds 0, so giving none fails just as -2
    // does. The kind is case-sensitive, and count and faction are tried just outside both ends of
    // 1..4 and 1..13.
    const std::vector<Case> table = {
        {R"({"s.ships": {}})", "scenario ship: ships: array"},
        {R"({"s.ships": [{"x": 0, "y": 0, "active": 0, "dstx": 0, "dsty": 0},
                         {"x": 0, "y": 0, "active": 0, "dstx": 0, "dsty": 1.5}]})",
         "scenario ship: ships[1].dsty: integer"},
        {R"({"s.ships": [7]})", "scenario ship: ships[0].x: integer"},
        {R"({"s.x": "1"})", "scenario ship: s.x: integer"},
        {R"({"s.nope": 1})", "scenario ship: unmapped S target s.nope"},
        {R"({"t.level": 1})", "scenario ship: unmapped S target t.level"},
        {R"({"s.party_ptr": 1})", "unmapped symbolic poke s.party_ptr"},
        {R"({"space_encounter_group": {"kind": "light", "count": 1, "faction": 1}})",
         "scenario ship: encounter_group needs encounter"},
        {R"({"s.encounter": -2, "space_encounter_group": {"kind": "light", "count": 1, "faction": 1}})",
         "scenario ship: encounter_group needs encounter"},
        {R"({"s.encounter": 1, "space_encounter_group": {"kind": "Light", "count": 1, "faction": 1}})",
         "scenario ship: encounter_group.kind: light, medium or heavy"},
        {R"({"s.encounter": 1, "space_encounter_group": {"kind": "light", "count": 0, "faction": 1}})",
         "scenario ship: encounter_group.count: 1..4"},
        {R"({"s.encounter": 1, "space_encounter_group": {"kind": "light", "count": 5, "faction": 1}})",
         "scenario ship: encounter_group.count: 1..4"},
        {R"({"s.encounter": 1, "space_encounter_group": {"kind": "light", "count": 1, "faction": 0}})",
         "scenario ship: encounter_group.faction: 1..13"},
        {R"({"s.encounter": 1, "space_encounter_group": {"kind": "light", "count": 1, "faction": 14}})",
         "scenario ship: encounter_group.faction: 1..13"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.pending);
        ks1::SpaceGame game = space_game();
        EXPECT_EQ(apply_pending(game, c.pending), c.error);
        // A failure leaves the earlier writes, and no group record is touched.
        EXPECT_EQ(record_word(game, 0, 0), 0xAAAA);
        // Placement has not run either, so a refused group leaves the ship's grid position as it
        // was.
        EXPECT_EQ(word(game, ks1::state::kOwnGridX), 0);
    }
    // Rows after the eighteenth are not looked at.
    ks1::SpaceGame rows = space_game();
    // The nineteenth row is appended by hand, because ship_rows would cut it off.
    Value nineteen = ship_rows(Value::array());
    nineteen.push_back(json(R"({"x": 5, "y": 5, "active": 5, "dstx": 5, "dsty": 5})"));
    EXPECT_TRUE(apply_pending_space(rows, {{"s.ships", nineteen}}));
    EXPECT_EQ(word(rows, 0x3AB0 + 10 * 17 + 4), 0xFFFF);
    // This is where a nineteenth row would start; its x of 5 must not appear there.
    EXPECT_EQ(word(rows, 0x3AB0 + 10 * 18), 0);

    // The writes before the failing key stay written.
    ks1::SpaceGame game = space_game();
    // In sorted order s.current_object and s.encounter come before s.x, so both are written by the
    // time the array is refused as a non-integer.
    EXPECT_EQ(apply_pending(game, R"({"s.current_object": -1, "s.encounter": 3, "s.x": [1]})"),
              "scenario ship: s.x: integer");
    EXPECT_EQ(word(game, 0x034B), 0xFFFF);
    EXPECT_EQ(word(game, ks1::state::kCurrentGroup), 3);
}

}  // namespace
}  // namespace app::space
