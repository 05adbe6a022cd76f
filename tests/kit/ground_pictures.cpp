/*
 * Builds pictures whose size, palette and colour follow from their number, so that a test can tell
 * which one it got.
 */
#include "tests/kit/ground_pictures.h"

#include <vector>

namespace kit {

PicFile numbered_picture(unsigned n) {
    PicFile pic;
    pic.height = static_cast<std::uint16_t>(10 + n);
    pic.width = static_cast<std::uint16_t>(1 + n % 3);
    for (unsigned i = 0; i < 16; ++i) pic.palette[i] = static_cast<std::uint8_t>(16 * n + i);
    const std::size_t pixels = std::size_t{pic.height} * pic.width * 8;
    const auto colour = static_cast<std::uint8_t>(1 + n % 15);
    // Two pixels share a byte: picture 4 has 14 x 16 = 224 pixels, so 112 bytes of 0x55.
    pic.data = Bytes(pixels / 2, static_cast<std::uint8_t>(colour << 4 | colour));
    return pic;
}

Bytes numbered_pictures(unsigned count) {
    std::vector<Bytes> entries;
    for (unsigned n = 0; n < count; ++n) entries.push_back(build_pic(numbered_picture(n)));
    return build_container(entries);
}

}  // namespace kit
