/*
 * Draws the menu bar, its menus and the about box with Dear ImGui over an SDL renderer, and hands
 * chosen entries on by callback or SDL event. Events pass through process_event(), which notes
 * pointer and key state for the next frame; begin_frame() then builds the menus and readies the
 * bar's picture, and end_frame() puts it on the window. The bar's rows are kept in a texture that
 * is drawn anew only when the frame's drawing changes. State from the last frame, such as open
 * menus and the bar's lower edge, decides which events the game does not get.
 */
#include "app/menu/draw.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>

#include "app/fonts/builtin.h"
#include "app/look/look.h"

namespace app::menu {

namespace {

constexpr float kFontPixels = 14;  // the built-in face 0 is drawn at its native 14 pixels
// Added to the text's width, so the centred text has about 12 pixels free on each side.
constexpr float kOvrelPadding = 24;
constexpr float kRounding = 4;
constexpr char32_t kStar = 0x2605;

// The ids of chosen entries, interned: an event carries the index, so none is lost or leaked.
std::mutex ids_lock;
// Callers hold ids_lock for as long as they use the reference, since a new id may move the
// strings.
std::vector<std::string>& interned_ids() {
    static std::vector<std::string> ids;
    return ids;
}

// Entries are never removed, so an index stays good for events still in the queue. With "a" then
// "b" chosen first they get 0 and 1, and choosing "a" again gives 0.
std::int32_t intern(std::string_view id) {
    const std::lock_guard lock(ids_lock);
    std::vector<std::string>& ids = interned_ids();
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (ids[i] == id) return static_cast<std::int32_t>(i);
    ids.emplace_back(id);
    return static_cast<std::int32_t>(ids.size() - 1);
}

// Takes 0xRRGGBB and makes it opaque: 0x1E64C8 becomes red 30, green 100, blue 200.
ImU32 colour(std::uint32_t rgb) {
    return IM_COL32((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, 0xFF);
}

// "label###id": the id keeps entries with equal labels apart.
std::string imgui_label(const std::string& text, const std::string& id) {
    return text + "###" + id;
}

bool is_pointer_event(const SDL_Event& event) {
    return event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
           event.type == SDL_MOUSEBUTTONUP || event.type == SDL_MOUSEWHEEL;
}

// Text input counts as well as key presses, so that typing with a menu open does not reach the
// game.
bool is_key_event(const SDL_Event& event) {
    return event.type == SDL_KEYDOWN || event.type == SDL_KEYUP || event.type == SDL_TEXTINPUT ||
           event.type == SDL_TEXTEDITING;
}

// The system cursors of Dear ImGui's shapes, by ImGuiMouseCursor, as its SDL backend makes them.
constexpr SDL_SystemCursor kCursorShapes[] = {
    SDL_SYSTEM_CURSOR_ARROW,    SDL_SYSTEM_CURSOR_IBEAM,  SDL_SYSTEM_CURSOR_SIZEALL,
    SDL_SYSTEM_CURSOR_SIZENS,   SDL_SYSTEM_CURSOR_SIZEWE, SDL_SYSTEM_CURSOR_SIZENESW,
    SDL_SYSTEM_CURSOR_SIZENWSE, SDL_SYSTEM_CURSOR_HAND,   SDL_SYSTEM_CURSOR_NO,
};
// show_cursor() uses the shape as an index, so the table needs one entry for each shape.
static_assert(std::size(kCursorShapes) == ImGuiMouseCursor_COUNT);

// A five-pointed star filling a square of `side` pixels at `min`.
void draw_star(ImDrawList& list, ImVec2 min, float side, ImU32 ink) {
    // The top point reaches the full radius but the lower ones only 0.81 of it, so the centre
    // moves down a little to even the margins. At side 14 the star runs from about 0.6 to 13.2.
    const ImVec2 centre(min.x + side / 2, min.y + side / 2 + side * 0.04f);
    const float outer = side * 0.5f;
    const float inner = outer * 0.4f;
    ImVec2 points[10];
    for (int i = 0; i < 10; ++i) {
        // Starts straight up, as y grows downwards, and steps by 36 degrees; even points lie on
        // the outer circle and odd ones on the inner.
        const float angle = -std::numbers::pi_v<float> / 2 + i * std::numbers::pi_v<float> / 5;
        const float r = i % 2 == 0 ? outer : inner;
        points[i] = ImVec2(centre.x + r * std::cos(angle), centre.y + r * std::sin(angle));
    }
    // The outline is not convex, so it is filled as a fan of triangles from the centre; the modulo
    // joins the last point to the first.
    for (int i = 0; i < 10; ++i)
        list.AddTriangleFilled(centre, points[i], points[(i + 1) % 10], ink);
}

// The frame's drawing as bytes: what the renderer backend draws from (the vertices, the indices,
// each command's clip, texture and range, the display) and the colour the bar's rows are cleared
// in. Two frames with the same bytes put the same pixels on the bar.
void drawing_bytes(const ImDrawData& data, SDL_Renderer* renderer,
                   std::vector<unsigned char>& out) {
    out.clear();
    auto put = [&out](const void* p, std::size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        out.insert(out.end(), b, b + n);
    };
    // The zeros keep the bytes defined if the colour cannot be read.
    Uint8 rgba[4] = {0, 0, 0, 0};
    SDL_GetRenderDrawColor(renderer, &rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    put(rgba, sizeof rgba);
    const float display[] = {data.DisplayPos.x,  data.DisplayPos.y,       data.DisplaySize.x,
                             data.DisplaySize.y, data.FramebufferScale.x, data.FramebufferScale.y};
    put(display, sizeof display);
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        // The sizes go first, so that two drawings which split the same bytes differently among
        // their buffers do not compare equal.
        const int sizes[] = {list.VtxBuffer.Size, list.IdxBuffer.Size, list.CmdBuffer.Size};
        put(sizes, sizeof sizes);
        // Member by member, so that padding in the vertex type, if it has some, cannot make equal
        // frames differ.
        for (const ImDrawVert& v : list.VtxBuffer) {
            put(&v.pos, sizeof v.pos);
            put(&v.uv, sizeof v.uv);
            put(&v.col, sizeof v.col);
        }
        put(list.IdxBuffer.Data, sizeof(ImDrawIdx) * static_cast<std::size_t>(list.IdxBuffer.Size));
        for (const ImDrawCmd& c : list.CmdBuffer) {
            const ImTextureID texture = c.GetTexID();
            const unsigned int range[] = {c.VtxOffset, c.IdxOffset, c.ElemCount};
            put(&c.ClipRect, sizeof c.ClipRect);
            put(&texture, sizeof texture);
            put(range, sizeof range);
        }
    }
}

// The lowest the frame's drawing reaches, in window rows from the top: over every command the
// lower of its triangles' lowest point and its clip's bottom; the whole display for a command
// drawn through a callback.
float lowest_reach(const ImDrawData& data) {
    float reach = 0;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        for (const ImDrawCmd& c : list.CmdBuffer) {
            // What a callback draws cannot be known from the buffers, so the whole height is
            // assumed.
            if (c.UserCallback) return data.DisplaySize.y;
            // An empty clip shows nothing, however far its triangles reach.
            if (c.ClipRect.z <= c.ClipRect.x || c.ClipRect.w <= c.ClipRect.y) continue;
            float lowest = -FLT_MAX;
            for (unsigned int i = 0; i < c.ElemCount; ++i) {
                const ImDrawIdx index = list.IdxBuffer[static_cast<int>(c.IdxOffset + i)];
                // Indices count from the command's own vertex offset, not from the start of the
                // buffer.
                const ImDrawVert& v = list.VtxBuffer[static_cast<int>(c.VtxOffset + index)];
                lowest = std::max(lowest, v.pos.y);
            }
            // Triangles down to row 300 under a clip that ends at 63 reach 63. A command without
            // elements keeps -FLT_MAX and so leaves the reach as it was.
            reach = std::max(reach, std::min(lowest, c.ClipRect.w) - data.DisplayPos.y);
        }
    }
    return reach;
}

}  // namespace

std::uint32_t event_type() {
    // Registered once per process; SDL gives the value of -1 when no event types are left, which
    // chosen_id() refuses.
    static const std::uint32_t type = SDL_RegisterEvents(1);
    return type;
}

// Empty for foreign events and for codes outside the table. The id is returned as a copy made
// under the lock, so later additions cannot disturb it.
std::optional<std::string> chosen_id(const SDL_Event& event) {
    if (event.type != event_type() || event_type() == static_cast<std::uint32_t>(-1))
        return std::nullopt;
    const std::lock_guard lock(ids_lock);
    const std::vector<std::string>& ids = interned_ids();
    const auto index = static_cast<std::size_t>(event.user.code);
    if (event.user.code < 0 || index >= ids.size()) return std::nullopt;
    return ids[index];
}

// The event holds only a number, so nothing has to be freed if it is dropped. False when SDL
// filters the event out or cannot queue it.
bool push_chosen(std::string_view id) {
    SDL_Event event{};
    event.type = event_type();
    event.user.code = intern(id);
    return SDL_PushEvent(&event) == 1;
}

// Uses a default style, not the current one, so it works before a context exists. With the default
// padding of 3 the height is 14 + 2 * 3 = 20. A change to the style the menus are drawn in must be
// made here too, because prepare() and render() cut the bar off at this height.
std::int32_t bar_height() {
    const ImGuiStyle style;
    return static_cast<std::int32_t>(kFontPixels + 2 * style.FramePadding.y);
}

void install_bar_height() {
    look::set_menu_bar_height([] { return bar_height(); });
}

// Each stage is noted in the object as soon as it succeeds, so on an early return the destructor
// undoes just the stages that were reached. The window and renderer are borrowed and must outlive
// the result.
engine::Result<std::unique_ptr<MenuGui>> MenuGui::create(SDL_Window* window,
                                                         SDL_Renderer* renderer) {
    if (!window || !renderer) return engine::fail("menu: no window or renderer to draw into");
    if (ImGui::GetCurrentContext())
        return engine::fail("menu: a Dear ImGui context exists already (one per process)");
    std::unique_ptr<MenuGui> gui(new MenuGui());
    gui->window_ = window;
    gui->renderer_ = renderer;
    gui->context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no imgui.ini beside the program
    io.LogFilename = nullptr;

    const std::span<const std::uint8_t> face = fonts::builtin_face(0);
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the bytes belong to the program
    // Pairs of first and last character, ended by 0: Latin text and the star alone. Static because
    // Dear ImGui keeps the pointer and reads it when the atlas is built.
    static const ImWchar ranges[] = {0x0020, 0x00FF, 0x2605, 0x2605, 0};
    ImFont* font =
        io.Fonts->AddFontFromMemoryTTF(const_cast<std::uint8_t*>(face.data()),
                                       static_cast<int>(face.size()), kFontPixels, &config, ranges);
    if (!font) return engine::fail("menu: the menu font could not be loaded");
    io.Fonts->Build();
    // Looked up only after the build, which makes the glyphs. The plain lookup would return the
    // fallback glyph for a missing star; this one returns null, and the stars are then drawn as
    // shapes.
    gui->font_has_star_ = font->FindGlyphNoFallback(static_cast<ImWchar>(kStar)) != nullptr;

    if (!ImGui_ImplSDL2_InitForSDLRenderer(window))
        return engine::fail("menu: the SDL backend of Dear ImGui did not start");
    gui->sdl_backend_ = true;
    if (!ImGui_ImplSDLRenderer_Init(renderer))
        return engine::fail("menu: the renderer backend of Dear ImGui did not start");
    gui->renderer_backend_ = true;
    io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;  // show_cursor() sets the cursor
    // A cursor that could not be made stays in the list as null, so that positions still match the
    // shapes.
    for (const SDL_SystemCursor shape : kCursorShapes)
        gui->cursors_.push_back(SDL_CreateSystemCursor(shape));

    // Enough spaces to cover the icon and 4 pixels more: if the icon were 16 wide and a space 4,
    // that is 20 / 4 = 5 spaces. The blank text makes the menu reserve an icon column, which
    // draw_icon() fills.
    const float space = font->CalcTextSizeA(kFontPixels, FLT_MAX, 0, " ").x;
    const int spaces = space > 0 ? static_cast<int>(std::ceil((kIconSide + 4) / space)) : 3;
    gui->icon_gap_.assign(static_cast<std::size_t>(spaces), ' ');
    return gui;
}

// The backends shut down while their context is current and alive, so the context goes after them.
// The textures belong to the renderer, which must still exist here.
MenuGui::~MenuGui() {
    if (!context_) return;
    ImGui::SetCurrentContext(context_);
    for (auto& [icon, texture] : icons_)
        if (texture) SDL_DestroyTexture(texture);
    if (bar_texture_) SDL_DestroyTexture(bar_texture_);
    if (renderer_backend_) ImGui_ImplSDLRenderer_Shutdown();
    if (sdl_backend_) ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext(context_);
    for (SDL_Cursor* cursor : cursors_)
        if (cursor) SDL_FreeCursor(cursor);
}

// Called before ImGui::NewFrame(), which resets the shape to the arrow; the shape read here is the
// one the last frame asked for.
void MenuGui::show_cursor() {
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiMouseCursor shape = ImGui::GetMouseCursor();
    if (io.MouseDrawCursor || shape == ImGuiMouseCursor_None) {
        SDL_ShowCursor(SDL_FALSE);
        return;
    }
    const auto at = static_cast<std::size_t>(shape);
    // A shape without a cursor of its own falls back to the arrow, and with no arrow either the
    // current cursor stays.
    SDL_Cursor* cursor = at < cursors_.size() && cursors_[at] ? cursors_[at]
                         : cursors_.empty()                   ? nullptr
                                                              : cursors_[ImGuiMouseCursor_Arrow];
    if (cursor && SDL_GetCursor() != cursor) SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_TRUE);
}

