/*
 * Turns a decision and the text drawn for it into clickable boxes, hot-letter marks and the input
 * a click stands for. Boxes published with the decision win; without them, labels and drawn runs
 * are normalized alike and compared line by line, followed by fallbacks for special cases. A click
 * goes from box to row or option index, and from there to that entry's input with key releases
 * filled in. Hotspot marking moves currency signs first, because glyphs are later found by
 * position, and marks Esc before letters so that its glyphs are passed over.
 */
#include "app/mouse/decision.h"

#include <fmt/core.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <set>
#include <tuple>

#include "engine/core/panic.h"
#include "engine/core/utf8.h"
#include "engine/play/answerer.h"
#include "engine/play/session.h"

namespace app::decision {

namespace {

using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using engine::play::Decision;
using engine::textlog::TextRun;

bool ascii_letter(char32_t c) {
    return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}
bool digit(char32_t c) {
    return c >= U'0' && c <= U'9';
}

// Reduces text to the form in which labels and screen text are compared. The first pass drops
// white space and the signs "$", "^" and "|" and lowers ASCII letters; the second drops "cr" after
// a digit. Two passes are needed because the digit and the "cr" may become neighbours only once
// the blanks are gone: "500 CR" becomes "500cr", then "500".
std::u32string normalize(std::u32string_view text) {
    std::u32string kept;
    kept.reserve(text.size());
    for (char32_t c : text) {
        if (engine::utf8::is_white_space(c) || c == U'$' || c == U'^' || c == U'|') continue;
        kept.push_back(c >= U'A' && c <= U'Z' ? c + 32 : c);
    }
    std::u32string out;
    out.reserve(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // The character after "cr" must not be a letter, so "5 crew" stays "5crew", while "5 cr."
        // loses its unit and becomes "5.".
        const bool unit = kept[i] == U'c' && i + 1 < kept.size() && kept[i + 1] == U'r' && i > 0 &&
                          digit(kept[i - 1]) && !(i + 2 < kept.size() && ascii_letter(kept[i + 2]));
        if (unit) {
            ++i;
            continue;
        }
        out.push_back(kept[i]);
    }
    return out;
}

std::u32string latin1(std::span<const std::uint8_t> bytes) {
    // Each byte becomes the code point of the same value, which is how Latin-1 maps to Unicode.
    return {bytes.begin(), bytes.end()};
}

// A run of neighbouring glyphs on one line.
struct TextGroup {
    std::u32string text;
    std::int64_t x = 0, right = 0, y = 0, height = 0;
};
using Line = std::vector<TextGroup>;

// Sorts the drawn runs into lines by exact y, and within a line joins neighbours into groups. The
// lines come out from top to bottom. A row that holds only blanks still yields an empty line, so
// users of the result must expect lines without groups.
std::vector<Line> screen_lines(std::span<const TextRun> items) {
    std::vector<std::int64_t> ys;
    for (const TextRun& item : items) ys.push_back(item.y);
    std::ranges::sort(ys);
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    std::vector<Line> lines;
    for (const std::int64_t y : ys) {
        std::vector<const TextRun*> row;
        for (const TextRun& item : items)
            if (item.y == y) row.push_back(&item);
        std::ranges::stable_sort(row, {}, &TextRun::x);
        Line line;
        bool split = false;  // the previous item normalized to nothing
        for (const TextRun* item : row) {
            const std::span<const std::uint8_t> bytes(item->text.data(), item->text.size());
            // A blank run is skipped without a mark of its own; the distance it leaves is what
            // separates the groups on either side. A run with no bytes counts as blank too.
            if (std::ranges::all_of(bytes, [](std::uint8_t b) { return b == ' '; })) continue;
            const std::u32string text = normalize(latin1(bytes));
            // The width is per character, so three characters of width 8 at x 40 end at 64.
            const std::int64_t right = item->x + static_cast<std::int64_t>(bytes.size()) *
                                                     std::max<std::int64_t>(item->width, 1);
            const std::int64_t height = std::max<std::int64_t>(item->height, 8);
            // A run of dropped signs such as "|" forces a new group after it, even when the next
            // run lies close enough to join.
            if (text.empty()) {
                split = true;
                continue;
            }
            // A gap of up to half the new run's character width still joins. With width 8, a run
            // at x 68 joins a group ending at 64, and one at 72, a full cell on, starts a new
            // group.
            if (!line.empty() && !split && item->x - line.back().right <= item->width / 2) {
                TextGroup& g = line.back();
                g.text += text;
                g.right = std::max(g.right, right);
                g.height = std::max(g.height, height);
            } else {
                line.push_back({text, item->x, right, y, height});
            }
            split = false;
        }
        // Normalized once more because glyphs may be drawn singly: "5", "c" and "r" show their
        // unit only after they are joined.
        for (TextGroup& g : line) g.text = normalize(g.text);
        lines.push_back(std::move(line));
    }
    return lines;
}

// The smallest box around the groups, at least 1 by 1. The groups must not be empty: the extents
// start at opposite ends of the 64-bit range, and subtracting them would overflow.
RowBox box_of(std::size_t row, std::span<const TextGroup> groups) {
    std::int64_t x0 = std::numeric_limits<std::int64_t>::max(), y0 = x0;
    std::int64_t x1 = std::numeric_limits<std::int64_t>::min(), y1 = x1;
    for (const TextGroup& g : groups) {
        x0 = std::min(x0, g.x);
        y0 = std::min(y0, g.y);
        x1 = std::max(x1, g.right);
        y1 = std::max(y1, g.y + g.height);
    }
    const auto cut = [](std::int64_t v) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(
            v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    };
    // The size is taken in 64 bits and then clamped, so a wide span cannot wrap into a negative
    // number.
    return {row, cut(x0), cut(y0), std::max(cut(x1 - x0), 1), std::max(cut(y1 - y0), 1)};
}

bool has_box(std::span<const RowBox> found, std::size_t row) {
    return std::ranges::any_of(found, [&](const RowBox& b) { return b.index == row; });
}

// A signed 32-bit decimal number, the whole text.
std::optional<std::int32_t> int32_of(std::string_view text) {
    // std::from_chars takes no leading "+", so it is removed here; the test after it keeps "+-5"
    // from passing as -5.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-')) return std::nullopt;
    }
    std::int32_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // The end must be reached, so "12a" is refused rather than read as 12.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return v;
}

// The "cells:" entries of the hint: "row=x,y,width,height" separated by ";".
std::vector<RowBox> published_cells(const std::optional<std::string>& hint) {
    std::vector<RowBox> out;
    if (!hint || !hint->starts_with("cells:")) return out;
    // For "cells:0=8,16,120,8;2=8,32,120,8" the loop yields row 0 at (8, 16) and row 2 at (8, 32),
    // both 120 by 8. An entry that does not parse is dropped and the following ones are still
    // read.
    std::string_view rest = std::string_view(*hint).substr(6);
    while (true) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        if (const std::size_t eq = entry.find('='); eq != std::string_view::npos) {
            std::string_view index = entry.substr(0, eq);
            if (index.starts_with('+')) index.remove_prefix(1);
            std::uint64_t row = 0;
            const auto [p, ec] = std::from_chars(index.data(), index.data() + index.size(), row);
            const bool row_ok = !index.empty() && ec == std::errc{} &&
                                p == index.data() + index.size() && index.front() != '-';
            std::vector<std::int32_t> numbers;
            std::string_view values = entry.substr(eq + 1);
            while (true) {
                const std::size_t comma = values.find(',');
                // A part that is no number adds nothing, and the count below decides: "0=8,16,120"
                // has three numbers and gives no box.
                if (const auto v = int32_of(values.substr(0, comma))) numbers.push_back(*v);
                if (comma == std::string_view::npos) break;
                values.remove_prefix(comma + 1);
            }
            if (row_ok && numbers.size() == 4 && numbers[2] > 0 && numbers[3] > 0)
                out.push_back({row, numbers[0], numbers[1], numbers[2], numbers[3]});
        }
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

// The sites whose guessed targets were reported. A holder that failed leaves it unusable.
struct ReportedSites {
    std::mutex lock;
    std::set<std::string> sites;
    bool failed = false;
};

// A diagnostic of the pointer's targets, said only while KS_POINTER_TRACE is set: guessed
// targets are the usual case for the 1990 screens, nothing wrong.
void report_guess(const std::string& site) {
    if (!std::getenv("KS_POINTER_TRACE")) return;
    static ReportedSites reported;
    const std::lock_guard hold(reported.lock);
    if (reported.failed) engine::panic("decision: the record of reported sites is broken");
    // Set while the record is being changed and cleared at the end. If the insertion or the print
    // throws, the flag stays set and the next traced call panics instead of using a half-finished
    // record.
    reported.failed = true;
    // insert reports whether the site is new, so a site is printed once per process although
    // matching may run for it many times.
    if (reported.sites.insert(site).second)
        fmt::print(stderr, "click targets guessed from drawn text (no published rectangles): {}\n",
                   site);
    reported.failed = false;
}

char32_t lowered(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + 32 : c;
}

std::optional<std::uint16_t> first_key(const engine::play::Events& input) {
    if (input.empty()) return std::nullopt;
    // Looks at the front event alone; input that begins with something other than a key press has
    // no first key.
    if (const auto* k = std::get_if<Key>(&input.front())) return k->word;
    return std::nullopt;
}

}  // namespace

// Copies the events and adds a release after a key press that is not directly followed by its own.
// Press 13, press 27, release 27 becomes press 13, release 13, press 27, release 27. Without this
// a synthesized press would leave the key down.
window::UiCommands with_key_releases(std::span<const InputEvent> events) {
    window::UiCommands out;
    for (std::size_t i = 0; i < events.size(); ++i) {
        out.push_back(window::ui::Input{events[i]});
        const auto* key = std::get_if<Key>(&events[i]);
        if (!key) continue;
        const auto* next = i + 1 < events.size() ? std::get_if<KeyUp>(&events[i + 1]) : nullptr;
        if (!next || next->word != key->word) out.push_back(window::ui::Input{KeyUp{key->word}});
    }
    return out;
}

window::UiCommands row_events(const Decision& decision, std::size_t index) {
    // The index may come from a published box, which is not checked against the options, so it is
    // tested here. A disabled option gives nothing.
    if (index >= decision.options.size() || !decision.options[index].enabled) return {};
    const engine::play::DecisionOption& option = decision.options[index];
    if (!option.action) return with_key_releases(option.input);
    // A scratch session works the answer out; the real one never sees it.
    engine::play::PlaySession scratch;
    // The decision is registered with the scratch session, and the pending id is read back because
    // the answer has to name the decision it belongs to.
    if (!engine::play::register_decision(scratch, decision) || !scratch.pending()) return {};
    const std::string id = scratch.pending()->id;
    if (!engine::answerer::choose(scratch, {id, engine::play::PickId{option.id}})) return {};
    const std::any out = engine::play::pump(scratch);
    // A result of another type, an empty std::any included, gives no commands.
    if (const auto* command = std::any_cast<window::UiCommand>(&out)) return {*command};
    return {};
}

std::string normalize_label(std::string_view text) {
    return engine::utf8::encode(normalize(engine::utf8::scalars(text)));
}

// Rows of the half-open range from first to last that have a label but no box yet. A last beyond
// the labels is cut to their number, and an empty label is left out because it would match nothing
// useful.
std::vector<std::size_t> unmatched_rows(std::span<const std::string> labels,
                                        std::span<const RowBox> found, std::size_t first,
                                        std::size_t last) {
    std::vector<std::size_t> out;
    for (std::size_t i = first; i < last && i < labels.size(); ++i)
        if (!labels[i].empty() && !has_box(found, i)) out.push_back(i);
    return out;
}

// Finds a box for the rows of the list or, without a list, for the options; the index of a box
// refers to whichever was used. The stages run from the most to the least certain, and the
// guessing ones pass over rows already placed. Rows without a match simply have no box.
std::vector<RowBox> match_rows_to_screen(std::span<const TextRun> items, const Decision& decision) {
    const bool listed = decision.list.has_value();
    std::vector<std::u32string> labels;
    if (listed)
        for (const auto& row : decision.list->rows)
            labels.push_back(normalize(engine::utf8::scalars(row.label)));
    else
        for (const auto& option : decision.options)
            labels.push_back(normalize(engine::utf8::scalars(option.label)));
    const std::size_t n = labels.size();

    std::vector<RowBox> found;
    for (const RowBox& b : decision.row_boxes)
        if (b.width > 0 && b.height > 0) found.push_back(b);
    for (const RowBox& b : published_cells(decision.context.table)) found.push_back(b);
    // One published box is enough to switch guessing off, even if other rows have none; mixing the
    // two could put a guessed box over a published one.
    if (!found.empty()) return found;

    const bool any_label = std::ranges::any_of(labels, [](const auto& l) { return !l.empty(); });
    if (decision.kind <= engine::play::kList && any_label)
        report_guess(decision.context.program + "." + decision.context.routine);

    std::vector<std::string> label_texts;
    for (const auto& l : labels) label_texts.push_back(engine::utf8::encode(l));
    // Evaluated anew at each call, so it takes in the boxes found up to then.
    const auto unmatched = [&] { return unmatched_rows(label_texts, found, 0, n); };

    const std::vector<Line> lines = screen_lines(items);
    for (const Line& line : lines) {
        if (line.empty()) continue;
        std::u32string joined;
        for (const TextGroup& g : line) joined += g.text;
        // Removes a "cr" that became visible only when the groups of the line were joined, such as
        // "5" and "cr" drawn far apart.
        joined = normalize(joined);
        std::optional<std::size_t> whole;
        for (std::size_t i = 0; i < n && !whole; ++i) {
            if (labels[i].empty()) continue;
            // A list line may carry more columns after the label, so a matching start is enough:
            // "laser500" fits the row "Laser". An option has to fill the line exactly. The first
            // fitting row wins.
            if (listed ? joined.starts_with(labels[i]) : joined == labels[i]) whole = i;
        }
        // With two rows of the same label, the second line finds row 0 again, which already has
        // its box. It then goes on to the group search below, where row 1 can claim it.
        if (whole && !has_box(found, *whole)) {
            found.push_back(box_of(*whole, line));
            continue;
        }
        std::vector<std::size_t> candidates = unmatched();
        // Longer labels choose first. With "Buy" and "Buy fuel" on one line, the short label would
        // otherwise take the "buy" group that the long one needs. Equal lengths keep row order.
        std::ranges::stable_sort(candidates, std::greater{},
                                 [&](std::size_t i) { return labels[i].size(); });
        std::vector<bool> taken(line.size(), false);
        for (const std::size_t row : candidates) {
            const std::u32string& label = labels[row];
            for (std::size_t start = 0; start < line.size(); ++start) {
                std::u32string text;
                std::size_t end = start;
                // Joins groups from the start onwards until the text is as long as the label or a
                // taken group is met. For "buyfuel", the groups "buy" and "fuel" reach 7
                // characters and are then compared. A start that is itself taken leaves the text
                // empty, which equals no candidate's label.
                for (; end < line.size() && !taken[end]; ++end) {
                    text += line[end].text;
                    if (text.size() >= label.size()) {
                        ++end;
                        break;
                    }
                }
                if (text != label) continue;
                // Marked as used, so that two rows do not get boxes over the same glyphs.
                std::fill(taken.begin() + static_cast<std::ptrdiff_t>(start),
                          taken.begin() + static_cast<std::ptrdiff_t>(end), true);
                found.push_back(box_of(row, std::span(line).subspan(start, end - start)));
                break;
            }
        }
    }

    // The first fitting group from the top down and from left to right. The pointer leads into the
    // lines above and lives as long as they do.
    const auto first_group = [&](const auto& fits) -> const TextGroup* {
        for (const Line& line : lines)
            for (const TextGroup& g : line)
                if (fits(g)) return &g;
        return nullptr;
    };
    if (!listed) {
        const std::string& site = decision.context.routine;
        // For these routines an option can also be found by its key: a group that begins with the
        // key's letter stands for it. Groups with a colon or a digit are excluded, so a line of
        // figures beginning with the same letter is not taken.
        if (site == "shipyard.pay" || site == "16374" || site == "16A2F") {
            for (std::size_t i = 0; i < n; ++i) {
                const auto key = first_key(decision.options[i].input);
                if (has_box(found, i) || !key || *key > 255 || !ascii_letter(*key)) continue;
                // Setting bit 0x20 lowers an ASCII letter: 0x50 "P" becomes 0x70 "p", the form
                // that normalized text has.
                const char32_t letter = static_cast<char32_t>(*key | 0x20);
                const TextGroup* g = first_group([&](const TextGroup& t) {
                    return !t.text.empty() && (t.text[0] | 0x20) == letter &&
                           t.text.find_first_of(U":$0123456789") == std::u32string::npos;
                });
                if (g) found.push_back(box_of(i, std::span(g, 1)));
            }
        }
        for (std::size_t i = 0; i < n; ++i) {
            // An option without a first key compares unequal to 27 and is passed over. The first
            // option that does start with 27 ends the loop, whether or not the text "esc" is found
            // for it.
            if (first_key(decision.options[i].input) != 27) continue;
            if (!has_box(found, i))
                if (const TextGroup* g =
                        first_group([](const TextGroup& t) { return t.text == U"esc"; }))
                    found.push_back(box_of(i, std::span(g, 1)));
            break;
        }
    }

    // Last resort for a yes/no question with no box so far: option 0 is taken to be the yes answer
    // and option 1 the no answer. The group must be the bare word, so "no" inside a longer text
    // does not count.
    if (decision.kind == engine::play::kYesNo && found.empty() && n >= 2) {
        if (const TextGroup* g = first_group([](const TextGroup& t) { return t.text == U"yes"; }))
            found.push_back(box_of(0, std::span(g, 1)));
        if (const TextGroup* g = first_group([](const TextGroup& t) { return t.text == U"no"; }))
            found.push_back(box_of(1, std::span(g, 1)));
    }

    // Labels broken over two lines: "Repair hull" matches a group "repair" with "hull" in the next
    // line. The lines may be at most 12 apart in y, and the groups must overlap sideways or miss
    // each other by less than 4. The box then covers both parts.
    for (const std::size_t row : unmatched()) {
        bool placed = false;
        for (std::size_t l = 0; l + 1 < lines.size() && !placed; ++l)
            for (const TextGroup& a : lines[l]) {
                for (const TextGroup& b : lines[l + 1]) {
                    if (b.y - a.y <= 12 && b.x < a.right + 4 && a.x < b.right + 4 &&
                        a.text + b.text == labels[row]) {
                        const TextGroup pair[] = {a, b};
                        found.push_back(box_of(row, pair));
                        placed = true;
                        break;
                    }
                }
                if (placed) break;
            }
    }
    return found;
}

window::UiCommands click_row(std::span<const TextRun> items, const Decision& decision,
                             std::int32_t px, std::int32_t py) {
    const std::vector<RowBox> boxes = match_rows_to_screen(items, decision);
    // The right and bottom edges are outside: x 10 with width 20 takes 10 to 29. Subtracting in 64
    // bits avoids overflow for boxes near the ends of the 32-bit range. Where boxes overlap, the
    // earlier one in the result wins.
    const auto hit = std::ranges::find_if(boxes, [&](const RowBox& b) {
        return b.x <= px && px - std::int64_t{b.x} < b.width && b.y <= py &&
               py - std::int64_t{b.y} < b.height;
    });
    if (hit == boxes.end()) return {};
    if (!decision.list) return row_events(decision, hit->index);
    const auto& rows = decision.list->rows;
    if (hit->index >= rows.size() || !rows[hit->index].enabled) return {};
    engine::play::Events events = rows[hit->index].input;
    // Choosing a list row takes two steps, the row's own input and then the list's submit keys, so
    // the order matters. The row's events were copied, and the decision stays unchanged.
    events.insert(events.end(), decision.list->submit.begin(), decision.list->submit.end());
    return with_key_releases(events);
}

// Gives rows the first ASCII letter of their label, lowered, unless an earlier row of the window
// has it. "Cargo", "Crew", "Fuel" get c, nothing and f: a row whose letter is gone does not try
// its next one. The result has a place for each row, so it is indexed like the rows and not from
// the start of the window.
std::vector<HotLetter> row_hot_letters(std::span<const engine::play::Row> rows, std::size_t first,
                                       std::size_t count) {
    std::vector<HotLetter> out(rows.size());
    std::set<char> taken;
    // Written as a difference, so that a huge count cannot overflow first + count.
    for (std::size_t i = first; i < rows.size() && i - first < count; ++i) {
        for (const char ch : rows[i].label) {
            const auto b = static_cast<unsigned char>(ch);
            // A byte above 127 before the first letter ends the search, and the row gets no hot
            // letter.
            if (b > 127) break;
            if (!ascii_letter(b)) continue;
            const char letter = static_cast<char>(b | 0x20);
            if (taken.insert(letter).second) out[i] = letter;
            break;
        }
    }
    return out;
}

// Reads the first row and the row count of the visible page: "page:10+5/37" gives (10, 5), and
// what follows the slash is ignored. With signed_count a second plus is allowed, as in
// "page:10++5". A missing plus or a part that is not a plain number gives none.
std::optional<std::pair<std::size_t, std::size_t>> page_window(
    const std::optional<std::string>& hint, bool signed_count) {
    if (!hint || !hint->starts_with("page:")) return std::nullopt;
    const std::string_view rest = std::string_view(*hint).substr(5);
    const std::size_t plus = rest.find('+');
    if (plus == std::string_view::npos) return std::nullopt;
    std::string_view count = rest.substr(plus + 1);
    count = count.substr(0, count.find('/'));
    if (signed_count && count.starts_with('+')) count.remove_prefix(1);
    const auto number = [](std::string_view t) -> std::optional<std::size_t> {
        std::size_t v = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        if (t.empty() || ec != std::errc{} || end != t.data() + t.size()) return std::nullopt;
        return v;
    };
    const auto a = number(rest.substr(0, plus));
    const auto b = number(count);
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

// Turns amounts drawn as "250$" into "$250" by changing x positions; the order of the items in the
// span stays as it was. Only runs of one character take part, and they must touch, on the same
// page and line.
void move_currency_signs(std::span<TextRun> items) {
    std::vector<TextRun*> order;
    for (TextRun& item : items) order.push_back(&item);
    std::ranges::stable_sort(order, [](const TextRun* a, const TextRun* b) {
        return std::tie(a->page, a->y, a->x) < std::tie(b->page, b->y, b->x);
    });
    const auto single = [](const TextRun* t, char32_t want, bool any_digit) {
        if (t->text.size() != 1) return false;
        return any_digit ? digit(t->text.data()[0]) : t->text.data()[0] == want;
    };
    const auto follows = [](const TextRun* prev, const TextRun* next) {
        return next->page == prev->page && next->y == prev->y && next->x == prev->x + prev->width;
    };
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
        if (!single(order[i], 0, true)) continue;
        std::size_t last = i;
        while (last + 1 < order.size() && single(order[last + 1], 0, true) &&
               follows(order[last], order[last + 1]))
            ++last;
        if (last + 1 < order.size() && single(order[last + 1], U'$', false) &&
            follows(order[last], order[last + 1])) {
            // With cells 8 wide and "250$" at 0, 8, 16 and 24, the sign goes to 0 and the digits
            // to 8, 16 and 24. Each step adds the width of the glyph just placed, so the amount
            // covers the same stretch even when widths differ.
            TextRun* sign = order[last + 1];
            std::int64_t x = order[i]->x;
            sign->x = x;
            x += sign->width;
            for (std::size_t d = i; d <= last; ++d) {
                order[d]->x = x;
                x += order[d]->width;
            }
        }
        // Skips the digits already handled; otherwise the rest of the same number would be
        // examined again from its second digit.
        i = last;
    }
}

std::string text_in_rect(std::span<const TextRun* const> items) {
    std::u32string text;
    // Joined in the order given, so the caller has to sort the runs into reading order first.
    for (const TextRun* item : items)
        text += latin1(std::span<const std::uint8_t>(item->text.data(), item->text.size()));
    return engine::utf8::encode(text);
}

std::vector<HotLetter> option_hot_letters(std::span<const engine::play::DecisionOption> options,
                                          std::span<const choices::HotMark> marks) {
    std::vector<HotLetter> out(options.size());
    for (std::size_t i = 0; i < options.size(); ++i) {
        // A mark in the label comes before the option's key. The marks may be fewer than the
        // options, and a position past the label's end is ignored, in which case the key decides.
        if (i < marks.size() && marks[i].marked && marks[i].at < options[i].label.size()) {
            const auto c = static_cast<unsigned char>(options[i].label[marks[i].at]);
            out[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
            continue;
        }
        const auto word = choices::only_key(options[i].input);
        if (word && *word < 256 && ascii_letter(*word)) out[i] = static_cast<char>(*word | 0x20);
    }
    return out;
}

void screen_hotspots(std::span<TextRun> screen, std::span<TextRun> overlay,
                     const std::optional<Decision>& decision) {
    // Done for every call, even without a decision, since the amounts are drawn either way. It
    // must come before the matching below, which compares x positions.
    move_currency_signs(overlay);
    move_currency_signs(screen);
    using namespace engine::play;
    if (!decision) return;
    const std::uint8_t kind = decision->kind;
    if (kind != kMenu && kind != kYesNo && kind != kList && kind != kGround && kind != kSpace)
        return;
    const bool listed = decision->list.has_value();
    std::vector<HotLetter> letters;
    if (listed) {
        // Letters are given out within the visible page, so a row on another page cannot use one
        // up. Without a page hint the window is the whole list.
        const auto window = page_window(decision->context.table)
                                .value_or(std::pair{std::size_t{0}, decision->list->rows.size()});
        letters = row_hot_letters(decision->list->rows, window.first, window.second);
    } else {
        letters = option_hot_letters(decision->options, choices::hot_marks(*decision));
    }
    // Sets the bit on the runs that start exactly at this point in both layers, so the copy in the
    // overlay is marked along with the one on the screen. The other colour bits are kept.
    const auto mark_at = [&](std::int64_t x, std::int64_t y, std::uint8_t bit) {
        for (auto list : {screen, overlay})
            for (TextRun& t : list)
                if (t.x == x && t.y == y) t.colour |= bit;
    };
    const auto first_char = [](const TextRun& t) -> char32_t {
        return t.text.size() == 0 ? 0 : t.text.data()[0];
    };

    const bool has_esc = !listed && std::ranges::any_of(decision->options, [](const auto& o) {
        return first_key(o.input) == 27;
    });
    if (has_esc) {
        // The member order matters: the default comparison goes by y and then x, which sorts the
        // glyphs into reading order and puts neighbours side by side.
        struct Glyph {
            std::int64_t y, x;
            char32_t ch;
            std::int64_t width;
            auto operator<=>(const Glyph&) const = default;
        };
        std::vector<Glyph> glyphs;
        for (const TextRun& t : screen) glyphs.push_back({t.y, t.x, first_char(t), t.width});
        std::ranges::sort(glyphs);
        const auto next_to = [](const Glyph& a, const Glyph& b) {
            return a.y == b.y && b.x == a.x + a.width;
        };
        for (std::size_t i = 0; i + 2 < glyphs.size(); ++i) {
            const Glyph &e = glyphs[i], &s = glyphs[i + 1], &c = glyphs[i + 2];
            if (e.ch != U'E' || s.ch != U's' || c.ch != U'c' || !next_to(e, s) || !next_to(s, c))
                continue;
            // A letter touching the "c" means that "Esc" is the start of a longer word such as
            // "Escape", which is not marked.
            const bool letter_after = std::ranges::any_of(glyphs, [&](const Glyph& g) {
                return g.y == c.y && g.x == c.x + c.width && ascii_letter(g.ch);
            });
            if (letter_after) continue;
            for (const Glyph* g : {&e, &s, &c}) mark_at(g->x, g->y, kEscMark);
        }
    }

    for (const RowBox& box : match_rows_to_screen(screen, *decision)) {
        // A published box may carry an index beyond the rows, and a row may have no letter. This
        // test also covers the options access below, as letters then has one place for each
        // option.
        if (box.index >= letters.size() || !letters[box.index]) continue;
        const char letter = *letters[box.index];
        const auto inside = [&](const TextRun& t) {
            return t.x >= box.x && t.x - box.x < box.width && t.y >= box.y &&
                   t.y - box.y < box.height;
        };
        if (!listed) {
            const DecisionOption& option = decision->options[box.index];
            const auto word = choices::only_key(option.input);
            const bool own_key = word && *word < 256 && static_cast<char>(lowered(*word)) == letter;
            // The letter came from a mark in the label and not from the key, so the label must
            // really be shown inside the box; otherwise a chance glyph there would be lit.
            if (!own_key) {
                std::vector<const TextRun*> shown;
                for (const TextRun& t : screen)
                    if (inside(t)) shown.push_back(&t);
                std::ranges::stable_sort(shown, [](const TextRun* a, const TextRun* b) {
                    return std::tie(a->y, a->x) < std::tie(b->y, b->x);
                });
                if (normalize_label(text_in_rect(shown)).find(normalize_label(option.label)) ==
                    std::string::npos)
                    continue;
            }
        }
        const TextRun* best = nullptr;
        for (const TextRun& t : screen) {
            if (!inside(t) || (t.colour & kEscMark) || t.text.size() == 0) continue;
            if (static_cast<char>(lowered(first_char(t))) != letter) continue;
            // The leftmost matching glyph wins, and the upper one at equal x. Esc glyphs were
            // passed over above, so the "E" of "Esc" cannot serve as the hot letter e.
            if (!best || std::tie(t.x, t.y) < std::tie(best->x, best->y)) best = &t;
        }
        if (best) mark_at(best->x, best->y, kHotMark);
    }
}

window::UiCommands ground_pad_keys(const std::optional<Decision>& decision, std::int32_t px,
                                   std::int32_t py) {
    struct Button {
        std::int32_t x, y, width, height;
        std::uint16_t key;
    };
    // Position, size and key of the buttons. Some rows overlap by one pixel, and the first hit
    // counts: at y 179 the button starting at (193, 170) still wins over the one at (193, 179),
    // giving key 13.
    static constexpr Button kPad[] = {
        {193, 170, 65, 10, 13},    {193, 179, 65, 10, 0x148}, {193, 189, 65, 10, 0x150},
        {260, 170, 58, 10, 43},    {260, 179, 58, 10, 0x14A}, {260, 189, 58, 10, 27},
        {196, 141, 21, 10, 0x147}, {217, 141, 21, 10, 0x148}, {241, 141, 21, 10, 0x149},
        {196, 151, 21, 10, 43},    {241, 151, 21, 10, 0x14A}, {196, 161, 21, 10, 0x14F},
        {217, 161, 21, 10, 0x150}, {241, 161, 21, 10, 0x151},
    };
    // No button starts left of x 193, so clicks there are dismissed before the search.
    if (!decision || decision->context.program != "t" || px < 193) return {};
    const auto hit = std::ranges::find_if(kPad, [&](const Button& b) {
        return px >= b.x && px < b.x + b.width && py >= b.y && py < b.y + b.height;
    });
    if (hit == std::end(kPad)) return {};
    const std::vector<InputEvent> single = {Key{hit->key}};
    // An enabled option that starts with key 27 is answered with its full input, which may hold
    // more than that key. If there is none, the bare key is sent.
    if (hit->key == 27) {
        for (const auto& option : decision->options)
            if (option.enabled && first_key(option.input) == 27)
                return with_key_releases(option.input);
        return with_key_releases(single);
    }
    // An open list brings its own input for submit, increase and decrease, and this replaces the
    // button's key. The remaining buttons send their key as it stands in the table.
    if (decision->list) {
        if (hit->key == 13) return with_key_releases(decision->list->submit);
        if (hit->key == 43) return with_key_releases(decision->list->increase);
        if (hit->key == 0x14A) return with_key_releases(decision->list->decrease);
    }
    return with_key_releases(single);
}

}  // namespace app::decision
