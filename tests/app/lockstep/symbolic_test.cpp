/*
 * Checks the names by which lockstep pokes and captures reach bytes of a ground game. A target
 * such as party.credits+3 is looked up in the symbol table and becomes a space and an offset,
 * which poke_byte then writes; the world law and map cells are instead found through far pointers
 * in the game's memory. capture_indirect goes the other way and adds a poked field to a recorded
 * value. The tests use ground_game for an image with a party block, and add further pointers only
 * where a test needs them.
 */
#include "app/lockstep/symbolic.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/json/write.h"

namespace {

namespace sym = app::symbolic;
namespace st = ks1::state;
using app::schema::Value;

// The low byte is 0, so with offset 0 the stored pointer leaves one nonzero byte in the data
// segment. The count at the end of Pokes relies on that.
constexpr std::uint16_t kPartySeg = 0x9000;

// A ground image with the party block in its own segment behind the pointer at 0x6D65.
ks1::GroundGame ground_game() {
    ks1::GroundGame game;
    // Valid party offsets are 0 to 3973; SeedPokes tests both sides of that end.
    game.memory.segments[kPartySeg] = engine::Bytes(3974, 0);
    game.memory.segments[0x7000] = engine::Bytes(0x10000, 0);  // world law records and maps
    st::poke_far_ptr(game, 0x6D65, {0x0000, kPartySeg});
    return game;
}

std::uint8_t ds(const ks1::GroundGame& g, std::uint16_t at) {
    return static_cast<std::uint8_t>(st::peek_ds(g, at, 1));
}
std::uint8_t party(const ks1::GroundGame& g, std::uint16_t at) {
    return g.memory.segments.at(kPartySeg).at(at);
}
std::uint8_t seg7(const ks1::GroundGame& g, std::uint16_t at) {
    return g.memory.segments.at(0x7000).at(at);
}

TEST(LockstepSymbolic, TableEntries) {
    const auto& table = sym::build_symbol_table();
    // Repeated calls must return the same object, so references into the table stay usable.
    EXPECT_EQ(&table, &sym::build_symbol_table());
    const auto& entries = table.entries();
    // The products belong to the indexed names: 32 monsters, 5 walkers, 8 characters with 3
    // grenades each and 128 ground items. The sum is 4618.
    EXPECT_EQ(entries.size(), 3008u + 19 + 9 + 32 * 22 + 9 + 2 + 5 * 15 + 8 * 3 + 128 * 6);
    std::set<std::string> names;
    for (const auto& e : entries) names.insert(e.name);
    EXPECT_EQ(names.size(), entries.size());
    const struct {
        const char* name;
        std::uint64_t address, width;
    } cases[] = {
        {"party.credits", 136, 4},
        {"t.party_ptr", 28005, 4},
        {"t.monster_count", 25624, 1},
        {"t.world_tech", 24091, 1},
        {"t.vehicle_picture_width", 25266, 2},
        {"t.monsters[0].id", 25634, 2},
        {"t.monsters[31].morale", 25634 + 46 * 31 + 41, 1},
        {"t.monsters[3].raw", 25634 + 138, 46},
        {"t.office_open[11]", 24070, 1},
        {"t.office_open[19]", 24078, 1},
        {"t.squad_broken", 27918, 2},
        {"t.walkers[0].x", 23644, 2},
        {"t.walkers[4].raw", 23636 + 344, 86},
        {"party.chars[7].grenades[2]", 459 + 1792 + 2, 1},
        {"party.ground[0].item", 1538, 2},
        {"party.ground[127].spawn", 2689, 1},
    };
    for (const auto& c : cases) {
        const auto* e = table.find(c.name);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->address, c.address) << c.name;
        EXPECT_EQ(e->width, c.width) << c.name;
    }
    // world_law has no entry because its place depends on a pointer; IndirectTargets reaches it
    // that way. Of the offices only 11 to 19 are named, so 10 and 20 are the nearest misses.
    for (const char* absent : {"t.world_law", "t.map_sha1", "t.monsters[32].hits",
                               "t.office_open[10]", "t.office_open[20]", "t.monsters[0].raw2"})
        EXPECT_EQ(table.find(absent), nullptr) << absent;
    EXPECT_EQ(entries.back().name, "party.ground[127].spawn");
    // The first match wins in a caller's own table.
    const sym::SymbolTable own({{"cg.x", 5, 1}, {"cg.x", 9, 4}, {"cg.y", 1, 8}, {"cg.y", 3, 2}});
    EXPECT_EQ(own.find("cg.x")->address, 5u);
    // Passes over the first cg.y, which is 8 wide, and takes the later one of width 2. In the same
    // way the 46-byte raw finds nothing.
    EXPECT_EQ(sym::next_field_named(own, "cg.y")->address, 3u);
    EXPECT_EQ(sym::next_field_named(sym::build_symbol_table(), "t.monsters[0].raw"), nullptr);
}

