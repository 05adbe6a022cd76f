/*
 * Runs the scenario section appliers (party, NPC records, spawns, encounters, vehicle) against a
 * hand-built game memory and checks the bytes they leave. Each test makes a Ground, seeds it
 * through its setters, parses a scenario from JSON text and calls one applier with the game and,
 * except for encounters, a symbolic model that records what was written. The result is then read
 * at raw offsets, so a target name that resolves to the wrong address shows up, and read_back()
 * compares the recorded targets with memory once more. Refusals are compared as whole texts, with
 * the empty text standing for success, and several tests also fix which writes have already
 * happened when an applier refuses.
 */
#include "app/scenario/sections.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/json/read.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/ground.h"
#include "tests/kit/pictures.h"
#include "tests/kit/scenario_folder.h"
#include "tests/kit/tempdir.h"

namespace app::scenario {
namespace {

namespace st = ks1::state;
using engine::json::Value;

// The party block and the map cells live in separate segments, so an offset means nothing without
// its segment. Party offsets below count from 9000:0000, cell offsets from 7000:0000, and NPC
// offsets are in the data segment.
constexpr std::uint16_t kPartySeg = 0x9000;
constexpr std::uint16_t kWorldSeg = 0x7000;
// A cell takes 3 bytes, so level 0 covers 36 x 60 x 3 = 6480 bytes from 0x0100 and ends before
// 0x1A50. That is well short of level 2 at 0x5000, so a mark written on one level can't appear on
// the other.
constexpr std::uint16_t kLevel0Cells = 0x0100;  // level 0: 3 x 3 blocks, 36 rows of 60 cells
constexpr std::uint16_t kLevel2Cells = 0x5000;  // level 2: 2 x 3 blocks, 24 rows of 60 cells
// Records count from 1, while the symbolic names count from 0: record 1 is t.monsters[0]. The 46
// bytes where a record 0 would lie hold other state that these tests use, among them the record
// count at 0x6418 and the vehicle's cell at 0x6419 and 0x63F4, so record 0 must not be written.
constexpr std::uint16_t kMonsters = 0x63F4;     // record k at kMonsters + 46 x k
constexpr std::size_t kChar = 0x102;            // character record i at kChar + 0x100 x i
constexpr std::size_t kObjects = 0xA82;         // object record n at kObjects + 5 x n

// Text that doesn't parse fails the test but doesn't stop it: the caller goes on with a default
// Value, and later failures in the same test may only follow from that.
Value json(std::string_view text) {
    auto v = engine::json::read(text);
    EXPECT_TRUE(v.has_value()) << v.error();
    return v ? *v : Value();
}

// Folds a result into one string, so a table of cases can hold "" for success and the exact
// message for a refusal and compare both in the same way.
std::string error_of(const engine::Result<void>& r) {
    return r ? "" : r.error();
}

// A ground image: the party block at 9000:0000 behind the pointer at 0x6D65; level 0 loaded
// and cached, level 2 cached, level 1 not; the party on level 0.
struct Ground {
    ks1::GroundGame game;
    pokes::SymbolicModel model;
    // Points into the object that game.files owns, kept so that a test can add files after the
    // ownership has moved. It is valid only as long as game.files isn't replaced.
    kit::FakeFiles* files = nullptr;

    Ground() {
        kit::PartyBlockBuilder party;
        // Id 255 marks an object record as free, so a fresh Ground has all 256 records to hand
        // out. Tests that need a record in use overwrite the id through set_object.
        for (unsigned n = 0; n < 256; ++n) party.object(n, {255, 0, 0, 0, 0});
        game.memory.segments[kPartySeg] = party.block();
        game.memory.segments[kWorldSeg] = engine::Bytes(0x10000, 0);
        auto fake = std::make_unique<kit::FakeFiles>();
        // The raw pointer has to be taken before the move on the next line, which leaves the
        // unique_ptr empty.
        files = fake.get();
        game.files = std::move(fake);
        game.clock = std::make_unique<engine::VirtualClock>();
        st::poke_far_ptr(game, 0x6D65, {0x0000, kPartySeg});
        // The cached levels have a table of 4-byte far pointers at 0x606E and size bytes at 0x6096
        // and 0x6097, 26 bytes apart per level. Level 2 is therefore at +8 and +52. The pointer of
        // level 1 is left unset, which is what makes that level count as not cached.
        st::poke_far_ptr(game, 0x606E, {kLevel0Cells, kWorldSeg});
        st::poke_ds_byte(game, 0x6096, 3);
        st::poke_ds_byte(game, 0x6097, 3);
        st::poke_far_ptr(game, 0x606E + 8, {kLevel2Cells, kWorldSeg});
        st::poke_ds_byte(game, 0x6096 + 52, 2);
        st::poke_ds_byte(game, 0x6097 + 52, 3);
        // The loaded map has its own pointer and sizes apart from the cache table: 3 blocks of 12
        // rows at 0x5C3A and 60 columns at 0x6D2B. It shares the cells of level 0, so a write
        // through either route is seen by attr(0, ...).
        st::poke_far_ptr(game, 0x00BC, {kLevel0Cells, kWorldSeg});
        st::poke_ds_byte(game, 0x5C3A, 3);
        st::poke_ds_word(game, 0x6D2B, 60);
    }

