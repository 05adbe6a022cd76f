/*
 * Shows the ground map and turns pointer and key events over it into commands. Two views share the
 * code: a free camera with anchor and zoom, and a fixed view that scales a 192 x 112 map window
 * into the panel. For the fixed view, scroll_origin keeps a follow record behind a lock, so
 * drawing, hit testing and the translation to game screen points agree on the same origin. An
 * event first becomes a map cell, then a hover target, and that target decides which command a
 * click gives and which cursor shows. Outside party combat, mouse releases and ordinary keys are
 * passed on as game input.
 */
#include "app/panels/viewport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>

#include "app/mouse/walk.h"
#include "app/panels/anchor.h"
#include "app/window/host.h"
#include "engine/core/panic.h"

namespace app::viewport {

// The count of exceptions in flight is kept so that the destructor can tell a failure inside the
// guard's life from one already under way when it was made.
FollowCell::Guard::Guard(FollowCell& cell) : cell_(cell), exceptions_(std::uncaught_exceptions()) {
    cell_.mutex_.lock();
    if (cell_.failed_) {
        // A destructor does not run for an object whose constructor did not finish, so the lock
        // has to be given back by hand before the panic.
        cell_.mutex_.unlock();
        engine::panic("viewport: the follow record was left by a failed holder");
    }
}

FollowCell::Guard::~Guard() {
    // More exceptions than at the start means the holder is being unwound and may have left the
    // record half written. The flag is set before unlocking, so the next holder is sure to see it.
    if (std::uncaught_exceptions() > exceptions_) cell_.failed_ = true;
    cell_.mutex_.unlock();
}

namespace {

using ks1::scene::Scene;
using ks1::scene::ScreenKind;
using window::PointerButton;
using window::PointerKind;
using window::UiCommands;

constexpr std::int32_t kWindowWidth = 192, kWindowHeight = 112;
constexpr std::int32_t kWindowTop = 54;  // the map window's row on the 1990 screen

// Low byte first and signed: 0x2C, 0x01 is 300 and 0xFF, 0xFF is -1.
std::int16_t word_at(const ks1::scene::WalkerRecord& r, std::size_t at) {
    return static_cast<std::int16_t>(r[at] | (r[at + 1] << 8));
}

// Rounds down for negative values as well: -3 / 2 gives -2, where integer division would give -1.
// ceil_div rounds the same value up to -1.
std::int32_t floor_div(std::int32_t v, std::int32_t d) {
    return static_cast<std::int32_t>(std::floor(static_cast<double>(v) / d));
}
std::int32_t ceil_div(std::int32_t v, std::int32_t d) {
    return static_cast<std::int32_t>(std::ceil(static_cast<double>(v) / d));
}

// None is kept apart from 0, so the follow record can tell a missing byte from a zero one.
std::optional<std::uint8_t> party_byte(const Scene& scene, std::size_t at) {
    if (at < scene.party.size()) return scene.party[at];
    return std::nullopt;
}

// The follow limits of one axis: (low, high) with the window `size` cells across.
std::pair<std::int32_t, std::int32_t> follow_limits(std::int32_t followed, std::int32_t cells,
                                                    std::int32_t size, std::int32_t start_below,
                                                    std::int32_t back) {
    // The followed position counts half cells, the limits whole cells. Row 40 on a 50-row map with
    // size 7 and back 4 gives low 20 - 4 = 16 and high 20 - 2 = 18, which keeps cell 20 in window
    // rows 2 to 4. A map smaller than the window has max 0 and does not scroll.
    const std::int32_t max = std::max(cells - size, 0);
    const std::int32_t lo =
        followed < start_below ? 0 : std::min(ceil_div(followed, 2) - back, max);
    const std::int32_t hi = std::clamp(floor_div(followed, 2) - 2, lo, std::max(lo, max));
    return {lo, hi};
}

std::int32_t clamp_origin(std::int32_t v, std::pair<std::int32_t, std::int32_t> limits) {
    return v < limits.first ? limits.first : std::min(v, limits.second);
}

// The game's scroll counts half cells of 8 pixels; the result is in map pixels, as scroll_origin's
// is.
std::pair<std::int32_t, std::int32_t> game_scroll(const Scene& scene) {
    return {8 * static_cast<std::int16_t>(scene.view_top),
            8 * static_cast<std::int16_t>(scene.view_left)};
}

std::optional<Cell> cell_of(double row, double col, const Scene& scene) {
    if (!std::isfinite(row) || !std::isfinite(col)) return std::nullopt;
    // Cells are 16 pixels. Rounding down makes -1 cell -1, which is refused, where cutting towards
    // zero would have made it cell 0.
    const double r = std::floor(row / 16.0), c = std::floor(col / 16.0);
    if (r < 0 || c < 0 || r >= scene.map->rows || c >= scene.map->cols || r > 32767 || c > 32767)
        return std::nullopt;
    return Cell{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)};
}

struct Fit {
    std::int32_t mx = 0, my = 0, fw = 0, fh = 0;
    // False for an empty picture, so callers that test it first can divide by fw and fh.
    bool contains(std::int32_t x, std::int32_t y) const {
        return fw > 0 && fh > 0 && x >= mx && y >= my && x < mx + fw && y < my + fh;
    }
};

Fit fit_of(std::uint32_t w, std::uint32_t h) {
    const auto [fw, fh] = fitted(w, h);
    return {static_cast<std::int32_t>((w - fw) / 2), static_cast<std::int32_t>((h - fh) / 2),
            static_cast<std::int32_t>(fw), static_cast<std::int32_t>(fh)};
}

// Held to 0 to 4, because callers use it as an index into the walkers.
std::uint8_t selected_walker(const Scene& scene) {
    return static_cast<std::uint8_t>(
        std::clamp<std::int32_t>(static_cast<std::int16_t>(scene.walker), 0, 4));
}

bool npc_hostile_or_flagged(const Scene& scene, std::int16_t a) {
    // NPC numbers start at 1. Number 0 wraps to 255 and is turned away by the size test when the
    // list is shorter than that.
    const auto index = static_cast<std::uint8_t>(a - 1);
    if (index >= scene.npcs.size()) return false;
    return (scene.npcs[index][13] & 3) == 0 || scene.npcs[index][38] != 0;
}

// Steps 0.25, 0.5, 1, 2 and back to 0.25. A zoom between steps goes up to the next one, 0.7 to 1,
// and a value that is not finite goes to 2.
float next_zoom(float z) {
    if (!std::isfinite(z)) return 2.0f;
    z = std::max(z, 0.25f);
    if (z >= 2.0f) return 0.25f;
    if (z < 0.5f) return 0.5f;
    if (z < 1.0f) return 1.0f;
    return 2.0f;
}

UiCommands mouse_event(const Scene& scene, const panels::GameView& view, std::uint16_t code,
                       std::int32_t x, std::int32_t y) {
    const auto p =
        pointer_to_screen(scene, view, view.routed_size.first, view.routed_size.second, x, y);
    // A point with no place in the game's own map window sends nothing.
    if (!p) return {};
    return {window::ui::Input{engine::input::MouseEvent{code, 0, p->first, p->second}}};
}

UiCommands key_input(std::uint16_t key) {
    return {window::ui::Input{engine::input::Key{key}}};
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> fitted(std::uint32_t w, std::uint32_t h) {
    // Keeps the 12 to 7 shape, comparing by cross products in 64 bits so large sizes do not
    // overflow. A 400 x 210 panel is too wide and gets 210 * 192 / 112 = 360 by 210; a 192 x 200
    // one gets 192 x 112.
    const std::uint64_t w64 = w, h64 = h;
    if (h64 * kWindowWidth < w64 * kWindowHeight)
        return {static_cast<std::uint32_t>(h64 * kWindowWidth / kWindowHeight), h};
    return {w, static_cast<std::uint32_t>(w64 * kWindowHeight / kWindowWidth)};
}

Camera camera(const Scene& scene, const panels::GameView& view, std::uint32_t w, std::uint32_t h) {
    if (!view.fixed_view) {
        const auto [ar, ac] = pointer_anchor(scene, view);
        float z = std::isfinite(view.zoom) ? std::clamp(view.zoom, 0.25f, 2.0f) : 1.0f;
        // Puts the anchor in the middle of the panel: anchor row 10, height 224 and zoom 2 give a
        // top of 160 - 56 = 104.
        return {std::floor(16.0f * ar - static_cast<float>(h) / (2.0f * z)),
                std::floor(16.0f * ac - static_cast<float>(w) / (2.0f * z)), z};
    }
    const auto [fw, fh] = fitted(w, h);
    const auto [orow, ocol] = scroll_origin(scene, &view);
    float scale =
        std::min(static_cast<float>(fw) / kWindowWidth, static_cast<float>(fh) / kWindowHeight);
    if (std::isnan(scale)) scale = static_cast<float>(fh) / kWindowHeight;
    // An empty panel would have scale 0, and the margins below are divided by it.
    scale = std::max(scale, 1.0f / 8388608.0f);
    // The top left corner is the panel's and not the picture's, so the margin is taken off in map
    // pixels. A 192 x 150 panel has 19 rows above the picture and starts 19 map pixels before the
    // origin.
    return {static_cast<float>(orow) - static_cast<float>((h - fh) / 2) / scale,
            static_cast<float>(ocol) - static_cast<float>((w - fw) / 2) / scale, scale};
}

std::pair<std::int32_t, std::int32_t> scroll_origin(const Scene& scene,
                                                    const panels::GameView* view) {
    // The follow record is left untouched on this path, so a null view is the way to ask for the
    // game's own scroll.
    if (!view || !view->fixed_view || view->layout_preset == 1) return game_scroll(scene);
    // The lock is held to the end of the function. A caller must not hold it already, and the
    // record is changed even though the view is const.
    auto record = view->follow->lock();
    const std::uint8_t m =
        party_combat(scene) ? std::min<std::uint8_t>(scene.acting, 4) : selected_walker(scene);
    // The party's position is followed unless the party is broken up and the chosen walker is
    // present; then the walker's own row and column words are used.
    std::int16_t fr = static_cast<std::int16_t>(scene.row);
    std::int16_t fc = static_cast<std::int16_t>(scene.col);
    if (scene.broken && scene.walkers[m][0] != 0) {
        fr = word_at(scene.walkers[m], 8);
        fc = word_at(scene.walkers[m], 10);
    }
    const ks1::scene::SceneMap& map = *scene.map;
    const auto system = party_byte(scene, 6), planet = party_byte(scene, 7);
    // The old origin is dropped when the place or map differs, when the followed position moves
    // more than 2 half cells on an axis, when the tick count runs backwards, or when the tag is 2.
    const bool recentre =
        record->tag == 2 || record->level != scene.level || record->rows != map.rows ||
        record->cols != map.cols || record->tileset != map.floor ||
        record->letter != map.map_letter || record->system != system || record->planet != planet ||
        std::abs(fr - record->followed_row) > 2 || std::abs(fc - record->followed_col) > 2 ||
        (record->tag == 1 && scene.ticks && *scene.ticks < record->counter);
    std::int32_t r = record->origin_row, c = record->origin_col;
    if (recentre) {
        // Half cells to whole cells: a view_top of 13 gives row 6.
        r = static_cast<std::int16_t>(scene.view_top) >> 1;
        c = static_cast<std::int16_t>(scene.view_left) >> 1;
    }
    // The row window is 7 cells and the column window 12. The bounds 7 and 17 are where the low
    // limit reaches 0 by itself, 4 - 4 and 9 - 9, so the limits do not jump there.
    auto rows = follow_limits(fr, map.rows, 7, 7, 4);
    auto cols = follow_limits(fc, map.cols, 12, 17, 9);
    // Narrows the limits so that the present walkers stay in the window. One at half-cell row 40
    // stands in cell 20 and allows origins 14 to 20.
    if (scene.broken) {
        auto nr = rows, nc = cols;
        for (const ks1::scene::WalkerRecord& w : scene.walkers) {
            if (w[0] == 0) continue;
            const std::int16_t wr = word_at(w, 8), wc = word_at(w, 10);
            nr.second = std::min(nr.second, floor_div(wr, 2));
            nr.first = std::max(nr.first, ceil_div(wr, 2) - 6);
            nc.second = std::min(nc.second, floor_div(wc, 2));
            nc.first = std::max(nc.first, ceil_div(wc, 2) - 11);
        }
        // Walkers too far apart make the limits cross. That axis then keeps the limits of the
        // followed one alone, while the other axis may still be narrowed.
        if (nr.second >= nr.first) rows = nr;
        if (nc.second >= nc.first) cols = nc;
    }
    r = clamp_origin(r, rows);
    c = clamp_origin(c, cols);
    // Saved on each call. Asked again with the same scene and view, the origin lies within its
    // limits and comes back unchanged, so drawing and pointer handling can both call this.
    record->tag = scene.ticks ? 1 : 0;
    record->counter = scene.ticks.value_or(0);
    record->system = system;
    record->planet = planet;
    record->rows = map.rows;
    record->cols = map.cols;
    record->level = scene.level;
    record->tileset = map.floor;
    record->letter = map.map_letter;
    record->origin_row = r;
    record->origin_col = c;
    record->followed_row = fr;
    record->followed_col = fc;
    // Whole cells to map pixels.
    return {16 * r, 16 * c};
}

void refresh_pointer_state(const Scene& scene, const Scene* previous, panels::GameView& view) {
    const ScreenKind k = scene.kind;
    // Marks the record for a fresh start when there is no earlier scene or one of these screens is
    // up; the next scroll_origin that uses the record takes the game's scroll again.
    if (!previous || k == ScreenKind::Startup || k == ScreenKind::Cg || k == ScreenKind::Intro ||
        k == ScreenKind::Space)
        view.follow->lock()->tag = 2;
    // Called to bring the record up to date. The lock above was released with its statement, so
    // taking it again here does not block.
    if (k == ScreenKind::Ground) (void)scroll_origin(scene, &view);
}

std::optional<Cell> cell_at_pointer(const Scene& scene, const panels::GameView& view,
                                    std::uint32_t w, std::uint32_t h, std::int32_t x,
                                    std::int32_t y, bool use_game_scroll) {
    if (std::int64_t{x} >= w || std::int64_t{y} >= h) return std::nullopt;
    if (view.fixed_view) {
        const Fit f = fit_of(w, h);
        if (!f.contains(x, y)) return std::nullopt;
        // A null view makes scroll_origin return the game's own scroll instead of the followed
        // one.
        const auto [orow, ocol] = scroll_origin(scene, use_game_scroll ? nullptr : &view);
        // In a picture 224 high, 100 pixels down is 100 * 112 / 224 = 50 map rows below the
        // origin. contains has ruled out a zero height and width.
        const std::int64_t row = orow + std::int64_t{y - f.my} * kWindowHeight / f.fh;
        const std::int64_t col = ocol + std::int64_t{x - f.mx} * kWindowWidth / f.fw;
        return cell_of(static_cast<double>(row), static_cast<double>(col), scene);
    }
    if (x < 0 || y < 0) return std::nullopt;
    Camera cam;
    if (use_game_scroll) {
        const auto [top, left] = game_scroll(scene);
        cam = {static_cast<float>(top), static_cast<float>(left), 1.0f};
    } else {
        cam = camera(scene, view, w, h);
    }
    return cell_of(static_cast<double>(static_cast<float>(y) / cam.scale + cam.top),
                   static_cast<double>(static_cast<float>(x) / cam.scale + cam.left), scene);
}

std::optional<std::pair<std::int16_t, std::int16_t>> pointer_to_screen(
    const Scene& scene, const panels::GameView& view, std::uint32_t w, std::uint32_t h,
    std::int32_t x, std::int32_t y) {
    // The result is relative to the game's scroll, which can differ from the origin shown. With a
    // shown column origin of 160 and a game left of 128, a point 10 map pixels into the picture is
    // game column 160 + 10 - 128 = 42.
    const auto [top, left] = game_scroll(scene);
    std::int64_t sx = 0, sy = 0;
    if (view.fixed_view) {
        const Fit f = fit_of(w, h);
        if (!f.contains(x, y)) return std::nullopt;
        const auto [orow, ocol] = scroll_origin(scene, &view);
        sx = ocol + std::int64_t{x - f.mx} * kWindowWidth / f.fw - left;
        sy = std::int64_t{y - f.my} * kWindowHeight / f.fh + orow - top;
    } else {
        if (x < 0 || y < 0 || std::int64_t{x} >= w || std::int64_t{y} >= h) return std::nullopt;
        const Camera cam = camera(scene, view, w, h);
        const double col = std::floor(static_cast<float>(x) / cam.scale + cam.left);
        const double row = std::floor(static_cast<float>(y) / cam.scale + cam.top);
        // The bound keeps the casts below within range.
        if (!std::isfinite(col) || !std::isfinite(row) || std::abs(col) > 1e9 ||
            std::abs(row) > 1e9)
            return std::nullopt;
        sx = static_cast<std::int64_t>(col) - left;
        sy = static_cast<std::int64_t>(row) - top;
    }
    // A wider or differently scrolled view can show cells outside the game's window; a point there
    // has no screen position.
    if (sx < 0 || sx >= kWindowWidth || sy < 0 || sy >= kWindowHeight) return std::nullopt;
    return std::pair{static_cast<std::int16_t>(sx), static_cast<std::int16_t>(sy + kWindowTop)};
}

std::optional<std::uint8_t> door_cell(const Scene& scene, std::int32_t row, std::int32_t col) {
    const auto at = ks1::scene::map_cell(*scene.map, row, col);
    if (!at) return std::nullopt;
    // The low byte of the cell word is the tile; hover_target reads the high byte as the
    // attribute.
    const auto tile = static_cast<std::uint8_t>(at->tile & 0xFF);
    if ((scene.map->map_letter == 'I' && tile > 235) || (!(at->flags & 1) && tile == 5))
        return tile;
    return std::nullopt;
}

std::optional<std::string_view> place_name(std::uint8_t flags, std::uint8_t tile) {
    static constexpr std::array<std::string_view, 15> kNames = {
        "Building entrance", "Building entrance",
        "Building entrance", "Building entrance",
        "Building entrance", "Starport",
        "Vehicle rental",    "Casino",
        "Library",           "Skyfarers' Dide Zarezav",
        "Hospital",          "Weapons store",
        "Armor shop",        "General store",
        "Imperial base"};
    // Bit 0 of the flags takes the name away, whatever the tile. Otherwise the tile is the index:
    // 7 is "Casino".
    if (flags & 1) return std::nullopt;
    if (tile < kNames.size()) return kNames[tile];
    if (tile == 38 || tile == 39) return "Police post";
    return std::nullopt;
}

UiCommands escape_action() {
    return key_input(27);
}

// The order decides what a shared cell means: a party member first, then an NPC number, then flags
// above bit 0, and last the bare cell with its row and column. Without a cell the default target
// is returned.
panels::ViewTarget hover_target(const Scene& scene, std::optional<Cell> cell) {
    if (!cell) return {};
    const auto [row, col] = *cell;
    if (!scene.broken) {
        const auto party = walk::party_cell(scene);
        // An unbroken party stands in one cell and is shown by the selected walker.
        if (party == *cell) return {1, 0, selected_walker(scene), 0};
    } else {
        for (std::uint8_t k = 0; k < 5; ++k) {
            const ks1::scene::WalkerRecord& w = scene.walkers[k];
            if (w[0] != 0 && word_at(w, 8) / 2 == row && word_at(w, 10) / 2 == col)
                return {1, 0, k, 0};
        }
    }
    const auto at = ks1::scene::map_cell(*scene.map, row, col);
    const std::uint8_t attribute = at ? static_cast<std::uint8_t>(at->tile >> 8) : 0;
    const std::uint8_t flags = at ? at->flags : 0;
    // The low six bits are the NPC number: a cell word of 0x4305 has attribute 0x43 and gives
    // number 3, which npc_hostile_or_flagged looks up at index 2.
    if ((attribute & 0x3F) != 0) return {1, 1, static_cast<std::int16_t>(attribute & 0x3F), 0};
    if (flags >= 2) return {2, static_cast<std::uint8_t>(flags >> 1), 0, 0};
    return {0, 0, row, col};
}

UiCommands pointer(const Scene& scene, panels::GameView& view, const window::PointerEvent& event,
                   std::int32_t x, std::int32_t y) {
    const auto [w, h] = view.routed_size;
    const bool combat = party_combat(scene);
    const bool menu_open = view.menu_tag != 4;
    const std::optional<Cell> cell = cell_at_pointer(scene, view, w, h, x, y, false);
    auto click = view.pending_click.take();
    // Runs before the early returns below, so during party combat the tracker also sees events
    // that the fixed view then ignores.
    const bool clicked = combat && walk::track_click(click->tracker, event, x, y, cell);
    const bool key = event.kind == PointerKind::Key;
    if (view.fixed_view) {
        // The fixed view has no zoom or camera to change, so the wheel, the middle button and the
        // keys for zoom and camera do nothing there.
        const bool middle = (event.kind == PointerKind::Down || event.kind == PointerKind::Up) &&
                            event.button == PointerButton::Middle;
        if (event.kind == PointerKind::Wheel || middle ||
            (key && (event.key == 'Z' || event.key == 'z' || event.key == 0x147)))
            return {};
        // The margin around the picture clears the hover. Keys pass, since they do not depend on
        // the pointer's place.
        if (!key && !fit_of(w, h).contains(x, y)) return {window::ui::Hover{}};
    }
    const panels::ViewTarget target = hover_target(scene, cell);
    switch (event.kind) {
        case PointerKind::Move:
            // Moving to another target drops the details asked for by a right click; moving within
            // the same target keeps them.
            if (view.tooltip_extension.target.kind != 4 &&
                !panels::same_target(view.tooltip_extension.target, target))
                view.tooltip_extension = {};
            return {window::ui::Hover{target}};
        case PointerKind::Down:
        case PointerKind::DoubleClick:
        case PointerKind::Wheel:
            return {};
        case PointerKind::Up:
            break;
        case PointerKind::Key: {
            if (event.key == 'z' || event.key == 'Z')
                return {window::ui::Zoom{next_zoom(view.zoom)}};
            if (event.key == 0x147) return {window::ui::CameraTarget{0, selected_walker(scene)}};
            if (event.key == 27 && combat && !menu_open) {
                // A click order in progress gets the first chance at Escape; the plain key goes to
                // the game when escape_order has nothing to give.
                if (auto order = walk::escape_order(*click, scene, x, y)) return *order;
                return escape_action();
            }
            return key_input(event.key);
        }
    }
    if (event.button == PointerButton::Right) {
        if (!combat) return mouse_event(scene, view, 16, x, y);
        if (menu_open) {
            click->tracker.state = 2;
            click->state = 3;
            return {window::ui::CloseMenu{}};
        }
        if (!cell) return {};
        // A bare cell opens no menu while byte 3 of the acting walker's record is 0.
        if (target.kind == 0 && scene.walkers[std::min<std::uint8_t>(scene.acting, 4)][3] == 0)
            return {};
        // The count includes the hover text, as the tooltip's lines expects: three details give 4,
        // and 8 is the most. The Hover sent below carries the same target, which the tooltip needs
        // to match before it adds the details.
        view.tooltip_extension = {
            target,
            static_cast<std::uint8_t>(std::min<std::size_t>(scene.combat.details.size(), 7) + 1)};
        return {window::ui::Hover{target}, window::ui::OpenMenu{target, x, y}};
    }
    if (event.button != PointerButton::Left) return {};
    if (!combat) return mouse_event(scene, view, 4, x, y);
    // A left release with the menu open just closes it, so the same release does not also give an
    // order.
    if (menu_open) return {window::ui::CloseMenu{}};
    if (!clicked) return {};
    click->tracker.state = 2;
    click->state = 3;
    if (!cell) return {};
    // A member is selected, and an NPC passing the hostile or flagged test gets order 1. Another
    // NPC opens the menu when the party is broken up and gets order 3 otherwise. Flagged cells get
    // order 2.
    switch (target.kind) {
        case 0:
            return walk::click_cell(*click, scene, target.a, target.b);
        case 1:
            if (target.sub == 0)
                return {window::ui::SelectMember{static_cast<std::uint8_t>(target.a)}};
            if (npc_hostile_or_flagged(scene, target.a)) return {window::ui::PartyOrder{1, target}};
            if (scene.broken) return {window::ui::OpenMenu{target, x, y}};
            return {window::ui::PartyOrder{3, target}};
        case 2:
            return {window::ui::PartyOrder{2, target}};
        default:
            return {};
    }
}

void render(const assets::PanelAssets& assets, const Scene& scene, const panels::GameView& view,
            panels::PanelCanvas& canvas) {
    const std::uint32_t w = canvas.width, h = canvas.height;
    if (!view.fixed_view) {
        draw_map(assets, scene, view, canvas, camera(scene, view, w, h));
        return;
    }
    const Fit f = fit_of(w, h);
    if (f.fw == 0 || f.fh == 0) return;
    // The map is drawn once at its own size and then scaled by picking pixels, so the result keeps
    // the palette values and blends nothing.
    panels::PanelCanvas window = panels::new_canvas(kWindowWidth, kWindowHeight);
    const auto [orow, ocol] = scroll_origin(scene, &view);
    draw_map(assets, scene, view, window,
             {static_cast<float>(orow), static_cast<float>(ocol), 1.0f});
    const bool plain = f.fw == kWindowWidth && f.fh == kWindowHeight;
    // The columns that land on the canvas, and the window column each shows.
    const std::int32_t j0 =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(-std::int64_t{f.mx}, 0, f.fw));
    const std::int32_t j1 =
        static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{w} - f.mx, j0, f.fw));
    std::vector<std::uint32_t> columns;
    columns.reserve(static_cast<std::size_t>(j1 - j0));
    // In a picture 384 wide, column 101 shows window column 101 * 192 / 384 = 50. Working this out
    // once saves a division for each pixel.
    for (std::int32_t j = j0; j < j1; ++j)
        columns.push_back(static_cast<std::uint32_t>(plain ? j : j * kWindowWidth / f.fw));
    // A canvas row showing the same window row as the row above it is a copy of that row.
    const std::uint8_t* last = nullptr;
    std::int32_t last_sy = -1;
    for (std::int32_t t = 0; t < f.fh; ++t) {
        const std::int64_t ty = std::int64_t{f.my} + t;
        if (ty < 0 || ty >= std::int64_t{h} || j0 >= j1) continue;
        const std::int32_t sy = plain ? t : t * kWindowHeight / f.fh;
        const std::uint8_t* from = window.pixels.data() + std::size_t(sy) * window.width;
        std::uint8_t* to = canvas.pixels.data() + static_cast<std::size_t>(ty) * w +
                           static_cast<std::size_t>(std::int64_t{f.mx} + j0);
        if (plain) {
            std::copy(from + j0, from + j1, to);
        } else if (sy == last_sy) {
            // Both pointers are into the canvas, but to different rows, so the copy does not
            // overlap.
            std::memcpy(to, last, columns.size());
        } else {
            for (std::size_t k = 0; k < columns.size(); ++k) to[k] = from[columns[k]];
        }
        last = to;
        last_sy = sy;
    }
}

