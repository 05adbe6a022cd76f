// The Viewport's map drawing: cells composed from the tile sheets, overlays and object
// drawings (each kind composed once a call), the NPCs and the party, and in a fight the
// tactical overlays.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <span>
#include <string>
#include <tuple>
#include <unordered_map>

#include "app/panels/viewport.h"
#include "engine/present/fb.h"
#include "engine/present/prim.h"

namespace app::viewport {

namespace {

using ks1::scene::Scene;
using panels::PanelCanvas;

// Bounds the walk of line(), which steps through off-canvas pixels too. Its ends may lie up to a
// thousand million pixels away after nearest(), so without the bound a far end would stall the
// frame.
constexpr std::size_t kMaxLineSteps = 4096;

// Reads a signed 16-bit word stored low byte first, so bytes FF FF give -1. The caller must make
// sure that at + 1 lies inside the record.
std::int16_t word_at(std::span<const std::uint8_t> r, std::size_t at) {
    return static_cast<std::int16_t>(r[at] | (r[at + 1] << 8));
}

// The nearest integer, halves away from zero, cut to a safe range.
std::int64_t nearest(double v) {
    // Infinity and NaN have no integer value and the cast below would be undefined for them, so
    // they become 0.
    if (!std::isfinite(v)) return 0;
    return static_cast<std::int64_t>(std::round(std::clamp(v, -1e9, 1e9)));
}

// Drops points outside the canvas, so callers can pass raw projected coordinates, negative ones
// included.
void put(PanelCanvas& canvas, std::int64_t x, std::int64_t y, std::uint8_t colour) {
    if (canvas.contains(x, y))
        canvas.pixels[static_cast<std::size_t>(y) * canvas.width + static_cast<std::size_t>(x)] =
            colour;
}

// Paints a 16 x 16-pixel source (by its pixel getter; none: nothing) at map pixel (row, col).
template <typename Pixel>
void paint_scaled(const Camera& cam, PanelCanvas& canvas, double row, double col, double size,
                  Pixel pixel) {
    // The source's top-left corner on the canvas. It can be fractional, and negative when the
    // source starts above or left of the view.
    const double oy = (row - cam.top) * cam.scale, ox = (col - cam.left) * cam.scale;
    const double side = size * cam.scale;
    // Both ends round up, so a canvas pixel p belongs to the source when start <= p < end, and
    // neighbours meet without a gap or overlap. At scale 0.3, cell 0 spans 0 to 4.8 and takes
    // pixels 0 to 4; cell 1 spans 4.8 to 9.6 and takes 5 to 9.
    const auto bound = [](double v, std::uint32_t max) {
        return static_cast<std::int64_t>(std::clamp(std::ceil(v), 0.0, double(max)));
    };
    const std::int64_t i0 = bound(oy, canvas.height), i1 = bound(oy + side, canvas.height);
    const std::int64_t j0 = bound(ox, canvas.width), j1 = bound(ox + side, canvas.width);
    for (std::int64_t i = i0; i < i1; ++i) {
        // Works backwards from the canvas pixel to its source pixel, so enlarging leaves no holes.
        // Rounding at the far edge can give an index one outside the source, so the pixel getters
        // must clamp or reject such values.
        const auto sy = static_cast<std::int32_t>(std::floor((i - oy) / cam.scale));
        for (std::int64_t j = j0; j < j1; ++j) {
            const auto sx = static_cast<std::int32_t>(std::floor((j - ox) / cam.scale));
            if (const std::optional<std::uint8_t> v = pixel(sy, sx))
                canvas.pixels[static_cast<std::size_t>(i) * canvas.width +
                              static_cast<std::size_t>(j)] = *v;
        }
    }
}

// A Bresenham line between two canvas points; `dotted` draws every second pixel from the first.
void line(PanelCanvas& canvas, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
          std::uint8_t colour, bool dotted) {
    // dy is kept negative, so one error term serves both axes. From (0,0) to (4,2): dx = 4, dy =
    // -2, err = 2, and the pixels are (0,0), (1,1), (2,1), (3,2), (4,2); dotted keeps the first,
    // third and fifth.
    const std::int64_t dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const std::int64_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    std::int64_t err = dx + dy;
    for (std::size_t step = 0; step < kMaxLineSteps; ++step) {
        if (!dotted || step % 2 == 0) put(canvas, x0, y0, colour);
        // Tested after drawing, so the end point is painted and a line of no length still gives
        // one pixel.
        if (x0 == x1 && y0 == y1) break;
        // Taken once before err changes, because both tests below must judge the same error; a
        // step that passes both moves diagonally.
        const std::int64_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// A line between the centres of two cells.
void cell_line(const Camera& cam, PanelCanvas& canvas, Cell from, Cell to, std::uint8_t colour,
               bool dotted) {
    // Projects the cell's middle, 8 map pixels in from its corner, and swaps the (row, column)
    // order to (x, y). With the camera's left at 0 and scale 2, column 3 gives x = (48 + 8) * 2 =
    // 112.
    const auto at = [&](Cell c) {
        return std::pair{nearest((16.0 * c.second + 8 - cam.left) * cam.scale),
                         nearest((16.0 * c.first + 8 - cam.top) * cam.scale)};
    };
    const auto [x0, y0] = at(from);
    const auto [x1, y1] = at(to);
    line(canvas, x0, y0, x1, y1, colour, dotted);
}

// The index counts from 0, while the unit numbers in cells, orders and hover targets count from 1,
// so callers subtract 1 first.
std::optional<Cell> npc_cell(const Scene& scene, std::size_t index) {
    if (index >= scene.npcs.size()) return std::nullopt;
    // The record holds its position in half cells, so a word of 7 means cell 3. A record with both
    // words 0 counts as having no place on the map.
    const std::int16_t r = word_at(scene.npcs[index], 32), c = word_at(scene.npcs[index], 34);
    if (r == 0 && c == 0) return std::nullopt;
    return Cell{static_cast<std::int16_t>(r / 2), static_cast<std::int16_t>(c / 2)};
}

// The low two bits of byte 13 choose the colour of the far-view dot: 0 gives 12, 1 gives 9, and
// both 2 and 3 give 7.
std::uint8_t side_colour(const ks1::scene::NpcRecord& npc) {
    const std::uint8_t side = npc[13] & 3;
    return side == 0 ? 12 : side == 1 ? 9 : 7;
}

// The acting member's cell (capped at 4): its walker's when the party is broken up and the
// walker is present, else the group's.
std::optional<Cell> acting_cell(const Scene& scene) {
    const std::uint8_t m = std::min<std::uint8_t>(scene.acting, 4);
    // A range of one slot, so the list has one cell or, for an absent walker, none.
    const auto cells = member_cells(scene, m, m + 1u);
    if (cells.empty()) return std::nullopt;
    return cells.front();
}

// The pointer refers into the list itself and holds as long as the list is not changed. An index
// past the end gives null, which callers take as nothing to draw.
const engine::bin::Pic* picture(const std::vector<engine::bin::Pic>& list, std::size_t at) {
    return at < list.size() ? &list[at] : nullptr;
}

}  // namespace

const engine::bin::Pic* npc_sprite(const assets::PanelAssets& assets, const Scene& scene,
                                   std::uint8_t p) {
    if (p < 2) return picture(assets.c_dat, p);
    // Two bounds apply: p against the picture table here, and the table's entry plus 4 against the
    // strips in picture(). An entry of 3 means strip 7.
    if (p >= scene.pictures.size()) return nullptr;
    return picture(assets.c_dat, std::size_t{scene.pictures[p]} + 4);
}

namespace {

// A cell's pixels together with the pen colour left after its ground drawings. The pen must be
// kept because the next cell with drawings starts from it, also when this cell comes from the
// cache.
struct Composed {
    PanelCanvas pixels;
    std::uint8_t pen = 0;
};

// The composed cells of one drawing by their key (open addressing; a key's bits are never 0
// in use, as the key of an empty slot, since a cell key is kept with 1 added).
class ComposedCells {
public:
    // The cell of `bits`, or null.
    Composed* find(std::uint64_t bits) {
        if (slots_.empty()) return nullptr;
        // Steps to the next slot on a collision and wraps by the mask, which needs a power-of-two
        // table. The search ends because add() keeps at least half of the slots empty.
        for (std::size_t at = slot_of(bits);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at].first == 0) return nullptr;
            if (slots_[at].first == bits + 1) return &cells_[slots_[at].second];
        }
    }
    // Does not look for a duplicate, so find() must have returned null for this key first. The
    // reference stays good through later adds, since a deque does not move its elements when it
    // grows at the end.
    Composed& add(std::uint64_t bits, Composed cell) {
        // Grows before the table would be more than half full: 64 slots take 32 cells, and the
        // 33rd makes (32 + 1) * 2 = 66 > 64, so the table doubles to 128. The first add makes the
        // 64 slots.
        if ((cells_.size() + 1) * 2 > slots_.size()) grow();
        place(bits, cells_.size());
        cells_.push_back(std::move(cell));
        return cells_.back();
    }

private:
    std::size_t slot_of(std::uint64_t bits) const {
        // Takes the slot from the upper half of the product. The cell keys have a zero low byte,
        // so the product's low byte is zero too, and using it would send the keys to the same few
        // slots.
        return static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15u) >> 32) & (slots_.size() - 1);
    }
    void place(std::uint64_t bits, std::size_t index) {
        std::size_t at = slot_of(bits);
        while (slots_[at].first != 0) at = (at + 1) & (slots_.size() - 1);
        slots_[at] = {bits + 1, index};
    }
    void grow() {
        // The size starts at 64 and doubles, so it stays a power of two as the masks in slot_of()
        // and the probing need.
        std::vector<std::pair<std::uint64_t, std::size_t>> old(
            std::max<std::size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        // Only the slots are placed anew; the cells and their indexes stay as they are. The stored
        // 1 is taken off because place() adds it again.
        for (const auto& [key, index] : old)
            if (key != 0) place(key - 1, index);
    }

    std::vector<std::pair<std::uint64_t, std::size_t>> slots_;
    std::deque<Composed> cells_;
};

// The canvas pixels [lo, hi) that a 16-pixel cell at map pixel `at` covers on one axis, and for
// each the source pixel (0..15) it shows, as paint_scaled places and reads them.
struct CellSpan {
    std::int64_t lo = 0, hi = 0;
    std::size_t first = 0;  // into the axis's source table
};

// The spans of the cells [from, to) on one axis and the source pixel of each canvas pixel in
// them, kept while the axis's inputs stay the same (the next frame of a still camera).
struct AxisSpans {
    std::vector<CellSpan> spans;
    std::vector<std::uint8_t> source;