std::uint32_t MenuGui::window_id() const {
    return SDL_GetWindowID(window_);
}

// True means the menu has taken the event and the game should not get it. Whether menus are open
// is known from the last frame, so events between two frames are judged by what was on the screen.
bool MenuGui::process_event(const SDL_Event& event) {
    ImGui::SetCurrentContext(context_);
    float x = pointer_x_, y = pointer_y_;
    switch (event.type) {
        case SDL_MOUSEMOTION:
            x = static_cast<float>(event.motion.x);
            y = static_cast<float>(event.motion.y);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            x = static_cast<float>(event.button.x);
            y = static_cast<float>(event.button.y);
            if (event.button.button == SDL_BUTTON_LEFT) {
                pointer_down_ = event.type == SDL_MOUSEBUTTONDOWN;
                // Remembers a press until the next frame, so that a click whose release arrives
                // before that frame is not lost.
                if (pointer_down_) pointer_pressed_ = true;
            }
            break;
        case SDL_WINDOWEVENT:
            // The position is kept but no longer counts, so nothing on the bar stays hovered; the
            // next motion or button event makes it count again.
            if (event.window.event == SDL_WINDOWEVENT_LEAVE) pointer_known_ = false;
            break;
        default:
            break;
    }
    if (event.type == SDL_MOUSEMOTION || event.type == SDL_MOUSEBUTTONDOWN ||
        event.type == SDL_MOUSEBUTTONUP) {
        pointer_x_ = x;
        pointer_y_ = y;
        pointer_known_ = true;
    }
    const bool busy = menu_open_ || about_open_ || popup_request_ || about_request_;
    // Dear ImGui closes menus on Esc only with keyboard navigation, which the bar does not
    // use: Esc closes every open menu here, and the game does not see it.
    if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE &&
        (menu_open_ || popup_request_) && !about_open_) {
        // The closing itself waits for the next begin_frame(); refresh_pending_ also makes
        // wants_redraw() true, so that frame is asked for.
        close_menus_ = true;
        refresh_pending_ = true;
        return true;
    }
    // With a lower edge at 20, row 19 is on the bar and row 20 is not. Before the first frame the
    // edge comes from the member's starting value.
    const bool on_bar = pointer_known_ && pointer_y_ >= 0 && pointer_y_ < bar_bottom_;
    // A click on a bar menu while none is open opens one in the next frame.
    if (event.type == SDL_MOUSEBUTTONDOWN && !busy)
        for (const Rect& rect : bar_menus_)
            if (rect.contains(x, y)) refresh_pending_ = true;
    ImGui_ImplSDL2_ProcessEvent(&event);
    // Window events and the rest return false even with a menu open, since the program has to
    // handle them too.
    if (is_pointer_event(event)) return busy || on_bar;
    if (is_key_event(event)) return busy;
    return false;
}

