/*
 * Reads a small TOML-like language into nested rules tables and compares the values it produces.
 * Comments are stripped and physical lines joined until their brackets balance; each resulting
 * logical line goes to a reader that holds the growing root and the path of the current header.
 * Headers create or enter tables, while a key line parses one value recursively and stores it at
 * that path. Errors travel up as plain text, and the document loop puts the line number in front
 * of them.
 */
#include "ks1/ground/rules/rules_text.h"

#include <charconv>
#include <cstddef>
#include <optional>
#include <utility>

#include <fmt/format.h>

namespace ks1::compendium {

namespace {

using Error = std::unexpected<std::string>;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// A plus sign is not in this set, so a value written +5 is rejected as a bad number.
bool is_number_char(char c) {
    return (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string_view rules_trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    return s;
}

// A logical line being read: the rules_trimmed text and the cursor, a byte offset into it.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;

    bool at_end() const { return pos >= text.size(); }
    // Needs a character under the cursor; callers test at_end first.
    char peek() const { return text[pos]; }
    void skip_space() {
        while (!at_end() && is_space(text[pos])) ++pos;
    }
};

// A double-quoted string; the cursor stands on the opening quote after the white space.
engine::Result<std::string> parse_string(Cursor& c) {
    c.skip_space();
    ++c.pos;  // both callers have seen the quote
    std::string out;
    while (true) {
        if (c.at_end()) return Error("unterminated string");
        const char ch = c.text[c.pos];
        if (ch == '"') {
            ++c.pos;
            return out;
        }
        if (ch == '\\') {
            // A backslash needs a character after it; as the last one of the text it is an error,
            // not a literal backslash.
            if (c.pos + 1 >= c.text.size()) return Error("bad escape");
            const char e = c.text[c.pos + 1];
            out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
            c.pos += 2;
            continue;
        }
        out += ch;
        ++c.pos;
    }
}

// A bare key (letters, digits, "_" and "-") or a quoted one.
engine::Result<std::string> parse_key(Cursor& c) {
    c.skip_space();
    // A quoted key may hold characters that a bare one cannot, such as spaces and dots, and it may
    // be empty.
    if (!c.at_end() && c.peek() == '"') return parse_string(c);
    const std::size_t start = c.pos;
    while (!c.at_end() && is_key_char(c.peek())) ++c.pos;
    // A bare key stops at the first foreign character, so a dotted key is not split: "a.b = 1"
    // yields the key "a" and then fails with "expected '=' at 1".
    if (c.pos == start) return Error(fmt::format("expected a key at {}", start));
    return std::string(c.text.substr(start, c.pos - start));
}

// Skips white space and steps past the "=" of a key; the message names where it was expected.
engine::Result<void> expect_equals(Cursor& c) {
    c.skip_space();
    if (c.at_end() || c.peek() != '=') return Error(fmt::format("expected '=' at {}", c.pos));
    ++c.pos;
    return {};
}

// A run of "-", digits and "_" read as a signed 64-bit decimal number, the underscores removed.
engine::Result<std::int64_t> parse_integer(Cursor& c) {
    // The start is kept for the error message, because the cursor has moved past the run by the
    // time the number is judged.
    const std::size_t start = c.pos;
    std::string digits;
    while (!c.at_end() && is_number_char(c.peek())) {
        if (c.peek() != '_') digits += c.peek();
        ++c.pos;
    }
    const auto bad = [start] { return Error(fmt::format("bad number at {}", start)); };
    // A minus sign is allowed only in front. Since the scan collects it anywhere, "12-5" arrives
    // here as one run and is rejected whole, while "1_000" has become "1000".
    if (digits.empty() || digits == "-" || digits.find('-', 1) != std::string::npos) return bad();
    std::int64_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // A number beyond the signed 64-bit range fails here and is not clamped.
    if (ec != std::errc() || ptr != end) return bad();
    return value;
}

// Declared early because arrays and inline tables call it for their elements while it calls them
// in turn.
engine::Result<RulesValue> parse_value(Cursor& c, std::size_t depth);

engine::Result<RulesValue> parse_array(Cursor& c, std::size_t depth) {
    // Steps over the opening bracket that parse_value has already seen.
    ++c.pos;
    RulesArray out;
    while (true) {
        c.skip_space();
        if (!c.at_end() && c.peek() == ']') {
            ++c.pos;
            return RulesValue{std::move(out)};
        }
        // This call also ends the loop when the text runs out before the closing bracket:
        // parse_value then reports "expected a value".
        engine::Result<RulesValue> item = parse_value(c, depth);
        if (!item) return Error(std::move(item.error()));
        out.push_back(std::move(*item));
        c.skip_space();
        // The comma is optional, so "[1 2]" reads like "[1, 2]", and a comma before the closing
        // bracket is accepted.
        if (!c.at_end() && c.peek() == ',') ++c.pos;
    }
}

engine::Result<RulesValue> parse_inline_table(Cursor& c, std::size_t depth) {
    ++c.pos;
    RulesTable out;
    while (true) {
        c.skip_space();
        if (!c.at_end() && c.peek() == '}') {
            ++c.pos;
            return RulesValue{std::move(out)};
        }
        // A table that is never closed ends here, since parse_key fails at the end of the text.
        engine::Result<std::string> key = parse_key(c);
        if (!key) return Error(std::move(key.error()));
        if (auto eq = expect_equals(c); !eq) return Error(std::move(eq.error()));
        engine::Result<RulesValue> value = parse_value(c, depth);
        if (!value) return Error(std::move(value.error()));
        // A key given twice in one inline table keeps its last value.
        out.insert_or_assign(std::move(*key), std::move(*value));
        c.skip_space();
        if (!c.at_end() && c.peek() == ',') ++c.pos;
    }
}

// One value by its first character; `depth` counts the arrays and inline tables around it.
engine::Result<RulesValue> parse_value(Cursor& c, std::size_t depth) {
    c.skip_space();
    if (c.at_end()) return Error("expected a value");
    const char first = c.peek();
    if (first == '"') {
        engine::Result<std::string> s = parse_string(c);
        if (!s) return Error(std::move(s.error()));
        return RulesValue{std::move(*s)};
    }
    if (first == '[' || first == '{') {
        // Testing before the descent bounds the recursion, and so the stack used, however many
        // brackets the text opens. Exactly kMaxNesting levels are accepted.
        if (depth >= kMaxNesting) return Error("nested too deeply");
        return first == '[' ? parse_array(c, depth + 1) : parse_inline_table(c, depth + 1);
    }
    if (first == 't' || first == 'f') {
        const std::string_view rest = c.text.substr(c.pos);
        if (rest.starts_with("true")) {
            c.pos += 4;
            return RulesValue{true};
        }
        if (rest.starts_with("false")) {
            c.pos += 5;
            return RulesValue{false};
        }
        return Error("bad literal");
    }
    // Whatever matched no other kind is tried as a number, so an unquoted word comes out as "bad
    // number".
    engine::Result<std::int64_t> n = parse_integer(c);
    if (!n) return Error(std::move(n.error()));
    return RulesValue{*n};
}

// Walks from the root along the parts: an absent key becomes an empty table, a table is entered,
// and an array whose last element is a table enters that last table.
engine::Result<RulesTable*> table_at_path(RulesTable& root, const std::vector<std::string>& parts,
                                          std::size_t count) {
    RulesTable* at = &root;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string& part = parts[i];
        auto it = at->find(part);
        // Missing tables are created on the way, so a header [a.b] needs no [a] before it.
        if (it == at->end()) it = at->emplace(part, RulesValue{RulesTable{}}).first;
        if (auto* table = std::get_if<RulesTable>(&it->second.v)) {
            at = table;
            continue;
        }
        auto* array = std::get_if<RulesArray>(&it->second.v);
        if (array && !array->empty()) {
            // After two [[record]] headers the path "record" leads to the second table, which is
            // how the keys that follow reach the newest element.
            if (auto* last = std::get_if<RulesTable>(&array->back().v)) {
                at = last;
                continue;
            }
        }
        return Error(part + ": not a table");
    }
    return at;
}

// The parts of a header's inner text, split at every "." and each rules_trimmed.
engine::Result<std::vector<std::string>> header_parts(std::string_view inner) {
    std::vector<std::string> parts;
    while (true) {
        // The limit is tested before each part is added, so kMaxNesting parts pass and one more
        // fails. On success there is at least one part, even for empty text, and array_header
        // relies on that for its last part.
        if (parts.size() == kMaxNesting) return Error("nested too deeply");
        const std::size_t dot = inner.find('.');
        parts.emplace_back(rules_trimmed(inner.substr(0, dot)));
        if (dot == std::string_view::npos) return parts;
        inner.remove_prefix(dot + 1);
    }
}

// The reading state: the root, the current header path.
struct Reader {
    RulesTable root;
    // Empty until the first header, so keys before it land in the root. The names are walked from
    // the root again for each key line.
    std::vector<std::string> path;

