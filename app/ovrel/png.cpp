/*
 * Builds a whole PNG in memory and computes the two checksums it needs. encode_rgb works out every
 * size first, then writes the stored blocks straight into the output, feeding each finished block
 * to the running Adler-32 and CRC-32. Both checksums have vector paths chosen at run time by
 * processor feature, and these must give the same values as the plain loops. The vector helpers
 * advance the caller's pointer and count, so the plain loop after them picks up only the bytes
 * left over. Pixel rows are written with overlapping stores, which is why row buffers carry one
 * spare byte.
 */
#include "app/ovrel/png.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace app::png {

namespace {

// A stored deflate block gives its length in 16 bits, so 65535 bytes is the most one block can
// hold.
constexpr std::size_t kStoredBlock = 65535;

// Slicing-by-16 tables: table[k][n] is the CRC of byte n followed by k zero bytes.
using CrcTables = std::array<std::array<std::uint32_t, 256>, 16>;

constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
        t[0][n] = c;
    }
    // Each table steps the one before it over one more zero byte, so k has to run upwards.
    for (std::size_t k = 1; k < 16; ++k)
        for (std::uint32_t n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
    return t;
}

constexpr CrcTables kCrc = make_crc_tables();

// Reads through memcpy because p may be unaligned. The swap puts the first byte in the lowest bits
// on every host, which the table indexes in crc_tables rely on.
std::uint32_t load_le32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
    return v;
}

#if defined(__x86_64__)