bool MenuGui::wants_redraw() const {
    const bool on_bar = pointer_known_ && pointer_y_ >= 0 && pointer_y_ < bar_bottom_;
    // One frame more after the pointer leaves the bar, so that hovered looks are drawn away.
    return menu_open_ || about_open_ || popup_request_ || about_request_ || refresh_pending_ ||
           on_bar || framed_on_bar_;
}

// Only notes the wish; the popup opens in the next begin_frame(), after the refresh. popup_ holds
// the submenu until a frame finds the popup closed. An empty reference is ignored.
void MenuGui::open_popup(EntryRef submenu) {
    if (!submenu) return;
    popup_ = std::move(submenu);
    popup_request_ = true;
    refresh_pending_ = true;
}

// Gives the first match in drawing order, or null if the last frame did not draw it. The pointer
// goes bad at the next begin_frame(), which clears the list.
const DrawnEntry* MenuGui::drawn_entry(std::string_view label) const {
    for (const DrawnEntry& entry : drawn_)
        if (entry.label == label || entry.id == label) return &entry;
    return nullptr;
}

// Runs inside begin_frame(), while the bar is marked as in use: a handler that draws the same bar
// again would panic, and a refresh it asks for is skipped.
void MenuGui::choose(const std::string& id) {
    if (on_item_) {
        on_item_(id);
    } else {
        push_chosen(id);
    }
}

