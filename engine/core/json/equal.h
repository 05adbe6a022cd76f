#pragma once

// JSON equality as the readers of routes, traces and scenarios compare values: the same kind and
// the same value. Numbers fall into three kinds, non-negative integers, negative integers and
// fractions, so 1 and 1.0 differ while an integer held signed equals the same number held
// unsigned; strings compare by bytes, arrays element by element, objects by key in any order.

#include "engine/core/json/read.h"

namespace engine::json {

bool equal(const Value& a, const Value& b);

}  // namespace engine::json
