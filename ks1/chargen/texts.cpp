// Chargen timed messages, flashing bars and the text input box.
#include <algorithm>

#include "engine/core/latin1.h"
#include "engine/io/input.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/play_cg.h"
#include "ks1/chargen/screens.h"
#include "ks1/play/prompts.h"

namespace ks1::cg {

namespace {

namespace keys = engine::input::keys;
constexpr std::uint16_t kBackspace = 8;
// Goes into the high byte of the colour word that box_text passes to fill_rect; the low byte there
// is the colour.
constexpr std::uint8_t kXor = 24;
// A message line wraps once it is this wide.
constexpr std::int32_t kWrapWidth = 213;
constexpr std::int16_t kBlinkTicks = 9;

// Adds up font advances per game byte, so callers convert UTF-8 text to Latin-1 first.
std::int32_t width_of(const CgContext& cg, engine::ByteView bytes) {
    std::int32_t width = 0;
    for (std::uint8_t b : bytes) width += cg.font.advance[b];
    return width;
}

std::uint16_t message_window(const CgContext& cg) {
    return std::min<std::uint16_t>(cg.message_window, kWindows - 1);
}

// The blinking caret of the text box.
struct Caret {
    CgContext& cg;
    CursorPos at;  // the box's inner origin
    std::int16_t rows = 0;
    std::uint16_t background = 0;
    bool shown = false;
    // The first draw is one pixel wide and each later one two.
    bool drawn_once = false;

    void draw(std::int16_t c, std::uint16_t colour) {
        const std::int16_t width = drawn_once ? 2 : 1;
        drawn_once = true;
        cg.fill_rect(static_cast<std::int16_t>(at.row + 1), static_cast<std::int16_t>(at.col + c),
                     rows, width, static_cast<std::uint8_t>(colour));
    }
    void show(std::int16_t c) {
        draw(c, cg.text_colour);
        shown = true;
    }
    // Paints the background over column c, so callers hide the caret before they change c;
    // otherwise the old bar would stay on screen.
    void hide(std::int16_t c) {
        draw(c, background);
        shown = false;
    }
};

}  // namespace

// Waits before printing, with the delay that the previous message set from its own length, so a
// longer message stays up longer. A set skip_delay drops one such wait and is then cleared.
void print_timed(CgContext& cg, std::string_view text) {
    if (!cg.skip_delay) {
        present(cg);
        wait_ticks(cg, static_cast<std::int16_t>(cg.print_delay));
    }
    cg.skip_delay = false;
    cg.texts.emplace_back(engine::ShownMessage{std::string(text)});
    print_wrapped(cg, text);
    const std::size_t length = engine::latin1::from_utf8(text).size();
    // The product is cut to 16 bits before the division: rate 40 and 30 characters give 1200 / 40
    // = 30, while a product of 70000 wraps to 4464 and gives 111.
    cg.print_delay =
        static_cast<std::uint16_t>(static_cast<std::uint16_t>(cg.delay_rate * length) / 40);
}

// Selecting the message window stores the caller's cursor in its own window, and selecting `kept`
// at the end loads it again. Text colour 3 and shadow colour 0 stay set after the return.
void print_wrapped(CgContext& cg, std::string_view text) {
    const std::int16_t e = cg.line_height();
    const std::uint16_t kept = cg.window;
    cg.set_colour(3);
    cg.narrow_font = true;
    cg.shadow_colour = 0;
    select_window(cg, message_window(cg));
    clear_window(cg);
    engine::Bytes rest = engine::latin1::from_utf8(text);
    std::int16_t r = 0;
    while (!rest.empty()) {
        const auto blank = [&rest](std::size_t from) {
            return std::find(rest.begin() + static_cast<std::ptrdiff_t>(from), rest.end(), ' ') -
                   rest.begin();
        };
        auto end = static_cast<std::size_t>(blank(0));
        // A rest without a blank is printed whole, however wide, since lines break only at blanks.
        if (width_of(cg, rest) < kWrapWidth || end == rest.size()) {
            end = rest.size();
        } else {
            // Takes in one more word while the line up to the next blank is at most 213 wide. At 6
            // pixels a character, with blanks at 30 and 36, 180 fits and 216 does not, so the line
            // ends at 30.
            for (;;) {
                const auto next = static_cast<std::size_t>(blank(end + 1));
                if (next == rest.size() ||
                    width_of(cg, engine::ByteView(rest.data(), next)) >= kWrapWidth + 1)
                    break;
                end = next;
            }
        }
        select_window(cg, message_window(cg));
        cg.cur = {r, 0};
        cg.line_top = 8;
        cg.line_bottom = 5;
        print(cg, prompts::latin1_to_string(engine::ByteView(rest.data(), end)));
        while (end < rest.size() && rest[end] == ' ') ++end;
        // Each pass removes at least one byte, so the loop ends: when `end` is 0 the rest starts
        // with a blank, which was just skipped.
        rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(end));
        r = static_cast<std::int16_t>(r + 8);
    }
    cg.narrow_font = false;
    // Keeps line_top - line_bottom equal to the earlier line height, the difference from which
    // open_window sizes a title bar.
    cg.line_top = e;
    cg.line_bottom = 0;
    select_window(cg, kept);
}

