/*
 * Draws the interface: it chooses how the window is used, has the panels paint indexed canvases,
 * and turns those into window pixels. `render_panels` takes one of two paths from `screen_layout`.
 * The plain path composes a single 320 x 200 canvas with `current_place` and scales it in
 * `render_screen_frame`, which can redraw only the changed box when a `FrameMemory` describes the
 * lent picture. The other path docks the panels on a larger canvas and scales each one on its own
 * in `render_panel_window`. On both paths docking comes before drawing, since canvas sizes come
 * from the placements. Scratch pixel storage is kept per thread between frames.
 */
#include "app/panels/render.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>

#include "app/mouse/decision.h"
#include "app/panels/game_view.h"
#include "app/panels/layout.h"
#include "app/panels/picture.h"
#include "app/panels/registry.h"
#include "app/panels/view.h"
#include "app/panels/view_messages.h"
#include "app/pipeline/scale.h"
#include "app/pipeline/text.h"

namespace app::render {

namespace {

constexpr std::uint64_t kSide = panels::kMaxSide;

bool small_window(std::uint64_t w, std::uint64_t h) {
    return h < 480 || w < 640;
}

// The plain screen's image size and place for a shape and scale.
void place_plain(ScreenLayout& l, std::uint64_t lines, Scale scale) {
    const std::uint64_t w = l.window_width, h = l.window_height;
    // An empty window leaves the image fields as they were and avoids dividing a zero size further
    // on.
    if (w == 0 || h == 0) return;
    // The largest whole scale that fits both ways. With lines = 240, a 1920 x 1080 window gives
    // min(4, 6) = 4, an image of 1280 x 960 placed at (320, 60).
    const std::uint64_t k = std::min(h / lines, w / 320);
    std::uint64_t iw = 0, ih = 0;
    if (k >= 1 && scale == Scale::Integer) {
        iw = 320 * k;
        // Without whole scaling, or in a window too small for scale 1, the image keeps its shape
        // and touches two window edges. For 1920 x 1080 and lines = 240, 1080 * 320 is less than
        // 240 * 1920, so the height limits it: 1440 x 1080 at x = 240.
        ih = lines * k;
    } else if (h * 320 < lines * w) {
        iw = h * 320 / lines;
        ih = h;
    } else {
        iw = w;
        // A very narrow window would round the height down to 0; at least one row is kept.
        ih = std::max<std::uint64_t>(lines * w / 320, 1);
    }
    l.image_width = iw;
    l.image_height = ih;
    l.image_x = (w - std::min(w, iw)) / 2;
    l.image_y = (h - std::min(h, ih)) / 2;
}

std::uint32_t canvas_side(double v) {
    // Written as a negated comparison so that NaN also gives 1 and never reaches the cast.
    if (!(v >= 1)) return 1;
    return static_cast<std::uint32_t>(std::min(std::floor(v), double{kSide}));
}

}  // namespace

ScreenLayout screen_layout(std::uint64_t width, std::uint64_t height, const Look& look,
                           const std::optional<ks1::scene::Scene>& scene) {
    ScreenLayout l;
    // Both sides are capped first, so the products in the size calculations stay far from overflow
    // and the layout may describe less than the window asked for.
    l.window_width = std::min(width, kSide);
    l.window_height = std::min(height, kSide);
    const std::uint64_t w = l.window_width, h = l.window_height;
    const std::uint64_t lines = scale::height_unit(look.shape);
    const bool classic = look.layout.preset == LayoutPreset::Classic;
    // The plain screen is the fallback for every case the docked layout does not serve. Its scale
    // comes from the effective look, so a large window with a layout other than Classic fills even
    // when whole scaling is chosen.
    if (small_window(w, h) || classic || !scene || scene->kind != ks1::scene::ScreenKind::Ground) {
        place_plain(l, lines, effective_look(w, h, look).scale);
        return l;
    }
    const double aspect = look.shape == Shape::Square ? 1.0 : 1.2;
    ScreenLayout fitted = l;
    place_plain(fitted, lines, Scale::Fill);
    const double fit = static_cast<double>(fitted.image_width) / 320.0;
    const double hd = static_cast<double>(h), wd = static_cast<double>(w);
    // s is window pixels per canvas unit across; down the screen a unit takes aspect * s. Dividing
    // the height by 316 units sets the usual size, and `fit` stops a narrow window from getting a
    // canvas less than about 320 units wide.
    double s = std::min(hd / (316.0 * aspect), fit);
    // Whole scaling accepts a shorter canvas, 268 units, to reach a larger step. At 1920 x 1080
    // with square pixels 1080 / 268 = 4.03, so if `fit` is no smaller s becomes 4 and the canvas
    // 480 x 270. Below 1 the fractional scale stands.
    if (look.scale == Scale::Integer) {
        const double v = std::min(hd / (268.0 * aspect), fit);
        if (v >= 1) s = std::floor(v);
    }
    s = std::max(s, 1.0 / 8192.0);
    l.canvas_width = canvas_side(wd / s);
    l.canvas_height = canvas_side(hd / (aspect * s));
    l.image_x = l.image_y = 0;
    l.image_width = w;
    l.image_height = h;
    l.plain = false;
    return l;
}

// The rectangle carries the window size along with the image, because the drawing code uses that
// width as its row stride.
ScreenRect image_rect(const ScreenLayout& layout) {
    return ScreenRect{layout.image_x,      layout.image_y,      layout.image_width,
                      layout.image_height, layout.window_width, layout.window_height};
}

// Small windows and the Classic layout keep the user's choices; elsewhere the plain screen is
// filled and the layout counts as Modern. The result is a copy, so the stored settings are not
// touched.
Look effective_look(std::uint64_t width, std::uint64_t height, const Look& look) {
    if (small_window(width, height) || look.layout.preset == LayoutPreset::Classic) return look;
    Look out = look;
    out.scale = Scale::Fill;
    out.layout.preset = LayoutPreset::Modern;
    return out;
}

bool is_overlay(const panels::PanelEntry& e) {
    return e.side == panels::PanelSide::Anchored || e.side == panels::PanelSide::Centred;
}

namespace {

std::pair<std::uint32_t, std::uint32_t> panel_size(const panels::PanelEntry& e) {
    if (const auto* d = std::get_if<panels::Docked>(&e.placement))
        return {d->rect.width, d->rect.height};
    if (const auto* w = std::get_if<panels::InWindow>(&e.placement)) return {w->width, w->height};
    return {0, 0};
}

// The grip's checkerboard of indices 7 and 8 on the canvas edge that faces the screen.
void draw_grip(panels::PanelCanvas& c, const panels::PanelEntry& e) {
    if (c.height == 0) return;
    const std::uint32_t w = c.width, h = c.height;
    std::uint32_t x0 = 0, y0 = 0, gw = 0, gh = 0;
    const bool window = std::holds_alternative<panels::InWindow>(e.placement);
    if (!window && e.side == panels::PanelSide::Left) {
        gw = std::min(w, 3u);
        gh = std::min(h, 32u);
        x0 = w - gw;
        y0 = (h - gh) / 2;
    } else if (!window && e.side == panels::PanelSide::Right) {
        gw = std::min(w, 3u);
        gh = std::min(h, 32u);
        y0 = (h - gh) / 2;
    } else {
        gw = std::min(w, 32u);
        gh = std::min(h, 3u);
        x0 = (w - gw) / 2;
        if (!window && e.side == panels::PanelSide::Top) y0 = h - gh;
    }
    for (std::uint32_t r = y0; r < y0 + gh; ++r)
        for (std::uint32_t k = x0; k < x0 + gw; ++k)
            c.pixels[std::size_t{r} * w + k] = (r + k) % 2 == 0 ? 7 : 8;
}

}  // namespace

// The result points into the registry, so its entries must not be added or removed while the list
// is in use. An entry has to pass every test below to be listed.
std::vector<const panels::PanelEntry*> collect_panels(const panels::PanelRegistry& registry,
                                                      const ks1::scene::Scene& scene,
                                                      const panels::GameView& view, Target target) {
    std::vector<const panels::PanelEntry*> out;
    for (const panels::PanelEntry& e : registry.entries) {
        if (e.hidden || std::holds_alternative<panels::Hidden>(e.placement)) continue;
        // A panel whose own view is not there yet shows its part of the 1990 screen.
        if (!e.view && !e.classic) continue;
        if (!e.kinds.empty() && std::ranges::find(e.kinds, scene.kind) == e.kinds.end()) continue;
        if (e.available && !e.available(scene)) continue;
        if (e.view && !e.view->active(view)) continue;
        // A window of the panel's own outranks the owner. The main target takes the panels with
        // neither, a window target those of that window, and any other target skips this choice.
        std::optional<std::uint64_t> window = e.owner;
        if (const auto* w = std::get_if<panels::InWindow>(&e.placement)) window = w->window;
        if (target.kind == Target::Kind::Main && window) continue;
        if (target.kind == Target::Kind::Window && window != target.window) continue;
        out.push_back(&e);
    }
    // The list is in painting order, so later panels cover earlier ones. Overlays follow all
    // docked panels whatever their priority, and the stable sort keeps registry order among
    // equals.
    std::ranges::stable_sort(out, [](const panels::PanelEntry* a, const panels::PanelEntry* b) {
        return std::pair{is_overlay(*a), a->priority} < std::pair{is_overlay(*b), b->priority};
    });
    return out;
}

// One drawn panel is made per entry, in the same order. Callers pair the two lists by index, so
// skipping an entry here would break them.
std::vector<DrawnPanel> draw_panels(std::span<const panels::PanelEntry* const> entries,
                                    const ks1::scene::Scene& scene, const panels::GameView& view) {
    std::vector<DrawnPanel> out;
    for (const panels::PanelEntry* e : entries) {
        const auto [w, h] = panel_size(*e);
        DrawnPanel drawn{e->name, {}, std::nullopt, panels::new_canvas(w, h)};
        if (const auto* d = std::get_if<panels::Docked>(&e->placement)) drawn.rect = d->rect;
        if (const auto* pw = std::get_if<panels::InWindow>(&e->placement)) {
            drawn.window = pw->window;
            // A panel in its own window starts at that window's corner and takes its size from the
            // canvas just made, so the two agree.
            drawn.rect = {0, 0, drawn.canvas.width, drawn.canvas.height};
        }
        // In the Classic layout a panel with a classic rectangle shows that part of the 1990
        // screen instead of its own view. The fixed Viewport is the exception, and an entry
        // without a view takes the classic part in every layout.
        const bool fixed_viewport = e->name == "Viewport" && view.fixed_view;
        if (e->classic && ((view.layout_preset == 1 && !fixed_viewport) || !e->view))
            picture::draw(*e->classic, scene, view, drawn.canvas);
        else if (e->view)
            e->view->draw(scene, view, drawn.canvas);
        // The grip goes on last so that the panel's own drawing cannot cover it.
        if (view.grip_panel == e->name && e->may_window) draw_grip(drawn.canvas, *e);
        out.push_back(std::move(drawn));
    }
    return out;
}

std::optional<DrawnPanel> dock_indicator(const panels::PanelRegistry& registry,
                                         const panels::GameView& view, std::uint32_t width,
                                         std::uint32_t height) {
    if (!view.drag_panel) return std::nullopt;
    const auto entry =
        std::ranges::find(registry.entries, *view.drag_panel, &panels::PanelEntry::name);
    if (entry == registry.entries.end()) return std::nullopt;
    const std::uint32_t w = std::min(width, panels::kMaxSide);
    const std::uint32_t h = std::min(height, panels::kMaxSide);
    // The strip starts as the whole area and is cut to 2 units on the panel's side: for a Bottom
    // panel on 320 x 200 it is row 198, height 2. An area too thin to cut is marked whole. Every
    // side without a case of its own is shown at the right.
    panels::PanelRect r{0, 0, w, h};
    switch (entry->side) {
        case panels::PanelSide::Top:
            r.height = std::min(h, 2u);
            break;
        case panels::PanelSide::Bottom:
            if (h > 1) r = {0, static_cast<std::int32_t>(h - 2), w, 2};
            break;
        case panels::PanelSide::Left:
            r.width = std::min(w, 2u);
            break;
        default:
            if (w > 1) r = {static_cast<std::int32_t>(w - 2), 0, 2, h};
            break;
    }
    DrawnPanel drawn{entry->name, r, std::nullopt, panels::new_canvas(r.width, r.height)};
    std::ranges::fill(drawn.canvas.pixels, std::uint8_t{14});
    return drawn;
}

std::vector<DrawnPanel> collect_drawn_panels(const panels::PanelRegistry& registry,
                                             const ks1::scene::Scene& scene,
                                             const panels::GameView& view, std::uint64_t window) {
    // All windows' panels are collected and drawn, and the loop then keeps those of the one asked
    // for: panels placed in it and docked overlays it owns. Both lists have the same order, which
    // is why one index serves both.
    const auto entries = collect_panels(registry, scene, view, {Target::Kind::Any, 0});
    std::vector<DrawnPanel> drawn = draw_panels(entries, scene, view);
    std::vector<DrawnPanel> out;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        const panels::PanelEntry& e = *entries[i];
        const auto* placed = std::get_if<panels::InWindow>(&e.placement);
        const bool own = placed && placed->window == window;
        const bool overlay = is_overlay(e) && e.owner == window &&
                             std::holds_alternative<panels::Docked>(e.placement);
        if (own || overlay) out.push_back(std::move(drawn[i]));
    }
    return out;
}

