/*
 * Checks the object and map-cell routines of the ground walk against small hand-built worlds.
 * object_game joins a party block, a map and an item table into one GroundGame; a test then makes
 * a WalkCall on it and calls the routines directly, or by name through call_routine_wide or
 * run_routine. Results are mostly read back as raw bytes from the party and map segments, so the
 * tests pin the memory layout as well as the return values. A map cell takes three bytes, an
 * object instance five and an object list entry nine.
 */
#include "ks1/ground/walk/objects.h"

#include <gtest/gtest.h>

#include <variant>

#include "tests/kit/ground_map.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;

// A party block whose 256 instances are free.
kit::PartyBlockBuilder free_instances() {
    kit::PartyBlockBuilder party;
    // A first byte of 0xFF, where the item definition id would stand, marks an instance as free.
    // Builder slots count from 0 but instance numbers from 1, so slot 4 is instance 5.
    for (unsigned slot = 0; slot < 256; ++slot) party.object(slot, {0xFF, 0, 0, 0, 0});
    return party;
}

// A game with the object entry list at 9000:0602, a 1 x 8 map and item definitions.
GroundGame object_game(const kit::PartyBlockBuilder& party, const kit::MapBuilder& map,
                       const kit::ItemTable& items, std::string_view picture = "L0") {
    kit::DsImage ds;
    ds.far_ptr(walk::kEntryList, 0x602, kPartySegment);
    ds.bytes(walk::kLevelPicture,
             ByteView(reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size()));
    GroundGame game = ground_test::make_game(ds.image(), party.block());
    map.install(game);
    items.install(game);
    return game;
}

// Takes the instance number, not the builder slot: instance 1 starts at 2685 + 5 = 2690, which is
// slot 0. Field 0 is the definition id, field 1 the quantity and field 2 the charge.
std::uint32_t instance_byte(const GroundGame& game, unsigned n, unsigned field) {
    return state::party_peek_byte(game, static_cast<std::uint16_t>(2685 + 5 * n + field));
}

TEST(ActiveObjects, NewInstancesTakeTheirQuantityAndChargeByType) {
    kit::ItemTable items;
    items
        .def(1, kit::ItemDef().type(2).b39(9).b40(0))     // random(3), random(0)
        .def(2, kit::ItemDef().type(3).b39(0x35).b40(6))  // b39 & 0Fh, b40
        .def(3, kit::ItemDef().type(5).b39(4).b40(6));    // b39, 0
    GroundGame game = object_game(free_instances(), kit::MapBuilder(1, 8), items);
    // State 0 steps to 0 x 22695477 + 1 = 1, whose bits 16 to 30 are 0, so the first draw is 0
    // whatever its range.
    game.rng_state = 0;
    game.recording = true;
    walk::WalkCall call = walk::top_level(game);
    EXPECT_EQ(walk::add_active_npc(call, 1), 1);
    EXPECT_EQ(instance_byte(game, 1, 0), 1u);
    EXPECT_EQ(instance_byte(game, 1, 1), 0u);  // the first draw from state 0 gives 0
    EXPECT_EQ(instance_byte(game, 1, 2), 0u);
    EXPECT_EQ(game.rng_draws.size(), 1u);  // random(0) draws nothing
    EXPECT_EQ(walk::add_active_npc(call, 2), 2);
    // 0x35 & 0x0F = 5; the high half of b39 must not leak into the quantity.
    EXPECT_EQ(instance_byte(game, 2, 1), 5u);
    EXPECT_EQ(instance_byte(game, 2, 2), 6u);
    EXPECT_EQ(walk::add_active_npc(call, 3), 3);
    EXPECT_EQ(instance_byte(game, 3, 1), 4u);
    EXPECT_EQ(instance_byte(game, 3, 2), 0u);

    // This party block has no instance marked 0xFF, so no new one can be made and the answer is
    // -1. Dropping instance 0xFFFF, which is -1 as a word, also gives -1.
    GroundGame full = object_game(kit::PartyBlockBuilder(), kit::MapBuilder(1, 8), items);
    walk::WalkCall full_call = walk::top_level(full);
    EXPECT_EQ(walk::add_active_npc(full_call, 3), -1);
    EXPECT_EQ(walk::drop_object_at(full_call, 0, 0, 0xFFFF), -1);
}

