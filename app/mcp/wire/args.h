#pragma once

// The check of tool arguments against a tool's input schema: the part of JSON Schema the tool
// table uses ("anyOf", "oneOf", "enum", "required", "type" with "maxItems", "items", "minimum",
// "maximum", "maxLength", "properties", "additionalProperties"); other keywords are ignored, and
// a schema that is not an object accepts everything. Integers are the reader's two integer
// kinds; integral_numbers_as_integers makes 5.0 and 5e0 such integers first, as JSON Schema
// counts every number without a fractional part as an integer.

#include <string_view>

#include "engine/core/json/read.h"

namespace app::str {

// Unicode scalars of a UTF-8 text: its bytes that are not continuation bytes.
std::size_t count_chars(std::string_view text);

}  // namespace app::str

namespace app::wire {

// Replaces every number in `value` that has no fractional part and fits a 64-bit integer by
// that integer (-0.0 becomes 0), in arrays and objects at any depth.
void integral_numbers_as_integers(engine::json::Value& value);

// True when `value` conforms to `schema`. No side effects, no allocation.
bool args_match_schema(const engine::json::Value& value, const engine::json::Value& schema);

// True when an element of `items` fails the schema's "items" (absent: every element passes);
// stops at the first that fails.
bool any_item_invalid(const engine::json::Value::array_t& items, const engine::json::Value& schema);

}  // namespace app::wire
