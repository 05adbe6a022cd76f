/*
 * Writes small binary files from plain data for tests to read back, and describes where two
 * screens differ. The picture path goes from colour indices through pack_nibbles to make_pic,
 * while build_pic compresses already packed data with packbits behind a header. The font path
 * turns each bitmask of a FontPlan into line primitives with glyph_drawing, serialises them with
 * build_ly and adds a data image with the tables. Counts and lengths that must fit a narrow field
 * are checked or cut before they are written.
 */
#include "tests/kit/pictures.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

namespace kit {

Bytes build_container(const std::vector<Bytes>& entries) {
    ByteWriter w;
    w.put_u32(static_cast<std::uint32_t>(entries.size()));
    // Offsets count from the start of the container, so the first entry follows the table: two
    // entries of 3 and 5 bytes get offsets 12 and 15. An empty entry shares its offset with the
    // next one.
    std::uint32_t at = static_cast<std::uint32_t>(4 + 4 * entries.size());
    for (const Bytes& e : entries) {
        w.put_u32(at);
        at += static_cast<std::uint32_t>(e.size());
    }
    for (const Bytes& e : entries) w.put_bytes(e);
    return std::move(w).take();
}

Bytes packbits(ByteView raw) {
    ByteWriter w;
    std::size_t i = 0;
    while (i < raw.size()) {
        std::size_t run = 1;
        while (i + run < raw.size() && run < 128 && raw[i + run] == raw[i]) ++run;
        if (run >= 2) {
            // A run's command byte is 257 minus its length: 2 gives 255 and 128 gives 129. A
            // longer stretch is split, 200 equal bytes becoming runs of 128 and 72.
            w.put_u8(static_cast<std::uint8_t>(257 - run)).put_u8(raw[i]);
            i += run;
            continue;
        }
        // A literal runs up to the next pair of equal bytes.
        std::size_t n = 1;
        // The byte at i is already known to differ from its successor, so a literal holds at least
        // one byte. For A B C C it stops at n = 2, giving 01 A B, and the next pass writes FF C.
        while (i + n < raw.size() && n < 128 &&
               !(i + n + 1 < raw.size() && raw[i + n] == raw[i + n + 1]))
            ++n;
        w.put_u8(static_cast<std::uint8_t>(n - 1)).put_bytes(raw.subspan(i, n));
        i += n;
    }
    return std::move(w).take();
}

Bytes pack_nibbles(ByteView pixels) {
    Bytes out((pixels.size() + 1) / 2, 0);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        out[i / 2] |= static_cast<std::uint8_t>((pixels[i] & 15) << (i % 2 ? 0 : 4));
    return out;
}

Bytes build_pic(const PicFile& pic) {
    const Bytes body = packbits(pic.data);
    // The packed length is stored in 16 bits, so a longer body could not be described by the
    // header.
    if (body.size() > 0xFFFF) throw std::invalid_argument("kit: packed picture over 64 KiB");
    ByteWriter w;
    w.put_u16(pic.height).put_u16(pic.width).put_bytes(pic.palette);
    w.put_u16(static_cast<std::uint16_t>(pic.data.size()));
    w.put_u16(static_cast<std::uint16_t>(body.size())).put_bytes(body).put_bytes(pic.tail);
    return std::move(w).take();
}

engine::bin::Pic make_pic(std::uint16_t height, std::uint16_t width, ByteView pixels) {
    if (pixels.size() != std::size_t{height} * width * 8)
        throw std::invalid_argument("kit: make_pic pixel count");
    engine::bin::Pic pic;
    pic.data = pack_nibbles(pixels);
    pic.height = height;
    pic.width = width;
    return pic;
}

Bytes build_ly(const engine::ly::Drawings& drawings) {
    if (drawings.size() > 255) throw std::invalid_argument("kit: more than 255 drawings");
    ByteWriter w;
    w.put_u8(static_cast<std::uint8_t>(drawings.size()));
    for (const auto& d : drawings) {
        if (d.size() > 255) throw std::invalid_argument("kit: more than 255 primitives");
        w.put_u8(static_cast<std::uint8_t>(d.size()));
        for (const auto& p : d) {
            w.put_u8(p.op).put_u8(p.arg);
            for (std::int16_t c : {p.row1, p.x1, p.row2, p.x2})
                w.put_u16(static_cast<std::uint16_t>(c));
        }
    }
    return std::move(w).take();
}

engine::ly::Drawing glyph_drawing(std::span<const std::uint8_t> rows) {
    engine::ly::Drawing out;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (int x = 0; x < 8;) {
            if (!(rows[r] & (0x80 >> x))) {
                ++x;
                continue;
            }
            // Row 0xE4 yields a line from x = 0 to 2 and a single point at x = 5; the point form
            // uses op 4 and leaves its second end at zero.
            int end = x;
            while (end + 1 < 8 && (rows[r] & (0x80 >> (end + 1)))) ++end;
            const auto row = static_cast<std::int16_t>(r);
            if (end == x)
                out.push_back({row, static_cast<std::int16_t>(x), 0, 0, 4, 16});
            else
                out.push_back({row, static_cast<std::int16_t>(x), row,
                               static_cast<std::int16_t>(end), 3, 16});
            x = end + 1;
        }
    }
    return out;
}

