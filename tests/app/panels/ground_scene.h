#pragma once

// Small ground scenes for the Viewport, Minimap and walking tests: a map of 3-byte cells, the
// party, walkers and NPCs at whole cells, and tile sheets whose tile t is all colour t % 15 + 1.

#include <cstdint>
#include <memory>
#include <vector>

#include "app/panels/assets.h"
#include "ks1/ui/scene.h"

namespace kit {

class GroundScene {
public:
    // A map of `rows` x `cols` cells, each (flags 1, tile 20, attribute 0): open terrain.
    GroundScene(std::uint16_t rows, std::uint16_t cols) : rows_(rows), cols_(cols) {
        cells_.resize(std::size_t{rows} * cols * 3);
        for (std::size_t i = 0; i < cells_.size(); i += 3) cells_[i] = 1, cells_[i + 1] = 20;
        scene_.event = 0xFF;
        scene_.party.assign(8, 0);
    }
    GroundScene& cell(std::int32_t r, std::int32_t c, std::uint8_t flags, std::uint8_t tile,
                      std::uint8_t attribute = 0) {
        const std::size_t at = (std::size_t(r) * cols_ + std::size_t(c)) * 3;
        cells_[at] = flags, cells_[at + 1] = tile, cells_[at + 2] = attribute;
        return *this;
    }
    // The grouped party at a whole cell.
    GroundScene& party(std::int16_t r, std::int16_t c, std::uint16_t facing = 0) {
        scene_.row = static_cast<std::uint16_t>(2 * r);
        scene_.col = static_cast<std::uint16_t>(2 * c);
        scene_.facing = facing;
        return *this;
    }
    // A present walker at a whole cell.
    GroundScene& walker(std::size_t slot, std::int16_t r, std::int16_t c) {
        auto& w = scene_.walkers[slot];
        w[0] = 1;
        put_word(w.data() + 8, static_cast<std::int16_t>(2 * r));
        put_word(w.data() + 10, static_cast<std::int16_t>(2 * c));
        return *this;
    }
    // NPC record n - 1 at a whole cell with its side bits; the map cell's attribute names it.
    GroundScene& npc(std::int16_t r, std::int16_t c, std::uint8_t side = 0) {
        ks1::scene::NpcRecord rec{};
        put_word(rec.data() + 32, static_cast<std::int16_t>(2 * r));
        put_word(rec.data() + 34, static_cast<std::int16_t>(2 * c));
        rec[13] = side;
        scene_.npcs.push_back(rec);
        if (r >= 0 && c >= 0 && r < rows_ && c < cols_) {
            const std::size_t at = (std::size_t(r) * cols_ + std::size_t(c)) * 3;
            cells_[at + 2] =
                static_cast<std::uint8_t>((cells_[at + 2] & 0xC0) | (scene_.npcs.size() & 0x3F));
        }
        return *this;
    }
    // The game's scroll position, in whole cells.
    GroundScene& scroll(std::int16_t top, std::int16_t left) {
        scene_.view_top = static_cast<std::uint16_t>(2 * top);
        scene_.view_left = static_cast<std::uint16_t>(2 * left);
        return *this;
    }
    ks1::scene::Scene& raw() { return scene_; }

    ks1::scene::Scene build(std::uint8_t letter = 'A', std::uint8_t tileset = 0) const {
        ks1::scene::Scene s = scene_;
        auto map = std::make_shared<ks1::scene::SceneMap>();
        map->cells = cells_;
        map->rows = rows_;
        map->cols = cols_;
        map->map_cols = cols_;
        map->floor = tileset;
        map->map_letter = letter;
        s.map = std::move(map);
        return s;
    }

private:
    static void put_word(std::uint8_t* at, std::int16_t v) {
        at[0] = static_cast<std::uint8_t>(v & 0xFF);
        at[1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    }
    std::uint16_t rows_, cols_;
    engine::Bytes cells_;
    ks1::scene::Scene scene_;
};

// A tile sheet of 20 x `tile_rows` tiles: tile t is all colour t % 15 + 1.
inline engine::bin::Pic tile_sheet(std::uint16_t tile_rows = 13) {
    engine::bin::Pic p;
    p.width = 40;  // 320 pixels
    p.height = static_cast<std::uint16_t>(16 * tile_rows);
    p.data.resize(std::size_t{320} * p.height / 2);
    for (std::uint32_t y = 0; y < p.height; ++y)
        for (std::uint32_t x = 0; x < 320; x += 2) {
            const std::uint32_t t = (y / 16) * 20 + x / 16;
            const auto v = static_cast<std::uint8_t>(t % 15 + 1);
            p.data[(std::size_t{y} * 320 + x) / 2] = static_cast<std::uint8_t>(v << 4 | v);
        }
    return p;
}

// Panel assets with one X.DAT sheet (tiles coloured as tile_sheet) and OBJ.DAT pictures 0..4,
// picture 4 a tile sheet too.
inline std::shared_ptr<app::assets::PanelAssets> ground_assets() {
    auto a = std::make_shared<app::assets::PanelAssets>();
    a->x_dat.push_back(tile_sheet());
    a->obj_dat.resize(4);
    a->obj_dat.push_back(tile_sheet());
    return a;
}

// The colour tile t shows.
constexpr std::uint8_t tile_colour(std::uint8_t t) {
    return static_cast<std::uint8_t>(t % 15 + 1);
}

}  // namespace kit
