/*
 * Turns scenario TOML text into a JSON value, or refuses it with a message for the first fault
 * found. parse_and_validate drives the path: guarded parse, conversion to JSON, the save or place
 * rule, the schema walk, then the rules tied to the format number and to the ship. The schema walk
 * is check_node, which recurses through check_object and check_array and resolves references from
 * the schema root. The order of these steps decides which message a scenario with several faults
 * gets. The parsed schema is the only state kept between calls.
 */
#include "app/scenario/validate.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <utility>

#include <fmt/format.h>

#include "app/look/toml_read.h"
#include "engine/core/json/equal.h"
#include "engine/core/json/write.h"

namespace app::validate {
namespace {

// Larger unsigned values have no signed 64-bit form, so as_int64 compares with this before it
// casts.
constexpr std::uint64_t kSignedMax = std::numeric_limits<std::int64_t>::max();

// The value as a signed 64-bit integer, when it is an integer that fits.
std::optional<std::int64_t> as_int64(const Value& v) {
    // The unsigned case comes first because is_number_integer also holds for unsigned values, and
    // reading a large one as signed would make it negative.
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        if (u > kSignedMax) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

// A non-negative integer bound such as "minLength".
std::optional<std::uint64_t> as_count(const Value& v) {
    if (v.is_number_unsigned()) return v.get<std::uint64_t>();
    // The sign is tested before the cast, since -1 would otherwise become a huge bound.
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

// A keyword's value; nothing when the node is not an object or lacks the key.
const Value* keyword(const Value& node, std::string_view key) {
    if (!node.is_object()) return nullptr;
    const auto it = node.find(key);
    return it == node.end() ? nullptr : &*it;
}

// Paths carry no leading slash: "party" and then "members" give "party/members", and an array
// index is appended the same way.
std::string child(std::string_view path, std::string_view key) {
    if (path.empty()) return std::string(key);
    return fmt::format("{}/{}", path, key);
}

// Unicode scalar values of a UTF-8 text: every byte that does not continue a sequence.
std::uint64_t characters(std::string_view s) {
    // The two bytes C3 A9 count as one, because A9 has the form 10xxxxxx and is skipped.
    std::uint64_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

// True for an empty text, so callers that need at least one digit must test the length themselves.
bool all_digits(std::string_view s) {
    for (const char c : s)
        if (!is_digit(c)) return false;
    return true;
}

// "A" or "F" (the letter `lead`) followed by one of the two words or by one or more digits.
bool lead_then(std::string_view s, char lead, std::string_view w1, std::string_view w2) {
    // The words are compared whole and need not begin with `lead`: match_pattern passes "Am"
    // together with the letter F.
    if (s == w1 || s == w2) return true;
    return s.size() >= 2 && s[0] == lead && all_digits(s.substr(1));
}

// Resolves a JSON Pointer (RFC 6901) within `root`.
const Value* resolve(const Value& root, std::string_view pointer) {
    const Value* at = &root;
    // Each turn consumes one "/token" and moves one level down; an empty pointer yields the root
    // itself.
    while (!pointer.empty()) {
        if (pointer[0] != '/') return nullptr;
        pointer.remove_prefix(1);
        const std::size_t end = pointer.find('/');
        const std::string_view raw = pointer.substr(0, end);
        // The rest keeps its leading slash, which the next turn expects.
        pointer = end == std::string_view::npos ? std::string_view{} : pointer.substr(end);
        std::string token;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            // Both escapes are decoded in a single pass, so "~01" becomes "~1" and not "/". A
            // tilde without 0 or 1 after it stays as it is.
            if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
                token += raw[i + 1] == '0' ? '~' : '/';
                ++i;
            } else {
                token += raw[i];
            }
        }
        if (at->is_object()) {
            const auto it = at->find(token);
            if (it == at->end()) return nullptr;
            at = &*it;
        } else if (at->is_array()) {
            // An array index must be plain decimal without leading zeros: "0" and "10" pass, "01"
            // does not.
            if (token.empty() || !all_digits(token) || (token.size() > 1 && token[0] == '0'))
                return nullptr;
            // std::stoull throws on overflow. Every number of 19 digits fits in 64 unsigned bits,
            // so this limit keeps the call from throwing.
            if (token.size() > 19) return nullptr;
            const std::uint64_t index = std::stoull(token);
            if (index >= at->size()) return nullptr;
            at = &(*at)[static_cast<std::size_t>(index)];
        } else {
            return nullptr;
        }
    }
    return at;
}

bool type_matches(std::string_view type, const Value& v) {
    if (type == "array") return v.is_array();
    if (type == "object") return v.is_object();
    if (type == "string") return v.is_string();
    if (type == "boolean") return v.is_boolean();
    // An unsigned value above the signed 64-bit maximum does not count as an integer here.
    if (type == "integer") return as_int64(v).has_value();
    return false;  // "number", "null" and unknown names never pass
}

// Both bounds are inclusive, and a bound that is not itself a signed 64-bit integer is passed
// over.
std::optional<std::string> check_integer(const Value& node, std::int64_t v, std::string_view path) {
    for (const std::string_view key : {"minimum", "maximum"}) {
        const Value* bound = keyword(node, key);
        if (!bound) continue;
        const std::optional<std::int64_t> b = as_int64(*bound);
        if (!b) continue;
        if (key == "minimum" ? v < *b : v > *b)
            return error_at(path, "integer outside permitted range");
    }
    return std::nullopt;
}

// Whether `n` lies outside the node's bounds `min_key` and `max_key`.
bool outside_counts(const Value& node, std::string_view min_key, std::string_view max_key,
                    std::uint64_t n) {
    // Each bound is optional and inclusive: with a minimum of 2 and a maximum of 4, the counts 2
    // and 4 lie inside.
    if (const Value* lo = keyword(node, min_key))
        if (const auto b = as_count(*lo); b && n < *b) return true;
    if (const Value* hi = keyword(node, max_key))
        if (const auto b = as_count(*hi); b && n > *b) return true;
    return false;
}

// The size limit and the required keys are checked before any member, so a missing key is reported
// ahead of a fault inside a member that is present.
std::optional<std::string> check_object(const Value& root, const Value& node, const Value& value,
                                        std::string_view path) {
    if (const Value* max = keyword(node, "maxProperties"))
        if (const auto b = as_count(*max); b && value.size() > *b)
            return error_at(path, "section must be empty");
    if (const Value* required = keyword(node, "required"); required && required->is_array()) {
        for (const Value& key : *required) {
            if (!key.is_string()) continue;
            const std::string_view k = engine::json::text(key);
            if (value.find(k) == value.end()) return fmt::format("{}/{}: required field", path, k);
        }
    }
    const Value* names = keyword(node, "propertyNames");
    const Value* properties = keyword(node, "properties");
    const Value* additional = keyword(node, "additionalProperties");
    for (const auto& [key, member] : value.items()) {
        const std::string member_path = child(path, key);
        if (names) {
            // The key is wrapped as a string value, so the length and pattern keywords apply to
            // names just as they do to values.
            if (auto fault = check_node(root, *names, Value(key), member_path)) return fault;
        }
        // A declared name is checked against its own schema only; additionalProperties governs
        // just the names not listed in properties. Without that keyword an undeclared member is
        // accepted unchecked.
        const Value* declared = properties ? keyword(*properties, key) : nullptr;
        if (declared) {
            if (auto fault = check_node(root, *declared, member, member_path)) return fault;
        } else if (additional && additional->is_boolean() && !additional->get<bool>()) {
            return fmt::format("{}: unknown field", member_path);
        } else if (additional && additional->is_object()) {
            if (auto fault = check_node(root, *additional, member, member_path)) return fault;
        }
    }
    return std::nullopt;
}

std::optional<std::string> check_array(const Value& root, const Value& node, const Value& value,
                                       std::string_view path) {
    if (outside_counts(node, "minItems", "maxItems", value.size()))
        return error_at(path, "array length outside permitted range");
    const Value* prefix = keyword(node, "prefixItems");
    if (prefix && !prefix->is_array()) prefix = nullptr;
    const Value* items = keyword(node, "items");
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Elements take the prefix schema at their own position, and later ones take `items`. With
        // two prefix entries, elements 0 and 1 use those and element 2 uses `items`. An element
        // with neither is not checked.
        const Value* schema = prefix && i < prefix->size() ? &(*prefix)[i] : items;
        if (!schema) continue;
        if (auto fault = check_node(root, *schema, value[i], child(path, std::to_string(i))))
            return fault;
    }
    return std::nullopt;
}

}  // namespace

bool json_equal(const Value& a, const Value& b) {
    return engine::json::equal(a, b);
}

// An empty path stands for the whole document and is shown as "(top)".
std::string error_at(std::string_view path, std::string_view text) {
    return fmt::format("{}: {}", path.empty() ? std::string_view("(top)") : path, text);
}

// Accepts only a relative path that has no ".." piece and ends in .kssav. Both kinds of slash
// count as separators, whatever the platform.
bool is_save_path(std::string_view s) {
    if (!s.empty()) {
        if (s[0] == '/' || s[0] == '\\') return false;
        const unsigned char c = static_cast<unsigned char>(s[0]);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // A letter and a colon form a drive prefix, so "c:x.kssav" is refused even without a
        // slash.
        if (s.size() >= 2 && letter && s[1] == ':') return false;
    }
    std::size_t start = 0;
    // The loop runs one step past the end so that the last piece is tested too. Only a whole piece
    // equal to ".." is refused; "a..b" is an ordinary name.
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == '/' || s[i] == '\\') {
            if (s.substr(start, i - start) == "..") return false;
            start = i + 1;
        }
    }
    // The suffix has 6 characters, so a length of 7 demands at least one more before it: ".kssav"
    // alone fails.
    return s.size() >= 7 && s.ends_with(".kssav");
}

