#include "engine/present/pic.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/present/prim.h"
#include "engine/present/textlog.h"
#include "engine/present/textlog_fills.h"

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

// Plane p's two bits of a data byte (high nibble first) in byte lane p of a word.
constexpr std::array<std::uint32_t, 256> kPlaneBits = [] {
    std::array<std::uint32_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        for (unsigned p = 0; p < 4; ++p)
            t[b] |= (((b >> (4 + p)) & 1u) << 1 | ((b >> p) & 1u)) << (8 * p);
    return t;
}();

// Bit p of a colour index as bit 0 of byte lane p.
constexpr std::array<std::uint32_t, 16> kLanes = [] {
    std::array<std::uint32_t, 16> t{};
    for (unsigned v = 0; v < 16; ++v)
        for (unsigned p = 0; p < 4; ++p) t[v] |= ((v >> p) & 1u) << (8 * p);
    return t;
}();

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
    Bytes out(4 * plane);
    // Four data bytes are the eight pixels of one plane byte, the first in bits 7 and 6.
    for (std::size_t g = 0; g < plane; ++g) {
        const std::uint8_t* d = pic.data.data() + 4 * g;
        const std::uint32_t v = kPlaneBits[d[0]] << 6 | kPlaneBits[d[1]] << 4 |
                                kPlaneBits[d[2]] << 2 | kPlaneBits[d[3]];
        for (unsigned p = 0; p < 4; ++p)
            out[p * plane + g] = static_cast<std::uint8_t>(v >> (8 * p));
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
    // Each destination byte depends only on its source byte, so the planes can be taken one
    // after the other; rows that wrap neither index go whole.
    for (unsigned p = 0; p < 4; ++p) {
        if (!(plane_mask & (1u << p))) continue;
        std::uint8_t* plane = screen.planes.raw() + p * fb::kPlaneBytes;
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t s = (r * source_stride) & 0xFFFF,
                                d = (address + r * stride) & 0xFFFF;
            screen.planes.touch(d, bytes);
            if (s + bytes <= source.size() && s + bytes <= 0x10000 && d + bytes <= 0x10000) {
                const std::uint8_t* from = source.data() + s;
                std::uint8_t* to = plane + d;
                if (mode != prim::kAnd && mode != prim::kOr && mode != prim::kXor) {
                    std::memmove(to, from, bytes);
                } else {
                    for (std::uint32_t k = 0; k < bytes; ++k) combine(to[k], from[k], mode);
                }
                continue;
            }
            for (std::uint32_t k = 0; k < bytes; ++k)
                combine(plane[(d + k) & 0xFFFF], source[(s + k) & 0xFFFF], mode);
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

namespace {

// The part of a blit that lands on the screen: columns [first, last) and rows [i_first, i_last)
// of the rectangle, where both the screen pixel and the source pixel exist.
struct Clip {
    std::int64_t first = 0, last = 0, i_first = 0, i_last = 0;
    bool empty() const { return first >= last || i_first >= i_last; }
};

Clip clip(std::size_t step, std::int64_t source_rows, std::int32_t row, std::int32_t x,
          std::int32_t source_row, std::int32_t source_x, std::int32_t rows, std::int32_t columns) {
    Clip c;
    c.first = std::max<std::int64_t>(0, -std::min<std::int64_t>(x, source_x));
    c.last = std::min({std::int64_t{fb::kWidth} - x, std::int64_t{columns},
                       static_cast<std::int64_t>(step) - source_x});
    c.i_first = std::max<std::int64_t>({0, -std::int64_t{row}, -std::int64_t{source_row}});
    c.i_last =
        std::min<std::int64_t>({rows, std::int64_t{fb::kHeight} - row, source_rows - source_row});
    return c;
}

// The text log forgets the text under one row of a blit: all of it, or with `transparent` the
// runs of pixels other than `key`; `pixel(k)` is the k-th source pixel of the row.
template <typename Pixel>
void erase_under_row(fb::Framebuffer& screen, std::uint32_t page, std::int64_t dr, std::int64_t x0,
                     std::int64_t n, bool transparent, std::uint8_t key, Pixel pixel) {
    if (!transparent) {
        textlog::erase_rect(screen, false, page, dr, x0, 1, n);
        return;
    }
    for (std::int64_t k = 0; k < n;) {
        if (pixel(k) == key) {
            ++k;
            continue;
        }
        std::int64_t end = k + 1;
        while (end < n && pixel(end) != key) ++end;
        textlog::erase_rect(screen, false, page, dr, x0 + k, 1, end - k);
        k = end;
    }
}

// Bit 1 set when the high nibble of a data byte is not `key`, bit 0 for the low nibble.
std::array<std::uint8_t, 256> opaque_nibbles(std::uint8_t key) {
    std::array<std::uint8_t, 256> t{};
    for (unsigned b = 0; b < 256; ++b)
        t[b] = static_cast<std::uint8_t>(((b >> 4) != key ? 2 : 0) | ((b & 15u) != key ? 1 : 0));
    return t;
}

#if defined(__SSE2__)
// Four source groups (16 data bytes, 32 pixels) onto four bytes of each plane from `to` on,
// leaving out pixels of colour `key` when `transparent` is set.
template <bool transparent>
inline void four_groups(std::uint8_t* to, const std::uint8_t* d, std::uint8_t key) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i lo = _mm_and_si128(x, nibble);
    const __m128i hi = _mm_and_si128(_mm_srli_epi16(x, 4), nibble);
    // One pixel a byte, each group's eight in reverse order: a byte's bit moved to its top is
    // then picked up by the byte mask in plane-bit order (the leftmost pixel in bit 7).
    __m128i a = _mm_unpacklo_epi8(lo, hi), b = _mm_unpackhi_epi8(lo, hi);
    a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0x1B), 0x1B);
    b = _mm_shufflehi_epi16(_mm_shufflelo_epi16(b, 0x1B), 0x1B);
    auto bits = [](__m128i u, __m128i v) {
        return static_cast<std::uint32_t>(_mm_movemask_epi8(u)) |
               static_cast<std::uint32_t>(_mm_movemask_epi8(v)) << 16;
    };
    // The four plane bytes in address order are the word's bytes, low first.
    [[maybe_unused]] std::uint32_t keep = 0;  // the bits of key pixels, which stay
    if constexpr (transparent) {
        const __m128i k = _mm_set1_epi8(static_cast<char>(key));
        keep = bits(_mm_cmpeq_epi8(a, k), _mm_cmpeq_epi8(b, k));
    }
    auto put = [&](std::uint8_t* at, std::uint32_t word) {
        if constexpr (transparent) {
            std::uint32_t old;
            std::memcpy(&old, at, 4);
            if constexpr (std::endian::native != std::endian::little) old = __builtin_bswap32(old);
            word = (old & keep) | (word & ~keep);
        }
        if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap32(word);
        std::memcpy(at, &word, 4);
    };
    put(to, bits(_mm_slli_epi16(a, 7), _mm_slli_epi16(b, 7)));
    put(to + fb::kPlaneBytes, bits(_mm_slli_epi16(a, 6), _mm_slli_epi16(b, 6)));
    put(to + 2 * fb::kPlaneBytes, bits(_mm_slli_epi16(a, 5), _mm_slli_epi16(b, 5)));
    put(to + 3 * fb::kPlaneBytes, bits(_mm_slli_epi16(a, 4), _mm_slli_epi16(b, 4)));
}
#endif

}  // namespace

