#include "engine/present/pic.h"

#include <algorithm>

#include "engine/present/prim.h"
#include "engine/present/textlog.h"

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

namespace engine::pic {

namespace {

bool well_formed(const bin::Pic& pic) {
    return pic.data.size() == std::size_t{pic.height} * pic.width * 4;
}

// One colour index a byte, high nibble first.
Bytes expand(const Bytes& data) {
    Bytes out(data.size() * 2);
    for (std::size_t i = 0; i < data.size(); ++i) {
        out[2 * i] = data[i] >> 4;
        out[2 * i + 1] = data[i] & 15;
    }
    return out;
}

inline void combine(std::uint8_t& dst, std::uint8_t src, std::uint8_t mode) {
    switch (mode) {
        case prim::kAnd:
            dst &= src;
            return;
        case prim::kOr:
            dst |= src;
            return;
        case prim::kXor:
            dst ^= src;
            return;
        default:
            dst = src;
    }
}

}  // namespace

Bytes to_planes(const bin::Pic& pic) {
    if (!well_formed(pic)) return {};
    const std::size_t plane = std::size_t{pic.height} * pic.width;
    Bytes out(4 * plane, 0);
    // Data byte j holds pixels 2j (high nibble) and 2j + 1; plane byte j / 4 gathers pixels
    // 8 (j / 4) .. + 7, so data byte j feeds bits 7 - 2 (j % 4) and 6 - 2 (j % 4).
    for (std::size_t j = 0; j < pic.data.size(); ++j) {
        const std::uint8_t b = pic.data[j];
        const unsigned shift = 6 - 2 * (j % 4);
        for (unsigned p = 0; p < 4; ++p) {
            const unsigned bits = ((b >> (4 + p)) & 1) << 1 | ((b >> p) & 1);
            out[p * plane + j / 4] |= static_cast<std::uint8_t>(bits << shift);
        }
    }
    return out;
}

void write_planes(fb::Framebuffer& screen, ByteView source, std::uint16_t source_stride,
                  std::uint16_t address, std::uint16_t stride, std::uint16_t rows,
                  std::uint16_t bytes, std::uint8_t mode, std::uint8_t plane_mask) {
    if (rows == 0 || bytes == 0) return;
    // Indices wrap at 16 bits, so a source of 64 KiB or more holds every byte a row can read;
    // a shorter one must hold each row whole without wrapping.
    if (source.size() <= 0xFFFF) {
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t start = (r * source_stride) & 0xFFFF;
            if (start + bytes > source.size()) return;
        }
    }
    plane_mask &= 15;
    if (plane_mask != 0 && textlog::enabled_flag())
        for (std::uint32_t r = 0; r < rows; ++r)
            textlog::erase_span(screen, (address + r * stride) & 0xFFFF, bytes);
    std::uint8_t* planes = screen.planes.data();
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint32_t s = r * source_stride, d = address + r * stride;
        for (std::uint32_t k = 0; k < bytes; ++k) {
            const std::uint8_t v = source[(s + k) & 0xFFFF];
            const std::uint32_t at = (d + k) & 0xFFFF;
            for (unsigned p = 0; p < 4; ++p)
                if (plane_mask & (1u << p)) combine(planes[p * fb::kPlaneBytes + at], v, mode);
        }
    }
}

void blit_planes(fb::Framebuffer& screen, const bin::Pic& pic, std::uint16_t address) {
    const Bytes planes = to_planes(pic);
    if (planes.empty()) return;
    const std::size_t plane = planes.size() / 4;
    for (unsigned p = 0; p < 4; ++p)
        write_planes(screen, ByteView(planes).subspan(p * plane, plane), pic.width, address,
                     fb::kRowBytes, pic.height, pic.width, prim::kReplace,
                     static_cast<std::uint8_t>(1u << p));
}

void blit(fb::Framebuffer& screen, std::uint32_t page, const bin::Pic& pic, std::int32_t row,
          std::int32_t x, std::int32_t source_row, std::int32_t source_x, std::int32_t rows,
          std::int32_t columns, bool transparent, std::uint8_t key) {
    if (pic.width == 0 || !well_formed(pic)) return;
    blit_pixels(screen, page, expand(pic.data), std::size_t{pic.width} * 8, row, x, source_row,
                source_x, rows, columns, transparent, key);
}

void blit_pixels(fb::Framebuffer& screen, std::uint32_t page, ByteView pixels, std::size_t step,
                 std::int32_t row, std::int32_t x, std::int32_t source_row, std::int32_t source_x,
                 std::int32_t rows, std::int32_t columns, bool transparent, std::uint8_t key) {
    if (step == 0) return;
    const auto source_rows = static_cast<std::int64_t>(pixels.size() / step);
    const std::int64_t first = std::max<std::int64_t>(0, -std::min<std::int64_t>(x, source_x));
    const std::int64_t last = std::min({std::int64_t{fb::kWidth} - x, std::int64_t{columns},
                                        static_cast<std::int64_t>(step) - source_x});
    if (first >= last) return;
    // The rows i for which both the screen row and the source row exist.
    const std::int64_t i_first =
        std::max<std::int64_t>({0, -std::int64_t{row}, -std::int64_t{source_row}});
    const std::int64_t i_last =
        std::min<std::int64_t>({rows, std::int64_t{fb::kHeight} - row, source_rows - source_row});
    const bool logged = textlog::enabled_flag();
    std::uint8_t* planes = screen.planes.data();
    for (std::int64_t i = i_first; i < i_last; ++i) {
        const std::int64_t dr = row + i;
        const std::uint8_t* src =
            pixels.data() + static_cast<std::size_t>(source_row + i) * step + (source_x + first);
        const std::int64_t n = last - first, x0 = x + first;
        if (logged) {
            if (!transparent) {
                textlog::erase_rect(screen, false, page, dr, x0, 1, n);
            } else {
                for (std::int64_t k = 0; k < n;) {
                    if (src[k] == key) {
                        ++k;
                        continue;
                    }
                    std::int64_t end = k + 1;
                    while (end < n && src[end] != key) ++end;
                    textlog::erase_rect(screen, false, page, dr, x0 + k, 1, end - k);
                    k = end;
                }
            }
        }
        for (std::int64_t k = 0; k < n; ++k) {
            const std::uint8_t v = src[k];
            if (transparent && v == key) continue;
            const std::int64_t px = x0 + k;
            const std::uint32_t at = fb::address(page, dr, px);
            const auto mask = static_cast<std::uint8_t>(0x80 >> (px & 7));
            for (unsigned p = 0; p < 4; ++p) {
                std::uint8_t& b = planes[p * fb::kPlaneBytes + at];
                b = static_cast<std::uint8_t>((v >> p) & 1 ? b | mask : b & ~mask);
            }
        }
    }
}

}  // namespace engine::pic
