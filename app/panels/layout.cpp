/*
 * Works out from the canvas size, the scene and the view which registry panels show and the
 * rectangle of each. dock_panels first recomputes the hidden flags, then either applies fixed
 * rectangles for the classic preset or repeats a docking round, hiding one more panel each time
 * until the rest fit or none can give way. A round cuts rectangles from one shrinking free area,
 * so the sort order decides who gets space first, and the Fill panels take what is left. Overlays
 * come after docking because they look up rectangles set by it.
 */
#include "app/panels/layout.h"

#include <algorithm>
#include <vector>

#include "app/panels/canvas.h"
#include "app/panels/choices.h"
#include "app/panels/combat_log.h"
#include "app/panels/tooltip.h"
#include "app/panels/view.h"
#include "engine/core/utf8.h"

namespace app::layout {

namespace {

using ks1::scene::ScreenKind;
using panels::Docked;
using panels::Hidden;
using panels::InWindow;
using panels::PanelEntry;
using panels::PanelRect;
using panels::PanelRegistry;
using panels::PanelSide;

// Used for comparison: the docking pass knows the combat log by this classic rectangle, and the
// height rules for the log apply just where the registry entry equals it.
constexpr PanelRect kLogClassic{0, 166, 192, 34};
constexpr std::uint32_t kScreenWidth = 192, kScreenHeight = 112;  // the 1990 ground view

bool is_overlay(PanelSide side) {
    return side == PanelSide::Anchored || side == PanelSide::Centred;
}

bool docked(const PanelEntry& e) {
    return std::holds_alternative<Docked>(e.placement);
}

PanelHost host_of(const panels::GameView& view, std::string_view name) {
    for (const auto& [n, host] : view.host_overrides)
        if (n == name) return host;
    return PanelHost::Docked;
}

std::uint32_t want_width(const PanelEntry& e) {
    return std::max(e.size.first, e.min_size.first);
}
std::uint32_t want_height(const PanelEntry& e) {
    return std::max(e.size.second, e.min_size.second);
}

PanelEntry* find(PanelRegistry& registry, std::string_view name) {
    const auto it = std::ranges::find(registry.entries, name, &PanelEntry::name);
    return it == registry.entries.end() ? nullptr : &*it;
}

// Step 2 of a pass: the hidden flags before any panel gives way.
void visibility(PanelRegistry& registry, const ks1::scene::Scene& scene,
                const panels::GameView& view, bool classic) {
    const ScreenKind k = scene.kind;
    const bool fixed_ground = view.fixed_view && k == ScreenKind::Ground && !classic;
    for (PanelEntry& e : registry.entries) {
        const bool kind_ok = e.kinds.empty() || std::ranges::find(e.kinds, k) != e.kinds.end();
        const bool available = !e.available || e.available(scene);
        const bool active = !e.view || e.view->active(view);
        bool hidden = !(kind_ok && available && active);
        // This exception comes before the host test so that a Hidden override can still take the
        // controls away.
        if (fixed_ground && e.name == "Combat controls") hidden = false;
        if (!hidden && host_of(view, e.name) == PanelHost::Hidden) hidden = true;
        if (!hidden && e.name == "Continue" && !classic && k == ScreenKind::Ground) hidden = true;
        // The classic preset has no spot for a docked panel without a classic rectangle. Overlays
        // and Commands are spared because they are placed by other code.
        if (!hidden && classic && docked(e) && !e.classic && !is_overlay(e.side) &&
            e.name != "Commands")
            hidden = true;
        e.hidden = hidden;
    }
}

// What steps 4 to 11 leave for the Fill panels.
struct Room {
    std::int64_t x0 = 0, y0 = 0, w = 0, h = 0;
};

// Steps 4 to 10: docks the tool bar and the panels around the screen; whether it fits.
bool dock_around(PanelRegistry& registry, const ks1::scene::Scene& scene,
                 const panels::GameView& view, std::uint32_t W, std::uint32_t H, Room& room) {
    std::int64_t avail_h = H;
    // The tool bar comes off the foot first, at full width, so the side columns end above it. With
    // H 480 and a bar of 36 it sits at y 444 and leaves 444 rows.
    for (PanelEntry& e : registry.entries) {
        if (e.name != "Commands" || e.hidden || std::holds_alternative<InWindow>(e.placement))
            continue;
        const std::uint32_t h = std::min(H, e.size.second);
        e.placement = Docked{{0, static_cast<std::int32_t>(H - h), W, h}};
        avail_h = H - h;
        break;
    }

    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < registry.entries.size(); ++i) {
        const PanelEntry& e = registry.entries[i];
        const bool around = e.side >= PanelSide::Top && e.side <= PanelSide::Right;
        if (!around || !docked(e) || e.name == "Commands") continue;
        // A Minimap hidden by a host override on the ground still joins the order: its rows stay
        // empty in the column, so the panels below do not move when it is switched off or on.
        const bool kept_free = e.hidden && e.name == "Minimap" &&
                               scene.kind == ScreenKind::Ground &&
                               host_of(view, e.name) == PanelHost::Hidden;
        if (!e.hidden || kept_free) order.push_back(i);
    }
    std::ranges::stable_sort(
        order, [&](std::size_t a, std::size_t b) { return panel_order(registry, a, b); });

