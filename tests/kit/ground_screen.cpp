/*
 * Makes patterned picture sheets, layout files and a small map for the ground screens, and
 * computes the pixels a test should find. ground_art() builds the sheets and puts the font tables
 * in the data image; GroundArt::install() turns the same sheets into files. ViewMap::write()
 * stores the map in the image, while expect() paints from the map's own fields and the sheets, so
 * the map must not change between the two calls.
 */
#include "tests/kit/ground_screen.h"

#include "tests/kit/screen.h"

namespace kit {

namespace {

constexpr std::uint16_t kDataSegment = 0x3062;

}  // namespace

Bytes layout_file(unsigned items, std::span<const LayoutArea> areas) {
    engine::ly::Drawings drawings;
    for (unsigned i = 0; i < items; ++i) {
        engine::ly::Drawing d;
        // Both corners are inclusive, hence the - 1: top 0 with 8 rows ends at row 7. The item's
        // pixel comes after the areas so that none of them paints over it.
        for (const LayoutArea& a : areas)
            if (a.item == i)
                d.push_back({a.top, a.left, static_cast<std::int16_t>(a.top + a.rows - 1),
                             static_cast<std::int16_t>(a.left + a.width - 1), 2, a.colour});
        d.push_back({1, 1, 0, 0, 4, layout_item_colour(i)});
        drawings.push_back(std::move(d));
    }
    return build_ly(drawings);
}

Sheet pattern_sheet(std::uint16_t rows, std::uint16_t width_bytes, unsigned seed) {
    Sheet s{rows, width_bytes, {}};
    s.pixels.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(s.width()));
    // Three colour steps a pixel add up to 48 over a 16-pixel tile, which is 0 modulo 16, so
    // without the (x >> 4) term the tiles side by side would look alike. Seeds 16 apart give the
    // same pattern.
    for (int r = 0; r < rows; ++r)
        for (int x = 0; x < s.width(); ++x)
            s.pixels[static_cast<std::size_t>(r * s.width() + x)] =
                static_cast<std::uint8_t>((r * 7 + x * 3 + (x >> 4) * 5 + seed * 11) % 16);
    return s;
}

Bytes pic_file(const Sheet& sheet) {
    PicFile pic;
    pic.height = sheet.rows;
    pic.width = sheet.width_bytes;
    pic.data = pack_nibbles(sheet.pixels);
    return build_pic(pic);
}

Bytes sheet_container(const std::vector<Sheet>& sheets) {
    std::vector<Bytes> entries;
    for (const Sheet& s : sheets) entries.push_back(pic_file(s));
    return build_container(entries);
}

void expect_window(engine::fb::Framebuffer& want, unsigned page, const Sheet& sheet, int row, int x,
                   int source_row, int source_x, int rows, int columns, bool transparent,
                   std::uint8_t key) {
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            const int r = row + i, c = x + j, sr = source_row + i, sc = source_x + j;
            if (r < 0 || r > 199 || c < 0 || c > 319) continue;
            if (sr < 0 || sr >= sheet.rows || sc < 0 || sc >= sheet.width()) continue;
            const std::uint8_t colour = sheet.at(sr, sc);
            if (transparent && colour == key) continue;
            poke_pixel(want, page, r, c, colour);
        }
    }
}

Bytes ground_font(DsImage& ds, const FontPlan& plan) {
    const FontFiles files = build_font(plan, 8);
    ds.bytes(0x5128, plan.advance);
    ds.bytes(0x5637, plan.classes);
    return files.ly;
}

std::uint8_t layout_item_colour(unsigned item) {
    if (item == 49) return 16;
    // The result is 2 to 14, which keeps clear of colour 1, see-through in overlays and sprites.
    // Items 13 apart share a colour: 2 and 15 both get 4.
    return static_cast<std::uint8_t>(2 + item % 13);
}

void GroundArt::install(FakeFiles& files) const {
    files.put("OBJ.DAT", sheet_container(obj));
    files.put("X.DAT", sheet_container(x));
    files.put("C.DAT", sheet_container(c));
    files.put("FONT.LY", font_ly);
    files.put("GROUND.LY", layout_file(60));
    files.put("TOP.LY", layout_file(40));
    files.put("LED.LY", layout_file(13));
}

