#include "engine/core/json/write.h"

#include <memory>

namespace engine::json {

namespace {

// The value's own serializer, into a std::string (dump() gives the value's string type).
std::string written(const Value& value, bool pretty, unsigned indent) {
    std::string out;
    nlohmann::detail::serializer<Value> writer(
        std::make_shared<nlohmann::detail::output_string_adapter<char, std::string>>(out), ' ',
        Value::error_handler_t::replace);
    writer.dump(value, pretty, false, indent);
    return out;
}

}  // namespace

std::string compact(const Value& value) {
    return written(value, false, 0);
}

std::string pretty(const Value& value) {
    return written(value, true, 2);
}

}  // namespace engine::json
