#pragma once

// The Combat log panel: what the game said during ground play, the message area's glyph lines
// as the game drew them and the fight's messages as text, under a title line for the selected
// Skyfarer and a key hint. The wheel scrolls it, L toggles its size and a drag of its top edge
// sets its line count; the classic layout shows the 1990 message area instead.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/panels/assets.h"
#include "app/panels/game_view.h"
#include "app/panels/view.h"
#include "engine/present/textlog.h"
#include "ks1/ui/scene.h"

namespace app::combat_log {

// The message area's glyphs taken into one summary.
inline constexpr std::size_t kMaxAreaGlyphs = 128;
inline constexpr std::size_t kMaxSummary = 1024;

// A line of the log at a width: glyphs with x from the line's start, or a text.
struct WrappedLine {
    bool is_text = true;
    std::string text;
    std::vector<engine::textlog::TextRun> glyphs;
    bool operator==(const WrappedLine&) const = default;
};

// A text entry and a glyph entry.
inline Entry text_entry(std::string text) {
    return Entry{1, std::move(text)};
}
inline Entry glyph_entry(std::vector<engine::textlog::TextRun> glyphs) {
    return Entry{0, {}, std::move(glyphs)};
}

// Appends an entry; at kMaxEntries the oldest goes first.
void push_entry(CombatLog& log, Entry entry);

// Takes in the frame's message area (its colour-6 glyphs of the shown list, shadowed or not) when
// its text changed: the summary is kept, and a glyph entry added unless the area is empty.
void record_if_changed(CombatLog& log, const screen::IndexedScreen& frame);

// The text itself when it has at most n characters, else the balanced wrap.
std::vector<std::string> fit_lines(std::string_view text, std::size_t n);

// The text wrapped at n characters; when that takes more than one line, at the smallest width
// that takes as many.
std::vector<std::string> balanced_wrap(std::string_view text, std::size_t n);

// The log's lines at a pixel width (6 pixels a character), oldest first; the newest entry is
// left out when it is a text equal to the first or the second combat text. Only the newest
// `most` lines are made.
std::vector<WrappedLine> wrap_lines(const CombatLog& log, std::uint32_t width,
                                    std::string_view first, std::string_view second,
                                    std::size_t most = SIZE_MAX);

// The header lines at a pixel width: the title of the selected Skyfarer and the key hint.
std::vector<std::string> key_help(const ks1::scene::Scene& scene, const panels::GameView& view,
                                  std::uint32_t width);

void draw(const assets::PanelAssets& assets, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& canvas);

window::UiCommands pointer(const panels::GameView& view, const window::PointerEvent& event,
                           std::int32_t x, std::int32_t y);

class CombatLogView final : public panels::PanelView {
public:
    explicit CombatLogView(std::shared_ptr<const assets::PanelAssets> assets)
        : assets_(std::move(assets)) {}

    bool active(const panels::GameView& /*view*/) const override { return true; }
    void draw(const ks1::scene::Scene& scene, const panels::GameView& view,
              panels::PanelCanvas& canvas) const override {
        combat_log::draw(*assets_, scene, view, canvas);
    }
    window::UiCommands pointer(const ks1::scene::Scene& /*scene*/, panels::GameView& view,
                               const window::PointerEvent& event, std::int32_t x,
                               std::int32_t y) override {
        return combat_log::pointer(view, event, x, y);
    }

private:
    std::shared_ptr<const assets::PanelAssets> assets_;
};

}  // namespace app::combat_log
