/*
 * Turns glyph drawings and byte tables into fonts, draws single characters with an optional
 * shadow, and prints text along a line or word by word into a box. Both prints end in draw_char
 * for each drawn byte, with the TextStyle carrying pen, row and colour from one character to the
 * next. With the text log on, every character is drawn and recorded as a run. With it off, a print
 * first looks through a small store kept per thread, and a repeated call applies its stored change
 * to the plane bytes and restores the stored style instead of drawing again.
 */
#include "engine/present/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/present/effect.h"
#include "engine/present/prim.h"
#include "engine/present/textlog.h"

namespace engine::text {

namespace {

constexpr std::uint8_t kIndentChar = 0x7C;  // '|'
constexpr std::string_view kMore = "(more)";

// The key is the address and length of the glyph table, not its contents, so a registration has to
// go before its buffer does.
textlog::FontKey key_of(const Font& font) {
    return {font.glyphs.data(), font.glyphs.size()};
}

}  // namespace

Font::Font(const Font& other)
    : glyphs(other.glyphs), lowered(other.lowered), advance(other.advance) {}

Font::Font(Font&& other) noexcept
    : glyphs(std::move(other.glyphs)), lowered(other.lowered), advance(other.advance) {}

// The copy is complete before this font changes, so a copy that throws leaves it as it was. The
// move assignment then unregisters the old table.
Font& Font::operator=(const Font& other) {
    if (this != &other) *this = Font(other);
    return *this;
}

// The old table is forgotten before it is replaced. Otherwise a later table allocated at the same
// address with the same length would take over the old font's record and number. The self test
// keeps a font from dropping its own registration.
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
    // Each offset is compared with the size before the subtraction, which would otherwise wrap
    // round. In an image of 1000 bytes a table may start at 744 at the latest, as 1000 - 744 =
    // 256; 745 leaves 255 and gives no font.
    if (width_table > image.size() || image.size() - width_table < 256 ||
        class_table > image.size() || image.size() - class_table < 256)
        return std::nullopt;
    Font font;
    font.glyphs = std::move(drawings);
    for (std::size_t n = 0; n < 256; ++n) {
        font.advance[n] = image[width_table + n];
        // Stored as exactly 0 or 1: draw_char multiplies it by 2 to get the row offset, and
        // register_font compares these bytes with its own 0 and 1 flags to skip rewriting a
        // record.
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
    // The log is given the text row, not the glyph row, since the font record already says which
    // codes are lowered.
    const std::int32_t at_row = ly::position(clip, row), at_x = ly::position(clip, x);
    // A lowered code on text row 10 has its glyph on row 12 and its shadow on row 13; other codes
    // use rows 10 and 11.
    const std::int64_t glyph_row = row + 2 * std::int64_t{font.lowered[code]};
    const auto draw = [&] {
        if (shadow) {
            // The shadow is drawn with a style of its own, so nothing that pass does to the colour
            // reaches the caller's style. The shadow goes first so that the glyph covers it where
            // they overlap.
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
    // Opened before drawing because it reads the pixels under the cell, and closed after drawing
    // to read the result. It may give no run, for instance when the surface is full; the character
    // is drawn all the same. The colour is chosen here because a shadowed glyph sets style.colour
    // only inside draw().
    std::optional<textlog::OpenRun> run =
        textlog::begin_text_run(screen, record, page, code, at_row, at_x,
                                shadow ? text_colour : style.colour, shadow, shadow_colour);
    draw();
    if (run) textlog::end_text_run(screen, std::move(*run), style.colour);
    return x + font.advance[code];
}

namespace {

std::int64_t print_exact(TextStyle& style, fb::Framebuffer& screen, const Font& font,
                         ByteView bytes) {
    // The characters replaced along the line leave their places in the shown list together.
    const textlog::RecordingBatch batch(screen);
    for (std::uint8_t b : bytes) {
        if (b == kIndentChar) {
            style.x = style.indent + 15;
        } else if (b == style.column_char) {
            // With columns at 16 and 160, a pen at 0 goes to 16, a pen at 16 goes to 160, and a
            // pen at 200 stays where it is.
            if (style.x < style.left)
                style.x = style.left;
            else if (style.x < style.second_left)
                style.x = style.second_left;
        } else {
            ly::DrawStyle ds{style.modes, style.colour, prim::kReplace};
            style.x = draw_char(screen, style.clip, static_cast<std::uint32_t>(style.page), font, b,
                                style.row, style.x, ds, style.text_colour, style.shadow != 0,
                                style.shadow_colour);
            // Carried over so that the next unshadowed character starts in the colour this glyph
            // left.
            style.colour = ds.colour;
        }
    }
    return style.x;
}

Wrapped wrapped_exact(TextStyle& style, fb::Framebuffer& screen, const Font& font, ByteView bytes,
                      const Box& box, std::uint8_t text_colour, std::uint8_t clear_colour) {
    style.colour = text_colour;
    style.text_colour = text_colour;
    style.row = box.row;
    style.x = box.left;
    // Whether a word fits is judged by this sum of advances, not by the pen. The two part when the
    // text holds '|' or the column character, which count with their advance here but move the pen
    // by their own rules.
    std::int64_t line_start = box.left;
    const std::int64_t right = box.left + box.width, bottom = box.row + box.height;

    const auto width_of = [&](ByteView word) {
        std::int64_t w = 0;
        for (std::uint8_t b : word) w += font.advance[b];
        return w;
    };
    for (std::size_t at = 0; at < bytes.size();) {
        // Starting one byte on keeps a leading space with the word after it and guarantees
        // progress. "a  b" splits into "a", " " and " b".
        std::size_t end = at + 1;
        while (end < bytes.size() && bytes[end] != ' ') ++end;
        ByteView word = bytes.subspan(at, end - at);
        at = end;
        std::int64_t width = width_of(word);
        // A word that ends exactly at the right edge still fits.
        if (line_start + width <= right) {
            print_exact(style, screen, font, word);
            line_start += width;
            continue;
        }
        // A space that caused the break is not printed at the start of the new line. A lone space
        // leaves an empty word, which prints nothing, but the line has still been started.
        if (word.front() == ' ') {
            width -= font.advance[' '];
            word = word.subspan(1);
        }
        style.row += box.line_height;
        style.x = box.left;
        // The last line of the box is kept for "(more)". With row 100, height 40 and line height
        // 10, text goes on rows 100, 110 and 120; moving to 130 gives 150 > 140, so "(more)" is
        // printed there and the box starts again at 100.
        if (bottom < style.row + 2 * box.line_height) {
            print_exact(
                style, screen, font,
                ByteView(reinterpret_cast<const std::uint8_t*>(kMore.data()), kMore.size()));
            prim::fill_rect(screen, style.clip, static_cast<std::uint32_t>(style.page),
                            static_cast<std::int32_t>(box.row), static_cast<std::int32_t>(box.left),
                            static_cast<std::int32_t>(box.height),
                            static_cast<std::int32_t>(box.width), clear_colour, prim::kReplace);
            style.row = box.row;
            style.x = box.left;
        }
        // Printed without a further width test: a word wider than the box runs past its right
        // edge, and the next word then starts a new line.
        print_exact(style, screen, font, word);
        line_start = box.left + width;
    }
    return {style.x, line_start};
}

// A print kept as its effect on the plane bytes (see fb::ByteEffect). It is found by its inputs
// and used only while they, the font's tables and the drawing of every code it prints compare
// equal to those it was measured with; a print is measured the second time it is seen, so a
// text printed once costs what drawing it costs.
struct KeptPrint {
    // kSeen has its inputs stored but no effect yet, kMeasured has an effect to apply, and kExact
    // is drawn on every call.
    enum class State : std::uint8_t { kSeen, kMeasured, kExact };
    std::uint64_t hash = 0;
    State state = State::kSeen;
    bool wrapped = false;
    TextStyle in;  // for print_wrapped, with the fields it sets first as it sets them
    Box box;
    std::uint8_t text_colour = 0, clear_colour = 0;
    Bytes text;
    std::array<std::uint8_t, 256> lowered{}, advance{};
    std::vector<std::uint8_t> codes;                   // every byte it may draw
    std::vector<std::optional<ly::Drawing>> drawings;  // of each code: none past the list's end
    TextStyle out;
    Wrapped result;
    fb::ByteEffect effect;
};

constexpr std::size_t kKeptPrints = 32;
// A print that changes more bytes than this is drawn each time: the kept prints stay under
// 4 MiB of masks a thread. The large text box's masks are under 48 KiB.
constexpr std::size_t kMaxEffectBytes = std::size_t{1} << 17;

// The text is only a view of the caller's bytes; a print that is kept copies them.
struct PrintCall {
    bool wrapped = false;
    TextStyle in;
    Box box;
    std::uint8_t text_colour = 0, clear_colour = 0;
    ByteView text;
};

// The hash is just a quick filter, as same_call compares everything afterwards. Leaving out the
// box, the font and some style fields can therefore cost time but not pick a wrong print.
std::uint64_t hash_of(const PrintCall& c) {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    const auto mix = [&](std::uint64_t v) { h = (h ^ v) * 0x100000001B3ULL; };
    std::size_t i = 0;
    // Text goes in eight bytes at a time, copied out because it may not be aligned. A text of 20
    // bytes gives two words, four single bytes and then its length.
    for (; i + 8 <= c.text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, c.text.data() + i, 8);
        mix(word);
    }
    for (; i < c.text.size(); ++i) mix(c.text[i]);
    mix(c.text.size());
    mix(static_cast<std::uint64_t>(c.in.row) << 32 ^ static_cast<std::uint64_t>(c.in.x));
    mix(c.in.page << 16 | std::uint64_t{c.in.clip} << 8 | c.in.colour);
    mix(std::uint64_t{c.wrapped} << 16 | std::uint64_t{c.text_colour} << 8 | c.clear_colour);
    return h;
}

// The codes a call may draw: each byte of its text, and for a wrapped print those of "(more)".
std::vector<std::uint8_t> codes_of(const PrintCall& c) {
    // Flags first, so a code that occurs many times is listed once and at most 256 drawings are
    // kept and compared.
    std::array<bool, 256> used{};
    for (const std::uint8_t b : c.text) used[b] = true;
    if (c.wrapped)
        for (const char m : kMore) used[static_cast<std::uint8_t>(m)] = true;
    std::vector<std::uint8_t> codes;
    for (std::size_t b = 0; b < used.size(); ++b)
        if (used[b]) codes.push_back(static_cast<std::uint8_t>(b));
    return codes;
}

std::optional<ly::Drawing> drawing_of(const Font& font, std::uint8_t code) {
    if (code >= font.glyphs.size()) return std::nullopt;
    return font.glyphs[code];
}

// Primitives have no padding: equal drawings have equal bytes.
static_assert(std::has_unique_object_representations_v<ly::Primitive>);

bool same_drawing(const ly::Drawing& a, const ly::Drawing& b) {
    // The sizes are compared first, and empty drawings skip memcmp, whose pointers must not be
    // null even for a length of 0.
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(ly::Primitive)) == 0);
}

// Covers every field of TextStyle. A field added there must be added here too, or a print could be
// given the effect of a different style.
bool same_style(const TextStyle& a, const TextStyle& b) {
    return a.left == b.left && a.second_left == b.second_left && a.page == b.page &&
           a.row == b.row && a.x == b.x && a.indent == b.indent && a.modes == b.modes &&
           a.colour == b.colour && a.text_colour == b.text_colour &&
           a.shadow_colour == b.shadow_colour && a.column_char == b.column_char &&
           a.clip == b.clip && a.shadow == b.shadow;
}

bool same_box(const Box& a, const Box& b) {
    return a.row == b.row && a.left == b.left && a.width == b.width && a.height == b.height &&
           a.line_height == b.line_height;
}

bool same_call(const KeptPrint& k, const PrintCall& c, const Font& font) {
    if (k.wrapped != c.wrapped || !same_style(k.in, c.in) || !std::ranges::equal(k.text, c.text) ||
        k.lowered != font.lowered || k.advance != font.advance)
        return false;
    if (c.wrapped && (!same_box(k.box, c.box) || k.text_colour != c.text_colour ||
                      k.clear_colour != c.clear_colour))
        return false;
    // Glyphs are compared by content and only for the codes of this text, so another font with
    // equal tables and drawings matches, and a changed glyph the text does not use does no harm.
    for (std::size_t i = 0; i < k.codes.size(); ++i) {
        const std::uint8_t code = k.codes[i];
        const std::optional<ly::Drawing>& was = k.drawings[i];
        // A code that was past the end of the list must still be past it, and one that had a
        // drawing must still have one.
        if (was.has_value() != (code < font.glyphs.size())) return false;
        if (was && !same_drawing(*was, font.glyphs[code])) return false;
    }
    return true;
}

// A drawing that draws another is drawn exactly: the kept copy would not see that one change.
bool nests(const std::optional<ly::Drawing>& drawing) {
    return drawing &&
           std::ranges::any_of(*drawing, [](const ly::Primitive& p) { return p.op == 6; });
}

// Prints through `exact` (the print itself on a screen and a style) or through the kept effect
// of the same call.
template <class Exact>
Wrapped print_kept(const PrintCall& c, TextStyle& style, fb::Framebuffer& screen, const Font& font,
                   Exact exact) {
    // Applying an effect would bypass draw_char and leave the log without its runs.
    if (textlog::enabled_flag()) return exact(style, screen);
    // The two callers pass different lambda types, so print and print_wrapped each get their own
    // store and their own `next` in every thread.
    thread_local std::array<KeptPrint, kKeptPrints> kept;
    thread_local std::size_t next = 0;
    const std::uint64_t hash = hash_of(c);
    KeptPrint* found = nullptr;
    for (KeptPrint& k : kept)
        if (k.hash == hash && same_call(k, c, font)) {
            found = &k;
            break;
        }
    if (found == nullptr) {
        KeptPrint& k = kept[next];
        // Slots are reused in the order they were filled, however often a print has been matched
        // since.
        next = (next + 1) % kKeptPrints;
        k = KeptPrint{};
        k.hash = hash;
        k.wrapped = c.wrapped;
        k.in = c.in;
        k.box = c.box;
        k.text_colour = c.text_colour;
        k.clear_colour = c.clear_colour;
        k.text.assign(c.text.begin(), c.text.end());
        k.lowered = font.lowered;
        k.advance = font.advance;
        k.codes = codes_of(c);
        for (const std::uint8_t code : k.codes) k.drawings.push_back(drawing_of(font, code));
        if (std::ranges::any_of(k.drawings, nests)) k.state = KeptPrint::State::kExact;
        return exact(style, screen);
    }
    KeptPrint& k = *found;
    if (k.state == KeptPrint::State::kExact) return exact(style, screen);
    if (k.state == KeptPrint::State::kSeen) {
        // Drawn on a scratch screen from a copy of the style, so the real screen and style are
        // untouched if the measurement is refused and the print is then drawn exactly.
        std::optional<fb::ByteEffect> effect = fb::measure_effect([&](fb::Framebuffer& scratch) {
            TextStyle s = style;
            k.result = exact(s, scratch);
            k.out = s;
        });
        if (!effect || effect->masks.size() > kMaxEffectBytes) {
            // Remembered so that later calls do not measure again in vain.
            k.state = KeptPrint::State::kExact;
            return exact(style, screen);
        }
        k.effect = std::move(*effect);
        k.state = KeptPrint::State::kMeasured;
    }
    fb::apply_effect(screen, k.effect);
    // The kept style can replace the caller's whole style because same_call matched every field
    // the print depends on. Pen, row and colour end as the drawn print would leave them.
    style = k.out;
    return k.result;
}

}  // namespace

