/*
 * Recognises the ground game's shop lists in the pending decision and serves two panels on them, a
 * cargo page and a yes-or-cancel question. For each panel, draw paints fixed pixel positions and
 * pointer turns clicks into the key events that the list, its rows or its options carry. Nothing
 * is stored between calls: each one looks the list up again in the view, where the selection of
 * the question also lives. The cargo test excludes the question, so one list serves at most one of
 * the two panels.
 */
#include "app/panels/shop.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "app/mouse/decision.h"
#include "app/panels/render.h"

namespace app::shop {

namespace {

// Folds ASCII letters only and leaves other bytes as they are, so the result does not depend on
// the locale.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// There is always at least one part, even for an empty label, so reading parts[0] needs no check.
// Digits are gathered from the whole second part: "Ore^1,200 cr" gives the name "Ore" and the
// price "$1200".
LabelSplit split_label(const std::string& label) {
    LabelSplit out;
    std::size_t from = 0;
    while (true) {
        const std::size_t at = label.find('^', from);
        // Without a further "^" the length is far too large, and substr cuts it at the end of the
        // label.
        out.parts.push_back(label.substr(from, at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    out.name = out.parts[0];
    if (out.parts.size() > 1) {
        const std::string& second = out.parts[1];
        std::string digits;
        for (const char c : second)
            if (c >= '0' && c <= '9') digits += c;
        out.price = digits.empty() ? second : "$" + digits;
    }
    return out;
}

std::string price_text(const engine::play::Row& row) {
    if (row.price != 0) return "$" + std::to_string(row.price);
    return split_label(row.label).price;
}

namespace {

// Only the title is lowered, so `word` must be given in lower case. A missing title matches
// nothing.
bool title_has(const std::optional<std::string>& title, std::string_view word) {
    return title && lowered(*title).find(word) != std::string::npos;
}

// The shop lists of the ground game: a list decision at "t" 11571 with its list part.
const engine::play::List* shop_list(const std::optional<engine::play::Decision>& d) {
    // The result points to the decision's list, so it must not be kept after the decision is
    // replaced.
    if (!d || d->kind != engine::play::kList || d->context.program != "t" ||
        d->context.routine != "11571" || !d->list)
        return nullptr;
    return &*d->list;
}

// A box filled with `face`, outlined in `ink`, its label at (x + dx, y + dy).
void button(const assets::PanelAssets& a, panels::PanelCanvas& c, panels::PanelRect r,
            std::uint8_t face, std::uint8_t ink, std::string_view label, std::int32_t dx,
            std::int32_t dy) {
    panels::fill_rect(c, r, face);
    panels::frame_rect(c, r, ink);
    panels::put_text(a, c, label, r.x + dx, r.y + dy, ink);
}

// Text whose last cell ends at x `right`.
void put_right(const assets::PanelAssets& a, panels::PanelCanvas& c, std::string_view text,
               std::int32_t right, std::int32_t y, std::uint8_t colour) {
    // A character cell is 6 pixels wide: three characters ending at 256 start at 238.
    panels::put_text(a, c, text, right - 6 * static_cast<std::int32_t>(text.size()), y, colour);
}

window::UiCommands key_answer(const engine::input::InputEvent& event) {
    return {window::ui::Input{event}};
}

}  // namespace

}  // namespace app::shop

namespace app::cargo {

using window::PointerButton;
using window::PointerKind;

// A list titled cargo but without increase keys fails here and can still count as a priced list in
// priced_row.
const engine::play::List* is_cargo_list(const std::optional<engine::play::Decision>& decision) {
    const engine::play::List* list = shop::shop_list(decision);
    if (!list || list->increase.empty() || !shop::title_has(decision->title, "cargo"))
        return nullptr;
    return list;
}

namespace {

// An unsigned decimal with at most one leading "+".
std::optional<std::size_t> number(std::string_view text) {
    // from_chars takes no "+", so one is removed by hand. A second sign, trailing characters, an
    // empty text or an overflow gives none rather than a partial number.
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return static_cast<std::size_t>(v);
}

}  // namespace

// "page:15+10/1" on a list of 40 rows gives {15, 10}; what follows the slash is not read. A hint
// that does not parse in full leaves the whole list as the window, cut to 15 slots.
std::pair<std::size_t, std::size_t> row_window(const engine::play::Decision& decision) {
    const std::size_t rows = decision.list ? decision.list->rows.size() : 0;
    std::size_t first = 0, count = rows;
    const auto& hint = decision.context.table;
    if (hint && hint->starts_with("page:")) {
        const std::string_view rest = std::string_view(*hint).substr(5);
        // The search skips a leading "+", which is a sign and not the separator: "+5+3/0" reads as
        // 5 and 3.
        const std::size_t plus = rest.find('+', rest.starts_with('+') ? 1 : 0);
        const std::size_t slash = plus == std::string_view::npos ? plus : rest.find('/', plus + 1);
        if (slash != std::string_view::npos) {
            const auto f = number(rest.substr(0, plus));
            const auto n = number(rest.substr(plus + 1, slash - plus - 1));
            if (f && n) {
                first = *f;
                count = *n;
            }
        }
    }
    // The start may equal the number of rows, and the count is at least 1 even for an empty list.
    // Callers therefore have to check first + slot against the rows before reading one.
    first = std::min(first, rows);
    const std::size_t shown = std::max<std::size_t>(std::min<std::size_t>(count, 15), 1);
    return {first, shown};
}

// Colons go before the white space, so " Cargo :" becomes "Cargo". Only a missing title gets the
// default; an empty or blank one comes out empty.
std::string shown_title(const std::optional<std::string>& title) {
    std::string t = title.value_or("Cargo");
    while (!t.empty() && t.back() == ':') t.pop_back();
    // isspace is undefined for negative values, which a plain char may hold, hence the cast.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!t.empty() && blank(t.back())) t.pop_back();
    std::size_t lead = 0;
    while (lead < t.size() && blank(t[lead])) ++lead;
    return t.substr(lead);
}

bool active(const panels::GameView& view) {
    return is_cargo_list(view.pending) != nullptr;
}

void draw(const assets::PanelAssets& a, const panels::GameView& view, panels::PanelCanvas& c) {
    const engine::play::List* list = is_cargo_list(view.pending);
    if (!list) return;
    const render::ColourScheme k = render::colour_scheme(view.frame.palette);
    // The indices in `k` were looked up in this palette, so the canvas text must carry the same
    // one.
    c.text.palette = view.frame.palette;
    std::ranges::fill(c.pixels, k.background);
    panels::frame_rect(c, {0, 0, 320, 200}, k.ink);
    panels::put_text(a, c, shown_title(view.pending->title), 4, 3, k.ink);
    shop::put_right(a, c, "credits $" + std::to_string(list->money), 316, 3, k.ink);
    panels::put_text(a, c, "item", 30, 13, k.dim);
    panels::put_text(a, c, "price", 200, 13, k.dim);
    panels::put_text(a, c, "qty", 238, 13, k.dim);
    panels::put_text(a, c, "total", 286, 13, k.dim);
    const auto [first, count] = row_window(*view.pending);
    for (std::size_t g = 0; g < count && first + g < list->rows.size(); ++g) {
        const engine::play::Row& row = list->rows[first + g];
        // Rows are 10 pixels high from y 21, so the 15th and last possible one starts at 161 and
        // stays above the buttons at 185.
        const auto t = static_cast<std::int32_t>(21 + 10 * g);
        std::uint8_t colour = row.enabled ? k.ink : k.dim;
        // The band starts at x 28, right of the two step buttons. A disabled row stays dim even
        // when it is current.
        if (first + g == list->current) {
            panels::fill_rect(c, {28, t, 290, 10}, k.band);
            colour = row.enabled ? k.light : k.dim;
        }
        const std::uint8_t face = row.enabled ? k.light : k.dim;
        shop::button(a, c, {4, t, 10, 10}, face, k.ink, "-", 2, 1);
        shop::button(a, c, {16, t, 10, 10}, face, k.ink, "+", 2, 1);
        // 22 characters from x 30 end at 162, which leaves room for the price set flush right at
        // 230.
        panels::put_text(a, c, shop::split_label(row.label).name.substr(0, 22), 30, t + 1, colour);
        shop::put_right(a, c, shop::price_text(row), 230, t + 1, colour);
        // A quantity of 0 leaves both columns blank. The total needs the numeric price, so a row
        // priced only by its label shows no total.
        if (row.qty != 0) {
            shop::put_right(a, c, std::to_string(row.qty), 256, t + 1, colour);
            if (row.price != 0)
                shop::put_right(a, c, "$" + std::to_string(row.price * row.qty), 316, t + 1,
                                colour);
        }
    }
    if (list->more) panels::put_text(a, c, "more below: Down", 30, 188, k.dim);
    shop::button(a, c, {208, 185, 52, 12}, k.light, k.ink, "Done", 14, 2);
    shop::button(a, c, {264, 185, 52, 12}, k.light, k.ink, "Back", 14, 2);
}

// Done, Back and the choice of a row act on release, while "-" and "+" act on press. Key events
// pass straight through without added releases.
window::UiCommands pointer(const panels::GameView& view, const window::PointerEvent& event,
                           std::int32_t x, std::int32_t y) {
    const engine::play::List* list = is_cargo_list(view.pending);
    if (!list) return {};
    if (event.kind == PointerKind::Key) return shop::key_answer(engine::input::Key{event.key});
    if (event.kind != PointerKind::Up && event.kind != PointerKind::Down) return {};
    if (event.button != PointerButton::Left) return {};
    const bool up = event.kind == PointerKind::Up;
    engine::play::Events keys;
    const bool in_buttons = y >= 185 && y <= 196;
    if (up && in_buttons && x >= 208 && x <= 259) {
        keys = list->submit;
    } else if (up && in_buttons && x >= 264 && x <= 315) {
        // Back has no keys of its own in the list, so it borrows those of the first enabled option
        // whose input begins with key word 27. Without such an option the key list stays empty.
        for (const engine::play::DecisionOption& o : view.pending->options) {
            const auto* first =
                o.input.empty() ? nullptr : std::get_if<engine::input::Key>(&o.input.front());
            if (o.enabled && first && first->word == 27) {
                keys = o.input;
                break;
            }
        }
    } else {
        // The division rounds toward zero, so without this test a y of 15 would give slot 0 and
        // hit the first row.
        if (y < 22 || x >= 320) return {};
        const auto [first, count] = row_window(*view.pending);
        const auto slot = static_cast<std::size_t>((y - 22) / 10);
        // This also refuses presses on the bottom buttons: y 185 gives slot 16, and the window
        // never has more than 15 slots.
        if (slot >= count || first + slot >= list->rows.size()) return {};
        const std::size_t index = first + slot;
        const engine::play::Row& row = list->rows[index];
        if (!row.enabled) return {};
        const bool minus = x >= 4 && x <= 13, plus = x >= 16 && x <= 25;
        // Refuses a release on a step button and a press elsewhere in the row, so one click does
        // not act twice.
        if (up == (minus || plus)) return {};
        // The step keys name no row, so the row's own keys go first unless it is already current.
        // With the window starting at 15, a press at (20, 45) gives slot 2 and row 17, and sends
        // that row's keys followed by the increase keys.
        if (index != list->current) keys = row.input;
        if (!up) {
            const engine::play::Events& step = minus ? list->decrease : list->increase;
            keys.insert(keys.end(), step.begin(), step.end());
        }
    }
    return decision::with_key_releases(keys);
}

}  // namespace app::cargo

namespace app::buy {

using window::PointerButton;
using window::PointerKind;

// Looks for a literal "$" in the raw label. "Ore^12" does not count, although split_label would
// show its price as "$12".
std::optional<PricedRow> priced_row(const std::optional<engine::play::Decision>& decision) {
    const engine::play::List* list = shop::shop_list(decision);
    if (!list || cargo::is_cargo_list(decision)) return std::nullopt;
    for (std::size_t i = 0; i < list->rows.size(); ++i)
        if (list->rows[i].label.find('$') != std::string::npos) return PricedRow{list, i};
    return std::nullopt;
}

bool is_sell_list(const engine::play::Decision& decision) {
    return shop::title_has(decision.title, "sell");
}

// A question may have 38 characters: drawn from x 6 they end at 234, inside the 240-pixel frame.
// The check-in title is tested first; a training question drops its price and then its subject
// until it fits. A training label with fewer than three parts is asked about like any other item.
std::string question(const engine::play::Decision& d, const engine::play::Row& row) {
    const bool sell = is_sell_list(d);
    const std::string fallback = sell ? "Sell this item?" : "Buy this item?";
    const shop::LabelSplit split = shop::split_label(row.label);
    auto fits = [](const std::string& s) { return s.size() < 39; };
    if (shop::title_has(d.title, "check in")) return "Check in for this fee?";
    if (shop::title_has(d.title, "training") && split.parts.size() > 2) {
        const std::string& what = split.parts[2];
        if (const std::string q = "Buy " + what + " training for " + split.parts[1] + "?"; fits(q))
            return q;
        if (const std::string q = "Buy " + what + " training?"; fits(q)) return q;
        return fallback;
    }
    const std::string q = std::string(sell ? "Sell" : "Buy") + " " + split.parts[0] + "?";
    return fits(q) ? q : fallback;
}

namespace {

// The selected row while the panel asks about it.
const engine::play::Row* selected(const panels::GameView& view) {
    // The selection holds a decision id and a row index. Comparing the id keeps a selection made
    // on an earlier list from opening the question on a new one, and the bound check guards the
    // index. The row belongs to the decision, so the pointer outlives the local `priced`.
    const auto priced = priced_row(view.pending);
    const auto& sel = view.buy_selection;
    if (!priced || !sel || sel->first != view.pending->id ||
        sel->second >= priced->list->rows.size())
        return nullptr;
    return &priced->list->rows[sel->second];
}

}  // namespace

bool active(const panels::GameView& view) {
    return selected(view) != nullptr;
}

void draw(const assets::PanelAssets& a, const panels::GameView& view, panels::PanelCanvas& c) {
    const engine::play::Row* row = selected(view);
    if (!row) return;
    const render::ColourScheme k = render::colour_scheme(view.frame.palette);
    c.text.palette = view.frame.palette;
    std::ranges::fill(c.pixels, k.background);
    panels::frame_rect(c, {0, 0, 240, 64}, k.ink);
    panels::frame_rect(c, {1, 1, 238, 62}, k.ink);
    panels::put_text(a, c, question(*view.pending, *row), 6, 5, k.ink);
    panels::put_text(a, c, shop::split_label(row->label).name.substr(0, 26), 6, 17, k.band);
    shop::put_right(a, c, shop::price_text(*row), 234, 17, k.ink);
    // A non-null row proves that the decision and its list exist, so both are read unchecked.
    // Credits of 0 are left out.
    const std::uint64_t money = view.pending->list->money;
    if (money != 0) panels::put_text(a, c, "credits $" + std::to_string(money), 6, 29, k.dim);
    for (const auto& [x, label] : {std::pair{40, std::string_view{"Yes"}}, {136, "Cancel"}}) {
        // Centres the label in the 64-pixel button: "Yes" is 18 wide and starts 23 in, "Cancel" is
        // 36 wide and starts 14 in.
        const auto dx = (64 - 6 * static_cast<std::int32_t>(label.size())) / 2;
        shop::button(a, c, {x, 44, 64, 14}, k.light, k.ink, label, dx, 3);
    }
}

// Only a left release on one of the two buttons counts; other clicks give no command. The ranges
// are those of the drawn boxes: x 40 to 103 is the 64 pixels from 40, y 44 to 57 the 14 from 44.
window::UiCommands pointer(const panels::GameView& view, const window::PointerEvent& event,
                           std::int32_t x, std::int32_t y) {
    const engine::play::Row* row = selected(view);
    if (!row) return {};
    if (event.kind == PointerKind::Key) return shop::key_answer(engine::input::Key{event.key});
    if (event.kind != PointerKind::Up || event.button != PointerButton::Left || y < 44 || y > 57)
        return {};
    if (x >= 40 && x <= 103) {
        const engine::play::List& list = *view.pending->list;
        // The order matters: the row's keys, then the increase keys, then the submit keys, so that
        // the submission comes after the choice and its quantity. A list without increase keys
        // adds nothing in the middle.
        engine::play::Events keys = row->input;
        keys.insert(keys.end(), list.increase.begin(), list.increase.end());
        keys.insert(keys.end(), list.submit.begin(), list.submit.end());
        window::UiCommands out = decision::with_key_releases(keys);
        out.push_back(window::ui::BuySelection{});
        return out;
    }
    // Cancel sends the same empty selection as Yes but no keys, so the pending decision gets no
    // answer from it.
    if (x >= 136 && x <= 199) return {window::ui::BuySelection{}};
    return {};
}

}  // namespace app::buy
