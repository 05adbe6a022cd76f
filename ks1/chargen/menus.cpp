// The chargen window menus, their prompts and the questions built on them.
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>

#include "engine/core/latin1.h"
#include "engine/io/input.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/play_cg.h"
#include "ks1/chargen/screens.h"
#include "ks1/play/prompts.h"

namespace ks1 {

namespace {

namespace keys = engine::input::keys;
constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::uint16_t kLeft = 0x14B;
constexpr std::uint8_t kXor = 24;

// Puts the fill mode in the high byte and the colour in the low one, so highlight 4 becomes
// 0x1804. An XOR fill undoes itself when repeated, which lets the bar be removed without redrawing
// the text under it.
std::uint16_t xor_colour(std::uint16_t colour) {
    return static_cast<std::uint16_t>((colour & 0xFF) | (kXor << 8));
}

// The window's frame words and title as the menu description gives them.
BorderWords border_of(const MenuLayout& layout) {
    if (layout.border.size() < 3) return default_border(layout.style);
    return {layout.border[0], layout.border[1], layout.border[2]};
}

std::optional<WindowTitle> title_of(CgContext& cg, const MenuLayout& layout) {
    if (layout.border.size() < 4) return std::nullopt;
    WindowTitle title;
    title.text = tables::ds_string(cg.image, layout.border[3]);
    title.colour = layout.border.size() >= 5 ? layout.border[4] : 0;
    return title;
}

// The current item at the start: the default, kept inside the list.
std::uint16_t start_index(const MenuLayout& layout, std::size_t n) {
    // n must be at least 1, since n - 1 would wrap on an empty list; both menus return before this
    // on one. A default of 5 in a list of 3 starts at item 2, and a negative one at item 0.
    if (layout.default_item == kNone) return 0;
    const auto d = static_cast<std::int16_t>(layout.default_item);
    if (d < 0) return 0;
    return static_cast<std::uint16_t>(std::min<std::size_t>(static_cast<std::size_t>(d), n - 1));
}

// The window and the bars of one open menu; the bars are placed from the menu window's inner
// origin, whatever window a callback selects meanwhile.
struct OpenMenu {
    CgContext& cg;
    const MenuLayout& layout;
    const HighlightFn* highlight;
    std::uint16_t window = 0;
    CursorPos origin{};
    std::int16_t rows = 0;               // E
    std::vector<std::int16_t> widths{};  // of each item
    std::vector<std::int16_t> bar_col{};
    std::vector<std::int16_t> bar_width{};
    std::int16_t bar_row_step = 0;  // E for a vertical menu, 0 for a bar
    std::uint16_t s = 0;