void box_text(CgContext& cg, std::int16_t row, std::int16_t col, std::int16_t rows,
              std::int16_t width, std::uint16_t colour, std::int16_t line) {
    const auto top = static_cast<std::int16_t>(row + 8 * line);
    for (int i = 0; i < 5; ++i) {
        cg.wait_start = cg.clock->now();
        cg.fill_rect(top, col, rows, static_cast<std::int16_t>(width + 2),
                     static_cast<std::uint16_t>((colour & 0xFF) | (kXor << 8)));
        cg.skip_delay = false;
        present(cg);
        wait_ticks(cg, 2);
    }
    // Lets the next print_timed print at once.
    cg.skip_delay = true;
}

// Runs a modal text box: Esc returns nothing, Enter returns the typed text, which may be empty.
// Both close the window, which leaves window 0 selected, not the caller's window.
std::optional<std::string> input_text(CgContext& cg, std::uint16_t max_len, std::int16_t row,
                                      std::int16_t col, std::int16_t width, std::uint16_t style,
                                      std::uint16_t background, std::uint16_t border) {
    const std::int16_t e = cg.line_height();
    // With e = 8 and a title bar of 12 rows, style 3 gets 28 rows: 4 go to frame and shadow, 12 to
    // the bar, 12 stay inside. Style 2 gets 16 and also keeps 12.
    const auto height = static_cast<std::int16_t>(style == 3 ? 2 * e + 12 : e + 8);
    const std::uint16_t window = open_window(cg, row, col, height, width, true, style, background,
                                             BorderWords{border, 0, 3}, std::nullopt);
    // open_window does not select, so this must come before the cursor is set and before the caret
    // copies cg.origin.
    select_window(cg, window);
    cg.cur = {1, 1};
    Caret caret{cg, cg.origin, static_cast<std::int16_t>(style == 3 ? 2 * e + 8 : e + 4),
                background};
    std::int16_t c = 1;
    engine::Bytes typed;
    caret.show(c);
    if (!cg.step_hook && cg.host->wants_decision()) {
        engine::play::Decision d = prompts::new_prompt(engine::play::kText, "cg", "5CC2");
        engine::play::TextInput field;
        field.max_len = max_len;
        std::string alphabet;
        for (char ch = 0x20; ch <= 0x7E; ++ch) alphabet.push_back(ch);
        field.charset = engine::play::Ascii{alphabet};
        field.submit = {engine::input::Key{keys::kEnter}};
        field.width = engine::play::FieldWidth{
            width > 4 ? static_cast<std::uint32_t>(width - 4) : 0U,
            std::vector<std::uint8_t>(cg.font.advance.begin(), cg.font.advance.end())};
        d.text = std::move(field);
        d.options.push_back(
            prompts::new_option("back", "Cancel", {engine::input::Key{keys::kEsc}}));
        play_cg::raise(cg, std::move(d));
    }
    std::uint32_t blink_start = cg.clock->now();
    for (;;) {
        // A step hook hands its keys over without a wait.
        while (!cg.step_hook) {
            if (cg.host->observes_state()) {
                prompts::StateProbe probe;
                probe.hash = state_hash(cg);
                cg.host->notify(engine::AnyRef(probe));
            }
            if (cg.host->key_available()) break;
            if (cg.clock->now() - blink_start >= kBlinkTicks) {
                if (caret.shown)
                    caret.hide(c);
                else
                    caret.show(c);
                blink_start = cg.clock->now();
            } else {
                // A flip restarts blink_start, so the changed caret is presented here on the next
                // turn.
                present(cg);
                cg.clock->wait_tick();
            }
        }
        const std::uint16_t key = read_key(cg);
        if (key == keys::kEsc) {
            close_window(cg, window);
            return std::nullopt;
        }
        if (key == keys::kEnter) {
            close_window(cg, window);
            return prompts::latin1_to_string(typed);
        }
        if (key == kBackspace) {
            if (typed.empty()) continue;
            // The caret goes first, at the old column. Then c steps back by the last character's
            // advance, say from 25 to 19, and the same glyph is drawn again in the background
            // colour to erase it.
            caret.hide(c);
            const std::uint8_t last = typed.back();
            c = static_cast<std::int16_t>(c - cg.font.advance[last]);
            cg.cur = {1, c};
            const std::uint16_t colour = cg.text_colour;
            cg.set_colour(background);
            put_char(cg, last);
            cg.set_colour(colour);
            typed.pop_back();
            caret.show(c);
        } else if (key >= 0x20 && key <= 0x7E) {
            const auto code = static_cast<std::uint8_t>(key);
            // One place of max_len stays free, so 10 allows 9 characters. As c starts at 1, the
            // advances may add up to width - 4, the same limit the decision's field width states.
            if (typed.size() + 1 >= max_len || c + cg.font.advance[code] > width - 3) continue;
            caret.hide(c);
            typed.push_back(code);
            cg.cur = {1, c};
            put_char(cg, code);
            c = static_cast<std::int16_t>(c + cg.font.advance[code]);
            caret.show(c);
        } else {
            // Ignored keys leave the blink timing alone; accepted ones restart it with the caret
            // shown.
            continue;
        }
        blink_start = cg.clock->now();
    }
}

}  // namespace ks1::cg
