#pragma once

// The JSON writers. Object members keep their insertion order, strings are UTF-8 with the
// standard JSON escapes, and neither writer throws: bytes that are not UTF-8 inside a string
// are written as U+FFFD.

#include <string>

#include "engine/core/json/read.h"

namespace engine::json {

// No spaces and no line breaks.
std::string compact(const Value& value);

// Two spaces a level, "key": value, one member or element a line, "[]" and "{}" when empty,
// no line break after the last brace.
std::string pretty(const Value& value);

}  // namespace engine::json