    // Lays out cells from..to - 1 along one axis. `origin` is the camera's map pixel at the canvas
    // edge and `max` the canvas size on that axis.
    void make(std::int64_t from, std::int64_t to, double origin, double scale, std::uint32_t max) {
        const std::tuple inputs{from, to, origin, scale, max};
        // An exact comparison is wanted here, since even a tiny camera change can move a cell edge
        // to another canvas pixel.
        if (made_ && inputs == inputs_) return;
        made_ = true;
        inputs_ = inputs;
        spans.clear();
        source.clear();
        const auto bound = [](double v, std::uint32_t m) {
            return static_cast<std::int64_t>(std::clamp(std::ceil(v), 0.0, double(m)));
        };
        for (std::int64_t k = from; k < to; ++k) {
            // With scale 1.5 and origin 8, cell 1 starts at (16 - 8) * 1.5 = 12 and ends at 36.
            // Canvas pixels 12, 13, 14, 15 then show source pixels 0, 0, 1, 2.
            const double o = (16.0 * static_cast<double>(k) - origin) * scale;
            const double side = 16.0 * scale;
            // `first` is noted before this span's entries are appended, so canvas pixel p reads
            // source[first + p - lo]. A cell outside the canvas gets lo equal to hi and no
            // entries.
            CellSpan span{bound(o, max), bound(o + side, max), source.size()};
            for (std::int64_t p = span.lo; p < span.hi; ++p) {
                const auto v = static_cast<std::int32_t>(std::floor((p - o) / scale));
                // Rounding can put an edge pixel at -1 or 16. The clamp keeps it in the cell,
                // because the copy loops index the 256 composed pixels without a further check.
                source.push_back(static_cast<std::uint8_t>(std::clamp(v, 0, 15)));
            }
            spans.push_back(span);
        }
    }

private:
    bool made_ = false;
    std::tuple<std::int64_t, std::int64_t, double, double, std::uint32_t> inputs_;
};

// The picture a composed cell reads, kept by value: a drawn cell is reused only while every
// such picture's bytes and size are what they were when it was built.
struct KeptPicture {
    bool present = false;
    std::uint16_t width = 0, height = 0;
    decltype(engine::bin::Pic::data) data;

    // Compares contents and not addresses, so a picture changed in place is noticed too. A null
    // picture matches only a record that was kept for a null one.
    bool same(const engine::bin::Pic* pic) const {
        if (pic == nullptr) return !present;
        return present && width == pic->width && height == pic->height &&
               std::ranges::equal(data, pic->data);
    }
};

// Appends to `out` the pixels of a 16 x 16 cell that the source rows `rows` and columns `cols`
// pick, row by row; gives their offset in `out` plus 1.
std::size_t append_scaled(std::vector<std::uint8_t>& out, const std::uint8_t* pixels,
                          std::span<const std::uint8_t> cols, std::span<const std::uint8_t> rows) {
    const std::size_t at = out.size();
    // Resizing may move the buffer, so the write pointer is taken afterwards, and callers get an
    // offset instead of a pointer.
    out.resize(at + cols.size() * rows.size());
    std::uint8_t* to = out.data() + at;
    for (const std::uint8_t y : rows)
        for (const std::uint8_t x : cols) *to++ = pixels[16 * y + x];
    // The added 1 keeps 0 free to mean "not made yet" in the offset tables; readers take it off
    // again.
    return at + 1;
}

// The row pattern that picks the 16 rows as they are, for blocks scaled across but not down.
constexpr std::array<std::uint8_t, 16> kAllSourceRows = {0, 1, 2,  3,  4,  5,  6,  7,
                                                         8, 9, 10, 11, 12, 13, 14, 15};

// The cells without ground drawings, composed from the tile sheets and overlays alone, kept
// between frames by sheet bit, tile, overlay bits and light (16 x 16 pixels each); cleared when
// any picture they read changes. Beside them the same cells pre-scaled by the frame's common
// column pattern, across only (all 16 rows) and both ways (by the common row pattern), kept
// while both patterns hold.
class PlainCells {
public:
    // Two sheets, 256 tiles, four combinations of the two overlay bits and three lights: 6144
    // slots, numbered by slot().
    static constexpr std::size_t kSlots = 2 * 256 * 4 * 3;
    static constexpr std::size_t kPictures = 4;