// No regular expression engine is involved: the pattern text is compared literally with the known
// patterns, each of which has its own hand-written test. An unknown pattern matches no string, so
// a pattern added to the schema, or respelled there, also needs a branch here.
bool match_pattern(std::string_view pattern, std::string_view s) {
    if (pattern == "^[0-9]{1,2}$") return !s.empty() && s.size() <= 2 && all_digits(s);
    if (pattern == "^[0-9]{1,3}$") return !s.empty() && s.size() <= 3 && all_digits(s);
    if (pattern == "^[0-9A-HJ]{6}$") {
        if (s.size() != 6) return false;
        for (const char c : s)
            if (!is_digit(c) && !(c >= 'A' && c <= 'H') && c != 'J') return false;
        return true;
    }
    if (pattern == "^[a-z][a-z0-9_]*$") {
        if (s.empty() || !is_lower(s[0])) return false;
        for (const char c : s.substr(1))
            if (!is_lower(c) && !is_digit(c) && c != '_') return false;
        return true;
    }
    if (pattern == "^[0-9]+(\\.[0-9]+)*$") {
        std::size_t start = 0;
        // One step past the end closes the last piece. "1.2" passes, while "1.", ".1" and an empty
        // text each leave an empty piece and fail.
        for (std::size_t i = 0; i <= s.size(); ++i) {
            if (i == s.size() || s[i] == '.') {
                const std::string_view piece = s.substr(start, i - start);
                if (piece.empty() || !all_digits(piece)) return false;
                start = i + 1;
            }
        }
        return true;
    }
    if (pattern == "^([0-9]|[1-6][0-9]|70)$") {
        if (s.empty() || s.size() > 2 || !all_digits(s)) return false;
        // A leading zero is refused: "7" passes, "07" does not.
        if (s.size() == 2 && s[0] == '0') return false;
        // At most two digits remain at this point, so std::stoi cannot throw; "70" passes and "71"
        // fails.
        return std::stoi(std::string(s)) <= 70;
    }
    if (pattern == "^(Ap|As|A[0-9]+) (Fs|Am|F[0-9]+)$") {
        // The split is at the first space. A second space falls into the right half, which then
        // matches neither word nor digits. "A12 F3" passes, "A12  F3" does not.
        const std::size_t space = s.find(' ');
        if (space == std::string_view::npos) return false;
        return lead_then(s.substr(0, space), 'A', "Ap", "As") &&
               lead_then(s.substr(space + 1), 'F', "Fs", "Am");
    }
    // Shares its test with save_rules, so the schema and the save rules agree on what a save path
    // is.
    if (pattern == "^(?![\\\\/])(?![A-Za-z]:)(?!.*(^|[\\\\/])\\.\\.([\\\\/]|$)).+\\.kssav$")
        return is_save_path(s);
    return false;
}

