#pragma once

// The "Text input" overlay: the answer to a text or number question typed or clicked
// together from a grid of the characters the question accepts, sent as the native key presses
// of the 1990 input routine. Also the box-and-label primitive the decision panels share.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "app/panels/canvas.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "app/window/commands.h"
#include "app/window/pointer_event.h"
#include "engine/core/exclusive_cell.h"
#include "engine/play/decision.h"
#include "ks1/ui/scene.h"

namespace app::panels {

// A button: the rectangle filled, its bottom line in colour 8, the label cut to the width at
// (x + 3, y + 2) in 15 (bright) or 8; with `marked`, the glyph of the label's byte `mark` gets
// the hot-letter mark in both glyph lists.
void draw_button(const assets::PanelAssets& assets, PanelCanvas& canvas, PanelRect rect,
                 std::string_view label, bool bright, std::uint8_t fill, bool marked = false,
                 std::size_t mark = 0);

// Sets the hot-letter mark on glyph `index` of those recorded since the lists held `drawn`
// and `shown` records; nothing when no such glyph was recorded.
void mark_glyph(PanelCanvas& canvas, std::size_t drawn, std::size_t shown, std::size_t index);

}  // namespace app::panels

namespace app::textbox {

struct TextBoxState {
    static constexpr const char* kWhat = "panels: the text input box";
    std::string identity;  // the decision last seen
    std::string text;      // typed so far
    std::uint32_t page = 0;
    bool focused = false;
};

// A text or number decision with a text part is pending.
bool active(const panels::GameView& view);

// A new decision empties the text, turns to the first page and focuses the box.
void sync(TextBoxState& state, const engine::play::Decision& decision);

// Whether a text may be the answer: shorter than max_len, ASCII, in the charset, and within
// the field width when there is one.
bool accepts(const engine::play::TextInput& input, std::string_view text);

// The codes 32..126 the charset admits, in order; neither length nor width applies.
std::string grid_chars(const engine::play::TextInput& input);

// One key typed into a focused box: 8 erases, 0..255 appends its character when the longer
// text is accepted (lower case raised for UpperAscii), anything else is ignored.
void type_key(TextBoxState& state, const engine::play::TextInput& input, std::uint16_t key);

// The text's bytes as keys, then the submit keys, each with its release; nothing when the text
// is refused.
window::UiCommands submit(const TextBoxState& state, const engine::play::TextInput& input);

// The keys of the first "back" option, enabled or not; nothing without one.
window::UiCommands cancel(const engine::play::Decision& decision);

void draw(const assets::PanelAssets& assets, TextBoxState& state, const panels::GameView& view,
          panels::PanelCanvas& canvas);
window::UiCommands pointer(TextBoxState& state, const panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y);

class TextBoxView : public panels::PanelView {
public:
    explicit TextBoxView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}
    bool active(const panels::GameView& view) const override { return textbox::active(view); }
    void draw(const ks1::scene::Scene&, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        if (assets_) textbox::draw(*assets_, *state_.take(), view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene&, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return textbox::pointer(*state_.take(), view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
    mutable engine::ExclusiveCell<TextBoxState> state_;
};

}  // namespace app::textbox