    std::uint32_t party_byte(std::size_t at) const {
        return st::peek(game, kPartySeg, static_cast<std::uint16_t>(at), 1);
    }
    std::uint32_t party_word(std::size_t at) const {
        return st::peek(game, kPartySeg, static_cast<std::uint16_t>(at), 2);
    }
    void set_party_byte(std::size_t at, std::uint8_t v) { game.memory.segments[kPartySeg][at] = v; }
    // The cell holds the object number plus one, with 0 for an empty cell: a value of 4 means
    // object 3. Cells 0 to 22 are consecutive words, so cell 19 is at 0xCC + 38 = 0xF2 of the
    // character record.
    std::uint32_t cell_word(unsigned slot, unsigned cell) const {
        return party_word(kChar + 0x100 * slot + 0xCC + 2 * cell);
    }
    // Stores the low byte first, to match the word that cell_word reads back.
    void set_cell(unsigned slot, unsigned cell, std::uint16_t v) {
        engine::Bytes& p = game.memory.segments[kPartySeg];
        p[kChar + 0x100 * slot + 0xCC + 2 * cell] = static_cast<std::uint8_t>(v);
        p[kChar + 0x100 * slot + 0xCC + 2 * cell + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    // Writes the first three of the record's five bytes and leaves the other two as they were.
    void set_object(unsigned n, std::uint8_t id, std::uint8_t qty, std::uint8_t charge) {
        engine::Bytes& p = game.memory.segments[kPartySeg];
        p[kObjects + 5 * n] = id;
        p[kObjects + 5 * n + 1] = qty;
        p[kObjects + 5 * n + 2] = charge;
    }
    std::uint32_t object_id(unsigned n) const { return party_byte(kObjects + 5 * n); }

    // NPC record k (from 1) on a level and cell, its number marked on a cached level's cell.
    void npc(unsigned k, std::uint8_t level, std::uint16_t row, std::uint16_t col,
             std::uint16_t id = 0, std::uint8_t attitude = 2) {
        // Positions are kept in half cells, hence the doubling below: row 5 is stored as 10 at
        // 0x20, and the column likewise at 0x22. The home words at 3 and 5 are not set here, so a
        // test that finds values there knows the applier wrote them.
        const auto at = static_cast<std::uint16_t>(kMonsters + 46 * k);
        st::poke_ds_word(game, at, id);
        st::poke_ds_byte(game, at + 2, level);
        st::poke_ds_byte(game, at + 13, attitude);
        st::poke_ds_word(game, at + 0x20, 2 * row);
        st::poke_ds_word(game, at + 0x22, 2 * col);
        // Replaces the whole attribute byte, top bits included. A test that wants those bits set
        // must call set_attr after this.
        if (level == 0 || level == 2) set_attr(level, row, col, static_cast<std::uint8_t>(k));
        // The count only grows, so records may be set up in any order. Setting up record 7 alone
        // makes the count 7, and the records below it then count as well.
        if (k > count()) st::poke_ds_byte(game, 0x6418, k);
    }
    unsigned count() const { return st::peek_ds(game, 0x6418, 1); }
    std::uint32_t npc_byte(unsigned k, unsigned field) const {
        return st::peek_ds(game, static_cast<std::uint16_t>(kMonsters + 46 * k + field), 1);
    }
    std::uint32_t npc_word(unsigned k, unsigned field) const {
        return st::peek_ds(game, static_cast<std::uint16_t>(kMonsters + 46 * k + field), 2);
    }
    // The attribute is the last of a cell's 3 bytes. On level 0, row 5 column 3 gives 0x0100 + 3 x
    // 303 + 2. Any level other than 0 is taken as level 2, so pass only those two.
    std::uint16_t attr_at(unsigned level, unsigned row, unsigned col) const {
        return static_cast<std::uint16_t>((level == 0 ? kLevel0Cells : kLevel2Cells) +
                                          3 * (60 * row + col) + 2);
    }
    std::uint8_t attr(unsigned level, unsigned row, unsigned col) const {
        return game.memory.segments.at(kWorldSeg)[attr_at(level, row, col)];
    }
    void set_attr(unsigned level, unsigned row, unsigned col, std::uint8_t v) {
        game.memory.segments[kWorldSeg][attr_at(level, row, col)] = v;
    }

    // The final read-back of every recorded target: empty when all read back as recorded.
    std::string read_back() const {
        // Takes the model's record as the expectation: when a target is written twice, the later
        // value must be the one in memory. Writes that bypass the model are not covered and need
        // their own check.
        auto r = pokes::read_back(model, game);
        return r ? "" : r.error();
    }
};

const assets::ScenarioData& scenario_data() {
    // Built on the first call and shared by the tests from then on, as making and loading the
    // folder is slow work to repeat. A failed load throws and leaves the static uninitialised, so
    // the next test tries again. Tests that need other items or roles change a copy.
    static const assets::ScenarioData data = [] {
        const kit::TempDir dir;
        kit::write_game_folder(dir / "game", kit::scenario_game_folder());
        auto loaded = assets::load_scenario_data(dir / "game", dir / "data");
        if (!loaded) throw std::runtime_error(loaded.error());
        return std::move(*loaded);
    }();
    return data;
}

// ------------------------------------------------------------------------------------------
// Party

TEST(ScenarioSections, InventoryCellTargets) {
    EXPECT_EQ(inventory_cell_target(2, 0), "party.chars[2].inventory[0]");
    EXPECT_EQ(inventory_cell_target(2, 18), "party.chars[2].inventory[18]");
    EXPECT_EQ(inventory_cell_target(2, 19), "party.chars[2].raw.c_f2");
    EXPECT_EQ(inventory_cell_target(2, 20), "party.chars[2].actor");
    EXPECT_EQ(inventory_cell_target(2, 21), "party.chars[2].armor");
    EXPECT_EQ(inventory_cell_target(2, 22), "party.chars[2].weapon");
    // A number past the last cell falls through to the weapon name instead of being refused, so a
    // caller has to check the range itself.
    EXPECT_EQ(inventory_cell_target(2, 99), "party.chars[2].weapon");
    // The four named cells are the record's words at 0xF2, 0xF4, 0xF6 and 0xF8.
    Ground g;
    // Each cell gets its own number as value, so two names swapped between neighbouring words
    // would be noticed.
    for (unsigned c = 19; c < 23; ++c) {
        ASSERT_EQ(error_of(pokes::write_target(g.model, g.game, inventory_cell_target(1, c), c)),
                  "");
        EXPECT_EQ(g.party_word(kChar + 0x100 + 0xF2 + 2 * (c - 19)), c);
    }
}

TEST(ScenarioSections, PartyMoneyCargoClockAndDamage) {
    const struct {
        const char* party;  // the [party] table
        // The first three cargo bytes expected afterwards. Without a cargo key the seeded 7s stay;
        // with one, even an empty list, the whole cargo is replaced and entries that are absent,
        // negative or fractional become 0, so [4, -1, 2.5] gives 4, 0, 0.
        std::vector<std::uint8_t> cargo;
        const char* error;
    } cases[] = {
        {R"({"credits": 70000, "fuel": 9, "damage": {"sections": [1, 2], "hull": 3}})",
         {7, 7, 7},
         ""},
        {R"({"cargo": []})", {0, 0, 0}, ""},
        {R"({"cargo": [4]})", {4, 0, 0}, ""},
        {R"({"cargo": [4, -1, 2.5]})", {4, 0, 0}, ""},
        {R"({"damage": {"sections": [1, -2]}})", {7, 7, 7}, "party/damage/sections: byte"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.party);
        Ground g;
        // All 20 cargo bytes start at 7 and the first damage section at 9, so an untouched byte
        // can be told from one set to 0 and from one set to the scenario's value.
        for (unsigned i = 0; i < 20; ++i) g.set_party_byte(0xCA + i, 7);
        g.set_party_byte(0xC2, 9);
        // The date is in [time] and not in [party], yet apply_party writes it, as the check of the
        // word at 0xF84 shows.
        const Value scenario = {{"party", json(c.party)}, {"time", {{"date", 0x1234}}}};
        EXPECT_EQ(error_of(apply_party(scenario, scenario_data(), g.game, g.model)), c.error);
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(g.party_byte(0xCA + i), c.cargo[i]) << i;
        // The last cargo byte stands for the entries past the listed ones. In each row the second
        // expected value is also what those get: 7 when the cargo is untouched, 0 when it is
        // replaced.
        EXPECT_EQ(g.party_byte(0xCA + 19), c.cargo[1]);
        if (*c.error) {
            EXPECT_EQ(g.party_byte(0xC2), 1u);  // the sections before the bad one are written
            continue;
        }
        EXPECT_EQ(g.party_word(0xF84), 0x1234u);
        EXPECT_EQ(g.read_back(), "");
    }
    Ground g;
    const Value scenario = json(R"({"party": {"credits": 70000, "fuel": 9,
        "damage": {"sections": [1, 2], "hull": 3}}})");
    ASSERT_EQ(error_of(apply_party(scenario, scenario_data(), g.game, g.model)), "");
    // Credits take three bytes, low byte first. 70000 is 0x011170, stored as 0x70, 0x11, 0x01, and
    // is chosen above 65535 so that the third byte matters.
    EXPECT_EQ(g.party_byte(0x88) | g.party_byte(0x89) << 8 | g.party_byte(0x8A) << 16, 70000u);
    EXPECT_EQ(g.party_byte(0xFC), 9u);
    EXPECT_EQ(g.party_byte(0xC2), 1u);
    EXPECT_EQ(g.party_byte(0xC3), 2u);
    EXPECT_EQ(g.party_byte(0xC6), 3u);
}

TEST(ScenarioSections, PartyMembers) {
    const auto hits = [](const Ground& g, unsigned slot) {
        return g.party_byte(kChar + 0x100 * slot + 0x25);
    };
    const auto flags = [](const Ground& g, unsigned slot) {
        return g.party_byte(kChar + 0x100 * slot + 0x28);
    };
    const auto base = [](Ground& g) {
        // Byte 0 has one bit per slot. The station bytes from 0xA0 hold the slot plus one, so 3
        // means slot 2 and 0 means nobody.
        g.set_party_byte(0, 0x0F);  // slots 0..3 in the party
        for (unsigned s = 0; s < 5; ++s) {
            g.set_party_byte(kChar + 0x100 * s + 0x23, 20);
            g.set_party_byte(kChar + 0x100 * s + 0x25, 10);
        }
        g.set_party_byte(kChar + 0x100 * 2 + 0x28, 0x81);
        g.set_party_byte(0xA0, 3);  // station 0: slot 2
        g.set_party_byte(0xA5, 3);  // station 5: slot 2
        g.set_party_byte(0xA6, 1);  // station 6: slot 0
    };
    {
        Ground g;
        base(g);
        const Value scenario = json(R"({"party": {"members": [
            {"slot": 2, "hits": 9, "present": false, "skills": {"4": 3}},
            {"slot": 4, "present": true, "oxygen": 50}]}})");
        ASSERT_EQ(error_of(apply_party(scenario, scenario_data(), g.game, g.model)), "");
        EXPECT_EQ(hits(g, 2), 0u);
        // From 0x0F, removing slot 2 clears 0x04 and leaves 0x0B, then adding slot 4 sets 0x10 and
        // gives 0x1B. The flags byte of the removed member goes from 0x81 to 0x83: one bit is
        // added and the others are kept.
        EXPECT_EQ(g.party_byte(0), 0x1Bu);
        EXPECT_EQ(flags(g, 2), 0x83u);
        EXPECT_EQ(g.party_byte(kChar + 0x100 * 2 + 0x2A + 4), 3u);
        // Removal frees every station the member held, here both 0 and 5, while station 6 with
        // slot 0 keeps its value.
        EXPECT_EQ(g.party_byte(0xA0), 0u);
        EXPECT_EQ(g.party_byte(0xA5), 0u);
        EXPECT_EQ(g.party_byte(0xA6), 1u);
        EXPECT_EQ(hits(g, 4), 10u);  // present true touches no hits
        EXPECT_EQ(flags(g, 4), 0u);
        EXPECT_EQ(g.party_byte(kChar + 0x100 * 4 + 0x26), 50u);
        // The entry asks for 9 hits and for removal, and removal wins. The model has to hold the
        // final 0 as well, or the read-back would expect 9.
        EXPECT_EQ(g.model.written.at("party.chars[2].hits"), 0u);
        EXPECT_EQ(g.read_back(), "");
    }
    // The limit is checked on the state after the entry, not on the keys it lists. Slot 1 starts
    // with 30 hits of 20, so naming it is enough to be refused; with present false its hits become
    // 0 and it passes. Likewise 25 hits are fine when the same entry raises the maximum to 25.
    const struct {
        const char* members;
        const char* error;
    } refusals[] = {
        {R"([{"slot": 1}])", "party/members/1/hits: exceeds hits_max"},  // the base state's hits
        {R"([{"slot": 0, "hits": 21}])", "party/members/0/hits: exceeds hits_max"},
        {R"([{"slot": 0, "hits": 25, "hits_max": 25}])", ""},
        {R"([{"slot": 1, "present": false}])", ""},
        {R"([{"slot": 0, "skills": {"3": -1}}])", "party/members/skills: integer"},
        {R"([{"slot": 0, "skills": {"300": 1}}])",
         "party.chars[0].skills[300]: unknown symbolic target"},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.members);
        Ground g;
        base(g);
        g.set_party_byte(kChar + 0x100 + 0x25, 30);
        const Value scenario = {{"party", {{"members", json(c.members)}}}};
        EXPECT_EQ(error_of(apply_party(scenario, scenario_data(), g.game, g.model)), c.error);
    }
}

