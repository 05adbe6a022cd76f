#include "engine/core/debug_text.h"
#include "engine/core/utf8.h"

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

// The search in nonprinting() needs ascending starts, so a table out of order stops the build;
// overlapping ranges are not checked for.
static_assert(std::ranges::is_sorted(kNonprinting, {}, &Range::first));

}  // namespace

bool nonprinting(char32_t c) {
    // This finds the first range starting after c, so the one before it is the only candidate; at
    // the beginning there is none.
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
        const auto [c, n] = utf8::decode(text, at);
        // A bad byte is consumed alone and decoding resumes at the next one: byte FF followed by A
        // gives \xffA.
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
