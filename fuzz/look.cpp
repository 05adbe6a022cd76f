// look.toml's text: the guarded TOML parse, then the settings record and its written form.
#include <string>
#include <string_view>
#include <vector>

#include "app/look/look.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> names = {"Side panel", "Combat log", "Minimap"};
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    app::Look look;
    if (app::look::read_text(text, names, look) == app::LookSource::File) {
        // What is written reads back as the same record.
        app::Look again;
        const std::string written = app::look::to_toml(look);
        fuzz::require(app::look::read_text(written, names, again) == app::LookSource::File);
        fuzz::require(app::look::to_toml(again) == written);
    }
    return 0;
}
