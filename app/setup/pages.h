#pragma once

// The pages of the first-run setup: up to 25 coloured lines of at most 38 characters on a
// 320 x 200 screen, their drawing in EGA colours (title and error bands, a dashed drop box, a
// bevelled button) and their text as glyph entries of the window's text layer.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/present/textlog.h"
#include "ks1/gamefiles.h"

namespace app::window {
class WindowHost;
}

namespace app::setup {

enum class LineKind : std::uint8_t { Title = 0, Text = 1, DropBox = 2, Button = 3, Error = 4 };

struct SetupLine {
    LineKind kind = LineKind::Text;
    std::string text;
    bool operator==(const SetupLine&) const = default;
};

using Page = std::vector<SetupLine>;

inline constexpr std::size_t kPageLines = 25;
inline constexpr std::size_t kLineChars = 38;

// The four header lines: a blank title line, the title, a blank title line, a blank line.
void page_header(Page& page);
// The text broken into plain lines of at most 38 characters, each a line of `kind`.
void push_wrapped(Page& page, LineKind kind, std::string_view text);
// Cut to 24 lines or filled with blank lines to 24, then the footer: 25 lines.
Page finish_page(Page page, std::string_view footer);

// The start page: the message as error lines, or the introduction; the drop box; the chooser
// button when `chooser`.
Page intro_page(const std::optional<std::string>& message, bool chooser);
// The page that asks to copy the game found in `found`.
Page confirm_page(const std::filesystem::path& found, const ks1::gamefiles::FileSetCheck& check);
// The last page: the files copied, or (not `copied`) already in place.
Page done_page(const ks1::gamefiles::FileSetCheck& check, bool copied);

// The last component of the path as text, or the whole path when it has none.
std::string folder_label(const std::filesystem::path& path);
// The names joined with ", "; from five names on the first four and " and N more".
std::string join_names(std::span<const std::string> names);
// "N of its files differ from the usual 1990 ones (...). The game may still work."
std::string differing_note(std::span<const std::string> names);

// The character a page shows for a character of its text.
char display_char(char32_t c);

struct Rect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1 and y1 exclusive
    bool operator==(const Rect&) const = default;
};
// The hit area of the page's first button line among its first 25; none without one.
std::optional<Rect> button_rect(const Page& page);

// The page's bands, drop box and button in a black 320 x 200 frame of 0x00RRGGBB pixels.
std::vector<std::uint32_t> render_screen(const Page& page);

struct RenderedPage {
    std::vector<std::uint32_t> frame;
    std::vector<engine::textlog::TextRun> glyphs;  // one per shown character, in reading order
};
RenderedPage render_page(const Page& page);

// Shows the page in the window: the frame as the game screen, its glyphs as its text layer.
void present_setup_frame(window::WindowHost& host, const Page& page);

}  // namespace app::setup
