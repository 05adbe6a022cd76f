/*
 * Parses input scripts into numbered events. parse cuts the text into lines, drops comments and
 * outer white space, splits the rest into words and lets instruction pick the event by word count;
 * the first failure ends the parse with its line number. The helpers report failure as an empty
 * optional, and parse and load turn it into a ParseError. The split words are views into the
 * script text, while the events own their values.
 */
#include "engine/io/script.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <limits>

namespace engine::script {
namespace {

// Byte length of the Unicode white-space character that starts `s` (UTF-8), or 0.
std::size_t space_at(std::string_view s) {
    if (s.empty()) return 0;
    // Reads past the end as 0, which matches no sequence below, so a truncated character is not
    // white space.
    const auto b = [&](std::size_t i) { return i < s.size() ? std::uint8_t(s[i]) : 0; };
    const std::uint8_t c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;    // U+1680
    if (c == 0xE2 && b(1) == 0x80) {
        const std::uint8_t d = b(2);
        // U+2000..U+200A, U+2028, U+2029, U+202F
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;
    }
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Byte length of the white space that ends `s`, looking back over at most 3 bytes per char.
std::size_t space_before(std::string_view s) {
    for (std::size_t n = 1; n <= 3 && n <= s.size(); ++n) {
        // The match must reach the end of the text: for " b", n = 2 finds a space of length 1,
        // which is not trailing and does not count.
        if (space_at(s.substr(s.size() - n)) == n) return n;
    }
    return 0;
}

std::string_view trim(std::string_view s) {
    while (std::size_t n = space_at(s)) s.remove_prefix(n);
    while (std::size_t n = space_before(s)) s.remove_suffix(n);
    return s;
}

// Splits a trimmed instruction at runs of white space; none when it has more than four words.
std::optional<std::vector<std::string_view>> words_of(std::string_view s) {
    // The input must be trimmed: leading white space would make the first pass push an empty word.
    // Each pass ends by skipping the run after its word, so inner runs add none.
    std::vector<std::string_view> words;
    while (!s.empty()) {
        std::size_t end = 0;
        while (end < s.size() && space_at(s.substr(end)) == 0) ++end;
        if (words.size() == 4) return std::nullopt;
        words.push_back(s.substr(0, end));
        s.remove_prefix(end);
        while (std::size_t n = space_at(s)) s.remove_prefix(n);
    }
    return words;
}

// An unsigned decimal number, or hexadecimal after "0x"/"0X", that fits 32 bits; no sign.
std::optional<std::uint32_t> number(std::string_view s) {
    unsigned base = 10;
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    // A bare "0x" has nothing left here and is refused rather than read as 0.
    if (s.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : s) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = unsigned(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = unsigned(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = unsigned(c - 'A' + 10);
        } else {
            return std::nullopt;
        }
        value = value * base + digit;
        // Checked after each digit, so value fits 32 bits before the next multiplication and the
        // 64-bit sum cannot wrap, however many digits follow.
        if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    return std::uint32_t(value);
}

std::optional<std::uint32_t> number_at_most(std::string_view s, std::uint32_t limit) {
    auto value = number(s);
    if (!value || *value > limit) return std::nullopt;
    return value;
}

// A mouse coordinate: a number, optionally after one "-", within the signed 16-bit range.
std::optional<std::int16_t> coordinate(std::string_view s) {
    // number takes no sign, so "--5" and "+5" fail, while "-0x10" gives -16. The negation is done
    // in 64 bits, which lets "-32768" through although 32768 alone is out of range.
    const bool negative = !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    auto magnitude = number(s);
    if (!magnitude) return std::nullopt;
    const std::int64_t value = negative ? -std::int64_t(*magnitude) : std::int64_t(*magnitude);
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        return std::nullopt;
    }
    return std::int16_t(value);
}

std::optional<ScriptEvent> key_event(std::string_view word) {
    auto key = number_at_most(word, 0xFFFF);
    if (!key) return std::nullopt;
    return Key{std::uint16_t(*key)};
}

// The word count picks the candidates, then the first word, matched case-sensitively, picks the
// form. A lone word must be a key number, so "27" and "key 27" give the same event.
std::optional<ScriptEvent> instruction(const std::vector<std::string_view>& w) {
    switch (w.size()) {
        case 1:
            return key_event(w[0]);
        case 2:
            if (w[0] == "key") return key_event(w[1]);
            if (w[0] == "ticks") {
                if (auto n = number(w[1])) return Ticks{*n};
            }
            return std::nullopt;
        case 3:
            if (w[0] == "patch") {
                auto offset = number_at_most(w[1], 0xFFFF);
                auto value = number_at_most(w[2], 0xFF);
                if (offset && value) return Patch{std::uint16_t(*offset), std::uint8_t(*value)};
            } else if (w[0] == "at") {
                auto name = Checkpoint::from(w[1]);
                auto tick = number(w[2]);
                if (name && tick) return At{*name, *tick};
            }
            return std::nullopt;
        case 4:
            if (w[0] == "mouse") {
                auto col = coordinate(w[1]);
                auto row = coordinate(w[2]);
                auto event = number_at_most(w[3], 0xFFFF);
                // The script gives col, row, event, but MouseEvent starts with event and buttons:
                // "mouse 10 4 1" becomes event 1, buttons 0, col 10, row 4.
                if (col && row && event) return Mouse{{std::uint16_t(*event), 0, *col, *row}};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace

// The accepted characters exclude the zero byte, so the padding after the name marks its end for
// text().
std::optional<Checkpoint> Checkpoint::from(std::string_view name) {
    if (name.empty() || name.size() > kCheckpointBytes) return std::nullopt;
    Checkpoint checkpoint;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return std::nullopt;
        checkpoint.bytes[i] = std::uint8_t(c);
    }
    return checkpoint;
}

std::string_view Checkpoint::text() const {
    // A full 32-byte name has no zero byte; the search then stops at the array's end and the whole
    // array is the name.
    const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
    return {reinterpret_cast<const char*>(bytes.data()), std::size_t(end - bytes.begin())};
}

std::string debug_text(const ScriptEvent& event) {
    struct Visitor {
        std::string operator()(const Key& e) const { return input::to_text(input::Key{e.key}); }
        std::string operator()(const Ticks& e) const { return fmt::format("Ticks({})", e.count); }
        std::string operator()(const Mouse& e) const { return input::to_text(e.event); }
        std::string operator()(const Patch& e) const {
            return fmt::format("Patch {{ offset: {}, value: {} }}", e.offset, e.value);
        }
        std::string operator()(const At& e) const {
            return fmt::format("At {{ name: Checkpoint([{}]), tick: {} }}",
                               fmt::join(e.name.bytes, ", "), e.tick);
        }
    };
    return std::visit(Visitor{}, event);
}

std::string debug_text(const std::optional<ScriptEvent>& event) {
    return event ? "Some(" + debug_text(*event) + ")" : "None";
}

std::expected<std::vector<ParsedLine>, ParseError> parse(std::string_view text) {
    if (text.size() > kMaxScriptBytes) {
        return std::unexpected(
            ParseError{1, fmt::format("script exceeds {} bytes", kMaxScriptBytes)});
    }
    std::vector<ParsedLine> lines;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const std::size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        // Only a carriage return before a line feed is dropped here, so it does not count towards
        // the line limit. One at the end of an unterminated last line does count, and trim removes
        // it later.
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);

        if (line.size() > kMaxLineBytes) {
            return std::unexpected(
                ParseError{number, fmt::format("line exceeds {} bytes", kMaxLineBytes)});
        }
        // The length limit above covers the comment and outer white space too, as they are cut
        // only now.
        const std::string_view body = trim(line.substr(0, line.find('#')));
        if (body.empty()) continue;
        // Tested before adding, so exactly kMaxInstructions pass; the next non-blank line gives
        // this error even if it is malformed. Blank and comment lines do not count, though they
        // advance the line number.
        if (lines.size() == kMaxInstructions) {
            return std::unexpected(ParseError{
                number, fmt::format("script exceeds {} instructions", kMaxInstructions)});
        }
        const auto words = words_of(body);
        auto event = words ? instruction(*words) : std::nullopt;
        if (!event) return std::unexpected(ParseError{number, std::string(body)});
        lines.push_back(ParsedLine{number, *event});
    }
    return lines;
}

// The whole script is parsed first, so a malformed line is reported ahead of a well-formed non-key
// instruction that stands earlier.
std::expected<std::vector<std::uint16_t>, ParseError> load(std::string_view text) {
    auto lines = parse(text);
    if (!lines) return std::unexpected(lines.error());
    std::vector<std::uint16_t> keys;
    keys.reserve(lines->size());
    for (const ParsedLine& line : *lines) {
        const Key* key = std::get_if<Key>(&line.event);
        if (!key) return std::unexpected(ParseError{line.line, debug_text(line.event)});
        keys.push_back(key->key);
    }
    return keys;
}

}  // namespace engine::script
