// Input scripts of the headless harness.
#include <string_view>

#include "engine/io/script.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto lines = engine::script::parse(text)) {
        // Formatting is tried only on events from a parse that succeeded; load then gets the same
        // text whether or not parse accepted it.
        for (const auto& line : *lines) (void)engine::script::debug_text(line.event);
    }
    (void)engine::script::load(text);
    return 0;
}
