#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/core/result.h"
#include "ks1/save/state.h"

// The .kssav file: a header, tagged sections and an end record with an FNV-1a 64 checksum of
// everything before it.
namespace ks1::save {

inline constexpr std::array<std::uint8_t, 8> kMagic = {'K', 'S', '1', 'S', 'A', 'V', 'E', 0};
inline constexpr std::uint16_t kFormatVersion = 1;
inline constexpr std::size_t kMaxLabelBytes = 255;
// Larger inputs are refused before anything is read.
inline constexpr std::size_t kMaxSaveBytes = 16u << 20;
inline constexpr std::size_t kMaxSegments = 256;
inline constexpr std::size_t kLoopBytes = 33;

// The file's bytes; never fails.
Bytes encode(const SaveState& state);

// The file's bytes before its end record, with room for it: `encode` is these followed by
// append_end of their FNV-1a 64 checksum.
Bytes encode_body(const SaveState& state);
inline constexpr std::size_t kEndRecordBytes = 12;
// Appends the end record: "END " and the checksum, little-endian.
void append_end(Bytes& body, std::uint64_t checksum);
// The state, or a complete message beginning "save: " (or "play: " from the typed sections).
engine::Result<SaveState> decode(ByteView bytes);

// The LOOP payload: the three flag-sized fields first, then the ticks and npc_moved.
Bytes encode_loop_section(const LoopState& loop);
engine::Result<LoopState> decode_loop_section(ByteView payload);

// "save: " + the size + " bytes exceeds the 16 MiB limit", behind `prefix`.
std::string size_limit_text(std::string_view prefix, std::uint64_t size);

}  // namespace ks1::save