namespace {

// The share of the image a canvas span covers: min(image, max(v, 0) x image / canvas).
std::uint64_t image_span(std::int64_t v, std::uint64_t image, std::uint32_t canvas) {
    const std::uint64_t c = std::max<std::uint32_t>(canvas, 1);
    const auto from = static_cast<std::uint64_t>(std::max<std::int64_t>(v, 0));
    // Both edges of a panel go through this same rounding, so neighbours meet without gap or
    // overlap. With a canvas of 561 and an image of 1920, the edge at 433 becomes 433 * 1920 / 561
    // = 1481 for the panel on either side of it.
    return std::min<std::uint64_t>(image, from * image / c);
}

// Decides whether text takes part in the screen effect: drawn at once it is in the picture the
// effect works on, otherwise it is laid over the finished result.
bool text_at_once(const Look& look) {
    return look.layout.preset == LayoutPreset::Classic || look.text_colour == TextColour::Original;
}

// Text waiting until after the screen effect. `panel` points into the caller's drawn panels, which
// outlive the call; the indices are owned because they are the changed copy with the replaced
// glyphs taken out.
struct PlacedText {
    ScreenRect rect;
    const DrawnPanel* panel = nullptr;
    std::vector<std::uint8_t> indices;
};

// The window-sized picture before its screen effect and the scaled panel, kept from frame to
// frame: refilled in place where fresh storage each frame would be fresh pages to clear.
struct RenderScratch {
    Pixels picture;
    Pixels scaled;
    Pixels colours;  // the plain screen's source rows coloured, where they changed
};

RenderScratch& render_scratch() {
    // One set for each thread, so threads do not share buffers. The reference stays valid between
    // calls, but the contents last only until the next drawing on the same thread.
    thread_local RenderScratch scratch;
    return scratch;
}

}  // namespace