// Items 52 and 53 are lights; item 52 is charged by default, item 53 not.
assets::ScenarioData item_data() {
    // A copy, so the changed charge bytes don't reach the data shared with other tests.
    assets::ScenarioData data = scenario_data();
    data.items[52].bytes[40] = 7;
    data.items[53].bytes[40] = 0;
    return data;
}

TEST(ScenarioSections, PartyItemsFillCellsAndObjects) {
    const assets::ScenarioData data = item_data();
    Ground g;
    // Member 1 carries objects 0 (cell 3) and 1 (cell 19); object 2 belongs to member 0.
    g.set_object(0, 10, 1, 0);
    g.set_object(1, 11, 1, 0);
    g.set_object(2, 52, 1, 5);
    g.set_cell(1, 3, 1);
    g.set_cell(1, 19, 2);
    g.set_cell(0, 0, 3);
    // The counter of lit lights starts at a value the scenario can't produce, which shows that it
    // is set anew and not added to.
    g.set_party_byte(3970, 9);
    const Value scenario = json(R"({"party": {"items": [{"slot": 1,
        "hands": [{"id": 52, "qty": 1}, {"id": 53, "charge": 4}],
        "armor": {"id": 20},
        "pack": [{"id": 30, "qty": 5, "cell": 5}, {"id": 31}, {"id": 52, "charge": 0}]}]}})");
    // Hands are placed first, in cells 21 and 22, then armor in cell 20, then the pack, and each
    // item takes the lowest free object. With object 2 in use the six items get objects 0, 1, 3,
    // 4, 5 and 6, which the cells hold as 1, 2, 4, 5, 6 and 7.
    ASSERT_EQ(error_of(apply_party(scenario, data, g.game, g.model)), "");
    // The old cells, 19 included, are empty and their objects freed first, so the new items
    // take objects 0, 1, 3, ...: object 2 stays member 0's.
    EXPECT_EQ(g.object_id(2), 52u);
    EXPECT_EQ(g.cell_word(1, 19), 0u);
    EXPECT_EQ(g.cell_word(1, 21), 1u);  // object 0
    EXPECT_EQ(g.object_id(0), 52u);
    // A charge left out comes from byte 40 of the item, 7 for item 52. An explicit charge wins, 0
    // included: the item 52 in the pack asks for 0 and so isn't counted among the lit ones.
    EXPECT_EQ(g.party_byte(kObjects + 2), 7u);  // the default charge
    EXPECT_EQ(g.cell_word(1, 22), 2u);
    EXPECT_EQ(g.party_byte(kObjects + 5 + 2), 4u);
    EXPECT_EQ(g.cell_word(1, 20), 4u);  // object 3
    EXPECT_EQ(g.object_id(3), 20u);
    EXPECT_EQ(g.cell_word(1, 5), 5u);
    EXPECT_EQ(g.party_byte(kObjects + 5 * 4 + 1), 5u);
    EXPECT_EQ(g.cell_word(1, 0), 6u);  // the first free pack cell
    EXPECT_EQ(g.cell_word(1, 1), 7u);
    // Cell 3 held an object before and isn't refilled, because unplaced pack items search from
    // cell 0 and find 0 and 1 free.
    EXPECT_EQ(g.cell_word(1, 3), 0u);
    // Two of the scenario's own items are lit; member 0's torch does not count.
    EXPECT_EQ(g.party_word(3970), 2u);
    // The counter is written outside the model, so read_back() says nothing about it and the value
    // has to be checked in memory, as above.
    EXPECT_FALSE(g.model.written.contains("party.lights"));
    EXPECT_EQ(g.read_back(), "");
}

TEST(ScenarioSections, PartyItemsReplaceFalseKeepsTheMembersObjects) {
    const assets::ScenarioData data = item_data();
    Ground g;
    g.set_object(0, 52, 1, 5);
    // Object 0 sits in both a hand cell and a pack cell. The new hand item must then go to cell 22
    // and the new pack item to cell 1, taking objects 1 and 2.
    g.set_cell(1, 21, 1);
    g.set_cell(1, 0, 1);
    g.set_party_byte(3970, 9);
    const Value scenario = json(R"({"party": {"items": [{"slot": 1, "replace": false,
        "hands": [{"id": 40}], "pack": [{"id": 41}]}]}})");
    ASSERT_EQ(error_of(apply_party(scenario, data, g.game, g.model)), "");
    EXPECT_EQ(g.object_id(0), 52u);
    EXPECT_EQ(g.cell_word(1, 21), 1u);
    EXPECT_EQ(g.cell_word(1, 22), 2u);
    EXPECT_EQ(g.cell_word(1, 1), 3u);
    EXPECT_EQ(g.party_word(3970), 0u);  // the kept torch is not the scenario's own
    EXPECT_EQ(g.read_back(), "");
}

