#pragma once

#include <cstdint>
#include <optional>

#include "engine/sim/rng.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// The party block of a new game, made from the outcome of character generation, and its tidying
// before the party leaves the ground.
namespace ks1::party {

// Party-block layout (byte offsets).
inline constexpr std::uint16_t kAliveMask = 0x000;
inline constexpr std::uint16_t kOrder = 0x001;
inline constexpr std::uint16_t kSystem = 0x006;
inline constexpr std::uint16_t kObjectBits = 0x008;  // object_bits, then npc_bits, to 0x06B
inline constexpr std::uint16_t kSpawnFlag = 0x080;
inline constexpr std::uint16_t kAirCounter = 0x082;
inline constexpr std::uint16_t kAtmosphereTimer = 0x083;
inline constexpr std::uint16_t kCredits = 0x088;
inline constexpr std::uint16_t kShipName = 0x08C;
inline constexpr std::uint16_t kStations = 0x0A0;
inline constexpr std::uint16_t kPrograms = 0x0AC;
inline constexpr std::uint16_t kShipModel = 0x0C0;
inline constexpr std::uint16_t kShipFlags = 0x0C1;
inline constexpr std::uint16_t kGunBays = 0x0C8;
inline constexpr std::uint16_t kFuel = 0x0FC;
inline constexpr std::uint16_t kMembers = 0x102;  // member m at kMembers + 256 m
inline constexpr std::uint16_t kMemberBytes = 0x100;
inline constexpr std::uint16_t kObjects = 0xA82;  // active-object slot n at kObjects + 5 n
inline constexpr std::uint16_t kObjectSlots = 256;
inline constexpr std::uint8_t kFreeObject = 255;

// Member-record fields.
inline constexpr std::uint16_t kHits = 0x25;
inline constexpr std::uint16_t kOxygen = 0x26;
inline constexpr std::uint16_t kFlags = 0x28;
inline constexpr std::uint16_t kStateC9 = 0xC9;
inline constexpr std::uint16_t kItemSlots = 0xCC;  // 19 words
inline constexpr std::uint16_t kItemSlotCount = 19;
inline constexpr std::uint16_t kActorWord = 0xF2;
inline constexpr std::uint16_t kArmorWord = 0xF4;
inline constexpr std::uint16_t kWeaponWord = 0xF6;
inline constexpr std::uint16_t kSecondHandWord = 0xF8;
inline constexpr std::uint8_t kAbsentFlag = 0x02;  // flags: no longer one of the party

// One generated character: byte 0 is 1 when the slot holds a character, then its 256-byte record.
inline constexpr std::size_t kGeneratedSlotBytes = 257;
// The sound switch crosses a trip to space at this offset of the shared item table.
inline constexpr std::uint16_t kSoundSwitchKeep = 0x1223;
inline constexpr std::uint16_t kSoundSwitch = dseg::kSoundSetting;  // data-segment byte

// A blank party block: 3,974 zero bytes whose 256 active-object slots are free.
Bytes empty_party_block();

// The start block: a copy of `base` (exactly 3,974 bytes, else none) with the generated party
// (consecutive 257-byte slots, at most five read) as its members, their equipment turned into
// active objects, and the start values of the ship and the party. `chargen_ds` is the
// character-generation program's data segment (its item table and the ship name); the
// generator draws for the weapons' counts.
std::optional<Bytes> build_party_block(ByteView base, ByteView generated, ByteView chargen_ds,
                                       engine::rng::EngineRng& rng);

// Before launch: every member breathes again, the objects no member of the party holds are
// freed, and the sound switch is kept in the shared item table.
void reset_for_launch(GroundGame& game);

}  // namespace ks1::party
