/*
 * Walks a rules text statement by statement, checks that each one outside a header is a key
 * followed by "=", and keeps only the version of the meta section. Physical lines are joined while
 * a bracket is open, and the joined text is then taken as a header or a key line. Other values are
 * passed over unread.
 */
#include "ks1/ground/rules/rules_seams.h"

#include <cstddef>
#include <string>

#include <fmt/format.h>

namespace ks1::compendium {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// One physical line without its comment; the bracket depth it adds.
std::string scan_line(std::string_view line, int& depth) {
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // A backslash and the character after it are copied as a pair, so an escaped quote does
        // not end the string.
        if (in_string && c == '\\' && i + 1 < line.size()) {
            out += c;
            out += line[++i];
            continue;
        }
        if (c == '"') in_string = !in_string;
        if (!in_string && c == '#') break;
        if (!in_string && (c == '[' || c == '{')) ++depth;
        if (!in_string && (c == ']' || c == '}')) --depth;
        out += c;
    }
    return out;
}

// The text of a plain double-quoted string at `at`, escapes \n and \t read, others kept as the
// character after the backslash.
std::string quoted(std::string_view s, std::size_t at) {
    std::string out;
    for (std::size_t i = at + 1; i < s.size() && s[i] != '"'; ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char e = s[++i];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

engine::Result<Compendium> load(std::string_view text) {
    Compendium out;
    std::string header;
    std::string logical;
    int depth = 0;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Physical lines are counted, so an error in a statement spread over several lines names
        // its last line.
        ++number;
        logical += scan_line(line, depth);
        // The space stands in for the line break and keeps words on neighbouring lines apart.
        logical += ' ';
        if (depth >= 1) continue;
        const std::string_view l = trimmed(logical);
        // A doubled header such as [[record]] passes this test too. Its header text becomes
        // "[record]", which cannot be mistaken for "meta".
        if (l.size() > 1 && l.front() == '[' && l.back() == ']') {
            header = std::string(trimmed(l.substr(1, l.size() - 2)));
        } else if (!l.empty()) {
            std::size_t at = 0;
            if (l[0] == '"') {
                at = l.find('"', 1);
                // Without a closing quote the key runs to the end of the line, and the test for
                // "=" below then reports the error.
                at = at == std::string_view::npos ? l.size() : at + 1;
            } else {
                while (at < l.size() && is_key_char(l[at])) ++at;
                if (at == 0)
                    return std::unexpected(
                        fmt::format("npcs.toml line {}: expected a key at 0", number));
            }
            const std::string_view key = l.substr(0, at);
            while (at < l.size() && is_space(l[at])) ++at;
            if (at >= l.size() || l[at] != '=')
                return std::unexpected(
                    fmt::format("npcs.toml line {}: expected '=' at {}", number, at));
            ++at;
            while (at < l.size() && is_space(l[at])) ++at;
            // If the key is repeated, the last version read is the one kept.
            if (header == "meta" && key == "version" && at < l.size() && l[at] == '"')
                out.version = quoted(l, at);
        }
        logical.clear();
        // A surplus closing bracket takes the depth below zero; the reset keeps that from
        // cancelling an opening bracket in the next statement.
        depth = 0;
    }
    return out;
}

}  // namespace ks1::compendium