// Returns the first fault, or nothing when the value passes. Recursion ends because values get
// shallower, so references and allOf or oneOf branches in the schema must not lead back to the
// same node for the same value.
std::optional<std::string> check_node(const Value& root, const Value& node, const Value& value,
                                      std::string_view path) {
    if (const Value* ref = keyword(node, "$ref"); ref && ref->is_string()) {
        const std::string_view text = engine::json::text(*ref);
        // Only references within this schema are followed. A lone "#" leaves an empty pointer,
        // which resolves to the root.
        if (text.empty() || text[0] != '#')
            return fmt::format("{}: external schema reference", path);
        const Value* target = resolve(root, std::string_view(text).substr(1));
        if (!target) return fmt::format("{}: missing schema reference", path);
        // The reference does not replace its siblings: after the target passes, the other keywords
        // of this node are still checked.
        if (auto fault = check_node(root, *target, value, path)) return fault;
    }
    if (const Value* all = keyword(node, "allOf"); all && all->is_array()) {
        for (const Value& sub : *all)
            if (auto fault = check_node(root, sub, value, path)) return fault;
    }
    if (const Value* one = keyword(node, "oneOf"); one && one->is_array()) {
        int passing = 0;
        // An empty result means that the branch passed. All branches are tried because two matches
        // are as wrong as none, and their own messages are discarded.
        for (const Value& sub : *one)
            if (!check_node(root, sub, value, path)) ++passing;
        if (passing != 1) return error_at(path, "value does not match an allowed type");
    }
    if (const Value* constant = keyword(node, "const"); constant && !json_equal(value, *constant))
        return error_at(path, fmt::format("expected {}", engine::json::compact(*constant)));
    if (const Value* choices = keyword(node, "enum"); choices && choices->is_array()) {
        bool found = false;
        for (const Value& choice : *choices) found = found || json_equal(value, choice);
        if (!found)
            return error_at(path,
                            fmt::format("expected one of {}", engine::json::compact(*choices)));
    }
    // Tested before the bounds below, so a value of the wrong type gets the type message.
    if (const Value* type = keyword(node, "type"); type && type->is_string()) {
        const std::string_view name = engine::json::text(*type);
        if (!type_matches(name, value)) return error_at(path, fmt::format("expected {}", name));
    }
    // From here the value's own kind picks the remaining keywords, not the node's "type". The
    // bounds are skipped only for an unsigned value too large for as_int64, which "type":
    // "integer" has already refused.
    if (value.is_number_integer()) {
        if (const std::optional<std::int64_t> v = as_int64(value))
            return check_integer(node, *v, path);
        return std::nullopt;
    }
    if (value.is_string()) {
        const std::string_view s = engine::json::text(value);
        // Length is counted in characters, not bytes, so accented letters do not use up the limit
        // faster.
        if (outside_counts(node, "minLength", "maxLength", characters(s)))
            return error_at(path, "string length outside permitted range");
        if (const Value* pattern = keyword(node, "pattern"); pattern && pattern->is_string())
            if (!match_pattern(engine::json::text(*pattern), s))
                return error_at(path, "string does not match field pattern");
        return std::nullopt;
    }
    if (value.is_array()) return check_array(root, node, value, path);
    if (value.is_object()) return check_object(root, node, value, path);
    return std::nullopt;
}