    // Clears the kept cells unless `pictures` are those they were built from.
    void sync(const std::array<const engine::bin::Pic*, kPictures>& pictures) {
        bool same = true;
        for (std::size_t k = 0; k < kPictures; ++k) same = same && kept_[k].same(pictures[k]);
        // The table is still empty at the first call, when four null pictures would already match
        // the fresh records. Without this test find() would then index an empty table.
        if (same && !at_.empty()) return;
        for (std::size_t k = 0; k < kPictures; ++k) {
            kept_[k] = KeptPicture{};
            if (pictures[k] == nullptr) continue;
            kept_[k] = {true, pictures[k]->width, pictures[k]->height, pictures[k]->data};
        }
        at_.assign(kSlots, kNone);
        pixels_.clear();
        // The pre-scaled blocks were made from the cells just dropped. Emptying their table also
        // makes the next scale_by() build it again, so scale_by() has to follow sync() before
        // scaled_at() is used.
        scaled_at_.clear();
    }
    // Clears the pre-scaled cells unless they were made by these patterns.
    void scale_by(std::span<const std::uint8_t> cols, std::span<const std::uint8_t> rows) {
        if (!scaled_at_.empty() && std::ranges::equal(cols, cols_) &&
            std::ranges::equal(rows, rows_))
            return;
        cols_.assign(cols.begin(), cols.end());
        rows_.assign(rows.begin(), rows.end());
        // Two offsets for each slot, across only at 2 * slot and both ways at 2 * slot + 1. They
        // must be reset together with `scaled_`, or they would point at pixels that are gone.
        scaled_at_.assign(2 * kSlots, 0);
        scaled_.clear();
    }
    static std::size_t slot(std::uint8_t flags, std::uint8_t tile, std::uint8_t attribute,
                            std::uint8_t light) {
        // Just what changes the picture goes in: the upper two attribute bits and flag bit 0, not
        // the unit number or the object number. Light 1, attribute 0x80, flags 1 and tile 5 give
        // ((1 * 4 + 2) * 2 + 1) * 256 + 5 = 3333.
        return ((std::size_t{light} * 4 + std::size_t{attribute} / 64) * 2 + (flags & 1u)) * 256 +
               tile;
    }
    // The 256 pixels of `slot`, or null.
    const std::uint8_t* find(std::size_t slot) const {
        return at_[slot] == kNone ? nullptr : pixels_[at_[slot]].data();
    }
    // The cell must be 16 x 16, as its pixels are copied into an array of 256. The pointer
    // returned holds until sync() clears the cells.
    const std::uint8_t* add(std::size_t slot, const PanelCanvas& cell) {
        at_[slot] = static_cast<std::uint32_t>(pixels_.size());
        std::ranges::copy(cell.pixels, pixels_.emplace_back().begin());
        return pixels_.back().data();
    }
    // The offset plus 1 in scaled() of the pixels of `slot` pre-scaled across, or `both` ways;
    // 0 for none.
    std::size_t& scaled_at(std::size_t slot, bool both) { return scaled_at_[2 * slot + both]; }
    // Appending can move the pixels, so a pointer taken from scaled() earlier is no longer good
    // after this call.
    std::size_t add_scaled(const std::uint8_t* pixels, bool both) {
        return append_scaled(scaled_, pixels, cols_,
                             both ? std::span<const std::uint8_t>(rows_) : kAllSourceRows);
    }
    const std::vector<std::uint8_t>& scaled() const { return scaled_; }

private:
    // Marks a slot without a cell. It cannot be 0, since 0 is the index of the first kept cell.
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    std::array<KeptPicture, kPictures> kept_;
    std::vector<std::uint32_t> at_;
    std::deque<std::array<std::uint8_t, 256>> pixels_;  // kept in place as cells are added
    std::vector<std::uint8_t> cols_, rows_;
    std::vector<std::size_t> scaled_at_;
    std::vector<std::uint8_t> scaled_;
};

// What the cells of a frame are composed from.
struct CellSources {
    // Borrowed references and pointers for one frame. The pictures may be null, and a null one is
    // skipped when composing; `drawn` must be as long as the scene's object list.
    const assets::PanelAssets& assets;
    const Scene& scene;
    const engine::bin::Pic* sheet_x;
    const engine::bin::Pic* sheet_obj;
    const engine::bin::Pic* mark;
    const engine::bin::Pic* overlay;
    std::vector<std::uint8_t>& drawn;  // by object, scratch: drawn in this cell already
};

// A map cell's three bytes and the light it is drawn in (0 full, 1 lit, 2 unlit).
struct CellBytes {
    std::uint8_t flags = 0, tile = 0, attribute = 0, light = 0;
};

// Composes a cell: its sheet's tile, the overlays its attribute asks for, its ground drawings
// (when `drawings`, advancing the cell's pen), then its light.
void compose_cell(const CellSources& from, CellBytes bytes, bool drawings, Composed& cell) {
    const engine::bin::Pic* sheet = (bytes.flags & 1) ? from.sheet_x : from.sheet_obj;
    const std::uint8_t tile = bytes.tile, attribute = bytes.attribute;
    // The sheets hold 20 tiles to a row: tile 47 is read at x = (47 % 20) * 16 = 112 and y = (47 /
    // 20) * 16 = 32.
    if (sheet)
        panels::blit_picture(*sheet, cell.pixels, {(tile % 20) * 16, (tile / 20) * 16, 16, 16}, 0,
                             0, false, 0);
    if ((attribute & 0x80) && from.mark)
        panels::blit_picture(*from.mark, cell.pixels, {0, 0, 16, 16}, 0, 0, true, 1);
    // Comes after the mark, so it lies on top when both attribute bits are set.
    if ((attribute & 0x40) && from.overlay)
        panels::blit_picture(*from.overlay, cell.pixels, {0, 0, 16, 16}, 0, 0, true, 1);
    if (drawings) {
        const auto& objects = from.scene.objects;
        // Cleared for each cell, because the marks are there to stop a loop in this cell's chain
        // and another cell may reach the same objects.
        std::fill(from.drawn.begin(), from.drawn.end(), 0);
        // The upper seven flag bits name the cell's first object, byte 2 of an object names the
        // next and byte 3 its drawing. The chain ends at 0, past the list or at an object already
        // drawn: 5, 9, 5 draws objects 5 and 9 and stops.
        for (std::size_t n = bytes.flags >> 1;
             n >= 1 && n <= 127 && n < objects.size() && from.drawn[n] == 0; n = objects[n][2]) {
            from.drawn[n] = 1;
            // The pen left by one drawing starts the next, so the order of the chain affects
            // colours as well as what covers what.
            cell.pen = panels::draw_ground_drawing(from.assets, cell.pixels, objects[n][3], 0, 0,
                                                   cell.pen);
        }
    }
    // Light comes last so that overlays and drawings are darkened with the tile. A lit cell moves
    // colours 8 to 15 down by 8, so 14 becomes 6.
    if (bytes.light == 1)
        for (std::uint8_t& v : cell.pixels.pixels) v = v >= 8 ? v - 8 : v;
    // An unlit cell keeps just its shape: colour 0 stays and the others turn into 8.
    if (bytes.light == 2)
        for (std::uint8_t& v : cell.pixels.pixels) v = v != 0 ? 8 : 0;
}

// The kept pixels of a cell without drawings, composed when not kept yet.
const std::uint8_t* plain_cell(PlainCells& plain, const CellSources& from, CellBytes bytes) {
    // Takes the light as part of the slot, so the same tile is kept separately for full, lit and
    // unlit.
    const std::size_t slot =
        PlainCells::slot(bytes.flags, bytes.tile, bytes.attribute, bytes.light);
    if (const std::uint8_t* found = plain.find(slot)) return found;
    // The pen given here has no effect, since no ground drawings are run for these cells.
    Composed cell{panels::new_canvas(16, 16), 0};
    compose_cell(from, bytes, false, cell);
    return plain.add(slot, cell.pixels);
}

// A pre-scaled cell put on the canvas at `to` (its first row's first pixel), `down` rows of
// the canvas `width` apart: copies of W bytes (W 0: of `across` bytes) from its rows, each row
// in turn (`source` null: pre-scaled both ways) or the source rows of `source`.
template <std::size_t W>
void put_scaled(std::uint8_t* to, std::size_t width, const std::uint8_t* block, std::size_t across,
                std::size_t down, const std::uint8_t* source) {
    // With W known at compile time the row copy has a fixed length, which compilers turn into a
    // few moves. The length is also the distance between rows inside the block.
    const std::size_t n = W != 0 ? W : across;
    // A block scaled both ways already has one row for each canvas row. One scaled across has 16
    // rows, and `source` says which of them each canvas row shows.
    if (source == nullptr)
        for (std::size_t i = 0; i < down; ++i, to += width, block += n) std::memcpy(to, block, n);
    else
        for (std::size_t i = 0; i < down; ++i, to += width)
            std::memcpy(to, block + n * source[i], n);
}

// Paints the visible cells and collects the units standing on them into `units` for draw_npcs().
// For each row of cells, columns with the common width pattern are pasted as ready blocks while
// the cells are read; the other columns are then filled pixel by pixel from the composed cells in
// `row`.
void draw_cells(const assets::PanelAssets& assets, const Scene& scene, PanelCanvas& canvas,
                const Camera& cam, std::vector<std::pair<Cell, std::size_t>>& units) {
    // The scene must carry a map here, and the scale must be above 0 because it is a divisor
    // below; draw_map() tests the scale.
    const ks1::scene::SceneMap& map = *scene.map;
    const double top = cam.top, left = cam.left, scale = cam.scale;
    // The first partly visible row up to one past the last, cut to the map. With top 40, scale 2
    // and a canvas 200 high, r0 = floor(2.5) = 2 and r1 = ceil((100 + 40) / 16) = 9, so rows 2 to
    // 8 are drawn.
    const auto r0 = static_cast<std::int64_t>(std::max(0.0, std::floor(top / 16)));
    const auto r1 = static_cast<std::int64_t>(
        std::min<double>(map.rows, std::ceil((canvas.height / scale + top) / 16)));
    const auto c0 = static_cast<std::int64_t>(std::max(0.0, std::floor(left / 16)));
    const auto c1 = static_cast<std::int64_t>(
        std::min<double>(map.cols, std::ceil((canvas.width / scale + left) / 16)));
    // Nothing of the map is in view. The code below also relies on at least one row and one column
    // when it takes the middle span.
    if (r1 <= r0 || c1 <= c0) return;
    // The members' places matter just for the light around them, so the list stays empty on a
    // bright map.
    const std::vector<Cell> party = scene.dark ? member_cells(scene, 0, 5) : std::vector<Cell>{};
    const engine::bin::Pic* sheet_x = picture(assets.x_dat, map.floor);
    const engine::bin::Pic* sheet_obj = picture(assets.obj_dat, 4);
    const engine::bin::Pic* mark = assets.obj_dat.size() >= 4 ? &assets.obj_dat[3] : nullptr;
    const engine::bin::Pic* overlay = assets.c_dat.size() >= 2 ? &assets.c_dat[1] : nullptr;
    // Kept per thread: the background workers draw pictures of their own.
    thread_local PlainCells plain;
    // Must come before scale_by(), as a changed picture throws away the pre-scaled blocks too.
    plain.sync({sheet_x, sheet_obj, mark, overlay});
    // Where each row and column of cells lands and which of its source pixels each canvas
    // pixel shows: the same for every cell of the row or column.
    thread_local AxisSpans kept_rows, kept_cols;
    kept_rows.make(r0, r1, top, scale, canvas.height);
    kept_cols.make(c0, c1, left, scale, canvas.width);
    const std::vector<CellSpan>& row_spans = kept_rows.spans;
    const std::vector<CellSpan>& col_spans = kept_cols.spans;
    const std::vector<std::uint8_t>& source_rows = kept_rows.source;
    const std::vector<std::uint8_t>& source_cols = kept_cols.source;
    // The columns that share the middle column's pattern take their pixels pre-scaled across;
    // in the rows of cells that share the middle row's pattern, pre-scaled both ways while a
    // cell is at most 16 canvas rows tall (so no block outgrows the cell scaled across).
    const auto pattern_of = [](const std::vector<CellSpan>& spans,
                               const std::vector<std::uint8_t>& source) {
        // The middle cell is used since the first and last may be cut by the canvas edge and so
        // have a shorter pattern.
        const CellSpan& middle = spans[spans.size() / 2];
        return std::span<const std::uint8_t>(source.data() + middle.first,
                                             static_cast<std::size_t>(middle.hi - middle.lo));
    };
    const auto shares = [](const CellSpan& span, const std::vector<std::uint8_t>& source,
                           std::span<const std::uint8_t> pattern) {
        // Both the length and the source pixels must agree. At scale 1.3 a cell is 20.8 pixels
        // wide, so cells take 20 or 21 canvas pixels and some cannot use the common block.
        return static_cast<std::size_t>(span.hi - span.lo) == pattern.size() &&
               std::equal(pattern.begin(), pattern.end(), source.data() + span.first);
    };
    const std::span<const std::uint8_t> pattern = pattern_of(col_spans, source_cols);
    const std::size_t across = pattern.size();
    std::span<const std::uint8_t> row_pattern = pattern_of(row_spans, source_rows);
    if (row_pattern.size() > 16) row_pattern = {};
    plain.scale_by(pattern, row_pattern);
    const std::size_t columns = col_spans.size();
    std::vector<std::uint8_t> common(columns);
    std::vector<std::size_t> odd;  // the other columns
    for (std::size_t k = 0; k < columns; ++k) {
        common[k] = shares(col_spans[k], source_cols, pattern);
        if (!common[k]) odd.push_back(k);
    }
    // The cells with drawings, pre-scaled this frame by the pixels they come from: offsets in
    // `drawing_scaled` plus 1, across and both ways.
    std::vector<std::uint8_t> drawing_scaled;
    // Index 0 holds blocks scaled across, index 1 those scaled both ways. The composed pixels'
    // address can serve as key because ComposedCells leaves its cells in place as it grows.
    std::array<std::unordered_map<const std::uint8_t*, std::size_t>, 2> drawing_scaled_at;
    std::vector<std::uint8_t> inside_column(columns);  // at or right of the camera's left edge
    // A cell cut by the top or left edge is drawn without its ground drawings and does not advance
    // the pen. With left at 8, column 0 starts at 0 and is outside, while column 1 starts at 16
    // and is inside.
    for (std::size_t k = 0; k < columns; ++k)
        inside_column[k] = 16.0 * static_cast<double>(c0 + static_cast<std::int64_t>(k)) >= left;
    ComposedCells cache;
    // One pen runs through the visible cells in map order, starting from the scene's, so visiting
    // the cells in another order would change colours.
    std::uint8_t pen = scene.pen;
    std::vector<std::uint8_t> drawn(scene.objects.size());
    const CellSources sources{assets, scene, sheet_x, sheet_obj, mark, overlay, drawn};
    std::vector<const std::uint8_t*> row(columns);  // composed pixels by column, null: none
    // Read once: the loop's byte stores could otherwise alias them.
    const std::uint8_t* const cells = map.cells.data();
    const std::size_t cell_bytes = map.cells.size(), map_cols = map.cols;
    const std::size_t objects = scene.objects.size(), npcs = scene.npcs.size();
    const bool dark = scene.dark;
    // Start of the offset table, indexed below as 2 * slot + both. It holds for the whole call
    // because the table is not resized after scale_by().
    std::size_t* const plain_scaled = &plain.scaled_at(0, false);
    for (std::int64_t r = r0; r < r1; ++r) {
        const CellSpan& rows = row_spans[static_cast<std::size_t>(r - r0)];
        // Decided once for a row of cells; a row cut by the canvas edge usually fails the test and
        // picks its source rows from the 16-row block instead.
        const bool both = !row_pattern.empty() && shares(rows, source_rows, row_pattern);
        // The row's cells first, in map order (pens and units run through them in that order).
        bool whole = true;
        const bool inside_row = 16.0 * static_cast<double>(r) >= top;
        // A pre-scaled cell goes onto the canvas as soon as it is found.
        std::uint8_t* const row_start =
            canvas.pixels.data() + static_cast<std::size_t>(rows.lo) * canvas.width;
        const std::size_t width = canvas.width, down = static_cast<std::size_t>(rows.hi - rows.lo);
        const std::uint8_t* const source = both ? nullptr : source_rows.data() + rows.first;
        const auto place = [&](std::size_t k, const std::uint8_t* block) {
            // At a very small scale a cell may cover no canvas pixel at all, and then there is
            // nothing to copy.
            if (across == 0 || down == 0) return;
            std::uint8_t* to = row_start + static_cast<std::size_t>(col_spans[k].lo);
            // Widths 4 and 16, which whole cells have at scales 0.25 and 1, get copies of fixed
            // length. The other widths go through the same code with the length known at run time.
            switch (across) {
                case 4:
                    put_scaled<4>(to, width, block, across, down, source);
                    break;
                case 16:
                    put_scaled<16>(to, width, block, across, down, source);
                    break;
                default:
                    put_scaled<0>(to, width, block, across, down, source);
                    break;
            }
        };
        for (std::int64_t c = c0; c < c1; ++c) {
            const auto k = static_cast<std::size_t>(c - c0);
            row[k] = nullptr;
            // The cell's three bytes, as map_cell reads them (r and c lie within the map).
            const std::size_t at =
                (static_cast<std::size_t>(r) * map_cols + static_cast<std::size_t>(c)) * 3;
            // The map's bytes end before this cell. Its pixels are left as they were, and `whole`
            // stops the row copy below from spreading the pixels above it downwards.
            if (at + 3 > cell_bytes) {
                whole = false;
                continue;
            }
            const std::uint8_t flags = cells[at];
            const std::uint8_t tile = cells[at + 1];
            const std::uint8_t attribute = cells[at + 2];
            std::uint8_t light = 0;
            if (dark) {
                // A cell is lit when a member stands at most two cells away in both directions,
                // diagonals included. A member at (10, 10) lights rows 8 to 12 and columns 8 to
                // 12.
                const bool lit = std::ranges::any_of(party, [&](Cell p) {
                    return std::max(std::abs(p.first - r), std::abs(p.second - c)) <= 2;
                });
                light = lit ? 1 : 2;
            }
            const bool inside = inside_row && inside_column[k] != 0;
            const std::size_t first = flags >> 1;
            const bool drawings = inside && first >= 1 && first <= 127 && first < objects;
            const CellBytes bytes{flags, tile, attribute, light};
            if (drawings) {
                // Holds everything that can differ between cells of this call and affect the
                // result, the incoming pen included. The object chains are the same throughout the
                // call, and the cache ends with it, so they need no place in the key.
                const std::uint64_t key = std::uint64_t{flags} << 8 | std::uint64_t{tile} << 16 |
                                          std::uint64_t{attribute} << 24 |
                                          std::uint64_t{pen} << 32 | std::uint64_t{light} << 40;
                Composed* found = cache.find(key);
                if (found == nullptr) {
                    Composed cell{panels::new_canvas(16, 16), pen};
                    compose_cell(sources, bytes, true, cell);
                    found = &cache.add(key, std::move(cell));
                }
                // Carried on for cells found in the cache as well, or the colours of later
                // drawings would depend on which cells were reused.
                pen = found->pen;
                row[k] = found->pixels.pixels.data();
                if (common[k] != 0) {
                    // A reference to the stored offset, 0 on first use. The block is pasted at
                    // once from the fresh buffer address, since a later append may move the
                    // buffer.
                    std::size_t& made = drawing_scaled_at[both][row[k]];
                    if (made == 0)
                        made = append_scaled(drawing_scaled, row[k], pattern,
                                             both ? row_pattern : kAllSourceRows);
                    place(k, drawing_scaled.data() + made - 1);
                }
            } else {
                const std::size_t slot = PlainCells::slot(flags, tile, attribute, light);
                if (common[k] != 0) {
                    // Adding cells and blocks does not touch the offset table, so this reference
                    // is still good when the new offset is assigned.
                    std::size_t& made = plain_scaled[2 * slot + both];
                    if (made == 0) made = plain.add_scaled(plain_cell(plain, sources, bytes), both);
                    place(k, plain.scaled().data() + made - 1);
                } else {
                    row[k] = plain_cell(plain, sources, bytes);
                }
            }
            // The low six attribute bits are the number of the unit on the cell, counted from 1,
            // with 0 for none: 1 means npcs[0]. Units on unlit cells are not collected, which
            // hides them from draw_npcs().
            const std::uint8_t a = attribute & 0x3F;
            if (light != 2 && a != 0 && a - 1u < npcs)
                units.push_back(
                    {{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)}, a - 1u});
        }
        // Then the other cells, canvas row by row; a row showing the same source row as the
        // one above it (a cell drawn taller than 16) is that row again.
        if (odd.empty()) continue;
        // The copy below covers the full width, common columns included. That does no harm, as
        // they too show the same source row there.
        const std::int64_t span_lo = col_spans.front().lo, span_hi = col_spans.back().hi;
        for (std::int64_t i = rows.lo; i < rows.hi; ++i) {
            const std::size_t sy = source_rows[rows.first + static_cast<std::size_t>(i - rows.lo)];
            std::uint8_t* to = canvas.pixels.data() + static_cast<std::size_t>(i) * canvas.width;
            // Looks at the source row of the canvas row above within the same cells. At scale 4
            // one row in four is built and the next three are copies.
            if (whole && i > rows.lo &&
                source_rows[rows.first + static_cast<std::size_t>(i - rows.lo) - 1] == sy) {
                std::memcpy(to + span_lo, to - canvas.width + span_lo,
                            static_cast<std::size_t>(span_hi - span_lo));
                continue;
            }
            for (const std::size_t k : odd) {
                const CellSpan& cols = col_spans[k];
                // No composed pixels were found for this column, so the canvas keeps what it had.
                if (row[k] == nullptr) continue;
                const std::uint8_t* from = row[k] + 16 * sy;
                const std::uint8_t* sx = source_cols.data() + cols.first;
                for (std::int64_t j = cols.lo; j < cols.hi; ++j) to[j] = from[sx[j - cols.lo]];
            }
        }
    }
}

