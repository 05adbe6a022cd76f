/*
 * Checks a font's table directory and the parts of its maxp, cmap and kern tables that carry
 * counts, lengths and offsets, so that parse_font can refuse a font before FreeType opens it.
 * check runs the directory pass first, because the table checks look their bytes up in the
 * Directory it builds. family_name and declares_bold then read that same Directory, and test their
 * own bounds since check leaves their tables alone. A Directory holds views and no copies, so the
 * font's bytes must outlive it.
 */
#include "app/fonts/sfnt_check.h"

#include "engine/core/panic.h"

namespace app::sfnt {

namespace {

using engine::ByteView;

constexpr std::uint64_t kMaxTableBytes = 8388608;
constexpr std::uint64_t kMaxCmapBytes = 524288;
constexpr std::uint16_t kMaxGlyphs = 16384;
constexpr std::uint32_t kMaxGroups = 16384;
constexpr std::uint64_t kLastCodePoint = 0x10FFFF;

// Big-endian reads; every caller has checked the bounds, so a read past the end is a fault here.
std::uint16_t be16(ByteView d, std::uint64_t at) {
    // Two comparisons instead of `at + 2 > size`, so that a huge `at` cannot wrap round and pass.
    if (at > d.size() || d.size() - at < 2) engine::panic("sfnt: read past the end");
    return static_cast<std::uint16_t>(d[at] << 8 | d[at + 1]);
}

std::uint32_t be32(ByteView d, std::uint64_t at) {
    return static_cast<std::uint32_t>(be16(d, at)) << 16 | be16(d, at + 2);
}

// The array type admits only four-character literals plus their terminator. Each char goes through
// uint8_t first, otherwise a negative char would spread its sign into the higher bytes. "true"
// gives 0x74727565.
constexpr std::uint32_t tag_of(const char (&tag)[5]) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[0])) << 24 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[1])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[2])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(tag[3]));
}

std::optional<Directory> check_directory(ByteView data) {
    // Six bytes cover the version and the table count, all that is read before the loop tests each
    // record's own end.
    if (data.size() < 6 || data.size() > kMaxFontBytes) return std::nullopt;
    const std::uint32_t version = be32(data, 0);
    if (version != 0x00010000 && version != tag_of("true") && version != tag_of("OTTO")) {
        return std::nullopt;
    }
    const std::uint16_t count = be16(data, 4);
    if (count < 1 || count > 128) return std::nullopt;
    // Where table data may begin: 12 header bytes plus 16 for each record, so 60 for three tables.
    const std::uint64_t directory_end = 12 + 16 * std::uint64_t{count};
    Directory dir;
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Record i ends at 28 + 16 * i; past this test its four fields can be read without a
        // panic.
        if (28 + 16 * i > data.size()) return std::nullopt;
        const std::uint64_t at = 12 + 16 * i;
        const std::uint32_t tag = be32(data, at);
        const std::uint64_t offset = be32(data, at + 8);
        const std::uint64_t length = be32(data, at + 12);
        if (offset < directory_end || length > kMaxTableBytes) return std::nullopt;
        // Lengths are summed as declared, so tables that share bytes count them once for each
        // table.
        total += length;
        if (total > kMaxFontBytes) return std::nullopt;
        if (dir.tables.contains(tag)) return std::nullopt;
        // Both values come from 32-bit fields and are added in 64 bits, so the sum cannot wrap.
        // This test must precede subspan, which does not check its arguments.
        if (offset + length > data.size()) return std::nullopt;
        dir.tables.emplace(tag, data.subspan(offset, length));
    }
    return dir;
}

bool check_maxp(const Directory& dir) {
    const auto maxp = dir.table("maxp");
    return maxp && maxp->size() >= 6 && be16(*maxp, 4) <= kMaxGlyphs;
}

// Adds `count` code points to the budget; false once it passes the limit.
bool spend(std::uint64_t& budget, std::uint64_t count) {
    // The budget is shared by all subtables of a cmap, so many subtables that are acceptable alone
    // can still exceed it together. A subtable that two records point to is paid for twice.
    budget += count;
    return budget <= kMaxCmapCodePoints;
}

bool check_format4(ByteView sub, std::uint64_t& budget) {
    if (sub.size() < 8) return false;
    const std::uint64_t seg_x2 = be16(sub, 6);
    // seg_x2 is twice the segment count, hence even. Four arrays of seg_x2 bytes follow the
    // 14-byte header, with 2 padding bytes after the first: two segments give seg_x2 = 4, end
    // codes at 14 and 16, start codes at 20 and 22, and a minimum of 32 bytes.
    if (seg_x2 == 0 || seg_x2 % 2 != 0 || 16 + 4 * seg_x2 > sub.size()) return false;
    std::uint64_t previous_end = 0;
    for (std::uint64_t k = 0; k < seg_x2 / 2; ++k) {
        const std::uint64_t end = be16(sub, 14 + 2 * k);
        const std::uint64_t start = be16(sub, 16 + seg_x2 + 2 * k);
        // Segments must ascend without overlap. The first is exempt from the comparison, because
        // previous_end is still 0 and a segment may start at code 0.
        if (end < start || (k > 0 && start <= previous_end)) return false;
        if (!spend(budget, end - start + 1)) return false;
        previous_end = end;
    }
    return true;
}