namespace {

// Declared ahead because convert_table and convert call each other.
Value convert(const toml::node& node);

Value convert_table(const toml::table& table) {
    Value out = Value::object();
    auto& members = out.get_ref<Value::object_t&>();
    // Sorts members into three groups: 0 for plain values, 1 for arrays with at least one table in
    // them, 2 for tables. A table `a`, a number `b` and an array of tables `c` come out as b, c,
    // a. check_object walks members in this order, so it also affects which fault is reported
    // first.
    const auto group = [](const toml::node& n) {
        if (n.is_table()) return 2;
        if (const toml::array* a = n.as_array()) {
            for (const toml::node& e : *a)
                if (e.is_table()) return 1;
        }
        return 0;
    };
    // toml++ keeps a table's keys in byte order and unique, so each group appends directly.
    for (int g = 0; g < 3; ++g) {
        for (const auto& [key, n] : table) {
            if (group(n) == g) members.emplace_back(std::string(key.str()), convert(n));
        }
    }
    return out;
}

// JSON has no date type, so the value becomes an object with one marker key holding its text. A
// schema node that expects a string therefore refuses an unquoted date.
Value date_time(const toml::node& node) {
    std::ostringstream text;
    node.visit([&](const auto& v) { text << v; });
    Value out = Value::object();
    out.get_ref<Value::object_t&>().emplace_back("$__toml_private_datetime", text.str());
    return out;
}

Value convert(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table:
            return convert_table(*node.as_table());
        case toml::node_type::array: {
            Value out = Value::array();
            for (const toml::node& e : *node.as_array()) out.push_back(convert(e));
            return out;
        }
        case toml::node_type::string:
            return Value(node.as_string()->get());
        case toml::node_type::integer: {
            const std::int64_t v = node.as_integer()->get();
            // Non-negative integers are stored as unsigned. check_ship depends on this, as it
            // looks at ship.encounter only when the value is unsigned.
            if (v >= 0) return Value(static_cast<std::uint64_t>(v));
            return Value(v);
        }
        case toml::node_type::floating_point: {
            const double v = node.as_floating_point()->get();
            // Infinity and NaN have no JSON form, so they become null.
            if (!std::isfinite(v)) return Value(nullptr);
            return Value(v);
        }
        case toml::node_type::boolean:
            return Value(node.as_boolean()->get());
        case toml::node_type::date:
        case toml::node_type::time:
        case toml::node_type::date_time:
            return date_time(node);
        default:
            return Value(nullptr);
    }
}

