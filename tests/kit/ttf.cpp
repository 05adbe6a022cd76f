/*
 * Turns a font plan into the bytes of a TrueType file. tables() makes the table contents from one
 * Plan and sfnt() puts the directory in front of them; build() does both, while a test that wants
 * a damaged font can change the table list or patch the finished bytes with the poke functions.
 * Several tables describe the same glyphs, so glyph count, outline test and loca format have to
 * agree among the helpers. The cmap and kern builders stand apart from the plan and return bare
 * subtables or tables to place in it. Everything is written big-endian through put16 and put32.
 */
#include "tests/kit/ttf.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "tests/kit/tempdir.h"

namespace kit::ttf {

// Keeps only the low 16 bits of `v`: 0x12345 is written as 23 45. Callers can therefore pass sums
// and sizes without a cast, but a value over 65535 is cut without an error.
void put16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void put32(Bytes& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// Overwrites two bytes in place and never grows the buffer; both bytes must already exist, or it
// throws before writing.
void poke16(Bytes& bytes, std::size_t at, std::uint16_t v) {
    if (at + 2 > bytes.size()) throw std::out_of_range("kit: poke16 past the end");
    bytes[at] = static_cast<std::uint8_t>(v >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(v);
}

void poke32(Bytes& bytes, std::size_t at, std::uint32_t v) {
    poke16(bytes, at, static_cast<std::uint16_t>(v >> 16));
    poke16(bytes, at + 2, static_cast<std::uint16_t>(v));
}

Bytes sfnt(const std::vector<Table>& tables, std::uint32_t version) {
    Bytes out;
    put32(out, version);
    put16(out, static_cast<std::uint32_t>(tables.size()));
    put16(out, 0);  // search fields: not read
    put16(out, 0);
    put16(out, 0);
    // The record one past the last is where the directory ends, so the first table starts there.
    // With two tables of 5 and 8 bytes that is 12 + 32 = 44; the second starts at 52 and the file
    // ends at 60.
    std::size_t offset = record_at(tables.size());
    for (const Table& t : tables) {
        if (t.tag.size() != 4) throw std::invalid_argument("kit: a table tag has four characters");
        for (char c : t.tag) out.push_back(static_cast<std::uint8_t>(c));
        put32(out, 0);  // checksum: not read
        put32(out, static_cast<std::uint32_t>(offset));
        put32(out, static_cast<std::uint32_t>(t.data.size()));
        // Must round as the padding loop below does, or the offsets drift from the data. The
        // length in the record stays the unpadded size.
        offset += (t.data.size() + 3) / 4 * 4;
    }
    for (const Table& t : tables) {
        out.insert(out.end(), t.data.begin(), t.data.end());
        out.resize((out.size() + 3) / 4 * 4);
    }
    return out;
}

namespace {

// Zero width or zero height both count as no outline. The bounds in head, the side bearing in hmtx
// and the glyf data all use this one test, so they agree on which glyphs are blank.
bool has_outline(const Glyph& g) {
    return g.x0 != g.x1 && g.y0 != g.y1;
}

// The font's bounding box grows from 0, so it takes in the origin even when every glyph lies away
// from it.
Bytes head(const Plan& plan) {
    std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (const Glyph& g : plan.glyphs) {
        if (!has_outline(g)) continue;
        x0 = std::min(x0, g.x0);
        y0 = std::min(y0, g.y0);
        x1 = std::max(x1, g.x1);
        y1 = std::max(y1, g.y1);
    }
    Bytes out;
    put32(out, 0x00010000);
    put32(out, 0x00010000);  // font revision
    put32(out, 0);           // checksum adjustment
    put32(out, 0x5F0F3CF5);  // magic
    put16(out, 0x0003);      // baseline at y 0, left side bearing at x 0
    put16(out, plan.units_per_em);
    out.resize(out.size() + 16);  // created, modified
    for (std::int16_t v : {x0, y0, x1, y1}) put16(out, static_cast<std::uint16_t>(v));
    put16(out, 0);  // mac style
    put16(out, 8);  // lowest readable size
    put16(out, 2);  // direction hint
    // Has to stay 1 while tables() writes loca with put32; 0 would make a reader take the entries
    // as 16-bit values.
    put16(out, 1);  // long loca offsets
    put16(out, 0);
    return out;
}

Bytes hhea(const Plan& plan) {
    std::uint16_t advance = 0;
    for (const Glyph& g : plan.glyphs) advance = std::max(advance, g.advance);
    Bytes out;
    put32(out, 0x00010000);
    put16(out, plan.units_per_em * 3 / 4);                             // ascender
    // A negative value stored as 16-bit two's complement: 256 units to the em give 192 above the
    // baseline and -64, written 0xFFC0, below it.
    put16(out, static_cast<std::uint16_t>(-(plan.units_per_em / 4)));  // descender
    put16(out, 0);                                                     // line gap
    put16(out, advance);
    out.resize(out.size() + 6);  // min bearings, max extent
    put16(out, 1);               // caret slope rise
    out.resize(out.size() + 14);
    // The number of full advance and bearing pairs in hmtx, which writes one for every glyph.
    put16(out, static_cast<std::uint32_t>(plan.glyphs.size()));
    return out;
}

Bytes maxp(const Plan& plan) {
    Bytes out;
    put32(out, 0x00010000);
    put16(out, static_cast<std::uint32_t>(plan.glyphs.size()));
    put16(out, 4);  // points
    put16(out, 1);  // contours
    put16(out, 0);
    put16(out, 0);
    put16(out, 2);  // zones
    // The remaining fields are zero, since the glyphs carry no instructions and no composites;
    // this brings the table to the 32 bytes of version 1.0.
    out.resize(out.size() + 16);
    return out;
}

Bytes hmtx(const Plan& plan) {
    Bytes out;
    for (const Glyph& g : plan.glyphs) {
        put16(out, g.advance);
        put16(out, static_cast<std::uint16_t>(has_outline(g) ? g.x0 : 0));
    }
    return out;
}

// One closed rectangle contour of four on-curve points.
Bytes outline(const Glyph& g) {
    Bytes out;
    put16(out, 1);
    for (std::int16_t v : {g.x0, g.y0, g.x1, g.y1}) put16(out, static_cast<std::uint16_t>(v));
    put16(out, 3);  // last point of the contour
    put16(out, 0);  // no instructions
    // On-curve flag alone: without the short or repeat bits, each coordinate below is a full
    // 16-bit delta from the point before.
    for (int i = 0; i < 4; ++i) out.push_back(0x01);
    // The deltas go up the left side, across the top and down the right side. For 'H' (10, 0, 150,
    // 180) they are x 10, 0, 140, 0 and y 0, 180, 0, -180, giving the points (10,0), (10,180),
    // (150,180) and (150,0).
    const int xs[4] = {g.x0, 0, g.x1 - g.x0, 0};
    const int ys[4] = {g.y0, g.y1 - g.y0, 0, g.y0 - g.y1};
    for (int v : xs) put16(out, static_cast<std::uint16_t>(v));
    for (int v : ys) put16(out, static_cast<std::uint16_t>(v));
    // The 34 bytes become 36, which keeps the next glyph's loca offset a multiple of 4.
    out.resize((out.size() + 3) / 4 * 4);
    return out;
}

Bytes cmap(const Plan& plan) {
    Bytes out;
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(plan.cmap.size()));
    // Offsets count from the start of the cmap table, past the 4-byte header and one 8-byte record
    // for each subtable; a single subtable starts at 12.
    std::size_t offset = 4 + 8 * plan.cmap.size();
    for (const CmapSubtable& s : plan.cmap) {
        put16(out, s.platform);
        put16(out, s.encoding);
        put32(out, static_cast<std::uint32_t>(offset));
        offset += s.data.size();
    }
    for (const CmapSubtable& s : plan.cmap) out.insert(out.end(), s.data.begin(), s.data.end());
    return out;
}

Bytes name(const Plan& plan) {
    Bytes out;
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(plan.names.size()));
    put16(out, static_cast<std::uint32_t>(6 + 12 * plan.names.size()));
    // Unlike cmap offsets, these count from the start of the string area, whose own position is
    // the third header field.
    std::size_t offset = 0;
    for (const NameRecord& r : plan.names) {
        put16(out, r.platform);
        put16(out, r.encoding);
        // Platform 3 (Windows) needs a language id, here US English; the other platforms get 0.
        put16(out, r.platform == 3 ? 0x409 : 0);
        put16(out, r.name_id);
        put16(out, static_cast<std::uint32_t>(r.text.size()));
        put16(out, static_cast<std::uint32_t>(offset));
        offset += r.text.size();
    }
    for (const NameRecord& r : plan.names) out.insert(out.end(), r.text.begin(), r.text.end());
    return out;
}

// Version 0 of OS/2: 78 bytes, fsSelection at offset 62.
Bytes os2(std::uint16_t fs_selection) {
    Bytes out(78, 0);
    poke16(out, 4, 400);  // weight
    poke16(out, 6, 5);    // width
    poke16(out, 62, fs_selection);
    return out;
}

}  // namespace

Plan small_font() {
    Plan plan;
    plan.glyphs = {
        {10, 0, 110, 180, 128},  // missing glyph
        {10, 0, 150, 180, 160},  // H
        {10, 0, 120, 120, 128},  // x
        {0, 0, 0, 0, 128},       // space
    };
    // Format 4 wants its segments in ascending order of end code, closed by one that ends at
    // 0xFFFF. cmap_format4 neither sorts nor adds that last segment, so it is spelled out here.
    plan.cmap.push_back({3, 1,
                         cmap_format4({{' ', ' ', kGlyphSpace},
                                       {'H', 'H', kGlyphH},
                                       {'x', 'x', kGlyphX},
                                       {0xFFFF, 0xFFFF, 0}})});
    plan.names.push_back({3, 1, 1, utf16(u"Kit Sans")});
    return plan;
}

// Fills glyf and loca side by side. A glyph's length is the gap between its loca entry and the
// next one, so a blank glyph adds an entry but no data. The small font's entries are 0, 36, 72,
// 108, 108: the space, glyph 3, has length 0.
std::vector<Table> tables(const Plan& plan) {
    Bytes glyf;
    Bytes loca;
    for (const Glyph& g : plan.glyphs) {
        put32(loca, static_cast<std::uint32_t>(glyf.size()));
        if (has_outline(g)) {
            const Bytes o = outline(g);
            glyf.insert(glyf.end(), o.begin(), o.end());
        }
    }
    // One entry more than there are glyphs; without it the last glyph would have no end.
    put32(loca, static_cast<std::uint32_t>(glyf.size()));
    std::vector<Table> out = {
        {"head", head(plan)}, {"hhea", hhea(plan)}, {"maxp", maxp(plan)}, {"hmtx", hmtx(plan)},
        {"loca", loca},       {"glyf", glyf},       {"cmap", cmap(plan)},
    };
    if (!plan.names.empty()) out.push_back({"name", name(plan)});
    if (plan.fs_selection) out.push_back({"OS/2", os2(*plan.fs_selection)});
    if (plan.kern) out.push_back({"kern", *plan.kern});
    return out;
}

Bytes build(const Plan& plan) {
    return sfnt(tables(plan));
}

Bytes named_font(std::u16string_view family) {
    Plan plan = small_font();
    // Replaces the list instead of adding to it, so that "Kit Sans" is gone and the new family is
    // the sole name.
    plan.names = {{3, 1, 1, utf16(family)}};
    return build(plan);
}

// Writes each 16-bit unit high byte first, without a byte order mark; a surrogate pair passes
// through as its two units.
Bytes utf16(std::u16string_view text) {
    Bytes out;
    for (char16_t c : text) put16(out, c);
    return out;
}

Bytes ascii(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A 6-byte header and 256 one-byte glyph numbers, all zero, so every code maps to the missing
// glyph.
Bytes cmap_format0() {
    Bytes out;
    put16(out, 0);
    put16(out, 262);
    put16(out, 0);
    out.resize(262);
    return out;
}

Bytes cmap_format2() {
    Bytes out;
    put16(out, 2);
    put16(out, 6 + 512 + 8);
    put16(out, 0);
    out.resize(6 + 512);  // every high byte uses sub-header 0
    put16(out, 0);        // sub-header 0: first code, count, delta, range offset
    put16(out, 256);
    put16(out, 0);
    put16(out, 2);
    return out;
}

// The length is 16 fixed bytes plus four 16-bit arrays of one word per segment. Segments are
// written as given, which lets a test pass unsorted or overlapping ones.
Bytes cmap_format4(const std::vector<Segment>& segments) {
    const auto count = static_cast<std::uint32_t>(segments.size());
    Bytes out;
    put16(out, 4);
    put16(out, 16 + 8 * count);
    put16(out, 0);
    put16(out, 2 * count);
    // Finds twice the largest power of two that is not above the segment count. Four segments give
    // range 8, selector 2 and shift 0; three give 4, 1 and 2.
    std::uint32_t range = 2;
    std::uint32_t selector = 0;
    while (range * 2 <= 2 * count) {
        range *= 2;
        ++selector;
    }
    put16(out, range);
    put16(out, selector);
    put16(out, 2 * count - range);
    for (const Segment& s : segments) put16(out, s.end);
    // The format's padding word between the end codes and the start codes.
    put16(out, 0);
    for (const Segment& s : segments) put16(out, s.start);
    // The delta is added to the code modulo 65536. For 'H' (72) and glyph 1 it is -71, stored as
    // 0xFFB9, and 72 + 0xFFB9 wraps to 1.
    for (const Segment& s : segments) put16(out, static_cast<std::uint16_t>(s.glyph - s.start));
    // A zero range offset means that the glyph comes from the delta alone, with no glyph array.
    for (std::uint32_t i = 0; i < count; ++i) put16(out, 0);
    return out;
}

Bytes cmap_format6(std::uint16_t first, std::uint16_t count) {
    Bytes out;
    put16(out, 6);
    put16(out, 10 + 2 * std::uint32_t{count});
    put16(out, 0);
    put16(out, first);
    put16(out, count);
    out.resize(out.size() + 2 * std::size_t{count});
    return out;
}

Bytes cmap_format8() {
    Bytes out;
    put16(out, 8);
    put16(out, 0);
    put32(out, 12 + 8192 + 4);
    put32(out, 0);
    // One bit for each of the 65536 16-bit values, all clear.
    out.resize(out.size() + 8192);
    put32(out, 0);  // no groups
    return out;
}

Bytes cmap_format10(std::uint32_t start, std::uint32_t count) {
    Bytes out;
    put16(out, 10);
    put16(out, 0);
    put32(out, 20 + 2 * count);
    put32(out, 0);
    put32(out, start);
    put32(out, count);
    out.resize(out.size() + 2 * std::size_t{count});
    return out;
}

// `format` changes just the first word; format 13 has the same layout, so it can be built here
// too.
Bytes cmap_format12(const std::vector<Group>& groups, std::uint16_t format) {
    Bytes out;
    put16(out, format);
    put16(out, 0);
    put32(out, static_cast<std::uint32_t>(16 + 12 * groups.size()));
    put32(out, 0);
    put32(out, static_cast<std::uint32_t>(groups.size()));
    for (const Group& g : groups) {
        put32(out, g.start);
        put32(out, g.end);
        put32(out, g.glyph);
    }
    return out;
}

// This format has no reserved word after the format number, so its 32-bit length follows at once:
// 2 + 4 + 4 bytes and no records.
Bytes cmap_format14() {
    Bytes out;
    put16(out, 14);
    put32(out, 10);
    put32(out, 0);
    return out;
}

void write(const std::filesystem::path& path, const Bytes& bytes) {
    write_file(path, std::string(bytes.begin(), bytes.end()));
}

// Joins before returning, so `body` may capture the caller's locals by reference. An exception
// must not leave `body`: on a thread of its own it would end the process.
void on_fresh_thread(const std::function<void()>& body) {
    std::thread(body).join();
}

std::string font_skipped(const std::filesystem::path& path) {
    return "font skipped: " + path.string() + " (invalid or unsupported font)\n";
}

Bytes kern(std::uint32_t subtables, bool long_header) {
    Bytes out;
    if (long_header) {
        put32(out, 0x00010000);
        put32(out, subtables);
    } else {
        put16(out, 0);
        put16(out, subtables);
    }
    // Each subtable is its header, 6 bytes or 8 in the long form, plus four zero words for the
    // pair count and search fields: 14 or 16 bytes in all.
    for (std::uint32_t i = 0; i < subtables; ++i) {
        if (long_header) {
            put32(out, 16);  // length
            put16(out, 0);   // coverage: format 0
            put16(out, 0);   // tuple index
        } else {
            put16(out, 0);       // version
            put16(out, 14);      // length
            put16(out, 0x0001);  // coverage: horizontal, format 0
        }
        for (int k = 0; k < 4; ++k) put16(out, 0);  // no pairs
    }
    return out;
}

}  // namespace kit::ttf
