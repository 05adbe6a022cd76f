/*
 * Draws the pending decision as a paged menu or list and turns keys, wheel and clicks on it into
 * commands for the game. draw and pointer both begin with sync_state, so that the page and
 * selected row kept in ChoicesState belong to the decision at hand. Both then take their layout
 * from rows_per_page and bottom_buttons, so clicks land on what was drawn as long as the view's
 * routed_size equals the canvas size. Paging and moving the selection change the state alone and
 * return no commands; choosing returns commands made by step_quantity or decision::row_events.
 */
#include "app/panels/choices.h"

#include <algorithm>
#include <deque>

#include "app/mouse/decision.h"
#include "app/panels/textbox.h"
#include "engine/io/scancode.h"

namespace app::choices {

using engine::play::Decision;
using window::PointerButton;
using window::PointerKind;
using window::UiCommands;

namespace {

// A decision with a list shows the list's rows, and its options move to the bottom buttons;
// without one the options are the rows themselves.
std::size_t row_count(const Decision& d) {
    return d.list ? d.list->rows.size() : d.options.size();
}

// An index past the end counts as disabled, so callers need no bounds check of their own.
bool row_enabled(const Decision& d, std::size_t i) {
    if (d.list) return i < d.list->rows.size() && d.list->rows[i].enabled;
    return i < d.options.size() && d.options[i].enabled;
}

// Part of the key in sync_state. The enabled and action flags are written too, so that an option
// changing just its state still makes a different key.
std::string options_form(const Decision& d) {
    std::string out = "[";
    for (const auto& o : d.options) {
        const std::deque<engine::input::InputEvent> keys(o.input.begin(), o.input.end());
        out += engine::play::text_form::of(std::optional<std::string>(o.id)) + "," +
               engine::play::text_form::of(std::optional<std::string>(o.label)) + "," +
               engine::play::text_form::of(keys) + (o.enabled ? ",on" : ",off") +
               (o.action ? ",act;" : ";");
    }
    return out + "]";
}

// For these routines key() uses its own key map and draw() puts the key hint where the page count
// would stand.
bool space_hint(const Decision& d) {
    return d.context.program == "s" && (d.context.routine == "9FDB" || d.context.routine == "955C");
}

// The row's place on the page moved to the next or previous enabled row.
void move(ChoicesState& state, const Decision& d, std::size_t rows, bool forward) {
    const std::size_t n = row_count(d);
    // At most n steps: with no enabled row the selection comes round to where it began instead of
    // looping for ever. With n 0 the modulo is not reached.
    for (std::size_t step = 0; step < n; ++step) {
        // Adding n before taking 1 keeps the unsigned value from wrapping: from row 0 of 5, (0 + 5
        // - 1) % 5 is 4.
        state.selected = forward ? (state.selected + 1) % n : (state.selected + n - 1) % n;
        if (row_enabled(d, state.selected)) break;
    }
    // Brings the page back to the selection, which turn_page may have left behind on another page.
    state.page = state.selected / rows;
}

UiCommands activate(const ChoicesState& state, const Decision& d) {
    if (d.list) return step_quantity(state, d, "OK");
    return decision::row_events(d, state.selected);
}

// Moves the page within the rows and leaves the selection alone. With 30 rows at 13 a page, page 1
// may go on (26 < 30) but page 2 may not (39 is past the end).
void turn_page(ChoicesState& state, std::size_t rows, std::size_t n, bool next) {
    if (next) {
        if ((state.page + 1) * rows < n) ++state.page;
    } else if (state.page > 0) {
        --state.page;
    }
}

// Tried in order: the quantity keys of a list, an option whose single key has the same scan code,
// then an option's marked letter. The first match wins, so an option's own key goes before another
// option's letter.
UiCommands other_key(const ChoicesState& state, const Decision& d, std::uint16_t w,
                     std::optional<std::uint8_t> scancode) {
    if (d.list && (w == 43 || w == 0x14E)) return step_quantity(state, d, "+");
    if (d.list && (w == 45 || w == 0x14A)) return step_quantity(state, d, "-");
    if (scancode) {
        for (std::size_t i = 0; i < d.options.size(); ++i) {
            const auto word = only_key(d.options[i].input);
            if (word && engine::harness::key_scancode(*word) == scancode)
                return decision::row_events(d, i);
        }
    }
    if (const auto i = letter_option(d, w)) return decision::row_events(d, *i);
    return {};
}

// Sorts a key into moving, activating or neither; what is neither, or a move with no rows to move
// over, falls through to other_key.
UiCommands key(ChoicesState& state, const Decision& d, std::size_t rows, std::uint16_t w) {
    const auto s = engine::harness::key_scancode(w);
    enum { None, Back, Forward, Activate } what = None;
    if (s && space_hint(d)) {
        switch (*s) {
            case 20:
            case 28:
            case 33:
            case 72:
            case 75:
            case 77:
            case 80:
                // With the space hint these keys belong to the game and go through unchanged, so
                // the arrows and Enter do not touch the menu; Page Up, Page Down and Space take
                // over their work.
                return decision::with_key_releases(
                    std::vector<engine::input::InputEvent>{engine::input::Key{w}});
            case 57:
                what = Activate;
                break;
            case 73:
                what = Back;
                break;
            case 81:
                what = Forward;
                break;
            default:
                break;
        }
    } else if (s) {
        if (*s == 72 || *s == 75) what = Back;
        if (*s == 77 || *s == 80) what = Forward;
        if (*s == 28) what = Activate;
    }
    if (what == Activate) return activate(state, d);
    if ((what == Back || what == Forward) && row_count(d) != 0) {
        move(state, d, rows, what == Forward);
        return {};
    }
    return other_key(state, d, w, s);
}

}  // namespace

// The order is relied on by pointer(): the two page buttons first, then the list's own buttons,
// then one for each option of a list decision. A menu of up to 12 options has no buttons at all.
std::vector<Button> bottom_buttons(const Decision& d, std::uint32_t width, std::uint32_t height) {
    std::vector<Button> out;
    if (!d.list) {
        if (d.options.size() > 12) out = {{"Previous", true, {}}, {"Next", true, {}}};
    } else {
        const engine::play::List& list = *d.list;
        out = {{"Previous", true, {}}, {"Next", true, {}}};
        if (!list.decrease.empty()) out.push_back({"-", true, {}});
        if (!list.increase.empty()) out.push_back({"+", true, {}});
        out.push_back({"OK", !list.submit.empty(), {}});
        for (const auto& o : d.options) out.push_back({o.label, o.enabled, {}});
    }
    // Equal widths, rounded down: 5 buttons on 320 pixels get 64 each, and a remainder stays
    // unused at the right. The empty case avoids dividing by zero.
    const std::uint32_t each = out.empty() ? width : width / static_cast<std::uint32_t>(out.size());
    const auto y = static_cast<std::int32_t>(height < 12 ? 0 : height - 12);
    for (std::size_t b = 0; b < out.size(); ++b)
        out[b].rect = {static_cast<std::int32_t>(b * each), y, each, 12};
    return out;
}

// The top 24 pixels hold the two text lines, and 12 more go to the bottom buttons when
// bottom_buttons makes any, so the 13 here must agree with its "more than 12". A height of 200
// gives 13 rows with buttons and 14 without. The result is at least 1 because callers divide by
// it.
std::size_t rows_per_page(const Decision& d, std::uint32_t height) {
    const std::uint32_t header = d.list || d.options.size() >= 13 ? 36 : 24;
    return std::max<std::size_t>(height < header ? 0 : (height - header) / 12, 1);
}

// Compares the decision by its written form, since the same one comes again with each draw and
// event. An equal key keeps the user's page and selection; any difference starts again from the
// list's current row or the default option, or row 0 without either.
void sync_state(ChoicesState& state, const Decision& d) {
    std::string key = engine::play::text_form::of(d.context) + ":" +
                      engine::play::text_form::of(d.default_id) + ":" +
                      engine::play::text_form::of(d.list) + ":" + options_form(d);
    if (key == state.key) return;
    state.key = std::move(key);
    state.page = 0;
    state.selected = 0;
    if (d.list) {
        state.selected = d.list->current;
    } else if (d.default_id) {
        for (std::size_t i = 0; i < d.options.size(); ++i)
            if (d.options[i].id == *d.default_id) {
                state.selected = i;
                break;
            }
    }
}

// A marked letter leaves the label as it is and gives the mark's place. Otherwise a key name that
// key_label puts in front is moved behind in brackets: "F1: Save" for the label "Save" becomes
// "Save [F1]".
LabelMark menu_row_label(const Decision& d, std::size_t i) {
    if (i >= d.options.size()) return {};
    const auto& option = d.options[i];
    const HotMark mark = hot_marks(d)[i];
    if (mark.marked) return {option.label, mark.at};
    const LabelMark named = key_label(option.label, option.input);
    // The mark is optional, so this holds just for a mark present at position 0, not for a missing
    // one.
    if (named.mark == 0u && named.text != option.label) {
        const std::string name = named.text.substr(0, named.text.find(": "));
        return {option.label + " [" + name + "]", std::nullopt};
    }
    return {named.text, std::nullopt};
}

// Matches without regard to case and skips disabled options, so a letter shared by two options
// goes to the first enabled one. Keys of 256 and up are not characters and are refused.
std::optional<std::size_t> letter_option(const Decision& d, std::uint16_t key) {
    const auto lower = [](unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
    if (key >= 256 || !((key >= 'a' && key <= 'z') || (key >= 'A' && key <= 'Z')))
        return std::nullopt;
    const std::vector<HotMark> marks = hot_marks(d);
    for (std::size_t i = 0; i < d.options.size(); ++i) {
        const auto& o = d.options[i];
        // The mark must lie inside the label before the character there is read.
        if (!marks[i].marked || !o.enabled || marks[i].at >= o.label.size()) continue;
        if (lower(static_cast<unsigned char>(o.label[marks[i].at])) == lower(key)) return i;
    }
    return std::nullopt;
}

// The label is the button text from bottom_buttons and picks the step; "OK" submits. Nothing is
// returned for a disabled row, a quantity already at its limit or minimum, or a step without keys.
UiCommands step_quantity(const ChoicesState& state, const Decision& d, std::string_view label) {
    if (!d.list || state.selected >= d.list->rows.size()) return {};
    const engine::play::List& list = *d.list;
    const engine::play::Row& row = list.rows[state.selected];
    if (!row.enabled) return {};
    const engine::play::Events* step = nullptr;
    if (label == "OK") step = &list.submit;
    if (label == "-" && row.min_qty < row.qty) step = &list.decrease;
    if (label == "+" && row.qty < row.limit) step = &list.increase;
    if (!step || step->empty()) return {};
    // The row's own keys go before the step's keys, so that the step follows the choice of its
    // row.
    engine::play::Events keys = row.input;
    keys.insert(keys.end(), step->begin(), step->end());
    return decision::with_key_releases(keys);
}

void draw(const assets::PanelAssets& a, ChoicesState& state, const ks1::scene::Scene& scene,
          const panels::GameView& view, panels::PanelCanvas& c) {
    if (!view.pending) return;
    const Decision& d = *view.pending;
    sync_state(state, d);
    const std::size_t rows = rows_per_page(d, c.height);
    const std::size_t n = row_count(d);
    std::ranges::fill(c.pixels, 0);
    std::string title = "Choose an action";
    if (d.title)
        title = *d.title;
    else if (scene.kind == ks1::scene::ScreenKind::Ground && d.kind == engine::play::kAck &&
             d.context.routine == "restore")
        title = "Select drive to restore from:";
    panels::put_text(a, c, title, 3, 3, 14);
    std::string second;
    if (space_hint(d)) {
        second = "PgUp/PgDn Space: use";
    } else if (d.list || d.options.size() > 12) {
        second = "Page " + std::to_string(state.page + 1) + "/" +
                 std::to_string(std::max<std::size_t>((n + rows - 1) / rows, 1));
        if (d.list) second += "   Credits: " + std::to_string(d.list->money);
    }
    panels::put_text(a, c, second, 3, 14, 7);
    for (std::size_t j = 0; j < rows; ++j) {
        const std::size_t i = state.page * rows + j;
        // The last page may be part full.
        if (i >= n) break;
        // Rows start below the two text lines; row 27 at 13 a page is second on its page, at y 36.
        const panels::PanelRect rect{0, static_cast<std::int32_t>(24 + 12 * (i % rows)), c.width,
                                     12};
        const std::uint8_t fill = i == state.selected ? 1 : 0;
        if (!d.list) {
            const LabelMark label = menu_row_label(d, i);
            panels::draw_button(a, c, rect, label.text, d.options[i].enabled, fill,
                                label.mark.has_value(), label.mark.value_or(0));
        } else {
            const engine::play::Row& row = d.list->rows[i];
            std::string label = row.label;
            if (!d.list->increase.empty())
                label += "  " + std::to_string(row.price) + " Cr  Qty " + std::to_string(row.qty);
            panels::draw_button(a, c, rect, label, row.enabled, fill);
        }
    }
    // Null without a list or with the selection out of range, which leaves "+" and "-" dim.
    const engine::play::Row* sel =
        d.list && state.selected < d.list->rows.size() ? &d.list->rows[state.selected] : nullptr;
    for (const Button& b : bottom_buttons(d, c.width, c.height)) {
        // Brightness here follows the page and the selected row, which bottom_buttons does not
        // know. It is display alone: turn_page and step_quantity test the same limits again on a
        // click.
        bool bright = b.enabled;
        if (b.label == "Previous") bright = state.page != 0;
        if (b.label == "Next") bright = (state.page + 1) * rows < n;
        if (d.list && b.label == "+") bright = sel && sel->enabled && sel->qty < sel->limit;
        if (d.list && b.label == "-") bright = sel && sel->enabled && sel->qty > sel->min_qty;
        panels::draw_button(a, c, b.rect, b.label, bright, 0);
    }
}

UiCommands pointer(ChoicesState& state, const panels::GameView& view,
                   const window::PointerEvent& event, std::int32_t x, std::int32_t y) {
    if (!view.pending) return {};
    const Decision& d = *view.pending;
    // An event may come before the new decision has been drawn; without this it would act on the
    // old one's page and selection.
    sync_state(state, d);
    const auto [w, h] = view.routed_size;
    const std::size_t rows = rows_per_page(d, h);
    const std::size_t n = row_count(d);
    if (event.kind == PointerKind::Wheel) {
        // A negative amount turns to the next page, a positive one to the previous.
        if (event.amount != 0) turn_page(state, rows, n, event.amount < 0);
        return {};
    }
    // Keys are handled before the position test, since they count wherever the pointer is.
    if (event.kind == PointerKind::Key) return key(state, d, rows, event.key);
    if (event.kind != PointerKind::Up || event.button != PointerButton::Left || x < 0 ||
        std::uint32_t(x) >= w || y >= std::int64_t{h})
        return {};
    const std::vector<Button> buttons = bottom_buttons(d, w, h);
    // Index of the first option button. A list with both quantity steps has 5 buttons before it,
    // so button 6 is option 1.
    const std::size_t before_options = d.list ? buttons.size() - d.options.size() : buttons.size();
    for (std::size_t b = 0; b < buttons.size(); ++b) {
        const panels::PanelRect& r = buttons[b].rect;
        if (x < r.x || x >= r.x + std::int64_t{r.width} || y < r.y ||
            y >= r.y + std::int64_t{r.height})
            continue;
        if (!buttons[b].enabled) return {};
        if (b < 2) {
            turn_page(state, rows, n, b == 1);
            return {};
        }
        if (b < before_options) return step_quantity(state, d, buttons[b].label);
        return decision::row_events(d, b - before_options);
    }
    if (y < 24) return {};
    // The reverse of the row layout in draw: y 50 on page 1 at 13 rows a page is 13 + 26 / 12 =
    // row 15.
    const std::size_t i = rows * state.page + static_cast<std::size_t>((y - 24) / 12);
    if (!d.list) return decision::row_events(d, i);
    if (i >= d.list->rows.size() || !d.list->rows[i].enabled) return {};
    state.selected = i;
    // Where quantities can be stepped a click just selects, leaving "+", "-" and "OK" to act on
    // the row. Otherwise there is nothing to adjust, and the click submits the row at once.
    if (!d.list->increase.empty() || !d.list->decrease.empty()) return {};
    engine::play::Events keys = d.list->rows[i].input;
    keys.insert(keys.end(), d.list->submit.begin(), d.list->submit.end());
    return decision::with_key_releases(keys);
}

}  // namespace app::choices