// The sequence number ties the progress to the step it was counted for; a scene with a newer step
// does not play with the old progress.
bool playing(const Scene& scene, const panels::GameView& view) {
    return view.effect_playing && view.effect_sequence == scene.combat.fx.seq;
}

void draw_npcs(const assets::PanelAssets& assets, const Scene& scene, const panels::GameView& view,
               PanelCanvas& canvas, const Camera& cam,
               const std::vector<std::pair<Cell, std::size_t>>& units) {
    // Scroll and positions are in half cells. The 7 x 12 cell window is 14 x 24 of them and a unit
    // takes two each way, so the last places wholly inside are top + 12 and left + 22.
    const bool classic = view.fixed_view && view.layout_preset == 1;
    const auto top = static_cast<std::int16_t>(scene.view_top);
    const auto left = static_cast<std::int16_t>(scene.view_left);
    const ks1::round::Fx& fx = scene.combat.fx;
    for (const auto& [cell, index] : units) {
        const ks1::scene::NpcRecord& npc = scene.npcs[index];
        const std::int16_t hr = word_at(npc, 32), hc = word_at(npc, 34);
        if (classic && (hr < top || hr > top + 12 || hc < left || hc > left + 22)) continue;
        // An odd half-cell position moves the unit 8 map pixels into the next cell: word 9 on cell
        // row 4 gives 64 + 8 = 72.
        double row = 16.0 * cell.first + ((hr & 1) ? 8 : 0);
        double col = 16.0 * cell.second + ((hc & 1) ? 8 : 0);
        // The effect numbers its NPCs from 1, hence the added 1.
        const bool walking =
            fx.unit && fx.unit->kind == ks1::round::Unit::Kind::Npc && fx.unit->index == index + 1;
        if (playing(scene, view) && walking && fx.walk.size() > 1) {
            // The walk is done at progress 0.625 and the unit then waits at the end of it. It
            // moves in whole cells: with 5 cells and progress 0.25, t = 0.4 and floor(4 * 0.4) =
            // 1, the second cell.
            const double t = std::clamp(1.6 * view.effect_progress, 0.0, 1.0);
            const auto at = static_cast<std::size_t>(std::floor((fx.walk.size() - 1) * t));
            row = 16.0 * fx.walk[at].row;
            col = 16.0 * fx.walk[at].col;
        }
        const engine::bin::Pic* sprite = npc_sprite(assets, scene, npc[8]);
        if (!sprite) continue;
        // The strip has blocks of eight 16-pixel pictures, 128 pixels wide, and the first block is
        // skipped. Byte 40 = 1 and byte 36 = 3 read at x = 128 + 128 + 48 = 304. Pixels of colour
        // 1 are left out.
        blit_scaled(cam, canvas, *sprite, {128 + 128 * npc[40] + 16 * (npc[36] % 8), 0, 16, 16},
                    static_cast<float>(row), static_cast<float>(col), 1);
    }
}

