/*
 * Gives tests direct ways to write, read and hash screen pixels, and to produce and inspect logged
 * text. TextLogOn switches the log on, TestFont::draw then wraps its painting in a text run, and
 * text_surface(), run_at() and text_of() read the results back. Painting does not depend on the
 * log: with it off or muted, draw() sets the same pixels but opens no run.
 */
#include "tests/kit/screen.h"

#include <stdexcept>

#include <string>

#include "engine/core/fnv.h"
#include "engine/present/prim.h"

namespace kit {

using engine::fb::Framebuffer;

std::uint64_t planes_hash(const Framebuffer& screen) {
    return engine::fnv::hash(screen.planes);
}

std::uint64_t frame_hash(const engine::fb::Frame& frame) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(frame.size() * 4);
    // Splitting by shifts fixes the byte order on any host: 0x11223344 is hashed as 44 33 22 11.
    for (std::uint32_t px : frame)
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<std::uint8_t>(px >> (8 * k)));
    return engine::fnv::hash(bytes);
}

void poke_pixel(Framebuffer& screen, unsigned page, int row, int x, std::uint8_t colour) {
    const std::uint32_t a = engine::fb::address(page, row, x);
    const auto mask = static_cast<std::uint8_t>(0x80 >> (x & 7));
    // Bit p of the colour goes to plane p, and clear bits are written too, so the old colour never
    // shows through. Colour 5 at x = 10 uses mask 0x20, set in planes 0 and 2 and cleared in 1 and
    // 3.
    for (unsigned p = 0; p < 4; ++p) {
        std::uint8_t& byte = screen.planes[p * engine::fb::kPlaneBytes + a];
        byte = static_cast<std::uint8_t>(((colour >> p) & 1) ? byte | mask : byte & ~mask);
    }
}

std::uint8_t peek_pixel(const Framebuffer& screen, unsigned page, int row, int x) {
    return engine::fb::pixel_index(screen.view(), page, row, x);
}

TextLogOn::TextLogOn() {
    engine::textlog::set_enabled(true);
}

TextLogOn::~TextLogOn() {
    // A mute left behind by the test body would otherwise carry over into the next test on this
    // thread.
    engine::textlog::release_mute();
    engine::textlog::set_enabled(false);
}

// The one-byte allocation serves as a distinct address for this font's key. In the default pattern
// bit 6 is always set and bits 7 and 0 are clear, so each inked row has a pixel in column 1 and
// blank outer columns; code 65, row 0 gives 0x64.
TestFont::TestFont() : identity_(std::make_unique<std::uint8_t[]>(1)) {
    for (unsigned c = 0; c < 256; ++c) {
        advance[c] = 8;
        if (c == 32) continue;
        for (unsigned r = 0; r < 7; ++r)
            glyphs[c][r] = static_cast<std::uint8_t>(((c * 37u + r * 11u) & 0x7E) | 0x40);
    }
}

TestFont::~TestFont() {
    // The entry goes while identity_ still owns the address, since a later allocation may reuse
    // it.
    engine::textlog::forget_buffer(identity_.get());
}

engine::textlog::FontKey TestFont::key() const {
    return {identity_.get(), glyphs.size()};
}

const engine::textlog::FontRecord& TestFont::record() const {
    // Registering on each call passes on changes a test has made to lowered or advance.
    return engine::textlog::register_font(key(), lowered, advance);
}

int TestFont::draw(Framebuffer& screen, unsigned page, std::uint32_t code, int y, int x,
                   std::uint8_t colour, bool shadow, std::uint8_t shadow_colour) const {
    namespace textlog = engine::textlog;
    std::optional<textlog::OpenRun> run;
    if (textlog::enabled_flag() && !textlog::muted_flag())
        run = textlog::begin_text_run(screen, record(), page, code, y, x, colour, shadow,
                                      shadow_colour);
    // There is no glyph beyond 255, so this must come before the tables are indexed; the pen stays
    // at x.
    if (code > 255) return x;
    // Each unit of lowered moves the ink down two rows, while the run is still given y itself.
    const int top = y + 2 * lowered[code];
    auto paint = [&](int dy, int dx, std::uint8_t c) {
        for (int r = 0; r < 16; ++r)
            for (int k = 0; k < 8; ++k)
                if ((glyphs[code][r] >> (7 - k)) & 1)
                    engine::prim::put_pixel(screen.view(), 0, page, top + r + dy, x + k + dx, c,
                                            engine::prim::kReplace);
    };
    // The shadow goes first, so the glyph covers it where they overlap.
    if (shadow) paint(1, 1, shadow_colour);
    paint(0, 0, colour);
    if (run) textlog::end_text_run(screen, std::move(*run), colour);
    return x + advance[code];
}

int TestFont::print(Framebuffer& screen, unsigned page, const char* text, int y, int x,
                    std::uint8_t colour) const {
    for (const char* p = text; *p; ++p)
        x = draw(screen, page, static_cast<unsigned char>(*p), y, x, colour);
    return x;
}

const engine::textlog::TextSurface& text_surface(const engine::fb::Framebuffer& screen) {
    const engine::textlog::TextSurface* s = screen.text.get();
    if (!s) throw std::logic_error("kit: the screen has no text surface");
    return *s;
}

const engine::textlog::TextRun* run_at(const std::vector<engine::textlog::TextRun>& runs,
                                       unsigned page, int x, int y) {
    for (const auto& run : runs)
        if (run.page == page && run.x == x && run.y == y) return &run;
    return nullptr;
}

std::string text_of(const std::vector<engine::textlog::TextRun>& runs) {
    std::string out;
    for (const auto& run : runs) out.append(run.text.begin(), run.text.end());
    return out;
}

}  // namespace kit
