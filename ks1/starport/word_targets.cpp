/*
 * Prints a label and a value as one tabbed line and works out where its words stand on the screen.
 * print_text_pair sets temporary tab stops and the line counter, prints, and calls word_targets,
 * which follows the pen through the same text. Both rely on these shared data-segment cells, so
 * the order of printing, measuring and restoring the stops must hold.
 */
#include "ks1/starport/word_targets.h"

#include <algorithm>
#include <memory>

#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/machine/memory_access.h"

namespace ks1::shop_menu {

namespace {

constexpr std::int32_t kTargetLineHeight = 8;
constexpr std::uint8_t kPairColour = 10;
constexpr std::int16_t kPairColumn = 110;
constexpr std::int32_t kRuleIndent = 15;
constexpr std::uint8_t kRule = '|';

std::int16_t window_word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::peek_ds(game, at, 2));
}

std::uint8_t window_byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
}

}  // namespace

std::vector<lists::Rect> word_targets(GroundGame& game, engine::ByteView text,
                                      std::span<const engine::ByteView> words) {
    if (!lists::decision_due(game)) return {};
    const std::shared_ptr<const engine::text::Font> font = menu::load_font(game);
    if (!font) return {};
    const std::int32_t left = window_word(game, kWindowLeft);
    // Printing has moved the counter on, hence the 8 taken off: top 6 and counter 1 give 6 + 8 - 8
    // = 6, the window's first line.
    const std::int32_t y =
        window_word(game, kWindowTop) + kTargetLineHeight * window_byte(game, kLineCounter) - 8;
    const std::int32_t stop1 = window_word(game, menu::kTabStop1);
    const std::int32_t stop2 = window_word(game, menu::kTabStop2);
    const std::uint8_t tab = tab_char(game);
    // The pen before each character of the text, and after the last.
    std::vector<std::int32_t> pen(text.size() + 1, left);
    std::int32_t x = left;
    for (std::size_t i = 0; i < text.size(); ++i) {
        pen[i] = x;
        const std::uint8_t c = text[i];
        if (c == kRule) {
            // An absolute position, whatever came before it: with left 162 the pen goes to 177.
            x = left + kRuleIndent;
        } else if (c == tab) {
            // A tab moves the pen only to the right; once past the second stop it has no effect.
            if (x < stop1)
                x = stop1;
            else if (x <= stop2)
                x = stop2;
        } else {
            x += font->advance[c];
        }
    }
    pen[text.size()] = x;
    std::vector<lists::Rect> out;
    for (const engine::ByteView w : words) {
        lists::Rect r;
        if (!w.empty() && w.size() <= text.size()) {
            for (std::size_t at = 0; at + w.size() <= text.size(); ++at) {
                if (std::equal(w.begin(), w.end(),
                               text.begin() + static_cast<std::ptrdiff_t>(at))) {
                    // A match ending at the last character uses the pen entry kept after the text.
                    r = {pen[at], y, pen[at + w.size()] - pen[at], 8};
                    break;
                }
            }
        }
        // A word without a match adds its default rectangle, so results and words keep the same
        // indexes.
        out.push_back(r);
    }
    return out;
}

std::vector<lists::Rect> print_text_pair(GroundGame& game, std::uint8_t line,
                                         engine::ByteView label, engine::ByteView value) {
    const std::int16_t stop1 = window_word(game, menu::kTabStop1);
    const std::int16_t stop2 = window_word(game, menu::kTabStop2);
    const auto column = static_cast<std::int16_t>(window_word(game, kWindowLeft) + kPairColumn);
    // One column for both stops means the value starts there however short the label is.
    set_text_span(game, column, column);
    state::poke_ds_byte(game, kLineCounter, line);
    Bytes text = {' ', ' '};
    text.insert(text.end(), label.begin(), label.end());
    text.push_back(tab_char(game));
    text.insert(text.end(), value.begin(), value.end());
    print_wrapped(game, text, false, kPairColour);
    const engine::ByteView words[] = {label, value};
    // Has to come before the old stops return, since the value's position depends on the temporary
    // ones.
    std::vector<lists::Rect> targets = word_targets(game, text, words);
    set_text_span(game, stop1, stop2);
    return targets;
}

}  // namespace ks1::shop_menu