// The member `key` of `object`, or nothing when `object` is no object or lacks it.
const Value* member(const Value& object, std::string_view key) {
    return keyword(object, key);
}

// meta.format as a double; nothing when it is missing or not a number.
std::optional<double> format_of(const Value& scenario) {
    const Value* meta = member(scenario, "meta");
    const Value* format = meta ? member(*meta, "format") : nullptr;
    if (!format || !format->is_number()) return std::nullopt;
    return format->get<double>();
}

// A missing format fails every bound. The format is compared as a number, not as a version text,
// so 1.10 equals 1.1 and lies below 1.2.
bool at_least(const std::optional<double>& format, double bound) {
    return format && *format >= bound;
}

// Requires that the scenario has a "save" member. It runs before the schema walk, so it has to
// test the type of what it reads.
std::optional<std::string> save_rules(const Value& scenario, const std::optional<double>& format) {
    if (!at_least(format, 1.3)) return "meta/format: save requires 1.3";
    for (const auto& [key, unused] : scenario.items()) {
        if (key != "meta" && key != "save")
            return fmt::format("{}: a [save] scenario is the save; it takes only [meta] and [save]",
                               key);
    }
    if (const Value* meta = member(scenario, "meta"); meta && member(*meta, "base"))
        return "meta/base: a [save] scenario starts from the save; base is not allowed";
    // The inner lookup is dereferenced untested; parse_and_validate calls this only after finding
    // "save".
    const Value* file = member(*member(scenario, "save"), "file");
    // A missing or non-text file passes here and is left to the schema walk.
    if (file && file->is_string() && !is_save_path(engine::json::text(*file)))
        return "save/file: must be a relative path inside the scenario folder (no absolute path, "
               "no '..', a .kssav)";
    return std::nullopt;
}