    engine::Result<void> line(std::string_view text) {
        const std::string_view l = rules_trimmed(text);
        if (l.empty()) return {};
        // The doubled form must be tested first, because such a line also begins and ends with
        // single brackets.
        if (l.size() >= 4 && l.starts_with("[[") && l.ends_with("]]"))
            return array_header(l.substr(2, l.size() - 4));
        if (l.size() > 1 && l.front() == '[' && l.back() == ']') {
            engine::Result<std::vector<std::string>> parts =
                header_parts(l.substr(1, l.size() - 2));
            if (!parts) return Error(std::move(parts.error()));
            // The walk is made for its effect as well as its check: a header with no keys under it
            // still leaves an empty table. The path changes only once the walk has succeeded.
            if (auto t = table_at_path(root, *parts, parts->size()); !t)
                return Error(std::move(t.error()));
            path = std::move(*parts);
            return {};
        }
        return key_line(l);
    }

    engine::Result<void> array_header(std::string_view inner) {
        engine::Result<std::vector<std::string>> parts = header_parts(inner);
        if (!parts) return Error(std::move(parts.error()));
        // Only the parts before the last are walked as tables; the last one names the array
        // itself.
        engine::Result<RulesTable*> parent = table_at_path(root, *parts, parts->size() - 1);
        if (!parent) return Error(std::move(parent.error()));
        const std::string& last = parts->back();
        auto it = (*parent)->find(last);
        if (it == (*parent)->end()) it = (*parent)->emplace(last, RulesValue{RulesArray{}}).first;
        auto* array = std::get_if<RulesArray>(&it->second.v);
        // A name already used for a table or a plain value cannot become an array.
        if (!array) return Error(last + " is not an array");
        // Each header of this form appends a fresh table, and table_at_path enters it for the keys
        // below.
        array->push_back(RulesValue{RulesTable{}});
        path = std::move(*parts);
        return {};
    }