TEST(ScenarioSections, PartyItemsRefusals) {
    const assets::ScenarioData data = item_data();
    // Slot 0 starts with an object in cell 4. With the default replacement that cell is emptied
    // first, so only the entry with replace false finds it taken. The clash on cell 18 is between
    // two items of one list. Armor has a cell of its own and doesn't use up one of the two hand
    // cells.
    const struct {
        const char* entry;
        const char* error;
    } cases[] = {
        {R"({"slot": 0, "hands": [{"id": 1}, {"id": 2}, {"id": 3}]})",
         "party/items/0/hands: no free inventory cell"},
        {R"({"slot": 0, "armor": {"id": 1}, "hands": [{"id": 2}]})", ""},
        {R"({"slot": 0, "armor": {"id": 1, "cell": 3}})",
         "party/items/0/armor/cell: only pack items take a cell"},
        {R"({"slot": 2, "hands": [{"id": 1, "cell": 0}]})",
         "party/items/2/hands/cell: only pack items take a cell"},
        {R"({"slot": 0, "pack": [{"id": 1, "cell": 19}]})", "party/items/0/pack/cell: 0..18"},
        {R"({"slot": 0, "pack": [{"id": 1, "cell": 18}, {"id": 2, "cell": 18}]})",
         "party/items/0/pack/cell: cell 18 is taken"},
        {R"({"slot": 0, "replace": false, "pack": [{"id": 1, "cell": 4}]})",
         "party/items/0/pack/cell: cell 4 is taken"},
        {R"({"slot": 0, "pack": [{"id": 5000}]})", "party/items: item 5000 not in SKYF.ITM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Ground g;
        g.set_object(0, 9, 1, 0);
        g.set_cell(0, 4, 1);
        const Value scenario = {{"party", {{"items", Value::array({json(c.entry)})}}}};
        EXPECT_EQ(error_of(apply_party(scenario, data, g.game, g.model)), c.error);
    }
    // Every object record taken.
    Ground g;
    // No id is 255 any more, so the search for a free record has nothing to find, and replace
    // false keeps the member's own objects from being freed.
    for (unsigned n = 0; n < 256; ++n) g.set_object(n, 1, 1, 0);
    const Value scenario = json(R"({"party": {"items": [{"slot": 0, "replace": false,
        "pack": [{"id": 1}]}]}})");
    EXPECT_EQ(error_of(apply_party(scenario, data, g.game, g.model)),
              "party/items: no free object record");
}

TEST(ScenarioSections, PartyItemsLightsCounterOnlyForNonEmptyLists) {
    const assets::ScenarioData data = item_data();
    // An empty list, no list and an object in place of a list all count as no items: the call
    // succeeds and the counter keeps its value. Only a list with entries sets it anew.
    for (const char* party : {R"({"items": []})", R"({})", R"({"items": {"slot": 0}})"}) {
        SCOPED_TRACE(party);
        Ground g;
        g.set_party_byte(3970, 9);
        const Value scenario = {{"party", json(party)}};
        ASSERT_EQ(error_of(apply_party(scenario, data, g.game, g.model)), "");
        EXPECT_EQ(g.party_word(3970), 9u);
    }
}

// ------------------------------------------------------------------------------------------
// NPC records

TEST(ScenarioSections, CellAttrTargets) {
    Ground g;
    const engine::ByteView image(g.game.memory.ds);
    // The cell index is 60 x row + column, so the last cell of level 2 is 60 x 23 + 59 = 1439.
    // There are three outcomes: a target, an error for a cell outside a cached level, and success
    // without a target for a level that isn't cached.
    const struct {
        std::uint32_t level;
        std::uint16_t row, col;
        const char* target;  // "" none
        const char* error;
    } cases[] = {
        {2, 0, 45, "t.maps[2].cells[45].attr", ""},
        {2, 23, 59, "t.maps[2].cells[1439].attr", ""},
        {2, 24, 0, "", "npc_move: cell outside cached level 2"},
        {2, 0, 60, "", "npc_move: cell outside cached level 2"},
        {2, 0xFFFF, 0, "", "npc_move: cell outside cached level 2"},
        {0, 35, 59, "t.maps[0].cells[2159].attr", ""},
        {1, 0, 0, "", ""},  // not cached
        {8, 0, 0, "", ""},
    };
    // The pointer table is read only for existing levels. This byte makes the place of a level 8
    // entry (0x606E + 4 x 8) nonzero, so a lookup without a bound on the level would take it for a
    // cached one.
    g.game.memory.ds[0x606E + 32] = 1;  // bytes where a level 8 pointer would be
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        const auto got = cell_attr_target(image, c.level, c.row, c.col);
        if (*c.error) {
            ASSERT_FALSE(got.has_value());
            EXPECT_EQ(got.error(), c.error);
        } else {
            ASSERT_TRUE(got.has_value()) << got.error();
            EXPECT_EQ(got->value_or(""), c.target);
        }
    }
}

TEST(ScenarioSections, LoadedCellTargets) {
    Ground g;
    // Rows and columns are signed here, unlike in cell_attr_target, so negative positions must be
    // refused by themselves. The limits come from the loaded map: 3 x 12 rows and 60 columns.
    const struct {
        std::int16_t row, col;
        const char* result;
    } cases[] = {
        {0, 0, "t.maps[0].cells[0].attr"},
        {35, 59, "t.maps[0].cells[2159].attr"},
        {36, 0, "npc_move: cell outside loaded map"},
        {0, 60, "npc_move: cell outside loaded map"},
        {-1, 0, "npc_move: cell outside loaded map"},
        {0, -1, "npc_move: cell outside loaded map"},
    };
    for (const auto& c : cases) {
        const auto got = loaded_cell_target(g.game.memory.ds, c.row, c.col);
        EXPECT_EQ(got ? *got : got.error(), c.result);
    }
    // The level named is the current one; a short image has no columns.
    g.game.memory.ds[0xE8] = 2;
    EXPECT_EQ(*loaded_cell_target(g.game.memory.ds, 1, 2), "t.maps[2].cells[62].attr");
    const engine::ByteView image(g.game.memory.ds);
    // Cut after the low byte of the column word, which still reads as 60. One byte less and the
    // word is gone, so the map has no columns and even a cell near its start is refused.
    EXPECT_EQ(*loaded_cell_target(image.first(0x6D2C), 1, 2), "t.maps[2].cells[62].attr");
    EXPECT_FALSE(loaded_cell_target(image.first(0x6D2B), 1, 2).has_value());
    EXPECT_FALSE(loaded_cell_target(image.first(0x5C3A), 0, 0).has_value());
}

TEST(ScenarioSections, NpcHostility) {
    const struct {
        const char* npcs;
        std::uint8_t level1, level0;  // the attitudes afterwards
    } cases[] = {
        {R"({"hostility": "all_hostile"})", 0x80, 0x82},
        {R"({"hostility": "none"})", 0x82, 0x82},
        {R"({"hostility": "as_map"})", 0x81, 0x82},
        {R"({})", 0x81, 0x82},
        {R"({"hostility": 3})", 0x81, 0x82},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.npcs);
        Ground g;
        // The current level is 1, so the setting reaches records 1 and 3 and leaves record 2 on
        // level 0 alone.
        g.game.memory.ds[0xE8] = 1;
        g.npc(1, 1, 4, 4, 0, 0x81);
        g.npc(2, 0, 4, 5, 0, 0x82);
        g.npc(3, 1, 4, 6, 0, 0x81);
        const Value scenario = {{"npcs", json(c.npcs)}};
        ASSERT_EQ(error_of(apply_npcs(scenario, g.game, g.model)), "");
        // Only the low part of the attitude changes and the top bit stays: 0x81 becomes 0x80 for
        // hostile and 0x82 for peaceful. "as_map", no key and a value that isn't text leave the
        // bytes as they are.
        EXPECT_EQ(g.npc_byte(1, 13), c.level1);
        EXPECT_EQ(g.npc_byte(3, 13), c.level1);
        EXPECT_EQ(g.npc_byte(2, 13), c.level0);
        EXPECT_EQ(g.read_back(), "");
    }
    Ground g;  // no records: nothing written
    ASSERT_EQ(
        error_of(apply_npcs(json(R"({"npcs": {"hostility": "all_hostile"}})"), g.game, g.model)),
        "");
    EXPECT_TRUE(g.model.written.empty());
}