GroundArt ground_art(DsImage& ds) {
    GroundArt art;
    // The order matters because expect() picks sheets by index: obj[3] is the overlay of flag
    // 0x80, obj[4] the tiles of cells with a clear terrain flag.
    art.obj = {pattern_sheet(30, 36, 1), pattern_sheet(30, 36, 2), pattern_sheet(16, 4, 3),
               pattern_sheet(16, 2, 4), pattern_sheet(32, 40, 5)};
    for (unsigned i = 0; i < 4; ++i) art.x.push_back(pattern_sheet(32, 40, 10 + i));
    // 384 pixels make three blocks of eight 16-pixel facings, one block for each animation value
    // from -1 to 1.
    for (unsigned i = 0; i < 6; ++i) art.c.push_back(pattern_sheet(16, 48, 20 + i));
    art.font_ly = ground_font(ds);
    return art;
}

void put_item(DsImage& ds, std::uint16_t table, unsigned n, const ItemDef& item) {
    ds.far_ptr(0x6D6D, table, kDataSegment);
    ds.bytes(static_cast<std::uint16_t>(table + ItemDef::kBytes * n), item.bytes());
}

ViewMap::ViewMap() {
    cells.assign(static_cast<std::size_t>(cols) * rows, {0, 0, 0});
    objects.resize(1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            cell(r, c) = {static_cast<std::uint8_t>((r + c) % 2),
                          static_cast<std::uint8_t>((r * 7 + c * 3) % 40), 0};
}

void ViewMap::put_npc(const Npc& npc) {
    npcs.push_back(npc);
    // Half-cells are halved to find the cell: x 5, y 8 mark cell (2, 4). The number is OR-ed into
    // six bits, so a cell takes one NPC and the map at most 63.
    cell(npc.x >> 1, npc.y >> 1)[2] |= static_cast<std::uint8_t>(npcs.size());
}

void ViewMap::write(DsImage& ds) const {
    // The map must end before kObjectsAt, 0x1000 bytes on, or the objects overwrite it; the
    // default 30 x 12 cells take 1080 bytes.
    std::size_t at = kMapAt;
    for (const auto& c : cells) {
        ds.bytes(static_cast<std::uint16_t>(at), c);
        at += 3;
    }
    ds.far_ptr(0x00BC, kMapAt, kDataSegment).word(0x6D2B, cols);
    ds.byte(0x5C3A, static_cast<std::uint8_t>(rows / 12));
    for (std::size_t n = 0; n < objects.size(); ++n) {
        const auto base = static_cast<std::uint16_t>(kObjectsAt + 9 * n);
        ds.byte(static_cast<std::uint16_t>(base + 2), objects[n].next);
        ds.byte(static_cast<std::uint16_t>(base + 3), objects[n].item);
    }
    ds.far_ptr(0x6B6E, kObjectsAt, kDataSegment);
    for (std::size_t i = 0; i < npcs.size(); ++i) {
        // NPC numbers start at 1, which puts the first record at 0x6422. The slot before it is
        // skipped, and the view's top word at 0x6415 lies inside that slot.
        const auto base = static_cast<std::uint16_t>(0x63F4 + 46 * (i + 1));
        ds.byte(static_cast<std::uint16_t>(base + 8), npcs[i].move);
        ds.word(static_cast<std::uint16_t>(base + 32), static_cast<std::uint16_t>(npcs[i].x));
        ds.word(static_cast<std::uint16_t>(base + 34), static_cast<std::uint16_t>(npcs[i].y));
        ds.byte(static_cast<std::uint16_t>(base + 36), npcs[i].facing);
        ds.byte(static_cast<std::uint16_t>(base + 40),
                static_cast<std::uint8_t>(npcs[i].animation));
    }
    ds.word(0x6415, static_cast<std::uint16_t>(top)).word(0x6266, static_cast<std::uint16_t>(left));
    ds.byte(0x6FB3, tileset_letter).byte(0x6FB4, tileset_digit);
}

void ViewMap::expect(engine::fb::Framebuffer& want, unsigned page, const GroundArt& art,
                     std::uint8_t sheet_of_kind, bool npcs_too) const {
    const std::uint8_t letter = tileset_letter >= 'A' && tileset_letter <= 'Z'
                                    ? static_cast<std::uint8_t>(tileset_letter + 32)
                                    : tileset_letter;
    // Letter i takes sheet 3 whatever the digit; otherwise digits '1' to '4' take sheets 0 to 3,
    // so T2 takes x[1].
    const Sheet& tiles_x =
        art.x[letter == 'i' ? 3 : static_cast<std::uint8_t>(tileset_digit - '1')];
    const int top_px = top * 8, left_px = left * 8;
    // Terrain and overlays, pixel by pixel from the map position under each view pixel.
    for (int r = 54; r <= 165; ++r) {
        for (int x = 0; x <= 191; ++x) {
            const int py = top_px + r - 54, px = left_px + x;
            // Nothing is clipped to the map here, so the view must fit inside it: with 30 x 12
            // cells, top may run from 0 to 10 and left from 0 to 36.
            const auto& c = cells[static_cast<std::size_t>((py / 16) * cols + px / 16)];
            const int iy = py % 16, ix = px % 16;
            const Sheet& tiles = (c[0] & 1) ? tiles_x : art.obj[4];
            poke_pixel(want, page, r, x, tiles.at(16 * (c[1] / 20) + iy, 16 * (c[1] % 20) + ix));
            if ((c[2] & 0x80) && art.obj[3].at(iy, ix) != 1)
                poke_pixel(want, page, r, x, art.obj[3].at(iy, ix));
            if ((c[2] & 0x40) && art.c[1].at(iy, ix) != 1)
                poke_pixel(want, page, r, x, art.c[1].at(iy, ix));
        }
    }
    // The cells the view shows, row by row.
    const int first_row = top_px / 16, last_row = (top_px + 111) / 16;
    const int first_col = left_px / 16, last_col = (left_px + 191) / 16;
    for (int cr = first_row; cr <= last_row; ++cr) {
        for (int cc = first_col; cc <= last_col; ++cc) {
            const auto& c = cells[static_cast<std::size_t>(cr * cols + cc)];
            const int sr = 54 + cr * 16 - top_px, sc = cc * 16 - left_px;
            // Objects show only in cells that lie wholly in the view; a byte 0 below 2 has no
            // first object.
            if (c[0] < 2 || sr < 54 || sr + 15 > 165 || sc < 0 || sc + 15 > 191) continue;
            std::vector<bool> seen(128, false);
            // The objects of a chain all paint the same pixel, so the last one's colour stays.
            // `seen` ends a chain that loops back.
            for (unsigned n = c[0] >> 1; n >= 1 && n <= 127 && !seen[n]; n = objects[n].next) {
                seen[n] = true;
                poke_pixel(want, page, sr + 1, sc + 1, layout_item_colour(objects[n].item));
            }
        }
    }
    if (!npcs_too) return;
    // NPC sprites over the whole view, in the same cell order, cut to the view window.
    for (int cr = first_row; cr <= last_row; ++cr) {
        for (int cc = first_col; cc <= last_col; ++cc) {
            // An NPC is found through its cell, so one whose cell is outside the view is left out
            // even where its sprite would reach in.
            const unsigned n = cells[static_cast<std::size_t>(cr * cols + cc)][2] & 0x3F;
            if (n == 0) continue;
            const Npc& npc = npcs[n - 1];
            const Sheet& sheet = npc.move < 2 ? art.c[npc.move] : art.c[4 + sheet_of_kind];
            // Facing 2 at animation 0 starts at pixel 8 * (16 + 4) = 160.
            const int sx = 8 * (16 * (npc.animation + 1) + 2 * (npc.facing % 8));
            for (int dy = 0; dy < 16; ++dy) {
                for (int dx = 0; dx < 16; ++dx) {
                    const int r = 54 + npc.x * 8 - top_px + dy, x = npc.y * 8 - left_px + dx;
                    if (r < 54 || r > 165 || x < 0 || x > 191) continue;
                    const std::uint8_t colour = sheet.at(dy, sx + dx);
                    if (colour != 1) poke_pixel(want, page, r, x, colour);
                }
            }
        }
    }
}

}  // namespace kit
