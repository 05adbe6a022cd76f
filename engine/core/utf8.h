#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace engine::utf8 {

// The text form of raw bytes: well-formed UTF-8 is kept exactly, and each maximal ill-formed
// subsequence becomes U+FFFD. Never fails.
std::string lossy(std::string_view bytes);

// The Unicode scalars of lossy(bytes).
std::u32string scalars(std::string_view bytes);

// The scalar of the well-formed UTF-8 sequence at `at` and its length; length 0 when the byte
// there does not start one (a stray continuation byte, an overlong form, a surrogate, a value
// past U+10FFFF or a sequence cut short).
std::pair<char32_t, std::size_t> decode(std::string_view s, std::size_t at);

// The UTF-8 form of Unicode scalars.
std::string encode(std::u32string_view scalars);

// Unicode white space: tab to carriage return, space, next line, no-break space, ogham space
// mark, U+2000..U+200A, the line and paragraph separators, narrow no-break space, medium
// mathematical space and ideographic space.
constexpr bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace engine::utf8