// Multiplies the low half of x by the low half of k and the high half by the high half, then xors
// both products into next. This carries x forward by the distance that k is made for.
__attribute__((target("pclmul,sse2"))) __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Folds 64 bytes at a time with carry-less multiplies, then 4 lanes into one; the 16 bytes left
// stand for everything folded, so the table finishes from there. Needs n >= 64.
__attribute__((target("pclmul,sse2"))) std::uint32_t crc_fold(std::uint32_t crc,
                                                              const std::uint8_t*& p,
                                                              std::size_t& n) {
    // k512 carries a lane over the 64 bytes of one loop step; k128 carries it over the 16 bytes to
    // its neighbouring lane.
    const __m128i k512 = _mm_set_epi64x(0x1c6e41596, 0x154442bd4);
    const __m128i k128 = _mm_set_epi64x(0x0ccaa009e, 0x1751997d0);
    auto load = [](const std::uint8_t* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    // The running register enters by xor into the first four bytes, just as crc_tables mixes it
    // into its first word.
    __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = load(p + 16);
    __m128i x2 = load(p + 32);
    __m128i x3 = load(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        x0 = fold(x0, k512, load(p));
        x1 = fold(x1, k512, load(p + 16));
        x2 = fold(x2, k512, load(p + 32));
        x3 = fold(x3, k512, load(p + 48));
        p += 64;
        n -= 64;
    }
    // x0 holds the earliest bytes, so the lanes must be merged in the order x1, x2, x3, each fold
    // moving the sum 16 bytes on.
    x0 = fold(fold(fold(x0, k128, x1), k128, x2), k128, x3);
    alignas(16) std::array<std::uint8_t, 16> rest{};
    _mm_store_si128(reinterpret_cast<__m128i*>(rest.data()), x0);
    // Starts from zero, not from crc, because the register was already mixed into x0 at the start.
    std::uint32_t out = 0;
    for (std::uint8_t b : rest) out = kCrc[0][(out ^ b) & 0xFF] ^ (out >> 8);
    return out;
}

bool has_clmul() {
    static const bool yes = __builtin_cpu_supports("pclmul");
    return yes;
}

bool has_avx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

#endif

// The running (pre-inverted) CRC register over more bytes by the tables alone.
std::uint32_t crc_tables(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    // The register touches only the first word. A byte's table number is the count of bytes after
    // it in the step: the first of the 16 uses table 15, the last table 0.
    while (n >= 16) {
        const std::uint32_t a = load_le32(p) ^ crc;
        const std::uint32_t b = load_le32(p + 4);
        const std::uint32_t c = load_le32(p + 8);
        const std::uint32_t d = load_le32(p + 12);
        crc = kCrc[15][a & 0xFF] ^ kCrc[14][(a >> 8) & 0xFF] ^ kCrc[13][(a >> 16) & 0xFF] ^
              kCrc[12][a >> 24] ^ kCrc[11][b & 0xFF] ^ kCrc[10][(b >> 8) & 0xFF] ^
              kCrc[9][(b >> 16) & 0xFF] ^ kCrc[8][b >> 24] ^ kCrc[7][c & 0xFF] ^
              kCrc[6][(c >> 8) & 0xFF] ^ kCrc[5][(c >> 16) & 0xFF] ^ kCrc[4][c >> 24] ^
              kCrc[3][d & 0xFF] ^ kCrc[2][(d >> 8) & 0xFF] ^ kCrc[1][(d >> 16) & 0xFF] ^
              kCrc[0][d >> 24];
        p += 16;
        n -= 16;
    }
    while (n--) crc = kCrc[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

// The same, folding by carry-less multiplies where the processor has them.
std::uint32_t crc_update(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
#if defined(__x86_64__)
    // crc_fold moves p and lowers n, leaving fewer than 64 bytes for the tables. Shorter input
    // skips it, since it loads 64 bytes before its first check.
    if (n >= 64 && has_clmul()) crc = crc_fold(crc, p, n);
#endif
    return crc_tables(crc, p, n);
}

// Running Adler-32: a is 1 plus the sum of the bytes, b the sum of the values a takes after each
// byte, both modulo 65521. update may be called repeatedly on consecutive pieces. The single byte
// 0x61 gives a = 98, b = 98 and the value 0x00620062.
struct Adler {
    std::uint32_t a = 1;
    std::uint32_t b = 0;

    // Sums in runs of at most 5552 bytes, the longest whose sums cannot overflow 32 bits before
    // the reduction; within a run, 16 bytes at a time as a plain and a weighted sum.
    void update(const std::uint8_t* p, std::size_t n) {
        constexpr std::uint32_t kMod = 65521;
        while (n > 0) {
            std::size_t run = std::min<std::size_t>(n, 5552);
            n -= run;
#if defined(__x86_64__)
            // Both calls advance p and shrink run. Of a full run of 5552 bytes, the AVX2 loop
            // takes 173 steps (5536 bytes) and the SSE2 loop the last 16, so nothing is left for
            // the loops below.
            if (has_avx2()) sum_avx2(p, run);
            sum_sse2(p, run);
#endif
            while (run >= 16) {
                std::uint32_t sum = 0;
                std::uint32_t weighted = 0;
                for (std::uint32_t i = 0; i < 16; ++i) {
                    sum += p[i];
                    weighted += (16 - i) * p[i];
                }
                // b must be raised before a, as it needs a from before the step. Sixteen bytes of
                // 1 from a = 1, b = 0 give weighted = 136, so b = 16 + 136 = 152 and a = 17.
                b += 16 * a + weighted;
                a += sum;
                p += 16;
                run -= 16;
            }
            while (run--) {
                a += *p++;
                b += a;
            }
            // Reducing after every run brings both sums back below 65521, the starting point that
            // the 5552 limit counts on.
            a %= kMod;
            b %= kMod;
        }
    }
    std::uint32_t value() const {
        return (b << 16) | a;
    }

#if defined(__x86_64__)
    // The 32-byte steps of one run as sum_sse2 takes its 16-byte ones, the weighted sums by
    // byte-times-weight pairs; leaves the last bytes of the run (fewer than 32) to it.
    __attribute__((target("avx2"))) void sum_avx2(const std::uint8_t*& p, std::size_t& run) {
        if (run < 32) return;
        const __m256i zero = _mm256_setzero_si256();
        const __m256i ones = _mm256_set1_epi16(1);
        const __m256i weights =
            _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                             14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
        __m256i va = zero, vps = zero, vb = zero;
        std::uint64_t steps = 0;
        while (run >= 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            // vps adds va before this step's bytes go in, so it gathers the byte sums of the
            // earlier steps. Swapping these two lines would count the current bytes twice in b.
            vps = _mm256_add_epi32(vps, va);
            va = _mm256_add_epi32(va, _mm256_sad_epu8(v, zero));
            // A pair of products is at most 255 * (32 + 31) = 16065, which fits a signed 16-bit
            // lane; the multiply by ones then widens pairs to 32 bits.
            vb = _mm256_add_epi32(vb, _mm256_madd_epi16(_mm256_maddubs_epi16(v, weights), ones));
            ++steps;
            p += 32;
            run -= 32;
        }
        alignas(32) std::array<std::uint32_t, 24> lanes{};
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data()), va);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data() + 8), vps);
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.data() + 16), vb);
        std::array<std::uint64_t, 3> sums{};
        // i / 8 selects the vector a lane came from: sums[0] is va, sums[1] is vps and sums[2] is
        // vb.
        for (std::size_t i = 0; i < lanes.size(); ++i) sums[i / 8] += lanes[i];
        // Uses a from before the run, so it has to come before a is replaced. Thirty-two bytes of
        // 1 from a = 1, b = 0 give 32 + 0 + 528 = 560.
        const std::uint64_t new_b = b + steps * 32 * a + 32 * sums[1] + sums[2];
        a = static_cast<std::uint32_t>((a + sums[0]) % 65521);
        b = static_cast<std::uint32_t>(new_b % 65521);
    }

    // The 16-byte steps of one run on vectors: the byte sums, the sums of `a` before each step
    // and the weighted sums, added up at the end of the run.
    void sum_sse2(const std::uint8_t*& p, std::size_t& run) {
        const __m128i zero = _mm_setzero_si128();
        // _mm_set_epi16 lists the highest lane first, so the first byte of the step gets weight 16
        // and the last gets 1.
        const __m128i w_lo = _mm_set_epi16(9, 10, 11, 12, 13, 14, 15, 16);
        const __m128i w_hi = _mm_set_epi16(1, 2, 3, 4, 5, 6, 7, 8);
        __m128i va = zero, vps = zero, vb = zero;
        std::uint64_t steps = 0;
        while (run >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            vps = _mm_add_epi32(vps, va);
            va = _mm_add_epi32(va, _mm_sad_epu8(v, zero));
            vb = _mm_add_epi32(vb, _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w_lo),
                                                 _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w_hi)));
            ++steps;
            p += 16;
            run -= 16;
        }
        // Adds the lanes in 64 bits, so that multiplying by 16 below cannot overflow.
        auto hsum = [](__m128i x) {
            alignas(16) std::array<std::uint32_t, 4> l{};
            _mm_store_si128(reinterpret_cast<__m128i*>(l.data()), x);
            return std::uint64_t{l[0]} + l[1] + l[2] + l[3];
        };
        const std::uint64_t new_b = b + steps * 16 * a + 16 * hsum(vps) + hsum(vb);
        a = static_cast<std::uint32_t>((a + hsum(va)) % 65521);
        b = static_cast<std::uint32_t>(new_b % 65521);
    }
