#include "engine/present/pic.h"

#include <algorithm>

namespace engine::bin {

Decoded<Unpacked> unpack_packbits(ByteView packed, std::size_t expected) {
    Unpacked out;
    // A command expands at most 64-fold, so the input bounds what is worth reserving.
    out.bytes.reserve(std::min(expected, packed.size() * 64));
    std::size_t i = 0;
    while (out.bytes.size() < expected) {
        if (i >= packed.size()) return fail(Short{i, 1, 0});
        const std::uint8_t c = packed[i];
        const std::size_t left = packed.size() - i - 1;
        if (c <= 127) {
            const std::size_t n = std::size_t{c} + 1;
            if (left < n) return fail(Short{i + 1, n, left});
            out.bytes.insert(out.bytes.end(), packed.begin() + static_cast<std::ptrdiff_t>(i + 1),
                             packed.begin() + static_cast<std::ptrdiff_t>(i + 1 + n));
            i += n + 1;
        } else if (c == 128) {
            i += 1;
        } else {
            if (left < 1) return fail(Short{i + 1, 1, 0});
            out.bytes.insert(out.bytes.end(), 257 - std::size_t{c}, packed[i + 1]);
            i += 2;
        }
    }
    if (out.bytes.size() > expected)
        return fail(Value{"packbits length", static_cast<std::int64_t>(out.bytes.size()),
                          static_cast<std::int64_t>(expected)});
    out.consumed = i;
    return out;
}

Decoded<Pic> unpack_pic(ByteView bytes) {
    ByteReader r(bytes);
    Pic pic;
    auto height = read_u16(r);
    if (!height) return fail(height.error());
    auto width = read_u16(r);
    if (!width) return fail(width.error());
    auto palette = read_array<16>(r);
    if (!palette) return fail(palette.error());
    auto unpacked_length = read_u16(r);
    if (!unpacked_length) return fail(unpacked_length.error());
    auto packed_length = read_u16(r);
    if (!packed_length) return fail(packed_length.error());

    const std::uint64_t want = std::uint64_t{*height} * *width * 4;
    if (want != *unpacked_length)
        return fail(
            Value{"pic unpacked length", *unpacked_length, static_cast<std::int64_t>(want)});
    auto body = read_slice(r, *packed_length);
    if (!body) return fail(body.error());
    auto unpacked = unpack_packbits(*body, *unpacked_length);
    if (!unpacked) return fail(unpacked.error());
    if (unpacked->consumed < *packed_length)
        return fail(Value{"pic packed length", static_cast<std::int64_t>(unpacked->consumed),
                          *packed_length});

    pic.data = std::move(unpacked->bytes);
    const ByteView tail = bytes.subspan(r.position());
    pic.tail.assign(tail.begin(), tail.end());
    pic.palette = *palette;
    pic.height = *height;
    pic.width = *width;
    return pic;
}

Decoded<std::vector<Pic>> unpack_all(std::span<const ByteView> entries) {
    std::vector<Pic> out;
    out.reserve(entries.size());
    for (ByteView entry : entries) {
        auto pic = unpack_pic(entry);
        if (!pic) return fail(pic.error());
        out.push_back(std::move(*pic));
    }
    return out;
}

}  // namespace engine::bin