TEST(LockstepSymbolic, ParseByteTarget) {
    const auto& table = sym::build_symbol_table();
    const sym::SymbolTable own({{"cg.work_rank", 0x15C7, 1}});
    // The result is the space and the final offset, with the byte index already added:
    // party.credits is at 136, so +3 gives 139.
    EXPECT_EQ(sym::parse_byte_target(own, "cg.work_rank").value(), (sym::ByteTarget{"cg", 0x15C7}));
    EXPECT_EQ(sym::parse_byte_target(table, "party.credits+3").value(),
              (sym::ByteTarget{"party", 139}));
    // Seed names need no table entry; they keep the whole "rng.CG" as their space and take an
    // index from 0 to 3.
    EXPECT_EQ(sym::parse_byte_target(table, "rng.CG+3").value(), (sym::ByteTarget{"rng.CG", 3}));
    EXPECT_EQ(sym::parse_byte_target(table, "t.row+1").value(), (sym::ByteTarget{"t", 27501}));
    // The target is split at its last +, which leaves the name "t.row+", and that is not in the
    // table.
    EXPECT_EQ(sym::parse_byte_target(table, "t.row++1").error(), "unmapped symbolic poke t.row++1");
    EXPECT_EQ(sym::parse_byte_target(table, "rng.T+4").error(), "unmapped symbolic poke rng.T+4");
}

TEST(LockstepSymbolic, Pokes) {
    const auto& table = sym::build_symbol_table();
    ks1::GroundGame game = ground_game();
    struct Case {
        const char* target;
        std::uint8_t value;
        const char* error;  // empty: success
        int where;          // 0 data segment, 1 party block, 2 segment 0x7000
        std::uint16_t at;
    };
    const char* none = "";
    // An index must stay inside the field's width: +1 fits the two-byte picture height and +2
    // doesn't, while raw+45 is the last of 46. Splitting at the last + explains the odd rows:
    // "t.row++" has an empty index, and in t.maps[+2] the rest of the name is taken for one.
    // t.party_ptr is in the table but refused as a target. The world law and maps are unmapped
    // here because this game has no pointers set for them.
    const Case cases[] = {
        {"t.vehicle_rented", 1, none, 0, 27953},
        {"t.vehicle_picture_height+1", 2, none, 0, 25265},
        {"t.vehicle_picture_height+2", 2, "unmapped symbolic poke t.vehicle_picture_height+2", 0,
         0},
        {"t.monsters[3].hits", 3, none, 0, 25782},
        {"t.monsters[3].raw+45", 4, none, 0, 25817},
        {"t.monsters[32].hits", 4, "unmapped symbolic poke t.monsters[32].hits", 0, 0},
        {"party.credits+3", 5, none, 1, 139},
        {"party.ground[127].spawn", 6, none, 1, 2689},
        {"party.chars[2].grenades[0]", 9, none, 1, 459 + 512},
        {"t.party_ptr", 7, "unmapped symbolic poke t.party_ptr", 0, 0},
        {"t.office_open[11]", 8, none, 0, 24070},
        {"t.office_open[10]", 8, "unmapped symbolic poke t.office_open[10]", 0, 0},
        {"t.office_open[20]", 8, "unmapped symbolic poke t.office_open[20]", 0, 0},
        {"rng.S+1", 1, "unmodeled poke rng.S+1", 0, 0},
        {"t.row+", 1, "invalid poke byte index", 0, 0},
        {"t.row+-1", 1, "invalid poke byte index", 0, 0},
        {"t.row+1a", 1, "invalid poke byte index", 0, 0},
        {"t.row++", 1, "invalid poke byte index", 0, 0},
        {"t.row+123456789012345678901", 1, "invalid poke byte index", 0, 0},
        {"t.row++1", 1, "unmapped symbolic poke t.row++1", 0, 0},
        {"t.row+ +1", 1, "unmapped symbolic poke t.row+ +1", 0, 0},
        {"t.world_law", 1, "unmapped symbolic poke t.world_law", 0, 0},
        {"t.maps[0].cells[0].attr", 1, "unmapped symbolic poke t.maps[0].cells[0].attr", 0, 0},
        {"t.maps[+2].cells[5].attr", 1, "invalid poke byte index", 0, 0},
        {"nothing", 1, "unmapped symbolic poke nothing", 0, 0},
    };
    for (const Case& c : cases) {
        const auto r = sym::poke_byte(game, table, c.target, c.value);
        // An empty string marks success, so its first character decides the branch.
        if (*c.error != 0) {
            ASSERT_FALSE(r) << c.target;
            EXPECT_EQ(r.error(), c.error) << c.target;
            continue;
        }
        ASSERT_TRUE(r) << c.target << ": " << r.error();
        EXPECT_EQ(c.where == 0 ? ds(game, c.at) : party(game, c.at), c.value) << c.target;
    }
    // The errors wrote nothing: only the bytes of the successful cases changed.
    int changed = 0;
    // All cases share one game, and each successful value is nonzero, so each data-segment poke
    // adds exactly one to the count. The party pokes land in another segment and don't appear.
    for (std::uint32_t i = 0; i < 0x10000; ++i) changed += game.memory.ds[i] != 0;
    EXPECT_EQ(changed, 1 + 5);  // the party pointer's segment byte 0x90 and five data-segment pokes
}

