#include "app/panels/minimap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "app/panels/viewport.h"
#include "engine/core/heap.h"

namespace app::minimap {

namespace {

using ks1::scene::Scene;
using window::PointerButton;
using window::PointerKind;

constexpr std::size_t kMaxDots = 32;

std::int16_t word_at(std::span<const std::uint8_t> r, std::size_t at) {
    return static_cast<std::int16_t>(r[at] | (r[at + 1] << 8));
}

void put(panels::PanelCanvas& canvas, std::int64_t x, std::int64_t y, std::uint8_t colour) {
    if (canvas.contains(x, y))
        canvas.pixels[static_cast<std::size_t>(y) * canvas.width + static_cast<std::size_t>(x)] =
            colour;
}

// A 3 x 3 dot at the middle of the half-cell position (row, col), when it lies in the map.
void dot(panels::PanelCanvas& canvas, const Scene& scene, const Placement& p, std::int16_t row,
         std::int16_t col, std::uint8_t colour) {
    const double r = row / 2.0 + 0.5, c = col / 2.0 + 0.5;
    if (r < 0 || c < 0 || r >= scene.map->rows || c >= scene.map->cols) return;
    const auto x = static_cast<std::int64_t>(std::floor(c * p.s + p.mx));
    const auto y = static_cast<std::int64_t>(std::floor(r * p.s + p.my));
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) put(canvas, x + dx, y + dy, colour);
}

std::int64_t edge(double v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::floor(std::clamp(v, -1e9, 1e9)));
}

// A picture's pixels as `pic_pixel` reads them, kept to tell whether a sheet changed.
struct SheetPixels {
    bool present = false;
    std::uint16_t width = 0, height = 0;
    engine::Bytes data;

    bool same(const engine::bin::Pic* sheet) const {
        if (!sheet) return !present;
        return present && width == sheet->width && height == sheet->height &&
               std::ranges::equal(data, sheet->data);
    }
    static SheetPixels of(const engine::bin::Pic* sheet) {
        if (!sheet) return {};
        return {true, sheet->width, sheet->height, sheet->data};
    }
};

// The tiles of the last minimap drawn on this thread. The window draws it every frame over
// the same map (a scene shares its map while the level stays), so the pass runs again only
// when the map, the canvas size or a sheet's pixels change. The map is held, and immutable,
// so its address cannot come back for another map; the sheets are compared by content.
struct DrawnTiles {
    std::shared_ptr<const ks1::scene::SceneMap> map;
    std::uint32_t width = 0, height = 0;
    SheetPixels sheet_x, sheet_obj;
    engine::heap::KeptBytes pixels;  // the canvas after the tiles
};

DrawnTiles& drawn_tiles() {
    thread_local DrawnTiles drawn;
    return drawn;
}

// Each cell's tile colour on the canvas (filled with 8 before), through the kept tiles when
// nothing they depend on changed.
void draw_tiles(const assets::PanelAssets& assets, const Scene& scene, const Placement& p,
                panels::PanelCanvas& canvas) {
    const ks1::scene::SceneMap& map = *scene.map;
    const std::uint32_t W = canvas.width, H = canvas.height;
    const engine::bin::Pic* sheet_x =
        map.floor < assets.x_dat.size() ? &assets.x_dat[map.floor] : nullptr;
    const engine::bin::Pic* sheet_obj = assets.obj_dat.size() > 4 ? &assets.obj_dat[4] : nullptr;
    DrawnTiles& kept = drawn_tiles();
    if (kept.map == scene.map && kept.width == W && kept.height == H &&
        kept.sheet_x.same(sheet_x) && kept.sheet_obj.same(sheet_obj) &&
        kept.pixels.size() == canvas.pixels.size()) {
        kept.pixels.give(canvas.pixels);
        return;
    }
    // A cell shows the middle pixel of its tile's 16 x 16 frame in the sheet its flags pick,
    // looked up once a draw for each tile of each sheet: -2 not yet, -1 nothing to show.
    std::array<std::int16_t, 512> shown;
    shown.fill(-2);
    const auto colour_of = [&](std::uint8_t flags, std::uint8_t t) {
        std::int16_t& c = shown[(flags & 1) * 256 + t];
        if (c == -2) {
            const engine::bin::Pic* sheet = (flags & 1) ? sheet_x : sheet_obj;
            const auto v = sheet ? panels::pic_pixel(*sheet, (t % 20) * 16 + 8, (t / 20) * 16 + 8)
                                 : std::nullopt;
            c = v ? std::int16_t{*v} : std::int16_t{-1};
        }
        return c;
    };
    // Each canvas column's map column, -1 off the map; the same for every row.
    std::vector<std::int32_t> column(W, -1);
    for (std::uint32_t x = 0; x < W; ++x) {
        if (x < p.mx || x >= map.cols * p.s + p.mx) continue;
        column[x] = static_cast<std::int32_t>(std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::floor((x - p.mx) / p.s)), 0, map.cols - 1));
    }
    for (std::uint32_t y = 0; y < H; ++y) {
        if (y < p.my || y >= map.rows * p.s + p.my) continue;
        const auto r = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::floor((y - p.my) / p.s)), 0, map.rows - 1);
        // Rows and columns are clamped into the map, so a cell is missing only past the cells
        // kept (as `map_cell` reads them). The loop reads through locals: a store of a pixel
        // byte could alias any member, which the compiler would then load again each pixel.
        const std::size_t row_at = static_cast<std::size_t>(r) * map.cols;
        const std::uint8_t* const cells = map.cells.data();
        const std::size_t cell_bytes = map.cells.size();
        const std::int32_t* const columns = column.data();
        std::uint8_t* const out = canvas.pixels.data() + std::size_t{y} * W;
        for (std::uint32_t x = 0; x < W; ++x) {
            if (columns[x] < 0) continue;
            const std::size_t at = (row_at + static_cast<std::size_t>(columns[x])) * 3;
            if (at + 3 > cell_bytes) continue;
            const std::uint8_t flags = cells[at], t = cells[at + 1];
            std::int16_t c = shown[(flags & 1) * 256 + t];
            if (c == -2) c = colour_of(flags, t);
            if (c >= 0) out[x] = static_cast<std::uint8_t>(c);
        }
    }
    kept.map = scene.map;
    kept.width = W;
    kept.height = H;
    kept.sheet_x = SheetPixels::of(sheet_x);
    kept.sheet_obj = SheetPixels::of(sheet_obj);
    kept.pixels.keep(canvas.pixels);
}

}  // namespace