// Reads the rectangle of the item submitted last, so it is called before another item is added.
void MenuGui::record(const Entry& entry, bool on_bar) {
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    drawn_.push_back({entry.id, entry.label, Rect{min.x, min.y, max.x, max.y}, on_bar});
}

// Textures are made at an icon's first drawing and kept until the destructor, as the frame's draw
// data refers to them after this returns. Like record(), it relies on the last item's rectangle.
void MenuGui::draw_icon(const Entry& entry) {
    if (!entry.icon) return;
    auto found = icons_.find(entry.icon);
    if (found == icons_.end()) {
        // On a little-endian machine this format is the byte order red, green, blue, alpha, as the
        // icon's pixels are laid out.
        SDL_Texture* texture =
            SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STATIC,
                              static_cast<int>(kIconSide), static_cast<int>(kIconSide));
        if (texture && SDL_UpdateTexture(texture, nullptr, entry.icon->rgba.data(),
                                         static_cast<int>(kIconSide * 4)) != 0) {
            SDL_DestroyTexture(texture);
            texture = nullptr;  // none made: no icon
        }
        // A failed texture is stored as null, so it is not tried again in every frame.
        found = icons_.emplace(entry.icon, texture).first;
    }
    if (!found->second) return;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const float x = min.x + window->DC.MenuColumns.OffsetIcon;
    // Centred in the item and rounded down to a whole pixel, so the icon is not blurred.
    const float y = std::floor((min.y + max.y - static_cast<float>(kIconSide)) / 2);
    window->DrawList->AddImage(
        found->second, ImVec2(x, y),
        ImVec2(x + static_cast<float>(kIconSide), y + static_cast<float>(kIconSide)));
}