TEST(LockstepSymbolic, SeedPokes) {
    const auto& table = sym::build_symbol_table();
    ks1::GroundGame game = ground_game();
    game.rng_state = 0x11223344;
    ASSERT_TRUE(sym::poke_byte(game, table, "rng.T+2", 0xAB));
    // Byte 0 is the lowest, so index 2 replaces 0x22.
    EXPECT_EQ(game.rng_state, 0x11AB3344u);
    // Only rng_state was set before the poke, yet all four bytes appear in memory: the poke has to
    // write the whole seed to both places, or they would drift apart.
    EXPECT_EQ(st::peek_ds(game, 0x5C20, 4), 0x11AB3344u);
    EXPECT_EQ(sym::poke_byte(game, table, "rng.T+4", 1).error(), "unmapped symbolic poke rng.T+4");
    // One past the 64 KiB segment is refused and doesn't wrap round to offset 0.
    EXPECT_EQ(sym::write_resolved_byte(game, "t", 65536, 1).error(), "unmodeled poke t+65536");
    EXPECT_EQ(sym::write_resolved_byte(game, "party", 3974, 1).error(),
              "unmodeled poke party+3974");
    EXPECT_TRUE(sym::write_resolved_byte(game, "party", 3973, 9));
    EXPECT_EQ(party(game, 3973), 9);
}

