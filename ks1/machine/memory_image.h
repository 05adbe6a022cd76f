#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>

#include "engine/core/result.h"

namespace ks1 {

using engine::Bytes;
using engine::ByteView;

// The 1990 ground program's data segment: 65,536 bytes, addressed as segment 0x3062.
using Ds = std::array<std::uint8_t, 0x10000>;
// Every other segment the game addresses, in ascending segment number (the save file keeps that
// order).
using Segments = std::map<std::uint16_t, Bytes>;

// The loader placed the program at segment 0x1000; its data segment lies 0x2062 paragraphs into
// the load image.
inline constexpr std::uint16_t kLoadSegment = 0x1000;
inline constexpr std::uint32_t kDataSegmentStart = 0x20620;
inline constexpr std::uint16_t kDataSegment = 0x3062;
// The BIOS data area; 0040:006C..006F is the tick doubleword.
inline constexpr std::uint16_t kBiosSegment = 0x0040;
inline constexpr std::uint16_t kBiosTicks = 0x006C;
// Video memory: never part of the image unless a routine installs such a segment.
inline constexpr std::uint16_t kVideoSegment = 0xA000;
// The party block and the far pointer that reaches it.
inline constexpr std::uint16_t kPartySegment = 0x9000;
inline constexpr std::size_t kPartyBlockBytes = 3974;
inline constexpr std::uint16_t kPartyPointer = 0x6D65;  // offset word, then the segment word
inline constexpr std::uint16_t kRngStateCell = 0x5C20;  // u32: the 1990 generator's state

// The memory image of a ground game.
struct GroundMemory {
    Ds ds{};
    Segments segments;
    std::uint32_t bios_ticks = 0;  // 0040:006C..006F, little-endian

    // Up to four bytes of a segment other than the data segment, little-endian, positions
    // wrapping at 16 bits: 0 for a segment that is not in the image or a position past its
    // buffer. One lookup in the segment map.
    std::uint32_t read_other(std::uint16_t segment, std::uint16_t offset, unsigned width) const;
    // Stores bytes at offset, offset + 1, ... (wrapping at 16 bits); what has no place in the
    // image is dropped.
    void store(std::uint16_t segment, std::uint16_t offset, ByteView bytes);
};

namespace state {

// A data segment from bytes of any length: zero-filled or cut to 65,536 bytes.
Ds make_ds(ByteView bytes);

// Why a data segment could not be cut out of a packed program.
struct SegmentCutError {
    enum class Kind : std::uint8_t { Unpack, ShortHeader, ShortSegment, ShortRelocation };
    Kind kind = Kind::Unpack;
    std::string unpack_message;  // the unpacker's text, for Unpack
};

// The data segment of a packed 1990 program that starts `start` bytes into its load image: the
// unpacked file from there on, zero-filled or cut to 65,536 bytes, with 0x1000 added to every
// relocated word inside it. The file must hold at least `least` bytes from the segment's start.
std::expected<Ds, SegmentCutError> cut_data_segment(ByteView packed, std::uint32_t start,
                                                    std::size_t least);

// The data segment cut out of T.DAT with its relocations applied, or none when T.DAT does not
// unpack or is too short for it.
std::optional<Ds> data_segment_from_exe(ByteView t_dat);

}  // namespace state
}  // namespace ks1
