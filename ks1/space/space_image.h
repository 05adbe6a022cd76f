#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "ks1/space/space_assets.h"

// The space image: the 1990 space program's data segment (segment 0x261D) made from S.DAT, and
// the readers every space routine shares. Offsets are 16-bit and wrap: a word at 0xFFFF ends at
// byte 0.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

using engine::Bytes;
using engine::ByteView;

inline constexpr std::size_t kSpaceImageBytes = 0x10000;
inline constexpr std::uint16_t kSpaceSegment = 0x261D;
inline constexpr std::uint16_t kSidePartySegment = 0x9000;  // the party block in far pointers
inline constexpr std::uint16_t kSideSegment = 0x9100;
// The space program's DGROUP starts this far into its load image.
inline constexpr std::uint32_t kSpaceDgroupStart = 0x161D0;
// S.DAT's DGROUP must hold at least this much.
inline constexpr std::size_t kSpaceDgroupLeast = 0x343E;

inline constexpr std::uint16_t kPartyFarPointer = 0x3456;   // far pointer to the party block
inline constexpr std::uint16_t kSpaceSeed = 0x343A;         // u32: the space generator's seed
inline constexpr std::uint16_t kShipRecords = 0x3AB0;       // ten-byte waypoint records
inline constexpr std::uint16_t kTextTable = 0x0CB3;         // nine-byte label entries
inline constexpr std::uint16_t kSpaceMouseRow = 0x485E;     // u16: row of the last mouse event
inline constexpr std::uint16_t kSpaceMouseColumn = 0x4860;  // u16: column of the last mouse event

// The space image from S.DAT, or "S.DAT: ..." when the file is unusable.
engine::Result<Bytes> load_sdat(ByteView s_dat);

struct SpaceImageParts {
    Bytes image;
    Bytes party;
    Bytes side;
};

// The space image with the far pointer 9000:0000 to the party block, which must be exactly
// 3,974 bytes long.
engine::Result<SpaceImageParts> build_space_image(ByteView s_dat, Bytes party, Bytes side);

// Image readers over the 65,536-byte image; an image of another size is a broken invariant.
std::uint8_t image_byte(ByteView image, std::uint16_t offset);
std::uint16_t image_word(ByteView image, std::uint16_t offset);
std::uint32_t image_dword(ByteView image, std::uint16_t offset);
void set_image_byte(Bytes& image, std::uint16_t offset, std::uint8_t value);
void set_image_word(Bytes& image, std::uint16_t offset, std::uint16_t value);
void set_image_dword(Bytes& image, std::uint16_t offset, std::uint32_t value);
// The NUL-terminated text a far pointer cell names when its segment word is 0x261D.
std::optional<Bytes> image_far_string(ByteView image, std::uint16_t cell);
// The code of the first click-map entry from `first` up to `end` that holds the point.
std::optional<std::uint8_t> image_click_map_hit(ByteView image, std::uint16_t base,
                                                std::uint32_t first, std::uint32_t end,
                                                std::int16_t a, std::int16_t b);

std::uint8_t space_peek_byte(const SpaceGame& game, std::uint16_t offset);
void space_poke_byte(SpaceGame& game, std::uint16_t offset, std::uint8_t value);
std::uint16_t space_peek_word(const SpaceGame& game, std::uint16_t offset);
void space_poke_word(SpaceGame& game, std::uint16_t offset, std::uint16_t value);
std::uint32_t space_peek_dword(const SpaceGame& game, std::uint16_t offset);
void space_poke_dword(SpaceGame& game, std::uint16_t offset, std::uint32_t value);
// Element i of the word array at base: the word at base + 2i.
std::uint16_t space_word_element(const SpaceGame& game, std::uint16_t base, std::uint16_t index);
void space_set_word_element(SpaceGame& game, std::uint16_t base, std::uint16_t index,
                            std::uint16_t value);
// The word at byte b of waypoint record a.
std::uint16_t space_ship_word(const SpaceGame& game, std::uint16_t record, std::uint16_t byte);
void space_set_ship_word(SpaceGame& game, std::uint16_t record, std::uint16_t byte,
                         std::uint16_t value);
std::optional<Bytes> space_far_string(const SpaceGame& game, std::uint16_t cell);

// Each offset with the word there.
std::array<std::pair<std::uint16_t, std::uint16_t>, 5> space_read_cells(
    const SpaceGame& game, const std::array<std::uint16_t, 5>& offsets);
// Four offsets packed in one 64-bit value, lowest first.
std::array<std::pair<std::uint16_t, std::uint16_t>, 4> space_read_cells_packed(
    const SpaceGame& game, std::uint64_t offsets);
// Six words of a ground image; a byte beyond it reads 0.
std::array<std::uint16_t, 6> read_ground_words(ByteView ground,
                                               const std::array<std::uint16_t, 6>& offsets);
// Records first..end of eight bytes at base, each as one little-endian 64-bit value.
std::vector<std::uint64_t> space_read_records8(const SpaceGame& game, std::uint16_t base,
                                               std::uint16_t first, std::uint16_t end);

// Entries first..end of the text table at DS:0x0CB3 as labels: row, column, the far string
// of the entry's pointer, colour.
std::vector<SpaceLabel> space_read_text_table(const SpaceGame& game, std::uint16_t first,
                                              std::uint16_t end);

std::optional<std::uint8_t> click_map_hit(const SpaceGame& game, std::uint16_t base,
                                          std::uint32_t first, std::uint32_t end, std::int16_t a,
                                          std::int16_t b);

// One step of the space generator: seed = seed x 22,695,477 + 1, bits 16..30 of the new seed.
std::uint16_t space_rand_next(SpaceGame& game);

// A party-block byte of the copy: 0 past its end.
std::uint8_t party_byte(const SpaceGame& game, std::size_t index);
// Writes a party-block byte of the copy; dropped past its end.
void set_party_byte(SpaceGame& game, std::size_t index, std::uint8_t value);

}  // namespace ks1::state
