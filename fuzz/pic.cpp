// Packed pictures: a .PIC file, a picture container, and the picture drawn into the screen.
#include "engine/present/pic.h"
#include "engine/data/container.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte only steers the run, so the picture bytes start at offset 1 and an empty
    // input has nothing to give.
    if (size < 1) return 0;
    const engine::ByteView file = fuzz::bytes(data + 1, size - 1);
    if (data[0] & 1) {
        if (auto entries = engine::container::entries(file))
            (void)engine::bin::unpack_all(*entries);
        return 0;
    }
    auto pic = engine::bin::unpack_pic(file);
    if (!pic) return 0;
    engine::fb::Framebuffer screen;
    (void)engine::pic::to_planes(*pic);
    engine::pic::blit_planes(screen, *pic, static_cast<std::uint16_t>(data[0] << 8));
    // Bit 0 is clear on this path, so shift is even: 0xFE gives -2, and blit gets -2 and 2.
    const std::int32_t shift = static_cast<std::int8_t>(data[0]);
    engine::pic::blit(screen, data[0] & 7, *pic, shift, -shift, 0, shift, 200, 320, data[0] & 2,
                      data[0] >> 4);
    return 0;
}
