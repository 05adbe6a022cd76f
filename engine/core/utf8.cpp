/*
 * Converts between raw bytes, UTF-8 text and code points. lossy() repairs its input, and scalars()
 * runs it first so that its own decoding loop can rely on the lead bytes and skip validation.
 * decode() works alone on one sequence and reports a malformed one through a zero length instead
 * of repairing it. encode() goes the other way, from code points to bytes.
 */
#include "engine/core/utf8.h"

#include <cstdint>

namespace engine::utf8 {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool is_continuation(std::uint8_t b) {
    return b >= 0x80 && b <= 0xBF;
}

}  // namespace

// `at` must be below s.size(): the lead byte is read before the length is tested.
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t b0 = byte(at);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n = 0;
    char32_t c = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, c = b0 & 0x1F, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, c = b0 & 0x0F, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, c = b0 & 0x07, min = 0x10000;
    } else {
        return {0, 0};
    }
    if (s.size() - at < n) return {0, 0};
    for (std::size_t i = 1; i < n; ++i) {
        const std::uint8_t b = byte(at + i);
        if ((b & 0xC0) != 0x80) return {0, 0};
        c = (c << 6) | (b & 0x3F);
    }
    // Overlong and surrogate forms pass the bit tests above and are caught here by value: E0 80 80
    // gives 0, below the minimum 0x800, and ED A0 80 gives 0xD800.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, n};
}

std::string lossy(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        if (lead < 0x80) {
            text += static_cast<char>(lead);
            ++i;
            continue;
        }
        // Sequence length and the range of the second byte, which excludes overlong forms,
        // surrogates and values above U+10FFFF.
        std::size_t length = 0;
        std::uint8_t low = 0x80;
        std::uint8_t high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        // Starts at 1 even for a byte that cannot lead a sequence, so the outer loop moves forward
        // on each pass.
        std::size_t good = 1;  // bytes of the sequence that are well-formed so far
        if (length != 0 && i + 1 < bytes.size()) {
            const auto second = static_cast<std::uint8_t>(bytes[i + 1]);
            if (second >= low && second <= high) {
                good = 2;
                while (good < length && i + good < bytes.size() &&
                       is_continuation(static_cast<std::uint8_t>(bytes[i + good]))) {
                    ++good;
                }
            }
        }
        if (length != 0 && good == length) {
            text.append(bytes.substr(i, length));
        } else {
            text.append(kReplacement);
        }
        // Only the well-formed prefix is skipped; the byte that broke the sequence is looked at
        // again as a lead. E2 82 41 gives one U+FFFD and then "A", while F0 80 80 gives three,
        // since 80 is below the 0x90 that F0 requires.
        i += good;
    }
    return text;
}

std::u32string scalars(std::string_view bytes) {
    const std::string valid = lossy(bytes);
    std::u32string out;
    for (std::size_t at = 0; at < valid.size();) {
        const auto b0 = static_cast<std::uint8_t>(valid[at]);
        const std::size_t len = b0 < 0x80 ? 1 : b0 >= 0xF0 ? 4 : b0 >= 0xE0 ? 3 : 2;
        // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for
        // three, 0x07 for four.
        char32_t cp = len == 1 ? b0 : b0 & (0x7F >> len);
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<std::uint8_t>(valid[at + k]) & 0x3F);
        out.push_back(cp);
        at += len;
    }
    return out;
}

// The caller passes valid scalars, as no range or surrogate test is made here.
std::string encode(std::u32string_view scalars) {
    std::string out;
    out.reserve(scalars.size());
    for (const char32_t c : scalars) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // U+20AC, for example, splits into 2, 2 and 0x2C and comes out as E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

}  // namespace engine::utf8
