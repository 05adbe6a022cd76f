#include "app/ovrel/png.h"

#include <algorithm>
#include <array>

namespace app::png {

namespace {

constexpr std::size_t kStoredBlock = 65535;

void put_be32(engine::Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::uint8_t byte : bytes) {
        crc ^= byte;
        // Bit by bit without a branch: the polynomial is masked in when the low bit is set.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t adler32(std::span<const std::uint8_t> bytes) {
    constexpr std::uint32_t kMod = 65521;
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    // 5552 bytes is the longest run whose sums cannot overflow 32 bits before the reduction.
    while (!bytes.empty()) {
        const std::size_t n = std::min<std::size_t>(bytes.size(), 5552);
        for (std::uint8_t byte : bytes.first(n)) {
            a += byte;
            b += a;
        }
        a %= kMod;
        b %= kMod;
        bytes = bytes.subspan(n);
    }
    return (b << 16) | a;
}

void chunk(engine::Bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typed_at = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    const std::span<const std::uint8_t> covered(out.data() + typed_at, out.size() - typed_at);
    put_be32(out, crc32(covered));
}

engine::Result<engine::Bytes> encode_rgb(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint32_t> pixels) {
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide ||
        pixels.size() != std::size_t{width} * height) {
        return engine::fail("PNG: invalid RGB dimensions");
    }
    const std::size_t row_bytes = 1 + std::size_t{3} * width;
    engine::Bytes raw(row_bytes * height);
    std::uint8_t* r = raw.data();
    for (std::uint32_t y = 0; y < height; ++y) {
        *r++ = 0;  // filter None
        for (std::uint32_t p : pixels.subspan(std::size_t{y} * width, width)) {
            *r++ = static_cast<std::uint8_t>(p >> 16);
            *r++ = static_cast<std::uint8_t>(p >> 8);
            *r++ = static_cast<std::uint8_t>(p);
        }
    }

    const std::size_t blocks = (raw.size() + kStoredBlock - 1) / kStoredBlock;
    engine::Bytes zlib;
    zlib.reserve(2 + blocks * 5 + raw.size() + 4);
    zlib.push_back(0x78);
    zlib.push_back(0x01);
    for (std::size_t k = 0; k < blocks; ++k) {
        const std::size_t begin = k * kStoredBlock;
        const std::size_t len = std::min(kStoredBlock, raw.size() - begin);
        zlib.push_back(k + 1 == blocks ? 0x01 : 0x00);
        const auto len16 = static_cast<std::uint16_t>(len);
        const auto nlen16 = static_cast<std::uint16_t>(~len16);
        zlib.push_back(static_cast<std::uint8_t>(len16));
        zlib.push_back(static_cast<std::uint8_t>(len16 >> 8));
        zlib.push_back(static_cast<std::uint8_t>(nlen16));
        zlib.push_back(static_cast<std::uint8_t>(nlen16 >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(begin),
                    raw.begin() + static_cast<std::ptrdiff_t>(begin + len));
    }
    put_be32(zlib, adler32(raw));

    engine::Bytes out;
    out.reserve(8 + 25 + 12 + zlib.size() + 12);
    constexpr std::array<std::uint8_t, 8> kSignature{0x89, 0x50, 0x4E, 0x47,
                                                     0x0D, 0x0A, 0x1A, 0x0A};
    out.insert(out.end(), kSignature.begin(), kSignature.end());
    engine::Bytes ihdr;
    put_be32(ihdr, width);
    put_be32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", zlib);
    chunk(out, "IEND", {});
    return out;
}

}  // namespace app::png