void draw_party(const assets::PanelAssets& assets, const Scene& scene, PanelCanvas& canvas,
                const Camera& cam) {
    const std::uint16_t a = scene.animation;
    // Gives the x of an animation block in the strip. Frame 0 is the first block; frame 2 on foot
    // starts at 256. With a vehicle the blocks are counted one lower and from the scene's
    // animation, so an animation of 2 starts at 128.
    const auto block = [&](std::uint32_t f) -> std::int32_t {
        if (f == 0) return 0;
        if (scene.vehicle != 0) return 128 * (static_cast<std::int32_t>(a) - 1);
        return static_cast<std::int32_t>(128 * f);
    };
    if (!scene.broken) {
        const engine::bin::Pic* sprite = picture(assets.c_dat, scene.vehicle != 0 ? 1 : 0);
        if (!sprite) return;
        // A grouped party is one sprite. Its position is in half cells of 8 map pixels, read as
        // signed.
        blit_scaled(cam, canvas, *sprite, {block(a) + 16 * (scene.facing % 8), 0, 16, 16},
                    8.0f * static_cast<std::int16_t>(scene.row),
                    8.0f * static_cast<std::int16_t>(scene.col), 1);
        return;
    }
    // The walkers of a broken party share one strip, the one npc_sprite() gives for picture number
    // 2.
    const engine::bin::Pic* sprite = picture(assets.c_dat, std::size_t{scene.pictures[2]} + 4);
    for (std::uint8_t k = 0; k < 5; ++k) {
        const ks1::scene::WalkerRecord& w = scene.walkers[k];
        if (w[0] == 0) continue;
        const float row = 8.0f * word_at(w, 8), col = 8.0f * word_at(w, 10);
        // The current walker is animated by the scene's counter; the others show the frame kept in
        // word 20 of their own record.
        const std::uint32_t frame =
            k == scene.walker ? a : static_cast<std::uint16_t>(word_at(w, 20));
        if (sprite)
            blit_scaled(cam, canvas, *sprite, {block(frame) + 16 * (w[1] % 8), 0, 16, 16}, row, col,
                        1);
        // Drawn on a canvas of its own at full size and then scaled, because a ground drawing
        // takes no scale. The colour is the slot plus 1, the same as in the squares and order
        // lines of a fight.
        PanelCanvas number = panels::new_canvas(16, 16);
        (void)panels::draw_ground_drawing(assets, number, 49, 5, 6,
                                          static_cast<std::uint8_t>(k + 1));
        paint_scaled(cam, canvas, row, col, 16.0,
                     [&](std::int32_t y, std::int32_t x) -> std::optional<std::uint8_t> {
                         // The clamp catches the index of 16 that paint_scaled() can give through
                         // rounding at the edge.
                         const std::uint8_t v =
                             number.at(static_cast<std::uint32_t>(std::clamp(x, 0, 15)),
                                       static_cast<std::uint32_t>(std::clamp(y, 0, 15)));
                         // Colour 0 is left out so that the sprite below stays visible.
                         if (v == 0) return std::nullopt;
                         return v;
                     });
    }
}

