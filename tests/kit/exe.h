#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/kit/bytes.h"

// DOS executables for fixtures: plain MZ files and EXEPACK-packed ones.
namespace kit {

struct Relocation {
    std::uint16_t offset = 0;
    std::uint16_t segment = 0;
    bool operator==(const Relocation&) const = default;
};

struct MzExe {
    std::uint16_t min_extra = 0;
    std::uint16_t max_extra = 0xFFFF;
    std::uint16_t ss = 0, sp = 0, ip = 0, cs = 0;
    std::vector<Relocation> relocations;
    Bytes image;  // the load image
};

// A standard MZ file: 28 header bytes, the relocation table at 0x1C, zeros up to a whole
// paragraph, then the image. Checksum and overlay number are 0.
Bytes build_mz(const MzExe& exe);

// The pieces of an EXEPACK-packed file, for fixtures that need a malformed one.
struct PackedParts {
    std::uint16_t min_extra = 0;
    std::uint16_t ip = 0, cs = 0, sp = 0, ss = 0;  // the real entry point and stack
    std::uint16_t dest_paragraphs = 0;             // unpacked image size / 16
    bool long_header = false;  // 18-byte EXEPACK header (with the skip word) instead of 16
    Bytes packed;              // the packed area; padded with 0xFF to whole paragraphs
    // Relocation offsets of each 64 KiB frame of the image.
    std::array<std::vector<std::uint16_t>, 16> groups;
};

// Load module: packed area, EXEPACK header, a few stub bytes, "Packed file is corrupt", the
// relocation groups; behind an MZ header whose CS and IP point at the EXEPACK header.
Bytes assemble(const PackedParts& parts);

// Packed commands, appended in file order: the unpacker reads them from the end backwards, so
// the command written last covers the top of the image.
void put_fill(ByteWriter& w, std::uint8_t value, std::uint16_t count, bool last);
void put_copy(ByteWriter& w, ByteView literal, bool last);

struct PackOptions {
    bool long_header = false;
    // Image bytes left stored as they are at the start of the packed area, below the commands.
    std::size_t raw_prefix = 0;
};

// Packs `exe` (image padded with zeros to whole paragraphs): runs of equal bytes become fills,
// the rest copies. Relocations are regrouped by 64 KiB frame, so they unpack as
// (linear & 0xFFFF, frame * 0x1000) in frame order. Throws std::invalid_argument when the image
// does not pack into its own size or a relocation lies beyond 1 MiB.
PackedParts pack_parts(const MzExe& exe, const PackOptions& options = {});
Bytes pack(const MzExe& exe, const PackOptions& options = {});

}  // namespace kit
