#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/kit/bytes.h"
#include "tests/kit/exe.h"

// CG.DAT for fixtures: the chargen data segment with cells, strings and pointer tables poked
// into it, inside an MZ executable packed by the kit's EXEPACK packer.
namespace kit {

// Where the data segment starts in the load image of the chargen program.
inline constexpr std::size_t kCgSegmentInImage = 0x9240;

class CgDat {
public:
    // A zeroed segment whose 16 palette words keep the default registers.
    CgDat();

    CgDat& byte(std::uint16_t at, std::uint8_t value);
    CgDat& word(std::uint16_t at, std::uint16_t value);
    CgDat& bytes(std::uint16_t at, ByteView value);
    // The text's bytes (one a character, ISO 8859-1) and a zero byte at `at`.
    CgDat& text_at(std::uint16_t at, std::string_view latin1);
    // Places a text in the string area (from DS:E000 up) and returns its offset.
    std::uint16_t add_text(std::string_view latin1);
    // A pointer table at `table`: one word a text, each text placed by add_text.
    CgDat& pointer_table(std::uint16_t table, const std::vector<std::string_view>& texts);
    // The font tables: advances at DS:358E, classes at DS:3CE5 (bit 0 upper case, bit 1
    // lowered).
    CgDat& font_tables(const std::array<std::uint8_t, 256>& advance,
                       const std::array<std::uint8_t, 256>& classes);
    // Skill definition k: name, type and record slot.
    CgDat& skill(std::uint8_t k, std::string_view name, std::uint8_t type, std::uint8_t slot);
    // Item definition i: type and name.
    CgDat& item(std::uint8_t i, std::uint8_t type, std::string_view name);

    // The 65,536 bytes of the segment.
    const Bytes& segment() const { return ds_; }
    // The unpacked program: filler code, then the first `segment_bytes` of the segment.
    MzExe exe(std::size_t segment_bytes = 0x10000) const;
    // The packed file as the game folder holds it.
    Bytes file(std::size_t segment_bytes = 0x10000) const;

private:
    Bytes ds_;
    std::uint16_t next_text_ = 0xE000;
};

}  // namespace kit
