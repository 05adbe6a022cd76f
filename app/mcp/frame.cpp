/*
 * Checks the size of a 320x200 frame and passes it to the shared PNG encoder, and turns bytes into
 * base64 text. The base64 encoder is written out here and keeps no state between calls.
 */
#include "app/mcp/frame.h"

#include "app/ovrel/png.h"

namespace app::mcp {

namespace frame {

engine::Result<engine::Bytes> png_320x200(std::span<const std::uint32_t> pixels) {
    if (pixels.size() != kWords) return engine::fail(std::string(kNoFrame));
    return png::encode_rgb(kWidth, kHeight, pixels);
}

void png_chunk(engine::Bytes& out, std::string_view type, std::span<const std::uint8_t> data) {
    png::chunk(out, type, data);
}

}  // namespace frame

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The length is rounded up to whole groups, so 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    // Filling with '=' first means the tail only overwrites the characters it has, and the padding
    // is what remains.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    char* to = out.data();
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        *to++ = kAlphabet[group >> 18];
        *to++ = kAlphabet[(group >> 12) & 63];
        *to++ = kAlphabet[(group >> 6) & 63];
        *to++ = kAlphabet[group & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
        *to++ = kAlphabet[group >> 18];
        *to++ = kAlphabet[(group >> 12) & 63];
        if (rest == 2) *to = kAlphabet[(group >> 6) & 63];
    }
    return out;
}

}  // namespace app::mcp
