/*
 * Turns the starport's list windows, selection screens and button panel into decisions whose rows
 * and options carry the key or mouse events that work the screen. The offer functions ask
 * decision_due first, then build a prompt and raise it; the builders take the game as const or not
 * at all, so they can be called without raising anything. Shop rows depend on cursor_walk, which
 * follows the list cursor press by press, so the current row and page top passed in must match
 * what is on screen.
 */
#include "ks1/ground/prompts/lists.h"

#include <algorithm>

#include <fmt/format.h>

#include "engine/core/fnv.h"
#include "ks1/machine/memory_access.h"

namespace ks1::lists {

namespace {

using engine::input::Key;
using engine::play::Decision;
using engine::play::Events;
using engine::play::RowBox;

using engine::input::keys::kCursorDown;
using engine::input::keys::kCursorUp;
using engine::input::keys::kEnter;
using engine::input::keys::kEsc;
using engine::input::keys::kKeypadMinus;
constexpr std::uint16_t kPlus = 0x2B;

std::int32_t ds_word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::int16_t>(state::peek(game, kDataSegment, at, 2));
}

RowBox window_row(const GroundGame& game, std::size_t index, std::size_t line) {
    return RowBox{index, ds_word(game, kWindowLeft),
                  ds_word(game, kWindowTop) + 32 + 8 * static_cast<std::int32_t>(line),
                  ds_word(game, kWindowWidth), 8};
}

std::vector<RowBox> boxes_of(std::span<const Rect> rows) {
    std::vector<RowBox> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        out.push_back(RowBox{i, rows[i].x, rows[i].y, rows[i].width, rows[i].height});
    return out;
}

bool open_row(const ShopList& list, std::size_t i) {
    return i < list.prices.size() && list.prices[i] != 0;
}

template <typename T>
T at_or(const std::vector<T>& v, std::size_t i, T fallback) {
    return i < v.size() ? v[i] : fallback;
}

// The button number serves twice in starport_prompt: plus 200 it is the key of the panel's button
// record, and divided by 3 it picks the availability bit.
struct Service {
    std::string_view id;
    std::string_view label;
    std::uint8_t button;
};

constexpr Service kServices[] = {
    {"cmd:info", "Information", 1},
    {"cmd:save", "Save", 2},
    {"cmd:bank", "Bank", 4},
    {"cmd:pensions", "Pensions", 5},
    {"cmd:recruit", "Recruit", 7},
    {"cmd:training", "Training", 8},
    {"cmd:buy-cargo", "Buy cargo", 10},
    {"cmd:sell-cargo", "Sell cargo", 11},
    {"cmd:fuel", "Refuel", 13},
    {"cmd:repair", "Repairs", 14},
    {"cmd:sell-weapon", "Sell weapons", 15},
    {"cmd:buy-weapon", "Buy weapons", 16},
    {"cmd:supplies", "Ship supplies", 17},
};

std::string id_of(std::string_view routine, std::size_t row) {
    return fmt::format("list:{}/{}", routine, row);
}

}  // namespace

bool decision_due(GroundGame& game) {
    if (game.continuation) return false;
    return game.host->wants_decision();
}

// Counts one unit at a time until money, load or maximum stops it. With count 2, maximum 9, price
// 30, money 100 and no capacity, the money falls to 70, 40 and 10, the next unit would take it to
// -20, and the result is 5.
std::uint32_t affordable_limit(const ShopList& list, std::size_t row, std::uint32_t money,
                               std::uint8_t load) {
    const std::uint8_t max = at_or<std::uint8_t>(list.maxima, row, 0);
    const std::uint8_t step =
        list.steps && row < list.steps->size() ? (*list.steps)[row] : std::uint8_t{1};
    const std::int64_t price = at_or<std::uint32_t>(list.prices, row, 0);
    // Wide enough that no money, price or direction overflows: at most 255 units are counted.
    std::int64_t m = money;
    std::uint32_t l = load;
    std::uint32_t k = at_or<std::uint8_t>(list.counts, row, 0);
    while (k < max) {
        // With a negative direction the money grows, so just the maximum and the capacity can end
        // the loop.
        m -= list.direction * price;
        if (m < 0) break;
        // The load must stay strictly below the capacity: at load 8, step 1 and capacity 10, one
        // more unit fits and a second does not.
        if (list.capacity != 0 && l + step >= list.capacity) break;
        ++k;
        l += step;
    }
    // Matters when the count starts above the maximum, as the loop then never runs.
    return std::min<std::uint32_t>(k, max);
}

