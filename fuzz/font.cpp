// A font file: the structural check, the two facts read from its tables, and FreeType's parse
// and one glyph when the check passes.
#include "app/fonts/font_menu.h"
#include "app/fonts/sfnt_check.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const engine::ByteView bytes = fuzz::bytes(data, size);
    if (const auto tables = app::sfnt::check(bytes)) {
        (void)app::sfnt::family_name(*tables);
        (void)app::sfnt::declares_bold(*tables);
    }
    if (const app::FontRef font =
            app::font_menu::parse_font(engine::Bytes(bytes.begin(), bytes.end())))
        (void)app::font_menu::rasterize_glyph(*font, U'H', 14.0f);
    return 0;
}