Pixels render_panel_window(std::span<const DrawnPanel> drawn, const ScreenLayout& layout,
                           const Look& look, Pixels reuse) {
    const std::uint64_t W = layout.window_width, H = layout.window_height;
    if (W == 0 || H == 0 || W > kSide || H > kSide) return {};
    RenderScratch& scratch = render_scratch();
    // Without a screen effect the output is the picture itself, built in the lent storage.
    const bool direct = look.screen == Screen::None;
    // `frame` is a reference to one of two buffers. With an effect the lent storage stays free for
    // the composed output, which must not be the buffer it is read from.
    Pixels& frame = direct ? reuse : scratch.picture;
    if (!scale::fill_frame(frame, W, H, background::colour(look))) return {};
    const std::uint64_t iw = layout.image_width, ih = layout.image_height;
    std::vector<PlacedText> later;
    for (const DrawnPanel& d : drawn) {
        const panels::PanelRect& r = d.rect;
        const std::int64_t x = r.x, y = r.y;
        const std::uint64_t x0 = image_span(x, iw, layout.canvas_width);
        const std::uint64_t x1 = image_span(x + r.width, iw, layout.canvas_width);
        const std::uint64_t y0 = image_span(y, ih, layout.canvas_height);
        const std::uint64_t y1 = image_span(y + r.height, ih, layout.canvas_height);
        // Panels with no visible pixel, such as one wholly off the canvas, end here, so the scaler
        // is not asked for an empty size.
        if (!(x0 < x1 && y0 < y1)) continue;
        const panels::PanelCanvas& c = d.canvas;
        // The drawn panel is const, and glyphs that the text layer will draw again have to leave
        // the pixels first or they would appear twice.
        std::vector<std::uint8_t> indices = c.pixels;
        text::erase_replaced_glyphs(indices, c.width, c.height, c.text, look);
        const Pixels colours = screen::colourize(indices, c.text.palette, look);
        const std::uint64_t tw = x1 - x0, th = y1 - y0;
        scratch.scaled =
            scale::scale_frame(colours, c.width, c.height, tw, th, look, std::move(scratch.scaled));
        const Pixels& scaled = scratch.scaled;
        // A failed scale or a target reaching past the window skips this panel alone; the row
        // copies below rely on both tests.
        if (scaled.size() != tw * th) continue;
        const std::uint64_t ox = layout.image_x + x0, oy = layout.image_y + y0;
        if (ox + tw > W || oy + th > H) continue;
        for (std::uint64_t j = 0; j < th; ++j)
            std::copy_n(scaled.begin() + static_cast<std::ptrdiff_t>(j * tw), tw,
                        frame.begin() + static_cast<std::ptrdiff_t>((oy + j) * W + ox));
        const ScreenRect target{ox, oy, tw, th, W, H};
        if (text_at_once(look))
            text::render_text_layer(frame, target, c.width, c.height, indices, c.text, look);
        else
            later.push_back({target, &d, std::move(indices)});
    }
    screen::CrtMap map;
    Pixels out =
        direct ? std::move(frame)
               : screen::compose(frame, ScreenRect{0, 0, W, H, W, H}, look, map, std::move(reuse));
    // The waiting text is indexed by window size, so a composed picture of another size is
    // returned without it.
    if (out.size() != W * H) return out;
    // Waiting text is laid on in panel order, after all pixels, so it also lies above panels that
    // were painted later.
    for (const PlacedText& t : later)
        text::render_text_layer(out, t.rect, t.panel->canvas.width, t.panel->canvas.height,
                                t.indices, t.panel->canvas.text, look);
    return out;
}

