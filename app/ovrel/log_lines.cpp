/*
 * Turns the combat log into wrapped rows in which party names carry their slot colours. The names
 * are gathered once from the scene's party bytes; each entry then becomes one string, is wrapped,
 * and each wrapped row is cut into segments at the names. Because the search comes after wrapping,
 * a name split over two rows stays ordinary text.
 */
#include "app/ovrel/log_lines.h"

#include <unicode/uchar.h>

#include <algorithm>

#include "app/ovrel/characters.h"
#include "engine/core/utf8.h"

namespace app::ovrel {

namespace {

constexpr std::int32_t kLogWidth = 312;
constexpr std::int64_t kJoinGap = 3;  // pixels past the previous glyph that still join

// The log's own reading of 1990 character codes; nothing for a code it does not show.
std::optional<char> log_char(std::uint8_t b) {
    if ((b >= 32 && b <= 90) || (b >= 97 && b <= 122)) return static_cast<char>(b);
    if (b == 0xAF) return '/';
    if (b >= 0xB0 && b <= 0xB9) return static_cast<char>('0' + (b - 0xB0));
    if (b >= 0xD0 && b <= 0xD9) return static_cast<char>('0' + (b - 0xD0));
    return std::nullopt;
}

bool letter_or_digit(char32_t c) {
    const auto u = static_cast<UChar32>(c);
    return u_isUAlphabetic(u) || (U_GET_GC_MASK(u) & U_GC_N_MASK) != 0;
}

struct Highlight {
    std::u32string name;
    std::uint8_t colour = 0;
};

std::vector<Highlight> highlights(engine::ByteView party) {
    std::vector<Highlight> out;
    // A mask of binary 00101 takes slots 1 and 3, with colours 1 and 3; an empty party gives no
    // names.
    const std::uint8_t mask = party.empty() ? 0 : party[kAliveMask];
    for (std::size_t s = 0; s < 5; ++s) {
        if (!((mask >> s) & 1)) continue;
        std::u32string name;
        for (std::size_t at = member_record(s); at < party.size() && party[at] != 0; ++at)
            name.push_back(party[at]);
        // A one-letter name would be coloured wherever that letter stands alone. An empty one
        // would keep segments_of from ever moving forward.
        if (name.size() > 1) out.push_back({std::move(name), static_cast<std::uint8_t>(s + 1)});
    }
    return out;
}

std::vector<LogSegment> segments_of(const std::u32string& row,
                                    const std::vector<Highlight>& names) {
    // There is an uncoloured part at the back after each hit as well as at the start, so ordinary
    // characters have somewhere to go. "Ann hits" gives "", "Ann" and " hits"; the empty part is
    // dropped at the end.
    std::vector<std::pair<std::u32string, std::uint8_t>> parts(1);
    std::size_t i = 0;
    while (i < row.size()) {
        const Highlight* hit = nullptr;
        // Names match whole words, so "Ann" is not found in "Anna"; of several matches the lowest
        // slot wins.
        if (i == 0 || !letter_or_digit(row[i - 1])) {
            for (const Highlight& h : names) {
                const std::size_t end = i + h.name.size();
                if (row.compare(i, h.name.size(), h.name) == 0 &&
                    (end >= row.size() || !letter_or_digit(row[end]))) {
                    hit = &h;
                    break;
                }
            }
        }
        if (hit) {
            parts.emplace_back(hit->name, hit->colour);
            parts.emplace_back();
            i += hit->name.size();
        } else {
            parts.back().first.push_back(row[i]);
            ++i;
        }
    }
    std::vector<LogSegment> out;
    for (const auto& [text, colour] : parts)
        if (!text.empty()) out.push_back({engine::utf8::encode(text), colour});
    return out;
}

}  // namespace

std::string entry_line(const combat_log::Entry& entry) {
    if (entry.glyphs.empty()) return entry.text;
    std::vector<const engine::textlog::TextRun*> items;
    for (const auto& g : entry.glyphs) items.push_back(&g);
    std::ranges::stable_sort(items, [](const auto* a, const auto* b) {
        return a->y != b->y ? a->y < b->y : a->x < b->x;
    });
    std::string out;
    const engine::textlog::TextRun* previous = nullptr;
    for (const auto* item : items) {
        // After a glyph at x 10 with ink width 3, one at 16 still joins, while one at 17 gets a
        // blank before it.
        if (previous && previous->x + previous->ink_width + kJoinGap < item->x) out += ' ';
        if (!item->text.empty())
            if (const auto c = log_char(item->text.data()[0])) out += *c;
        previous = item;
    }
    return out;
}

std::vector<LogRow> screen_text_lines(const ks1::scene::Scene& scene,
                                      const combat_log::CombatLog& log, const PageFont& font) {
    const std::vector<Highlight> names = highlights(scene.party);
    std::vector<LogRow> out;
    for (const combat_log::Entry& entry : log.entries) {
        const std::string line = entry_line(entry);
        const bool marked = line.starts_with("Round ") || line == "Encounter!";
        bool first = true;
        // Wrapping gives at least one row, so an empty entry still yields a row, without segments.
        for (const std::string& row : wrap_to_width(line, kLogWidth, font)) {
            out.push_back({marked && first, segments_of(engine::utf8::scalars(row), names)});
            first = false;
        }
    }
    return out;
}

}  // namespace app::ovrel
