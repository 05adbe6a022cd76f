#pragma once

// Small TrueType fonts for the font tests: a table directory over whatever tables a test gives,
// and a plan that builds a font FreeType can parse and render (rectangle glyphs), with the cmap,
// kern, name and OS/2 tables that the font check reads.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace kit::ttf {

using engine::Bytes;

// Big-endian appending and patching.
void put16(Bytes& out, std::uint32_t v);
void put32(Bytes& out, std::uint32_t v);
void poke16(Bytes& bytes, std::size_t at, std::uint16_t v);
void poke32(Bytes& bytes, std::size_t at, std::uint32_t v);

struct Table {
    std::string tag;  // four characters
    Bytes data;
};

// The font file: the version tag, the directory (records in the given order, tables after it
// in the same order, each padded to 4 bytes) and the tables.
Bytes sfnt(const std::vector<Table>& tables, std::uint32_t version = 0x00010000);

// The offset of the directory record of table `index`.
constexpr std::size_t record_at(std::size_t index) {
    return 12 + 16 * index;
}

// One rectangle outline in font units; x0 == x1 makes a glyph without an outline.
struct Glyph {
    std::int16_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint16_t advance = 0;
};

struct CmapSubtable {
    std::uint16_t platform = 3;
    std::uint16_t encoding = 1;
    Bytes data;
};

struct NameRecord {
    std::uint16_t platform = 3;
    std::uint16_t encoding = 1;
    std::uint16_t name_id = 1;
    Bytes text;
};

struct Plan {
    std::uint16_t units_per_em = 256;
    std::vector<Glyph> glyphs;  // glyph 0 first
    std::vector<CmapSubtable> cmap;
    std::vector<NameRecord> names;
    std::optional<std::uint16_t> fs_selection;  // an OS/2 table when set
    std::optional<Bytes> kern;
};

// Glyphs of the small font: 0 the missing-glyph box, then these.
inline constexpr std::uint16_t kGlyphH = 1;  // 'H', 180 units high
inline constexpr std::uint16_t kGlyphX = 2;  // 'x', 120 units high
inline constexpr std::uint16_t kGlyphSpace = 3;

// 256 units to the em, glyphs for 'H', 'x' and the space in one format 4 subtable, family name
// "Kit Sans" (name id 1, platform 3).
Plan small_font();

std::vector<Table> tables(const Plan& plan);
Bytes build(const Plan& plan);
// The small font with another family name.
Bytes named_font(std::u16string_view family);

// UTF-16 big-endian text for name records.
Bytes utf16(std::u16string_view text);
Bytes ascii(std::string_view text);

// cmap subtables. A segment or group maps start..end to consecutive glyphs from `glyph`.
struct Segment {
    std::uint16_t start = 0, end = 0, glyph = 0;
};
struct Group {
    std::uint32_t start = 0, end = 0, glyph = 0;
};
Bytes cmap_format0();
Bytes cmap_format2();
Bytes cmap_format4(const std::vector<Segment>& segments);  // exactly these segments
Bytes cmap_format6(std::uint16_t first, std::uint16_t count);
Bytes cmap_format8();
Bytes cmap_format10(std::uint32_t start, std::uint32_t count);
Bytes cmap_format12(const std::vector<Group>& groups, std::uint16_t format = 12);
Bytes cmap_format14();
inline constexpr std::size_t kFormat4SegCountAt = 6;

// Writes font bytes to a file, creating its folder.
void write(const std::filesystem::path& path, const Bytes& bytes);

// Runs `body` on a new thread, which starts with an empty font-file cache.
void on_fresh_thread(const std::function<void()>& body);

// The line the font-file cache prints for a file it cannot use.
std::string font_skipped(const std::filesystem::path& path);

// A kern table of `subtables` empty pair lists, with the 4-byte or the 8-byte header.
Bytes kern(std::uint32_t subtables, bool long_header = false);

}  // namespace kit::ttf