void blit(fb::Framebuffer& screen, std::uint32_t page, const bin::Pic& pic, std::int32_t row,
          std::int32_t x, std::int32_t source_row, std::int32_t source_x, std::int32_t rows,
          std::int32_t columns, bool transparent, std::uint8_t key) {
    if (pic.width == 0 || !well_formed(pic)) return;
    const std::size_t step = std::size_t{pic.width} * 8;
    const Clip c = clip(step, pic.height, row, x, source_row, source_x, rows, columns);
    if (c.empty()) return;
    // Where a source group of eight pixels (four data bytes) falls on one plane byte, each plane
    // byte is made from its group through the plane-bit table; other phases go pixel by pixel.
    if (((x + c.first) & 7) != ((source_x + c.first) & 7)) {
        blit_pixels(screen, page, expand(pic.data), step, row, x, source_row, source_x, rows,
                    columns, transparent, key);
        return;
    }
    const std::array<std::uint8_t, 256> opaque =
        transparent ? opaque_nibbles(key) : std::array<std::uint8_t, 256>{};
    const std::int64_t n = c.last - c.first, x0 = x + c.first, end = x0 + n;
    const bool logged =
        textlog::enabled_flag() &&
        textlog::erase_meets_text(screen, page, row + c.i_first, x0, c.i_last - c.i_first, n);
    const std::size_t row_bytes = std::size_t{pic.width} * 4;
    std::uint8_t* planes = screen.planes.raw();
    for (std::int64_t i = c.i_first; i < c.i_last; ++i) {
        const std::int64_t dr = row + i;
        screen.planes.touch(fb::address(page, dr, x0),
                            static_cast<std::uint64_t>(((end - 1) >> 3) - (x0 >> 3) + 1));
        const std::uint8_t* src =
            pic.data.data() + static_cast<std::size_t>(source_row + i) * row_bytes;
        if (logged) {
            const std::int64_t sx0 = source_x + c.first;
            erase_under_row(screen, page, dr, x0, n, transparent, key, [&](std::int64_t k) {
                const std::uint8_t b = src[static_cast<std::size_t>(sx0 + k) >> 1];
                return static_cast<std::uint8_t>(((sx0 + k) & 1) ? b & 15 : b >> 4);
            });
        }
        const std::uint32_t base = fb::address(page, dr, 0);
        std::int64_t sx = source_x + c.first;
        for (std::int64_t px = x0; px < end;) {
#if defined(__SSE2__)
            if ((px & 7) == 0 && end - px >= 32) {
                // Blocks of 32 pixels while they lie on the row and before the plane's end.
                const std::uint32_t at = (base + static_cast<std::uint32_t>(px >> 3)) & 0xFFFF;
                const std::int64_t blocks =
                    std::min<std::int64_t>((end - px) / 32, (0x10000 - at) / 4);
                std::uint8_t* to = planes + at;
                const std::uint8_t* from = src + 4 * static_cast<std::size_t>(sx >> 3);
                if (transparent)
                    for (std::int64_t k = 0; k < blocks; ++k, to += 4, from += 16)
                        four_groups<true>(to, from, key);
                else
                    for (std::int64_t k = 0; k < blocks; ++k, to += 4, from += 16)
                        four_groups<false>(to, from, key);
                px += 32 * blocks;
                sx += 32 * blocks;
                if (blocks > 0) continue;
            }
#endif
            const std::int64_t stop = std::min(end, (px | 7) + 1);
            const unsigned q0 = static_cast<unsigned>(px & 7),
                           q1 = static_cast<unsigned>((stop - 1) & 7);
            std::uint32_t mask = (0xFFu >> q0) & (0xFFu << (7 - q1)) & 0xFFu;
            const std::uint8_t* d = src + 4 * static_cast<std::size_t>(sx >> 3);
            if (transparent)
                mask &= std::uint32_t{opaque[d[0]]} << 6 | std::uint32_t{opaque[d[1]]} << 4 |
                        std::uint32_t{opaque[d[2]]} << 2 | opaque[d[3]];
            sx += stop - px;
            const std::uint32_t at = (base + static_cast<std::uint32_t>(px >> 3)) & 0xFFFF;
            px = stop;
            if (mask == 0) continue;
            const std::uint32_t v = kPlaneBits[d[0]] << 6 | kPlaneBits[d[1]] << 4 |
                                    kPlaneBits[d[2]] << 2 | kPlaneBits[d[3]];
            const std::uint32_t keep = ~mask & 0xFFu;
            for (unsigned p = 0; p < 4; ++p) {
                std::uint8_t& b = planes[p * fb::kPlaneBytes + at];
                b = static_cast<std::uint8_t>((b & keep) | ((v >> (8 * p)) & mask));
            }
        }
    }
}