TEST(ActiveObjects, DroppedObjectsChainInFrontOfTheCellsList) {
    kit::PartyBlockBuilder party = free_instances();
    party.object(4, {1, 1, 0, 0, 0}).object(5, {1, 1, 0, 0, 0});  // instances 5 and 6
    kit::ItemTable items;
    items.def(1, kit::ItemDef().type(5).b45(0x2C));
    GroundGame game = object_game(party, kit::MapBuilder(1, 8).cell(2, 3, 1, 30), items);
    walk::WalkCall call = walk::top_level(game);
    // The answer is the number of the list entry used, so the two drops give 1 and then 2.
    EXPECT_EQ(walk::drop_object_at(call, 2, 3, 5), 1);
    EXPECT_EQ(walk::drop_object_at(call, 2, 3, 6), 2);
    const Bytes& cells = game.memory.segments[kit::MapBuilder::kSegment];
    const std::size_t cell = 3 * (2 * 8 + 3);
    // Bit 0 of a cell's first byte is terrain and the bits above it hold the head entry, giving 5
    // here. The highest entry, 127, just fits: 127 x 2 + 1 = 255.
    EXPECT_EQ(cells[cell], 1 + 2 * 2);  // head entry 2, terrain bit kept
    const Bytes& block = game.memory.segments[kPartySegment];
    const Bytes entry2(block.begin() + 0x602 + 18, block.begin() + 0x602 + 27);
    // In order: instance 6, next entry 1, the definition's b45, row 2, column 3 and a zero byte.
    // Instance, row and column are words, low byte first.
    EXPECT_EQ(entry2, (Bytes{6, 0, 1, 0x2C, 2, 0, 3, 0, 0}));
    EXPECT_EQ(block[0x602 + 9 + 2], 0);  // entry 1 is the last
    EXPECT_EQ(state::peek_ds(game, walk::kViewRebuild, 2), 0xFFFFu);

    // With every entry taken, nothing is dropped.
    for (unsigned e = 1; e < 128; ++e) state::party_poke_word(game, 0x602 + 9 * e, 1);
    // A nonzero first word makes an entry taken. The filling loop starts at 1 because entry number
    // 0 means the end of a chain and is never handed out.
    EXPECT_EQ(walk::drop_object_at(call, 2, 3, 5), -1);
}

TEST(ActiveObjects, ALitLightDroppedIntoDeepWaterGoesOutAndIsLost) {
    kit::PartyBlockBuilder party = free_instances();
    // Instance 1 has charge 3, so it is lit, and the word at 3970 starts at 2. Losing the light
    // must clear the charge and lower that word by one.
    party.object(0, {1, 1, 3, 0, 0}).word(3970, 2);
    kit::ItemTable items;
    items.def(1, kit::ItemDef().type(11));
    kit::MapBuilder map(1, 8);
    map.cell(0, 1, 1, 222);
    GroundGame game = object_game(party, map, items, "W1SEA");
    const std::string_view text = "The item disappears into the depths.";
    std::copy(text.begin(), text.end(), game.memory.ds.begin() + 0x4100);
    game.recording = true;
    walk::WalkCall call = walk::top_level(game);
    // 0 tells an object lost to the water apart from a failed drop, -1, and from a placed one,
    // which gives its entry number.
    EXPECT_EQ(walk::drop_object_at(call, 0, 1, 1), 0);
    EXPECT_EQ(instance_byte(game, 1, 2), 0u);
    EXPECT_EQ(state::party_peek_word(game, 3970), 1u);
    EXPECT_EQ(game.memory.segments[kit::MapBuilder::kSegment][3], 1);  // nothing chained
    ASSERT_EQ(game.text_records.size(), 1u);
    EXPECT_EQ(std::get<engine::TextNote>(game.text_records[0]).text, text);
}

TEST(ActiveObjects, ItemCellsGiveTheInstanceAndItsDefinition) {
    kit::PartyBlockBuilder party;
    // Each member's block is 256 bytes and each item cell a word, so cell 21 of member 3 lies at
    // 462 + 768 + 42 = 1272. It holds instance 7, which is builder slot 6.
    party.word(462 + 256 * 3 + 2 * 21, 7).word(462 + 256 * 3 + 2 * 22, 0xFFFF);
    party.object(6, {9, 0, 0, 0, 0});
    GroundGame game = object_game(party, kit::MapBuilder(1, 8), kit::ItemTable());
    // Far pointers compare as segment in the high word and offset in the low: instance 7 is at
    // 2685 + 5 x 7 in segment 9000h.
    EXPECT_EQ(walk::far_value(walk::item_ptr(game, 3, 21)), 0x90000000u + 2685 + 35);
    EXPECT_EQ(walk::far_value(walk::slot_item_record(game, 3, 21)),
              std::uint32_t{kit::ItemTable::kSegment} << 16 | 46 * 9);
    walk::WalkCall call = walk::top_level(game);
    EXPECT_EQ(walk::call_routine_wide(call, "item_ptr", {3, 22}), 0u);  // negative: empty
    EXPECT_EQ(walk::call_routine_wide(call, "item_def", {3, 20}), 0u);
}