namespace {

// The image box that shows source pixels changed since the last frame (the memory's): the rows
// of changed source rows by the columns of changed source columns, drawn again over the last
// picture with the nearest filter, and the text layer over that box alone; the memory takes the
// box. Only the changed source rows are coloured, into storage kept between frames.
void redraw_changed_box(Pixels& picture, const ScreenRect& rect, FrameMemory& memory,
                        std::span<const std::uint8_t> indices, const screen::IndexedScreen& frame,
                        const Look& look) {
    constexpr std::uint64_t sw = scale::kGameWidth, sh = scale::kGameHeight;
    const std::span<const std::uint8_t> last = memory.indices;
    // An empty box is the answer for every early return below: the picture stands as it is.
    memory.rows_from = memory.rows_to = memory.cols_from = memory.cols_to = 0;
    auto same = [&](std::uint64_t r) {
        return std::memcmp(last.data() + r * sw, indices.data() + r * sw, sw) == 0;
    };
    // r0 is the first changed source row and r1 the one after the last, so unchanged rows between
    // them are drawn again as well.
    std::uint64_t r0 = 0, r1 = sh;
    while (r0 < sh && same(r0)) ++r0;
    if (r0 == sh) return;
    while (r1 > r0 && same(r1 - 1)) --r1;
    // Image row j shows source row j * sh / h: the rows from ceil(r0 * h / sh) to before
    // ceil(r1 * h / sh); columns likewise.
    const std::uint64_t j0 = (r0 * rect.h + sh - 1) / sh;
    // For sh = 200 and an image height of 960, changed row 10 gives j0 = 9799 / 200 = 48 and j1 =
    // 10759 / 200 = 53. Image rows 48 to 52 are the ones showing source row 10.
    const std::uint64_t j1 = std::min(rect.h, (r1 * rect.h + sh - 1) / sh);
    // A shrunken image can skip source rows. At height 100 a change in row 1 alone gives j0 = j1 =
    // 1, so nothing on screen changes.
    if (j0 >= j1) return;
    // c0 only moves left and c1 only right, and each scan stops at the bound found so far. Changes
    // in columns 40 to 59 of one row and 55 to 99 of another give c0 = 40 and c1 = 100.
    std::uint64_t c0 = sw, c1 = 0;
    for (std::uint64_t r = r0; r < r1; ++r) {
        const std::uint8_t* a = last.data() + r * sw;
        const std::uint8_t* b = indices.data() + r * sw;
        std::uint64_t i = 0;
        while (i < c0 && a[i] == b[i]) ++i;
        c0 = std::min(c0, i);
        std::uint64_t k = sw;
        while (k > c1 && a[k - 1] == b[k - 1]) --k;
        c1 = std::max(c1, k);
    }
    const std::uint64_t i0 = (c0 * rect.w + sw - 1) / sw;
    const std::uint64_t i1 = std::min(rect.w, (c1 * rect.w + sw - 1) / sw);
    RenderScratch& scratch = render_scratch();
    // Rows outside r0 to r1 may hold colours of an older frame. That does no harm, because image
    // rows j0 to j1 read only the source rows coloured here.
    scratch.colours.resize(sw * sh);
    screen::colourize_into(indices.subspan(r0 * sw, (r1 - r0) * sw), frame.palette, look,
                           std::span(scratch.colours).subspan(r0 * sw, (r1 - r0) * sw));
    // The layer's writes follow from each pixel's own value: the pixels of unchanged source
    // columns stay as they are, text and all.
    scale::nearest_rows(scratch.colours, sw, sh, rect.w, rect.h, j0, j1,
                        picture.data() + (rect.y + j0) * rect.width + rect.x, rect.width, i0, i1);
    text::render_text_layer(picture, rect, sw, sh, indices, frame.text, look, {j0, j1, i0, i1});
    // The box is stored in window coordinates, with the image's own offset added.
    memory.rows_from = rect.y + j0;
    memory.rows_to = rect.y + j1;
    memory.cols_from = rect.x + i0;
    memory.cols_to = rect.x + i1;
}

}  // namespace

