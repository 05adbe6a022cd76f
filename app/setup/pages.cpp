/*
 * Builds the text pages of the setup and turns them into pixels and glyph entries. A page grows
 * from the top: header, wrapped text, drop box and perhaps a button are appended in order, then
 * finish_page fixes the length and sets the footer last. Drawing goes by line kinds: render_screen
 * paints bands, box and button, and render_page adds the characters on top, in cells of 8 x 8
 * pixels. button_rect serves both the drawing and the hit test of the setup loop, so the button
 * seen and the button clicked agree.
 */
#include "app/setup/pages.h"

#include <algorithm>
#include <array>

#include "app/ovrel/help.h"
#include "app/window/host.h"
#include "app/window/setup_window.h"
#include "engine/core/utf8.h"

namespace app::setup {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr std::uint32_t kWhite = 0xFFFFFF;
constexpr std::uint32_t kBlack = 0x000000;
constexpr std::uint32_t kBlue = 0x0000AA;
constexpr std::uint32_t kGrey = 0xAAAAAA;
constexpr std::uint32_t kDarkGrey = 0x555555;

struct Colours {
    std::uint8_t background, ink;
};

// EGA indices of each kind's background and ink.
Colours colours(LineKind kind) {
    // The backgrounds must agree with what render_screen paints: 5 is its 0xAA00AA, 4 its
    // 0xAA0000, 1 kBlue and 7 kGrey. Otherwise the cells of the text would stand out from their
    // band or box.
    switch (kind) {
        case LineKind::Title:
            return {5, 15};
        case LineKind::DropBox:
            return {1, 15};
        case LineKind::Button:
            return {7, 0};
        case LineKind::Error:
            return {4, 15};
        case LineKind::Text:
            break;
    }
    return {0, 7};
}

// The first and last of the first 25 lines of a kind.
std::optional<std::pair<int, int>> span_of(const Page& page, LineKind kind) {
    // Lines of other kinds in between are not reported, and a caller that paints the span covers
    // them too, so a painted kind has to stand in one block.
    std::optional<std::pair<int, int>> out;
    const int n = static_cast<int>(std::min(page.size(), kPageLines));
    for (int i = 0; i < n; ++i) {
        if (page[static_cast<std::size_t>(i)].kind != kind) continue;
        if (!out) out = std::pair{i, i};
        out->second = i;
    }
    return out;
}

// One blank line and six box lines, which make a box 48 pixels high. The two texts are not
// wrapped, so each has to fit 38 characters.
void push_drop_box(Page& page, std::string_view first, std::string_view second) {
    page.push_back({LineKind::Text, ""});
    for (const std::string_view text : {std::string_view{}, std::string_view{}, first, second,
                                        std::string_view{}, std::string_view{}})
        page.push_back({LineKind::DropBox, std::string(text)});
}

void push_differing(Page& page, const ks1::gamefiles::FileSetCheck& check) {
    if (check.different.empty()) return;
    page.push_back({LineKind::Text, ""});
    push_wrapped(page, LineKind::Text, differing_note(check.different));
}

}  // namespace

void page_header(Page& page) {
    page.push_back({LineKind::Title, ""});
    page.push_back({LineKind::Title, "Kestrion 1 Ovrel"});
    page.push_back({LineKind::Title, ""});
    page.push_back({LineKind::Text, ""});
}

void push_wrapped(Page& page, LineKind kind, std::string_view text) {
    for (std::string& line : help::plain_lines(text, kLineChars))
        page.push_back({kind, std::move(line)});
}

Page finish_page(Page page, std::string_view footer) {
    // A long page loses lines from its end, so the button would go before the text; the footer is
    // at index 24 in either case.
    page.resize(kPageLines - 1, SetupLine{LineKind::Text, ""});
    page.push_back({LineKind::Text, std::string(footer)});
    return page;
}