// Simulates each press on `c`, the cursor row, and `p`, the top row of the page. With six open
// rows, pages of 3 and page top 0, going from row 1 to row 4 visits 2, 3 and 4, so it takes three
// Down presses.
Events cursor_walk(const ShopList& list, std::size_t current, std::size_t top, std::size_t target) {
    const std::size_t n = list.labels.size();
    const std::size_t z = list.page_size;
    std::size_t c = current;
    std::size_t p = top;
    Events presses;
    // A closed target is stepped over and may never be met: with rows 0 and 2 open on one page, a
    // walk to row 1 swings between them. The bound ends it after 2 * n presses, and shop_prompt
    // disables such a row.
    for (std::size_t i = 0; i < 2 * n && c != target; ++i) {
        if (target > c) {
            presses.push_back(Key{kCursorDown});
            const std::size_t end = std::min(n, p + z);
            std::optional<std::size_t> next;
            for (std::size_t r = c + 1; r < end && !next; ++r)
                if (open_row(list, r)) next = r;
            if (next) {
                c = *next;
                continue;
            }
            p += z;
            const std::size_t last = std::min(n, p + z);
            // A new page with a single row takes the cursor without a look at whether that row is
            // open.
            if (last <= p + 1) {
                c = p;
                continue;
            }
            // The last row is the fallback when the rows before it are closed, which is why the
            // scan stops short of it.
            c = last - 1;
            for (std::size_t r = p; r + 1 < last; ++r)
                if (open_row(list, r)) {
                    c = r;
                    break;
                }
        } else {
            presses.push_back(Key{kCursorUp});
            std::optional<std::size_t> next;
            for (std::size_t r = c; r > p && !next; --r)
                if (open_row(list, r - 1)) next = r - 1;
            if (next) {
                c = *next;
                continue;
            }
            p = p < z ? 0 : p - z;
            c = p;
            // Going up, the cursor enters the earlier page at its last open row, or at its top row
            // if none is open.
            for (std::size_t r = std::min(n, p + z); r > p; --r)
                if (open_row(list, r - 1)) {
                    c = r - 1;
                    break;
                }
        }
    }
    return presses;
}

Decision shop_prompt(const GroundGame& game, const ShopList& list, std::size_t current,
                     std::size_t top, bool more, std::uint32_t money, std::uint8_t load) {
    const bool quantity = list.mode == kQuantityMode;
    const std::size_t n = list.labels.size();
    Decision d = prompts::new_prompt(engine::play::kList, "t", "11571");
    engine::play::List part;
    part.rows.reserve(n);
    const std::uint32_t min_qty = state::peek(game, kDataSegment, kMinOne, 2) != 0 ? 1 : 0;
    for (std::size_t i = 0; i < n; ++i) {
        engine::play::Row row;
        row.id = id_of("11571", i);
        row.label = list.labels[i];
        row.input = cursor_walk(list, current, top, i);
        row.enabled = open_row(list, i);
        const std::uint32_t price = at_or<std::uint32_t>(list.prices, i, 0);
        if (quantity) {
            row.price = list.direction >= 0 ? price : 0;
            row.qty = at_or<std::uint8_t>(list.counts, i, 0);
            row.limit = affordable_limit(list, i, money, load);
            row.min_qty = min_qty;
        } else {
            row.price = list.mode == kSinglePick && list.show_price != 0 ? price : 0;
            row.limit = row.qty = row.min_qty = 1;
        }
        part.rows.push_back(std::move(row));
    }
    d.title = list.title;
    d.context.table = fmt::format("page:{}+{}/{}", top, list.page_size, n);
    for (std::size_t i = top; i < std::min(n, top + list.page_size); ++i)
        if (open_row(list, i)) d.row_boxes.push_back(window_row(game, i, i - top));
    d.options.push_back(prompts::new_option("exit", "Exit", {Key{kEsc}}));
    d.default_id = id_of("11571", current);
    if (quantity) {
        part.increase = {Key{kPlus}};
        part.decrease = {Key{kKeypadMinus}};
    }
    part.submit = {Key{kEnter}};
    part.current = current;
    part.money = money;
    part.more = more;
    d.list = std::move(part);
    return d;
}

