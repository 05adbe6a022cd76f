#include "engine/present/text.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "engine/present/prim.h"
#include "engine/present/textlog.h"

namespace engine::text {

namespace {

constexpr std::uint8_t kIndentChar = 0x7C;  // '|'
constexpr std::string_view kMore = "(more)";

textlog::FontKey key_of(const Font& font) {
    return {font.glyphs.data(), font.glyphs.size()};
}

}  // namespace

Font::Font(const Font& other)
    : glyphs(other.glyphs), lowered(other.lowered), advance(other.advance) {}

Font::Font(Font&& other) noexcept
    : glyphs(std::move(other.glyphs)), lowered(other.lowered), advance(other.advance) {}

Font& Font::operator=(const Font& other) {
    if (this != &other) *this = Font(other);
    return *this;
}

Font& Font::operator=(Font&& other) noexcept {
    if (this != &other) {
        forget();
        glyphs = std::move(other.glyphs);
        lowered = other.lowered;
        advance = other.advance;
    }
    return *this;
}

Font::~Font() {
    forget();
}

void Font::forget() const {
    if (!glyphs.empty()) textlog::forget_buffer(glyphs.data());
}

std::optional<Font> make_font(ly::Drawings drawings, ByteView image, std::size_t width_table,
                              std::size_t class_table, std::uint8_t class_mask) {
    if (width_table > image.size() || image.size() - width_table < 256 ||
        class_table > image.size() || image.size() - class_table < 256)
        return std::nullopt;
    Font font;
    font.glyphs = std::move(drawings);
    for (std::size_t n = 0; n < 256; ++n) {
        font.advance[n] = image[width_table + n];
        font.lowered[n] = (image[class_table + n] & class_mask) != 0 || (n >= 161 && n <= 191);
    }
    if (textlog::enabled_flag()) textlog::register_font(key_of(font), font.lowered, font.advance);
    return font;
}

std::int64_t draw_char(fb::Framebuffer& screen, std::uint8_t clip, std::uint32_t page,
                       const Font& font, std::uint32_t code, std::int64_t row, std::int64_t x,
                       ly::DrawStyle& style, std::uint8_t text_colour, bool shadow,
                       std::uint8_t shadow_colour) {
    if (code > 255) return x;
    const std::int32_t at_row = ly::position(clip, row), at_x = ly::position(clip, x);
    const std::int64_t glyph_row = row + 2 * std::int64_t{font.lowered[code]};
    const auto draw = [&] {
        if (shadow) {
            ly::DrawStyle shade{style.modes, shadow_colour, style.mode};
            textlog::draw_glyph(screen, clip, page, font.glyphs, code,
                                ly::position(clip, glyph_row + 1), ly::position(clip, x + 1),
                                shade);
            style.colour = text_colour;
        }
        textlog::draw_glyph(screen, clip, page, font.glyphs, code, ly::position(clip, glyph_row),
                            at_x, style);
    };
    if (!textlog::enabled_flag() || textlog::muted_flag()) {
        draw();
        return x + font.advance[code];
    }
    // A run already open (a caller's character around this one) keeps the record to itself.
    const textlog::FontRecord& record =
        textlog::register_font(key_of(font), font.lowered, font.advance);
    std::optional<textlog::OpenRun> run =
        textlog::begin_text_run(screen, record, page, code, at_row, at_x,
                                shadow ? text_colour : style.colour, shadow, shadow_colour);
    draw();
    if (run) textlog::end_text_run(screen, std::move(*run), style.colour);
    return x + font.advance[code];
}

std::int64_t print(TextStyle& style, fb::Framebuffer& screen, const Font& font, ByteView bytes) {
    // The characters replaced along the line leave their places in the shown list together.
    const textlog::RecordingBatch batch(screen);
    for (std::uint8_t b : bytes) {
        if (b == kIndentChar) {
            style.x = style.indent + 15;
        } else if (b == style.column_char) {
            if (style.x < style.left)
                style.x = style.left;
            else if (style.x < style.second_left)
                style.x = style.second_left;
        } else {
            ly::DrawStyle ds{style.modes, style.colour, prim::kReplace};
            style.x = draw_char(screen, style.clip, static_cast<std::uint32_t>(style.page), font, b,
                                style.row, style.x, ds, style.text_colour, style.shadow != 0,
                                style.shadow_colour);
            style.colour = ds.colour;
        }
    }
    return style.x;
}

Wrapped print_wrapped(TextStyle& style, fb::Framebuffer& screen, const Font& font, ByteView bytes,
                      const Box& box, std::uint8_t text_colour, std::uint8_t clear_colour) {
    style.colour = text_colour;
    style.text_colour = text_colour;
    style.row = box.row;
    style.x = box.left;
    std::int64_t line_start = box.left;
    const std::int64_t right = box.left + box.width, bottom = box.row + box.height;

    const auto width_of = [&](ByteView word) {
        std::int64_t w = 0;
        for (std::uint8_t b : word) w += font.advance[b];
        return w;
    };
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = at + 1;
        while (end < bytes.size() && bytes[end] != ' ') ++end;
        ByteView word = bytes.subspan(at, end - at);
        at = end;
        std::int64_t width = width_of(word);
        if (line_start + width <= right) {
            print(style, screen, font, word);
            line_start += width;
            continue;
        }
        if (word.front() == ' ') {
            width -= font.advance[' '];
            word = word.subspan(1);
        }
        style.row += box.line_height;
        style.x = box.left;
        if (bottom < style.row + 2 * box.line_height) {
            print(style, screen, font,
                  ByteView(reinterpret_cast<const std::uint8_t*>(kMore.data()), kMore.size()));
            prim::fill_rect(screen, style.clip, static_cast<std::uint32_t>(style.page),
                            static_cast<std::int32_t>(box.row), static_cast<std::int32_t>(box.left),
                            static_cast<std::int32_t>(box.height),
                            static_cast<std::int32_t>(box.width), clear_colour, prim::kReplace);
            style.row = box.row;
            style.x = box.left;
        }
        print(style, screen, font, word);
        line_start = box.left + width;
    }
    return {style.x, line_start};
}

}  // namespace engine::text
