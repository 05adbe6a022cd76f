// .LY drawings and fonts: the file read, each drawing drawn in a clip mode, and the list used as
// a font for a line of text.
#include <algorithm>

#include "engine/present/ly.h"
#include "engine/present/text.h"
#include "engine/present/textlog.h"
#include "fuzz/fuzz.h"

// Byte 0: clip mode (bits 0-1), text log on (bit 2), page (bits 3-5); bytes 1-4: the origin's
// row and x; the rest is the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 5) return 0;
    const std::uint8_t clip = data[0] & 3;
    const std::uint32_t page = (data[0] >> 3) & 7;
    const auto row = static_cast<std::int16_t>(data[1] | data[2] << 8);
    const auto x = static_cast<std::int16_t>(data[3] | data[4] << 8);
    const engine::ByteView file = fuzz::bytes(data + 5, size - 5);
    auto drawings = engine::ly::parse(file);
    if (!drawings) return 0;

    engine::textlog::set_enabled(data[0] & 4);
    engine::fb::Framebuffer screen;
    engine::textlog::reset(screen);
    engine::ly::DrawStyle style;
    for (std::size_t i = 0; i < std::min<std::size_t>(drawings->size(), 8); ++i)
        engine::ly::draw_image(screen, clip, page, *drawings, i, row, x, style);

    // The file as a font over a data image whose two tables are the file's own first bytes.
    engine::Bytes image(file.begin(), file.end());
    image.resize(512);
    if (auto font = engine::text::make_font(*drawings, image, 0, 256, 0x40)) {
        engine::text::TextStyle text;
        text.clip = clip;
        text.page = page;
        text.row = row;
        text.x = x;
        text.shadow = data[0] & 0x40;
        const engine::Bytes line = {0, 1, 2, 'A', '|', 0xA1, 0xFF};
        (void)engine::text::print(text, screen, *font, line);
    }
    engine::textlog::reset(screen);
    engine::textlog::set_enabled(false);
    return 0;
}