Pixels render_screen_frame(const screen::IndexedScreen& frame, const Look& look,
                           std::uint64_t width, std::uint64_t height, Pixels reuse,
                           FrameMemory* memory) {
    // The memory describes the returned picture, or is forgotten.
    const bool known = memory && memory->valid;
    // `valid` is read before this call, and forgetting comes before any return, so a frame that
    // fails leaves no memory of a picture that was not made. The comparison further down still
    // reads the other fields of the memory.
    if (memory) memory->forget();
    if (width == 0 || height == 0 || width > kSide || height > kSide) return {};
    RenderScratch& scratch = render_scratch();
    // Without a screen effect the output is the picture itself, built in the lent storage:
    // the margins, the scaled screen and the text write every pixel, whatever it held.
    const bool direct = look.screen == Screen::None;
    Pixels& picture = direct ? reuse : scratch.picture;
    const std::uint32_t bg = background::colour(look);
    ScreenLayout l;
    l.window_width = width;
    l.window_height = height;
    place_plain(l, scale::height_unit(look.shape), look.scale);
    const ScreenRect rect = image_rect(l);
    // Everything that copies or scales below depends on this test. When it fails the result is a
    // plain background of the requested size.
    const bool fits = rect.w > 0 && rect.h > 0 && rect.x + rect.w <= width &&
                      rect.y + rect.h <= height &&
                      frame.indices.size() == scale::kGameWidth * scale::kGameHeight;
    std::vector<std::uint8_t> indices;
    if (fits) {
        // The characters the text layer draws again come out of the picture first.
        indices = frame.indices;
        text::erase_replaced_glyphs(indices, scale::kGameWidth, scale::kGameHeight, frame.text,
                                    look);
    }
    // Partial redraw needs the returned picture to be the buffer drawn into, which a screen effect
    // rules out, and the nearest filter, since that is what `redraw_changed_box` scales with.
    const bool remembered = memory && fits && direct && look.filter == Filter::Nearest;
    std::vector<std::int64_t> key;
    if (remembered) {
        key = text::text_layer_key(width * height, rect, scale::kGameWidth, scale::kGameHeight,
                                   indices, frame.text, look);
        FrameMemory& m = *memory;
        // Only the size of the lent storage can be tested, so a caller passing a valid memory must
        // also pass back the unchanged picture it describes. Any difference in look, window,
        // palette or text leads to a full drawing; only the indices may differ.
        if (known && m.look == look && m.width == width && m.height == height &&
            picture.size() == width * height && m.indices.size() == indices.size() &&
            m.palette == frame.palette && m.text_key == key &&
            text::same_layer_text(m.text, frame.text, scale::kGameWidth, scale::kGameHeight)) {
            redraw_changed_box(picture, rect, m, indices, frame, look);
            // The other remembered values were just found to match, so the new indices are the
            // only thing to store besides the valid mark.
            m.indices = std::move(indices);
            m.valid = true;
            // `picture` is a reference, so without the explicit move the return would copy the
            // whole image.
            return std::move(picture);
        }
    }
    bool drawn = false;
    if (fits) {
        const Pixels colours = screen::colourize(indices, frame.palette, look);
        scratch.scaled = scale::scale_frame(colours, scale::kGameWidth, scale::kGameHeight, rect.w,
                                            rect.h, look, std::move(scratch.scaled));
        drawn = scratch.scaled.size() == rect.w * rect.h;
    }
    if (drawn && picture.size() == width * height) {
        // Storage of the right size: only what the screen leaves uncovered takes the background.
        const auto fill = [&](std::uint64_t at, std::uint64_t n) {
            std::fill_n(picture.begin() + static_cast<std::ptrdiff_t>(at), n, bg);
        };
        // Four parts surround the image. A 1280 x 960 image at (320, 60) in 1920 x 1080 leaves 60
        // rows above and below and 320 pixels on each side. The subtractions cannot wrap, because
        // `drawn` implies that the image fits.
        fill(0, rect.y * width);
        for (std::uint64_t j = rect.y; j < rect.y + rect.h; ++j) {
            fill(j * width, rect.x);
            fill(j * width + rect.x + rect.w, width - rect.x - rect.w);
        }
        fill((rect.y + rect.h) * width, (height - rect.y - rect.h) * width);
    } else if (!scale::fill_frame(picture, width, height, bg)) {
        return {};
    }
    if (drawn) {
        const Pixels& scaled = scratch.scaled;
        for (std::uint64_t j = 0; j < rect.h; ++j) {
            std::copy_n(
                scaled.begin() + static_cast<std::ptrdiff_t>(j * rect.w), rect.w,
                picture.begin() + static_cast<std::ptrdiff_t>((rect.y + j) * width + rect.x));
        }
        // On the plain screen the text goes in before the screen effect whatever the text colour
        // setting, unlike in `render_panel_window`.
        text::render_text_layer(picture, rect, scale::kGameWidth, scale::kGameHeight, indices,
                                frame.text, look);
    }
    if (direct) {
        // A picture that was not fully drawn is left out of the memory, so the next frame starts
        // afresh. The box covers the whole window, since every pixel was written.
        if (remembered && drawn) {
            FrameMemory& m = *memory;
            m.look = look;
            m.width = width;
            m.height = height;
            m.indices = std::move(indices);
            m.palette = frame.palette;
            m.text = frame.text;
            m.text_key = std::move(key);
            m.rows_from = 0;
            m.rows_to = height;
            m.cols_from = 0;
            m.cols_to = width;
            m.valid = true;
        }
        return std::move(picture);
    }
    screen::CrtMap map;
    return screen::compose(picture, ScreenRect{0, 0, width, height, width, height}, look, map,
                           std::move(reuse));
}

