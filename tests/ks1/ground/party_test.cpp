#include "ks1/ground/party.h"

#include <gtest/gtest.h>

#include <vector>

#include "ks1/ground/game_init.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/ground_boot.h"

namespace {

using namespace ks1;
using engine::Bytes;

// Chargen's data segment: item w's ground id at 0x16BF + 3 w, the ship name at 0x2A1B.
struct ChargenDs {
    Bytes bytes = Bytes(0x10000, 0);
    ChargenDs& id(std::uint16_t item, std::uint8_t ground) {
        bytes[0x16BF + 3 * item] = ground;
        return *this;
    }
};

// One generated character: present, `hits`, and item-slot words (slot, word).
Bytes character(std::uint8_t hits, const std::vector<std::pair<int, std::uint16_t>>& slots) {
    Bytes slot(party::kGeneratedSlotBytes, 0);
    slot[0] = 1;
    slot[1 + party::kHits] = hits;
    for (const auto& [s, w] : slots) {
        slot[1 + party::kItemSlots + 2 * s] = static_cast<std::uint8_t>(w);
        slot[1 + party::kItemSlots + 2 * s + 1] = static_cast<std::uint8_t>(w >> 8);
    }
    return slot;
}

std::uint16_t word(const Bytes& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::size_t rec(unsigned m) {
    return party::kMembers + 256u * m;
}
std::uint16_t slot_word(const Bytes& b, unsigned m, unsigned s) {
    return word(b, rec(m) + party::kItemSlots + 2 * s);
}
std::array<std::uint8_t, 3> object(const Bytes& b, unsigned number) {
    const std::size_t at = party::kObjects + 5u * (number - 1);
    return {b[at], b[at + 1], b[at + 2]};
}

TEST(PartyBlock, EmptyBlockHasEveryObjectSlotFree) {
    const Bytes block = party::empty_party_block();
    ASSERT_EQ(block.size(), kPartyBlockBytes);
    for (unsigned n = 0; n < 256; ++n) EXPECT_EQ(block[party::kObjects + 5 * n], 255) << n;
    Bytes rest = block;
    for (unsigned n = 0; n < 256; ++n) rest[party::kObjects + 5 * n] = 0;
    EXPECT_EQ(rest, Bytes(kPartyBlockBytes, 0));
}

TEST(PartyBlock, BaseOfAnotherSizeGivesNone) {
    engine::rng::EngineRng rng;
    for (std::size_t size : {kPartyBlockBytes - 1, kPartyBlockBytes + 1, std::size_t{0}})
        EXPECT_FALSE(party::build_party_block(Bytes(size, 0), {}, ChargenDs().bytes, rng)) << size;
}

// Three generated slots: member 0 with a magazine (ground id 35) in slot 7 and two weapons,
// member 1 present with no hits and a weapon, member 2 a slot marked empty.
TEST(PartyBlock, BuildsMembersObjectsAndShipFromTheGeneratedParty) {
    ChargenDs cg;
    cg.id(5, 35).id(6, 20).id(7, 21).id(8, 57).id(9, 32);
    const char name[] = "KESTREL ONE";
    std::copy(name, name + 11, cg.bytes.begin() + 0x2A1B);
    Bytes generated = character(10, {{0, 9}, {7, 5}, {2, 6}, {3, 0xFFFF}, {4, 7}, {5, 8}});
    const Bytes second = character(0, {{0, 6}});
    generated.insert(generated.end(), second.begin(), second.end());
    Bytes third(party::kGeneratedSlotBytes, 0xEE);
    third[0] = 0;
    generated.insert(generated.end(), third.begin(), third.end());

    engine::rng::EngineRng rng;
    rng.seed = 1234;
    engine::rng::EngineRng model = rng;
    const auto built =
        party::build_party_block(party::empty_party_block(), generated, cg.bytes, rng);
    ASSERT_TRUE(built);
    const Bytes& b = *built;

    EXPECT_EQ(b[party::kAliveMask], 0b011);
    for (unsigned m = 0; m < 5; ++m) {
        EXPECT_EQ(b[party::kOrder + m], m);
        EXPECT_EQ(b[party::kStations + m], m + 1);
    }
    // Absent members: zero records marked no longer of the party.
    for (unsigned m : {2u, 3u, 4u}) {
        Bytes want(256, 0);
        want[party::kFlags] = 2;
        EXPECT_EQ(Bytes(b.begin() + rec(m), b.begin() + rec(m) + 256), want) << m;
    }
    // Story objects 1..3, then one actor per present member: 41 for the magazine carrier.
    EXPECT_EQ(object(b, 1)[0], 86);
    EXPECT_EQ(object(b, 2)[0], 87);
    EXPECT_EQ(object(b, 3)[0], 89);
    EXPECT_EQ(object(b, 4)[0], 41);
    EXPECT_EQ(word(b, rec(0) + party::kActorWord), 4);
    EXPECT_EQ(object(b, 5)[0], 40);
    EXPECT_EQ(word(b, rec(1) + party::kActorWord), 5);
    for (unsigned m : {0u, 1u}) {
        EXPECT_EQ(b[rec(m) + party::kOxygen], 45);
        EXPECT_EQ(b[rec(m) + party::kStateC9], 2);
    }
    // Member 0's equipment in slot order after the swap of slots 0 and 7: slot 0 the magazine
    // (to the armour word, slot cleared), slot 2 the first weapon (to the hand, the blocked slot
    // after it cleared), slot 4 the second weapon (stays), slot 5 kept as is, slot 7 the other
    // magazine (armour word taken: stays).
    const std::uint16_t a1 = engine::rng::draw(model), c1 = engine::rng::draw(model);
    const std::uint16_t a2 = engine::rng::draw(model), c2 = engine::rng::draw(model);
    EXPECT_EQ(object(b, 6), (std::array<std::uint8_t, 3>{35, 5, 40}));
    EXPECT_EQ(word(b, rec(0) + party::kArmorWord), 6);
    EXPECT_EQ(slot_word(b, 0, 0), 0);
    EXPECT_EQ(object(b, 7), (std::array<std::uint8_t, 3>{20, static_cast<std::uint8_t>(2 + a1 % 4),
                                                         static_cast<std::uint8_t>(c1 % 4)}));
    EXPECT_EQ(word(b, rec(0) + party::kWeaponWord), 7);
    EXPECT_EQ(slot_word(b, 0, 2), 0);
    EXPECT_EQ(slot_word(b, 0, 3), 0);
    EXPECT_EQ(object(b, 8), (std::array<std::uint8_t, 3>{21, static_cast<std::uint8_t>(2 + a2 % 4),
                                                         static_cast<std::uint8_t>(c2 % 4)}));
    EXPECT_EQ(slot_word(b, 0, 4), 8);
    EXPECT_EQ(object(b, 9), (std::array<std::uint8_t, 3>{57, 0, 0}));
    EXPECT_EQ(slot_word(b, 0, 5), 9);
    EXPECT_EQ(object(b, 10), (std::array<std::uint8_t, 3>{32, 5, 30}));
    EXPECT_EQ(slot_word(b, 0, 7), 10);
    EXPECT_EQ(object(b, 11)[0], 255);
    EXPECT_EQ(rng.seed, model.seed);
    EXPECT_EQ(rng.draws.size(), 4u);
    // A member with no hits keeps its slots as generated.
    EXPECT_EQ(slot_word(b, 1, 0), 6);
    EXPECT_EQ(word(b, rec(1) + party::kWeaponWord), 0);
    // Member 0's last three slots hold the story objects.
    EXPECT_EQ(slot_word(b, 0, 16), 1);
    EXPECT_EQ(slot_word(b, 0, 17), 2);
    EXPECT_EQ(slot_word(b, 0, 18), 3);
    // Ship and party.
    EXPECT_EQ(b[party::kShipModel], 2);
    EXPECT_EQ(b[party::kShipFlags], 0x81);
    EXPECT_EQ(b[party::kGunBays], 2);
    EXPECT_EQ(Bytes(b.begin() + party::kPrograms, b.begin() + party::kPrograms + 5),
              (Bytes{3, 0, 4, 1, 5}));
    EXPECT_EQ(b[party::kFuel], 125);
    EXPECT_EQ(b[party::kAirCounter], 14);
    EXPECT_EQ(b[party::kAtmosphereTimer], 30);
    EXPECT_EQ(word(b, party::kCredits), 198);
    EXPECT_EQ(b[party::kSpawnFlag], 1);
    EXPECT_EQ(b[party::kSystem], 2);
    EXPECT_EQ(std::string(b.begin() + party::kShipName, b.begin() + party::kShipName + 12),
              std::string("KESTREL ONE") + '\0');
}

TEST(PartyBlock, AChargenSegmentCutInTheShipNameReadsZeroPastItsEnd) {
    ChargenDs cg;
    const char* name = "KESTREL ONE";
    std::copy(name, name + 11, cg.bytes.begin() + 0x2A1B);
    cg.bytes.resize(0x2A1B + 4);  // the rest of the name stays in the vector's storage
    engine::rng::EngineRng rng;
    const auto b = party::build_party_block(party::empty_party_block(), {}, cg.bytes, rng);
    ASSERT_TRUE(b);
    EXPECT_EQ(std::string(b->begin() + party::kShipName, b->begin() + party::kShipName + 12),
              std::string("KEST") + std::string(8, '\0'));
}

TEST(PartyBlock, BaseBytesOutsideTheBuiltFieldsStay) {
    Bytes base = party::empty_party_block();
    for (std::size_t at = 0x008; at < 0x06C; ++at) base[at] = 0xAA;  // object and NPC bits
    base[0x0A9] = 0x5C;                                              // a station past five
    base[party::kObjects + 1] = 9;                                   // story object 1's count
    base[0xF84] = 0x77;                                              // the clock
    engine::rng::EngineRng rng;
    const auto b = party::build_party_block(base, {}, ChargenDs().bytes, rng);
    ASSERT_TRUE(b);
    EXPECT_EQ((*b)[0x008], 0);
    EXPECT_EQ((*b)[0x06B], 0);
    EXPECT_EQ((*b)[0x0A9], 0x5C);
    EXPECT_EQ((*b)[party::kObjects + 1], 9);
    EXPECT_EQ((*b)[0xF84], 0x77);
    EXPECT_EQ((*b)[party::kAliveMask], 0);
    EXPECT_TRUE(rng.draws.empty());
}

TEST(ResetForLaunch, FreesWhatNoMemberOfThePartyHolds) {
    kit::BootWorld world = kit::boot_world();
    const auto at = [](unsigned m, std::size_t field) { return rec(m) + field; };
    // Member 0 holds object 3 in its second hand; member 1, no longer of the party, holds
    // object 4; object 5 lies on the map; member 2 holds object 256 in an item slot.
    world.party.member_byte(0, party::kSecondHandWord, 3)
        .member_byte(1, party::kFlags, party::kAbsentFlag)
        .member_byte(1, party::kItemSlots, 4)
        .member_byte(2, party::kItemSlots + 4, 0x00)
        .member_byte(2, party::kItemSlots + 5, 0x01);
    GroundGame game = kit::boot_game(world);
    for (unsigned n : {2u, 3u, 4u, 255u})
        state::party_poke_byte(game, static_cast<std::uint16_t>(party::kObjects + 5 * n), 7);
    state::alloc_segment(game, boot::kItemSegment, 0x1224);
    state::poke_ds_byte(game, party::kSoundSwitch, 1);
    party::reset_for_launch(game);
    const auto obj = [&](unsigned number) {
        return state::party_peek_byte(
            game, static_cast<std::uint16_t>(party::kObjects + 5 * (number - 1)));
    };
    EXPECT_EQ(obj(3), 7u);    // member 0's second hand
    EXPECT_EQ(obj(4), 255u);  // named only by a member no longer of the party
    EXPECT_EQ(obj(5), 255u);  // on the map
    EXPECT_EQ(obj(256), 7u);  // member 2's item slot 2
    for (unsigned m = 0; m < 5; ++m)
        EXPECT_EQ(state::party_peek_byte(game, static_cast<std::uint16_t>(at(m, party::kOxygen))),
                  45u);
    EXPECT_EQ(state::peek(game, boot::kItemSegment, party::kSoundSwitchKeep, 1), 1u);
}

}  // namespace