    engine::Result<void> key_line(std::string_view l) {
        Cursor c{l};
        engine::Result<std::string> key = parse_key(c);
        if (!key) return Error(std::move(key.error()));
        if (auto eq = expect_equals(c); !eq) return eq;
        // Nesting is counted afresh for each value; the length of the header path does not add to
        // it.
        engine::Result<RulesValue> value = parse_value(c, 0);
        if (!value) return Error(std::move(value.error()));
        // A key repeated under the same path replaces the earlier value.
        engine::Result<RulesTable*> table = table_at_path(root, path, path.size());
        if (!table) return Error(std::move(table.error()));
        (*table)->insert_or_assign(std::move(*key), std::move(*value));
        return {};
    }
};

// Appends one physical line to the logical line without its comment; adds its brackets to the
// depth. The in-string flag starts false on every line.
void scan_line(std::string& out, std::string_view line, int& depth) {
    bool in_string = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // The escaped character is copied unseen, so \" neither closes the string nor lets a later
        // "#" start a comment.
        if (in_string && c == '\\' && i + 1 < line.size()) {
            out += c;
            out += line[++i];
            continue;
        }
        if (c == '"') {
            in_string = !in_string;
        } else if (!in_string) {
            // The comment is dropped before its brackets are counted, so a "[" in it cannot hold
            // the statement open.
            if (c == '#') break;
            if (c == '[' || c == '{') ++depth;
            if (c == ']' || c == '}') --depth;
        }
        out += c;
    }
}

}  // namespace

engine::Result<RulesTable> parse_document(std::string_view text) {
    Reader reader;
    std::string logical;
    int depth = 0;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end == std::string_view::npos) {
            text = {};
        } else {
            text.remove_prefix(end + 1);
            // The carriage return is removed only as part of a CR LF pair; one at the very end of
            // the text is dropped later as white space.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        }
        ++number;
        scan_line(logical, line, depth);
        // Keeps tokens of joined lines apart. It also makes the text non-empty while a statement
        // is unfinished, which the test after the loop relies on.
        logical += ' ';
        // For "a = [1," followed by "2]" the depth is 1 and then 0, so both lines are read as one
        // statement, and an error in it names the second line.
        if (depth >= 1) continue;
        if (auto done = reader.line(logical); !done)
            return Error(fmt::format("npcs.toml line {}: {}", number, done.error()));
        logical.clear();
        // Surplus closing brackets leave a negative depth, which must not carry over into the next
        // statement.
        depth = 0;
    }
    // A bracket or brace still open at the end leaves its statement unread.
    if (!logical.empty())
        return Error(fmt::format("npcs.toml line {}: unclosed array or inline table", number));
    // The root is a member of a local object, so it would be copied without the explicit move.
    return std::move(reader.root);
}

bool value_eq(const RulesValue& a, const RulesValue& b) {
    // Equal types are what make the dereferences of b below valid, so this test has to stay first.
    if (a.v.index() != b.v.index()) return false;
    if (const auto* x = a.array()) {
        const RulesArray& y = *b.array();
        if (x->size() != y.size()) return false;
        for (std::size_t i = 0; i < x->size(); ++i)
            if (!value_eq((*x)[i], y[i])) return false;
        return true;
    }
    if (const auto* x = a.table()) {
        const RulesTable& y = *b.table();
        // Equal sizes let the loop test only one iterator. The pairwise walk also relies on both
        // tables giving their keys in the same order.
        if (x->size() != y.size()) return false;
        for (auto i = x->begin(), j = y.begin(); i != x->end(); ++i, ++j)
            if (i->first != j->first || !value_eq(i->second, j->second)) return false;
        return true;
    }
    if (const auto* x = a.string()) return *x == *b.string();
    if (const auto* x = a.integer()) return *x == *b.integer();
    return *a.boolean() == *b.boolean();
}

}  // namespace ks1::compendium