// The view is taken by value: what docking and sizing change in it serves this frame only. The
// registry is a reference, so the new placements stay after the call.
Pixels render_panels(panels::PanelRegistry& registry, const ks1::scene::Scene& scene,
                     panels::GameView view, const Look& look, std::uint64_t width,
                     std::uint64_t height, Pixels reuse, FrameMemory* memory) {
    if (width == 0 || height == 0 || width > kSide || height > kSide) {
        if (memory) memory->forget();
        return {};
    }
    const ScreenLayout l = screen_layout(width, height, look, scene);
    if (l.plain) {
        // Docking sets the placements, the size update works from them, and only then can the
        // canvases be made, so these steps keep this order.
        layout::dock_panels(registry, scene, view, 320, 200);
        update_view_and_log_sizes(registry, view);
        panels::PanelCanvas composite = place::current_place(registry, scene, view, 320, 200);
        // The strip is copied on after all panels, overlays included, so that it stays visible
        // while a panel is dragged.
        if (const auto indicator = dock_indicator(registry, view, 320, 200))
            panels::blit_canvas(composite, indicator->canvas, indicator->rect.x, indicator->rect.y);
        return render_screen_frame(frame_from_canvas(composite),
                                   effective_look(width, height, look), width, height,
                                   std::move(reuse), memory);
    }
    // The memory describes plain screens alone.
    if (memory) memory->forget();
    layout::dock_panels(registry, scene, view, l.canvas_width, l.canvas_height);
    update_view_and_log_sizes(registry, view);
    const auto entries = collect_panels(registry, scene, view, {Target::Kind::Main, 0});
    std::vector<DrawnPanel> drawn = draw_panels(entries, scene, view);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (entries[i]->name != "Viewport" || !view.fixed_view || !entries[i]->view) continue;
        // The fixed view keeps the 1990 viewport's own size, fitted and centred on black.
        const panels::PanelRect r = drawn[i].rect;
        // The first canvas was drawn at the docked size, so it is blanked to serve as the border
        // and the view is drawn again at 192 x 112.
        drawn[i].canvas = panels::new_canvas(r.width, r.height);
        DrawnPanel own{drawn[i].name, {}, std::nullopt, panels::new_canvas(192, 112)};
        entries[i]->view->draw(scene, view, own.canvas);
        const std::uint64_t w = r.width, h = r.height;
        std::uint64_t fw = 0, fh = 0;
        // The comparison decides which side limits the fit without using fractions. A docked area
        // of 384 x 300 has 43008 <= 57600, so the width limits it: 384 x 224, moved down by (300 -
        // 224) / 2 = 38.
        if (w * 112 <= h * 192) {
            fw = w;
            fh = w * 112 / 192;
        } else {
            fw = h * 192 / 112;
            fh = h;
        }
        // The rectangle is larger or smaller than the 192 x 112 canvas; `render_panel_window`
        // scales the one to the other.
        own.rect = {static_cast<std::int32_t>(r.x + static_cast<std::int64_t>((w - fw) / 2)),
                    static_cast<std::int32_t>(r.y + static_cast<std::int64_t>((h - fh) / 2)),
                    static_cast<std::uint32_t>(fw), static_cast<std::uint32_t>(fh)};
        // Placed right after the blank canvas, it lies above that and below later panels. The
        // insertion shifts `drawn` against `entries`, so the loop has to stop here.
        drawn.insert(drawn.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(own));
        break;
    }
    if (auto indicator = dock_indicator(registry, view, l.canvas_width, l.canvas_height))
        drawn.push_back(std::move(*indicator));
    return render_panel_window(drawn, l, look, std::move(reuse));
}

screen::IndexedScreen frame_from_canvas(const panels::PanelCanvas& canvas) {
    screen::IndexedScreen frame;
    const std::uint32_t w = std::min<std::uint32_t>(canvas.width, 320);
    const std::uint32_t h = std::min<std::uint32_t>(canvas.height, 200);
    // The two sides have different row strides, the canvas width and 320. A larger canvas is cut
    // at the right and bottom, and a smaller one leaves the remaining indices as the new frame
    // holds them.
    for (std::uint32_t r = 0; r < h; ++r) {
        const auto row = canvas.pixels.begin() + static_cast<std::ptrdiff_t>(r) * canvas.width;
        std::copy_n(row, w, frame.indices.begin() + static_cast<std::ptrdiff_t>(r) * 320);
    }
    frame.text = canvas.text;
    frame.palette = canvas.text.palette;
    return frame;
}

std::optional<std::pair<std::int64_t, std::int64_t>> pointer_in_image(const ScreenLayout& layout,
                                                                      double px, double py,
                                                                      const Look& look,
                                                                      bool clamp) {
    // Infinite and NaN positions must go first, because casting them to integers is undefined.
    if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    if (layout.image_width == 0 || layout.image_height == 0) return std::nullopt;
    const auto ix = static_cast<std::int64_t>(layout.image_x);
    const auto iy = static_cast<std::int64_t>(layout.image_y);
    const double fx = px - static_cast<double>(ix), fy = py - static_cast<double>(iy);
    const double iw = static_cast<double>(layout.image_width);
    const double ih = static_cast<double>(layout.image_height);
    const bool inside = fx >= 0 && fy >= 0 && fx < iw && fy < ih;
    // With `clamp` a point outside is kept outside, not pulled to the edge: 5 pixels left of the
    // image gives image_x - 5. The limit of a million only keeps the cast in range.
    if (!inside) {
        if (!clamp) return std::nullopt;
        auto cut = [](double v) { return static_cast<std::int64_t>(std::clamp(v, -1e6, 1e6)); };
        return std::pair{ix + cut(fx), iy + cut(fy)};
    }
    // The curved screen bends more towards the edges, so the pointer is moved to the picture point
    // shown there. In a 640 x 480 image fx = 479.5 and fy = 359.5 lie 160 and 120 from the centre;
    // both factors are 1.00875, giving (481, 361). Near the corners the result falls off the
    // picture and there is no point, even with `clamp`.
    if (look.screen == Screen::Crt) {
        const float cx = static_cast<float>(iw / 2), cy = static_cast<float>(ih / 2);
        const float dx = static_cast<float>(fx + 0.5) - cx, dy = static_cast<float>(fy + 0.5) - cy;
        const float x = cx + dx * (1.0f + 0.035f * (dy / cy) * (dy / cy));
        const float y = cy + dy * (1.0f + 0.035f * (dx / cx) * (dx / cx));
        if (!(x >= 0 && y >= 0 && x < static_cast<float>(iw) && y < static_cast<float>(ih)))
            return std::nullopt;
        return std::pair{ix + static_cast<std::int64_t>(x), iy + static_cast<std::int64_t>(y)};
    }
    return std::pair{ix + static_cast<std::int64_t>(fx), iy + static_cast<std::int64_t>(fy)};
}