TEST(ScenarioSections, NpcMovesVacateFirstSoRecordsSwap) {
    Ground g;
    for (unsigned k = 1; k <= 7; ++k) g.npc(k, 0, 5, static_cast<std::uint16_t>(k));
    // 0xC3 is record 3 with the two top bits set. Those bits belong to the cell and not to the
    // record, so they must survive both the vacating and the new mark: 0xC3, then 0xC0, then 0xC4.
    g.set_attr(0, 5, 3, 0xC3);
    const Value swap = json(R"({"npcs": {"set": [{"record": 3, "cell": [5, 4]},
                                                {"record": 4, "cell": [5, 3]}]}})");
    // All listed records leave their cells before any is placed. Done one by one, record 3 would
    // find record 4 still on its cell and the swap would be refused.
    ASSERT_EQ(error_of(apply_npcs(swap, g.game, g.model)), "");
    EXPECT_EQ(g.attr(0, 5, 3), 0xC4);  // the top bits kept
    EXPECT_EQ(g.attr(0, 5, 4), 3);
    // A move sets the home words at 3 and 5 as well as the position at 0x20 and 0x22, all in half
    // cells: column 4 is 8 and row 5 is 10.
    EXPECT_EQ(g.npc_word(3, 0x22), 8u);
    EXPECT_EQ(g.npc_word(3, 0x05), 8u);
    EXPECT_EQ(g.npc_word(4, 0x20), 10u);
    EXPECT_EQ(g.npc_word(4, 0x03), 10u);
    EXPECT_EQ(g.read_back(), "");

    Ground h;
    for (unsigned k = 1; k <= 7; ++k) h.npc(k, 0, 5, static_cast<std::uint16_t>(k));
    // Record 7 isn't in the list, so it hasn't left its cell and the move is refused. Nothing is
    // rolled back: record 3 has lost its old mark by then.
    const Value onto = json(R"({"npcs": {"set": [{"record": 3, "cell": [5, 7]}]}})");
    EXPECT_EQ(error_of(apply_npcs(onto, h.game, h.model)),
              "npc_move/3: destination occupied by record 7");
    EXPECT_EQ(h.attr(0, 5, 3), 0);  // vacated before the refusal
}