TEST(CellServices, SetCellFlagsAndReleaseCellKeepTheOtherBits) {
    kit::MapBuilder map(1, 8);
    map.cell(1, 2, 0, 0, 0xC5).cell(0, 7, 0, 0, 0x03);
    GroundGame game = object_game(kit::PartyBlockBuilder(), map, kit::ItemTable());
    const Bytes& cells = game.memory.segments[kit::MapBuilder::kSegment];
    walk::WalkCall call = walk::top_level(game);
    // Rows and columns here are in half cells, so (3, 5) halves to cell (1, 2). The low six bits
    // are replaced and the top two kept: 0xC5 gives 0xC0 + 0x11 = 0xD1.
    const std::uint32_t r = walk::call_routine_wide(call, "set_cell_flags", {3, 5, 0x11});
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(cells[map.offset_of(1, 2) + 2], 0xD1);
    walk::set_cell_flags(game, 3, 5, 0);
    EXPECT_EQ(cells[map.offset_of(1, 2) + 2], 0xC0);
    walk::set_cell_flags(game, 0, 16, 0x22);      // column = map width: nothing
    walk::set_cell_flags(game, 24, 0, 0x22);      // row = 12 x sectors: nothing
    walk::set_cell_flags(game, 0xFFFE, 0, 0x22);  // above the map: nothing
    EXPECT_EQ(std::count(cells.begin(), cells.end(), 0x22), 0);
    walk::release_cell(game, 2, 5);
    // Releasing clears only bit 6, so 0xC0 becomes 0x80.
    EXPECT_EQ(cells[map.offset_of(1, 2) + 2], 0x80);
    walk::call_routine_wide(call, "release_cell", {1, 15});
    EXPECT_EQ(cells[map.offset_of(0, 7) + 2], 0x03);
    // Outside the map nothing is released: column 8 is not the next row's first cell.
    walk::set_cell_flags(game, 2, 0, 0);
    // Sets bit 6 on cell (1, 0), the cell that half column 16 of row 0 would reach if the column
    // were not checked: 3 x 8 = 24 is also the offset of that cell. Without this bit a stray
    // release would change nothing and go unseen.
    state::poke_far(game,
                    {static_cast<std::uint16_t>(map.offset_of(1, 0)), kit::MapBuilder::kSegment}, 2,
                    0x40, 1);
    const Bytes before = cells;
    for (const auto& [row, column] :
         {std::pair<std::uint16_t, std::uint16_t>{0, 16}, {24, 0}, {0xFFFE, 0}, {0, 0xFFFE}})
        walk::call_routine_wide(call, "release_cell", {row, column});
    EXPECT_EQ(cells, before);
}

TEST(CellServices, VehicleTerrain) {
    struct Case {
        std::uint8_t b0, tile;
        std::uint16_t kind;
        bool want;
    };
    // The cases sit on the edges of the accepted tiles: with b0 0, kind 0 takes tile 16 but not 14
    // or 17, and kind 1 refuses 38 and 39 but takes 40. With b0 1, tile 5 is held fixed while the
    // kind varies from 4 to 9.
    const Case cases[] = {
        {0, 16, 0, true},  {0, 16, 1, true},  {0, 16, 2, false}, {0, 14, 0, false},
        {0, 17, 0, false}, {0, 38, 1, false}, {0, 39, 1, false}, {0, 40, 1, true},
        {1, 4, 0, false},  {1, 5, 4, true},   {1, 5, 5, false},  {1, 5, 6, false},
        {1, 5, 7, true},   {1, 5, 8, true},   {1, 5, 9, false},  {3, 200, 0, true},
    };
    for (const Case& c : cases) {
        kit::MapBuilder map(1, 8);
        map.cell(0, 4, c.b0, c.tile);
        GroundGame game = object_game(kit::PartyBlockBuilder(), map, kit::ItemTable());
        // The routine gets the cell as a far pointer, offset before segment, and not as row and
        // column; cell (0, 4) is at offset 12.
        const std::uint16_t at = map.offset_of(0, 4);
        EXPECT_EQ(
            walk::run_routine(game, "vehicle_terrain",
                              std::vector<std::uint16_t>{at, kit::MapBuilder::kSegment, c.kind}),
            c.want ? 1u : 0u)
            << int{c.b0} << " " << int{c.tile} << " " << c.kind;
    }
}

}  // namespace