ColourScheme colour_scheme(const engine::pal::Registers& registers) {
    // Wanted values are tried in the order given, and for each the lowest register holding it
    // wins. With 23 absent and 63 in register 9 the third choice is 9, even if register 2 holds
    // 15. The result is a register number, as is the fallback.
    auto pick = [&](std::initializer_list<std::uint8_t> wanted, std::uint8_t fallback) {
        for (const std::uint8_t value : wanted) {
            const auto at = std::ranges::find(registers, value);
            if (at != registers.end()) return static_cast<std::uint8_t>(at - registers.begin());
        }
        return fallback;
    };
    return ColourScheme{pick({7}, 7), pick({0}, 0), pick({23, 63, 15}, 15), pick({1, 17}, 1),
                        pick({16, 56, 8}, 8)};
}

}  // namespace app::render

namespace app::place {

namespace {

constexpr panels::PanelRect kWhole{0, 0, 320, 200};
// The same four areas as the classic rectangles in the panel registry; together they cover the
// whole screen. A change in one place needs the same change in the other.
constexpr panels::PanelRect kClassic[] = {
    {0, 0, 320, 54}, {192, 54, 128, 146}, {0, 166, 192, 34}, {0, 54, 192, 112}};

}  // namespace

panels::PanelCanvas current_place(const panels::PanelRegistry& registry,
                                  const ks1::scene::Scene& scene, const panels::GameView& view,
                                  std::uint32_t width, std::uint32_t height) {
    panels::PanelCanvas canvas = panels::new_canvas(width, height);
    const auto entries = render::collect_panels(registry, scene, view, {});
    const auto drawn = render::draw_panels(entries, scene, view);
    const bool classic = view.layout_preset == 1;
    // In the Classic layout the Commands panel is treated like an overlay although it docks at the
    // bottom. In the lower pass its glyphs would be lost when the frame's text replaces the
    // canvas's below.
    auto above = [&](std::size_t i) {
        return render::is_overlay(*entries[i]) || (classic && entries[i]->name == "Commands");
    };
    bool whole = false;
    std::size_t on_classic = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (above(i)) continue;
        panels::blit_canvas(canvas, drawn[i].canvas, drawn[i].rect.x, drawn[i].rect.y);
        const auto& own = entries[i]->classic;
        // A panel counts only when it is docked exactly where the 1990 screen had it; moved,
        // resized or in a window it no longer stands for that part.
        if (!own || drawn[i].window || drawn[i].rect != *own) continue;
        if (*own == kWhole) whole = true;
        if (std::ranges::find(kClassic, *own) != std::end(kClassic)) ++on_classic;
    }
    // When the lower panels rebuild the complete 1990 screen, the glyph lists gathered from them
    // give way to the frame's own. The marks for the pending decision and the command keys are set
    // afterwards, on the lists that are kept.
    if (classic && (whole || on_classic == 4)) {
        canvas.text.drawn = view.frame.text.drawn;
        canvas.text.shown = view.frame.text.shown;
        canvas.text.page = view.frame.text.page;
        canvas.text.palette = view.frame.palette;
        const auto& pending = view.pending;
        const bool slot = pending && pending->title &&
                          (*pending->title == "Save to which position?" ||
                           *pending->title == "Restore which game?");
        // The two save-slot questions, known by their exact titles, get no hot marks on the screen
        // text.
        if (!slot) decision::screen_hotspots(canvas.text.shown, canvas.text.drawn, pending);
        if (scene.kind == ks1::scene::ScreenKind::Space)
            picture::command_keys(canvas.text.shown, view);
    }
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (!above(i)) continue;
        const panels::PanelRect r = drawn[i].rect;
        // Covered glyphs go before the overlay is copied on; the other way round the overlay's own
        // glyphs would be dropped too.
        panels::drop_covered_glyphs(canvas.text.drawn, r);
        panels::drop_covered_glyphs(canvas.text.shown, r);
        panels::blit_canvas(canvas, drawn[i].canvas, r.x, r.y);
    }
    return canvas;
}

}  // namespace app::place

namespace app::panels {

void frame_rect(PanelCanvas& canvas, PanelRect rect, std::uint8_t colour) {
    if (rect.width == 0 || rect.height == 0) return;
    const std::int64_t x0 = rect.x, y0 = rect.y;
    // Corners are inclusive and computed in 64 bits, so a wide rectangle cannot overflow. A
    // rectangle at (10, 10) of 5 x 4 runs from x = 10 to 14 and y = 10 to 13.
    const std::int64_t x1 = x0 + rect.width - 1, y1 = y0 + rect.height - 1;
    auto set = [&](std::int64_t x, std::int64_t y) {
        if (canvas.contains(x, y))
            canvas.pixels[static_cast<std::size_t>(y * canvas.width + x)] = colour;
    };
    // The loop is limited to the canvas, so an oversized rectangle costs no more than a canvas
    // side. `set` still tests each point, because the opposite edge can lie outside.
    for (std::int64_t x = std::max<std::int64_t>(x0, 0); x <= x1 && x < canvas.width; ++x) {
        set(x, y0);
        set(x, y1);
    }
    for (std::int64_t y = std::max<std::int64_t>(y0, 0); y <= y1 && y < canvas.height; ++y) {
        set(x0, y);
        set(x1, y);
    }
}

namespace {

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_add_overflow(a, b, &out)) return out;
    // A sum can overflow only when both numbers have the same sign, so the sign of b tells which
    // limit applies.
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
}

}  // namespace