void MenuGui::draw_items(Entry& menu) {
    // By index: the refresh before opening may change Text's entries, never while they draw.
    for (std::size_t i = 0; i < menu.children.size(); ++i) {
        Entry& entry = *menu.children[i];
        const DrawnLabel label = drawn_label(entry.label);
        const std::string name = imgui_label(label.text, entry.id);
        const char* hint = label.hint.empty() ? nullptr : label.hint.c_str();
        switch (entry.kind) {
            case EntryKind::Separator:
                ImGui::Separator();
                break;
            case EntryKind::Submenu: {
                // EndMenu() belongs only to a BeginMenu() that returned true; a closed submenu's
                // children are not walked.
                const bool open = ImGui::BeginMenu(name.c_str(), entry.enabled);
                record(entry, false);
                if (open) {
                    draw_items(entry);
                    ImGui::EndMenu();
                }
                break;
            }
            case EntryKind::Plain:
            case EntryKind::Check: {
                const bool checked = entry.kind == EntryKind::Check && entry.checked;
                const bool chosen =
                    entry.icon ? ImGui::MenuItemEx(name.c_str(), icon_gap_.c_str(), hint, checked,
                                                   entry.enabled)
                               : ImGui::MenuItem(name.c_str(), hint, checked, entry.enabled);
                record(entry, false);
                draw_icon(entry);
                if (chosen) choose(entry.id);
                break;
            }
            case EntryKind::About:
                if (ImGui::MenuItem(name.c_str(), hint, false, entry.enabled)) {
                    // The box is only requested here. draw_about() opens it outside the menu,
                    // because Dear ImGui ties a popup's id to the place where it is opened.
                    about_ = entry.about;
                    about_request_ = true;
                }
                record(entry, false);
                break;
        }
    }
}

// Has to agree with draw_ovrel_text(): without the glyph, the width is the text plus two squares
// of the font size, 28 pixels at size 14, one for each drawn star.
float MenuGui::ovrel_text_width() const {
    if (font_has_star_)
        return ImGui::CalcTextSize(kOvrelTitle.data(), kOvrelTitle.data() + kOvrelTitle.size()).x;
    return ImGui::CalcTextSize(" Ovrel page ").x + 2 * ImGui::GetFontSize();
}

void MenuGui::draw_ovrel_text(Rect rect) const {
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImU32 white = colour(0xFFFFFF);
    const float width = ovrel_text_width();
    const float x = std::floor(rect.mid_x() - width / 2);
    const float y = std::floor(rect.mid_y() - ImGui::GetFontSize() / 2);
    if (font_has_star_) {
        list.AddText(ImVec2(x, y), white, kOvrelTitle.data(),
                     kOvrelTitle.data() + kOvrelTitle.size());
        return;
    }
    const float side = ImGui::GetFontSize();
    draw_star(list, ImVec2(x, y), side, white);
    list.AddText(ImVec2(x + side, y), white, " Ovrel page ");
    draw_star(list, ImVec2(x + width - side, y), side, white);
}

