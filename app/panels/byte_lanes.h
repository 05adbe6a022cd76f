#pragma once

// Up to eight pixel bytes worked on at once, for the text drawing's per-pixel rules: as the lanes
// of one 64-bit word (byte j of memory is lane j, bits 8 j to 8 j + 7, on any machine) or as the
// elements of a vector.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace app::panels::lanes {

// A word read from memory with byte j in lane j, and back.
template <typename Word>
Word little(Word v) {
    if constexpr (std::endian::native == std::endian::big)
        return std::byteswap(v);
    else
        return v;
}

// Eight bytes as the lanes of a word.
inline std::uint64_t load(const std::uint8_t* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return little(v);
}

// Eight pixel bytes as one vector of GCC's vector extension: element j is byte j of memory,
// and the operators work on each element alone (on x86-64 in SSE2 registers, a compare and a
// mask an instruction each, where the word's lanes above take several).
using Vec = std::uint8_t __attribute__((vector_size(8)));

// Every element `value`.
inline Vec splat(std::uint8_t value) {
    return Vec{value, value, value, value, value, value, value, value};
}

// 0xFF in the first n elements (at most 8), 0 in the others.
inline Vec first(std::size_t n) {
    static constexpr Vec kFirst[9] = {
        Vec{},
        Vec{0xFF},
        Vec{0xFF, 0xFF},
        Vec{0xFF, 0xFF, 0xFF},
        Vec{0xFF, 0xFF, 0xFF, 0xFF},
        Vec{0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        Vec{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        Vec{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
        Vec{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    return kFirst[n < 8 ? n : 8];
}

// 0xFF in each element where a and b are equal, 0 in the others.
inline Vec equal(Vec a, Vec b) {
    return reinterpret_cast<Vec>(a == b);
}

// The elements of a where the mask is 0xFF, those of b where it is 0.
inline Vec select(Vec mask, Vec a, Vec b) {
    return (a & mask) | (b & ~mask);
}

// Up to n bytes (at most 8) read from p: all eight where [p, p + 8) lies before `end`, the
// elements from n up then holding the bytes after the n, which a caller masks off or writes back
// unchanged; else the n and zeros.
inline Vec load_within(const std::uint8_t* p, std::size_t n, const std::uint8_t* end) {
    Vec v{};
    if (end - p >= 8) {
        std::memcpy(&v, p, 8);
        return v;
    }
    for (std::size_t j = 0; j < n; ++j) v[j] = p[j];
    return v;
}

// The first n elements of v written to p; all eight where [p, p + 8) lies before `end`, for a
// caller whose elements from n up are the bytes already there or bytes it writes again later.
inline void store_within(std::uint8_t* p, Vec v, std::size_t n, const std::uint8_t* end) {
    if (end - p >= 8) {
        std::memcpy(p, &v, 8);
        return;
    }
    for (std::size_t j = 0; j < n; ++j) p[j] = v[j];
}

// Exactly the first n elements of v (1 to 8) written to p, in at most two stores: a row of a
// glyph that the next glyph's row reads on from must not be written past its own n, or that
// read overlaps a store it cannot be forwarded from and waits for the store to land.
inline void store_first(std::uint8_t* p, Vec v, std::size_t n) {
    std::uint64_t w = 0;
    std::memcpy(&w, &v, 8);
    w = little(w);
    if (n >= 8) {
        std::memcpy(p, &v, 8);
    } else if (n >= 4) {
        const auto low = little(static_cast<std::uint32_t>(w));
        const auto high = little(static_cast<std::uint32_t>(w >> (8 * (n - 4))));
        std::memcpy(p, &low, 4);
        std::memcpy(p + n - 4, &high, 4);
    } else if (n >= 2) {
        const auto low = little(static_cast<std::uint16_t>(w));
        const auto high = little(static_cast<std::uint16_t>(w >> (8 * (n - 2))));
        std::memcpy(p, &low, 2);
        std::memcpy(p + n - 2, &high, 2);
    } else if (n == 1) {
        *p = static_cast<std::uint8_t>(w);
    }
}

}  // namespace app::panels::lanes
