#pragma once

// Scenario files: TOML text to a JSON value, the schema evaluator, the embedded scenario schema
// and the format-version rules. The evaluator knows a fixed set of keywords, stops at the first
// violation and reports it as one line that begins with the path of the offending value.
// Patterns are no regular expressions: eight known pattern texts each have a rule of their own.

#include <optional>
#include <string>
#include <string_view>

#include <toml++/toml.h>

#include "engine/core/json/read.h"
#include "engine/core/result.h"

namespace app::validate {

using Value = engine::json::Value;

// engine::json::equal: identical booleans and strings; numbers of the same kind and value (the
// integer 1 is not the float 1.0); arrays element by element; objects by key, whatever the order.
bool json_equal(const Value& a, const Value& b);

// "<path>: <text>", the empty path written "(top)".
std::string error_at(std::string_view path, std::string_view text);

// Whether `s` matches one of the eight known patterns; any other pattern text matches nothing.
bool match_pattern(std::string_view pattern, std::string_view s);

// A relative path inside the scenario's folder that names a ".kssav" file: no leading "/" or
// "\", no drive letter, no ".." segment. Tested on bytes.
bool is_save_path(std::string_view s);

// Tests `value` against the schema `node`; "$ref" resolves within `root`. Nothing when it
// passes, else the first violation. `path` names `value` ("" for a document's root).
std::optional<std::string> check_node(const Value& root, const Value& node, const Value& value,
                                      std::string_view path);

// The JSON value of a TOML document. Object members come as plain values, then arrays that hold
// a table, then tables, each group in key byte order; non-negative integers are unsigned, NaN
// and the infinities null, dates and times {"$__toml_private_datetime": text}.
Value toml_to_json(const toml::table& table);

// The schema "ks1-scenario-v1" as embedded, and parsed once (the reader's message when the
// embedded text does not read).
std::string_view scenario_schema_text();
const engine::Result<Value>& scenario_schema();

// A scenario file's text to its checked JSON value, or the one message that refuses it: TOML
// syntax, the [save] rules, the schema, the format versions and the [ship] rules, in this order.
engine::Result<Value> parse_and_validate(std::string_view text);

}  // namespace app::validate

namespace app::space {

// The [ship] rules between its keys and the format version; nothing for a scenario without a
// [ship] table or with an empty one.
std::optional<std::string> check_ship(const engine::json::Value& scenario);

}  // namespace app::space