    std::uint32_t rw = 0;
    std::int64_t top_total = 0;
    for (const std::size_t i : order) {
        const PanelEntry& e = registry.entries[i];
        if (e.side == PanelSide::Right) rw = std::max(rw, want_width(e));
        if (e.side == PanelSide::Top) top_total += want_height(e);
    }
    const std::int64_t below = std::max<std::int64_t>(avail_h - top_total, 0);

    std::int64_t x0 = 0, y0 = 0, avail_w = W;
    bool column_open = false;
    std::int64_t col_x = 0, cy = 0, ch = 0, cw = 0;
    const auto place = [](PanelEntry& e, std::int64_t x, std::int64_t y, std::int64_t w,
                          std::int64_t h) {
        e.placement = Docked{{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                              static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}};
    };
    for (const std::size_t i : order) {
        PanelEntry& e = registry.entries[i];
        const std::int64_t want = want_height(e);
        switch (e.side) {
            case PanelSide::Bottom: {
                std::int64_t h = std::min(want, avail_h);
                if (e.classic && *e.classic == kLogClassic) {
                    const std::int64_t lines = std::clamp<std::int64_t>(view.log_lines, 2, 20);
                    // Five lines give 9 * 5 + 9 = 54 rows; the clamp keeps the unexpanded height
                    // between 27 and 189 before the space left cuts it.
                    const std::int64_t t = view.log_expanded ? H / 2 : 9 * lines + 9;
                    h = std::min(t, avail_h);
                    if (view.fixed_view) {
                        // r is the height kept above the log, at most 112. With 200 rows left it
                        // is 112 and the log may have 88; with 100 it is 73 and the log gets 27 at
                        // most.
                        std::int64_t r = avail_h < 27 ? 0 : avail_h - 27;
                        if (r < 8) r = 7;
                        r = std::min({r, avail_h, std::int64_t{kScreenHeight}});
                        h = std::min(h, avail_h - r);
                    }
                }
                avail_h -= h;
                place(e, x0, y0 + avail_h, avail_w, h);
                break;
            }
            case PanelSide::Top: {
                std::int64_t h = std::min(want, avail_h);
                if (e.name == "Party strip" && below <= 177 && e.min_size.second < h)
                    h = e.min_size.second;
                place(e, x0, y0, avail_w, h);
                y0 += h;
                avail_h -= h;
                break;
            }
            case PanelSide::Left: {
                const std::int64_t w = std::min<std::int64_t>(want_width(e), avail_w);
                place(e, x0, y0, w, avail_h);
                x0 += w;
                avail_w -= w;
                break;
            }
            default: {  // Right
                // The first Right panel cuts the column off the free width once; later ones stack
                // down it through cy and ch. With x0 0, a width of 640 and cw 160 the column
                // starts at x 480.
                if (!column_open) {
                    column_open = true;
                    cw = std::min<std::int64_t>(rw, avail_w);
                    avail_w -= cw;
                    col_x = x0 + avail_w;
                    cy = y0;
                    ch = avail_h;
                }
                std::int64_t h = 0;
                if (e.name == "Minimap") {
                    // The column keeps 146 rows for the panels after the Minimap. With ch 200 the
                    // map may have 54; with 150 just 4 would remain, so it is hidden and cy and ch
                    // stay as they were.
                    const std::int64_t t = ch < 146 ? 0 : ch - 146;
                    if (t < 8) {
                        e.hidden = true;
                        break;
                    }
                    h = std::min<std::int64_t>(t, e.size.second);
                } else {
                    // A panel with a classic place takes the rest of the column, which works
                    // because panel_order puts such panels last on the right.
                    h = e.classic ? ch : std::min(ch, want);
                }
                if (!e.hidden) place(e, col_x, cy, cw, h);
                cy += h;
                ch -= h;
                break;
            }
        }
    }
    room = {x0, y0, avail_w, avail_h};

