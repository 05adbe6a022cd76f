/*
 * Lets a pending text or number question be answered by keyboard or by clicking characters in a
 * grid, and turns the answer into key events. Both draw and pointer look the question up with
 * text_decision and call sync before they use the state, so whichever runs first clears what an
 * earlier question left. Typed keys and clicked characters meet in type_key, which keeps a longer
 * text only when accepts allows it, and submit asks accepts once more before sending. The hit
 * tests in pointer repeat the layout numbers of draw, so the two must be changed together.
 */
#include "app/panels/textbox.h"

#include <algorithm>

#include "app/mouse/decision.h"

namespace app::panels {

// The bit is added to the glyph's colour, leaving its other bits alone. Each list is bounded
// separately because the two may have different lengths.
void mark_glyph(PanelCanvas& c, std::size_t drawn, std::size_t shown, std::size_t index) {
    if (drawn + index < c.text.drawn.size()) c.text.drawn[drawn + index].colour |= 0x20;
    if (shown + index < c.text.shown.size()) c.text.shown[shown + index].colour |= 0x20;
}

void draw_button(const assets::PanelAssets& a, PanelCanvas& c, PanelRect r, std::string_view label,
                 bool bright, std::uint8_t fill, bool marked, std::size_t mark) {
    fill_rect(c, r, fill);
    // A rectangle of height 0 has no bottom line; without this test the line would land one pixel
    // above it. The sum is done in 64 bits so that y plus the height cannot overflow.
    if (r.height > 0)
        fill_rect(c, {r.x, static_cast<std::int32_t>(std::int64_t{r.y} + r.height - 1), r.width, 1},
                  8);
    // Glyphs are 6 wide with 6 pixels kept for the margins: a width of 32 takes four. The test for
    // less than 6 prevents an unsigned wrap.
    const std::size_t fits = r.width < 6 ? 0 : (r.width - 6) / 6;
    const std::string_view shown_label = label.substr(0, std::min(fits, label.size()));
    // The list lengths must be taken before put_text adds the label, since mark_glyph counts from
    // them.
    const std::size_t drawn = c.text.drawn.size(), shown = c.text.shown.size();
    put_text(a, c, shown_label, r.x + 3, r.y + 2, bright ? 15 : 8);
    // Compared with the cut label, so a hot letter that did not fit marks nothing.
    if (marked && mark < shown_label.size()) mark_glyph(c, drawn, shown, mark);
}

}  // namespace app::panels

namespace app::textbox {

using engine::play::Decision;
using engine::play::TextInput;
using window::PointerButton;
using window::PointerKind;
using window::UiCommands;

namespace {

bool digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

// UpperAscii admits digits and capitals but no space. Any charset other than the first two must be
// Ascii, or std::get throws.
bool admitted(const engine::play::Charset& charset, unsigned char c) {
    if (std::holds_alternative<engine::play::Digits>(charset)) return digit(c);
    if (std::holds_alternative<engine::play::UpperAscii>(charset))
        return digit(c) || (c >= 'A' && c <= 'Z');
    return std::get<engine::play::Ascii>(charset).alphabet.find(static_cast<char>(c)) !=
           std::string::npos;
}

// Gives a pointer into the view, valid only while its pending decision stays in place. A result
// other than null also guarantees the text part, which the callers dereference without a test.
const Decision* text_decision(const panels::GameView& view) {
    if (!view.pending || !view.pending->text) return nullptr;
    const std::uint8_t kind = view.pending->kind;
    return kind == engine::play::kText || kind == engine::play::kNumber ? &*view.pending : nullptr;
}

// The text's last byte, or its two-byte character, removed.
void erase(std::string& text) {
    if (text.empty()) return;
    text.pop_back();
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
        text.pop_back();
}

// The grid on a W x H panel: columns, rows, cell width.
struct Grid {
    std::uint32_t columns, rows, cell;
    std::uint32_t page() const { return columns * rows; }
};

// A 128 x 146 panel gets 6 columns of 21 pixels and (146 - 70) / 14 = 5 rows, so 30 characters a
// page. At least one column and one row are kept, because the width is divided by columns and the
// page count by page().
Grid grid(std::uint32_t w, std::uint32_t h) {
    const std::uint32_t columns = std::max<std::uint32_t>(w / 20, 1);
    const std::uint32_t rows = std::max<std::uint32_t>(h < 70 ? 0 : (h - 70) / 14, 1);
    return {columns, rows, w / columns};
}

const engine::play::DecisionOption* back_option(const Decision& d) {
    for (const auto& o : d.options)
        if (o.id == "back") return &o;
    return nullptr;
}

}  // namespace

bool active(const panels::GameView& view) {
    return text_decision(view) != nullptr;
}

// The context and the text rules are part of the identity, so a question that reuses an id with
// other rules still starts empty. For an unchanged question this does nothing, which makes it fit
// to call on each draw and event.
void sync(TextBoxState& state, const Decision& d) {
    std::string identity = d.id + "\n" + d.state_hash + "\n" +
                           engine::play::text_form::of(d.context) + "\n" +
                           engine::play::text_form::of(d.text);
    if (identity == state.identity) return;
    state.identity = std::move(identity);
    state.text.clear();
    state.page = 0;
    state.focused = true;
}

bool accepts(const TextInput& input, std::string_view text) {
    // The limit itself is refused: with max_len 5 the longest answer has four characters.
    if (text.size() >= input.max_len) return false;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 128 || !admitted(input.charset, c)) return false;
    }
    if (input.width) {
        std::uint64_t sum = 0;
        for (const char ch : text) {
            const auto c = static_cast<unsigned char>(ch);
            // A character without an entry in the width table refuses the whole text. A sum
            // exactly equal to the pixels still fits.
            if (c >= input.width->table.size()) return false;
            sum += input.width->table[c];
        }
        if (sum > input.width->pixels) return false;
    }
    return true;
}

