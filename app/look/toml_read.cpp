/*
 * Screens TOML text in a single pass before toml++ sees it, and rewrites it as pure ASCII with the
 * same meaning. The scan follows just enough syntax to tell keys, values, strings and comments
 * apart, and counts brackets and key dots against the limits as it goes. Other syntax errors are
 * left to toml++. `check` stops after the scan, while `parse` passes the rewritten text on and
 * turns the exceptions it catches into an `Error`.
 */
#include "app/look/toml_read.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <new>
#include <string>

#include <fmt/format.h>

#include "engine/core/utf8.h"

namespace app::toml_read {

namespace {

bool above_ascii(char c) {
    return static_cast<unsigned char>(c) > 0x7F;
}

}  // namespace

std::expected<std::string, Fault> to_ascii(std::string_view text, const Limits& limits) {
    if (text.size() > limits.max_bytes) return std::unexpected(Fault::TooLarge);
    std::string out;
    out.reserve(text.size());
    std::size_t total = 0;
    // `depth` is the current bracket nesting, `dots` the dots of the current key, and `statement`
    // the brackets and key dots since the last line feed outside brackets.
    int depth = 0, statement = 0, dots = 0;
    // Whether the text stands in a value (after a key's "="), where dots belong to numbers and
    // dates; and the open brackets and braces, innermost last.
    bool in_value = false;
    std::string opened;
    const std::size_t n = text.size();
    // Skips a byte order mark, whose bytes would otherwise be refused as non-ASCII outside a
    // string.
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    // Charges one bracket or dot to the total, its own level and the statement. The limits are
    // inclusive: with `max_nested` 2 the second level passes and the third fails.
    const auto count = [&](int& level, int limit) {
        return ++total <= limits.max_total && ++level <= limit &&
               ++statement <= limits.max_statement;
    };
    const auto refuse = [](Fault fault) { return std::unexpected(fault); };
    while (i < n) {
        const char c = text[i];
        switch (c) {
            case '[':
            case '{':
                if (!count(depth, limits.max_nested)) return refuse(Fault::OverLimits);
                opened.push_back(c);
                if (c == '{') in_value = false;  // an inline table's keys follow
                break;
            case '.':
                // The key `a.b.c` counts two dots; the dot of `x = 1.5` counts none.
                if (!in_value && !count(dots, limits.max_nested)) return refuse(Fault::OverLimits);
                break;
            case ']':
            case '}':
                // A stray closing bracket must not push the depth below zero, or later nesting
                // would be undercounted.
                depth = std::max(depth - 1, 0);
                if (!opened.empty()) {
                    const char kind = opened.back();
                    opened.pop_back();
                    // After an inner bracket or an inline table closes, the text is back in a
                    // value. In `x = [{}, 2.5]` the brace had cleared the flag, and without this
                    // the dot of 2.5 would count as a key's.
                    if (kind == '{' || !opened.empty()) in_value = true;
                }
                break;
            case ',':
                // A comma in an inline table starts a new key, so in `{a.b = 1, c.d = 2}` each key
                // counts its dots from zero. In an array the value goes on.
                if (!opened.empty() && opened.back() == '{') {
                    in_value = false;
                    dots = 0;
                }
                break;
            case '\n':
                // A line feed inside brackets does not end the statement, so an array spread over
                // many lines is still held to `max_statement` as a whole.
                if (depth == 0) {
                    statement = 0;
                    in_value = false;
                    opened.clear();
                }
                dots = 0;
                break;
            case '=':
                dots = 0;
                in_value = true;
                break;
            default:
                break;
        }
        if (c == '#') {
            // A comment: its ASCII goes on as it is (toml++ judges its control characters),
            // each well-formed non-ASCII character becomes a blank.
            for (; i < n && text[i] != '\n'; ++i) {
                if (!above_ascii(text[i])) {
                    out.push_back(text[i]);
                    continue;
                }
                const std::size_t length = engine::utf8::decode(text, i).second;
                if (length == 0) return refuse(Fault::NotUtf8);
                out.push_back(' ');
                // The loop's own increment takes the last byte of the character.
                i += length - 1;
            }
            continue;  // the line feed is handled next
        }
        if (c != '"' && c != '\'') {
            // A decoded length of 0 marks ill-formed UTF-8, which is reported apart from a valid
            // character in the wrong place.
            if (above_ascii(c))
                return refuse(engine::utf8::decode(text, i).second ? Fault::NonAscii
                                                                   : Fault::NotUtf8);
            out.push_back(c);
            ++i;
            continue;
        }
        // A string. A literal one is handed on as a basic one, its backslashes and double quotes
        // escaped; every non-ASCII character becomes a \u or \U escape, which toml++ gives back
        // as the same UTF-8.
        const bool multi = i + 2 < n && text[i + 1] == c && text[i + 2] == c;
        // An empty string such as `''` is not followed by a third quote, so it opens as a
        // single-quoted one and closes at once.
        const std::size_t quotes = multi ? 3 : 1;
        i += quotes;
        out.append(quotes, '"');
        const bool escapes = c == '"';
        for (;;) {
            if (i >= n) return refuse(Fault::Unclosed);
            const char s = text[i];
            if (above_ascii(s)) {
                const auto [scalar, length] = engine::utf8::decode(text, i);
                if (length == 0) return refuse(Fault::NotUtf8);
                const auto value = static_cast<std::uint32_t>(scalar);
                if (value <= 0xFFFF)
                    fmt::format_to(std::back_inserter(out), "\\u{:04X}", value);
                else
                    fmt::format_to(std::back_inserter(out), "\\U{:08X}", value);
                i += length;
            } else if (escapes && s == '\\') {
                // The backslash and the next byte are copied as a pair, so an escaped quote does
                // not end the string. Whether the escape exists is for toml++ to judge.
                if (i + 1 >= n) return refuse(Fault::Unclosed);
                if (above_ascii(text[i + 1])) return refuse(Fault::Escape);
                out.append(text.substr(i, 2));
                i += 2;
            } else if (s == c) {
                if (!multi) {
                    out.push_back('"');
                    ++i;
                    break;
                }
                std::size_t run = 0;
                while (i < n && text[i] == c) ++run, ++i;
                // Five quotes are two of content and three that close. A run of two is all
                // content, and the string goes on.
                if (run > 5) return refuse(Fault::Unclosed);
                // Up to two quotes before the closing three belong to the string.
                const std::size_t kept = run >= 3 ? run - 3 : run;
                for (std::size_t k = 0; k < kept; ++k) out.append(escapes ? "\"" : "'");
                if (run >= 3) {
                    out.append("\"\"\"");
                    break;
                }
            } else if (!multi && (s == '\n' || s == '\r')) {
                return refuse(Fault::Unclosed);
            } else if (!escapes && (s == '\\' || s == '"')) {
                // The literal `'C:\dir'` goes out as `"C:\\dir"`, since a basic string would read
                // the lone backslash as an escape.
                out.push_back('\\');
                out.push_back(s);
                ++i;
            } else {
                out.push_back(s);
                ++i;
            }
        }
    }
    return out;
}

// No fault means only that the text passed the scan; toml++ may still find a syntax error in it.
std::optional<Fault> check(std::string_view text, const Limits& limits) {
    auto ascii = to_ascii(text, limits);
    if (!ascii) return ascii.error();
    return std::nullopt;
}

std::expected<toml::table, Error> parse(std::string_view text, std::string_view name,
                                        const Limits& limits) {
    auto ascii = to_ascii(text, limits);
    if (!ascii) {
        std::string what;
        switch (ascii.error()) {
            case Fault::TooLarge:
                what = fmt::format("larger than {} bytes", limits.max_bytes);
                break;
            case Fault::OverLimits:
                what = "nested too deeply or too many brackets and dots";
                break;
            case Fault::NonAscii:
                what = "a byte above 0x7F outside strings and comments";
                break;
            case Fault::NotUtf8:
                what = "not UTF-8";
                break;
            case Fault::Escape:
                what = "a byte above 0x7F right after a backslash";
                break;
            // Of the faults `to_ascii` returns, only `Unclosed` is left for this case.
            default:
                what = "a string left open";
                break;
        }
        return std::unexpected(Error{ascii.error(), fmt::format("{}: {}", name, what)});
    }
    try {
        return toml::parse(*ascii);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error{Fault::TooLarge, fmt::format("{}: out of memory", name)});
    } catch (const toml::parse_error& error) {
        // The position is one in the rewritten text. Line feeds are kept one for one, so the line
        // also holds for the input, but the column can shift after a character that became an
        // escape.
        const toml::source_position at = error.source().begin;
        return std::unexpected(
            Error{Fault::Syntax, fmt::format("{}: line {} column {}: {}", name, at.line, at.column,
                                             error.description())});
    }
}

}  // namespace app::toml_read
