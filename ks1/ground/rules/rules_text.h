#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/result.h"

// The reader of the rules text (data/npcs.toml or the built-in text): a small TOML dialect read
// by a reader of its own. It takes tables, arrays of tables, key lines with strings, integers,
// booleans, arrays and inline tables, and is lenient about what follows a value. Its errors are
// one line: "npcs.toml line <n>: <message>".
namespace ks1::compendium {

struct RulesValue;
// A table iterates in byte order of its keys; inserting an existing key replaces its value.
using RulesTable = std::map<std::string, RulesValue, std::less<>>;
using RulesArray = std::vector<RulesValue>;

// One value of the rules text.
struct RulesValue {
    std::variant<std::string, std::int64_t, bool, RulesArray, RulesTable> v;

    const std::string* string() const { return std::get_if<std::string>(&v); }
    const std::int64_t* integer() const { return std::get_if<std::int64_t>(&v); }
    const bool* boolean() const { return std::get_if<bool>(&v); }
    const RulesArray* array() const { return std::get_if<RulesArray>(&v); }
    const RulesTable* table() const { return std::get_if<RulesTable>(&v); }
};

// Arrays and inline tables nest at most this deep, and a header names at most this many parts.
inline constexpr std::size_t kMaxNesting = 64;

// The root table of the whole text, or the message of the first failing logical line.
engine::Result<RulesTable> parse_document(std::string_view text);

// Same kind and equal content: integers, booleans, string bytes, arrays element by element in
// order, tables key by key.
bool value_eq(const RulesValue& a, const RulesValue& b);

}  // namespace ks1::compendium