Placement placement(const Scene& scene, std::uint32_t w, std::uint32_t h) {
    const auto rows = static_cast<float>(scene.map->rows);
    const auto cols = static_cast<float>(scene.map->cols);
    float s = std::min(static_cast<float>(w) / cols, static_cast<float>(h) / rows);
    if (std::isnan(s)) s = static_cast<float>(h) / rows;
    return {s, (static_cast<float>(w) - cols * s) / 2, (static_cast<float>(h) - rows * s) / 2};
}

void draw(const assets::PanelAssets& assets, const Scene& scene, const panels::GameView& view,
          panels::PanelCanvas& canvas) {
    std::ranges::fill(canvas.pixels, 8);
    const ks1::scene::SceneMap& map = *scene.map;
    const std::uint32_t W = canvas.width, H = canvas.height;
    if (map.rows == 0 || map.cols == 0 || W == 0 || H == 0) return;
    const Placement p = placement(scene, W, H);
    draw_tiles(assets, scene, p, canvas);
    for (std::size_t i = 0; i < std::min(scene.npcs.size(), kMaxDots); ++i) {
        const ks1::scene::NpcRecord& npc = scene.npcs[i];
        const std::int16_t r = word_at(npc, 32), c = word_at(npc, 34);
        if (r == 0 && c == 0) continue;
        const std::uint8_t side = npc[13] & 3;
        dot(canvas, scene, p, r, c, side == 0 ? 12 : side == 1 ? 9 : 7);
    }
    const std::uint8_t alive = scene.party.empty() ? 0 : scene.party[0];
    for (std::uint8_t k = 0; k < 5; ++k) {
        const ks1::scene::WalkerRecord& w = scene.walkers[k];
        if (!(alive >> k & 1) && w[0] == 0) continue;
        const auto colour = static_cast<std::uint8_t>(k + 1);
        if (!scene.broken)
            dot(canvas, scene, p, static_cast<std::int16_t>(scene.row),
                static_cast<std::int16_t>(scene.col), colour);
        else if (w[0] != 0)
            dot(canvas, scene, p, word_at(w, 8), word_at(w, 10), colour);
    }
    std::pair<std::uint32_t, std::uint32_t> size{192, 112};
    if (!view.fixed_view && view.viewport_size) size = *view.viewport_size;
    const viewport::Camera cam = viewport::camera(scene, view, size.first, size.second);
    const std::int64_t left = edge(cam.left / 16 * p.s + p.mx);
    const std::int64_t top = edge(cam.top / 16 * p.s + p.my);
    const std::int64_t right = edge((size.first / cam.scale + cam.left) / 16 * p.s + p.mx);
    const std::int64_t bottom = edge((size.second / cam.scale + cam.top) / 16 * p.s + p.my);
    for (std::int64_t x = std::max<std::int64_t>(left, 0);
         x <= std::min<std::int64_t>(right, std::int64_t{W} - 1); ++x)
        put(canvas, x, top, 15), put(canvas, x, bottom, 15);
    for (std::int64_t y = std::max<std::int64_t>(top, 0);
         y <= std::min<std::int64_t>(bottom, std::int64_t{H} - 1); ++y)
        put(canvas, left, y, 15), put(canvas, right, y, 15);
}

window::UiCommands pointer(const Scene& scene, panels::GameView& view,
                           const window::PointerEvent& event, std::int32_t x, std::int32_t y) {
    const ks1::scene::SceneMap& map = *scene.map;
    const auto [W, H] = view.routed_size;
    if (map.rows == 0 || map.cols == 0 || W == 0 || H == 0) return {};
    const Placement p = placement(scene, W, H);
    const bool inside =
        x >= p.mx && x < map.cols * p.s + p.mx && y >= p.my && y < map.rows * p.s + p.my;
    const bool dragging = view.press.button == 0;
    if (!dragging && !inside) return {};
    const auto axis = [&](double v, std::int32_t n) {
        const double cell = std::isfinite(v) ? std::floor(v) : 0.0;
        return static_cast<std::int16_t>(
            std::clamp(std::clamp(cell, 0.0, double(n - 1)), -32768.0, 32767.0));
    };
    const std::int16_t row = axis((y - p.my) / p.s, map.rows);
    const std::int16_t col = axis((x - p.mx) / p.s, map.cols);
    const bool primary = event.button == PointerButton::Left;
    const window::UiCommands jump{window::ui::CameraTarget{}, window::ui::SetAnchor{row, col}};
    switch (event.kind) {
        case PointerKind::Move:
            if (dragging) return jump;
            return {window::ui::Hover{},
                    window::ui::Tooltip{std::string("Area map: the frame is your view")}};
        case PointerKind::Down:
        case PointerKind::Up:
            if (primary) return jump;
            return {};
        case PointerKind::Key:
            return {window::ui::Input{engine::input::Key{event.key}}};
        default:
            return {};
    }
}

}  // namespace app::minimap