TEST(LockstepSymbolic, IndirectTargets) {
    const auto& table = sym::build_symbol_table();
    ks1::GroundGame game = ground_game();
    st::poke_far_ptr(game, 0x5E02, {0x0100, 0x7000});  // world law record
    // An indirect target is one byte: the bytes after it keep their values.
    game.memory.segments[0x7000][0x0107] = 0x99;
    ASSERT_TRUE(sym::poke_byte(game, table, "t.world_law", 0x42));
    // The law byte lies 6 bytes into the record at 7000:0100.
    EXPECT_EQ(seg7(game, 0x0106), 0x42);
    EXPECT_EQ(seg7(game, 0x0107), 0x99);
    // The name resolves, so the fault is about the index and differs from the "unmapped" one.
    EXPECT_EQ(sym::poke_byte(game, table, "t.world_law+1", 1).error(),
              "t.world_law+1: byte outside indirect target");
    EXPECT_TRUE(sym::poke_byte(game, table, "t.world_law+0", 0x43));
    EXPECT_EQ(seg7(game, 0x0106), 0x43);
    EXPECT_EQ(seg7(game, 0x0107), 0x99);

    // Level 2: 1 x 240 x 2 cells at 7000:1000.
    st::poke_far_ptr(game, 24686 + 8, {0x1000, 0x7000});
    // Map pointers are 4 bytes apart and the size bytes 26 apart, so level 2 uses + 8 and + 52.
    st::poke_ds_byte(game, 24726 + 52, 1);
    st::poke_ds_byte(game, 24727 + 52, 2);
    // A cell takes 3 bytes and attr is its third: 5 x 3 + 2 = 17, or 0x11. For the last cell 479 x
    // 3 + 2 = 1439, and the leading zero in "02" is accepted.
    EXPECT_EQ(sym::is_map_cell_target(game, "t.maps[2].cells[5].attr"),
              (st::FarPtr{0x1011, 0x7000}));
    EXPECT_EQ(sym::is_map_cell_target(game, "t.maps[02].cells[479].attr"),
              (st::FarPtr{0x1000 + 1439, 0x7000}));
    // Cell 480 is one past the end, level 1 has no map set, and 65538 would become level 2 if it
    // were cut to 16 bits. The map_cells row holds only because the current map is set up further
    // down.
    for (const char* not_indirect :
         {"t.maps[2].cells[480].attr", "t.maps[8].cells[0].attr", "t.maps[1].cells[0].attr",
          "t.maps[2].cells[].attr", "t.maps[65538].cells[0].attr", "t.maps[2].cells[0].tile",
          "t.map_cells[0].attr"})
        EXPECT_EQ(sym::is_map_cell_target(game, not_indirect), std::nullopt) << not_indirect;
    game.memory.segments[0x7000][0x1012] = 0x99;  // the next cell's first byte
    ASSERT_TRUE(sym::poke_byte(game, table, "t.maps[2].cells[5].attr", 0x55));
    EXPECT_EQ(seg7(game, 0x1011), 0x55);
    EXPECT_EQ(seg7(game, 0x1012), 0x99);
    EXPECT_EQ(sym::poke_byte(game, table, "t.maps[2].cells[480].attr", 1).error(),
              "unmapped symbolic poke t.maps[2].cells[480].attr");

    // The current map: cols 3 x 12 x rows12 2 = 72 cells at 7000:FFF0; the offset sum wraps.
    st::poke_far_ptr(game, 0x00BC, {0xFFF0, 0x7000});
    st::poke_ds_word(game, 0x6D2B, 3);
    st::poke_ds_byte(game, 0x5C3A, 2);
    // 71 x 3 + 2 = 215 = 0xD7, and 0xFFF0 + 0xD7 = 0x100C7, which keeps only 0x00C7 while the
    // segment stays the same.
    EXPECT_EQ(sym::is_map_cell_target(game, "t.map_cells[71].attr"), (st::FarPtr{0x00C7, 0x7000}));
    EXPECT_EQ(sym::is_map_cell_target(game, "t.map_cells[72].attr"), std::nullopt);
    // Read as signed this is -3. Taken as unsigned it would be 65533 columns, and cell 0 would
    // count as valid.
    st::poke_ds_word(game, 0x6D2B, 0xFFFD);  // negative columns: no cells
    EXPECT_EQ(sym::is_map_cell_target(game, "t.map_cells[0].attr"), std::nullopt);
}