void MenuGui::draw_ovrel(Entry& entry) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const ImRect bar = window->MenuBarRect();
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const float width = std::floor(ovrel_text_width() + kOvrelPadding);
    // Covers the bar's full height, so a click at its very top edge counts too.
    const Rect rect{cursor.x, bar.Min.y, cursor.x + width, bar.Max.y};
    const std::string popup = "###" + entry.id + "-popup";

    ImGui::SetCursorScreenPos(ImVec2(rect.x0, rect.y0));
    const bool pressed =
        ImGui::InvisibleButton(imgui_label("", entry.id).c_str(), ImVec2(width, rect.y1 - rect.y0),
                               ImGuiButtonFlags_PressedOnClick);
    drawn_.push_back({entry.id, entry.label, rect, true});
    bar_menus_.push_back(rect);
    // ovrel_was_open_ still tells of the last frame here, so a press made while the popup was
    // showing does not open it again.
    if (pressed && !ovrel_was_open_) ImGui::OpenPopup(popup.c_str());
    const bool open = ImGui::IsPopupOpen(popup.c_str());
    // Tests the position alone, whichever window lies there.
    const bool hot = open || ImGui::IsMouseHoveringRect(ImVec2(rect.x0, rect.y0),
                                                        ImVec2(rect.x1, rect.y1), false);

    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 min(rect.x0 + 2, rect.y0 + 2);
    const ImVec2 max(rect.x1 - 2, rect.y1 - 1);
    list.AddRectFilled(min, max, colour(hot ? kOvrelHot : kOvrelFill), kRounding);
    list.AddRect(min, max, colour(kOvrelOutline), kRounding, 0, 1.0f);
    draw_ovrel_text(rect);

    ImGui::SetNextWindowPos(ImVec2(rect.x0, rect.y1));
    ovrel_was_open_ = false;
    if (ImGui::BeginPopup(popup.c_str())) {
        ovrel_was_open_ = true;
        draw_items(entry);
        ImGui::EndPopup();
    }
}

void MenuGui::draw_bar_entry(Entry& entry) {
    // Comes before the choice by kind, so such an entry opens its own popup whatever its kind.
    if (entry.owner_drawn) return draw_ovrel(entry);
    const DrawnLabel label = drawn_label(entry.label);
    const std::string name = imgui_label(label.text, entry.id);
    switch (entry.kind) {
        case EntryKind::Submenu: {
            const bool open = ImGui::BeginMenu(name.c_str(), entry.enabled);
            record(entry, true);
            drawn_.back().on_bar = true;
            // process_event() tests clicks against these rectangles while nothing is open, to have
            // the font menu refreshed before a menu shows.
            bar_menus_.push_back(drawn_.back().rect);
            if (open) {
                draw_items(entry);
                ImGui::EndMenu();
            }
            break;
        }
        case EntryKind::Separator:
            break;
        default:
            if (ImGui::MenuItem(name.c_str(), nullptr, entry.checked, entry.enabled))
                choose(entry.id);
            record(entry, true);
            break;
    }
}