TEST(ScenarioSections, NpcSetEntries) {
    const struct {
        const char* name;
        const char* entry;
        const char* error;
        std::function<void(const Ground&)> check;
    } cases[] = {
        {"hostile false only: no vacating, no move", R"({"record": 1, "hostile": false})", "",
         [](const Ground& g) {
             EXPECT_EQ(g.npc_byte(1, 13), 0x82u);
             EXPECT_EQ(g.attr(0, 5, 1), 1);
             EXPECT_FALSE(g.model.written.contains("t.monsters[0].x"));
         }},
        {"level without cell: home from the position, marked on the new level",
         R"({"record": 1, "level": 2})", "",
         [](const Ground& g) {
             EXPECT_EQ(g.attr(0, 5, 1), 0);
             EXPECT_EQ(g.attr(2, 5, 1), 1);
             EXPECT_EQ(g.npc_byte(1, 2), 2u);
             EXPECT_EQ(g.npc_word(1, 3), 10u);
             EXPECT_EQ(g.npc_word(1, 5), 2u);
         }},
        {"cell on a level that is not cached: placed, not marked",
         R"({"record": 1, "level": 1, "cell": [7, 8]})", "",
         [](const Ground& g) {
             EXPECT_EQ(g.npc_byte(1, 2), 1u);
             EXPECT_EQ(g.npc_word(1, 0x20), 14u);
             EXPECT_EQ(g.npc_word(1, 0x22), 16u);
             EXPECT_EQ(g.attr(0, 5, 1), 0);
         }},
        {"removal sets the kill bit and level 20; other keys wait",
         R"({"record": 2, "present": false, "hits": 7})", "",
         [](const Ground& g) {
             // The kill bits start at byte 8 of the party block, one bit per id: id 12 is byte 12
             // / 8 = 1 and bit 12 % 8 = 4, so 0x10. Ids 0 to 399 fill 50 bytes, which makes 400
             // the first id that is refused.
             EXPECT_EQ(g.party_byte(8 + 1), 0x10u);  // id 12
             EXPECT_EQ(g.npc_byte(2, 2), 20u);
             EXPECT_EQ(g.npc_byte(2, 10), 0u);
             EXPECT_EQ(g.attr(0, 5, 2), 0);
         }},
        {"removed record back with a level", R"({"record": 3, "present": true, "level": 2})", "",
         [](const Ground& g) {
             EXPECT_EQ(g.npc_byte(3, 2), 2u);
             EXPECT_EQ(g.attr(2, 9, 9), 3);
         }},
        {"removed record without a level", R"({"record": 3, "present": true})",
         "npcs/set/3/present: removed record needs a level", nullptr},
        {"id above 399", R"({"record": 4, "present": false})",
         "npc_remove/4: id outside saved kill-bit span", nullptr},
        {"hits, weapon and ammo",
         R"({"record": 1, "hits": 33, "weapon": 60, "ammo": 9, "hostile": true})", "",
         [](const Ground& g) {
             EXPECT_EQ(g.npc_byte(1, 10), 33u);
             EXPECT_EQ(g.npc_byte(1, 0x1F), 60u);
             EXPECT_EQ(g.npc_byte(1, 0x1E), 9u);
             EXPECT_EQ(g.npc_byte(1, 13), 0x80u);
         }},
        {"placement halves x unsigned", R"({"record": 5, "cell": [], "level": 0})",
         "npc_move: cell outside cached level 0",
         [](const Ground& g) {
             // The home words are written before the cell is checked, so a refused placement
             // leaves them changed. 0xFFFE / 2 is 32767 when taken as unsigned; the empty cell
             // list counts as no cell, so the position comes from the record.
             EXPECT_EQ(g.npc_word(5, 3), 0xFFFEu);  // row 32767
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ground g;
        g.npc(1, 0, 5, 1, 0, 0x81);
        g.npc(2, 0, 5, 2, 12, 0x82);
        // Level 20 is the mark of a removed record. It has no cell on a map, but its old position
        // is kept and used when an entry gives it a level again.
        g.npc(3, 20, 9, 9, 13);
        g.npc(4, 0, 5, 4, 400);
        g.npc(5, 1, 0, 0);  // on a level that is not cached: vacating finds no cell
        st::poke_ds_word(g.game, kMonsters + 46 * 5 + 0x20, 0xFFFE);
        const Value scenario = {{"npcs", {{"set", Value::array({json(c.entry)})}}}};
        EXPECT_EQ(error_of(apply_npcs(scenario, g.game, g.model)), c.error);
        // A check, where there is one, runs after a refusal too, as some rows state what was
        // written up to that point. A row with nullptr has none, and the empty std::function tests
        // as false.
        if (c.check) c.check(g);
        if (!*c.error) {
            EXPECT_EQ(g.read_back(), "");
        }
    }
}

TEST(ScenarioSections, VacatingHalvesTowardZero) {
    Ground g;
    g.npc(1, 0, 0, 3);
    // Vacating takes the position as signed and divides, so -1 / 2 is 0 and row 0 is still found.
    // An arithmetic shift would give -1 and refuse it. Placement halves the same word as unsigned,
    // so the two must not be merged without care.
    st::poke_ds_word(g.game, kMonsters + 46 + 0x20, 0xFFFF);  // x = -1: row 0
    g.set_attr(0, 0, 3, 0x41);
    ASSERT_EQ(error_of(vacate_record_cell(g.game, g.model, 1)), "");
    EXPECT_EQ(g.attr(0, 0, 3), 0x40);
    st::poke_ds_word(g.game, kMonsters + 46 + 0x20, 0xFFFE);  // x = -2: row -1
    EXPECT_EQ(error_of(vacate_record_cell(g.game, g.model, 1)),
              "npc_move: cell outside cached level 0");
    // The record number in the cell is compared before clearing. Record 1 may not wipe the 2
    // there, so a position that no longer matches the map does no harm to another record.
    g.set_attr(0, 0, 3, 0x02);  // another record's number stays
    st::poke_ds_word(g.game, kMonsters + 46 + 0x20, 0);
    ASSERT_EQ(error_of(vacate_record_cell(g.game, g.model, 1)), "");
    EXPECT_EQ(g.attr(0, 0, 3), 0x02);
}

// ------------------------------------------------------------------------------------------
// NPC spawns

// Item 60 is a rifle of skill code 5 with 30 rounds a clip; the roles name it.
assets::ScenarioData spawn_data() {
    // Byte 37 of an item is its skill code, which weapon_skill turns into a skill name; byte 40 is
    // the rounds in a clip. A role's skill counts for the weapon if its own name or its alias is
    // that name. The alias of "Dagger" is a number on purpose, to show that it is passed over.
    assets::ScenarioData data = scenario_data();
    data.items[60].bytes[37] = 5;
    data.items[60].bytes[40] = 30;
    data.items[61].bytes[37] = 6;
    data.items[61].bytes[40] = 2;
    data.npcs = json(R"({
        "weapon_skill": {"5": "Combat Rifleman", "6": "Small Blade"},
        "skill_alias": {"Assault Rifle": "Combat Rifleman", "Dagger": 7},
        "role": {
            "trooper": {"attitude": "hostile", "picture": 12,
                        "equipment": {"weapon": 60, "clips": 8},
                        "skills": {"Combat Rifleman": 2, "Assault Rifle": 3, "Dagger": 9}},
            "clerk": {"equipment": {"weapon": 60}, "skills": {"Combat Rifleman": 1}},
            "guard": {"attitude": "police", "equipment": {"weapon": 61, "clips": 1},
                      "skills": {"Small Blade": 40}},
            "bare": {}
        }})");
    return data;
}

// Steps the game's generator on its own, so the tests can foresee the state after a number of
// draws. The multiplication wraps at 32 bits by unsigned arithmetic, which the sequence relies on.
std::uint32_t lcg(std::uint32_t seed, unsigned draws) {
    for (unsigned i = 0; i < draws; ++i) seed = seed * 22695477u + 1u;
    return seed;
}

TEST(ScenarioSections, SpawnAppendsRecordsWithFreeIds) {
    const assets::ScenarioData data = spawn_data();
    Ground g;
    // Ids 2 and 4 are the lowest gaps, so the two new records must take these and not the next
    // number after the highest.
    const std::uint16_t ids[] = {0, 1, 3, 5, 6, 7, 8};
    for (unsigned k = 1; k <= 7; ++k) g.npc(k, 0, 5, static_cast<std::uint16_t>(k), ids[k - 1]);
    g.game.rng_state = 1234;
    const Value scenario = json(R"({"place": {"level": 2},
        "npc": [{"role": "trooper", "at": [3, 4], "facing": 6, "id": "boss", "leash": 3},
                {"role": "clerk", "at": [6, 7], "level": 0}]})");
    Extensions ext;
    ASSERT_EQ(error_of(spawn_npcs(scenario, data, g.game, g.model, ext)), "");
    EXPECT_EQ(g.count(), 9u);
    EXPECT_EQ(g.npc_word(8, 0), 2u);
    EXPECT_EQ(g.npc_word(9, 0), 4u);
    // Record 8, in full.
    const std::uint32_t after_one = lcg(1234, 1);
    // A draw uses bits 16 to 30 of the new state, and the steps are 5 to 9. The first entry gives
    // its facing, so it makes one draw only; an extra draw for a facing that isn't needed would
    // shift the values of every later spawn.
    const std::uint8_t steps8 = static_cast<std::uint8_t>(5 + ((after_one >> 16) & 0x7FFF) % 5);
    std::vector<std::uint8_t> want(46, 0);
    want[0x00] = 2;
    want[0x02] = 2;  // the place's level
    want[0x03] = 6;
    want[0x05] = 8;
    want[0x07] = 24;
    want[0x08] = 2;
    want[0x09] = 12;
    want[0x0A] = 24;  // best level 3 through the alias
    want[0x0D] = 0;
    want[0x1A] = want[0x1B] = 0xFF;
    // The loaded clip counts on top of the spare ones: (8 + 1) x 30 = 270, which doesn't fit the
    // byte and is held at 255. The clerk has no clips and gets the one in the weapon, 30.
    want[0x1E] = 255;  // (8 + 1) x 30, capped
    want[0x1F] = 60;
    want[0x20] = 6;
    want[0x22] = 8;
    want[0x24] = 6;
    want[0x25] = steps8;
    want[0x27] = want[0x28] = 1;
    std::vector<std::uint8_t> got;
    // The whole record is compared, so a byte that should have stayed 0 is noticed as well as a
    // wrong field.
    for (unsigned i = 0; i < 46; ++i) got.push_back(static_cast<std::uint8_t>(g.npc_byte(8, i)));
    EXPECT_EQ(got, want);
    EXPECT_EQ(g.attr(2, 3, 4), 8);
    // Record 9: two draws, facing then steps; neutral; hits from level 1 raised to 8.
    const std::uint32_t after_two = lcg(1234, 2), after_three = lcg(1234, 3);
    EXPECT_EQ(g.game.rng_state, after_three);
    EXPECT_EQ(g.npc_byte(9, 0x24), ((after_two >> 16) & 0x7FFF) % 8);
    EXPECT_EQ(g.npc_byte(9, 0x25), 5 + ((after_three >> 16) & 0x7FFF) % 5);
    EXPECT_EQ(g.npc_byte(9, 13), 2u);
    EXPECT_EQ(g.npc_byte(9, 10), 8u);
    EXPECT_EQ(g.npc_byte(9, 0x1E), 30u);
    EXPECT_EQ(g.attr(0, 6, 7), 9);
    // The generator's state is held twice, in rng_state and in the data segment at 0x5C20, and the
    // two must agree after the draws.
    EXPECT_EQ(st::peek_ds(g.game, 0x5C20, 4), after_three);
    // The sheets.
    ASSERT_EQ(ext.npc_sheets.size(), 2u);
    EXPECT_EQ(
        ext.npc_sheets.at(8),
        (Value{{"role", "trooper"}, {"id", "boss"}, {"sheet", data.npcs["role"]["trooper"]}}));
    EXPECT_TRUE(ext.npc_sheets.at(9)["id"].is_null());
    // The sheet keeps its keys in the order they were put in. In sorted order "id" would come
    // first.
    EXPECT_EQ(ext.npc_sheets.at(9).begin().key(), "role");
    EXPECT_EQ(g.read_back(), "");
}

TEST(ScenarioSections, SpawnOverAnExistingRecord) {
    const assets::ScenarioData data = spawn_data();
    Ground g;
    for (unsigned k = 1; k <= 7; ++k) g.npc(k, 0, 5, static_cast<std::uint16_t>(k), 100 + k);
    // [npcs] made record 3 peaceful before the spawn makes it hostile again.
    ASSERT_EQ(error_of(apply_npcs(json(R"({"npcs": {"set": [{"record": 3, "hostile": false}]}})"),
                                  g.game, g.model)),
              "");
    // Both entries name record 3, so the second overwrites all of the first: its hits 40, ammo 3
    // and weapon 61 leave nothing behind, and the sheet is the guard's alone. The record keeps its
    // own id, 103, and the count doesn't grow.
    const Value scenario = json(R"({"npc": [{"role": "trooper", "record": 3, "at": [9, 9],
        "hits": 40, "ammo": 3, "weapon": 61}, {"role": "guard", "record": 3, "at": [9, 10]}]})");
    Extensions ext;
    ASSERT_EQ(error_of(spawn_npcs(scenario, data, g.game, g.model, ext)), "");
    EXPECT_EQ(g.count(), 7u);
    EXPECT_EQ(g.npc_word(3, 0), 103u);
    EXPECT_EQ(g.attr(0, 5, 3), 0);
    EXPECT_EQ(g.attr(0, 9, 9), 0);  // the second entry vacated the first one's cell
    EXPECT_EQ(g.attr(0, 9, 10), 3);
    EXPECT_EQ(g.npc_byte(3, 13), 1u);  // police
    // The attitude was recorded as peaceful, then hostile, then police. The model must hold the
    // last one, or the read-back at the end would fail on a stale value.
    EXPECT_EQ(g.model.written.at("t.monsters[2].attitude"), 1u);
    EXPECT_EQ(g.npc_byte(3, 10), 254u);  // level 40 in the blade skill, cut
    EXPECT_EQ(g.npc_byte(3, 0x1E), 4u);  // (1 + 1) x 2
    EXPECT_EQ(ext.npc_sheets.size(), 1u);
    EXPECT_EQ(ext.npc_sheets.at(3)["role"], "guard");
    EXPECT_EQ(g.read_back(), "");
}

