#pragma once

#include <cstdint>
#include <string_view>

#include "ks1/ground/boot.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// Picture descriptors of the 1990 ground program, the two tileset pages, the slots of the level
// pictures of C.DAT and the shop and conversation portraits. The pixels are drawn by the
// Painter; the image keeps the descriptors and palette bytes.
namespace ks1::boot {

inline constexpr std::uint16_t kPictureColours = 0x524E;  // 16 bytes of the picture loaded last
inline constexpr std::uint16_t kTilesetDescriptor = 0x63FB;
inline constexpr std::uint16_t kTilesetSlots = 0x6F98;  // two 13-byte names
inline constexpr std::uint16_t kTilesetName = dseg::kMapLetter;
inline constexpr std::uint16_t kTilesetPage = 0x6B5F;    // far pointer
inline constexpr std::uint16_t kLevelSlots = 0x6298;     // 24-byte descriptors of slots 0..6
inline constexpr std::uint16_t kSlotOfPicture = 0x6FC6;  // byte per level picture 0..9
inline constexpr std::uint16_t kPictureOfSlot = 0x4CDE;  // byte per slot; 0x14 none
inline constexpr std::uint16_t kLevelPictureRead = 0x4CE5;
inline constexpr std::uint16_t kLastLevelPicture = 0x4D8A;

// Reads picture n of a file (a ".DAT" name is a container) and writes its palette bytes and the
// descriptor at `cell`; with `size_copy` also +0Ch/+0Eh. False when the file is missing, damaged
// or has no picture n; nothing is written then.
bool select_tileset(GroundGame& game, std::string_view file, std::uint32_t n, std::uint16_t cell,
                    bool size_copy);
// Makes the named X.DAT tileset (at most 12 bytes, up to its first zero) current, loading it into
// one of the two tileset pages when neither holds it.
void choose_tileset(GroundGame& game, ByteView name);

}  // namespace ks1::boot

namespace ks1::render {

// Y.DAT background b and, for n outside 0 and 25..53, Z.DAT portrait n - 1 over it.
void shop_portrait(GroundGame& game, std::uint16_t n, std::uint16_t b);
// C.DAT portrait n in the top-right box.
void draw_npc_portrait(GroundGame& game, std::uint16_t n);

}  // namespace ks1::render