// Formats 6 and 10: a first code and a count of 16-bit glyph ids after a header.
bool check_trimmed(ByteView sub, std::uint64_t header, std::uint64_t first, std::uint64_t count,
                   std::uint64_t& budget) {
    if (header + 2 * count > sub.size()) return false;
    // Has to come before the range test: with first and count both 0, `first + count - 1` would
    // wrap to a huge number and refuse an empty map.
    if (count == 0) return true;
    return first + count - 1 <= kLastCodePoint && spend(budget, count);
}

// Formats 12 and 13 share their layout; a format 13 group counts once for every group.
bool check_groups(ByteView sub, bool many_to_one, std::uint64_t& budget) {
    if (sub.size() < 16) return false;
    const std::uint64_t groups = be32(sub, 12);
    if (groups > kMaxGroups || 16 + 12 * groups > sub.size()) return false;
    std::uint64_t previous_end = 0;
    for (std::uint64_t g = 0; g < groups; ++g) {
        const std::uint64_t start = be32(sub, 16 + 12 * g);
        const std::uint64_t end = be32(sub, 20 + 12 * g);
        if (end < start || end > kLastCodePoint || (g > 0 && start <= previous_end)) return false;
        const std::uint64_t count = end - start + 1;
        // For format 13, a group of 100 code points in a subtable of 50 groups costs 5,000. The
        // largest product, 0x110000 * 16384, needs more than 32 bits and fits easily in 64.
        if (!spend(budget, many_to_one ? count * groups : count)) return false;
        previous_end = end;
    }
    return true;
}

// The size tests stand left of && because the header reads on their right would panic on a short
// view. Format 14 is held to its record count but spends no budget. Formats without a case, 2
// among them, refuse the font.
bool check_subtable(std::uint16_t format, ByteView sub, std::uint64_t& budget) {
    switch (format) {
        case 0:
            return sub.size() >= 262 && spend(budget, 256);
        case 4:
            return check_format4(sub, budget);
        case 6:
            return sub.size() >= 10 && check_trimmed(sub, 10, be16(sub, 6), be16(sub, 8), budget);
        case 10:
            return sub.size() >= 20 && check_trimmed(sub, 20, be32(sub, 12), be32(sub, 16), budget);
        case 12:
            return check_groups(sub, false, budget);
        case 13:
            return check_groups(sub, true, budget);
        case 14:
            return sub.size() >= 10 && 10 + 11 * std::uint64_t{be32(sub, 6)} <= sub.size();
        default:
            return false;
    }
}

bool check_cmap(const Directory& dir) {
    const auto found = dir.table("cmap");
    if (!found || found->size() < 2 || found->size() > kMaxCmapBytes) return false;
    const ByteView cmap = *found;
    if (be16(cmap, 0) != 0 || cmap.size() < 4) return false;
    const std::uint64_t count = be16(cmap, 2);
    if (count < 1 || count > 32) return false;
    std::uint64_t budget = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        if (12 + 8 * i > cmap.size()) return false;
        const std::uint64_t offset = be32(cmap, 8 + 8 * i);
        // A subtable may not begin inside the records. The second half makes the format readable
        // and also keeps `cmap.size() - offset` below from wrapping.
        if (offset < 4 + 8 * count || offset + 2 > cmap.size()) return false;
        const std::uint16_t format = be16(cmap, offset);
        std::uint64_t length = 0;
        switch (format) {
            case 0:
            case 2:
            case 4:
            case 6:
                if (offset + 4 > cmap.size()) return false;
                length = be16(cmap, offset + 2);
                break;
            case 10:
            case 12:
            case 13:
                // These formats have two reserved bytes after the format, so their 32-bit length
                // sits at offset 4; format 14 has none and keeps it at 2.
                if (offset + 8 > cmap.size()) return false;
                length = be32(cmap, offset + 4);
                break;
            case 14:
                if (offset + 6 > cmap.size()) return false;
                length = be32(cmap, offset + 2);
                break;
            default:
                return false;
        }
        if (length > cmap.size() - offset) return false;
        if (!check_subtable(format, cmap.subspan(offset, length), budget)) return false;
    }
    return true;
}