TEST(ScenarioSections, SpawnHitsFromTheWeaponSkill) {
    const assets::ScenarioData data = spawn_data();
    // Hits follow the role's best level in the skill of the weapon in hand, within 8 and 254:
    // level 3 gives 24, level 1 or no matching skill gives 8, level 40 gives 254. A weapon in the
    // entry changes which skill counts, and hits in the entry override the lot.
    const struct {
        const char* entry;
        unsigned hits;
    } cases[] = {
        {R"({"role": "bare", "weapon": 60})", 8},     // no skills
        {R"({"role": "clerk"})", 8},                  // level 1
        {R"({"role": "trooper"})", 24},               // the alias's 3 over the name's 2
        {R"({"role": "trooper", "weapon": 61})", 8},  // "Dagger" aliased to no text
        {R"({"role": "guard"})", 254},
        {R"({"role": "guard", "hits": 17})", 17},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Ground g;
        Value entry = json(c.entry);
        entry["at"] = {1, 1};
        const Value scenario = {{"npc", Value::array({entry})}};
        Extensions ext;
        ASSERT_EQ(error_of(spawn_npcs(scenario, data, g.game, g.model, ext)), "");
        EXPECT_EQ(g.npc_byte(1, 10), c.hits);
    }
}

TEST(ScenarioSections, SpawnRefusals) {
    const assets::ScenarioData data = spawn_data();
    const struct {
        const char* entry;
        const char* error;
    } cases[] = {
        {R"({"role": "nobody", "at": [1, 1]})", "npc/role: unknown"},
        {R"({"at": [1, 1]})", "npc/role: unknown"},
        {R"({"role": "clerk", "at": [-1, 1]})", "npc/at: row"},
        {R"({"role": "clerk", "at": [1]})", "npc/at: col"},
        {R"({"role": "clerk"})", "npc/at: row"},
        {R"({"role": "clerk", "at": [5, 5]})", "npc_spawn/3: destination occupied by record 5"},
        {R"({"role": "clerk", "at": [5, 5], "level": 1})", ""},  // not cached: no mark
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        Ground g;
        g.npc(1, 1, 0, 0);
        g.npc(2, 1, 0, 1, 1);
        // 0x85 is record 5 under a set top bit. No such record exists here, so the refusal comes
        // from the mark on the map and not from a search of the records. The mark must be
        // unchanged after each case.
        g.set_attr(0, 5, 5, 0x85);
        const Value scenario = {{"npc", Value::array({json(c.entry)})}};
        Extensions ext;
        EXPECT_EQ(error_of(spawn_npcs(scenario, data, g.game, g.model, ext)), c.error);
        EXPECT_EQ(g.attr(0, 5, 5), 0x85);
    }
    // An appended spawn on a full area has no record target.
    Ground g;
    // With 31 records the first clerk still fits as record 32. The second would be record 33,
    // which is t.monsters[32] and has no target, so the spawn is refused and the count stays at
    // 32.
    for (unsigned k = 1; k <= 31; ++k) g.npc(k, 1, 0, 0, static_cast<std::uint16_t>(k));
    Extensions ext;
    const Value full =
        json(R"({"npc": [{"role": "clerk", "at": [1, 1]}, {"role": "clerk", "at": [1, 2]}]})");
    EXPECT_EQ(error_of(spawn_npcs(full, data, g.game, g.model, ext)),
              "unmapped symbolic poke t.monsters[32].level");
    EXPECT_EQ(g.count(), 32u);
}

// ------------------------------------------------------------------------------------------
// Encounters

std::vector<std::string> ids_of(const Extensions& ext) {
    std::vector<std::string> out;
    // A definition without an id shows as "?", so its place in the order can still be checked.
    for (const Value& def : ext.encounter_defs) out.push_back(str_field_or(def, "id", "?"));
    return out;
}

// World 1 area 0 level 0 holds two locked story fights, of records 28 and 29.
const char* const kPlace = R"("place": {"world": 1, "area": 0, "level": 0, "cell": [10, 10]})";

TEST(ScenarioSections, EncounterMergeById) {
    Ground g;
    Extensions ext;
    // Left from an earlier use of the same Extensions. Applying replaces the list, so this one
    // must be gone afterwards.
    ext.encounter_defs.push_back(json(R"({"id": "stale"})"));
    ASSERT_EQ(error_of(apply_encounter(json(fmt::format("{{{}}}", kPlace)), scenario_data(), g.game,
                                       ext)),
              "");
    EXPECT_EQ(ids_of(ext),
              (std::vector<std::string>{"assassin_orlan_vesk", "assassin_teodric_maul"}));

    const Value scenario = json(fmt::format(R"({{{}, "encounter": [
        {{"id": "extra", "end": "open"}},
        {{"id": "assassin_orlan_vesk", "end": "open", "n": 1}},
        {{"end": "open"}},
        {{"id": "assassin_orlan_vesk", "end": "open", "n": 2}},
        {{"end": "open", "n": 3}}]}})",
                                            kPlace));
    ASSERT_EQ(error_of(apply_encounter(scenario, scenario_data(), g.game, ext)), "");
    // The place's own fights come first and keep their position when an entry with the same id
    // replaces one. New ids follow in the scenario's order, and a later entry with the same id
    // replaces the earlier. Entries without an id count as the same one, so of the two only the
    // later, with n 3, remains.
    EXPECT_EQ(ids_of(ext), (std::vector<std::string>{"assassin_orlan_vesk", "assassin_teodric_maul",
                                                     "extra", "?"}));
    EXPECT_EQ(ext.encounter_defs[0]["n"], 2);
    EXPECT_EQ(ext.encounter_defs[3]["n"], 3);
}

