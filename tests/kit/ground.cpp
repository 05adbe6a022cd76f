/*
 * Builds the ground stage's binary inputs by poking values into zeroed images. The setters return
 * the builder, so calls can be chained, and a later write to the same cell wins. The data-segment
 * image wraps its positions at 16 bits, while the party block throws when a byte, member or slot
 * is out of range.
 */
#include "tests/kit/ground.h"

#include <stdexcept>

namespace kit {

namespace {

constexpr std::size_t kDataSegmentStart = 0x20620;

}  // namespace

DsImage& DsImage::byte(std::uint16_t at, std::uint8_t v) {
    bytes_[at] = v;
    return *this;
}

// Low byte first. A word at 0xFFFF puts its high byte at 0.
DsImage& DsImage::word(std::uint16_t at, std::uint16_t v) {
    byte(at, static_cast<std::uint8_t>(v));
    return byte(static_cast<std::uint16_t>(at + 1), static_cast<std::uint8_t>(v >> 8));
}

DsImage& DsImage::dword(std::uint16_t at, std::uint32_t v) {
    word(at, static_cast<std::uint16_t>(v));
    return word(static_cast<std::uint16_t>(at + 2), static_cast<std::uint16_t>(v >> 16));
}

DsImage& DsImage::far_ptr(std::uint16_t at, std::uint16_t offset, std::uint16_t segment) {
    word(at, offset);
    return word(static_cast<std::uint16_t>(at + 2), segment);
}

DsImage& DsImage::bytes(std::uint16_t at, ByteView v) {
    for (std::size_t i = 0; i < v.size(); ++i) byte(static_cast<std::uint16_t>(at + i), v[i]);
    return *this;
}

PartyBlockBuilder& PartyBlockBuilder::byte(std::size_t at, std::uint8_t v) {
    if (at >= bytes_.size()) throw std::out_of_range("kit: party block byte past the end");
    bytes_[at] = v;
    return *this;
}

PartyBlockBuilder& PartyBlockBuilder::word(std::size_t at, std::uint16_t v) {
    poke_u16(bytes_, at, v);
    return *this;
}

PartyBlockBuilder& PartyBlockBuilder::member_byte(unsigned member, std::size_t field,
                                                  std::uint8_t v) {
    // The field limit keeps a write inside the member's own record: member 1, field 35 is byte 258
    // + 256 + 35 = 549.
    if (member >= 5 || field >= 256) throw std::out_of_range("kit: no such member field");
    return byte(kMembers + 256 * member + field, v);
}

PartyBlockBuilder& PartyBlockBuilder::object(unsigned slot, const std::array<std::uint8_t, 5>& v) {
    if (slot >= 256) throw std::out_of_range("kit: no such object slot");
    for (std::size_t i = 0; i < v.size(); ++i) byte(kObjects + 5 * slot + i, v[i]);
    return *this;
}

PartyBlockBuilder& PartyBlockBuilder::slot(unsigned member, unsigned s, std::uint16_t w) {
    if (member >= 5 || s >= 23) throw std::out_of_range("kit: no such inventory slot");
    // 462 is kMembers + 204, so the slots start at field 204 of the record and the last one, 22,
    // ends at field 249.
    return word(462 + 256 * member + 2 * s, w);
}

PartyBlockBuilder& PartyBlockBuilder::instance(unsigned n, std::uint8_t definition,
                                               std::uint8_t number, std::uint8_t loaded) {
    if (n == 0) throw std::out_of_range("kit: item instances start at 1");
    // Instances count from 1 and slots from 0, so instance 256 is slot 255; object() rejects
    // anything higher.
    return object(n - 1, {definition, number, loaded, 0, 0});
}

Bytes t_dat(ByteView ds, const std::vector<Relocation>& relocations) {
    MzExe exe;
    exe.relocations = relocations;
    // The zeros in front make `ds` begin exactly at the data segment's place in the load image.
    exe.image.assign(kDataSegmentStart, 0);
    exe.image.insert(exe.image.end(), ds.begin(), ds.end());
    return pack(exe);
}

}  // namespace kit
