// A scenario file's text: the guarded TOML parse, the conversion to JSON, the schema and the
// format rules. An accepted value survives the compact writer and the reader unchanged.
#include <string_view>

#include "app/scenario/validate.h"
#include "engine/core/json/read.h"
#include "engine/core/json/write.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto scenario = app::validate::parse_and_validate(text);
    if (scenario) {
        const auto again = engine::json::read(engine::json::compact(*scenario));
        fuzz::require(again.has_value() && app::validate::json_equal(*again, *scenario));
    }
    return 0;
}