    std::size_t n() const { return layout.items.size(); }
    // A vertical menu spaces the bars by the line height: with origin row 50 and a height of 8,
    // item 2 has its bar at 50 + 1 + 16 = 67. A step of 0 keeps a horizontal menu's bars on one
    // row.
    std::int16_t bar_row(std::uint16_t i) const {
        return static_cast<std::int16_t>(origin.row + 1 + i * bar_row_step);
    }
    // Draws the bar or removes it, depending on whether it is there already. Calls must stay
    // paired, or a stale bar is left behind.
    void toggle(std::uint16_t i) {
        cg.fill_rect(bar_row(i), bar_col[i], rows, bar_width[i], xor_colour(layout.highlight));
    }
    void show(std::uint16_t i) {
        toggle(i);
        s = i;
        if (highlight && *highlight) (*highlight)(cg, i);
    }
    void move_to(std::uint16_t t) {
        toggle(s);
        show(t);
    }
    void flash() {
        cg::flash_selection(cg, bar_row(s), bar_col[s], rows, bar_width[s], layout.highlight);
    }
    void open(std::int16_t height, std::int16_t width) {
        window = cg::open_window(cg, static_cast<std::int16_t>(layout.row),
                                 static_cast<std::int16_t>(layout.col), height, width, true,
                                 layout.style, layout.background, border_of(layout),
                                 title_of(cg, layout));
        cg::select_window(cg, window);
        origin = cg.origin;
    }
    // Enter, a letter, or a pointer key of the menu's own direction; true when s is picked.
    // Other keys leave the menu as it is.
    bool key(std::uint16_t key) {
        if (key == keys::kEnter) return true;
        if (key >= 0x20 && key <= 0x7E) {
            // The match comes back as -1 for none, the index itself for a pick, or the index plus
            // 1000 for a move alone. With s at 2, 1002 changes nothing, 1004 moves the bar to 4
            // and waits on, and 4 moves it there and picks it.
            const int t = cg::match_first_letter(cg, layout.items, key, layout.letter_selects != 0);
            if (t == -1 || static_cast<std::uint16_t>(t - s) == 1000) return false;
            move_to(static_cast<std::uint16_t>(t >= 1000 ? t - 1000 : t));
            return t < 1000;
        }
        return false;
    }
};

std::int16_t height_extra(const CgContext& cg, std::uint16_t style) {
    return static_cast<std::int16_t>(style == 3 ? cg.line_height() + 4 : 0);
}

// The first game byte folded to lower case.
std::uint8_t folded(const CgContext& cg, std::uint8_t b) {
    return static_cast<std::uint8_t>((cg.class_table[b] & 1) ? b + 0x20 : b);
}

}  // namespace

namespace cg {

// Returns an index when one item alone starts with the key and letters may select, the index plus
// 1000 when several do or letters just move the bar, and -1 when none does. For Cash and Cancel, c
// gives 1000, and the second item is reached by the arrow keys.
int match_first_letter(const CgContext& cg, const std::vector<std::string>& items,
                       std::uint16_t key, bool letter_selects) {
    const std::uint8_t k = folded(cg, static_cast<std::uint8_t>(key));
    int first = -1;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The class table is indexed by single bytes, so the UTF-8 item goes back to Latin-1
        // before its first letter is compared.
        const engine::Bytes bytes = engine::latin1::from_utf8(items[i]);
        if (bytes.empty() || folded(cg, bytes[0]) != k) continue;
        if (first != -1) return first + 1000;
        first = static_cast<int>(i);
    }
    if (first == -1) return -1;
    return letter_selects ? first : first + 1000;
}

void flash_selection(CgContext& cg, std::int16_t row, std::int16_t col, std::int16_t rows,
                     std::int16_t width, std::uint16_t colour) {
    // The count must stay even: four XOR fills leave the bar as it was found.
    for (int i = 0; i < 4; ++i) {
        cg.wait_start = cg.clock->now();
        cg.fill_rect(row, col, rows, width, xor_colour(colour));
        cg.skip_delay = false;
        present(cg);
        wait_ticks(cg, 2);
    }
}

std::uint16_t menu(CgContext& cg, const MenuLayout& layout, const HighlightFn* highlight,
                   const ResultFn* result) {
    cg.texts.emplace_back(engine::ShownMenu{layout.items});
    if (layout.items.empty()) return kNone;
    OpenMenu m{cg, layout, highlight};
    const std::int16_t e = cg.line_height();
    m.rows = e;
    m.bar_row_step = e;
    std::int16_t w = 0;
    for (const std::string& item : layout.items) {
        m.widths.push_back(cg.text_width(item));
        w = std::max(w, m.widths.back());
    }
    const auto n = static_cast<std::int16_t>(m.n());
    m.open(static_cast<std::int16_t>(e * n + height_extra(cg, layout.style) + 6),
           static_cast<std::int16_t>(w + 11));
    // line_width_ serves as the centre column during printing and is put back afterwards, because
    // confirm() centres its question by it. With a widest item of 40 the centre is 23, so that
    // item starts at column 3 and one of 20 at column 13.
    const std::int16_t kept_width = cg.line_width_;
    cg.line_width_ = static_cast<std::int16_t>((w + 7) >> 1);
    for (std::size_t i = 0; i < m.n(); ++i) {
        cg.cur = {static_cast<std::int16_t>(static_cast<std::int16_t>(i) * e + 1),
                  static_cast<std::int16_t>(cg.line_width_ - m.widths[i] / 2)};
        print(cg, layout.items[i]);
    }
    cg.line_width_ = kept_width;
    m.bar_col.assign(m.n(), static_cast<std::int16_t>(m.origin.col + 1));
    m.bar_width.assign(m.n(), static_cast<std::int16_t>(w + 5));
    m.show(start_index(layout, m.n()));
    cg.host->pump();
    cg.host->idle();
    std::uint16_t t = 0;
    if (cg.pointer_row != kNone) {
        // Turns the pointer row into an item: with the origin at row 50 and a line height of 8,
        // row 70 gives 21 / 8 = 2. Rows above or below the list are clamped to its ends.
        const int under = (static_cast<std::int16_t>(cg.pointer_row) - m.origin.row + 1) / e;
        t = static_cast<std::uint16_t>(std::clamp(under, 0, n - 1));
    }
    // A default stays put just in yes/no mode. An ordinary menu goes to the item under the
    // pointer, or to item 0 without one, even when it has a default, and the callback then runs
    // again for the new item.
    if (t != m.s && (layout.default_item == kNone || !cg.yes_no_mode)) m.move_to(t);
    // Comes after the bar has settled, because the offered key sequences are counted from the
    // current item.
    play_cg::ask(cg, layout, m.s, false);
    std::uint16_t chosen = kNone;
    for (;;) {
        const std::uint16_t key = read_key(cg);
        if (key == keys::kEsc) {
            m.toggle(m.s);
            break;
        }
        if (key == keys::kCursorUp) {
            m.move_to(static_cast<std::uint16_t>(m.s == 0 ? n - 1 : m.s - 1));
        } else if (key == keys::kCursorDown) {
            m.move_to(static_cast<std::uint16_t>(m.s + 1 == n ? 0 : m.s + 1));
        } else if (m.key(key)) {
            m.flash();
            chosen = m.s;
            break;
        }
    }
    // Runs while the window is still open, and gets kNone after Esc.
    if (result && *result) (*result)(chosen);
    close_window(cg, m.window);
    cg.skip_delay = true;
    return chosen;
}

std::uint16_t menu_with(CgContext& cg, const MenuLayout& layout, const HighlightFn* highlight,
                        const RepeatFn& again) {
    if (layout.items.empty()) return kNone;
    OpenMenu m{cg, layout, highlight};
    const std::int16_t e = cg.line_height();
    m.rows = e;
    std::int32_t total = 0;
    for (const std::string& item : layout.items) {
        m.widths.push_back(cg.text_width(item));
        total += m.widths.back();
    }
    const auto n = static_cast<std::int32_t>(m.n());
    m.open(static_cast<std::int16_t>(e + 6 + height_extra(cg, layout.style)),
           static_cast<std::int16_t>(total + 6 * n + 3));
    std::int32_t offset = 0;
    for (std::size_t i = 0; i < m.n(); ++i) {
        // Each item takes its width plus 6. Widths 20 and 30 print at columns 1 and 27, with bars
        // of 22 and 32 starting 26 apart in a window 65 wide.
        cg.cur = {1, static_cast<std::int16_t>(offset + 1)};
        print(cg, layout.items[i]);
        m.bar_col.push_back(static_cast<std::int16_t>(m.origin.col + offset));
        m.bar_width.push_back(static_cast<std::int16_t>(m.widths[i] + 2));
        offset += m.widths[i] + 6;
    }
    m.show(start_index(layout, m.n()));
    for (;;) {
        cg.host->pump();
        cg.host->idle();
        // Every round chooses again from the pointer, so after a repeat the bar need not stay on
        // the last pick: without a pointer, or with it left of the window's origin, item 0 becomes
        // current.
        std::uint16_t t = 0;
        if (cg.pointer_col != kNone && static_cast<std::int16_t>(cg.pointer_col) >= m.origin.col) {
            // The last item stands unless an earlier limit is met, so a pointer right of the list
            // selects it. The limit is inclusive: after a first item 20 wide, offset 26 still
            // belongs to it although the next bar begins there.
            t = static_cast<std::uint16_t>(n - 1);
            for (std::uint16_t i = 0; i < m.n(); ++i) {
                if (static_cast<std::int16_t>(cg.pointer_col) <= m.bar_col[i] + m.widths[i] + 6) {
                    t = i;
                    break;
                }
            }
        }
        if (t != m.s) m.move_to(t);
        play_cg::ask(cg, layout, m.s, true);
        for (;;) {
            const std::uint16_t key = read_key(cg);
            if (key == keys::kEsc) {
                cg.skip_delay = true;
                return kNone;
            }
            if (key == keys::kCursorRight) {
                if (m.s + 1 < n) m.move_to(static_cast<std::uint16_t>(m.s + 1));
            } else if (key == kLeft) {
                if (m.s > 0) m.move_to(static_cast<std::uint16_t>(m.s - 1));
            } else if (m.key(key)) {
                break;
            }
        }
        m.flash();
        if (again && again(m.s)) continue;
        close_window(cg, m.window);
        cg.skip_delay = true;
        return m.s;
    }
}

namespace {

MenuLayout question_layout(std::vector<std::string> items, std::uint16_t default_item) {
    MenuLayout layout;
    layout.items = std::move(items);
    layout.border = {1, 0, 3};
    layout.highlight = 4;
    layout.row = 80;
    layout.col = 30;
    layout.letter_selects = 1;
    layout.style = 2;
    layout.background = 0;
    layout.default_item = default_item;
    return layout;
}

bool wants_prompt(CgContext& cg) {
    return !cg.step_hook && cg.host->wants_decision();
}

// Runs the menu in yes/no mode, the mode's old value put back afterwards.
std::uint16_t yes_no_menu(CgContext& cg, const MenuLayout& layout) {
    const bool kept = cg.yes_no_mode;
    // menu() reads the mode to keep the default item, and ask() to name the options yes and no.
    cg.yes_no_mode = true;
    const std::uint16_t result = menu(cg, layout, nullptr, nullptr);
    cg.yes_no_mode = kept;
    return result;
}

}  // namespace

bool yes_no(CgContext& cg, std::string_view first, std::string_view second) {
    const std::uint16_t default_item = wants_prompt(cg) ? 1 : kNone;
    const MenuLayout layout =
        question_layout({std::string(first), std::string(second)}, default_item);
    // Esc returns kNone, which is not 1, so it counts as the first answer.
    return yes_no_menu(cg, layout) != 1;
}

bool confirm(CgContext& cg, std::string_view question) {
    // Without a wanted decision the question is skipped and counts as confirmed, with nothing
    // drawn.
    if (!wants_prompt(cg)) return true;
    cg.fill_rect(0, 0, 49, 320, 2);
    cg.set_colour(0);
    cg.cur = {20, static_cast<std::int16_t>(cg.line_width_ - (cg.text_width(question) / 2))};
    print(cg, question);
    cg.set_colour(2);
    // Here Esc counts as No, the reverse of yes_no(), because just item 0 confirms.
    return yes_no_menu(cg, question_layout({"Yes", "No"}, 1)) == 0;
}

std::uint16_t press_key(CgContext& cg) {
    const prompts::OptionEntry entry{"continue", "Continue", 0x20};
    play_cg::raise(cg, prompts::list_prompt("cg", "7290", engine::play::kAck, {&entry, 1}));
    return read_key(cg);
}

}  // namespace cg