Page intro_page(const std::optional<std::string>& message, bool chooser) {
    Page page;
    page_header(page);
    if (message) {
        push_wrapped(page, LineKind::Error, *message);
    } else {
        push_wrapped(page, LineKind::Text,
                     "To play you need the files of the original 1990 game Kestrion 1: Signals "
                     "from the Ovrel Rim. They are not included.");
    }
    push_drop_box(page, "Drop the folder of your original", "Kestrion 1 game here");
    page.push_back({LineKind::Text, "It is the folder that contains"});
    page.push_back({LineKind::Text, "the file SKYF.COM"});
    // Header, drop box and the two lines above make 13 lines, the button part three more: a
    // wrapped text of up to 8 lines leaves the button within the 24 that are kept. The blank lines
    // give room for the button's frame, which begins 6 pixels above its text.
    if (chooser) {
        page.push_back({LineKind::Text, ""});
        page.push_back({LineKind::Text, ""});
        page.push_back({LineKind::Button, "Choose folder..."});
    }
    return finish_page(std::move(page), "Esc quits.");
}

Page confirm_page(const std::filesystem::path& found, const ks1::gamefiles::FileSetCheck& check) {
    Page page;
    page_header(page);
    push_wrapped(page, LineKind::Text,
                 "Found the game in the folder \"" + folder_label(found) + "\".");
    push_differing(page, check);
    push_drop_box(page, "Press Enter or click here", "to copy its files");
    return finish_page(std::move(page), "Esc goes back.");
}

Page done_page(const ks1::gamefiles::FileSetCheck& check, bool copied) {
    Page page;
    page_header(page);
    page.push_back({LineKind::Text, copied ? "The files of the game are copied."
                                           : "The files of the game are in place."});
    push_differing(page, check);
    push_drop_box(page, "Press any key or click here", "to play");
    return finish_page(std::move(page), "Esc quits.");
}

std::string folder_label(const std::filesystem::path& path) {
    std::filesystem::path p = path;
    // A trailing separator leaves an empty last element: the component before it counts.
    while (p.filename().empty() && p.has_relative_path()) p = p.parent_path();
    // "/games/ks/" gives "ks"; a bare "/" has no name, so the path is returned as it came.
    const std::filesystem::path name = p.filename();
    return engine::utf8::lossy(name.empty() ? path.string() : name.string());
}

std::string join_names(std::span<const std::string> names) {
    std::string out;
    // Four names are all listed; five become four and " and 1 more".
    const std::size_t shown = names.size() < 5 ? names.size() : 4;
    for (std::size_t i = 0; i < shown; ++i) out += (i ? ", " : "") + names[i];
    if (names.size() >= 5) out += " and " + std::to_string(names.size() - 4) + " more";
    return out;
}

std::string differing_note(std::span<const std::string> names) {
    return std::to_string(names.size()) + " of its files differ from the usual 1990 ones (" +
           join_names(names) + "). The game may still work.";
}

char display_char(char32_t c) {
    // Both replacements must come before the range test, which leaves out 91 to 96: "A_[b]"
    // becomes "A-?b?".
    if (c == U'\\') return '/';
    if (c == U'_') return '-';
    if ((c >= 32 && c <= 90) || (c >= 97 && c <= 122)) return static_cast<char>(c);
    return '?';
}

std::optional<Rect> button_rect(const Page& page) {
    const auto button = span_of(page, LineKind::Button);
    if (!button) return std::nullopt;
    const int k = button->first;
    // Counts characters, not bytes, with the same limit as render_page, so that the button stays
    // centred on its glyphs.
    const int m = static_cast<int>(
        std::min(engine::utf8::scalars(page[static_cast<std::size_t>(k)].text).size(), kLineChars));
    return Rect{(kWidth - 8 * m) / 2 - 16, 8 * k - 6, 336 - (kWidth - 8 * m) / 2, 8 * k + 14};
}