// Draws the tactical layers in a fixed order in which later ones cover earlier ones: squares,
// lines, label, marks, flags, effects, border and the far view.
void draw_fight(const assets::PanelAssets& assets, const Scene& scene, const panels::GameView& view,
                PanelCanvas& canvas, const Camera& cam) {
    const ks1::scene::CombatLayer& fight = scene.combat;
    const std::uint8_t m = scene.acting;
    // Offset and size are map pixels relative to the cell's corner, so a square grows and shrinks
    // with the zoom.
    const auto square = [&](Cell c, double offset, double size, std::uint8_t colour) {
        frame_square(cam, canvas, static_cast<float>(16.0 * c.first + offset),
                     static_cast<float>(16.0 * c.second + offset), static_cast<float>(size),
                     colour);
    };
    // Acting member and hover squares.
    if (m <= 4)
        for (Cell c : member_cells(scene, m, m + 1u))
            square(c, 0, 16, static_cast<std::uint8_t>(m + 1));
    // Kind 0 is a cell with its row in a and column in b. Kind 3 names a member in sub, kind 1
    // with sub 0 names one in a, and kind 1 with sub 1 names an NPC in the low byte of a.
    const panels::ViewTarget& hover = view.hover;
    if (hover.kind == 0) square({hover.a, hover.b}, 0, 16, 15);
    if ((hover.kind == 3 || (hover.kind == 1 && hover.sub == 0))) {
        const std::size_t n = hover.kind == 3 ? hover.sub : static_cast<std::uint8_t>(hover.a);
        if (n <= 4)
            for (Cell c : member_cells(scene, n, n + 1)) square(c, 0, 16, 15);
    }
    // The NPC number counts from 1, and 0 is tested first because taking 1 from it would give a
    // huge index.
    if (hover.kind == 1 && hover.sub == 1 && (hover.a & 0xFF) != 0)
        if (auto c = npc_cell(scene, (hover.a & 0xFF) - 1u)) square(*c, 0, 16, 15);
    // Member markers and target squares.
    static constexpr std::array<std::uint8_t, 5> kMarker = {15, 14, 8, 12, 4};
    // 4 pixels wide with a margin of 6 on both sides, so centred in the 16-pixel cell. Kinds
    // outside the colour table get 15.
    for (const auto& marker : fight.markers)
        square({marker.row, marker.col}, 6, 4, marker.kind < 5 ? kMarker[marker.kind] : 15);
    for (const ks1::round::Cell& c : fight.target_squares) square({c.row, c.col}, 3, 10, 14);
    // Order line of a broken party.
    const std::uint8_t capped = std::min<std::uint8_t>(m, 4);
    if (scene.broken && scene.walkers[capped][0] != 0) {
        // Byte 5 of the walker is the number of the NPC its order aims at, counted from 1; 0 means
        // no line.
        const std::uint8_t t = scene.walkers[capped][5];
        if (t >= 1)
            if (auto to = npc_cell(scene, t - 1u))
                if (auto from = acting_cell(scene))
                    cell_line(cam, canvas, *from, *to, static_cast<std::uint8_t>(capped + 1), true);
    }
    if (auto l = hover_line(scene, view)) cell_line(cam, canvas, l->from, l->to, l->colour, false);
    draw_hover_label(scene, view, canvas, cam, assets);
    // Marked cell: corner brackets, and the corner mark.
    if (fight.marked.state != 2) {
        const auto x0 = nearest((16.0 * fight.marked.col - cam.left) * cam.scale);
        const auto y0 = nearest((16.0 * fight.marked.row - cam.top) * cam.scale);
        // The far edges come from the start of the next cell less one pixel, so the brackets stay
        // inside the cell at any zoom.
        const auto x1 = nearest((16.0 * fight.marked.col + 16 - cam.left) * cam.scale) - 1;
        const auto y1 = nearest((16.0 * fight.marked.row + 16 - cam.top) * cam.scale) - 1;
        // A quarter of the side, at least 2, plus the corner pixel: a 16-pixel cell gets arms of
        // 16 / 4 + 1 = 5 pixels, a 4-pixel cell arms of 3.
        const std::int64_t arm = std::max<std::int64_t>(2, (x1 - x0 + 1) / 4) + 1;
        const std::uint8_t colour = fight.marked.colour ? 14 : 12;
        for (std::int64_t k = 0; k < arm; ++k) {
            put(canvas, x0 + k, y0, colour), put(canvas, x0, y0 + k, colour);
            put(canvas, x1 - k, y0, colour), put(canvas, x1, y0 + k, colour);
            put(canvas, x0 + k, y1, colour), put(canvas, x0, y1 - k, colour);
            put(canvas, x1 - k, y1, colour), put(canvas, x1, y1 - k, colour);
        }
        if (fight.marked.state & 1)
            paint_scaled(cam, canvas, 16.0 * fight.marked.row, 16.0 * fight.marked.col, 16.0,
                         [](std::int32_t y, std::int32_t x) -> std::optional<std::uint8_t> {
                             // A 5 x 5 mark near the top right of the cell: its left, right and
                             // top edges in colour 0, the rest in 11.
                             if (x < 11 || x > 15 || y < 1 || y > 5) return std::nullopt;
                             return (x == 11 || x == 15 || y == 1) ? 0 : 11;
                         });
    }
    // Flag markers.
    for (std::uint8_t k = 0; k < 5; ++k) {
        const auto& flag = fight.flags[k];
        if (!flag.present) continue;
        paint_scaled(cam, canvas, 16.0 * flag.row, 16.0 * flag.col, 16.0,
                     [&](std::int32_t y, std::int32_t x) -> std::optional<std::uint8_t> {
                         // A pole 8 pixels tall with a 5 x 3 pennant at its top, in the colour of
                         // slot k; the rest of the cell is left alone.
                         const bool pole = x == 3 && y >= 2 && y <= 9;
                         const bool pennant = x >= 4 && x <= 8 && y >= 2 && y <= 4;
                         if (!pole && !pennant) return std::nullopt;
                         return static_cast<std::uint8_t>(k + 1);
                     });
    }
    // Effects of the step being played.
    if (playing(scene, view)) {
        const ks1::round::Fx& fx = fight.fx;
        // The result chooses the shape: 0 a small square on the target cell, 170 and 171 solid
        // lines in 10 and 14, and other values a dotted line in 15.
        for (const ks1::round::Shot& s : fx.shots) {
            const Cell from{s.from.row, s.from.col}, to{s.to.row, s.to.col};
            if (s.result == 0)
                square(to, 4, 8, 15);
            else if (s.result == 170)
                cell_line(cam, canvas, from, to, 10, false);
            else if (s.result == 171)
                cell_line(cam, canvas, from, to, 14, false);
            else
                cell_line(cam, canvas, from, to, 15, true);
        }
        for (const ks1::round::Cell& b : fx.blasts) {
            // Starts 2 pixels outside the cell and is 20 wide, so it rings the cell evenly; the
            // inner square marks its middle.
            square({b.row, b.col}, -2, 20, 14);
            square({b.row, b.col}, 4, 8, 12);
        }
        if (view.effect_progress < 0.85f)
            for (const ks1::round::Hit& h : fx.hits) {
                // A damage of 255 is shown as KO and not as a number. The texts disappear at
                // progress 0.85, before the step is over.
                const std::string text = h.damage == 255 ? "KO" : std::to_string(h.damage);
                panels::put_text(assets, canvas, text,
                                 static_cast<std::int32_t>(
                                     nearest((16.0 * h.cell.col + 4 - cam.left) * cam.scale)),
                                 static_cast<std::int32_t>(
                                     nearest((16.0 * h.cell.row + 2 - cam.top) * cam.scale)),
                                 12);
            }
    }
    // Alert border.
    if (fight.alert & 1)
        for (std::uint32_t y = 0; y < canvas.height; ++y)
            for (std::uint32_t x = 0; x < canvas.width; ++x)
                if (x < 2 || y < 2 || x + 2 >= canvas.width || y + 2 >= canvas.height)
                    canvas.pixels[std::size_t{y} * canvas.width + x] = 4;
    // Far view.
    if (cam.scale < 1.0f) {
        // Dots are 3 x 3 canvas pixels whatever the scale, so units can still be found when their
        // sprites shrink to a few pixels.
        const auto dot = [&](double row, double col, std::uint8_t colour) {
            const auto x = nearest(std::floor((col - cam.left) * cam.scale));
            const auto y = nearest(std::floor((row - cam.top) * cam.scale));
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) put(canvas, x + dx, y + dy, colour);
        };
        for (const ks1::scene::NpcRecord& npc : scene.npcs) {
            const std::int16_t r = word_at(npc, 32), c = word_at(npc, 34);
            if (r == 0 && c == 0) continue;
            // Half-cell positions times 8 give the unit's corner, and 8 more its middle.
            dot(8.0 * r + 8, 8.0 * c + 8, side_colour(npc));
        }
        // One bit for each slot, lowest first: 5 means slots 0 and 2. An empty party record gives
        // no dots for members.
        const std::uint8_t alive = scene.party.empty() ? 0 : scene.party[0];
        if (scene.broken) {
            for (std::uint8_t k = 0; k < 5; ++k)
                if ((alive >> k & 1) && scene.walkers[k][0] != 0)
                    dot(8.0 * word_at(scene.walkers[k], 8) + 8,
                        8.0 * word_at(scene.walkers[k], 10) + 8, static_cast<std::uint8_t>(k + 1));
        } else if (alive >> capped & 1) {
            // A grouped party gets one dot, in the acting member's colour, and just when that
            // member's bit is set.
            dot(8.0 * static_cast<std::int16_t>(scene.row) + 8,
                8.0 * static_cast<std::int16_t>(scene.col) + 8,
                static_cast<std::uint8_t>(capped + 1));
        }
        // Centred on the acting cell, since -464 + 944 / 2 = 8 is the cell's middle. It reaches 29
        // cells past the cell on each side, 59 cells in total.
        if (auto c = acting_cell(scene)) square(*c, -464, 944, 6);
    }
}

}  // namespace