#endif
};

// Returns the position after the four bytes, so calls can be nested to write fields in sequence.
std::uint8_t* put_be32(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
    return out + 4;
}

void put_be32(engine::Bytes& out, std::uint32_t v) {
    out.resize(out.size() + 4);
    put_be32(out.data() + out.size() - 4, v);
}

// R, G, B of each pixel; one byte past them may be overwritten, as each pixel is stored as
// 4 bytes 3 apart.
void rgb_bytes(std::uint8_t* out, std::span<const std::uint32_t> pixels) {
    for (std::uint32_t p : pixels) {
        if constexpr (std::endian::native == std::endian::little) {
            // 0x00112233 swaps to 0x33221100 and shifts to 0x00332211, stored as 11 22 33 00. The
            // shift also drops bits 24-31 of the pixel. The trailing zero is overwritten by the
            // next pixel.
            const std::uint32_t rgb = std::byteswap(p) >> 8;  // bytes R, G, B, 0
            std::memcpy(out, &rgb, 4);
        } else {
            out[0] = static_cast<std::uint8_t>(p >> 16);
            out[1] = static_cast<std::uint8_t>(p >> 8);
            out[2] = static_cast<std::uint8_t>(p);
        }
        out += 3;
    }
}

#if defined(__x86_64__)
// Four pixels to 12 bytes with one shuffle, while 16-byte stores stay inside the row.
__attribute__((target("ssse3"))) void rgb_bytes_ssse3(std::uint8_t* out,
                                                      std::span<const std::uint32_t> pixels) {
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    std::size_t i = 0;
    // Each step stores 16 bytes but keeps 12. Six remaining pixels have 18 bytes of room; five
    // have only 15, so they go to rgb_bytes.
    for (; i + 6 <= pixels.size(); i += 4, out += 12) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels.data() + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(v, order));
    }
    rgb_bytes(out, pixels.subspan(i));
}

bool has_ssse3() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}
#endif

// One row of raw image data: the filter byte (None) and the pixels' bytes. `out` has room for
// one byte more than the row.
void raw_row(std::uint8_t* out, std::span<const std::uint32_t> row) {
    *out++ = 0;
#if defined(__x86_64__)
    if (has_ssse3()) return rgb_bytes_ssse3(out, row);
#endif
    rgb_bytes(out, row);
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    return crc_update(0xFFFFFFFFu, bytes.data(), bytes.size()) ^ 0xFFFFFFFFu;
}

std::uint32_t crc32_by_tables(std::span<const std::uint8_t> bytes) {
    return crc_tables(0xFFFFFFFFu, bytes.data(), bytes.size()) ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    Adler adler;
    adler.update(bytes.data(), bytes.size());
    return adler.value();
}

// The type is appended as given, so the caller must pass exactly four bytes. The length field
// counts the data alone.
void chunk(engine::Bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typed_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    // Taken only after both inserts, since growing out may move its storage. The CRC is finished
    // before put_be32 grows it again.
    const std::span<const std::uint8_t> covered(out.data() + typed_at, out.size() - typed_at);
    put_be32(out, crc32(covered));
}

