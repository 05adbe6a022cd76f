#pragma once

#include <cstddef>
#include <optional>

#include "engine/core/result.h"
#include "engine/data/bin.h"

// The 1990 programs are DOS executables packed with the EXEPACK scheme. Unpacking rebuilds an
// ordinary MZ executable: a 28-byte header, the relocation table and the unpacked load image.
namespace engine::exepack {

struct Unpacked {
    Bytes exe;                    // the rebuilt executable
    std::size_t relocations = 0;  // entries in its relocation table
    // The lowest image offset the commands wrote; below it the image holds the packed bytes as
    // they were stored.
    std::size_t lowest_write = 0;
};

// Never reads outside `file`, whatever its counts and offsets say.
bin::Decoded<Unpacked> unpack(ByteView file);

// The size in bytes of an MZ executable's header: the paragraph count in bytes 8 and 9, times 16.
// None for a file too short to hold the count.
inline std::optional<std::size_t> mz_header_bytes(ByteView exe) {
    if (exe.size() < 10) return std::nullopt;
    return (std::size_t{exe[8]} | std::size_t{exe[9]} << 8) * 16;
}

}  // namespace engine::exepack