void blit_scaled(const Camera& camera, PanelCanvas& canvas, const engine::bin::Pic& picture,
                 panels::PanelRect source, float row, float col, std::uint8_t key) {
    // The source's width is the size on both axes, so a source lower than it is wide leaves the
    // rows below it unpainted.
    paint_scaled(camera, canvas, row, col, static_cast<double>(source.width),
                 [&](std::int32_t y, std::int32_t x) -> std::optional<std::uint8_t> {
                     // Without this test an index rounded up to the width would show a column of
                     // the neighbouring picture in the strip.
                     if (x >= static_cast<std::int32_t>(source.width) ||
                         y >= static_cast<std::int32_t>(source.height))
                         return std::nullopt;
                     const auto v = panels::pic_pixel(picture, std::int64_t{source.x} + x,
                                                      std::int64_t{source.y} + y);
                     if (!v || *v == key) return std::nullopt;
                     return v;
                 });
}

void frame_square(const Camera& camera, PanelCanvas& canvas, float row, float col, float size,
                  std::uint8_t colour) {
    const std::int64_t x0 = nearest((double{col} - camera.left) * camera.scale);
    const std::int64_t y0 = nearest((double{row} - camera.top) * camera.scale);
    // Rounded apart from the position, so the square keeps the same side while the camera moves. A
    // side under half a pixel becomes 0 and nothing is drawn.
    const std::int64_t s = nearest(double{size} * camera.scale);
    if (s <= 0) return;
    const std::int64_t x1 = x0 + s - 1, y1 = y0 + s - 1;
    // Cuts the loops to the canvas, which matters for squares much larger than it. put() still has
    // to check, because the edge itself may be off the canvas.
    const std::int64_t xa = std::max<std::int64_t>(x0, 0),
                       xb = std::min<std::int64_t>(x1, std::int64_t{canvas.width} - 1);
    const std::int64_t ya = std::max<std::int64_t>(y0, 0),
                       yb = std::min<std::int64_t>(y1, std::int64_t{canvas.height} - 1);
    for (std::int64_t x = xa; x <= xb; ++x) put(canvas, x, y0, colour), put(canvas, x, y1, colour);
    for (std::int64_t y = ya; y <= yb; ++y) put(canvas, x0, y, colour), put(canvas, x1, y, colour);
}