    for (const PanelEntry& e : registry.entries) {
        // Panels that may hide can be squeezed without failing the round. The log is excused from
        // the height test below because its height follows the line count and the fixed view.
        if (e.hidden || e.may_hide || !docked(e) || e.side < PanelSide::Top ||
            e.side > PanelSide::Right)
            continue;
        const PanelRect& r = std::get<Docked>(e.placement).rect;
        if (r.width < e.min_size.first) return false;
        if (!(e.classic && *e.classic == kLogClassic) && r.height < e.min_size.second) return false;
    }
    // The free middle must still hold the whole ground view of 192 x 112.
    return avail_w >= kScreenWidth && avail_h >= kScreenHeight;
}

}  // namespace

bool panel_order(const PanelRegistry& registry, std::size_t a, std::size_t b) {
    const auto key = [&](std::size_t i) {
        const PanelEntry& e = registry.entries[i];
        const int group = e.side == PanelSide::Top      ? 0
                          : e.side == PanelSide::Right  ? 1
                          : e.side == PanelSide::Left   ? 2
                          : e.side == PanelSide::Bottom ? 3
                                                        : 4;
        const int second = group == 1 && e.classic ? 1 : 0;
        // Within a group a lower priority number is served first, while pick_panel_to_hide gives
        // up the largest number first.
        return std::tuple{group, second, e.priority};
    };
    return key(a) < key(b);
}

std::optional<std::size_t> pick_panel_to_hide(const PanelRegistry& registry) {
    std::optional<std::size_t> pick;
    for (std::size_t i = 0; i < registry.entries.size(); ++i) {
        const PanelEntry& e = registry.entries[i];
        if (e.hidden || !e.may_hide || !docked(e) || e.side < PanelSide::Top || e.name == "Minimap")
            continue;
        if (!pick || e.priority >= registry.entries[*pick].priority) pick = i;
    }
    return pick;
}