std::string grid_chars(const TextInput& input) {
    std::string out;
    for (unsigned char c = 32; c <= 126; ++c)
        if (admitted(input.charset, c)) out += static_cast<char>(c);
    return out;
}

void type_key(TextBoxState& state, const TextInput& input, std::uint16_t key) {
    if (!state.focused) return;
    if (key == 8) {
        erase(state.text);
        return;
    }
    if (key > 255) return;
    std::string longer = state.text;
    // Codes from 128 up are written as two UTF-8 bytes, 0xE9 becoming C3 A9, and accepts then
    // judges those bytes.
    if (key >= 128) {
        longer += static_cast<char>(0xC0 | (key >> 6));
        longer += static_cast<char>(0x80 | (key & 0x3F));
    } else {
        char c = static_cast<char>(key);
        if (std::holds_alternative<engine::play::UpperAscii>(input.charset) && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        longer += c;
    }
    // The change is tried on a copy, so a refused key leaves the text as it was.
    if (accepts(input, longer)) state.text = std::move(longer);
}

UiCommands submit(const TextBoxState& state, const TextInput& input) {
    if (!accepts(input, state.text)) return {};
    engine::play::Events keys;
    // The cast through unsigned char keeps a negative char from being sign-extended into a wrong
    // 16-bit key.
    for (const char c : state.text)
        keys.push_back(
            engine::input::Key{static_cast<std::uint16_t>(static_cast<unsigned char>(c))});
    keys.insert(keys.end(), input.submit.begin(), input.submit.end());
    return decision::with_key_releases(keys);
}

UiCommands cancel(const Decision& d) {
    const auto* back = back_option(d);
    if (!back) return {};
    // A disabled "back" still answers Escape and Cancel, with its keys.
    if (!back->enabled) return decision::with_key_releases(back->input);
    // The row number is the distance from the first option, so back must point into this same
    // decision's options.
    return decision::row_events(d, static_cast<std::size_t>(back - d.options.data()));
}

void draw(const assets::PanelAssets& a, TextBoxState& state, const panels::GameView& view,
          panels::PanelCanvas& c) {
    const Decision* d = text_decision(view);
    if (!d) return;
    sync(state, *d);
    const TextInput& input = *d->text;
    const std::uint32_t w = c.width, h = c.height;
    std::ranges::fill(c.pixels, 0);
    const std::string title =
        d->title.value_or(d->kind == engine::play::kNumber ? "Enter a number" : "Enter text");
    panels::put_text(a, c, title, 4, 4, 14);
    panels::draw_button(a, c, {4, 18, w < 8 ? 0 : w - 8, 18}, "", false, state.focused ? 1 : 0);
    // Counts the characters that fit, less one for the cursor: 17 at width 128. A longer text
    // shows its end, where typing goes on.
    const std::size_t v = w < 20 || (w - 20) / 6 == 0 ? 0 : (w - 20) / 6 - 1;
    std::string shown =
        state.text.size() > v ? state.text.substr(state.text.size() - v) : state.text;
    if (state.focused) shown += '_';
    panels::put_text(a, c, shown, 7, 22, 15);
    panels::put_text(
        a, c, state.focused ? "Choose characters below or type" : "Click the box to enter text", 4,
        39, 7);
    const Grid g = grid(w, h);
    const std::string chars = grid_chars(input);
    const std::size_t first = std::size_t{state.page} * g.page();
    for (std::size_t k = 0; k < g.page() && first + k < chars.size(); ++k) {
        const char ch = chars[first + k];
        const panels::PanelRect cell{static_cast<std::int32_t>(g.cell * (k % g.columns)),
                                     static_cast<std::int32_t>(52 + 14 * (k / g.columns)), g.cell,
                                     14};
        // A space would look like an empty cell, so it is drawn as an underscore; a click still
        // types the space.
        panels::draw_button(a, c, cell, ch == ' ' ? "_" : std::string_view(&ch, 1), true, 0);
    }
    const auto y = static_cast<std::int32_t>(h < 14 ? 0 : h - 14);
    const std::uint32_t s = w / 4;
    // The flag only sets the brightness of the label; pointer acts on a click without looking at
    // it.
    const std::pair<const char*, bool> buttons[] = {
        {"Erase", !state.text.empty()},
        {"More", chars.size() > g.page()},
        {"OK", !input.submit.empty() && accepts(input, state.text)},
        {"Cancel", back_option(*d) && back_option(*d)->enabled},
    };
    for (std::uint32_t b = 0; b < 4; ++b)
        panels::draw_button(a, c, {static_cast<std::int32_t>(b * s), y, s, 14}, buttons[b].first,
                            buttons[b].second, 0);
}

UiCommands pointer(TextBoxState& state, const panels::GameView& view,
                   const window::PointerEvent& event, std::int32_t x, std::int32_t y) {
    const Decision* d = text_decision(view);
    if (!d) return {};
    sync(state, *d);
    const TextInput& input = *d->text;
    // Keys are handled before the bounds test because they do not depend on where the pointer is.
    // Enter submits, Escape cancels and the others go to type_key.
    if (event.kind == PointerKind::Key) {
        if (event.key == 13) return submit(state, input);
        if (event.key == 27) return cancel(*d);
        type_key(state, input, event.key);
        return {};
    }
    const auto [w, h] = view.routed_size;
    if (event.kind != PointerKind::Up || event.button != PointerButton::Left || x < 0 || y < 0 ||
        std::uint32_t(x) >= w || std::uint32_t(y) >= h)
        return {};
    // Matches the box drawn from x 4 with width w - 8. On a panel narrower than 8 the range is
    // empty and nothing hits.
    const std::int64_t box_right = w < 8 ? 4 : std::int64_t{w} - 4;
    if (x >= 4 && y >= 18 && y <= 35 && x < box_right) {
        state.focused = true;
        return {};
    }
    const Grid g = grid(w, h);
    const std::string chars = grid_chars(input);
    const std::int64_t bottom = h < 14 ? 0 : std::int64_t{h} - 14;
    // Tested before the grid because the two overlap on a short panel, where draw also paints
    // these buttons last.
    if (y >= bottom && y < bottom + 14) {
        // At least 1 to avoid dividing by zero. When the width is not a multiple of 4 the leftover
        // pixels at the right give 4 or more and hit no button.
        const std::uint32_t s = std::max<std::uint32_t>(w / 4, 1);
        switch (std::uint32_t(x) / s) {
            case 0:
                erase(state.text);
                return {};
            case 1: {
                // Rounds up, so 95 characters at 30 a page make 4 pages, and the last page turns
                // back to the first.
                const std::size_t pages =
                    std::max<std::size_t>((chars.size() + g.page() - 1) / g.page(), 1);
                state.page = static_cast<std::uint32_t>((state.page + 1) % pages);
                return {};
            }
            case 2:
                return submit(state, input);
            case 3:
                return cancel(*d);
            default:
                break;
        }
    }
    if (y >= 52 && y - 52 < 14 * std::int64_t{g.rows}) {
        const std::uint32_t column = std::uint32_t(x) / std::max<std::uint32_t>(g.cell, 1);
        // Pixels to the right of the last whole cell belong to no character.
        if (column >= g.columns) return {};
        // On the 128 x 146 panel a click at (50, 70) is column 2 of row 1, so k is 8, and on page
        // 1 the index is 38.
        const std::size_t k = std::size_t{g.columns} * std::size_t((y - 52) / 14) + column;
        const std::size_t index = std::size_t{state.page} * g.page() + k;
        if (k < g.page() && index < chars.size()) {
            // Focus has to come first, since type_key ignores keys while the box is unfocused. The
            // clicked character passes the same length and width limits as a typed one.
            state.focused = true;
            type_key(state, input, static_cast<unsigned char>(chars[index]));
        }
    }
    return {};
}

}  // namespace app::textbox