void blit_pixels(fb::Framebuffer& screen, std::uint32_t page, ByteView pixels, std::size_t step,
                 std::int32_t row, std::int32_t x, std::int32_t source_row, std::int32_t source_x,
                 std::int32_t rows, std::int32_t columns, bool transparent, std::uint8_t key) {
    if (step == 0) return;
    const Clip c = clip(step, static_cast<std::int64_t>(pixels.size() / step), row, x, source_row,
                        source_x, rows, columns);
    if (c.first >= c.last) return;
    const std::int64_t first = c.first, last = c.last;
    const bool logged = textlog::enabled_flag() && c.i_first < c.i_last &&
                        textlog::erase_meets_text(screen, page, row + c.i_first, x + first,
                                                  c.i_last - c.i_first, last - first);
    std::uint8_t* planes = screen.planes.raw();
    for (std::int64_t i = c.i_first; i < c.i_last; ++i) {
        const std::int64_t dr = row + i;
        const std::uint8_t* src =
            pixels.data() + static_cast<std::size_t>(source_row + i) * step + (source_x + first);
        const std::int64_t n = last - first, x0 = x + first;
        screen.planes.touch(fb::address(page, dr, x0),
                            static_cast<std::uint64_t>(((x0 + n - 1) >> 3) - (x0 >> 3) + 1));
        if (logged)
            erase_under_row(screen, page, dr, x0, n, transparent, key,
                            [&](std::int64_t k) { return src[k]; });
        // A plane byte at a time: gather the pixels that fall into it, then write each plane
        // once under their mask.
        for (std::int64_t k = 0; k < n;) {
            const std::int64_t px = x0 + k;
            const std::int64_t stop = std::min(n, k + 8 - (px & 7));
            std::uint32_t mask = 0, bits = 0;  // bits: plane p's byte in lane p
            for (; k < stop; ++k) {
                const std::uint8_t v = src[k];
                if (transparent && v == key) continue;
                const std::uint32_t m = 0x80u >> ((x0 + k) & 7);
                mask |= m;
                bits |= kLanes[v & 15] * m;
            }
            if (mask == 0) continue;
            const std::uint32_t at = fb::address(page, dr, px);
            for (unsigned p = 0; p < 4; ++p) {
                std::uint8_t& b = planes[p * fb::kPlaneBytes + at];
                b = static_cast<std::uint8_t>((b & ~mask) | (bits >> (8 * p)));
            }
        }
    }
}

}  // namespace engine::pic