void dock_panels(PanelRegistry& registry, const ks1::scene::Scene& scene,
                 const panels::GameView& view, std::uint32_t width, std::uint32_t height) {
    const std::uint32_t W = std::min(width, panels::kMaxSide);
    const std::uint32_t H = std::min(height, panels::kMaxSide);
    registry.preset = view.layout_preset;
    // The classic branch returns before the help is counted, so it leaves this at 0.
    registry.help_lines = 0;
    const bool classic = view.layout_preset == 1;
    visibility(registry, scene, view, classic);

    if (classic) {
        for (PanelEntry& e : registry.entries)
            if (docked(e) && e.classic) e.placement = Docked{*e.classic};
        // The bar takes up to 36 rows at the foot. Cutting 36 to H first keeps the unsigned
        // subtraction from wrapping: a canvas 20 high gives y 0 and height 20.
        if (PanelEntry* commands = find(registry, "Commands"))
            commands->placement =
                Docked{{0, static_cast<std::int32_t>(H - std::min(H, 36u)), W, std::min(H, 36u)}};
        place_overlays(registry, scene, view, W, H);
        return;
    }

    // A panel that gives way is hidden for this pass only; the pass then starts again at the
    // tool bar. Each round hides one more panel, so it ends.
    Room room;
    while (!dock_around(registry, scene, view, W, H, room)) {
        const std::optional<std::size_t> give_way = pick_panel_to_hide(registry);
        // Nothing is left to hide, so the last round stands although it does not fit. dock_around
        // fills room before it tests the fit, so the Fill panels below still get a rectangle.
        if (!give_way) break;
        registry.entries[*give_way].hidden = true;
    }
    for (PanelEntry& e : registry.entries) {
        if (e.hidden || !docked(e) || e.side != PanelSide::Fill) continue;
        e.placement =
            Docked{{static_cast<std::int32_t>(room.x0), static_cast<std::int32_t>(room.y0),
                    static_cast<std::uint32_t>(room.w), static_cast<std::uint32_t>(room.h)}};
    }
    place_overlays(registry, scene, view, W, H);

    std::uint32_t log_width = kScreenWidth;
    // The help wraps to the log's width, so it is counted after docking; a log in a window uses
    // the window's width, and one placed otherwise 192.
    if (const PanelEntry* log = find(registry, "Combat log")) {
        if (const auto* d = std::get_if<Docked>(&log->placement)) log_width = d->rect.width;
        if (const auto* w = std::get_if<InWindow>(&log->placement)) log_width = w->width;
    }
    const std::size_t lines = combat_log::key_help(scene, view, log_width).size();
    // One less than the line count is stored, with a test so that an empty help gives 0 and does
    // not wrap round: 3 lines give 2.
    registry.help_lines = lines > 0 ? lines - 1 : 0;
}

void place_overlays(PanelRegistry& registry, const ks1::scene::Scene& scene,
                    const panels::GameView& view, std::uint32_t width, std::uint32_t height) {
    struct Host {
        std::uint64_t id;
        std::uint32_t width, height;
    };
    // Set when the view names a panel and that panel is in a window; Anchored overlays are then
    // measured against that window instead of the canvas.
    std::optional<Host> host;
    if (view.overlay_host)
        if (const PanelEntry* e = find(registry, *view.overlay_host))
            if (const auto* w = std::get_if<InWindow>(&e->placement))
                host = Host{w->window, w->width, w->height};
    std::int64_t corner_x = 0, corner_y = 0;
    if (const PanelEntry* v = find(registry, "Viewport"))
        if (const auto* d = std::get_if<Docked>(&v->placement)) {
            corner_x = std::int64_t{d->rect.x} + 4;
            corner_y = std::int64_t{d->rect.y} + 4;
        }
    const bool anchor_set = view.menu_tag != 4;

    for (PanelEntry& e : registry.entries) {
        if (!docked(e) || !is_overlay(e.side)) continue;
        if (e.name == "Tooltip") {
            const auto place = tooltip::placement(registry, scene, view);
            if (!place) {
                e.hidden = true;
                continue;
            }
            e.placement = Docked{place->rect};
            e.owner = place->owner;
            continue;
        }
        const bool hosted = e.side == PanelSide::Anchored && host;
        e.owner = hosted ? std::optional(host->id) : std::nullopt;
        const std::int64_t room_w = hosted ? host->width : width;
        const std::int64_t room_h = hosted ? host->height : height;

        std::int64_t w = 0, h = 0;
        if (e.name == "Menu") {
            const Size s = fit_text_size(scene, static_cast<std::uint32_t>(room_w),
                                         static_cast<std::uint32_t>(room_h));
            w = s.first;
            h = s.second;
        } else {
            w = std::min<std::int64_t>(room_w, e.size.first);
            h = std::min<std::int64_t>(room_h, e.size.second);
        }
        if (view.pending && e.name == "Choices")
            h = std::min<std::int64_t>(h, choices_size(*view.pending).second);

        std::int64_t x = 0, y = 0;
        // A kAck decision sits near the foot, 10 rows clear: in a room of 400 a box 36 high gets y
        // 354.
        if (e.name == "Choices" && view.pending && view.pending->kind == engine::play::kAck) {
            x = (room_w - w) / 2;
            y = std::max<std::int64_t>(room_h - (h + 10), 0);
        } else if (e.side == PanelSide::Centred) {
            x = (room_w - w) / 2;
            y = (room_h - h) / 2;
        } else if (anchor_set) {
            x = view.popup_x;
            y = view.popup_y;
            // On the canvas 0,0 counts as no position given; inside a host window it is used as it
            // is.
            if (!hosted && x == 0 && y == 0) {
                x = corner_x;
                y = corner_y;
            }
        }
        // Pulls the overlay back into the room: x 600 with width 100 in a room of 640 becomes 540.
        x = std::clamp<std::int64_t>(x, 0, std::max<std::int64_t>(room_w - w, 0));
        y = std::clamp<std::int64_t>(y, 0, std::max<std::int64_t>(room_h - h, 0));
        e.placement = Docked{{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y),
                              static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)}};
    }
}