std::int64_t print(TextStyle& style, fb::Framebuffer& screen, const Font& font, ByteView bytes) {
    const PrintCall call{false, style, {}, 0, 0, bytes};
    return print_kept(call, style, screen, font,
                      [&](TextStyle& s, fb::Framebuffer& on) {
                          // A plain print has no line start, so 0 fills that field and only the
                          // pen is returned.
                          return Wrapped{print_exact(s, on, font, bytes), 0};
                      })
        .x;
}

Wrapped print_wrapped(TextStyle& style, fb::Framebuffer& screen, const Font& font, ByteView bytes,
                      const Box& box, std::uint8_t text_colour, std::uint8_t clear_colour) {
    // The fields the print sets before it reads them are not part of the call.
    TextStyle in = style;
    // These assignments must match those at the top of wrapped_exact. Calls that differ only in
    // the old pen, say x 40 and x 200, then share one kept print. Overriding a field here that the
    // print does not set itself would let it match a call that draws differently.
    in.colour = text_colour;
    in.text_colour = text_colour;
    in.row = box.row;
    in.x = box.left;
    const PrintCall call{true, in, box, text_colour, clear_colour, bytes};
    return print_kept(call, style, screen, font, [&](TextStyle& s, fb::Framebuffer& on) {
        return wrapped_exact(s, on, font, bytes, box, text_colour, clear_colour);
    });
}

}  // namespace engine::text
