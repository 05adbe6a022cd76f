/*
 * Turns the raw bytes of the party block into what the Characters tab shows: slot names, button
 * rectangles, hit tests and one member's full sheet. Each reader adds a field offset to a member
 * record's start and goes through byte_at, so data missing from a short block reads as zero. The
 * sheet builder draws on two further sources, the data-segment image for names of services, ranks
 * and skills, and the item table for carried objects. Nothing is kept between calls except the
 * cursor inside SkillNames, which the sheet builder drains in a loop.
 */
#include "app/ovrel/characters.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <fmt/format.h>
#include <algorithm>

#include "app/panels/side_panel.h"
#include "engine/core/latin1.h"
#include "engine/core/utf8.h"
#include "ks1/chargen/skills.h"

namespace app::ovrel {

namespace {

constexpr std::size_t kNameChars = 9;   // on a slot button
constexpr std::size_t kNameBytes = 32;  // in a member record
// Cells 0 to 18 are the carried ones; the sheet reads cells 19 to 22 separately for accessory,
// suit, primary and secondary hand.
constexpr std::size_t kCarriedCells = 19;
constexpr std::uint32_t kSkills = 80;

// Member record fields, from the record's start.
constexpr std::size_t kAttributes = 20;
constexpr std::size_t kService = 32;
constexpr std::size_t kRank = 33;
constexpr std::size_t kHitsMax = 35;
constexpr std::size_t kHitsSplit = 36;
constexpr std::size_t kHits = 37;
constexpr std::size_t kOxygen = 38;
constexpr std::size_t kSkillLevels = 41;
// Two bytes a cell, so the 23 cells fill record bytes 204 to 249.
constexpr std::size_t kItemCells = 204;
constexpr std::size_t kCredits = 252;

// The service whose members keep no rank.
constexpr std::uint8_t kRanklessService = 3;

// A read past the end gives 0, which the callers take as an empty slot, an empty cell or the end
// of a text.
std::uint8_t byte_at(engine::ByteView b, std::size_t at) {
    return at < b.size() ? b[at] : 0;
}

// Low byte first. Each half is checked on its own, so a word cut by the end of the block keeps its
// low byte and gets a zero high byte.
std::uint16_t word_at(engine::ByteView b, std::size_t at) {
    return static_cast<std::uint16_t>(byte_at(b, at) | (byte_at(b, at + 1) << 8));
}

// Low word first: the bytes 10 27 00 00 (hex) read as 10000.
std::uint32_t dword_at(engine::ByteView b, std::size_t at) {
    return word_at(b, at) | (std::uint32_t{word_at(b, at + 2)} << 16);
}

// Bytes up to the first NUL, at most `limit`, each the Unicode character of its code.
std::string latin1_text(engine::ByteView b, std::size_t at, std::size_t limit) {
    engine::Bytes bytes;
    // A nonzero result from byte_at proves the index is in range, which is why the unchecked b[at
    // + i] can follow it.
    for (std::size_t i = 0; i < limit && byte_at(b, at + i) != 0; ++i) bytes.push_back(b[at + i]);
    return engine::latin1::to_utf8(bytes);
}

// Slot s is bit s of a single mask byte. The slot must stay small, since a shift by the width of
// int or more is undefined; character_sheet tests slot >= 5 first.
bool occupied(engine::ByteView party, std::size_t slot) {
    return (byte_at(party, kAliveMask) >> slot) & 1;
}

std::string dec(std::uint64_t v) {
    return fmt::format("{}", v);
}

// A pair whose label is the text before the split with ":".
PageEntry pair(std::string_view label, std::string value) {
    return entry::Pair{std::string(label) + ":", std::move(value)};
}

// "t x<digits>": the split at the last " x" when only digits follow.
std::optional<std::pair<std::string, std::string>> split_count(const std::string& text) {
    // "Torch x3" gives "Torch" and "x3". The size test rejects a text ending in " x", because
    // all_of would accept an empty run of digits.
    const std::size_t at = text.rfind(" x");
    if (at == std::string::npos || at + 2 == text.size()) return std::nullopt;
    const std::string_view digits = std::string_view(text).substr(at + 2);
    if (!std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::pair{text.substr(0, at), "x" + std::string(digits)};
}

// Stands in when the image yields no string for a skill number; a number without a case here, such
// as 12, becomes "Skill 12".
std::string skill_fallback(std::uint32_t n) {
    switch (n) {
        case 36:
            return "Jack-of-all-Trades";
        case 39:
            return "Leader";
        case 48:
            return "Recon";
        case 66:
            return "Tactics";
        default:
            return "Skill " + dec(n);
    }
}

}  // namespace

std::array<std::string, 5> party_names(engine::ByteView party) {
    std::array<std::string, 5> out;
    for (std::size_t s = 0; s < out.size(); ++s)
        if (occupied(party, s)) out[s] = latin1_text(party, member_record(s), kNameChars);
    return out;
}

std::array<panels::PanelRect, 5> slot_button_rects(engine::ByteView party, const PageFont& font) {
    std::optional<std::int32_t> widest;
    for (const std::string& name : party_names(party))
        if (const auto w = measure_text(name, font)) widest = std::max(widest.value_or(*w), *w);
    // With no measurable name the width is 42. A widest name of 40 gives 48, so buttons start at x
    // = 4, 55, 106 and so on; at the limit of 60 the last one starts at 256 and ends before 316.
    const std::int32_t c = widest ? std::clamp(*widest + 8, 42, 60) : 42;
    std::array<panels::PanelRect, 5> out;
    for (std::int32_t s = 0; s < 5; ++s)
        out[s] = {4 + s * (c + 3), 28, static_cast<std::uint32_t>(c), 16};
    return out;
}

std::optional<std::uint8_t> slot_at_point(engine::ByteView party, std::int32_t x, std::int32_t y,
                                          const PageFont& font) {
    const auto rects = slot_button_rects(party, font);
    for (std::uint8_t s = 0; s < rects.size(); ++s) {
        const auto& r = rects[s];
        // The right and bottom edges are outside, so the 3-unit gaps hit nothing. The sums are
        // 64-bit so that a large width or height can't overflow.
        const bool inside = x >= r.x && y >= r.y && std::int64_t{x} < r.x + std::int64_t{r.width} &&
                            std::int64_t{y} < r.y + std::int64_t{r.height};
        if (inside && occupied(party, s)) return s;
    }
    return std::nullopt;
}

std::uint8_t next_party_slot(std::uint8_t mask, std::uint8_t slot, bool backward) {
    slot %= 5;
    // Four steps visit each other slot once and leave out the starting one. With slots 0, 1 and 4
    // set, forward from 1 passes 2 and 3 and finds 4; backward from 0 the added 5 keeps the
    // remainder positive and gives 4.
    for (int step = 1; step <= 4; ++step) {
        const int s = backward ? (slot + 5 - step) % 5 : (slot + step) % 5;
        if (mask & (1u << s)) return static_cast<std::uint8_t>(s);
    }
    return slot;
}

std::string capitalize_first(std::string_view text) {
    const std::u32string all = engine::utf8::scalars(text);
    if (all.empty()) return {};
    UChar src[2];
    std::int32_t n = 0;
    UBool error = false;
    // ICU works on UTF-16, where a character beyond U+FFFF takes two units, hence the size of src.
    U16_APPEND(src, n, 2, static_cast<UChar32>(all[0]), error);
    UChar upper[8];
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t len = u_strToUpper(upper, 8, src, n, "", &status);
    std::u32string out;
    // If the character can't be encoded or mapped, it is kept as it was.
    if (error || U_FAILURE(status) || len > 8) {
        out.push_back(all[0]);
    } else {
        // The mapping may yield several characters: "ß" becomes "SS". Decoding by U16_NEXT also
        // rejoins surrogate pairs.
        for (std::int32_t i = 0; i < len;) {
            UChar32 c;
            U16_NEXT(upper, i, len, c);
            out.push_back(static_cast<char32_t>(c));
        }
    }
    out.append(all, 1);
    return engine::utf8::encode(out);
}

std::optional<std::string> item_slot_text(std::size_t record, engine::ByteView party,
                                          const GameData& data, std::size_t k) {
    const std::uint16_t w = word_at(party, record + kItemCells + 2 * k);
    // Cells hold object numbers from 1, with 0 for empty; a number above 256 is treated as empty
    // too.
    if (w == 0 || w > 256) return std::nullopt;
    // Object 3 starts at 2690 + 5 * 2 = 2700. Its first byte indexes the item table, and the next
    // two are the counts printed below.
    const std::size_t object = kObjects + 5 * (std::size_t{w} - 1);
    const std::uint8_t id = byte_at(party, object);
    if (id >= data.items.size()) return "item " + dec(id);
    const auto& item = data.items[id];
    std::string text = latin1_text(item.head, 0, item.head.size());
    const std::uint8_t qty = byte_at(party, object + 1);
    const std::uint8_t charge = byte_at(party, object + 2);
    if (item.value29 == 2 && (qty != 0 || charge != 0))
        text += fmt::format(" ({} mags, {} rounds)", qty, charge);
    return text;
}

// Each call resumes at n_ and returns one skill, so a full listing takes repeated calls until
// nullopt; a new object is needed to start again.
std::optional<std::string> SkillNames::next() {
    const bool skip_unused = ks1::skills::unused_skills_flag() == 1;
    for (; n_ < kSkills; ++n_) {
        const std::uint8_t level = byte_at(party_, record_ + kSkillLevels + n_);
        if (level == 0) continue;
        if (skip_unused && ks1::skills::is_unused_slot(static_cast<std::uint8_t>(n_))) continue;
        const auto name = side_panel::ds_table_string(image_, kSkillNames, n_);
        const std::string text = name ? capitalize_first(*name) : skill_fallback(n_);
        // Advances before returning, or the next call would give the same skill again; the name
        // lookup above still needs the old number.
        ++n_;
        return text + "-" + dec(level);
    }
    return std::nullopt;
}

std::vector<PageEntry> character_sheet(const ks1::scene::Scene& scene, const GameData& data,
                                       std::uint8_t slot) {
    const engine::ByteView party = scene.party;
    if (slot >= 5 || !occupied(party, slot))
        return {entry::Text{"No Skyfarer in this slot on this screen."}};
    const std::size_t r = member_record(slot);
    const auto at = [&](std::size_t field) { return byte_at(party, r + field); };
    std::vector<PageEntry> out;
    out.push_back(
        entry::Name{latin1_text(party, r, kNameBytes), static_cast<std::uint8_t>(slot % 5 + 1)});

    const std::uint8_t service = at(kService);
    // Without a service name the whole line is left out, rank included.
    if (const auto name = side_panel::ds_table_string(data.image, kServiceNames, service)) {
        std::string line = "ex-" + capitalize_first(*name);
        // The cell holds an index into the rank-name table, not the name itself. Service 2 at rank
        // 3 reads image byte 5110 + 2 + 15 = 5127.
        const std::size_t cell = kRankIndices + service + 5 * std::size_t{at(kRank)};
        if (service != kRanklessService && cell < data.image.size()) {
            if (const auto rank =
                    side_panel::ds_table_string(data.image, kRankNames, data.image[cell]))
                line += " " + capitalize_first(*rank);
        }
        out.push_back(entry::Text{std::move(line)});
    }

    static constexpr std::array<std::string_view, 6> kAttributeNames = {
        "Strength", "Dexterity", "Endurance", "Intelligence", "Education", "Social standing"};
    out.push_back(entry::Blank{});
    out.push_back(entry::Heading{"Attributes"});
    for (std::size_t i = 0; i < kAttributeNames.size(); ++i)
        out.push_back(pair(kAttributeNames[i], dec(at(kAttributes + i))));
    out.push_back(entry::Blank{});
    out.push_back(entry::Heading{"Health"});
    out.push_back(pair("Hits", dec(at(kHits)) + " of " + dec(at(kHitsMax))));
    out.push_back(pair("Unconscious at", dec(at(kHitsSplit)) + " hits"));
    out.push_back(pair("Oxygen", dec(at(kOxygen))));
    out.push_back(entry::Blank{});
    out.push_back(entry::Heading{"Money"});
    out.push_back(pair("Cash", "$" + dec(dword_at(party, r + kCredits))));
    out.push_back(pair("Party fund", "$" + dec(dword_at(party, kPartyCredits))));
    const auto cell = [&](std::size_t k) {
        return item_slot_text(r, party, data, k).value_or("none");
    };
    out.push_back(entry::Blank{});
    out.push_back(entry::Heading{"Hands"});
    out.push_back(pair("Primary", cell(21)));
    out.push_back(pair("Secondary", cell(22)));
    out.push_back(entry::Blank{});
    out.push_back(entry::Heading{"Worn"});
    out.push_back(pair("Suit", cell(20)));
    out.push_back(pair("Accessory", cell(19)));
    out.push_back(entry::Blank{});
    out.push_back(entry::Heading{"Skills"});

    SkillNames skills(r, party, data.image);
    bool any_skill = false;
    while (const auto skill = skills.next()) {
        // The last dash is the one before the level; "Jack-of-all-Trades-2" has others inside its
        // name.
        const std::size_t dash = skill->rfind('-');
        out.push_back(pair(std::string_view(*skill).substr(0, dash), skill->substr(dash + 1)));
        any_skill = true;
    }
    if (!any_skill) out.push_back(entry::Text{"none"});

    // Grouped by finished text, so two guns with different rounds stay on separate lines. A linear
    // search is enough for at most 19 entries and keeps their order.
    std::vector<std::pair<std::string, std::size_t>> groups;  // in order of first appearance
    std::size_t carried = 0;
    for (std::size_t k = 0; k < kCarriedCells; ++k) {
        const auto text = item_slot_text(r, party, data, k);
        if (!text) continue;
        // Counts filled cells, not groups: three equal torches use three of the 19 slots.
        ++carried;
        const auto it =
            std::ranges::find(groups, *text, &std::pair<std::string, std::size_t>::first);
        if (it != groups.end())
            ++it->second;
        else
            groups.emplace_back(*text, 1);
    }
    out.push_back(entry::Blank{});
    out.push_back(entry::Heading{"Carried (" + dec(carried) + " of 19 slots)"});
    for (const auto& [text, count] : groups) {
        // The count is joined on and then split off again, so a single item whose own text ends in
        // " x20" shows that number as its value instead of "x1".
        const std::string t = count == 1 ? text : text + " x" + dec(count);
        if (const auto split = split_count(t))
            out.push_back(pair(split->first, split->second));
        else
            out.push_back(pair(t, "x1"));
    }
    if (groups.empty()) out.push_back(entry::Text{"nothing"});
    return out;
}

}  // namespace app::ovrel
