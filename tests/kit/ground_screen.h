#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/present/fb.h"
#include "tests/kit/bytes.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/ground.h"
#include "tests/kit/ground_map.h"
#include "tests/kit/pictures.h"

// Fixtures of the ground screens: the game font in a data image, picture sheets with their
// files, the layout files of the ground screen, a small map with its NPCs, and an independent
// model of the ground view that paints the expected pixels straight from the sheets.
namespace kit {

// A picture as one colour index a pixel: `rows` rows of `width_bytes` x 8 pixels.
struct Sheet {
    std::uint16_t rows = 0;
    std::uint16_t width_bytes = 0;
    Bytes pixels;
    int width() const { return width_bytes * 8; }
    std::uint8_t at(int row, int x) const {
        return pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width()) +
                      static_cast<std::size_t>(x)];
    }
};

// Every colour 0..15 in a pattern that differs by the seed.
Sheet pattern_sheet(std::uint16_t rows, std::uint16_t width_bytes, unsigned seed);
Bytes pic_file(const Sheet& sheet);
Bytes sheet_container(const std::vector<Sheet>& sheets);

// The expected result of drawing a window of a sheet at (row, x) on a page: rows 0..199 and
// x 0..319 only, inside the sheet only, pixels of `key` left out when transparent.
void expect_window(engine::fb::Framebuffer& want, unsigned page, const Sheet& sheet, int row, int x,
                   int source_row, int source_x, int rows, int columns, bool transparent,
                   std::uint8_t key);

// Puts the game font's width table (DS:5128) and flag table (DS:5637) into the image and
// returns FONT.LY. The flags mark no code lowered.
Bytes ground_font(DsImage& ds, const FontPlan& plan = FontPlan());

// The colour of the one pixel that item i of the fixture's layout files draws at (1, 1) of its
// origin (colour 16 keeps the pen's colour: item 49 of GROUND.LY, the walker marker).
std::uint8_t layout_item_colour(unsigned item);

// A layout item that paints the area it stands for, rows x width pixels from its origin in
// colour 0, before its pixel: the background a screen's routine draws before its texts.
struct LayoutArea {
    unsigned item = 0;
    std::int16_t rows = 0, width = 0;
    std::int16_t top = 0, left = 0;  // from the item's corner
    std::uint8_t colour = 0;
};
// A layout file of `items` items, each its one pixel, the `areas` painted first, in order.
Bytes layout_file(unsigned items, std::span<const LayoutArea> areas = {});

// The picture and layout files of the ground screen.
struct GroundArt {
    std::vector<Sheet> obj;  // OBJ.DAT 0..4: object sheets, panel picture, overlay, tiles
    std::vector<Sheet> x;    // X.DAT 0..3: tilesets
    std::vector<Sheet> c;    // C.DAT 0..5: party, vehicle and overlay, sprite sheets
    Bytes font_ly;
    void install(FakeFiles& files) const;
};
GroundArt ground_art(DsImage& ds);

// A map of the ground view with its objects and NPCs, written into a data image.
struct ViewMap {
    struct Npc {
        std::int16_t x = 0;  // row, half-cells
        std::int16_t y = 0;  // column, half-cells
        std::uint8_t move = 2;
        std::uint8_t facing = 0;
        std::int8_t animation = 0;
    };
    struct Object {
        std::uint8_t next = 0;
        std::uint8_t item = 0;
    };
    std::uint16_t cols = 30;
    std::uint16_t rows = 12;
    std::vector<std::array<std::uint8_t, 3>> cells;  // rows x cols, byte 2's NPC bits set by put
    std::vector<Object> objects;                     // object n at index n (0 unused)
    std::vector<Npc> npcs;                           // NPC n at index n - 1
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::uint8_t tileset_letter = 'T';  // DS:6FB3
    std::uint8_t tileset_digit = '2';   // DS:6FB4

    ViewMap();
    std::array<std::uint8_t, 3>& cell(int row, int col) {
        return cells[static_cast<std::size_t>(row * cols + col)];
    }
    // Adds NPC n = count + 1 and marks its cell.
    void put_npc(const Npc& npc);
    // Writes map, objects, NPCs, the view position and the tileset bytes.
    void write(DsImage& ds) const;
    // The view window as the ground view draws it from these sheets, and the NPC sprites over
    // it (unless `npcs_too` is clear), with the C.DAT sheet of each sprite kind taken as
    // 4 + `sheet_of_kind`.
    void expect(engine::fb::Framebuffer& want, unsigned page, const GroundArt& art,
                std::uint8_t sheet_of_kind, bool npcs_too = true) const;
};

// Definition n of an item table at `table` of the data image, the far pointer DS:6D6D set.
void put_item(DsImage& ds, std::uint16_t table, unsigned n, const ItemDef& item);

// Data-image cells of the map fixture.
inline constexpr std::uint16_t kMapAt = 0xA000;
inline constexpr std::uint16_t kObjectsAt = 0xB000;

}  // namespace kit