TEST(LockstepSymbolic, CaptureIndirect) {
    const auto& table = sym::build_symbol_table();
    ks1::GroundGame game = ground_game();
    Value t = Value::parse(R"({"row": 1, "monsters": [{}, {}, {}, {}, {}, {"level": 0}]})");
    st::poke_ds_byte(game, 25634 + 46 * 5 + 10, 77);  // monster 5 hits
    st::poke_ds_byte(game, 27953, 1);                 // vehicle_rented
    st::poke_ds_word(game, 0x62B0, 0x1234);           // vehicle_picture_height
    // Each byte holds its index plus one, so a list shifted by one place would be noticed.
    for (std::uint16_t i = 0; i < 20; ++i) st::poke_ds_byte(game, 24059 + i, i + 1);
    st::poke_far_ptr(game, 24686 + 8, {0x1000, 0x7000});
    st::poke_ds_byte(game, 24726 + 52, 1);
    st::poke_ds_byte(game, 24727 + 52, 1);
    game.memory.segments[0x7000][0x1000 + 3 * 7 + 2] = 0x99;

    // The byte index is dropped for a capture; the field is stored under its plain name.
    sym::capture_indirect(t, game, table, "t.monsters[5].hits+0");
    EXPECT_EQ(t["monsters"][5]["hits"], 77);
    st::poke_ds_byte(game, 25634 + 46 * 5 + 10, 78);
    sym::capture_indirect(t, game, table, "t.monsters[5].hits");  // already there: kept
    EXPECT_EQ(t["monsters"][5]["hits"], 77);
    sym::capture_indirect(t, game, table, "t.monsters[5].raw");   // width 46: nothing
    sym::capture_indirect(t, game, table, "t.monsters[9].hits");  // beyond the list
    sym::capture_indirect(t, game, table, "party.credits");
    sym::capture_indirect(t, game, table, "t.row");  // already there
    sym::capture_indirect(t, game, table, "t.maps[+2].cells[7].attr");
    sym::capture_indirect(t, game, table, "t.world_law");
    // One comparison of the whole value proves that the calls since the first capture added
    // nothing, neither new keys nor partial containers.
    EXPECT_EQ(t, Value::parse(
                     R"({"row": 1, "monsters": [{}, {}, {}, {}, {}, {"level": 0, "hits": 77}]})"));

    sym::capture_indirect(t, game, table, "t.vehicle_rented");
    // Naming the second byte still captures the full word, 0x1234.
    sym::capture_indirect(t, game, table, "t.vehicle_picture_height+1");
    // One office is asked for, but the list of 20 is stored, including those without a table
    // entry.
    sym::capture_indirect(t, game, table, "t.office_open[12]");
    sym::capture_indirect(t, game, table, "t.maps[02].cells[7].attr");
    std::vector<std::string> keys;
    for (const auto& [k, v] : t.items()) keys.emplace_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"row", "monsters", "vehicle_rented",
                                              "vehicle_picture_height", "office_open", "maps"}));
    EXPECT_EQ(t["vehicle_rented"], 1);
    EXPECT_EQ(t["vehicle_picture_height"], 0x1234);
    EXPECT_EQ(t["office_open"].size(), 20u);
    EXPECT_EQ(t["office_open"][19], 20);
    // Maps are stored as objects keyed by the index text as written, so "02" keeps its zero; 153
    // is the 0x99 placed at cell 7.
    EXPECT_EQ(t["maps"], Value::parse(R"({"02": {"cells": {"7": {"attr": 153}}}})"));
}

TEST(LockstepSymbolic, MonsterViews) {
    ks1::GroundGame game = ground_game();
    // The base 25588 is 46 below the 25634 of t.monsters[0], so index 3 here covers the bytes that
    // the table calls t.monsters[2].
    const std::uint16_t rec = 25588 + 46 * 3;
    st::poke_ds_byte(game, rec + 2, 4);
    st::poke_ds_word(game, rec + 32, 0xFFFF);
    st::poke_ds_word(game, rec + 34, 0x0102);
    st::poke_ds_byte(game, rec + 13, 5);
    st::poke_ds_byte(game, rec + 10, 6);
    st::poke_ds_byte(game, rec + 31, 7);
    st::poke_ds_byte(game, rec + 30, 8);
    const Value lock = app::lockstep::monster_json(game.memory.ds, 3);
    const Value scen = app::pokes::monster_json(game, 3);
    // Two hex digits a byte for 46 bytes, so byte n starts at digit 2n: byte 10 at 20 and byte 32
    // at 64. Words appear low byte first, which turns 0x0102 into "0201".
    std::string raw(92, '0');
    raw.replace(4, 2, "04");
    raw.replace(20, 2, "06");
    raw.replace(26, 2, "05");
    raw.replace(60, 4, "0807");
    raw.replace(64, 8, "ffff0201");
    // Both views share level, x, y and raw, with x and y read as signed words; only the second
    // adds attitude, hits, weapon and ammo. The text comparison fixes the order of the fields too.
    EXPECT_EQ(engine::json::compact(lock), R"({"level":4,"x":-1,"y":258,"raw":")" + raw + R"("})");
    EXPECT_EQ(engine::json::compact(scen),
              R"({"level":4,"x":-1,"y":258,"attitude":5,"hits":6,"weapon":7,"ammo":8,"raw":")" +
                  raw + R"("})");
    // Past a short image the bytes read as 0.
    const engine::Bytes shortimage(25588 + 46 * 3 + 33, 0xFF);
    // The image ends after byte 32 of the record, the low half of x. The high half reads as 0,
    // which gives 255 and not -1.
    EXPECT_EQ(app::lockstep::monster_json(shortimage, 3)["x"], 255);
    EXPECT_EQ(app::lockstep::monster_json(shortimage, 3)["raw"].get<std::string>().size(), 92u);
}

}  // namespace
