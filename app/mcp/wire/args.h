#pragma once

// The check of tool arguments against a tool's input schema: the part of JSON Schema the tool
// table uses ("anyOf", "oneOf", "enum", "required", "type" with "maxItems", "items", "minimum",
// "maximum", "maxLength", "properties", "additionalProperties"); other keywords are ignored, and
// a schema that is not an object accepts everything. Integers are the reader's two integer
// kinds only, so 5.0 and 5e0 are not integers.

#include <string_view>

#include "engine/core/json/read.h"

namespace app::str {

// Unicode scalars of a UTF-8 text: its bytes that are not continuation bytes.
std::size_t count_chars(std::string_view text);

}  // namespace app::str

namespace app::wire {

// True when `value` conforms to `schema`. No side effects, no allocation.
bool args_match_schema(const engine::json::Value& value, const engine::json::Value& schema);

// True when an element of `items` fails the schema's "items" (absent: every element passes);
// stops at the first that fails.
bool any_item_invalid(const engine::json::Value::array_t& items, const engine::json::Value& schema);

}  // namespace app::wire
