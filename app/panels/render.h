#pragma once

// Where the game screen and the docked panels go in a window, and the small canvas tools the
// panels and the command view share: the colour scheme, the outline, the canvas blit, dropping
// the glyphs a box covers, the frame of a canvas, the dock indicator and the pointer's place in
// the image.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/look/look.h"
#include "app/panels/canvas.h"
#include "app/pipeline/background.h"
#include "app/pipeline/screen.h"
#include "engine/data/pal.h"
#include "engine/present/textlog.h"
#include "ks1/ui/scene.h"

namespace app::panels {
struct PanelEntry;
struct PanelRegistry;
struct GameView;
}  // namespace app::panels

namespace app::render {

// Where the image goes in the window, the window size (each side cut to 8,192), the canvas the
// panels are laid out and drawn in and whether the window shows the 320x200 screen alone.
struct ScreenLayout {
    std::uint64_t image_x = 0, image_y = 0, image_width = 0, image_height = 0;
    std::uint64_t window_width = 0, window_height = 0;
    std::uint32_t canvas_width = 320, canvas_height = 200;
    bool plain = true;
    bool operator==(const ScreenLayout&) const = default;
};

// The layout of a window of width x height: the plain screen below 640x480, in the classic
// preset, without a scene or off the Ground screen; otherwise the docked panels in a canvas the
// window shows enlarged.
ScreenLayout screen_layout(std::uint64_t width, std::uint64_t height, const Look& look,
                           const std::optional<ks1::scene::Scene>& scene);

// The image rectangle of a layout in the pipeline's form (the window as the area).
ScreenRect image_rect(const ScreenLayout& layout);

// The look as the plain screen uses it: unchanged below 640x480 or in the classic preset,
// otherwise with scale "fill" and the modern preset.
Look effective_look(std::uint64_t width, std::uint64_t height, const Look& look);

// One panel ready to be composed: its rectangle in canvas pixels, or the panel window it is
// shown in, and what it drew.
struct DrawnPanel {
    std::string name;
    panels::PanelRect rect;
    std::optional<std::uint64_t> window;
    panels::PanelCanvas canvas;
};

// An overlay (side 0 or 1) lies above every docked panel.
bool is_overlay(const panels::PanelEntry& entry);

// Which panels are collected: those of every window, of the main window or of one panel window.
struct Target {
    enum class Kind : std::uint8_t { Any, Main, Window } kind = Kind::Main;
    std::uint64_t window = 0;
};

// The shown entries of a target in drawing order: docked panels before overlays, each class by
// priority, ties in registry order. An entry without a view shows its classic rectangle of
// the 1990 screen, or nothing without one.
std::vector<const panels::PanelEntry*> collect_panels(const panels::PanelRegistry& registry,
                                                      const ks1::scene::Scene& scene,
                                                      const panels::GameView& view, Target target);

// Each entry drawn into a fresh canvas of its size: its own drawing, or in the classic preset
// (and for an entry without a view) its rectangle of the 1990 screen, and the grip on the edge
// that faces the screen.
std::vector<DrawnPanel> draw_panels(std::span<const panels::PanelEntry* const> entries,
                                    const ks1::scene::Scene& scene, const panels::GameView& view);

// The edge where the dragged panel would dock, filled with index 14, for a canvas of
// width x height; none while no panel is dragged or the dragged one is unknown.
std::optional<DrawnPanel> dock_indicator(const panels::PanelRegistry& registry,
                                         const panels::GameView& view, std::uint32_t width,
                                         std::uint32_t height);

// The drawn panels of one panel window: every window's panels collected and drawn, keeping a
// panel placed in that window (at (0, 0) and its size) and an overlay it owns placed docked.
std::vector<DrawnPanel> collect_drawn_panels(const panels::PanelRegistry& registry,
                                             const ks1::scene::Scene& scene,
                                             const panels::GameView& view, std::uint64_t window);

// What the plain screen's last picture was drawn from, kept by the caller beside that picture:
// lent back with it, the next frame redraws only the image box that shows changed source pixels.
// The caller forgets it whenever the picture is changed or replaced otherwise.
struct FrameMemory {
    bool valid = false;
    Look look;
    std::uint64_t width = 0, height = 0;
    std::vector<std::uint8_t> indices;  // the source after the text layer's erasure
    engine::pal::Registers palette{};
    engine::textlog::PageText text;
    std::vector<std::int64_t> text_key;
    // The picture's box that the last call wrote, rows [rows_from, rows_to) by columns
    // [cols_from, cols_to): the whole picture for a whole drawing.
    std::uint64_t rows_from = 0, rows_to = 0;
    std::uint64_t cols_from = 0, cols_to = 0;
    void forget() { valid = false; }
};

// The main window's picture of width x height pixels from one snapshot of the game view: the
// registry laid out for the window, then either the command view shown as the plain screen or
// the docked panels composed over the whole window. Empty for an impossible size. `reuse`
// lends its storage to the picture (a window drawing frame after frame passes its last one
// back); every pixel is written whatever it held.
Pixels render_panels(panels::PanelRegistry& registry, const ks1::scene::Scene& scene,
                     panels::GameView view, const Look& look, std::uint64_t width,
                     std::uint64_t height, Pixels reuse = {}, FrameMemory* memory = nullptr);

// The plain screen's picture: the frame's redrawn characters erased, coloured, scaled into its
// place in a width x height buffer of the background colour, its text layer drawn and the
// screen effect run over the buffer. `reuse` lends its storage as for render_panels; with a
// memory that describes it (no screen effect, the nearest filter, the same look, size, palette,
// text and text layout) only the image box that shows changed source pixels is drawn again.
Pixels render_screen_frame(const screen::IndexedScreen& frame, const Look& look,
                           std::uint64_t width, std::uint64_t height, Pixels reuse = {},
                           FrameMemory* memory = nullptr);

// Drawn panels composed into the layout's window: each canvas coloured and scaled into its
// share of the image, the screen effect over the whole, the text layers at once for the
// classic preset or "original" text colour, else after the effect. `reuse` lends its storage
// as for render_panels.
Pixels render_panel_window(std::span<const DrawnPanel> drawn, const ScreenLayout& layout,
                           const Look& look, Pixels reuse = {});

// The 320x200 indexed frame of a canvas (zero where it is smaller) with its text and registers.
screen::IndexedScreen frame_from_canvas(const panels::PanelCanvas& canvas);

// A window pointer position inside the image: none when not finite, the image is empty or,
// without clamp, the point lies outside (the "crt" effect bends the point outward first).
std::optional<std::pair<std::int64_t, std::int64_t>> pointer_in_image(const ScreenLayout& layout,
                                                                      double px, double py,
                                                                      const Look& look, bool clamp);

// The palette indices the panels draw with, each the first register holding a wanted value.
struct ColourScheme {
    std::uint8_t background = 7, ink = 0, light = 15, band = 1, dim = 8;
    bool operator==(const ColourScheme&) const = default;
};
ColourScheme colour_scheme(const engine::pal::Registers& registers);

}  // namespace app::render