void MenuGui::draw_about() {
    constexpr const char* kTitle = "About Kestrion 1 Ovrel";
    if (about_request_) {
        ImGui::OpenPopup(kTitle);
        about_request_ = false;
    }
    // Set again only if the box is drawn in this frame; begin_frame() takes its presence as the
    // sign that the box is open.
    about_ok_.reset();
    const ImVec2 centre = ImGui::GetMainViewport()->GetCenter();
    ImGui::SetNextWindowPos(centre, ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(kTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // The information mark: a blue disc with a white "i".
    const float side = ImGui::GetFontSize() * 2;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const ImVec2 centre_mark(at.x + side / 2, at.y + side / 2);
    list.AddCircleFilled(centre_mark, side / 2, colour(0x1E64C8));
    const ImVec2 i_size = ImGui::CalcTextSize("i");
    list.AddText(ImVec2(centre_mark.x - i_size.x / 2, centre_mark.y - i_size.y / 2),
                 colour(0xFFFFFF), "i");
    ImGui::Dummy(ImVec2(side, side));
    ImGui::SameLine();
    const std::string text = about_ ? about_text(*about_) : std::string();
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420);
    ImGui::TextUnformatted(text.c_str());
    ImGui::PopTextWrapPos();
    // The rectangle is still recorded in the frame of the click, so the box counts as open once
    // more and wants_redraw() asks for the frame that shows it gone.
    if (ImGui::Button("OK", ImVec2(80, 0))) ImGui::CloseCurrentPopup();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    about_ok_ = Rect{min.x, min.y, max.x, max.y};
    ImGui::EndPopup();
}

// Both halves at once, for a caller that does not keep the window's rows: the bar is always put on
// the window again.
void MenuGui::frame(MenuBar& bar) {
    begin_frame(bar);
    end_frame(false);
}

// True when the rows drawn last time would come out the same. The caller may then leave them alone
// and pass true to end_frame(), provided nothing has painted over them.
bool MenuGui::begin_frame(MenuBar& bar) {
    ImGui::SetCurrentContext(context_);
    // Before the MenuUse below, since a refresh is skipped for a bar in use.
    if (refresh_pending_) {
        refresh_before_open(bar);
        refresh_pending_ = false;
    }
    const MenuUse use(bar);
    on_item_ = bar.on_item;

    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    show_cursor();
    ImGuiIO& io = ImGui::GetIO();
    // The SDL backend takes the scale from the OpenGL drawable, which a renderer window need
    // not have: the renderer's own output size is the one that counts.
    int out_w = 0, out_h = 0;
    // An output of 1280x800 for a window of 640x400 gives a scale of 2 by 2. If the size cannot be
    // read, the backend's scale stays.
    if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) == 0 && out_w > 0 && out_h > 0 &&
        io.DisplaySize.x > 0 && io.DisplaySize.y > 0)
        io.DisplayFramebufferScale = ImVec2(static_cast<float>(out_w) / io.DisplaySize.x,
                                            static_cast<float>(out_h) / io.DisplaySize.y);
    // Written after the backend's own NewFrame, so that these values win. A position of -FLT_MAX
    // tells Dear ImGui that there is no pointer.
    io.MousePos = pointer_known_ ? ImVec2(pointer_x_, pointer_y_) : ImVec2(-FLT_MAX, -FLT_MAX);
    // A press and release since the last frame shows as down in this frame and up in the next,
    // which Dear ImGui sees as a click.
    io.MouseDown[0] = pointer_down_ || pointer_pressed_;
    pointer_pressed_ = false;
    ImGui::NewFrame();
    if (close_menus_) {
        // ClosePopupToLevel() must not be called with an empty stack, hence the test of its size.
        if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
        popup_request_ = false;
        popup_.reset();
        close_menus_ = false;
    }

    // Remembered for wants_redraw(); uses the lower edge of the previous frame, as this one's is
    // not known yet.
    framed_on_bar_ = pointer_known_ && pointer_y_ >= 0 && pointer_y_ < bar_bottom_;
    drawn_.clear();
    bar_menus_.clear();
    if (ImGui::BeginMainMenuBar()) {
        bar_bottom_ = ImGui::GetCurrentWindow()->MenuBarRect().Max.y;
        for (std::size_t i = 0; i < bar.root->children.size(); ++i)
            draw_bar_entry(*bar.root->children[i]);
        ImGui::EndMainMenuBar();
    }

    constexpr const char* kPopup = "###menu-popup";
    if (popup_request_) {
        ImGui::OpenPopup(kPopup);
        popup_request_ = false;
    }
    if (popup_ && ImGui::BeginPopup(kPopup)) {
        draw_items(*popup_);
        ImGui::EndPopup();
    } else {
        // Lets go of the submenu once the popup has closed, by a choice or by a click elsewhere.
        popup_.reset();
    }
    draw_about();

    about_open_ = about_ok_.has_value();
    // The about box is a popup as well, so it is ruled out first.
    menu_open_ = !about_open_ && ImGui::IsPopupOpen(nullptr, ImGuiPopupFlags_AnyPopup);
    ImGui::Render();
    return prepare(*ImGui::GetDrawData());
}

void MenuGui::end_frame(bool rows_kept) {
    ImGui::SetCurrentContext(context_);
    // The draw data stays with Dear ImGui between the two halves; without a finished frame it is
    // null and nothing is drawn.
    if (ImDrawData* data = ImGui::GetDrawData()) render(*data, rows_kept);
}

bool MenuGui::prepare(ImDrawData& data) {
    const int bar = bar_height();
    const int width = static_cast<int>(data.DisplaySize.x);
    reach_ = lowest_reach(data);
    drawn_to_ = static_cast<std::int32_t>(std::min(std::ceil(reach_), data.DisplaySize.y));
    float scale_x = 0, scale_y = 0;
    SDL_RenderGetScale(renderer_, &scale_x, &scale_y);
    // Only when one unit is one pixel does a texture of the bar's size match the window's rows
    // pixel for pixel.
    const bool one_to_one = scale_x == 1 && scale_y == 1 && data.FramebufferScale.x == 1 &&
                            data.FramebufferScale.y == 1;
    // Also true for an ordinary drawing that reaches the last row, which is then drawn whole too.
    const bool callbacks = reach_ >= data.DisplaySize.y;
    bool unchanged = false;
    // kept_bar() stands last because it may make a texture and draw into it, which is wanted only
    // if the other conditions hold.
    from_texture_ = one_to_one && !callbacks && bar > 0 && width > 0 &&
                    bar <= static_cast<int>(data.DisplaySize.y) &&
                    SDL_RenderTargetSupported(renderer_) && kept_bar(data, width, bar, unchanged);
    // Equal bytes are not enough: the last frame must also have copied the texture to the window.
    as_before_ = from_texture_ && unchanged && rows_show_bar_;
    return as_before_;
}

