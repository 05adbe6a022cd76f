#pragma once

// Up to eight pixel bytes worked on at once as the lanes of one 64-bit word, for the text
// drawing's per-pixel rules: byte j of memory is lane j, bits 8 j to 8 j + 7, on any machine.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace app::panels::lanes {

inline constexpr std::uint64_t kOnes = 0x0101010101010101u;

// A word read from memory with byte j in lane j, and back.
template <typename Word>
Word little(Word v) {
    if constexpr (std::endian::native == std::endian::big)
        return std::byteswap(v);
    else
        return v;
}

// n bytes (at most 8) as lanes of a word, the lanes above zero; read in pieces of 4, 2 and 1
// into registers (a word put together in memory would wait for its parts).
inline std::uint64_t load(const std::uint8_t* p, std::size_t n) {
    if (n >= 8) {
        std::uint64_t v = 0;
        std::memcpy(&v, p, 8);
        return little(v);
    }
    std::uint64_t v = 0;
    unsigned shift = 0;
    if (n & 4) {
        std::uint32_t four = 0;
        std::memcpy(&four, p, 4);
        v = little(four);
        p += 4;
        shift = 32;
    }
    if (n & 2) {
        std::uint16_t two = 0;
        std::memcpy(&two, p, 2);
        v |= std::uint64_t{little(two)} << shift;
        p += 2;
        shift += 16;
    }
    if (n & 1) v |= std::uint64_t{*p} << shift;
    return v;
}

// The low n lanes of v (at most 8) written to p, as `load` reads them.
inline void store(std::uint8_t* p, std::uint64_t v, std::size_t n) {
    if (n >= 8) {
        const std::uint64_t word = little(v);
        std::memcpy(p, &word, 8);
        return;
    }
    if (n & 4) {
        const auto four = little(static_cast<std::uint32_t>(v));
        std::memcpy(p, &four, 4);
        p += 4;
        v >>= 32;
    }
    if (n & 2) {
        const auto two = little(static_cast<std::uint16_t>(v));
        std::memcpy(p, &two, 2);
        p += 2;
        v >>= 16;
    }
    if (n & 1) *p = static_cast<std::uint8_t>(v);
}

// The low n lanes (at most 8) set to 0xFF, the others 0.
inline std::uint64_t first(std::size_t n) {
    return n >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * n)) - 1;
}

// Up to n lanes (at most 8) read from p, with a whole word read where [p, p + 8) lies before
// `end`: the lanes from n up then hold the bytes after the n, which a caller masks off or
// writes back unchanged.
inline std::uint64_t load_within(const std::uint8_t* p, std::size_t n, const std::uint8_t* end) {
    return end - p >= 8 ? load(p, 8) : load(p, n);
}

// The low n lanes of v written to p; the whole word where [p, p + 8) lies before `end`, for a
// caller whose lanes from n up are the bytes already there or bytes it writes again later.
inline void store_within(std::uint8_t* p, std::uint64_t v, std::size_t n, const std::uint8_t* end) {
    store(p, v, end - p >= 8 ? 8 : n);
}

// 0xFF in each lane of v that is not 0, 0 in the others: a byte's top bit is set in
// ((b & 0x7F) + 0x7F) | b exactly when b is not 0, and no lane carries into the next.
inline std::uint64_t nonzero(std::uint64_t v) {
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    const std::uint64_t top = (((v & kLow7) + kLow7) | v) & (kOnes << 7);
    return (top >> 7) * 0xFF;
}

}  // namespace app::panels::lanes
