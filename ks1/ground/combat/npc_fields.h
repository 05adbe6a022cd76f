#pragma once

#include <cstdint>

#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

// The NPC records of the image as the NPC turns read and write them: NPC n's 46-byte record at
// DS 0x63F4 + 46 n.
namespace ks1::npc_turn::fields {

inline constexpr std::uint16_t kRecords = dseg::kNpcRecordsFrom1;
inline constexpr std::uint16_t kRecordBytes = 46;
inline constexpr std::uint16_t kLevel = 2;
inline constexpr std::uint16_t kHomeRow = 3;  // 16-bit, half cells
inline constexpr std::uint16_t kHomeCol = 5;
inline constexpr std::uint16_t kType = 7;       // bits 0-2 movement kind, 3-7 leash radius
inline constexpr std::uint16_t kAttitude = 13;  // bits 0-1: 0 hostile, 1 police, 2 neutral
inline constexpr std::uint16_t kAmmo = 30;      // rounds carried
inline constexpr std::uint16_t kWeapon = 31;
inline constexpr std::uint16_t kRow = 32;  // 16-bit, half cells
inline constexpr std::uint16_t kCol = 34;
inline constexpr std::uint16_t kFacing = 36;
inline constexpr std::uint16_t kSteps = 37;
inline constexpr std::uint16_t kTurn = 39;       // signed byte
inline constexpr std::uint16_t kAnimation = 40;  // signed byte, negative: standing still

// Data-segment cells the turns read.
inline constexpr std::uint16_t kCurrentLevel = dseg::kLevel;
inline constexpr std::uint16_t kMonsterCount = dseg::kNpcCount;
inline constexpr std::uint16_t kViewRebuild = dseg::kViewRebuild;  // word: 0xFFFF rebuilds the view

inline std::uint16_t record(std::uint8_t n) {
    return static_cast<std::uint16_t>(kRecords + kRecordBytes * n);
}
inline std::uint32_t get(const GroundGame& game, std::uint8_t n, std::uint16_t field,
                         unsigned width = 1) {
    return state::peek_ds(game, static_cast<std::uint16_t>(record(n) + field), width);
}
inline void put(GroundGame& game, std::uint8_t n, std::uint16_t field, std::uint32_t value,
                unsigned width = 1) {
    state::poke(game, kDataSegment, static_cast<std::uint16_t>(record(n) + field), value, width);
}

}  // namespace ks1::npc_turn::fields
