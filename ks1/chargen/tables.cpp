/*
 * Reads names, lists and screen texts out of the data segment of a program image and formats them
 * for display. from_cg_dat makes the private copy that the other functions address by 16-bit
 * offsets; byte and word reads carry the string reads, and those carry the skill and item lookups.
 * The skill filters join the table's type and slot bytes with the process-wide unused-skills flag.
 * start_character uses the same tables to lay out the screen and fill the record buffer for a new
 * character.
 */
#include "ks1/chargen/tables.h"

#include <algorithm>

#include "engine/core/latin1.h"
#include "engine/data/exepack.h"
#include "ks1/chargen/record.h"
#include "ks1/chargen/screen.h"
#include "ks1/chargen/skills.h"

namespace ks1::tables {

namespace {

constexpr std::uint16_t kSkillNames = kSkillDefinitions;      // word: name pointer
constexpr std::uint16_t kSkillTexts = kSkillDefinitions + 2;  // word: second text
constexpr std::uint16_t kItemNames = kItemDefinitions + 1;    // word: name pointer
constexpr std::size_t kMaxPlacements = 64;
constexpr std::size_t kMaxCascade = 256;

// Offset sums are made in 32 bits and cut back here, so they wrap within 16 bits: 0xFFFF + 1
// becomes 0.
std::uint16_t at(std::uint32_t offset) {
    return static_cast<std::uint16_t>(offset);
}

// The game bytes of the text at an offset, ending at its zero or the segment's end.
engine::ByteView string_bytes(const CgTables& t, std::uint16_t offset) {
    const auto ds = t.ds().subspan(offset);
    const auto zero = std::find(ds.begin(), ds.end(), std::uint8_t{0});
    return {ds.data(), static_cast<std::size_t>(zero - ds.begin())};
}

}  // namespace

// Gives nothing when the header can't be read or the file ends before kMinSegment bytes of the
// segment.
std::optional<CgTables> from_cg_dat(engine::ByteView cg_dat) {
    const std::optional<std::size_t> header = engine::exepack::mz_header_bytes(cg_dat);
    if (!header) return std::nullopt;
    const std::size_t base = *header + kSegmentAfterHeader;
    if (cg_dat.size() < base + kMinSegment) return std::nullopt;
    auto bytes = std::make_shared<engine::Bytes>(cg_dat.begin(), cg_dat.end());
    // Cuts or zero-fills the copy to one whole segment after base, so offsets beyond the end of
    // the file's data read as 0.
    bytes->resize(base + CgTables::kSegmentBytes, 0);
    return CgTables{std::move(bytes), base};
}

std::uint8_t ds_byte(const CgTables& t, std::uint16_t offset) {
    return t.ds()[offset];
}

// Low byte first: 34 12 in hex reads as 0x1234. A word at 0xFFFF takes its high byte from offset
// 0.
std::uint16_t ds_word(const CgTables& t, std::uint16_t offset) {
    return static_cast<std::uint16_t>(ds_byte(t, offset) | ds_byte(t, at(offset + 1u)) << 8);
}

// The const covers the handle, not the bytes: the write changes the image that later reads see.
void set_ds_word(const CgTables& t, std::uint16_t offset, std::uint16_t value) {
    t.ds()[offset] = static_cast<std::uint8_t>(value);
    t.ds()[at(offset + 1u)] = static_cast<std::uint8_t>(value >> 8);
}

std::string ds_string(const CgTables& t, std::uint16_t offset) {
    return engine::latin1::to_utf8(string_bytes(t, offset));
}

// Steps over the ending zero too: a two-letter text at 0x100 is followed by one at 0x103, and an
// empty text still advances by one.
std::uint16_t next_string(const CgTables& t, std::uint16_t offset) {
    return at(offset + string_bytes(t, offset).size() + 1);
}

std::string indexed_string(const CgTables& t, std::uint16_t table, std::uint16_t n) {
    return ds_string(t, ds_word(t, at(table + 2u * n)));
}

std::vector<std::string> string_list(const CgTables& t, std::uint16_t table, std::uint16_t first,
                                     std::uint16_t end) {
    std::vector<std::string> out;
    for (std::uint32_t n = first; n < end; ++n) out.push_back(indexed_string(t, table, at(n)));
    return out;
}

// A skill definition is 8 bytes: name pointer at 0, second text at 2, type at 6 and record slot at
// 7. Skill 3 starts 24 bytes into the table.
std::string skill_name(const CgTables& t, std::uint8_t k) {
    return ds_string(t, ds_word(t, at(kSkillNames + 8u * k)));
}

std::string skill_text(const CgTables& t, std::uint8_t k) {
    return ds_string(t, ds_word(t, at(kSkillTexts + 8u * k)));
}

// The code here tells three types apart: 1 is a characteristic, 2 is a cascade with a list of
// subskills, and 0 is a skill the unused filter can disable.
std::uint8_t skill_type(const CgTables& t, std::uint8_t k) {
    return ds_byte(t, at(kSkillDefinitions + 8u * k + 6));
}

std::uint8_t skill_slot(const CgTables& t, std::uint8_t k) {
    return ds_byte(t, at(kSkillDefinitions + 8u * k + 7));
}

std::uint8_t rank_title_index(const CgTables& t, std::uint8_t rank, std::uint8_t service) {
    return ds_byte(t, at(kRankTitles + 5u * rank + service));
}

// Item entries are 3 bytes, a type byte and then the name pointer: item 4 has its type at 12 and
// its pointer at 13.
std::string item_name(const CgTables& t, std::uint8_t item) {
    return ds_string(t, ds_word(t, at(kItemNames + 3u * item)));
}

std::uint8_t item_type(const CgTables& t, std::uint8_t item) {
    return ds_byte(t, at(kItemDefinitions + 3u * item));
}

// Each 7-byte entry holds row, column and text pointer as words, then a colour byte. Colour 0xFF
// ends the list, while a zero text pointer only skips its entry. The two loop limits stop a table
// without an end mark.
std::vector<TextPlacement> text_placements(const CgTables& t, std::uint16_t offset) {
    std::vector<TextPlacement> out;
    constexpr std::uint32_t kEntries = CgTables::kSegmentBytes / 7;  // a segment's worth
    for (std::uint32_t n = 0, e = offset; n < kEntries && out.size() < kMaxPlacements;
         ++n, e += 7) {
        const std::uint8_t colour = ds_byte(t, at(e + 6));
        if (colour == 0xFF) break;
        const std::uint16_t text = ds_word(t, at(e + 4));
        if (text == 0) continue;
        out.push_back({ds_string(t, text), static_cast<std::int16_t>(ds_word(t, at(e))),
                       static_cast<std::int16_t>(ds_word(t, at(e + 2))), colour});
    }
    return out;
}

// The subskill lists lie back to back in skill order, one for each type 2 skill and none for the
// others. With bytes 5, 9, 0xFF, 12, 0xFF the first such skill gets 5 and 9, the second gets 12.
CascadeLists cascade_lists(const CgTables& t) {
    CascadeLists out;
    std::uint32_t p = kCascadeSubskills;
    for (std::size_t k = 0; k < kSkillCount; ++k) {
        if (skill_type(t, static_cast<std::uint8_t>(k)) != 2) continue;
        std::size_t n = 0;  // bytes before the ending 0xFF, bounded by the segment
        while (n < CgTables::kSegmentBytes && ds_byte(t, at(p + n)) != 0xFF) ++n;
        std::vector<std::uint8_t> subs;
        for (std::size_t j = 0; j < std::min(n, kMaxCascade); ++j)
            subs.push_back(ds_byte(t, at(p + j)));
        // Advances by the full length even when the copy was capped, so that the next list starts
        // in the right place.
        p += static_cast<std::uint32_t>(n + 1);
        out.emplace_back(static_cast<std::uint8_t>(k), std::move(subs));
    }
    return out;
}

bool skill_disabled(const CgTables& t, std::uint8_t k) {
    return skill_type(t, k) == 0 && skills::unused_skills_flag() == 1 &&
           skills::is_unused_slot(skill_slot(t, k));
}

// A cascade is offered while at least one subskill is still open. One without an entry in the
// lists is offered, one with an empty list is not.
bool skill_offered(const CgTables& t, const CascadeLists& cascades, std::uint8_t k) {
    if (skill_type(t, k) != 2) return !skill_disabled(t, k);
    const auto entry = std::ranges::find(cascades, k, &CascadeLists::value_type::first);
    if (entry == cascades.end()) return true;
    return std::ranges::any_of(entry->second, [&t](std::uint8_t sub) {
        return skill_type(t, sub) != 0 || !skill_disabled(t, sub);
    });
}

// Keeps the order. A cascade always stays, even with all its subskills disabled; skill_offered is
// the test that looks inside it.
std::vector<std::uint8_t> filter_unused(const CgTables& t, std::span<const std::uint8_t> skills) {
    std::vector<std::uint8_t> out;
    for (std::uint8_t k : skills)
        if (!skill_disabled(t, k)) out.push_back(k);
    return out;
}

std::vector<std::string> skill_labels(const CgTables& t, std::span<const std::uint8_t> skills) {
    std::vector<std::string> out;
    for (std::uint8_t k : skills)
        out.push_back(skill_type(t, k) == 1 ? "+1 " + skill_name(t, k) : skill_name(t, k));
    return out;
}

namespace {

struct FieldFormat {
    bool left = false;
    bool zero = false;
    std::int32_t width = 0;
    // -1 means no precision was given, which differs from 0, where a text is cut to nothing.
    std::int32_t precision = -1;
    bool long_arg = false;
};

// Takes the arguments in order; a missing one reads as 0 or as an empty text.
class Args {
public:
    explicit Args(std::span<const FormatArg> args) : args_(args) {}
    std::int32_t number() {
        if (next_ >= args_.size()) return 0;
        const FormatArg& a = args_[next_++];
        // An argument of the wrong kind is used up and reads as 0, so the later fields keep their
        // own arguments.
        const auto* n = std::get_if<std::int32_t>(&a);
        return n ? *n : 0;
    }
    engine::Bytes text() {
        if (next_ >= args_.size()) return {};
        const FormatArg& a = args_[next_++];
        const auto* s = std::get_if<std::string>(&a);
        return s ? engine::latin1::from_utf8(*s) : engine::Bytes{};
    }

private:
    std::span<const FormatArg> args_;
    std::size_t next_ = 0;
};

void append(engine::Bytes& out, std::string_view s) {
    out.insert(out.end(), s.begin(), s.end());
}

// 64 bits hold both the signed and the unsigned 32-bit values, so a large unsigned one prints
// without a minus.
engine::Bytes decimal(std::int64_t v) {
    engine::Bytes out;
    append(out, std::to_string(v));
    return out;
}

engine::Bytes hex(std::uint16_t v, bool upper) {
    static constexpr char kLower[] = "0123456789abcdef";
    static constexpr char kUpper[] = "0123456789ABCDEF";
    engine::Bytes out;
    do {
        out.insert(out.begin(), static_cast<std::uint8_t>((upper ? kUpper : kLower)[v & 15]));
        v = static_cast<std::uint16_t>(v >> 4);
    } while (v != 0);
    return out;
}

void pad(engine::Bytes& text, const FieldFormat& field, char conversion) {
    const std::size_t width = field.width < 1 ? 0 : static_cast<std::size_t>(field.width);
    if (text.size() >= width) return;
    const std::size_t fill = width - text.size();
    if (field.left) {
        text.insert(text.end(), fill, ' ');
    } else if (field.zero && conversion != 'c' && conversion != 's') {
        // Zeros go after the sign: -7 in a width of 5 becomes -0007. Left alignment is tested
        // first and overrides zero filling.
        const auto after_sign = text.begin() + (!text.empty() && text[0] == '-' ? 1 : 0);
        text.insert(after_sign, fill, '0');
    } else {
        text.insert(text.begin(), fill, ' ');
    }
}

}  // namespace

// Works on Latin-1 bytes, so widths and precisions count characters, and turns the result back to
// UTF-8 at the end.
std::string format(std::string_view format_text, std::span<const FormatArg> args) {
    const engine::Bytes f = engine::latin1::from_utf8(format_text);
    Args next(args);
    engine::Bytes out;
    std::size_t i = 0;
    // Stops adding digits once the value reaches 100000 and skips the rest, which prevents
    // overflow: 1234567 reads as 123456. No digits at all read as 0.
    const auto digits = [&f, &i]() {
        std::int32_t v = 0;
        while (i < f.size() && f[i] >= '0' && f[i] <= '9' && v < 100000)
            v = v * 10 + (f[i++] - '0');
        while (i < f.size() && f[i] >= '0' && f[i] <= '9') ++i;
        return v;
    };
    while (i < f.size()) {
        if (f[i] != '%') {
            out.push_back(f[i++]);
            continue;
        }
        ++i;
        if (i < f.size() && f[i] == '%') {
            out.push_back('%');
            ++i;
            continue;
        }
        FieldFormat field;
        for (; i < f.size() && std::string_view("-0 #+").find(char(f[i])) != std::string_view::npos;
             ++i) {
            if (f[i] == '-') field.left = true;
            if (f[i] == '0') field.zero = true;
        }
        if (i < f.size() && f[i] == '*') {
            ++i;
            field.width = next.number();
        } else {
            field.width = digits();
        }
        if (i < f.size() && f[i] == '.') {
            ++i;
            if (i < f.size() && f[i] == '*') {
                ++i;
                field.precision = next.number();
            } else {
                field.precision = digits();
            }
        }
        // Without l an integer is 16 bits wide, so h changes nothing and is just passed over.
        for (; i < f.size() && (f[i] == 'h' || f[i] == 'l'); ++i)
            if (f[i] == 'l') field.long_arg = true;
        // A format that ends inside a field drops that field and keeps the text before it.
        if (i >= f.size()) break;
        const char conversion = static_cast<char>(f[i++]);
        engine::Bytes text;
        switch (conversion) {
            case 'd':
            case 'i': {
                const std::int32_t v = next.number();
                // 70000 prints as 4464 under %d and in full under %ld.
                text = decimal(field.long_arg ? v : std::int16_t(v));
                break;
            }
            case 'u': {
                const std::int32_t v = next.number();
                text = decimal(field.long_arg ? std::uint32_t(v) : std::uint16_t(v));
                break;
            }
            case 'x':
            case 'X':
                text = hex(static_cast<std::uint16_t>(next.number()), conversion == 'X');
                break;
            case 'c':
                text.push_back(static_cast<std::uint8_t>(next.number()));
                break;
            case 's':
                text = next.text();
                if (field.precision >= 0 && text.size() > std::size_t(field.precision))
                    text.resize(static_cast<std::size_t>(field.precision));
                break;
            // An unknown conversion takes no argument and gives an empty text, which is still
            // padded to the width.
            default:
                break;
        }
        pad(text, field, conversion);
        out.insert(out.end(), text.begin(), text.end());
    }
    return engine::latin1::to_utf8(out);
}

void print_format(Roster& roster, CgScreen& screen, std::uint16_t offset,
                  std::span<const FormatArg> args) {
    screen.print_timed(format(ds_string(roster.tables, offset), args));
}

void start_character(Roster& roster, CgScreen& screen) {
    screen.draw_char_at(0, 0, 0);
    for (const TextPlacement& p : text_placements(roster.tables, kScreenTexts)) {
        screen.set_cursor(p.row, p.col);
        screen.set_colour(p.colour);
        screen.print(p.text);
    }
    screen.open_window(57, 97, 38, 214, 0, 0, 7);
    // The list, its line count and the scroll position are reset together, since add_skill works
    // out panel rows from them.
    roster.skills.clear();
    roster.skill_lines = 0;
    roster.first_line = 0;
    roster.cursor_row = 0;
    const auto ds = roster.tables.ds().subspan(kCharacterTemplate, kCgCharacterBytes);
    const auto buffer = screen.record_buffer();
    std::copy(ds.begin(), ds.end(), buffer.begin());
    // Has to follow the template copy, which would otherwise overwrite these two bytes.
    buffer[53] = buffer[54] = 0;
    screen.set_colour(0);
    screen.store_cursor(0);
    screen.set_cursor(27, 185);
    screen.set_top(8);
    screen.set_bottom(5);
    screen.print(ds_string(roster.tables, kAgeText));
}

}  // namespace ks1::tables
