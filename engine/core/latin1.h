#pragma once

#include <cstdint>
#include <string>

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

}  // namespace engine::latin1