std::vector<std::uint32_t> render_screen(const Page& page) {
    std::vector<std::uint32_t> frame(kWidth * kHeight, kBlack);
    // Clips to the frame; a button of 38 characters needs it, as its x0 is 8 - 16 = -8.
    const auto put = [&](int x, int y, std::uint32_t colour) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight)
            frame[static_cast<std::size_t>(y * kWidth + x)] = colour;
    };
    for (const auto& [kind, colour] :
         std::array{std::pair{LineKind::Title, 0xAA00AAu}, std::pair{LineKind::Error, 0xAA0000u}}) {
        if (const auto s = span_of(page, kind)) {
            for (int y = 8 * s->first; y <= 8 * s->second + 7; ++y)
                for (int x = 0; x < kWidth; ++x) put(x, y, colour);
        }
    }
    if (const auto box = span_of(page, LineKind::DropBox)) {
        const int y0 = 8 * box->first, y1 = 8 * box->second + 8;
        for (int y = y0; y < y1; ++y) {
            const bool edge = y < y0 + 2 || y >= y1 - 2;
            // 304 pixels, the width of a full line of 38 characters.
            for (int x = 8; x <= 311; ++x) {
                if (edge) {
                    // Dashes of 8 white and 4 black pixels, counted from the box's own corner: x 8
                    // to 15 is white, 16 to 19 black.
                    put(x, y, (x - 8) % 12 < 8 ? kWhite : kBlack);
                } else if (x <= 9 || x >= 310) {
                    put(x, y, (y - y0) % 12 < 8 ? kWhite : kBlack);
                } else {
                    put(x, y, kBlue);
                }
            }
        }
    }
    if (const auto r = button_rect(page)) {
        for (int y = r->y0; y < r->y1; ++y) {
            for (int x = r->x0; x < r->x1; ++x) {
                // A white outline of one pixel; inside it, the two rightmost columns and the two
                // lowest rows are dark.
                if (y == r->y0 || y == r->y1 - 1 || x == r->x0 || x == r->x1 - 1)
                    put(x, y, kWhite);
                else
                    put(x, y, y < r->y1 - 3 && x < r->x1 - 3 ? kGrey : kDarkGrey);
            }
        }
    }
    return frame;
}

RenderedPage render_page(const Page& page) {
    RenderedPage out{render_screen(page), {}};
    const std::size_t n = std::min(page.size(), kPageLines);
    for (std::size_t i = 0; i < n; ++i) {
        const std::u32string text = engine::utf8::scalars(page[i].text);
        const std::size_t m = std::min(text.size(), kLineChars);
        // Centred to the pixel, not to a column: 38 characters start at x = 8, 33 at 28.
        const std::int64_t start = (kWidth - 8 * static_cast<std::int64_t>(m)) / 2;
        const Colours c = colours(page[i].kind);
        for (std::size_t j = 0; j < m; ++j) {
            engine::textlog::TextRun run;
            const char shown = display_char(text[j]);
            run.text = {static_cast<std::uint8_t>(shown)};
            // The cell without and with the character, as 64 colour indices row by row. The
            // difference is the same bar for every character, column 3 of rows 1 to 6, and none
            // for a space; which character it is stands in run.text.
            run.before.assign(64, c.background);
            run.after = run.before;
            if (shown != ' ')
                for (std::size_t row = 1; row <= 6; ++row) run.after[row * 8 + 3] = c.ink;
            run.x = start + 8 * static_cast<std::int64_t>(j);
            run.y = 8 * static_cast<std::int64_t>(i);
            run.width = 8;
            run.height = 8;
            run.ink_width = 8;
            run.colour = c.ink;
            out.glyphs.push_back(std::move(run));
        }
    }
    return out;
}

void present_setup_frame(window::WindowHost& host, const Page& page) {
    RenderedPage rendered = render_page(page);
    window::present_frame(host.app, rendered.frame);
    window::set_text_layer(host.app, std::move(rendered.glyphs));
}

}  // namespace app::setup