// The first format 1.4 feature that the scenario uses.
std::optional<std::string> first_1_4_feature(const Value& scenario) {
    // The order of the tests decides which feature the message names when a scenario uses several.
    if (member(scenario, "squad")) return "squad";
    if (member(scenario, "ground")) return "ground";
    if (const Value* place = member(scenario, "place"); place && member(*place, "starport_area"))
        return "place.starport_area";
    if (const Value* party = member(scenario, "party")) {
        if (const Value* members = member(*party, "members"); members && members->is_array()) {
            // Elements need no object test, because member returns nothing for a value that is not
            // an object.
            for (const Value& m : *members) {
                if (member(m, "attr")) return "party.members.attr";
                if (member(m, "grenades")) return "party.members.grenades";
            }
        }
        if (const Value* items = member(*party, "items"); items && items->is_array()) {
            for (const Value& gift : *items) {
                const Value* pack = member(gift, "pack");
                if (!pack || !pack->is_array()) continue;
                for (const Value& item : *pack)
                    if (member(item, "cell")) return "party.items.pack.cell";
            }
        }
    }
    if (const Value* encounters = member(scenario, "encounter");
        encounters && encounters->is_array()) {
        for (const Value& e : *encounters) {
            const Value* allow = member(e, "allow_save");
            // Only allow_save = true needs the newer format; an explicit false is accepted in
            // older ones.
            if (!allow || !allow->is_boolean() || !allow->get<bool>()) continue;
            const Value* id = member(e, "id");
            return fmt::format("encounter {} allow_save = true",
                               id && id->is_string() ? engine::json::text(*id) : "");
        }
    }
    return std::nullopt;
}

// The guarded reader's refusal in the scenario's own words.
std::string toml_message(const toml_read::Error& error) {
    if (error.fault == toml_read::Fault::OverLimits)
        return "TOML: keys nested deeper than 127 levels";
    if (error.fault != toml_read::Fault::Syntax) return error.text;
    // "TOML: line L column C: <description>": keep the description alone.
    const std::size_t column = error.text.find(" column ");
    const std::size_t colon =
        column == std::string::npos ? std::string::npos : error.text.find(": ", column);
    if (colon == std::string::npos) return error.text;
    return "TOML: " + error.text.substr(colon + 2);
}

}  // namespace

Value toml_to_json(const toml::table& table) {
    return convert_table(table);
}

const engine::Result<Value>& scenario_schema() {
    // Read once, on the first call, and kept until the program ends. A failure is kept as well, so
    // later calls return the same error without another attempt.
    static const engine::Result<Value> schema = engine::json::read(scenario_schema_text());
    return schema;
}

