#pragma once

// The structural check of TrueType and OpenType data, made before the data reaches FreeType, and
// the two facts read straight from the tables: the family name and the bold flag.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/core/result.h"

namespace app::sfnt {

inline constexpr std::uint64_t kMaxFontBytes = 33554432;
inline constexpr std::uint64_t kMaxCmapCodePoints = 1048576;

// The tables of a font whose directory passed the check, by tag (a tag appears once).
struct Directory {
    std::map<std::uint32_t, engine::ByteView> tables;
    std::optional<engine::ByteView> table(const char (&tag)[5]) const;
};

// The header, directory, maxp, cmap and kern rules. The directory on success, nothing when any
// rule refuses the font.
std::optional<Directory> check(engine::ByteView data);

// The family name from the name table: the first usable record of name id 16, else of name id 1.
std::optional<std::string> family_name(const Directory& tables);

// Bit 5 of fsSelection in an OS/2 table of at least 64 bytes.
bool declares_bold(const Directory& tables);

}  // namespace app::sfnt