namespace app::place {

// The command view: the main window's panels laid over each other as the 1990 screen, with its
// own glyphs in the classic preset while they show it unchanged, the pending decision's marks
// and, above the screen's text, the overlays.
panels::PanelCanvas current_place(const panels::PanelRegistry& registry,
                                  const ks1::scene::Scene& scene, const panels::GameView& view,
                                  std::uint32_t width, std::uint32_t height);

}  // namespace app::place

namespace app::panels {

// The outline of a rectangle in a colour, clipped to the canvas.
void frame_rect(PanelCanvas& canvas, PanelRect rect, std::uint8_t colour);

// Copies the source into the canvas at (x, y), clipped; the source's glyphs follow, moved by
// (x, y) and on the canvas's surface, which takes the source's surface and registers while it
// has no glyphs of its own.
void blit_canvas(PanelCanvas& canvas, const PanelCanvas& source, std::int32_t x, std::int32_t y);
// The same with the source given up: its glyphs are moved instead of copied.
void blit_canvas(PanelCanvas& canvas, PanelCanvas&& source, std::int32_t x, std::int32_t y);

// Removes every glyph whose cell columns and inked rows overlap the rectangle.
void drop_covered_glyphs(std::vector<engine::textlog::TextRun>& glyphs, PanelRect rect);

}  // namespace app::panels