engine::Result<Value> parse_and_validate(std::string_view text) {
    auto table = toml_read::parse(text, "TOML", toml_read::kScenarioLimits);
    if (!table) return engine::fail(toml_message(table.error()));
    Value scenario = toml_to_json(*table);
    const std::optional<double> format = format_of(scenario);

    // Done before the schema walk so that these cases get their own messages. A scenario with
    // "save" does not need "place".
    if (member(scenario, "save")) {
        if (auto fault = save_rules(scenario, format)) return engine::fail(*fault);
    } else if (!member(scenario, "place")) {
        return engine::fail("place: required field (or a [save] section)");
    }

    const engine::Result<Value>& schema = scenario_schema();
    if (!schema) return engine::fail(schema.error());
    // The schema goes in twice: as the root against which references are resolved, and as the node
    // to check first.
    if (auto fault = check_node(*schema, *schema, scenario, "")) return engine::fail(*fault);

    if ((member(scenario, "npc") || member(scenario, "encounter")) && !at_least(format, 1.1))
        return engine::fail("meta/format: npc and encounter require 1.1 or later");
    // The features are searched for only when the format is too low, so a 1.4 scenario skips the
    // scan.
    if (!at_least(format, 1.4)) {
        if (auto feature = first_1_4_feature(scenario))
            return engine::fail(fmt::format("meta/format: {} requires 1.4", *feature));
    }
    if (const Value* party = member(scenario, "party");
        party && member(*party, "damage") && !at_least(format, 1.5))
        return engine::fail("meta/format: party.damage requires 1.5");
    if (auto fault = space::check_ship(scenario)) return engine::fail(*fault);
    return scenario;
}

}  // namespace app::validate

namespace app::space {

// Checks rules that link several ship fields. A missing or empty ship section passes at once and
// needs no particular format.
std::optional<std::string> check_ship(const engine::json::Value& scenario) {
    using engine::json::Value;
    const auto find = [](const Value& object, std::string_view key) -> const Value* {
        if (!object.is_object()) return nullptr;
        const auto it = object.find(key);
        return it == object.end() ? nullptr : &*it;
    };
    const Value* ship = find(scenario, "ship");
    if (!ship || !ship->is_object() || ship->empty()) return std::nullopt;

    const Value* meta = find(scenario, "meta");
    const Value* format = meta ? find(*meta, "format") : nullptr;
    if (!format || !format->is_number() || format->get<double>() < 1.2)
        return "meta/format: ship fields require 1.2";

    // The default matters for the station rule: a ship with a station but no screen counts as
    // "flight" and is refused.
    const Value* screen_value = find(*ship, "screen");
    const std::string screen = screen_value && screen_value->is_string()
                                   ? screen_value->get<std::string>()
                                   : std::string("flight");
    // Refuses both mismatches: a station on another screen, and the station screen without a
    // station.
    if ((find(*ship, "station") != nullptr) != (screen == "station"))
        return "ship/station: required exactly for screen=station";
    if (screen == "jump") {
        const Value* orbit = find(*ship, "orbit");
        if (!orbit || !validate::json_equal(*orbit, Value(std::int64_t{-1})))
            return "ship/orbit: jump screen requires -1 (free flight)";
    }
    if (const Value* encounter = find(*ship, "encounter");
        encounter && encounter->is_number_unsigned()) {
        // The encounter number counts from 1: encounter 2 selects ships[1] and needs at least two
        // records. Zero must be refused before the subtraction, which would wrap on an unsigned
        // value.
        const std::uint64_t e = encounter->get<std::uint64_t>();
        const Value* ships = find(*ship, "ships");
        if (e < 1 || !ships || !ships->is_array() || ships->size() < e)
            return "ship/encounter: must select a ship.ships record";
        const Value* direction = find((*ships)[static_cast<std::size_t>(e - 1)], "direction");
        // A record without a direction counts as active; only an explicit -1 is refused.
        if (direction && validate::json_equal(*direction, Value(std::int64_t{-1})))
            return "ship/encounter: selected marker is inactive";
    }
    // Only presence matters here, whatever values the two fields hold.
    if (find(*ship, "encounter_group") && !find(*ship, "encounter"))
        return "ship/encounter_group: requires ship.encounter";
    return std::nullopt;
}

}  // namespace app::space
