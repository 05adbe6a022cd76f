#include "engine/present/ly.h"

namespace engine::ly {

namespace {

constexpr std::size_t kPrimitiveBytes = 10;

std::int16_t signed16(std::uint16_t v) {
    return static_cast<std::int16_t>(v);
}

// One exact 10-byte record: op, argument, then the four coordinates.
bin::Decoded<Primitive> read_primitive(bin::ByteReader& r) {
    auto head = bin::read_array<2>(r);
    if (!head) return bin::fail(head.error());
    std::uint16_t coords[4];
    for (auto& c : coords) {
        auto v = bin::read_u16(r);
        if (!v) return bin::fail(v.error());
        c = *v;
    }
    return Primitive{signed16(coords[0]), signed16(coords[1]), signed16(coords[2]),
                     signed16(coords[3]), (*head)[0],          (*head)[1]};
}

}  // namespace

bin::Decoded<Drawing> read_drawing(bin::ByteReader& r) {
    auto count = bin::read_u8(r);
    if (!count) return bin::fail(count.error());
    return bin::read_records(r, *count, kPrimitiveBytes, read_primitive);
}

bin::Decoded<Drawings> parse(ByteView file) {
    return bin::parse_exact(file, [](bin::ByteReader& r) -> bin::Decoded<Drawings> {
        auto count = bin::read_u8(r);
        if (!count) return bin::fail(count.error());
        return bin::collect<Drawing>(*count, [&] { return read_drawing(r); });
    });
}

}  // namespace engine::ly