TEST(ScenarioSections, EncounterLockedNeedsAHostileParticipant) {
    const struct {
        const char* name;
        const char* participants;  // JSON, or "" for none
        const char* error;
    } cases[] = {
        {"records 3 and 5, 5 hostile here", "[3, 5]", ""},
        {"record 3 peaceful, 4 on another level", "[3, 4]",
         "encounter mine: locked needs a hostile participant"},
        {"a removed record", "[6]", "encounter mine: locked needs a hostile participant"},
        {"an unknown string", R"(["ghost"])", "encounter mine: locked needs a hostile participant"},
        {"a spawned NPC's id, peaceful", R"(["boss", 3])",
         "encounter mine: locked needs a hostile participant"},
        {"every record of the area", R"("all_hostile_in_boundary")", ""},
        {"missing participants", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each record but 5 fails for one reason: 3 and 7 are peaceful, 4 is hostile on another
        // level, 6 is removed and so on level 20. One suitable record among the participants is
        // enough, and a definition without participants isn't refused.
        Ground g;
        g.npc(3, 0, 1, 3, 0, 2);
        g.npc(4, 1, 1, 4, 0, 0);
        g.npc(5, 0, 1, 5, 0, 0);
        g.npc(6, 20, 1, 6, 0, 0);
        g.npc(7, 0, 1, 7, 0, 2);
        Extensions ext;
        ext.npc_sheets[7] = json(R"({"role": "x", "id": "boss", "sheet": {}})");
        std::string def = R"({"id": "mine", "end": "locked")";
        if (*c.participants) def += fmt::format(R"(, "participants": {})", c.participants);
        def += "}";
        const Value scenario = json(fmt::format(R"({{{}, "encounter": [{}]}})", kPlace, def));
        EXPECT_EQ(error_of(apply_encounter(scenario, scenario_data(), g.game, ext)), c.error);
    }
    // A spawned NPC's id that is hostile on the level.
    Ground g;
    // Hostile is the low part of the attitude being 0, so the set top bit must not hide it.
    g.npc(7, 0, 1, 7, 0, 0x80);
    Extensions ext;
    ext.npc_sheets[7] = json(R"({"role": "x", "id": "boss", "sheet": {}})");
    const Value scenario = json(fmt::format(
        R"({{{}, "encounter": [{{"id": "mine", "end": "locked", "participants": ["boss"]}}]}})",
        kPlace));
    EXPECT_EQ(error_of(apply_encounter(scenario, scenario_data(), g.game, ext)), "");
    // Text is looked up among the ids of the spawned NPCs and gives the record number that its
    // sheet is stored under. A number is passed on without asking whether such a record exists,
    // and a negative one gives nothing.
    EXPECT_EQ(participant_record(json(R"("boss")"), ext), 7u);
    EXPECT_EQ(participant_record(json("12"), ext), 12u);
    EXPECT_EQ(participant_record(json("-1"), ext), std::nullopt);
}

TEST(ScenarioSections, EncounterOnlyTheScenariosOwnLockedFightsAreChecked) {
    Ground g;  // no hostile record anywhere
    g.npc(28, 0, 1, 1, 0, 2);
    g.npc(29, 0, 1, 2, 0, 2);
    Extensions ext;
    const Value story = json(fmt::format(R"({{{}, "encounter": [{{"id": "quiet", "end": "open",
        "participants": [1]}}]}})",
                                         kPlace));
    // The place's two locked fights have peaceful records here and still pass, since only entries
    // written in the scenario are checked. Once the scenario restates one of them, as below, it is
    // held to the rule.
    EXPECT_EQ(error_of(apply_encounter(story, scenario_data(), g.game, ext)), "");
    EXPECT_EQ(ext.encounter_defs.size(), 3u);
    const Value own = json(fmt::format(R"({{{}, "encounter": [{{"id": "assassin_teodric_maul",
        "end": "locked", "participants": [29]}}]}})",
                                       kPlace));
    EXPECT_EQ(error_of(apply_encounter(own, scenario_data(), g.game, ext)),
              "encounter assassin_teodric_maul: locked needs a hostile participant");
    // An id that isn't text is reported as empty, which accounts for the gap before the colon in
    // the message.
    const Value numbered = json(fmt::format(
        R"({{{}, "encounter": [{{"id": 4, "end": "locked", "participants": [29]}}]}})", kPlace));
    EXPECT_EQ(error_of(apply_encounter(numbered, scenario_data(), g.game, ext)),
              "encounter : locked needs a hostile participant");
}

// ------------------------------------------------------------------------------------------
// Vehicle

engine::Bytes c_dat(unsigned pictures) {
    // Every picture gets its own size, 2 + n by 1 + n for entry n, so the recorded height and
    // width tell which entry was loaded.
    std::vector<engine::Bytes> entries;
    for (unsigned n = 0; n < pictures; ++n) {
        kit::PicFile pic;
        pic.height = static_cast<std::uint16_t>(2 + n);
        pic.width = static_cast<std::uint16_t>(1 + n);
        pic.data.assign(std::size_t{pic.height} * pic.width * 4, static_cast<std::uint8_t>(n));
        entries.push_back(kit::build_pic(pic));
    }
    return kit::build_container(entries);
}

TEST(ScenarioSections, VehiclePlacement) {
    // The party's position is halved toward zero, and an unboarded vehicle stands two rows further
    // down: row 20 gives 10 + 2 = 12, and -3 gives -1 + 2 = 1. Boarded is the default and uses the
    // party's own cell, so -3 is then outside. A condition left out is 100, while a given 0 stays
    // 0.
    const struct {
        const char* table;
        std::int16_t row, col;  // t.row and t.col, half cells
        std::uint8_t attr;      // the vehicle cell's attribute before
        const char* error;
        unsigned cell_row, cell_col, vehicle, condition;
    } cases[] = {
        {R"({"type": 2, "boarded": false})", 20, 31, 0, "", 12, 15, 0, 100},
        {R"({"type": 2})", 20, 31, 0x80, "", 10, 15, 2, 100},
        {R"({"type": 3, "boarded": true, "condition": 0})", 20, 31, 0x40, "", 10, 15, 3, 0},
        {R"({"type": 1, "boarded": false})", -3, 4, 0, "", 1, 2, 0, 100},
        {R"({"type": 1})", -3, 4, 0, "npc_move: cell outside loaded map", 0, 0, 0, 0},
        {R"({"type": 1})", 20, 31, 0x41, "vehicle: party cell occupied by an NPC", 10, 15, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        Ground g;
        g.files->put("C.DAT", c_dat(4));
        st::poke_ds_word(g.game, 0x6B6C, static_cast<std::uint16_t>(c.row));
        st::poke_ds_word(g.game, 0x63F5, static_cast<std::uint16_t>(c.col));
        // Of the bits in the cell only the record number blocks the vehicle: 0x80 and 0x40 alone
        // are accepted, while 0x41 is record 1 and is refused.
        g.set_attr(0, c.cell_row, c.cell_col, c.attr);
        const Value table = json(c.table);
        EXPECT_EQ(error_of(apply_vehicle(table, g.game, g.model)), c.error);
        const auto type = table["type"].get<unsigned>();
        // The picture is loaded and its words are recorded before any write.
        EXPECT_EQ(g.model.written.at("t.vehicle_picture_height"), 2 + type);
        EXPECT_EQ(g.model.written.at("t.vehicle_picture_width"), 1 + type);
        if (*c.error) {
            EXPECT_EQ(g.attr(0, c.cell_row, c.cell_col), c.attr);
            continue;
        }
        EXPECT_EQ(st::peek_ds(g.game, 0x02E8, 1), type);
        EXPECT_EQ(st::peek_ds(g.game, 0x6D30, 1), type);
        EXPECT_EQ(st::peek_ds(g.game, 0x6D31, 1), 1u);
        EXPECT_EQ(st::peek_ds(g.game, 0x6D23, 1), c.condition);
        EXPECT_EQ(st::peek_ds(g.game, 0x6419, 1), c.cell_row);
        EXPECT_EQ(st::peek_ds(g.game, 0x63F4, 1), c.cell_col);
        EXPECT_EQ(g.attr(0, c.cell_row, c.cell_col), c.attr | 0x40);
        // This target holds the type only while the party is aboard and 0 otherwise, unlike the
        // bytes at 0x02E8 and 0x6D30, which get the type in both cases.
        EXPECT_EQ(g.model.written.at("t.vehicle"), c.vehicle);
        EXPECT_EQ(g.read_back(), "");
    }
}

TEST(ScenarioSections, VehicleRentalPictureFaults) {
    const Value type3 = json(R"({"type": 3})");
    // Type 3 uses entry 3, counted from 0, so a file with three entries has none for it. These
    // cases end before anything is recorded, so the model must still be empty.
    const struct {
        const char* name;
        std::optional<engine::Bytes> file;
        const char* error;
    } cases[] = {
        {"no C.DAT", std::nullopt, "vehicle: cannot read C.DAT"},
        {"three entries", c_dat(3), "vehicle: missing rental picture"},
        {"a short container", engine::Bytes{1, 0},
         "vehicle: C.DAT Short { at: 0, need: 4, have: 2 }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ground g;
        if (c.file) g.files->put("C.DAT", *c.file);
        EXPECT_EQ(error_of(apply_vehicle(type3, g.game, g.model)), c.error);
        EXPECT_TRUE(g.model.written.empty());
        EXPECT_EQ(st::peek_ds(g.game, 0x62B0, 2), 0u);
    }
    // A damaged picture entry.
    Ground g;
    engine::Bytes file = c_dat(4);
    // Cutting the end damages the last entry, the one that type 3 loads. Only the start of the
    // message is compared, as the rest comes from the reader of the file.
    file.resize(file.size() - 3);
    g.files->put("C.DAT", file);
    EXPECT_TRUE(error_of(apply_vehicle(type3, g.game, g.model)).starts_with("vehicle: C.DAT "));
}

}  // namespace
}  // namespace app::scenario