engine::Result<engine::Bytes> encode_rgb(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint32_t> pixels) {
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        pixels.size() != std::size_t{width} * height) {
        return engine::fail("PNG: invalid RGB dimensions");
    }
    // A 1 x 1 picture has 4 bytes per row, 4 raw bytes, 1 block and 15 zlib bytes, for a 72-byte
    // file. At 8192 x 8192 the zlib size is 201350155, which still fits the 32-bit chunk length.
    const std::size_t row_bytes = 1 + std::size_t{3} * width;
    const std::size_t raw_size = row_bytes * height;
    const std::size_t blocks = (raw_size + kStoredBlock - 1) / kStoredBlock;
    const std::size_t zlib_size = 2 + blocks * 5 + raw_size + 4;

    engine::Bytes out;
    out.reserve(8 + 25 + 12 + zlib_size + 12);
    constexpr std::array<std::uint8_t, 8> kSignature{0x89, 0x50, 0x4E, 0x47,
                                                     0x0D, 0x0A, 0x1A, 0x0A};
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    std::array<std::uint8_t, 13> ihdr{};
    put_be32(put_be32(ihdr.data(), width), height);
    // Bit depth 8, colour type 2 (truecolour), then the standard compression and filter methods
    // and no interlacing.
    std::copy_n(std::array<std::uint8_t, 5>{8, 2, 0, 0, 0}.begin(), 5, ihdr.begin() + 8);
    chunk(out, "IHDR", ihdr);

    // The IDAT chunk is written in place: each stored block is filled from the rows and then
    // summed while it is still in cache.
    const std::size_t idat_at = out.size();
    out.resize(idat_at + 12 + zlib_size);
    std::uint8_t* const idat = out.data() + idat_at;
    std::uint8_t* w = put_be32(idat, static_cast<std::uint32_t>(zlib_size));
    std::memcpy(w, "IDAT", 4);
    w += 4;
    *w++ = 0x78;
    *w++ = 0x01;
    // Covers the chunk type and the two zlib header bytes; the length before them is not part of a
    // chunk's CRC.
    std::uint32_t crc = crc_update(0xFFFFFFFFu, idat + 4, 6);
    Adler adler;

    // The extra byte takes the overrun of raw_row's last 4-byte store.
    std::vector<std::uint8_t> row(row_bytes + 1);
    std::size_t row_left = 0;  // bytes of `row` not yet copied out
    std::uint32_t y = 0;
    for (std::size_t k = 0; k < blocks; ++k) {
        const std::size_t len = std::min(kStoredBlock, raw_size - k * kStoredBlock);
        std::uint8_t* const block = w;
        const auto len16 = static_cast<std::uint16_t>(len);
        // Deflate wants the length followed by its ones' complement, low byte first: a length of 4
        // is written 04 00 FB FF.
        const auto nlen16 = static_cast<std::uint16_t>(~len16);
        block[0] = k + 1 == blocks ? 0x01 : 0x00;
        block[1] = static_cast<std::uint8_t>(len16);
        block[2] = static_cast<std::uint8_t>(len16 >> 8);
        block[3] = static_cast<std::uint8_t>(nlen16);
        block[4] = static_cast<std::uint8_t>(nlen16 >> 8);
        std::uint8_t* d = block + 5;
        std::uint8_t* const end = d + len;
        while (d < end) {
            if (row_left == 0) {
                const auto next = pixels.subspan(std::size_t{y++} * width, width);
                // Strictly greater, so the spare byte also stays inside this block.
                if (static_cast<std::size_t>(end - d) > row_bytes) {
                    raw_row(d, next);  // whole row fits with its spare byte: straight in
                    d += row_bytes;
                    continue;
                }
                raw_row(row.data(), next);
                row_left = row_bytes;
            }
            const std::size_t n = std::min(row_left, static_cast<std::size_t>(end - d));
            // Resumes at the first byte not yet copied. At width 8192 a row is 24577 bytes: the
            // first block takes two rows directly and 16381 bytes of the third, and the other 8196
            // open the next block.
            std::memcpy(d, row.data() + (row_bytes - row_left), n);
            d += n;
            row_left -= n;
        }
        // Adler-32 covers only the raw image bytes, while the chunk's CRC also covers the 5-byte
        // block header.
        adler.update(block + 5, len);
        crc = crc_update(crc, block, 5 + len);
        w = end;
    }
    w = put_be32(w, adler.value());
    // The Adler-32 value is still chunk data, so it goes into the CRC before the final inversion.
    crc = crc_update(crc, w - 4, 4);
    put_be32(w, crc ^ 0xFFFFFFFFu);

    chunk(out, "IEND", {});
    return out;
}

}  // namespace app::png