FontPlan::FontPlan() {
    for (unsigned c = 0; c < 256; ++c) {
        advance[c] = 8;
        if (c == 32) continue;
        // Bars at rows 0 and 6 (the top one carrying bit 7 of the code) around a left column
        // and bits 0..6 of the code, so every glyph has ink and no two are alike.
        glyphs[c][0] = static_cast<std::uint8_t>(0xFE | c >> 7);
        // Row 4 holds bits 0..3 of the code and row 3 bits 3..6, which together with row 0
        // identify it. For code 0x41, row 3 is 0xA0 and row 4 is 0x84. Changing the shifts could
        // make two glyphs alike.
        for (unsigned r = 1; r < 6; ++r)
            glyphs[c][r] = static_cast<std::uint8_t>(0x80 | ((c >> (r % 4)) & 0x0F) << 2);
        glyphs[c][6] = 0xFE;
    }
}

FontFiles build_font(const FontPlan& plan, std::uint8_t class_mask) {
    engine::ly::Drawings drawings;
    for (const auto& g : plan.glyphs) drawings.push_back(glyph_drawing(g));
    // The file's count byte holds at most 255: the drawing of code 255 is left out.
    drawings.resize(255);
    FontFiles out;
    out.ly = build_ly(drawings);
    out.class_mask = class_mask;
    // The advance table takes bytes 16..271 and the class table 280..535 of a 552-byte image. The
    // 0xEE filler before, between and after them makes a misplaced read stand out from the table
    // values.
    out.width_table = 16;
    out.class_table = 16 + 256 + 8;
    out.image.assign(out.class_table + 256 + 16, 0xEE);
    std::copy(plan.advance.begin(), plan.advance.end(), out.image.begin() + 16);
    std::copy(plan.classes.begin(), plan.classes.end(),
              out.image.begin() + static_cast<std::ptrdiff_t>(out.class_table));
    return out;
}

std::string screen_difference(const engine::fb::Framebuffer& got,
                              const engine::fb::Framebuffer& want) {
    namespace fb = engine::fb;
    for (std::size_t i = 0; i < fb::kPlanesBytes; ++i) {
        if (got.planes[i] == want.planes[i]) continue;
        // The flat index is split by plane, then page, then row, so the difference reported is the
        // first in that order, not the topmost on the visible screen.
        const std::size_t a = i % fb::kPlaneBytes, in_page = a % fb::kPageStride;
        return fmt::format("plane {} page {} row {} byte {}: {:02X}, want {:02X}",
                           i / fb::kPlaneBytes, a / fb::kPageStride, in_page / fb::kRowBytes,
                           in_page % fb::kRowBytes, got.planes[i], want.planes[i]);
    }
    return {};
}

}  // namespace kit