void ViewportView::draw(const Scene& scene, const panels::GameView& view,
                        panels::PanelCanvas& canvas) const {
    render(*assets_, scene, view, canvas);
}

UiCommands ViewportView::pointer(const Scene& scene, panels::GameView& view,
                                 const window::PointerEvent& event, std::int32_t x,
                                 std::int32_t y) {
    return viewport::pointer(scene, view, event, x, y);
}

}  // namespace app::viewport

namespace app::panels {

// Reads the last hover target from the view and not the pointer position, so it is as current as
// the last Hover applied. A door or named place gives 3, an NPC 1 or 2 by the same test that
// chooses the click's order, and a flagged cell 4.
std::uint8_t viewport_cursor(const ks1::scene::Scene& scene, const GameView& view) {
    if (!viewport::party_combat(scene) || view.menu_tag != 4 || view.pointer_panel != "Viewport")
        return 5;
    const ViewTarget& t = view.hover;
    switch (t.kind) {
        case 0: {
            if (viewport::door_cell(scene, t.a, t.b)) return 3;
            const auto at = ks1::scene::map_cell(*scene.map, t.a, t.b);
            if (at && viewport::place_name(at->flags, static_cast<std::uint8_t>(at->tile & 0xFF)))
                return 3;
            return 0;
        }
        case 1:
            if (t.sub == 0) return 5;
            return viewport::npc_hostile_or_flagged(scene, t.a) ? 1 : 2;
        case 2:
            return 4;
        default:
            return 5;
    }
}

window::UiCommands viewport_pointer_actions(const window::WindowApp& app) {
    if (!app.ui_scene || app.ui_scene->kind != ks1::scene::ScreenKind::Ground) return {};
    const GameView& live = app.ui_state.view;
    if (live.pointer_panel != "Viewport" || live.press.button != 3) return {};
    const auto it = std::ranges::find(app.registry.entries, "Viewport", &PanelEntry::name);
    if (it == app.registry.entries.end() || !it->view) return {};
    // pointer may write to its view, for example tooltip_extension. Working on a copy keeps such
    // field changes from the live view, and the caller gets the commands alone.
    GameView view = live;
    return it->view->pointer(*app.ui_scene, view, window::PointerEvent{}, live.pointer_x,
                             live.pointer_y);
}

}  // namespace app::panels
