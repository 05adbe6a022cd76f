#include "ks1/ground/items/cells.h"

#include <gtest/gtest.h>

#include "tests/ks1/ground/items/items_fixture.h"

namespace {

using namespace items_test;

TEST(ItemCells, LookupsReadTheDefinitionAndRefuseEmptyAndBlockedCells) {
    GroundGame g = booted();
    const std::uint16_t rifle = give(g, 0, 3, kRifle);
    give(g, 0, 21, kTorch);
    EXPECT_EQ(ci::item_bulk(g, 0, 3), 120u);
    EXPECT_EQ(ci::slot_object(g, 0, 3), 2u);
    EXPECT_EQ(ci::slot_object(g, 0, 21), 11u);
    const auto pointers = ci::slot_pointers(g, 0, 3);
    ASSERT_TRUE(pointers);
    EXPECT_EQ(pointers->first, (ks1::state::FarPtr{static_cast<std::uint16_t>(2685 + 5 * rifle),
                                                   ks1::kPartySegment}));
    EXPECT_EQ(pointers->second, (ks1::state::FarPtr{46 * kRifle, ks1::boot::kItemSegment}));
    for (std::uint16_t s : {4, 5}) {  // blocked, empty
        EXPECT_EQ(ci::item_bulk(g, 0, s), 0xFFFFu) << s;
        EXPECT_EQ(ci::slot_object(g, 0, s), 0xFFFFu) << s;
        EXPECT_FALSE(ci::slot_pointers(g, 0, s)) << s;
    }
}

TEST(ItemCells, AcceptanceFollowsTheBulkTheMaskAndTheNextCell) {
    // Cells: 0 a pistol, 1-2 a rifle, 3 empty, 4 empty, 5 a pistol; 17 empty, 18 empty.
    struct Case {
        std::uint16_t s;
        bool two;
        std::uint32_t mask;
        bool want;
    };
    const Case cases[] = {
        {0, false, kMask, true},        // an occupied one-cell cell is not refused
        {1, false, kMask, false},       // the head of a two-cell object is
        {2, false, kMask, true},        // its blocked partner is not
        {3, false, kMask, true},        // empty
        {1, true, kMask, true},         // a two-cell head takes another two-cell object
        {3, true, kMask, true},         // empty, next empty
        {4, true, kMask, false},        // empty, next taken
        {0, true, kMask, false},        // a one-cell object there
        {3, true, kMask & ~8u, false},  // the mask forbids a start at 3
        {17, true, kMask, true},
        {18, true, kMask, false},  // never at 18: the partner would be the equipment cell
        {18, true, 0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        GroundGame g = booted(item_world(c.mask));
        give(g, 0, 0, kPistol);
        give(g, 0, 1, kRifle);
        give(g, 0, 5, kPistol);
        EXPECT_EQ(ci::cell_accepts(g, 0, c.s, c.two), c.want) << c.s << " two " << c.two;
    }
}

TEST(ItemCells, FreeCellSearchTakesThePreferredCellFirst) {
    GroundGame g = booted();
    give(g, 1, 0, kPistol);
    EXPECT_EQ(ci::find_free_cell(g, 1, 10, false, 0), 1u);
    EXPECT_EQ(ci::find_free_cell(g, 1, 10, true, 7), 7u);   // though 1 is free
    EXPECT_EQ(ci::find_free_cell(g, 1, 10, true, 0), 1u);   // taken: the search
    EXPECT_EQ(ci::find_free_cell(g, 1, 120, true, 7), 7u);  // 7 and 8 free
    give(g, 1, 8, kPistol);
    EXPECT_EQ(ci::find_free_cell(g, 1, 120, true, 7), 1u);
}

TEST(ItemCells, StowingWritesTheCellAndBlocksThePartnerOfATwoCellObject) {
    GroundGame g = booted();
    for (std::uint16_t s = 0; s < 17; ++s) give(g, 2, s, kPistol);
    const std::uint16_t rifle = instance(g, kRifle);
    EXPECT_EQ(ci::stow_item(g, 2, rifle), 17u);
    EXPECT_EQ(word(g, 2, 17), rifle);
    EXPECT_EQ(word(g, 2, 18), 0xFFFFu);
    EXPECT_EQ(word(g, 2, 19), 0u);

    // Cells 0-17 taken, 18 free: no two-cell object goes there, whatever the mask.
    GroundGame h = booted(item_world(0xFFFFFFFF));
    for (std::uint16_t s = 0; s < 18; ++s) give(h, 2, s, kPistol);
    const engine::Bytes before = party(h);
    EXPECT_EQ(ci::stow_item(h, 2, instance(h, kRifle)), 0xFFFFu);
    engine::Bytes after = party(h);
    after[ci::instance_place(19)] = before[ci::instance_place(19)];  // the new instance itself
    EXPECT_EQ(after, before);
    // A one-cell object still fits at 18.
    EXPECT_EQ(ci::stow_item(h, 2, instance(h, kPistol)), 18u);
}

TEST(ItemCells, AFullPackRefusesEvenWithTheHandsEmpty) {
    GroundGame g = booted();
    for (std::uint16_t s = 0; s < 19; ++s) give(g, 0, s, kPistol);
    const std::uint16_t n = instance(g, kPistol);
    const engine::Bytes before = party(g);
    EXPECT_EQ(ci::stow_item(g, 0, n), 0xFFFFu);
    EXPECT_EQ(party(g), before);
}

TEST(ItemCells, ClearingEmptiesThePartnerOnlyInThePack) {
    GroundGame g = booted();
    const std::uint16_t pack = give(g, 0, 5, kRifle);
    const std::uint16_t hand = give(g, 0, 21, kRifle);
    ci::set_cell_word(g, 0, 22, 7);
    ci::clear_item_slot(g, 0, 21);
    EXPECT_EQ(word(g, 0, 21), 0u);
    EXPECT_EQ(word(g, 0, 22), 7u);
    ci::clear_item_slot(g, 0, 5);
    EXPECT_EQ(word(g, 0, 5), 0u);
    EXPECT_EQ(word(g, 0, 6), 0u);
    EXPECT_EQ(id_of(g, pack), kRifle);  // the instance stays
    EXPECT_EQ(id_of(g, hand), kRifle);

    // Blocked and empty cells: nothing.
    give(g, 1, 2, kRifle);
    const engine::Bytes before = party(g);
    ci::clear_item_slot(g, 1, 3);
    ci::clear_item_slot(g, 1, 9);
    EXPECT_EQ(party(g), before);
}

TEST(ItemCells, DestroyingFreesTheInstanceAndLeavesTheNextCell) {
    GroundGame g = booted();
    const std::uint16_t n = give(g, 3, 4, kRifle);
    ci::destroy_item(g, 3, 4);
    EXPECT_EQ(id_of(g, n), 0xFFu);
    EXPECT_EQ(word(g, 3, 4), 0u);
    EXPECT_EQ(word(g, 3, 5), 0xFFFFu);
}

}  // namespace
