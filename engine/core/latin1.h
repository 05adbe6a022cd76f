#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/result.h"

// The 1990 files store text one byte a character, read as ISO 8859-1.
namespace engine::latin1 {

// Appends the UTF-8 form of one ISO 8859-1 byte.
inline void append_utf8(std::string& out, std::uint8_t b) {
    if (b < 0x80) {
        out.push_back(static_cast<char>(b));
    } else {
        out.push_back(static_cast<char>(0xC0 | (b >> 6)));
        out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
}

inline std::string to_utf8(ByteView text) {
    std::string out;
    out.reserve(text.size());
    for (std::uint8_t b : text) append_utf8(out, b);
    return out;
}

// The game bytes of a text: the low byte of each code point. Well-formed UTF-8 sequences are
// decoded; every byte that does not begin one is taken as itself.
inline Bytes from_utf8(std::string_view text) {
    Bytes out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto b = static_cast<std::uint8_t>(text[i]);
        const std::size_t len = b >= 0xF0 && b < 0xF8 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
        bool whole = b < 0xF8 && i + len <= text.size();
        std::uint32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (std::size_t k = 1; whole && k < len; ++k) {
            const auto c = static_cast<std::uint8_t>(text[i + k]);
            whole = (c & 0xC0) == 0x80;
            cp = cp << 6 | (c & 0x3F);
        }
        if (len == 1 || !whole) {
            out.push_back(b);
            ++i;
        } else {
            out.push_back(static_cast<std::uint8_t>(cp));
            i += len;
        }
    }
    return out;
}

}  // namespace engine::latin1
