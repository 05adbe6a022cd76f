#include "app/look/toml_read.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

namespace app::toml_read {

namespace {

bool above_ascii(char c) {
    return static_cast<unsigned char>(c) > 0x7F;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::optional<Fault> check(std::string_view text, const Limits& limits) {
    if (text.size() > limits.max_bytes) return Fault::TooLarge;
    std::size_t total = 0;
    int depth = 0, statement = 0, dots = 0;
    // Whether the text stands in a value (after a key's "="), where dots belong to numbers and
    // dates; and the open brackets and braces, innermost last.
    bool in_value = false;
    std::string opened;
    const std::size_t n = text.size();
    std::size_t i = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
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
                opened.push_back(c);
                if (c == '{') in_value = false;  // an inline table's keys follow
                ++i;
                break;
            case '.':
                if (!in_value && !count(dots, limits.max_nested)) return Fault::OverLimits;
                ++i;
                break;
            case ']':
            case '}':
                depth = std::max(depth - 1, 0);
                if (!opened.empty()) {
                    const char kind = opened.back();
                    opened.pop_back();
                    if (kind == '{' || !opened.empty()) in_value = true;
                }
                ++i;
                break;
            case ',':
                if (!opened.empty() && opened.back() == '{') {
                    in_value = false;
                    dots = 0;
                }
                ++i;
                break;
            case '#':
                i = text.find('\n', i);
                if (i == std::string_view::npos) return std::nullopt;
                break;  // the line feed is handled next
            case '\n':
                if (depth == 0) {
                    statement = 0;
                    in_value = false;
                    opened.clear();
                }
                dots = 0;
                ++i;
                break;
            case '=':
                dots = 0;
                in_value = true;
                ++i;
                break;
            case '"':
            case '\'': {
                const bool multi = i + 2 < n && text[i + 1] == c && text[i + 2] == c;
                i += multi ? 3 : 1;
                const bool escapes = c == '"';
                for (;;) {
                    if (i >= n) return Fault::Unclosed;
                    const char s = text[i];
                    if (escapes && s == '\\') {
                        ++i;
                        if (i < n && above_ascii(text[i])) return Fault::Escape;
                        // A line-ending backslash of a multi-line string takes the blanks and
                        // line ends after it.
                        std::size_t j = i;
                        while (multi && j < n && is_blank(text[j])) ++j;
                        if (multi && j < n && (text[j] == '\n' || text[j] == '\r')) {
                            while (j < n &&
                                   (is_blank(text[j]) || text[j] == '\n' || text[j] == '\r'))
                                ++j;
                            if (j < n && above_ascii(text[j])) return Fault::Escape;
                            i = j;
                        } else {
                            ++i;
                        }
                    } else if (s == c) {
                        if (!multi) {
                            ++i;
                            break;
                        }
                        std::size_t run = 0;
                        while (i < n && text[i] == c) ++run, ++i;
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
                if (above_ascii(c)) return Fault::NonAscii;
                ++i;
        }
    }
    return std::nullopt;
}

std::expected<toml::table, Error> parse(std::string_view text, std::string_view name,
                                        const Limits& limits) {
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
            case Fault::Escape:
                what = "a byte above 0x7F right after a backslash";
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
