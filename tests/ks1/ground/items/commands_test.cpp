/*
 * Checks taking, dropping and light switching as moves between three linked places: a member's
 * pack cell, the item instance it names, and the ground entry chained to a map cell. A drop frees
 * the pack cells and lets an entry hold the instance; a take stows the instance first and then
 * unchains the entry. Keys are queued before a command runs, because the command asks for a member
 * and reads the answer itself. The checks then read the party block, the map cell and the message
 * box, and the refusal cases compare state from before and after.
 */
#include "ks1/ground/items/commands.h"

#include <gtest/gtest.h>

#include "ks1/ground/walk/objects.h"
#include "tests/ks1/ground/items/items_fixture.h"

namespace {

using namespace items_test;
namespace state = ks1::state;
namespace walk = ks1::walk;

constexpr std::uint8_t kEsc = 0x01;
// Scan codes. F1 stands for member 0, so kF1 + n answers a question with member n.
constexpr std::uint8_t kF1 = 0x3B;

ks1::state::FarPtr party_cell(const GroundGame& g) {
    return walk::cell_at(g, kPartyRow, kPartyCol);
}
// The byte keeps the number of the newest entry in bits 1 to 7, so callers shift it right by one
// or expect twice the number: entry 1 reads as 2. A result of 0 means that no object lies there.
std::uint8_t cell_head(const GroundGame& g) {
    const auto c = party_cell(g);
    return static_cast<std::uint8_t>(state::peek(g, c.segment, c.offset, 1));
}
// Returns the number of the ground entry used, counted from 1.
std::uint16_t drop_on_party_cell(GroundGame& g, std::uint16_t n) {
    walk::WalkCall call = walk::top_level(g);
    return static_cast<std::uint16_t>(walk::drop_object_at(call, kPartyRow, kPartyCol, n));
}
// Entry e's byte at `at` (0 the instance word).
std::uint32_t entry(const GroundGame& g, std::uint16_t e, std::uint16_t at, unsigned width = 1) {
    // Entries are 9 bytes long, so entry 2 starts at 0x602 + 18 = 0x614. Besides the instance
    // word, the tests use the row word at 4, the column word at 6 and the placed object's byte at
    // 8.
    return state::peek(g, ks1::kPartySegment, static_cast<std::uint16_t>(0x602 + 9 * e + at),
                       width);
}
// Fills entries 1..127 with an instance on a far cell (0, 0).
void fill_entries(GroundGame& g, std::uint16_t upto) {
    // A nonzero instance word is enough to make an entry count as used. Entry 0 is left out
    // because 0 in a cell means no entry.
    for (std::uint16_t e = 1; e <= upto; ++e)
        state::poke(g, ks1::kPartySegment, static_cast<std::uint16_t>(0x602 + 9 * e), 200, 2);
}

TEST(TakeCommand, OffersTheNewestObjectAndUnchainsItAfterTheStow) {
    GroundGame g = booted();
    const std::uint16_t pistol = instance(g, kPistol);
    const std::uint16_t torch = instance(g, kTorch);
    EXPECT_EQ(drop_on_party_cell(g, pistol), 1u);
    EXPECT_EQ(drop_on_party_cell(g, torch), 2u);
    keys(g, {kF1 + 1});
    // The torch was dropped last, so it heads the cell and is offered before the pistol.
    EXPECT_EQ(ci::take_item(g), 0u);
    EXPECT_EQ(question(g), "Who will take the " + std::string("T") + raised("orch") + "?");
    EXPECT_EQ(message_text(g), "T" + raised("orch") + " taken.");
    EXPECT_EQ(word(g, 1, 0), torch);
    EXPECT_EQ(entry(g, 2, 0, 2), 0u);
    EXPECT_EQ(cell_head(g), 2 * 1);  // the pistol's entry heads the cell again
    EXPECT_EQ(state::peek_far_ptr(g, ci::kMemberText), (state::FarPtr{}));

    keys(g, {kF1 + 1});
    EXPECT_EQ(ci::take_item(g), 0u);
    EXPECT_EQ(word(g, 1, 1), pistol);
    EXPECT_EQ(cell_head(g), 0u);
    // No key is queued for this call: with the cell empty there is no question to answer.
    EXPECT_EQ(ci::take_item(g), 0u);
    EXPECT_EQ(message_text(g), "There is nothing to take nearby.");
}

TEST(TakeCommand, APlacedObjectSetsItsTakenBit) {
    GroundGame g = booted();
    const std::uint16_t e = drop_on_party_cell(g, instance(g, kPistol));
    // Byte 8 holds the placed object's number plus one, and 0 for none, so 11 means object 10. Its
    // taken bit is at byte 10 / 8 = 1, bit 10 % 8 = 2 of the bits from 108 on, and the take clears
    // byte 8.
    state::poke(g, ks1::kPartySegment, static_cast<std::uint16_t>(0x602 + 9 * e + 8), 11, 1);
    keys(g, {kF1});
    ci::take_item(g);
    EXPECT_EQ(state::party_peek_byte(g, 108 + 1), 1u << 2);  // object 10: byte 1, bit 2
    EXPECT_EQ(entry(g, e, 8), 0u);
}

TEST(TakeCommand, RefusalsLeaveTheGroundAndThePackAlone) {
    struct Case {
        const char* what;
        std::uint8_t key;
        // Backing out gives 0xFFFF, while a refusal with a message gives 0, the same as a
        // successful take. A caller cannot tell those two apart by the result.
        std::uint16_t result;
        const char* text;  // nullptr: the message box is left alone
    };
    const Case cases[] = {
        {"backed out", kEsc, 0xFFFF, nullptr},
        {"dead member", kF1 + 2, 0, "That person is dead."},
        {"no room for two cells", kF1, 0, "There is no room for that item."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame g = booted();
        ci::set_member_byte(g, 2, ci::kHits, 0);
        // Member 0: every other pack cell taken, so no two-cell object fits.
        for (std::uint16_t s = 0; s < 19; s += 2) give(g, 0, s, kPistol);
        drop_on_party_cell(g, instance(g, kRifle));
        const std::string before_message = message_text(g);
        const engine::Bytes before = party(g);
        keys(g, {c.key});
        EXPECT_EQ(ci::take_item(g), c.result);
        // The party block holds the packs as well as the ground entries, so one comparison covers
        // both.
        EXPECT_EQ(party(g), before);
        EXPECT_EQ(message_text(g), c.text ? c.text : before_message);
    }
}

TEST(TakeCommand, ABrokenPartyTakesWithTheSelectedWalker) {
    GroundGame g = booted();
    state::poke_ds_word(g, ci::kBroken, 1);
    state::poke_ds_word(g, ci::kSelected, 3);
    drop_on_party_cell(g, instance(g, kPistol));
    EXPECT_EQ(ci::take_item(g), 0u);  // no key asked for
    EXPECT_NE(word(g, 3, 0), 0u);
}

TEST(DropCommand, PutsTheObjectOnTheMembersCell) {
    GroundGame g = booted();
    const std::uint16_t rifle = give(g, 0, 4, kRifle);
    // The pick is stored as the cell number plus one, so 5 means cell 4 and 0 means no pick.
    state::poke_ds_word(g, 0x6EFC, 5);
    ks1::inventory::drop_item(g, 0, 4);
    EXPECT_EQ(word(g, 0, 4), 0u);
    EXPECT_EQ(word(g, 0, 5), 0u);
    EXPECT_EQ(cell_head(g) >> 1, 1);
    EXPECT_EQ(entry(g, 1, 0, 2), rifle);
    EXPECT_EQ(id_of(g, rifle), kRifle);  // the instance now belongs to the ground
    EXPECT_EQ(state::peek_ds(g, 0x6EFC, 2), 0u);
}

TEST(DropCommand, RefusalsKeepTheObjectAndReleaseThePick) {
    struct Case {
        const char* what;
        std::uint8_t outside_starport;
        // 127 is the highest number that the seven bits in a cell's byte can hold, so the ground
        // is full at that count.
        std::uint16_t entries_used;
        const char* text;
    };
    const Case cases[] = {
        {"starport", 0, 0, "Littering in the Starport area is severly prohibited!"},
        {"127 on the ground", 1, 127, "You've littered on this planet quite enough already."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame g = booted();
        give(g, 1, 2, kPistol);
        state::poke_ds_byte(g, 0x6D20, c.outside_starport);
        fill_entries(g, c.entries_used);
        state::poke_ds_word(g, 0x6EFC, 3);
        const std::vector<std::uint16_t> before = cells(g, 1);
        ks1::inventory::drop_item(g, 1, 2);
        EXPECT_EQ(message_text(g), c.text);
        EXPECT_EQ(cells(g, 1), before);
        EXPECT_EQ(cell_head(g), 0u);
        EXPECT_EQ(state::peek_ds(g, 0x6EFC, 2), 0u);
    }
}

TEST(DropCommand, ABrokenPartyDropsAtTheWalkersOwnPlace) {
    struct Case {
        std::uint16_t member;
        std::uint8_t own_place;
        std::uint16_t row, col;  // cells
    };
    // Walker 2 stands at (10, 3), walker 1 (the selected one) at (12, 5).
    const Case cases[] = {{2, 0, 10, 3}, {1, 0, kPartyRow, kPartyCol}, {1, 1, 12, 5}};
    for (const Case& c : cases) {
        GroundGame g = booted();
        state::poke_ds_word(g, ci::kBroken, 1);
        state::poke_ds_word(g, ci::kSelected, 1);
        state::poke_ds_byte(g, 0x6C42, c.own_place);
        // Walker records are 86 bytes apart and keep positions in half cells: 20 and 7 give cell
        // (10, 3), the odd column rounding down, and 24 and 10 give cell (12, 5).
        state::poke_ds_word(g, 0x5C5C + 86 * 2, 20);
        state::poke_ds_word(g, 0x5C5E + 86 * 2, 7);
        state::poke_ds_word(g, 0x5C5C + 86 * 1, 24);
        state::poke_ds_word(g, 0x5C5E + 86 * 1, 10);
        give(g, c.member, 0, kPistol);
        ks1::inventory::drop_item(g, c.member, 0);
        EXPECT_EQ(entry(g, 1, 4, 2), c.row) << c.member << int{c.own_place};
        EXPECT_EQ(entry(g, 1, 6, 2), c.col) << c.member << int{c.own_place};
    }
}

TEST(DropAndTake, TheLastFreeEntryIsUsedAndTakenBack) {
    GroundGame g = booted();
    // Leaves entry 127 as the one free entry.
    fill_entries(g, 126);
    const std::uint16_t n = give(g, 0, 0, kPistol);
    ks1::inventory::drop_item(g, 0, 0);
    EXPECT_EQ(cell_head(g) >> 1, 127);
    keys(g, {kF1 + 4});
    ci::take_item(g);
    EXPECT_EQ(word(g, 4, 0), n);
    // The emptied instance word makes the entry free for another drop.
    EXPECT_EQ(entry(g, 127, 0, 2), 0u);
}

TEST(LightCommand, TheFirstLivingCarrierSwitchesAndTheLineReadsTheName) {
    GroundGame g = booted();
    ci::set_member_byte(g, 0, ci::kHits, 0);
    give(g, 0, 22, kTorch);  // dead: skipped
    // Member 1 is Bob. His torch must win over the one member 2 carries, since the search goes
    // through the party in order and stops at the first living carrier.
    const std::uint16_t torch = give(g, 1, 20, kTorch);
    give(g, 2, 0, kTorch);
    // The returned line names the carrier; the message box gets a shorter text without the name.
    EXPECT_EQ(ci::toggle_light(g), "Light turned on (Bob's Torch)");
    EXPECT_EQ(message_text(g), "Light turned on.");
    // Byte 2 of the instance is its switch, and the kLights word follows it to 1 and back to 0.
    EXPECT_EQ(state::party_peek_byte(g, ci::instance_place(torch) + 2), 1u);
    EXPECT_EQ(state::party_peek_word(g, walk::kLights), 1u);
    EXPECT_EQ(ci::toggle_light(g), "Light turned off (Bob's Torch)");
    EXPECT_EQ(message_text(g), "Light turned off.");
    EXPECT_EQ(state::party_peek_word(g, walk::kLights), 0u);
    EXPECT_EQ(word(g, 1, 20), torch);

    // The name is the record's 20-byte field, whatever the bytes after it hold.
    for (std::uint16_t i = 0; i < 32; ++i)
        state::party_poke_byte(g, static_cast<std::uint16_t>(258 + 256 + i), i < 20 ? 'N' : 'x');
    // No zero byte ends the name inside its 20 bytes, so a read that waits for one would run on
    // into the x bytes. The torch was off before this call, hence "on".
    EXPECT_EQ(ci::toggle_light(g), "Light turned on (" + std::string(20, 'N') + "'s Torch)");
}

TEST(LightCommand, APackLightIsFoundAndNoLightChangesNothing) {
    GroundGame g = booted();
    give(g, 3, 7, kTorch);
    EXPECT_EQ(ci::toggle_light(g), "Light turned on (Dee's Torch)");
    GroundGame h = booted();
    give(h, 0, 21, kPistol);
    const engine::Bytes before = party(h);
    // Copied by value, so it still holds the old bytes when compared below. Without a light the
    // text is just returned, and neither the data segment nor the party block changes.
    const auto ds_before = h.memory.ds;
    EXPECT_EQ(ci::toggle_light(h), "Nobody carries a light");
    EXPECT_EQ(party(h), before);
    EXPECT_EQ(h.memory.ds, ds_before);
}

}  // namespace