namespace {

// The source's pixels copied onto the canvas at (x, y), clipped; its glyphs, moved there, are
// added after the canvas's own (copied from a const source, moved from one given up).
template <typename Source>
void blit_canvas_into(PanelCanvas& canvas, Source&& source, std::int32_t x, std::int32_t y) {
    // The ranges count source columns and rows. On a canvas of 320, a source 100 wide at x = -10
    // copies columns 10 to 99, and at x = 300 columns 0 to 19. Widening comes before the negation,
    // since the smallest 32-bit value has no positive counterpart.
    const std::int64_t c0 = std::max<std::int64_t>(0, -std::int64_t{x});
    const std::int64_t c1 = std::min<std::int64_t>(source.width, std::int64_t{canvas.width} - x);
    const std::int64_t r0 = std::max<std::int64_t>(0, -std::int64_t{y});
    const std::int64_t r1 = std::min<std::int64_t>(source.height, std::int64_t{canvas.height} - y);
    for (std::int64_t r = r0; r < r1 && c0 < c1; ++r) {
        const auto from =
            source.pixels.begin() + static_cast<std::ptrdiff_t>(r * source.width + c0);
        const auto to =
            canvas.pixels.begin() + static_cast<std::ptrdiff_t>((r + y) * canvas.width + c0 + x);
        std::copy_n(from, c1 - c0, to);
    }
    // The first source with text sets page and palette, and later ones do not change them. This
    // must come before the glyphs are appended, which fills the lists and stamps the page on each
    // glyph.
    if (canvas.text.drawn.empty() && canvas.text.shown.empty()) {
        canvas.text.page = source.text.page;
        canvas.text.palette = source.text.palette;
    }
    // A forwarding parameter deduces a plain type for a temporary and a reference type for a named
    // canvas, so this tells whether the source's glyphs may be moved out.
    constexpr bool given_up = !std::is_reference_v<Source>;
    auto append = [&](std::vector<engine::textlog::TextRun>& into, auto& from) {
        if constexpr (given_up) {
            // Into an empty list the source's list itself is moved and its glyphs placed.
            if (into.empty()) {
                into = std::move(from);
                for (engine::textlog::TextRun& run : into) {
                    run.x = saturating_add(run.x, x);
                    run.y = saturating_add(run.y, y);
                    run.page = canvas.text.page;
                }
                return;
            }
        }
        // Glyphs beyond the clipped pixels are added as well; only the pixels are cut at the
        // canvas edge.
        make_room(into, from.size());
        for (auto& glyph : from) {
            engine::textlog::TextRun run = [&]() -> engine::textlog::TextRun {
                if constexpr (given_up) return std::move(glyph);
                return glyph;
            }();
            run.x = saturating_add(run.x, x);
            run.y = saturating_add(run.y, y);
            run.page = canvas.text.page;
            into.push_back(std::move(run));
        }
    };
    append(canvas.text.drawn, source.text.drawn);
    append(canvas.text.shown, source.text.shown);
    // The flag is only ever set here, so one flagged source marks the whole canvas.
    canvas.flag |= source.flag;
}

}  // namespace

void blit_canvas(PanelCanvas& canvas, const PanelCanvas& source, std::int32_t x, std::int32_t y) {
    blit_canvas_into(canvas, source, x, y);
}

void blit_canvas(PanelCanvas& canvas, PanelCanvas&& source, std::int32_t x, std::int32_t y) {
    blit_canvas_into(canvas, std::move(source), x, y);
}

void drop_covered_glyphs(std::vector<engine::textlog::TextRun>& glyphs, PanelRect rect) {
    const std::int64_t rx0 = rect.x, rx1 = rx0 + rect.width;
    const std::int64_t ry0 = rect.y, ry1 = ry0 + rect.height;
    // A glyph goes when its cell overlaps the rectangle across and its inked rows overlap it down.
    // One whose empty rows alone are covered stays.
    std::erase_if(glyphs, [&](const engine::textlog::TextRun& run) {
        if (!(run.x < rx1 && saturating_add(run.x, run.width) > rx0)) return false;
        // The inked rows: the first to the last cell row where a code differs from the pixel
        // under it. They lie in rows [y, y + 9] or [y, y + (n - 1) / w], so a glyph wholly
        // above or below the rectangle is kept without reading its images.
        const std::size_t w = run.width;
        // A width of 0 gives n = 0, which keeps the divisions by w below from being reached.
        const std::size_t n = w > 0 ? std::min(run.before.size(), run.after.size()) : 0;
        const std::int64_t reach =
            std::max<std::int64_t>(n > 0 ? static_cast<std::int64_t>((n - 1) / w) : 0, 9);
        if (run.y >= ry1 || saturating_add(run.y, reach) < ry0) return false;
        const std::uint8_t* before = run.before.data();
        const std::uint8_t* after = run.after.data();
        std::size_t first = 0, last = n;
        while (first < n && before[first] == after[first]) ++first;
        while (last > first && before[last - 1] == after[last - 1]) --last;
        std::int64_t top = 0, bottom = 0;
        // For a glyph 8 wide whose changed codes run from index 17 to 44, top is y + 17 / 8 = y +
        // 2 and bottom y + 44 / 8 = y + 5.
        if (first < n) {
            top = saturating_add(run.y, static_cast<std::int64_t>(first / w));
            bottom = saturating_add(run.y, static_cast<std::int64_t>((last - 1) / w));
        } else {
            // Without any changed pixel, as for a space, eight rows stand in: y to y + 7, or y + 2
            // to y + 9 when lowered. That last row is why the quick test above reaches at least 9.
            top = saturating_add(run.y, run.lowered ? 2 : 0);
            bottom = saturating_add(top, 7);
        }
        return top < ry1 && bottom >= ry0;
    });
}

}  // namespace app::panels