namespace play_cg {

// Offers each item as the arrow presses that lead to it plus Enter. From item 1 of three, item 0
// is one step back, item 1 is Enter alone and item 2 is one step forward. The sequences hold for
// the bar's place at the time of the call.
void ask(CgContext& cg, const MenuLayout& layout, std::uint16_t current, bool horizontal) {
    if (cg.step_hook || !cg.host->wants_decision()) return;
    const bool yes_no = cg.yes_no_mode;
    const std::string_view tag = yes_no ? "1AA2" : horizontal ? "56A6" : "519A";
    engine::play::Decision d =
        prompts::new_prompt(yes_no ? engine::play::kYesNo : engine::play::kMenu, "cg", tag);
    d.title = fmt::format("{},{}", layout.row, layout.col);
    const std::uint16_t forward = horizontal ? keys::kCursorRight : keys::kCursorDown;
    const std::uint16_t back = horizontal ? kLeft : keys::kCursorUp;
    std::string lower(tag);
    std::ranges::transform(lower, lower.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? c + 0x20 : c; });
    for (std::size_t i = 0; i < layout.items.size(); ++i) {
        // The index keeps ids apart when items share a text: item 2 of a vertical menu at 80,30 is
        // menu:519a.80:30/2.
        std::string id = yes_no ? (i == 0 ? "yes" : "no")
                                : fmt::format("menu:{}.{}:{}/{}", lower, layout.row, layout.col, i);
        engine::play::Events input;
        const std::uint16_t step = i > current ? forward : back;
        const std::size_t presses = i > current ? i - current : current - i;
        for (std::size_t k = 0; k < presses; ++k) input.emplace_back(engine::input::Key{step});
        input.emplace_back(engine::input::Key{keys::kEnter});
        if (i == current) d.default_id = id;
        d.options.push_back(prompts::new_option_owned(id, layout.items[i], std::move(input)));
    }
    if (!yes_no)
        d.options.push_back(
            prompts::new_option("back", "Cancel", {engine::input::Key{keys::kEsc}}));
    raise(cg, std::move(d));
}

}  // namespace play_cg
}  // namespace ks1
