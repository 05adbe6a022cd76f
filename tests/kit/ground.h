#pragma once

#include <cstdint>
#include <vector>

#include "tests/kit/bytes.h"
#include "tests/kit/exe.h"

// Fixtures of the ground stage: its data-segment image, its party block and its program file.
namespace kit {

// A data-segment image: 65,536 zero bytes with the cells a test names poked in. Positions wrap
// at 16 bits as they do in the image.
class DsImage {
public:
    DsImage() : bytes_(0x10000, 0) {}

    DsImage& byte(std::uint16_t at, std::uint8_t v);
    DsImage& word(std::uint16_t at, std::uint16_t v);
    DsImage& dword(std::uint16_t at, std::uint32_t v);
    // The offset word, then the segment word.
    DsImage& far_ptr(std::uint16_t at, std::uint16_t offset, std::uint16_t segment);
    DsImage& bytes(std::uint16_t at, ByteView v);

    const Bytes& image() const { return bytes_; }

private:
    Bytes bytes_;
};

// A party block of 3,974 zero bytes: five member records of 256 bytes from 0x102, and an
// active-object table of 256 five-byte slots from 0xA82.
class PartyBlockBuilder {
public:
    static constexpr std::size_t kBytes = 3974;
    static constexpr std::size_t kMembers = 0x102;
    static constexpr std::size_t kObjects = 0xA82;

    PartyBlockBuilder() : bytes_(kBytes, 0) {}

    PartyBlockBuilder& byte(std::size_t at, std::uint8_t v);
    PartyBlockBuilder& word(std::size_t at, std::uint16_t v);
    PartyBlockBuilder& member_byte(unsigned member, std::size_t field, std::uint8_t v);
    PartyBlockBuilder& object(unsigned slot, const std::array<std::uint8_t, 5>& v);
    // Slot word s (0..22) of a member's inventory, at 462 + 256 member + 2 s.
    PartyBlockBuilder& slot(unsigned member, unsigned s, std::uint16_t w);
    // Item instance n (1..256): definition, the number shown beside a weapon, shots loaded.
    PartyBlockBuilder& instance(unsigned n, std::uint8_t definition, std::uint8_t number = 0,
                                std::uint8_t loaded = 0);

    const Bytes& block() const { return bytes_; }

private:
    Bytes bytes_;
};

// The ground program as T.DAT holds it: an EXEPACK-packed executable whose load image holds
// `ds` 0x20620 bytes in (where the loader's data segment 0x3062 begins), with the relocations
// given (offset and segment relative to the load image).
Bytes t_dat(ByteView ds, const std::vector<Relocation>& relocations = {});

}  // namespace kit