Size fit_text_size(const ks1::scene::Scene& scene, std::uint32_t width, std::uint32_t height) {
    const auto& menu = scene.combat.menu;
    if (!menu) return {std::min(width, 176u), std::min(height, 94u)};
    if (menu->items.empty()) return {std::min(width, 6u), std::min(height, 4u)};
    // A label wants 6 per character plus 6, so 10 characters want 66. Characters are counted, not
    // bytes, so a letter of two bytes counts once.
    std::uint64_t widest = 0;
    for (const auto& item : menu->items)
        widest = std::max<std::uint64_t>(widest, 6 * engine::utf8::scalars(item.label).size() + 6);
    const auto w = static_cast<std::uint32_t>(std::min<std::uint64_t>(width, widest));
    // Reverses the width sum: 66 gives 10 characters a line. A width from 6 to 11 would give 0 and
    // is raised to 1.
    const std::size_t per_line = w < 6 ? 0 : std::max<std::size_t>((w - 6) / 6, 1);
    std::uint64_t lines = 0;
    for (const auto& item : menu->items)
        lines += side_panel::wrap_words(item.label, per_line).size();
    // Nine rows a line plus 4, so three wrapped lines need 31.
    return {w, static_cast<std::uint32_t>(std::min<std::uint64_t>(height, 9 * lines + 4))};
}

Size choices_size(const engine::play::Decision& decision) {
    const auto chars = [](const std::string& s) { return engine::utf8::scalars(s).size(); };
    std::size_t widest = 0;
    std::size_t n = 0;
    if (decision.list) {
        bool quantities = false;
        for (const auto& row : decision.list->rows) {
            widest = std::max(widest, chars(row.label));
            quantities = quantities || row.limit != 0;
        }
        if (quantities) widest += 20;
        n = decision.list->rows.size();
    } else {
        for (const auto& option : decision.options) widest = std::max(widest, chars(option.label));
        n = decision.options.size();
    }
    std::size_t nav = 0;
    if (decision.list || decision.options.size() > 12)
        for (const auto& button : choices::bottom_buttons(decision, 0, 0))
            nav += chars(button.label) + 2;
    const std::size_t title = decision.title ? chars(*decision.title) : 16;
    // Without a title 16 characters are assumed. A widest text of 20 gives 136; up to 17
    // characters the minimum of 120 holds.
    const std::size_t width = std::max<std::size_t>(6 * std::max({title, widest, nav}) + 16, 120);
    // Height is counted for at most 12 entries, 12 rows each plus 24: five need 84, and the
    // tallest box with its button row is 180.
    std::size_t height = n == 0 ? 36 : std::min<std::size_t>(n, 12) * 12 + 24;
    if (decision.list || n > 12) height += 12;
    return {static_cast<std::uint32_t>(std::min<std::size_t>(width, UINT32_MAX)),
            static_cast<std::uint32_t>(height)};
}

std::size_t total_chars(std::span<const std::string> texts, std::size_t start) {
    // Starts from a floor, so an empty list returns start unchanged; the counts are compared, not
    // added up.
    std::size_t most = start;
    for (const std::string& t : texts) most = std::max(most, engine::utf8::scalars(t).size());
    return most;
}

}  // namespace app::layout
