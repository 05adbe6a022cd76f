#include "engine/core/debug_text.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>

#include <fmt/format.h>

namespace engine::debug_text {

namespace {

struct Range {
    char32_t first;
    char32_t last;
};

constexpr Range kNonprinting[] = {
#include "engine/core/nonprinting_table.inc"
};

static_assert(std::ranges::is_sorted(kNonprinting, {}, &Range::first));

// The scalar of the well-formed UTF-8 sequence at `at` and its length; length 0 when the byte
// there does not start one (a stray continuation byte, an overlong form, a surrogate, a value
// past U+10FFFF or a sequence cut short).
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
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, n};
}

}  // namespace

bool nonprinting(char32_t c) {
    const auto* it = std::ranges::upper_bound(kNonprinting, c, {}, &Range::first);
    return it != std::begin(kNonprinting) && c <= std::prev(it)->last;
}

std::string quoted(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    std::size_t at = 0;
    while (at < text.size()) {
        // Printing ASCII other than the quote and the backslash goes unchanged, a run at a time.
        std::size_t run = at;
        while (run < text.size()) {
            const auto b = static_cast<std::uint8_t>(text[run]);
            if (b < 0x20 || b > 0x7E || b == '"' || b == '\\') break;
            ++run;
        }
        if (run > at) {
            out.append(text.substr(at, run - at));
            at = run;
            continue;
        }
        const auto [c, n] = decode(text, at);
        if (n == 0) {
            fmt::format_to(std::back_inserter(out), "\\x{:02x}",
                           static_cast<std::uint8_t>(text[at]));
            ++at;
            continue;
        }
        switch (c) {
            case U'"':
                out += "\\\"";
                break;
            case U'\\':
                out += "\\\\";
                break;
            case U'\t':
                out += "\\t";
                break;
            case U'\n':
                out += "\\n";
                break;
            case U'\r':
                out += "\\r";
                break;
            case U'\0':
                out += "\\0";
                break;
            default:
                if (nonprinting(c))
                    fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}",
                                   static_cast<std::uint32_t>(c));
                else
                    out.append(text.substr(at, n));
        }
        at += n;
    }
    out += '"';
    return out;
}

}  // namespace engine::debug_text
