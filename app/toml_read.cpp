/*
 * Reads TOML text in two stages: a single forward scan bounds size, nesting and punctuation, and
 * only text that passes reaches the TOML library. The scan knows just enough syntax to skip
 * strings and comments, and leaves grammar to the library. Failures of either stage come back as
 * one error type whose message starts with the given name.
 */
#include "app/toml_read.h"

#include <algorithm>

#include <fmt/format.h>

namespace app::toml_read {

std::optional<Fault> check(std::string_view text, const Limits& limits) {
    if (text.size() > limits.max_bytes) return Fault::TooLarge;
    std::size_t total = 0;
    int depth = 0, statement = 0, dots = 0;
    const std::size_t n = text.size();
    std::size_t i = 0;
    // Three budgets apply at once: the total is not reset, the level is the caller's bracket depth
    // or dot count, and the statement count restarts at a line end outside brackets.
    const auto count = [&](int& level, int limit) {
        return ++total <= limits.max_total && ++level <= limit &&
               ++statement <= limits.max_statement;
    };
    while (i < n) {
        const char c = text[i];
        switch (c) {
            case '[':
            case '{':
                if (!count(depth, limits.max_nested)) return Fault::OverLimits;
                ++i;
                break;
            case '.':
                // With max_nested 2, the key a.b.c.d fails at its third dot.
                if (!count(dots, limits.max_nested)) return Fault::OverLimits;
                ++i;
                break;
            case ']':
            case '}':
                // A stray closer keeps the depth at 0; balance is left to the parser.
                depth = std::max(depth - 1, 0);
                ++i;
                break;
            case '#':
                i = text.find('\n', i);
                if (i == std::string_view::npos) return std::nullopt;
                break;  // the line feed is handled next
            case '\n':
                // A line feed inside brackets does not end the statement, so an array spread over
                // many lines shares one budget.
                if (depth == 0) statement = 0;
                dots = 0;
                ++i;
                break;
            case '=':
                // Dots in the value are counted apart from those in the key.
                dots = 0;
                ++i;
                break;
            case '"':
            case '\'': {
                // An empty string "" has no third quote, so it opens as a single-line string and
                // closes at once.
                const bool multi = i + 2 < n && text[i + 1] == c && text[i + 2] == c;
                i += multi ? 3 : 1;
                const bool escapes = c == '"';
                for (;;) {
                    if (i >= n) return Fault::Unclosed;
                    const char s = text[i];
                    if (escapes && s == '\\') {
                        // The skip may pass the end of the text; the check at the top of the loop
                        // then reports the string as unclosed.
                        i += 2;
                    } else if (s == c) {
                        if (!multi) {
                            ++i;
                            break;
                        }
                        std::size_t run = 0;
                        while (i < n && text[i] == c) ++run, ++i;
                        // Up to two quotes may stand directly before the closing three, so runs of
                        // 3 to 5 close the string. Runs of 1 or 2 are content and the loop goes
                        // on.
                        if (run > 5) return Fault::Unclosed;
                        if (run >= 3) break;
                    } else if (!multi && (s == '\n' || s == '\r')) {
                        return Fault::Unclosed;
                    } else {
                        ++i;
                    }
                }
                break;
            }
            default:
                // The cast matters where char is signed, since bytes above 0x7F would otherwise
                // compare as negative.
                if (static_cast<unsigned char>(c) > 0x7F) return Fault::NonAscii;
                ++i;
        }
    }
    return std::nullopt;
}

std::expected<toml::table, Error> parse(std::string_view text, std::string_view name,
                                        const Limits& limits) {
    // The scan must come first, so that the parser is not given text beyond the limits.
    if (const std::optional<Fault> fault = check(text, limits)) {
        std::string what;
        switch (*fault) {
            case Fault::TooLarge:
                what = fmt::format("larger than {} bytes", limits.max_bytes);
                break;
            case Fault::OverLimits:
                what = "nested too deeply or too many brackets and dots";
                break;
            case Fault::NonAscii:
                what = "a byte above 0x7F outside strings and comments";
                break;
            default:
                what = "a string left open";
                break;
        }
        return std::unexpected(Error{*fault, fmt::format("{}: {}", name, what)});
    }
    try {
        return toml::parse(text);
    } catch (const toml::parse_error& error) {
        const toml::source_position at = error.source().begin;
        return std::unexpected(
            Error{Fault::Syntax, fmt::format("{}: line {} column {}: {}", name, at.line, at.column,
                                             error.description())});
    }
}

}  // namespace app::toml_read
