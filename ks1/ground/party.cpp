/*
 * Builds the flat block that holds a new game's party from the result of character generation, and
 * tidies that block in a running game before a launch. The builder works on a private copy of the
 * base in two passes over the members: the first lays down records and an actor object for each
 * member present, the second turns item words into further objects. Both passes share one running
 * slot index, and an object's number is its slot index plus 1, which leaves 0 to mean nothing
 * held. The launch step relies on the same numbering.
 */
#include "ks1/ground/party.h"

#include <algorithm>
#include <array>

#include "ks1/ground/game_init.h"
#include "ks1/machine/memory_access.h"

namespace ks1::party {

namespace {

// Chargen's item table: 3-byte entries, the first byte the item's ground object id.
constexpr std::uint16_t kChargenItems = 0x16BF;
constexpr std::uint16_t kChargenShipName = 0x2A1B;
constexpr std::size_t kShipNameBytes = 11;
constexpr std::size_t kMaxGenerated = 5;
constexpr std::uint8_t kMembersInParty = 5;

// Ground ids of the objects the builder treats apart.
constexpr std::uint8_t kIdMagazineA = 32;
constexpr std::uint8_t kIdMagazineB = 35;  // also marks the member who gets the other actor
constexpr std::uint8_t kIdKeptAsIs = 57;
constexpr std::uint8_t kIdActor = 40;
constexpr std::uint8_t kIdOtherActor = 41;
constexpr std::array<std::uint8_t, 3> kStoryObjects = {86, 87, 89};

constexpr std::uint16_t kBlocked = 0xFFFF;

// Reads and writes words low byte first. It holds a reference, so the buffer must outlive it and
// direct copies into that buffer show through it.
class Block {
public:
    explicit Block(Bytes& bytes) : b_(bytes) {}
    std::uint8_t byte(std::size_t at) const { return b_[at]; }
    void set_byte(std::size_t at, std::uint8_t v) { b_[at] = v; }
    std::uint16_t word(std::size_t at) const {
        return static_cast<std::uint16_t>(b_[at] | b_[at + 1] << 8);
    }
    void set_word(std::size_t at, std::uint16_t v) {
        b_[at] = static_cast<std::uint8_t>(v);
        b_[at + 1] = static_cast<std::uint8_t>(v >> 8);
    }

private:
    Bytes& b_;
};

std::size_t member(std::size_t m) {
    return kMembers + kMemberBytes * m;
}
std::size_t object(std::size_t n) {
    return kObjects + 5 * n;
}
std::size_t item_slot(std::size_t m, std::size_t s) {
    return member(m) + kItemSlots + 2 * s;
}

// The ground object id of chargen item `w`; the entry's offset wraps at 16 bits.
std::uint8_t ground_id(ByteView chargen_ds, std::uint16_t w) {
    // Item 2 lies at 0x16BF + 6 = 0x16C5; an offset past the segment's end gives id 0 instead of a
    // read out of range.
    const auto at = static_cast<std::uint16_t>(kChargenItems + 3 * w);
    return at < chargen_ds.size() ? chargen_ds[at] : 0;
}

}  // namespace

Bytes empty_party_block() {
    Bytes block(kPartyBlockBytes, 0);
    for (std::size_t n = 0; n < kObjectSlots; ++n) block[object(n)] = kFreeObject;
    return block;
}

std::optional<Bytes> build_party_block(ByteView base, ByteView generated, ByteView chargen_ds,
                                       engine::rng::EngineRng& rng) {
    // The fixed offsets below depend on this size: the last object slot ends at 0xA82 + 5 * 256 =
    // 3970.
    if (base.size() != kPartyBlockBytes) return std::nullopt;
    Bytes bytes(base.begin(), base.end());
    Block b(bytes);

    b.set_byte(kAliveMask, 0);
    for (std::size_t n = 0; n < kStoryObjects.size(); ++n) b.set_byte(object(n), kStoryObjects[n]);
    std::size_t next = kStoryObjects.size();

    // A trailing partial slot is dropped: 600 bytes give 600 / 257 = 2 characters.
    const std::size_t slots = std::min(kMaxGenerated, generated.size() / kGeneratedSlotBytes);
    for (std::size_t m = 0; m < kMembersInParty; ++m) {
        const std::size_t r = member(m);
        const ByteView slot = m < slots
                                  ? generated.subspan(m * kGeneratedSlotBytes, kGeneratedSlotBytes)
                                  : ByteView();
        if (slot.empty() || slot[0] != 1) {
            // The cleared hits byte is what makes the equipment pass skip this member.
            std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(r), kMemberBytes, 0);
            b.set_byte(r + kFlags, kAbsentFlag);
        } else {
            b.set_byte(kAliveMask, static_cast<std::uint8_t>(b.byte(kAliveMask) | 1u << m));
            std::copy(slot.begin() + 1, slot.end(), bytes.begin() + static_cast<std::ptrdiff_t>(r));
            std::uint8_t actor = kIdActor;
            for (std::size_t s = 0; s < kItemSlotCount; ++s) {
                // The words are still chargen item indexes here; the second pass replaces them
                // with object numbers, so this search must come first.
                const std::uint16_t w = b.word(item_slot(m, s));
                if (w == kBlocked || ground_id(chargen_ds, w) != kIdMagazineB) continue;
                // The swap puts the item in slot 0, where the equipment pass meets it first and
                // gives it the armor word if that is still zero.
                b.set_word(item_slot(m, s), b.word(item_slot(m, 0)));
                b.set_word(item_slot(m, 0), w);
                actor = kIdOtherActor;
                break;
            }
            b.set_byte(object(next), actor);
            b.set_word(r + kActorWord, static_cast<std::uint16_t>(next + 1));
            ++next;
            b.set_byte(r + kOxygen, 45);
            b.set_byte(r + kStateC9, 2);
        }
        b.set_byte(kOrder + m, static_cast<std::uint8_t>(m));
        b.set_byte(kStations + m, static_cast<std::uint8_t>(m + 1));
    }