bool check_kern(const Directory& dir) {
    const auto found = dir.table("kern");
    // Kerning is optional, so a font without the table passes, unlike one without maxp or cmap.
    if (!found) return true;
    const ByteView kern = *found;
    if (kern.size() < 2) return false;
    // A first word of 1 selects the layout with an 8-byte header and 32-bit count and lengths;
    // other values are read as the 4-byte header with 16-bit fields.
    const bool long_header = be16(kern, 0) == 1;
    const std::uint64_t header = long_header ? 8 : 4;
    if (kern.size() < header) return false;
    const std::uint64_t tables = long_header ? be32(kern, 4) : be16(kern, 2);
    if (tables > 64) return false;
    std::uint64_t p = header;
    for (std::uint64_t t = 0; t < tables; ++t) {
        std::uint64_t length = 0;
        if (long_header) {
            if (p + 6 > kern.size()) return false;
            length = be32(kern, p);
            if (length < 8 || p + length > kern.size()) return false;
            // Format 3 subtables must also hold the 16-bit value after their header, and it may
            // not exceed 256. The length test comes first so that the read stays within the
            // subtable.
            if (kern[p + 5] == 3 && (length < 10 || be16(kern, p + 8) > 256)) return false;
        } else {
            if (p + 5 > kern.size()) return false;
            length = be16(kern, p + 2);
            if (length < 6 || p + length > kern.size()) return false;
            if (kern[p + 4] == 3 && (length < 8 || be16(kern, p + 6) > 256)) return false;
        }
        // The minimum lengths above guarantee that p moves forward past a whole subtable header.
        p += length;
    }
    return true;
}

// Expects a code point that is no surrogate, which decode_name ensures. 0xE9 becomes the two bytes
// C3 A9.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Unicode's White_Space property.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// The text of a name record, or nothing when the record is not usable.
std::optional<std::string> decode_name(std::uint16_t platform, ByteView text) {
    std::u32string chars;
    if (platform == 0 || platform == 3) {
        if (text.size() % 2 != 0) return std::nullopt;
        for (std::size_t i = 0; i < text.size(); i += 2) {
            const char32_t unit = be16(text, i);
            // A low surrogate is met here only when no high one came before it, since a valid pair
            // is consumed whole below. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (i + 4 > text.size()) return std::nullopt;
                const char32_t low = be16(text, i + 2);
                if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
                chars += 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            } else {
                chars += unit;
            }
        }
    } else if (platform == 1) {
        for (std::uint8_t b : text) {
            // Platform 1 text is taken only when it is pure ASCII, where bytes and code points
            // agree.
            if (b >= 0x80) return std::nullopt;
            chars += static_cast<char32_t>(b);
        }
    } else {
        return std::nullopt;
    }
    // Stays true for empty text as well, so an empty name is refused like one made of spaces.
    bool blank = true;
    for (char32_t c : chars) blank = blank && is_space(c);
    if (blank) return std::nullopt;
    std::string out;
    for (char32_t c : chars) append_utf8(out, c);
    return out;
}

}  // namespace

std::optional<engine::ByteView> Directory::table(const char (&tag)[5]) const {
    const auto it = tables.find(tag_of(tag));
    if (it == tables.end()) return std::nullopt;
    return it->second;
}

std::optional<Directory> check(ByteView data) {
    auto dir = check_directory(data);
    if (!dir || !check_maxp(*dir) || !check_cmap(*dir) || !check_kern(*dir)) return std::nullopt;
    return dir;
}

std::optional<std::string> family_name(const Directory& tables) {
    const auto found = tables.table("name");
    if (!found || found->size() < 6) return std::nullopt;
    const ByteView name = *found;
    const std::uint64_t count = be16(name, 2);
    const std::uint64_t strings = be16(name, 4);
    // Name ID 16, the typographic family, is searched through all records before ID 1, so it wins
    // even when it stands later in the table.
    for (const std::uint16_t wanted : {16, 1}) {
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t at = 6 + 12 * i;
            // A record that runs past the table ends the whole search.
            if (at + 8 > name.size()) return std::nullopt;
            // The name ID lies within the first 8 bytes of a record, so the full 12 are demanded
            // only of a record that is wanted.
            if (be16(name, at + 6) != wanted) continue;
            if (at + 12 > name.size()) return std::nullopt;
            const std::uint64_t length = be16(name, at + 8);
            const std::uint64_t start = strings + be16(name, at + 10);
            if (start + length > name.size()) return std::nullopt;
            // Text that cannot be decoded moves the search on to the next record, whereas a string
            // outside the table ends it. With no result, parse_font falls back to FreeType's
            // family name.
            if (auto text = decode_name(be16(name, at), name.subspan(start, length))) return text;
        }
    }
    return std::nullopt;
}

bool declares_bold(const Directory& tables) {
    const auto os2 = tables.table("OS/2");
    // fsSelection is a big-endian word at offset 62, so bit 5 is 0x20 of byte 63. A missing or
    // shorter table counts as not bold.
    return os2 && os2->size() >= 64 && ((*os2)[63] & 0x20) != 0;
}

}  // namespace app::sfnt
