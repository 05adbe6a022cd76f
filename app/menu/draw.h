#pragma once

// The menu bar on screen: one Dear ImGui context drawing the retained menus at the top of the
// main window through its SDL_Renderer, fed only the main window's events. A chosen entry comes
// back through the bar's `on_item`, or else as an SDL user event carrying its id; the About box and
// the owner-drawn Ovrel entry are drawn here too.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/menu/menu_bar.h"
#include "engine/core/result.h"

struct ImDrawData;
struct ImGuiContext;
struct SDL_Cursor;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Window;
union SDL_Event;

namespace app::menu {

// The SDL event type of chosen entries (registered once) and the id an event carries.
std::uint32_t event_type();
std::optional<std::string> chosen_id(const SDL_Event& event);
// Queues the event for an id; false when SDL refuses it.
bool push_chosen(std::string_view id);

// The bar's pixel height: the menu font's size plus the frame padding above and below (Dear
// ImGui's frame height), known before any window exists.
std::int32_t bar_height();
// Makes look::menu_bar_height report bar_height().
void install_bar_height();

// The colours of the Ovrel entry, 0xRRGGBB.
inline constexpr std::uint32_t kOvrelFill = 0xAA00AA;
inline constexpr std::uint32_t kOvrelHot = 0xD246D2;
inline constexpr std::uint32_t kOvrelOutline = 0x550055;

struct Rect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    float mid_x() const { return (x0 + x1) / 2; }
    float mid_y() const { return (y0 + y1) / 2; }
};

// One entry as the last frame drew it, in window pixels.
struct DrawnEntry {
    std::string id;
    std::string label;  // as made
    Rect rect;
    bool on_bar = false;
};

class MenuGui {
public:
    // The context, its font atlas and the two backends over the main window and its renderer.
    static engine::Result<std::unique_ptr<MenuGui>> create(SDL_Window* window,
                                                           SDL_Renderer* renderer);
    ~MenuGui();
    MenuGui(const MenuGui&) = delete;
    MenuGui& operator=(const MenuGui&) = delete;

    // Hands one event of the main window to the menus. True when the menus take it (a menu or
    // the About box is open, or the pointer is on the bar): it then reaches neither the panels
    // nor the game.
    bool process_event(const SDL_Event& event);

    // Draws the bar, the open menus and the About box into the renderer (call before the
    // present). The frame where a menu opens from none refreshes the font entries first.
    void frame(MenuBar& bar);
    // frame() in two steps. The first builds the frame (and the bar's texture): true when it
    // draws, to the byte, what the last frame put on the target's rows (the bar's and those
    // below it up to drawn_to()). The second draws it, unless `rows_kept` says those rows
    // still show the last frame and the first step found it drawn again as it was.
    bool begin_frame(MenuBar& bar);
    void end_frame(bool rows_kept);

    // A menu or the About box is open, or the pointer is on the bar: redraw every pass.
    bool wants_redraw() const;
    bool menu_open() const { return menu_open_; }
    // The SDL id of the main window the menus are drawn in.
    std::uint32_t window_id() const;
    bool about_open() const { return about_open_; }

    // Shows a submenu as a popup at the pointer in the next frame.
    void open_popup(EntryRef submenu);

    // What the last frame drew: the bar's entries and the entries of the open menus.
    const std::vector<DrawnEntry>& drawn() const { return drawn_; }
    const DrawnEntry* drawn_entry(std::string_view label) const;
    // The About box's OK button, while the box is shown.
    std::optional<Rect> about_ok() const { return about_ok_; }

    // Whether the menu font has the star; without it the Ovrel entry draws stars as shapes.
    bool font_has_star() const { return font_has_star_; }

    // The window row below the lowest the last frame drew on (below the bar: its lower edge, an
    // open menu, a popup, the About box).
    std::int32_t drawn_to() const { return drawn_to_; }
    // The renderer lost its textures' contents: the next frame draws the bar again.
    void forget_bar() {
        bar_drawing_.clear();
        rows_show_bar_ = false;
    }

private:
    MenuGui() = default;
    void draw_items(Entry& menu);
    void draw_bar_entry(Entry& entry);
    void draw_ovrel(Entry& entry);
    void draw_about();
    void draw_icon(const Entry& entry);
    void record(const Entry& entry, bool on_bar);
    void choose(const std::string& id);
    float ovrel_text_width() const;
    void draw_ovrel_text(Rect rect) const;
    bool prepare(ImDrawData& data);
    void render(ImDrawData& data, bool rows_kept);
    bool kept_bar(ImDrawData& data, int width, int bar, bool& unchanged);
    void show_cursor();

    ImGuiContext* context_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    bool sdl_backend_ = false;
    bool renderer_backend_ = false;
    bool font_has_star_ = false;
    std::string icon_gap_;
    std::map<std::shared_ptr<const Icon>, SDL_Texture*> icons_;

    std::function<void(std::string)> on_item_;  // the bar's, for the frame being drawn
    std::vector<DrawnEntry> drawn_;
    std::vector<Rect> bar_menus_;  // the bar's submenus in the last frame
    float bar_bottom_ = 0;
    bool framed_on_bar_ = false;  // the pointer was on the bar when the last frame was drawn
    bool menu_open_ = false;
    bool close_menus_ = false;  // Esc while a menu was open: the next frame closes every menu
    bool about_open_ = false;
    bool refresh_pending_ = false;
    bool about_request_ = false;
    std::optional<AboutMetadata> about_;
    std::optional<Rect> about_ok_;
    EntryRef popup_;
    bool popup_request_ = false;
    bool ovrel_was_open_ = false;

    // The bar as the last frame drew it while nothing went below it, kept in a texture of the
    // bar's size, with the drawing it shows; empty when the texture shows nothing known.
    SDL_Texture* bar_texture_ = nullptr;
    std::vector<unsigned char> bar_drawing_;
    std::vector<unsigned char> frame_drawing_;  // the frame's drawing, compared with the kept one
    bool rows_show_bar_ = false;  // the last frame left the texture on the target's bar rows
    bool from_texture_ = false;   // the frame begun draws the bar from the texture
    bool as_before_ = false;      // and what it draws is what the last frame drew
    float reach_ = 0;             // the frame's lowest row
    std::int32_t drawn_to_ = 0;
    // The system cursors of Dear ImGui's shapes: the one wanted is set only when SDL shows
    // another, as setting it again redefines it on every window and flushes the display.
    std::vector<SDL_Cursor*> cursors_;

    // The pointer as the main window's events report it, for drivers where SDL's own mouse
    // state does not follow them.
    float pointer_x_ = -1, pointer_y_ = -1;
    bool pointer_known_ = false;
    bool pointer_down_ = false;
    bool pointer_pressed_ = false;
};

}  // namespace app::menu