    b.set_byte(kShipModel, 2);
    b.set_byte(kShipFlags, 0x81);
    b.set_byte(kGunBays, 2);
    b.set_byte(kPrograms + 0, 3);
    b.set_byte(kPrograms + 2, 4);
    b.set_byte(kPrograms + 3, 1);
    b.set_byte(kPrograms + 4, 5);
    b.set_byte(kFuel, 125);
    b.set_byte(kAirCounter, 14);
    b.set_byte(kAtmosphereTimer, 30);

    // A separate loop keeps the actors together right after the story objects. At most 3 + 5 + 5 *
    // 19 = 103 slots get used, well under 256.
    for (std::size_t m = 0; m < kMembersInParty; ++m) {
        const std::size_t r = member(m);
        if (b.byte(r + kHits) == 0) continue;
        for (std::size_t s = 0; s < kItemSlotCount; ++s) {
            // Signed, so 0 and words from 0x8000 up, kBlocked among them, count as no item.
            const auto w = static_cast<std::int16_t>(b.word(item_slot(m, s)));
            if (w <= 0) continue;
            const std::uint8_t g = ground_id(chargen_ds, static_cast<std::uint16_t>(w));
            const auto number = static_cast<std::uint16_t>(next + 1);
            b.set_byte(object(next), g);
            if (g == kIdMagazineA || g == kIdMagazineB) {
                b.set_byte(object(next) + 1, 5);
                b.set_byte(object(next) + 2, g == kIdMagazineA ? 30 : 40);
                // While the armor word is zero the item moves there and leaves its slot empty;
                // otherwise it stays in its slot under its new number.
                if (b.word(r + kArmorWord) == 0) {
                    b.set_word(r + kArmorWord, number);
                    b.set_word(item_slot(m, s), 0);
                } else {
                    b.set_word(item_slot(m, s), number);
                }
            } else if (g == kIdKeptAsIs) {
                b.set_word(item_slot(m, s), number);
            } else {
                // Two separate statements fix the order of the draws. Draws of 7 and 6 give counts
                // of 2 + 3 = 5 and 2.
                const std::uint16_t a = engine::rng::draw(rng);
                const std::uint16_t c = engine::rng::draw(rng);
                b.set_byte(object(next) + 1, static_cast<std::uint8_t>(2 + a % 4));
                b.set_byte(object(next) + 2, static_cast<std::uint8_t>(c % 4));
                if (b.word(r + kWeaponWord) == 0) {
                    b.set_word(r + kWeaponWord, number);
                    b.set_word(item_slot(m, s), 0);
                    // Without the bound, slot 18 would look at 0xCC + 2 * 19 = 0xF2, which is the
                    // actor word.
                    if (s + 1 < kItemSlotCount && b.word(item_slot(m, s + 1)) == kBlocked)
                        b.set_word(item_slot(m, s + 1), 0);
                } else {
                    b.set_word(item_slot(m, s), number);
                }
            }
            ++next;
        }
    }

    std::fill(bytes.begin() + kObjectBits, bytes.begin() + 0x06C, 0);
    // Must follow the equipment pass, which would otherwise take the numbers 1 to 3 for chargen
    // item indexes.
    for (std::uint16_t k = 0; k < kStoryObjects.size(); ++k)
        b.set_word(item_slot(0, 16 + k), static_cast<std::uint16_t>(k + 1));
    b.set_word(kCredits, 198);
    b.set_word(kCredits + 2, 0);
    b.set_byte(kSpawnFlag, 1);
    b.set_byte(kSystem, 2);

    for (std::size_t i = 0; i < kShipNameBytes; ++i) {
        const std::size_t at = kChargenShipName + i;
        b.set_byte(kShipName + i, at < chargen_ds.size() ? chargen_ds[at] : 0);
    }
    return bytes;
}

void reset_for_launch(GroundGame& game) {
    using state::party_peek_byte;
    using state::party_peek_word;
    for (std::uint16_t m = 0; m < kMembersInParty; ++m)
        state::party_poke_byte(game, static_cast<std::uint16_t>(member(m) + kOxygen), 45);

    std::array<bool, kObjectSlots> held{};
    for (std::uint16_t m = 0; m < kMembersInParty; ++m) {
        const auto r = static_cast<std::uint16_t>(member(m));
        if (party_peek_byte(game, static_cast<std::uint16_t>(r + kFlags)) & kAbsentFlag) continue;
        // Runs over 23 words, the 19 item slots and the four after them. The actor word is among
        // these, so a present member's own actor object is not freed.
        for (std::uint16_t at = kItemSlots; at <= kSecondHandWord; at += 2) {
            const std::uint32_t w = party_peek_word(game, static_cast<std::uint16_t>(r + at));
            // Rejects 0 and large words such as kBlocked, which would index outside the array.
            if (w >= 1 && w <= kObjectSlots) held[w - 1] = true;
        }
    }
    for (std::uint16_t n = 0; n < kObjectSlots; ++n)
        if (!held[n])
            state::party_poke_byte(game, static_cast<std::uint16_t>(object(n)), kFreeObject);

    const auto items = game.memory.segments.find(boot::kItemSegment);
    if (items != game.memory.segments.end() && items->second.size() > kSoundSwitchKeep)
        state::poke(game, boot::kItemSegment, kSoundSwitchKeep,
                    state::peek(game, kDataSegment, kSoundSwitch, 1), 1);
}

}  // namespace ks1::party