std::vector<Cell> member_cells(const Scene& scene, std::size_t first, std::size_t end) {
    std::vector<Cell> out;
    for (std::size_t k = first; k < end; ++k) {
        // Slots above 4 are skipped, so an acting number of 5 or more gives an empty list instead
        // of reading past the walkers.
        if (k > 4) continue;
        if (!scene.broken) {
            // Added once for each slot asked for, so slots 0 to 4 of a grouped party give the same
            // cell five times. Positions are in half cells: row 9 is cell row 4.
            out.push_back({static_cast<std::int16_t>(static_cast<std::int16_t>(scene.row) / 2),
                           static_cast<std::int16_t>(static_cast<std::int16_t>(scene.col) / 2)});
        } else if (scene.walkers[k][0] != 0) {
            out.push_back({static_cast<std::int16_t>(word_at(scene.walkers[k], 8) / 2),
                           static_cast<std::int16_t>(word_at(scene.walkers[k], 10) / 2)});
        }
    }
    return out;
}

// Runs from the acting member to the hovered cell or NPC. There is no line for other hover kinds,
// a target off the map, or an acting member without a place.
std::optional<HoverLine> hover_line(const Scene& scene, const panels::GameView& view) {
    const panels::ViewTarget& t = view.hover;
    Cell to;
    std::uint8_t colour = 10;
    if (t.kind == 0) {
        to = {t.a, t.b};
    } else if (t.kind == 1 && t.sub == 1 && (t.a & 0xFF) != 0) {
        const std::size_t index = (t.a & 0xFF) - 1u;
        const auto c = npc_cell(scene, index);
        if (!c) return std::nullopt;
        to = *c;
        const ks1::scene::NpcRecord& npc = scene.npcs[index];
        // Colour 12 when the NPC's side bits are 0 or its byte 38 is set, else 10, the colour also
        // used for a plain cell.
        colour = ((npc[13] & 3) == 0 || npc[38] != 0) ? 12 : 10;
    } else {
        return std::nullopt;
    }
    if (!ks1::scene::map_cell(*scene.map, to.first, to.second)) return std::nullopt;
    if (scene.acting > 4) return std::nullopt;
    const auto from = member_cells(scene, scene.acting, scene.acting + 1u);
    if (from.empty()) return std::nullopt;
    return HoverLine{from.front(), to, colour};
}

void draw_hover_label(const Scene& scene, const panels::GameView& view, PanelCanvas& canvas,
                      const Camera& camera, const assets::PanelAssets& assets) {
    if (view.hover.kind != 0) return;
    const std::string& raw = scene.combat.hover_text;
    // Takes the character as unsigned because std::isspace is undefined for negative values other
    // than EOF.
    const auto space = [](unsigned char ch) { return std::isspace(ch) != 0; };
    auto b = std::ranges::find_if_not(raw, space);
    // Searches backwards but no further than b, so an empty text or one of spaces ends with e
    // equal to b and no box is drawn.
    auto e = std::find_if_not(raw.rbegin(), std::make_reverse_iterator(b), space).base();
    if (b >= e) return;
    const std::string text(b, e);
    // 6 pixels a character and 2 on each side: a text of 4 characters makes a box 28 wide. The box
    // is in canvas pixels and does not change with the zoom.
    const std::int64_t bw = static_cast<std::int64_t>(text.size()) * 6 + 4, bh = 12;
    const std::int64_t w = canvas.width, h = canvas.height;
    // One map pixel to the right of the cell. When the box would run over the right edge it goes
    // to the left side instead, ending one map pixel before the cell.
    std::int64_t x = nearest((16.0 * view.hover.b + 17 - camera.left) * camera.scale);
    if (x + bw > w) x = nearest((16.0 * view.hover.b - 1 - camera.left) * camera.scale) - bw;
    // On a canvas narrower than the box the upper limit is raised to 0, since std::clamp needs
    // limits in order; the box then starts at the left edge and is cut.
    x = std::clamp<std::int64_t>(x, 0, std::max<std::int64_t>(w - bw, 0));
    std::int64_t y = nearest((16.0 * view.hover.a - camera.top) * camera.scale);
    y = std::clamp<std::int64_t>(y, 0, std::max<std::int64_t>(h - bh, 0));
    for (std::int64_t r = 0; r < bh; ++r)
        for (std::int64_t k = 0; k < bw; ++k)
            put(canvas, x + k, y + r, (r == 0 || r == bh - 1 || k == 0 || k == bw - 1) ? 15 : 1);
    panels::put_text(assets, canvas, text, static_cast<std::int32_t>(x + 2),
                     static_cast<std::int32_t>(y + 2), 15);
}

void draw_map(const assets::PanelAssets& assets, const Scene& scene, const panels::GameView& view,
              PanelCanvas& canvas, const Camera& camera) {
    // Written as a negation so that a NaN scale is turned away together with 0 and negative ones;
    // the drawing divides by it.
    if (canvas.width == 0 || canvas.height == 0 || !(camera.scale > 0)) return;
    std::vector<std::pair<Cell, std::size_t>> units;
    // Must run first: it fills `units`, which draw_npcs() reads, and it paints the ground that the
    // later layers lie on.
    draw_cells(assets, scene, canvas, camera, units);
    draw_npcs(assets, scene, view, canvas, camera, units);
    draw_party(assets, scene, canvas, camera);
    if (party_combat(scene)) draw_fight(assets, scene, view, canvas, camera);
}

}  // namespace app::viewport

namespace app::panels {

std::uint8_t draw_ground_drawing(const assets::PanelAssets& assets, PanelCanvas& canvas,
                                 std::size_t drawing, std::int32_t x, std::int32_t y,
                                 std::uint8_t pen) {
    // An unknown drawing changes nothing and hands the pen on as it came.
    if (drawing >= assets.ground_ly.size()) return pen;
    constexpr std::int32_t kArea = 64;
    // One scratch screen per thread, its 64 x 64 area rewritten at every use.
    thread_local engine::fb::Framebuffer screen = engine::fb::new_screen();
    for (std::int32_t r = 0; r < kArea; ++r)
        for (std::int32_t k = 0; k < kArea; ++k) {
            // The area starts 16 pixels above and left of the spot, so it covers x - 16 to x + 47
            // and keeps parts of a drawing that reach back past its spot.
            const std::int64_t cx = std::int64_t{x} - 16 + k, cy = std::int64_t{y} - 16 + r;
            // The canvas is copied in first so that pixels the drawing does not touch come back
            // unchanged. Places outside the canvas are filled with 0, which also clears what the
            // last use left there.
            const std::uint8_t v =
                canvas.contains(cx, cy)
                    ? canvas.at(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy))
                    : 0;
            engine::prim::put_pixel(screen.view(), 0, 0, r, k, v, engine::prim::kReplace);
        }
    engine::ly::DrawStyle style;
    style.colour = pen;
    style.mode = engine::prim::kReplace;
    // The spot is (16, 16) of the scratch area, matching the shift by 16 in both copy loops; the
    // three must change together.
    engine::textlog::draw_glyph(screen, 0, 0, assets.ground_ly, static_cast<std::uint32_t>(drawing),
                                16, 16, style);
    for (std::int32_t r = 0; r < kArea; ++r)
        for (std::int32_t k = 0; k < kArea; ++k) {
            const std::int64_t cx = std::int64_t{x} - 16 + k, cy = std::int64_t{y} - 16 + r;
            // Parts beyond the canvas are dropped, so a drawing larger than a 16 x 16 cell is cut
            // at the cell's edge.
            if (canvas.contains(cx, cy))
                canvas.pixels[static_cast<std::size_t>(cy) * canvas.width +
                              static_cast<std::size_t>(cx)] =
                    engine::fb::pixel_index(screen.view(), 0, r, k);
        }
    // The style is passed to the drawing call and read back here, so a colour set while drawing
    // becomes the caller's next pen.
    return style.colour;
}

}  // namespace app::panels
