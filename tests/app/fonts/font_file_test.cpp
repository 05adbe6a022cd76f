/*
 * Checks how font bytes and font files become usable fonts: parsing, naming, measuring, drawing
 * and caching. The helpers start from one small generated font, change a single part of its plan,
 * table list or finished bytes, and hand the result to parse_font, so a refusal can be tied to
 * that part. Parsed fonts are then asked for metrics and bitmaps, which have to agree with each
 * other. The file-loading tests run on a fresh thread so that they begin with an empty font-file
 * cache, and they compare the captured stderr text exactly, which makes the order of the loads
 * part of what is tested.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/fonts/builtin.h"
#include "app/fonts/font_menu.h"
#include "engine/core/fnv.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/ttf.h"

namespace {

namespace fs = std::filesystem;
namespace font_menu = app::font_menu;
namespace ttf = kit::ttf;
using engine::Bytes;

// Copies the face out of its span because parse_font and the hash here work on Bytes.
Bytes face_bytes(std::size_t face) {
    const auto span = app::fonts::builtin_face(face);
    return Bytes(span.begin(), span.end());
}

// Compares capital H with x at the same size, so a font whose metrics were swapped or constant
// would fail even though each glyph could still be drawn.
TEST(BuiltinFaces, EachParsesWithANameAndSaneGlyphs) {
    for (std::size_t face = 0; face < app::fonts::kBuiltinFaceCount; ++face) {
        SCOPED_TRACE(face);
        const Bytes bytes = face_bytes(face);
        const app::FontRef font = font_menu::parse_font(bytes);
        ASSERT_TRUE(font);
        EXPECT_FALSE(font->name().empty());
        // The identity is the FNV hash of the whole font file, so it depends on content alone and
        // not on where the font came from.
        EXPECT_EQ(font->identity(), engine::fnv::hash(bytes));

        const auto h = font->metrics('H', 32);
        const auto x = font->metrics('x', 32);
        ASSERT_TRUE(h && x);
        EXPECT_GT(h->height, x->height);
        EXPECT_EQ(h->ymin, 0);  // a capital H stands on the baseline

        // A character the face does not map is drawn as glyph 0.
        EXPECT_EQ(font->glyph_index(U'\U0010FFFD'), 0u);
        EXPECT_FALSE(font->has_glyph(U'\U0010FFFD'));
        EXPECT_TRUE(font->has_glyph('A'));
        // Two different unmapped code points are drawn and compared: if both fall back to glyph 0,
        // box and pixels must match exactly.
        const auto unmapped = font_menu::rasterize_glyph(*font, U'\U0010FFFD', 32);
        const auto other = font_menu::rasterize_glyph(*font, U'\U0010FFFC', 32);
        ASSERT_TRUE(unmapped && other);
        EXPECT_EQ(unmapped->metrics, other->metrics);
        EXPECT_EQ(unmapped->bitmap, other->bitmap);

        // Measuring gives the box that rendering fills, and no Latin-1 glyph is huge.
        for (char32_t ch = 32; ch <= 255; ++ch) {
            // One fractional and one whole size, so rounding of the box is exercised where pixel
            // edges do not line up with the size.
            for (float px : {13.5f, 32.0f}) {
                const auto m = font->metrics(ch, px);
                const auto g = font_menu::rasterize_glyph(*font, ch, px);
                ASSERT_TRUE(m && g) << static_cast<unsigned>(ch);
                EXPECT_EQ(*m, g->metrics) << static_cast<unsigned>(ch) << " at " << px;
                // The bitmap holds one byte per pixel with no padding between rows, so its length
                // is exactly width times height. The width is widened first, which keeps the
                // product from being computed in 32 bits.
                EXPECT_EQ(g->bitmap.size(), std::size_t{m->width} * m->height);
                EXPECT_LE(m->width, 1024u);
                EXPECT_LE(m->height, 1024u);
            }
        }
    }
}

// Separate parses give separate objects, so code that wants to know whether two fonts are the same
// must compare identities, not pointers. Face 1 shows that other bytes give another identity.
TEST(BuiltinFaces, TwoParsesShareTheIdentity) {
    const auto a = font_menu::parse_font(face_bytes(2));
    const auto b = font_menu::parse_font(face_bytes(2));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->identity(), b->identity());
    EXPECT_NE(a->identity(), font_menu::parse_font(face_bytes(1))->identity());
}

// The small kit font with one extra glyph mapped to 'W'.
Bytes with_glyph_w(ttf::Glyph glyph) {
    // The glyph is appended before the cmap is written because its index is taken as size() - 1.
    // The new cmap replaces the old one, so only H and W stay mapped; its segments must ascend and
    // end with the 0xFFFF one, or the font would be refused for its cmap and not for the glyph.
    ttf::Plan plan = ttf::small_font();
    plan.glyphs.push_back(glyph);
    plan.cmap = {{3, 1,
                  ttf::cmap_format4({{'H', 'H', ttf::kGlyphH},
                                     {'W', 'W', static_cast<std::uint16_t>(plan.glyphs.size() - 1)},
                                     {0xFFFF, 0xFFFF, 0}})}};
    return ttf::build(plan);
}

// Replaces all the subtables of the small font, so a case that still wants the ordinary mapping
// has to pass it in again.
Bytes with_cmap(std::vector<ttf::CmapSubtable> subtables) {
    ttf::Plan plan = ttf::small_font();
    plan.cmap = std::move(subtables);
    return ttf::build(plan);
}

// The small font plus a format 4 subtable whose segCountX2 is poked.
Bytes with_seg_count_x2(std::uint16_t value) {
    ttf::Plan plan = ttf::small_font();
    // Changes two bytes inside the first subtable and leaves its other fields as built, so the
    // segment count is the one thing that disagrees.
    ttf::poke16(plan.cmap[0].data, ttf::kFormat4SegCountAt, value);
    return ttf::build(plan);
}

Bytes with_kern(Bytes kern) {
    ttf::Plan plan = ttf::small_font();
    plan.kern = std::move(kern);
    return ttf::build(plan);
}

// The small font's tables plus `extra` tables of 4 bytes each.
std::vector<ttf::Table> with_extra_tables(std::size_t extra) {
    std::vector<ttf::Table> tables = ttf::tables(ttf::small_font());
    for (std::size_t i = 0; i < extra; ++i) {
        // Makes distinct four-character tags: i = 7 gives "1007", then "007", then "z007". This
        // holds for i below 1000; from there on the digits after the first repeat.
        const std::string n = std::to_string(1000 + i);
        tables.push_back({"z" + n.substr(1), Bytes(4, 0)});
    }
    return tables;
}

Bytes padded_to(std::size_t size) {
    Bytes bytes = ttf::build(ttf::small_font());
    // Growing appends zero bytes behind the last table. No directory record covers them, so the
    // total file size is the only thing that changes. A size below that of the small font would
    // cut it short instead.
    bytes.resize(size);
    return bytes;
}

// The defaults, platform 3 with encoding 1, are the Windows Unicode BMP pair; the format 12 cases
// pass encoding 10 for the full Unicode range.
ttf::CmapSubtable sub(Bytes data, std::uint16_t platform = 3, std::uint16_t encoding = 1) {
    return {platform, encoding, std::move(data)};
}

// Runs a table of fonts through parse_font and checks only whether each is accepted. Limits are
// tested in pairs, the largest value that passes and the first that fails, so a changed limit or
// an off-by-one shows up as a named case.
TEST(ParseFont, ChecksTheStructureBeforeFreeTypeReadsIt) {
    const ttf::CmapSubtable format4 = ttf::small_font().cmap[0];
    // The last Unicode code point. A group from 0 to here covers 1,114,112 code points, which is
    // over the budget of 1,048,576. The group from 0x10FFF0 to all + 1 holds just 17, so that case
    // fails for its range and not for the budget.
    const std::uint32_t all = 0x10FFFF;
    struct Case {
        std::string what;
        // Left empty in the table when the font needs several steps to build; such rows are filled
        // in by label further down.
        Bytes bytes;
        bool passes;
    };
    // The small font has 8 tables, so 120 extra ones make 128. Group ends are inclusive: format 0
    // costs 256 code points and a group from 0 to 1,048,319 costs 1,048,320, together exactly
    // 1,048,576. In format 13, two groups over 524,288 code points also cost 1,048,576. For the
    // glyph limits, the em is 256 units, so at 32 pixels 8 units make a pixel: 8192 units are
    // 1,024 pixels and 8200 are 1,025.
    std::vector<Case> cases = {
        {"the small font", ttf::build(ttf::small_font()), true},
        {"version tag true", ttf::sfnt(ttf::tables(ttf::small_font()), 0x74727565), true},
        {"version tag wOFF", ttf::sfnt(ttf::tables(ttf::small_font()), 0x774F4646), false},
        {"5 bytes", Bytes{0, 1, 0, 0, 0}, false},
        {"no tables", ttf::sfnt({}), false},
        {"128 tables", ttf::sfnt(with_extra_tables(128 - 7 - 1)), true},
        {"129 tables", ttf::sfnt(with_extra_tables(129 - 7 - 1)), false},
        {"exactly 33,554,432 bytes", padded_to(33554432), true},
        {"33,554,433 bytes", padded_to(33554433), false},
        {"no maxp", {}, false},
        {"no cmap", {}, false},
        {"two cmap records", {}, false},
        {"a table inside the directory", {}, false},
        {"a table past the end", {}, false},
        {"formats 0, 6, 10, 13 and 14 beside 4",
         with_cmap({format4, sub(ttf::cmap_format0(), 1, 0), sub(ttf::cmap_format6(32, 10)),
                    sub(ttf::cmap_format10(0x10000, 4), 3, 10),
                    sub(ttf::cmap_format12({{0x20000, 0x20003, 1}}, 13), 3, 10),
                    sub(ttf::cmap_format14(), 0, 5)}),
         true},
        {"format 4 beside format 2", with_cmap({format4, sub(ttf::cmap_format2(), 3, 2)}), false},
        {"format 4 beside format 8", with_cmap({format4, sub(ttf::cmap_format8(), 3, 10)}), false},
        {"format 12 alone", with_cmap({sub(ttf::cmap_format12({{'H', 'H', 1}}), 3, 10)}), true},
        {"overlapping segments",
         with_cmap({sub(ttf::cmap_format4({{32, 80, 1}, {64, 96, 1}, {0xFFFF, 0xFFFF, 0}}))}),
         false},
        {"segments out of order",
         with_cmap({sub(ttf::cmap_format4({{64, 96, 1}, {32, 48, 1}, {0xFFFF, 0xFFFF, 0}}))}),
         false},
        {"a segment that ends before it starts",
         with_cmap({sub(ttf::cmap_format4({{96, 64, 1}, {0xFFFF, 0xFFFF, 0}}))}), false},
        {"odd segCountX2", with_seg_count_x2(7), false},
        {"segCountX2 of 0", with_seg_count_x2(0), false},
        {"format 12 over every code point",
         with_cmap({sub(ttf::cmap_format12({{0, all, 1}}), 3, 10)}), false},
        {"format 12 past U+10FFFF",
         with_cmap({sub(ttf::cmap_format12({{0x10FFF0, all + 1, 1}}), 3, 10)}), false},
        {"format 12 groups out of order",
         with_cmap({sub(ttf::cmap_format12({{100, 200, 1}, {150, 300, 1}}), 3, 10)}), false},
        {"a budget of exactly 1,048,576",
         with_cmap({sub(ttf::cmap_format0(), 1, 0),
                    sub(ttf::cmap_format12({{0, 1048576 - 256 - 1, 1}}), 3, 10)}),
         true},
        {"a budget of 1,048,577",
         with_cmap({sub(ttf::cmap_format0(), 1, 0),
                    sub(ttf::cmap_format12({{0, 1048576 - 256, 1}}), 3, 10)}),
         false},
        // Format 13 counts each group once for every group: 2 x 524,289 code points is over.
        {"format 13 counted by its groups",
         with_cmap({sub(ttf::cmap_format12({{0, 262143, 1}, {262144, 524288, 1}}, 13), 3, 10)}),
         false},
        {"format 13 at the budget",
         with_cmap({sub(ttf::cmap_format12({{0, 262143, 1}, {262144, 524287, 1}}, 13), 3, 10)}),
         true},
        {"no kern but 64 subtables", with_kern(ttf::kern(64)), true},
        {"kern with 65 subtables", with_kern(ttf::kern(65)), false},
        {"kern with the long header", with_kern(ttf::kern(3, true)), true},
        {"long kern with 65 subtables", with_kern(ttf::kern(65, true)), false},
        {"kern one byte short", {}, false},
        {"a glyph 1,024 pixels wide at 32 pixels", with_glyph_w({0, 0, 8192, 100, 8192}), true},
        {"a glyph wider than 1,024 pixels", with_glyph_w({0, 0, 8200, 100, 8200}), false},
        {"a glyph taller than 1,024 pixels", with_glyph_w({0, 0, 100, 8200, 128}), false},
    };
    // Finds the row by its label, so the text must match exactly. A misspelt label changes nothing
    // and leaves its row empty, which the loop at the end catches.
    const auto set = [&](const std::string& what, Bytes bytes) {
        for (Case& c : cases) {
            if (c.what == what) c.bytes = std::move(bytes);
        }
    };
    // Drops the table before the font is assembled, so the directory is built for the remaining
    // tables and the absence is the only defect.
    const auto without = [](const std::string& tag) {
        auto tables = ttf::tables(ttf::small_font());
        std::erase_if(tables, [&](const ttf::Table& t) { return t.tag == tag; });
        return ttf::sfnt(tables);
    };
    set("no maxp", without("maxp"));
    set("no cmap", without("cmap"));
    {
        auto tables = ttf::tables(ttf::small_font());
        // Relies on index 6 being the cmap. The braces copy its data into a temporary before the
        // vector grows, so the reference into the same vector is not left dangling. Both records
        // carry equal data, which leaves the duplicate tag as the reason for refusal.
        tables.push_back({"cmap", tables[6].data});
        set("two cmap records", ttf::sfnt(tables));
    }
    {
        // An extra table whose offset points back into the directory (its own last record).
        auto tables = with_extra_tables(1);
        Bytes bytes = ttf::sfnt(tables);
        // The offset field sits 8 bytes into a directory record. record_at(size) is the end of the
        // directory, so 4 less puts the 4-byte table wholly inside the last record.
        ttf::poke32(bytes, ttf::record_at(tables.size() - 1) + 8,
                    static_cast<std::uint32_t>(ttf::record_at(tables.size()) - 4));
        set("a table inside the directory", bytes);
        // Overwrites the same offset field, so the earlier fault is gone; the case above already
        // holds its own copy. A 4-byte table that starts 2 bytes before the end runs 2 bytes past
        // it.
        ttf::poke32(bytes, ttf::record_at(tables.size() - 1) + 8,
                    static_cast<std::uint32_t>(bytes.size() - 2));
        set("a table past the end", bytes);
    }
    {
        Bytes kern = ttf::kern(2);
        // With its last byte gone, the second subtable reaches past the end of the table.
        kern.pop_back();
        set("kern one byte short", with_kern(kern));
    }
    for (const Case& c : cases) {
        // Stops at a row that was not filled in. Without this, an empty font would be refused and
        // a case that expects refusal would pass without testing anything.
        ASSERT_FALSE(c.bytes.empty()) << c.what;
        EXPECT_EQ(static_cast<bool>(font_menu::parse_font(c.bytes)), c.passes) << c.what;
    }
}

// Id 16 wins over id 1 wherever it stands in the table; among records of one id the first usable
// one wins, whatever its platform. A record that is blank or cannot be decoded is passed over and
// the search goes on.
TEST(ParseFont, FamilyNameFromTheFirstUsableRecord) {
    using ttf::ascii;
    using ttf::utf16;
    struct Case {
        std::string what;
        std::vector<ttf::NameRecord> names;
        std::string name;  // empty: refused
    };
    // Names come out as UTF-8: U+00E9 becomes C3 A9, and the surrogate pair for U+1F600 becomes
    // the four bytes F0 9F 98 80. Tab and U+3000 count as blank, but blanks around real text are
    // kept. A lone surrogate rejects its whole record, not just the one character.
    const std::vector<Case> cases = {
        {"id 1", {{3, 1, 1, utf16(u"Fam")}}, "Fam"},
        {"id 16 before id 1", {{3, 1, 1, utf16(u"Fam")}, {3, 1, 16, utf16(u"Pref")}}, "Pref"},
        {"blank id 16", {{3, 1, 16, utf16(u" \t\u3000 ")}, {3, 1, 1, utf16(u"Fam")}}, "Fam"},
        {"kept untrimmed", {{3, 1, 1, utf16(u" Fam ")}}, " Fam "},
        {"platform 1 with 0x80", {{1, 0, 1, ascii("Bad\x80")}, {3, 1, 1, utf16(u"Good")}}, "Good"},
        {"platform 1 ASCII", {{1, 0, 1, ascii("Mac")}}, "Mac"},
        {"table order, not platform", {{1, 0, 1, ascii("Mac")}, {3, 1, 1, utf16(u"Win")}}, "Mac"},
        {"platform 0", {{0, 3, 1, utf16(u"Uni\u00e9")}}, "Uni\xc3\xa9"},
        {"a surrogate pair", {{3, 1, 1, utf16(u"A\U0001F600")}}, "A\xf0\x9f\x98\x80"},
        {"an unpaired surrogate", {{3, 1, 1, utf16(u"A\xd800")}, {3, 1, 1, utf16(u"B")}}, "B"},
        {"odd length", {{3, 1, 1, Bytes{0, 'A', 0}}, {3, 1, 1, utf16(u"B")}}, "B"},
        {"platform 2", {{2, 0, 1, ascii("Iso")}, {3, 1, 1, utf16(u"B")}}, "B"},
    };
    for (const Case& c : cases) {
        ttf::Plan plan = ttf::small_font();
        plan.names = c.names;
        const auto font = font_menu::parse_font(ttf::build(plan));
        ASSERT_TRUE(font) << c.what;
        EXPECT_EQ(font->name(), c.name) << c.what;
    }
}

TEST(ParseFont, ANameRecordPastTheTableEndsTheSearch) {
    ttf::Plan plan = ttf::small_font();
    // The order matters: the platform 1 record stands before the platform 3 one, so a search that
    // went on past the broken record would answer "Mac", while FreeType's choice is "Win". The two
    // outcomes can be told apart.
    plan.names = {{3, 1, 16, ttf::utf16(u"Pref")},
                  {1, 0, 1, ttf::ascii("Mac")},
                  {3, 1, 1, ttf::utf16(u"Win")}};
    EXPECT_EQ(font_menu::parse_font(ttf::build(plan))->name(), "Pref");
    // The id 16 text now reaches past the table: the search ends before the platform 1 record
    // and FreeType's own choice, which prefers the platform 3 record, stands in.
    auto tables = ttf::tables(plan);
    // Guards the fixed index before bytes are poked, since the same change in another table would
    // test something else.
    ASSERT_EQ(tables[7].tag, "name");
    // Skips the 6-byte table header and goes 8 bytes into the first record, to its length field.
    // The three texts take 8 + 3 + 6 = 17 bytes, so a length of 200 runs well past the table.
    ttf::poke16(tables[7].data, 6 + 8, 200);
    const auto font = font_menu::parse_font(ttf::sfnt(tables));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->name(), "Win");

    plan.names.clear();  // no name table, and so no name from FreeType either
    EXPECT_FALSE(font_menu::parse_font(ttf::build(plan)));
}

TEST(ParseFont, BoldFromFsSelection) {
    // Bold is bit 5 of fsSelection, 0x0020. The value 0x0040 is the regular bit and must not
    // count; 0x0021 adds the italic bit, which must not get in the way. A font without the field
    // is not bold.
    const std::vector<std::pair<std::optional<std::uint16_t>, bool>> cases = {
        {std::nullopt, false}, {0x0040, false}, {0x0020, true}, {0x0021, true}};
    for (const auto& [fs_selection, bold] : cases) {
        ttf::Plan plan = ttf::small_font();
        plan.fs_selection = fs_selection;
        const auto font = font_menu::parse_font(ttf::build(plan));
        ASSERT_TRUE(font);
        EXPECT_EQ(font->bold(), bold) << (fs_selection ? *fs_selection : -1);
    }
}

TEST(RasterizeGlyph, PlacesTheBitmapOnTheBaseline) {
    ttf::Plan plan = ttf::small_font();
    plan.glyphs.push_back({10, -64, 120, 120, 128});  // a 'p' that reaches below the baseline
    // The added glyph has index 4. The segments are listed in ascending order, H, p, x, because
    // parse_font refuses them otherwise.
    plan.cmap = {sub(ttf::cmap_format4(
        {{'H', 'H', ttf::kGlyphH}, {'p', 'p', 4}, {'x', 'x', ttf::kGlyphX}, {0xFFFF, 0xFFFF, 0}}))};
    // The built bytes are a temporary that ends with this statement, yet glyphs are drawn from the
    // font below, so the font has to keep its own hold on the data.
    const auto font = font_menu::parse_font(ttf::build(plan));
    ASSERT_TRUE(font);
    // 256 units to the em at 32 pixels: 8 units a pixel. H spans x 1.25..18.75, y 0..22.5.
    const auto h = font_menu::rasterize_glyph(*font, 'H', 32);
    ASSERT_TRUE(h);
    // The box is widened to whole pixels: x 1.25..18.75 becomes 1..19, which is 18 wide, and y
    // 0..22.5 becomes 0..23. The advance is not rounded to fit the box; it is 20 pixels.
    EXPECT_EQ(h->metrics, (app::GlyphMetrics{1, 0, 18, 23, 20.0f}));
    // Rows run from the top down, so row 0 holds the upper edge of the glyph and not the baseline.
    const auto at = [&](std::uint32_t row, std::uint32_t col) {
        return h->bitmap[row * h->metrics.width + col];
    };
    EXPECT_EQ(at(10, 9), 255);                    // inside
    // Coverage scales to 255: the left column is filled from 1.25 to 2, and 0.75 x 255 is about
    // 191. The margin of 3 allows for rounding in the rasterizer.
    EXPECT_NEAR(at(10, 0), 191, 3);               // three quarters of the left column
    EXPECT_NEAR(at(0, 9), 128, 3);                // half of the top row
    EXPECT_EQ(font->metrics('p', 32)->ymin, -8);  // a descender counts below the baseline
    // The glyph runs from -64 to 120 units, so from -8 to 15 pixels, 23 in all.
    EXPECT_EQ(font->metrics('p', 32)->height, 23u);
    // At 64 pixels a pixel is 4 units, so a height of 30 pixels stands for 120 units.
    EXPECT_EQ(font->metrics('x', 64)->height, 30u);

    // Sizes that are zero, negative, NaN or infinite give an empty result from both calls, so
    // callers must check the optional before using it.
    for (float px : {0.0f, -4.0f, NAN, INFINITY}) {
        EXPECT_FALSE(font_menu::rasterize_glyph(*font, 'H', px)) << px;
        EXPECT_FALSE(font->metrics('H', px)) << px;
    }
}

// Draws the same glyphs first on one thread and then on four at once, and compares them. A size
// set by one thread and picked up by another would show as a wrong bitmap or box.
TEST(RasterizeGlyph, FourThreadsShareOneFace) {
    const auto font = font_menu::parse_font(face_bytes(1));
    ASSERT_TRUE(font);
    const std::vector<float> sizes = {12.0f, 17.5f, 32.0f};
    const auto render_all = [&](std::size_t k) {
        std::vector<std::optional<app::RenderedGlyph>> glyphs;
        for (char32_t ch = 32; ch < 127; ++ch) {
            glyphs.push_back(font_menu::rasterize_glyph(*font, ch, sizes[k]));
        }
        return glyphs;
    };
    std::vector<std::vector<std::optional<app::RenderedGlyph>>> expected;
    // The reference glyphs are finished before any thread starts; from then on the threads only
    // read them.
    for (std::size_t k = 0; k < sizes.size(); ++k) expected.push_back(render_all(k));
    // One counter per thread: each writes its own element, so counting needs no lock.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        // The index t is captured by value because the loop changes it while the threads run. The
        // rest is captured by reference, which holds because the threads are joined before those
        // locals go away.
        threads.emplace_back([&, t] {
            // Each thread walks the sizes in its own order, so the face's size keeps changing.
            for (std::size_t s = 0; s < 3 * sizes.size(); ++s) {
                // Thread 0 takes the sizes as 0, 1, 2 and thread 1 as 1, 2, 0. Each goes round
                // three times, so differing sizes are likely to be in use at the same moment.
                const std::size_t k = (s + t) % sizes.size();
                const auto glyphs = render_all(k);
                for (std::size_t i = 0; i < glyphs.size(); ++i) {
                    const auto& want = expected[k][i];
                    // Both optionals are tested before they are dereferenced. A glyph missing on
                    // both sides also counts as a mismatch, so a font that draws nothing cannot
                    // pass.
                    if (!glyphs[i] || !want || glyphs[i]->bitmap != want->bitmap ||
                        glyphs[i]->metrics != want->metrics) {
                        ++mismatches[t];
                    }
                }
            }
        });
    }
    // The counters may be read only after the joins, which make the threads' writes visible here.
    for (auto& th : threads) th.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

// Moves the time forward from the file's own stamp and not from the clock, so the change does not
// depend on how fast the test runs. A whole second also shows on file systems with coarse times.
// The size stays the same.
void touch(const fs::path& path) {
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(1));
}

// Failures are cached like successes: two loads each of the missing and the bad file give one
// message each. Touching the bad file changes its stamp, so it is tried and reported once more,
// which makes three messages in that order.
TEST(LoadFontFile, CachesByPathAndStampAndReportsOncePerStamp) {
    ttf::on_fresh_thread([] {
        kit::TempDir dir;
        const fs::path good = dir / "good.ttf";
        const fs::path bad = dir / "bad.ttf";
        const fs::path missing = dir / "missing.ttf";
        ttf::write(good, ttf::build(ttf::small_font()));
        kit::write_file(bad, "not a font");

        testing::internal::CaptureStderr();
        const auto first = font_menu::load_font_file(good, font_menu::file_stamp(good));
        const auto again = font_menu::load_font_file(good, font_menu::file_stamp(good));
        for (int i = 0; i < 2; ++i) {
            EXPECT_FALSE(font_menu::load_font_file(missing, font_menu::file_stamp(missing)));
            EXPECT_FALSE(font_menu::load_font_file(bad, font_menu::file_stamp(bad)));
        }
        touch(bad);
        EXPECT_FALSE(font_menu::load_font_file(bad, font_menu::file_stamp(bad)));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  ttf::font_skipped(missing) + ttf::font_skipped(bad) + ttf::font_skipped(bad));
        ASSERT_TRUE(first);
        // The second load under the same stamp returns the very same object, not an equal one
        // parsed again.
        EXPECT_EQ(first.get(), again.get());
        EXPECT_EQ(first->name(), "Kit Sans");

        // A remembered file that shows no stamp now is not read.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(font_menu::load_font_file(good, std::nullopt));
        // Going from a stamp to none counts as a change, so the failure is reported although this
        // path loaded before.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ttf::font_skipped(good));
    });
}

TEST(LoadFontFile, RefusesByStampSizeAndWithoutARegularFile) {
    ttf::on_fresh_thread([] {
        kit::TempDir dir;
        const fs::path good = dir / "good.ttf";
        ttf::write(good, ttf::build(ttf::small_font()));
        fs::create_directory(dir / "folder.ttf");
        fs::create_symlink(good, dir / "link.ttf");
        EXPECT_FALSE(font_menu::file_stamp(dir / "folder.ttf"));
        // The link points to a good font and still gets no stamp: links are not followed.
        EXPECT_FALSE(font_menu::file_stamp(dir / "link.ttf"));
        const auto stamp = font_menu::file_stamp(good);
        ASSERT_TRUE(stamp);
        EXPECT_EQ(stamp->size, fs::file_size(good));

        testing::internal::CaptureStderr();
        // The stamp decides: a size over the limit is refused without reading the file.
        auto huge = *stamp;
        // The real file is small; only the stamp claims to be too large, so a refusal here can
        // come from nothing but the stamp.
        huge.size = font_menu::kMaxFontFileBytes + 1;
        EXPECT_FALSE(font_menu::load_font_file(good, huge));
        auto limit = *stamp;
        limit.size = font_menu::kMaxFontFileBytes;
        // This stamp differs from the refused one, so the path is tried anew. The load succeeds
        // although the claimed size is not that of the file, so the size in the stamp serves as a
        // limit and is not compared with what was read.
        EXPECT_TRUE(font_menu::load_font_file(good, limit));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ttf::font_skipped(good));
    });
}

TEST(LoadFontFile, EmptiesTheCacheBeforeThe65thEntry) {
    ttf::on_fresh_thread([] {
        kit::TempDir dir;
        const fs::path first = dir / "first.ttf";
        ttf::write(first, ttf::build(ttf::small_font()));
        const auto stamp = font_menu::file_stamp(first);
        ASSERT_TRUE(font_menu::load_font_file(first, stamp));
        testing::internal::CaptureStderr();
        // Adds 63 entries to the one for the first font. Names without a file take up a place too,
        // and each is reported once.
        for (int i = 1; i < 64; ++i) {
            font_menu::load_font_file(dir / ("m" + std::to_string(i)), std::nullopt);
        }
        // 64 entries: the first is still remembered, so new bytes under its stamp go unread.
        const auto written = fs::last_write_time(first);
        // Same length as before, and the time is put back next, so the stamp cannot reveal that
        // the content is no longer a font.
        kit::write_file(first, std::string(stamp->size, 'x'));
        fs::last_write_time(first, written);
        // If the stamp had changed, the next load would read the new bytes and fail for a reason
        // unrelated to the size of the cache.
        ASSERT_EQ(font_menu::file_stamp(first), stamp);
        EXPECT_TRUE(font_menu::load_font_file(first, stamp));
        EXPECT_FALSE(font_menu::load_font_file(dir / "m2", std::nullopt));  // remembered, silent
        // Replacing an entry whose stamp changed, with 64 held, empties the cache first.
        font_menu::load_font_file(dir / "m1", font_menu::FileStamp{1, 1});
        // The stamp is the same as in the load that succeeded above, but the entry is gone, so the
        // file is read and its new bytes are refused.
        EXPECT_FALSE(font_menu::load_font_file(first, stamp));
        EXPECT_FALSE(font_menu::load_font_file(dir / "m2", std::nullopt));
        // Expects 66 messages: m1 to m63 from filling the cache, then m1 under its new stamp, the
        // first font, and m2, which is reported again because its remembered failure was dropped
        // too.
        std::string want;
        for (int i = 1; i < 64; ++i) want += ttf::font_skipped(dir / ("m" + std::to_string(i)));
        want += ttf::font_skipped(dir / "m1") + ttf::font_skipped(first) +
                ttf::font_skipped(dir / "m2");
        EXPECT_EQ(testing::internal::GetCapturedStderr(), want);
    });
}

}  // namespace