// Needs at least one entry, as n - 1 would wrap for none; offer_selection checks this before
// calling.
Decision selection_prompt(const GroundGame& game, engine::ByteView title,
                          std::span<const engine::Bytes> entries) {
    const std::size_t n = entries.size();
    const std::uint32_t byte = state::peek(game, kDataSegment, kSelectedRow, 1);
    // The stored row counts from 1: byte 3 means index 2, byte 0 is taken as the first row, and
    // byte 9 with four entries is held to index 3.
    const std::size_t current = std::min<std::size_t>(byte == 0 ? 0 : byte - 1, n - 1);
    Decision d = prompts::new_prompt(engine::play::kList, "t", "1199B");
    d.title = prompts::latin1_to_string(title);
    d.options.push_back(prompts::new_option("exit", "Cancel", {Key{kEsc}}));
    engine::play::List part;
    for (std::size_t i = 0; i < n; ++i) {
        engine::play::Row row;
        row.id = id_of("1199B", i);
        row.label = prompts::latin1_to_string(entries[i]);
        const std::uint16_t key = i < current ? kCursorUp : kCursorDown;
        // One press per row of distance: from row 2, row 0 needs two Up presses, row 5 three Down
        // presses and row 2 itself none.
        row.input.assign(i < current ? current - i : i - current, Key{key});
        row.limit = row.qty = row.min_qty = 1;
        part.rows.push_back(std::move(row));
        d.row_boxes.push_back(window_row(game, i, i));
    }
    part.submit = {Key{kEnter}};
    part.current = current;
    d.list = std::move(part);
    d.default_id = id_of("1199B", current);
    return d;
}

Decision option_list_prompt(std::string_view routine, std::span<const prompts::OptionEntry> entries,
                            std::optional<engine::ByteView> data, std::span<const Rect> rows) {
    Decision d = prompts::list_prompt("t", routine, engine::play::kMenu, entries);
    if (data) {
        const std::string_view bytes(reinterpret_cast<const char*>(data->data()), data->size());
        d.context.table =
            prompts::format_hash(engine::play::fnv1a_write(engine::fnv::kOffsetBasis, bytes));
    }
    d.row_boxes = boxes_of(rows);
    return d;
}

Decision starport_prompt(const GroundGame& game, std::uint8_t available, std::uint16_t selected) {
    const prompts::OptionEntry back[] = {{"back", "Leave starport", kEsc}};
    Decision d = prompts::list_prompt("t", "13FF2", engine::play::kMenu, back);
    const engine::ByteView image(game.memory.ds.data(), game.memory.ds.size());
    std::string cells;
    for (const Service& s : kServices) {
        engine::play::DecisionOption option = prompts::new_option(s.id, s.label, {});
        // Buttons 1 and 2 use bit 0, 10 and 11 use bit 3, and 15 to 17 share bit 4 with 13 and 14
        // instead of going on to bit 5.
        const unsigned bit = s.button > 14 ? 4 : s.button / 3;
        option.enabled = (available >> bit & 1) != 0;
        const auto key = static_cast<std::uint8_t>(s.button + 200);
        std::optional<ButtonRecord> found;
        for (std::size_t k = 0; k < kStarportButtonCount && !found; ++k) {
            auto record = button_record(image, kStarportButtons + kButtonBytes * k);
            if (record && record->key == key) found = record;
        }
        // Without a button record there is no place to click, so the option is disabled whatever
        // its bit says.
        if (!found) {
            option.enabled = false;
        } else {
            const auto col = static_cast<std::int16_t>(found->x + found->width / 2);
            const auto row = static_cast<std::int16_t>(found->y + found->height / 2);
            option.input.push_back(engine::input::MouseEvent{4, 0, col, row});
            if (s.button != selected) option.input.push_back(Key{kEnter});
            if (!cells.empty()) cells += ';';
            // The option is not pushed yet, so the current size is the index it will get.
            cells += fmt::format("{}={},{},{},{}", d.options.size(), found->x, found->y,
                                 found->width, found->height);
        }
        d.options.push_back(std::move(option));
    }
    if (!cells.empty()) d.context.table = "cells:" + cells;
    return d;
}

void offer_menu(GroundGame& game, const ShopList& list, std::size_t current, std::size_t top,
                bool more, std::uint32_t money, std::uint8_t load) {
    if (!decision_due(game)) return;
    prompts::raise(game, shop_prompt(game, list, current, top, more, money, load));
}

void offer_selection(GroundGame& game, engine::ByteView title,
                     std::span<const engine::Bytes> entries) {
    if (!decision_due(game) || entries.empty()) return;
    prompts::raise(game, selection_prompt(game, title, entries));
}

void offer_list(GroundGame& game, std::string_view routine,
                std::span<const prompts::OptionEntry> entries, engine::ByteView data,
                std::span<const Rect> rows) {
    if (!decision_due(game)) return;
    prompts::raise(game, option_list_prompt(routine, entries, data, rows));
}

void offer_option_list(GroundGame& game, std::string_view routine,
                       std::span<const prompts::OptionEntry> entries, std::span<const Rect> rows) {
    if (!decision_due(game)) return;
    // No data is passed, so no hash goes into the decision's context; offer_list sets one even for
    // empty data.
    prompts::raise(game, option_list_prompt(routine, entries, std::nullopt, rows));
}

void offer_starport_menu(GroundGame& game, std::uint8_t available, std::uint16_t selected) {
    if (!decision_due(game)) return;
    prompts::raise(game, starport_prompt(game, available, selected));
}

}  // namespace ks1::lists
