#include "engine/core/json/write.h"

namespace engine::json {

std::string compact(const Value& value) {
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

std::string pretty(const Value& value) {
    return value.dump(2, ' ', false, Value::error_handler_t::replace);
}

}  // namespace engine::json
