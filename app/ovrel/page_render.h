#pragma once

// The Ovrel page's own window: the page's canvas scaled to the window like any panel, then its
// text drawn again in a TrueType face at the window's scale. Characters placed 3 units apart
// are regrouped into runs, button labels are centred again in their buttons and shrunk to fit,
// and each glyph takes its palette colour or black, white or a dim grey by contrast with the
// pixels behind it.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "app/fonts/font_menu.h"
#include "app/look/look.h"
#include "app/panels/render.h"
#include "app/pipeline/background.h"
#include "engine/present/textlog.h"

namespace app::ovrel {

// Where the page goes in the window's buffer: the content rectangle in pixels, the buffer size
// and the size of the window's unit space (0 counts as 1).
struct OvrelWindowLayout {
    std::uint64_t content_x = 0, content_y = 0;
    std::uint64_t content_width = 0, content_height = 0;
    std::uint64_t buffer_width = 0, buffer_height = 0;
    std::uint32_t unit_width = 0, unit_height = 0;
    bool operator==(const OvrelWindowLayout&) const = default;
};

// The same placement in the ordinary panel-window renderer's form.
render::ScreenLayout screen_layout_of(const OvrelWindowLayout& layout);

// Consecutive characters of one page line, in page units.
struct TextRun {
    std::string text;  // UTF-8, one scalar per character
    std::int64_t start = 0, end = 0, y = 0;
    bool dim = false, bold = false;
    std::vector<std::uint8_t> colours;  // palette index of each character
    bool operator==(const TextRun&) const = default;
};

// The glyph records sorted by line, then column (stable), and joined into runs where each
// begins exactly at the previous one's end on the same line.
std::vector<TextRun> group_text_runs(std::span<const engine::textlog::TextRun> glyphs);

// "segoeuib.ttf" when it loads, else the default panel font choice; without folders, through the
// faces the calling thread keeps (see font_menu::load_font).
SavedFont bold_font_choice();
SavedFont bold_font_choice(const font_menu::FontFolders& folders);

// The window's buffer (buffer width x height pixels, 0x00RRGGBB, row by row). The look's font
// is the page's regular face; without one the window is drawn by `render::render_panel_window`.
Pixels render_page_window(std::vector<render::DrawnPanel> panels, const OvrelWindowLayout& layout,
                          const Look& look);

}  // namespace app::ovrel