void MenuGui::render(ImDrawData& data, bool rows_kept) {
    // Rows that still show the last frame, which this one draws again to the byte, stay.
    if (rows_kept && as_before_) return;
    rows_show_bar_ = false;
    if (!from_texture_) {
        ImGui_ImplSDLRenderer_RenderDrawData(&data);
        return;
    }
    const int bar = bar_height();
    const SDL_Rect rows{0, 0, static_cast<int>(data.DisplaySize.x), bar};
    if (SDL_RenderCopy(renderer_, bar_texture_, nullptr, &rows) != 0) {
        // Forgetting the bytes makes the next frame draw the texture anew; this one is drawn whole
        // instead.
        bar_drawing_.clear();
        ImGui_ImplSDLRenderer_RenderDrawData(&data);
        return;
    }
    rows_show_bar_ = true;
    if (reach_ <= static_cast<float>(bar)) return;
    // What reaches below the bar (the bar's lower edge, open menus, popups) is drawn straight
    // over the game area, each command clipped to those rows: a pixel there takes the same
    // triangles over the same pixel as in a whole drawing.
    const float top = static_cast<float>(bar) + data.DisplayPos.y;
    // With a bar of 20 rows, a clip from 0 to 63 becomes 20 to 63, and one from 0 to 20 becomes
    // empty. This alters the frame's own draw data, so drawing_bytes() has to run earlier, as it
    // does in prepare().
    for (int n = 0; n < data.CmdListsCount; ++n)
        for (ImDrawCmd& c : data.CmdLists[n]->CmdBuffer) c.ClipRect.y = std::max(c.ClipRect.y, top);
    ImGui_ImplSDLRenderer_RenderDrawData(&data);
}

// True when the texture holds this frame's bar; `unchanged` tells whether it already did. False
// sends the frame to whole drawing.
bool MenuGui::kept_bar(ImDrawData& data, int width, int bar, bool& unchanged) {
    unchanged = false;
    int texture_w = 0, texture_h = 0;
    if (bar_texture_ &&
        (SDL_QueryTexture(bar_texture_, nullptr, nullptr, &texture_w, &texture_h) != 0 ||
         texture_w != width || texture_h != bar)) {
        SDL_DestroyTexture(bar_texture_);
        bar_texture_ = nullptr;
    }
    if (!bar_texture_) {
        // A new texture holds no picture yet, so the old bytes must not match. Empty never
        // matches, as a drawing has at least 28 bytes: 4 of colour and 24 of display.
        bar_drawing_.clear();
        Uint32 format = SDL_GetWindowPixelFormat(window_);
        if (format == SDL_PIXELFORMAT_UNKNOWN) format = SDL_PIXELFORMAT_ARGB8888;
        bar_texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, width, bar);
        if (!bar_texture_) return false;
        // Without blending, the copy replaces the window's pixels instead of mixing with them.
        if (SDL_SetTextureBlendMode(bar_texture_, SDL_BLENDMODE_NONE) != 0) {
            SDL_DestroyTexture(bar_texture_);
            bar_texture_ = nullptr;
            return false;
        }
    }
    drawing_bytes(data, renderer_, frame_drawing_);
    // Compares the whole drawing, open menus included, so a change below the bar also renews the
    // texture.
    unchanged = frame_drawing_ == bar_drawing_;
    if (unchanged) return true;
    // The texture starts as the window's bar rows do, cleared in the renderer's colour, and
    // takes the bar's rows of the drawing (the texture ends there).
    bar_drawing_.clear();
    // Kept so the caller's own target can be put back afterwards.
    SDL_Texture* const target = SDL_GetRenderTarget(renderer_);
    if (SDL_SetRenderTarget(renderer_, bar_texture_) != 0) return false;
    const bool cleared = SDL_RenderClear(renderer_) == 0;
    ImGui_ImplSDLRenderer_RenderDrawData(&data);
    if (SDL_SetRenderTarget(renderer_, target) != 0 || !cleared) {
        // Destroying the texture also puts the window back as the target.
        SDL_DestroyTexture(bar_texture_);
        bar_texture_ = nullptr;
        return false;
    }
    // Recorded only now that the texture is complete; after a failure above the bytes stay empty
    // and the next frame tries again.
    bar_drawing_.swap(frame_drawing_);
    return true;
}

}  // namespace app::menu
