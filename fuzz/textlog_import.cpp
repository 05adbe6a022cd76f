// A saved text surface imported into the text log of a screen, then judged, exported and
// captured as the stages do after a resume.
#include "engine/present/textlog.h"
#include "fuzz/fuzz.h"
#include "ks1/save/image/image_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ks1::image::Cursor c(fuzz::bytes(data, size));
    auto saved = ks1::image::read_opt_text_surface(c);
    if (!saved) return 0;
    engine::textlog::set_enabled(true);
    engine::fb::Framebuffer screen;
    engine::textlog::reset(screen);
    if (engine::textlog::import_surface(screen, *saved, std::vector<std::uint32_t>(64000, 0))) {
        if (auto* surface = screen.text.get()) engine::textlog::verify_shown(*surface, screen);
        (void)engine::textlog::export_surface(screen);
        for (std::uint64_t page = 0; page < 8; ++page)
            (void)engine::textlog::page_text(screen, page);
        engine::textlog::erase_rect(screen, true, 0, 0, 0, 200, 320);
    }
    engine::textlog::reset(screen);
    engine::textlog::set_enabled(false);
    return 0;
}
