/*
 * Turns one pointer event into panel commands in up to three stages. While no scene is shown,
 * `dispatch_pointer` picks the panel by capture or hit test; `route_pointer` records the panel,
 * position and press in the `GameView`; `call_pointer` holds back the secondary button and chooses
 * the view that answers. The stages share their state through that `GameView`, so the record is
 * written before a view runs and the press is ended after it. `same_click_target` stands apart and
 * compares two positions by value.
 */
#include "app/panels/pointer_routing.h"

#include <algorithm>
#include <cstdlib>

#include "app/mouse/walk.h"
#include "app/panels/anchor.h"
#include "app/panels/combat_controls.h"
#include "app/panels/layout.h"
#include "app/panels/view.h"
#include "app/window/hit_test.h"

namespace app::panels {

namespace {

using ks1::scene::ScreenKind;
using window::PointerButton;
using window::PointerKind;

PanelEntry* find(PanelRegistry& registry, std::string_view name) {
    const auto it = std::ranges::find(registry.entries, name, &PanelEntry::name);
    return it == registry.entries.end() ? nullptr : &*it;
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> size_of(const PanelEntry& e) {
    if (const auto* d = std::get_if<Docked>(&e.placement))
        return std::pair{d->rect.width, d->rect.height};
    if (const auto* w = std::get_if<InWindow>(&e.placement)) return std::pair{w->width, w->height};
    return std::nullopt;
}

bool is_press_kind(PointerKind k) {
    return k == PointerKind::Down || k == PointerKind::Up || k == PointerKind::DoubleClick;
}

}  // namespace

window::UiCommands route_pointer(PanelRegistry& registry, std::string_view name,
                                 const ks1::scene::Scene& scene, GameView& view,
                                 const window::PointerEvent& event, std::int32_t x,
                                 std::int32_t y) {
    const PanelEntry* entry = find(registry, name);
    if (!entry) return {};
    const auto size = size_of(*entry);
    // This return, like the one for an unknown name, comes before any write to the view, so such
    // an event leaves the last recorded pointer and press as they were.
    if (!size) return {};
    view.anchor = viewport::pointer_anchor(scene, view);
    view.routed_size = *size;
    // A key event keeps the last pointer panel, position and press, although the anchor and routed
    // size above are renewed for it too.
    if (event.kind != PointerKind::Key) {
        view.pointer_panel = std::string(name);
        view.pointer_x = x;
        view.pointer_y = y;
        if (event.kind == PointerKind::Down)
            view.press = {x, y, view.anchor, view.log_lines,
                          static_cast<std::uint8_t>(event.button)};
    }
    // The panel's own view answers first, because its commands are an argument of the outer call;
    // what the outer call makes of them is the result.
    window::UiCommands commands = route_panel_pointer(
        name, scene, view, event, x, y, call_pointer(registry, name, scene, view, event, x, y));
    // The press ends only after the panel has run, so a view handling the release can still read
    // where it began. The value 3 marks that no press is held; releasing a different button keeps
    // the record.
    if (event.kind == PointerKind::Up && view.press.button != 3 &&
        view.press.button == static_cast<std::uint8_t>(event.button))
        view.press.button = 3;
    return commands;
}

bool right_button_reaches(std::string_view panel, ks1::scene::ScreenKind kind, std::int32_t x,
                          std::int32_t y) {
    if (panel == "Viewport") return kind == ScreenKind::Ground;
    if (panel == "Party strip") return in_slot_row(x, y);
    return panel == "Picture" && kind == ScreenKind::Record && in_slot_row(x, y);
}

window::UiCommands call_pointer(PanelRegistry& registry, std::string_view name,
                                const ks1::scene::Scene& scene, GameView& view,
                                const window::PointerEvent& event, std::int32_t x, std::int32_t y) {
    // The test uses the panel and position as routed, before the classic branch below turns them
    // into Picture coordinates. Moves and other kinds pass whatever button they carry.
    if (is_press_kind(event.kind) && event.button == PointerButton::Right &&
        !right_button_reaches(name, scene.kind, x, y))
        return {};
    PanelEntry* entry = find(registry, name);
    if (!entry) return {};
    if (registry.preset == 1) {
        // The Viewport has a classic rectangle too, so this case must come before that branch, or
        // clicks in combat would go to the Picture view.
        if (name == "Viewport" && scene.combat.present) {
            // The 1990 view as the game scrolls it; only the walk record comes back.
            if (!entry->view) return {};
            // The panel works on a copy, so the zoom, camera and anchor forced here do not leak
            // into the real view. Whatever else it changes in the copy is lost.
            GameView fixed = view;
            fixed.zoom = 1.0f;
            fixed.camera_target.kind = 2;
            fixed.routed_size = {192, 112};
            const auto r = static_cast<std::int16_t>(scene.view_top);
            const auto c = static_cast<std::int16_t>(scene.view_left);
            // The scroll position counts half units and the anchor is the middle of the view: r =
            // 10 and c = 4 give 10 * 0.5 + 3.5 = 8.5 and 4 * 0.5 + 6 = 8.
            fixed.anchor = {static_cast<float>(r * 0.5 + 3.5), static_cast<float>(c * 0.5 + 6.0)};
            window::UiCommands commands = entry->view->pointer(scene, fixed, event, x, y);
            const walk::PendingClick walked = fixed.pending_click.shared();
            *view.pending_click.take() = walked;
            return commands;
        }
        // With the Side panel's classic corner at (192, 54), the point (10, 20) in it becomes
        // (202, 74) in the Picture.
        if (entry->classic) {
            // The Picture panel covers the 1990 screen: the point there is the point in it.
            const PanelEntry* picture = find(registry, "Picture");
            if (!picture || !picture->view) return {};
            return picture->view->pointer(scene, view, event, entry->classic->x + x,
                                          entry->classic->y + y);
        }
    }
    if (!entry->view) return {};
    return entry->view->pointer(scene, view, event, x, y);
}

window::UiCommands dispatch_pointer(PanelRegistry& registry, GameView& view,
                                    const window::PointerEvent& event,
                                    std::optional<std::pair<std::int32_t, std::int32_t>> at,
                                    bool decision_pending) {
    const ks1::scene::Scene scene{ScreenKind::Picture};
    layout::dock_panels(registry, scene, view, 320, 200);
    std::optional<std::string> target;
    // A captured panel sees (-1, -1) when the event has no position or the panel is not docked.
    std::int32_t rx = -1, ry = -1;
    const PanelEntry* captured = view.captured ? find(registry, *view.captured) : nullptr;
    if (captured && !std::holds_alternative<Hidden>(captured->placement)) {
        target = captured->name;
        if (const auto* d = std::get_if<Docked>(&captured->placement); d && at) {
            rx = at->first - d->rect.x;
            ry = at->second - d->rect.y;
        }
    } else if (at && at->first >= 0 && at->second >= 0) {
        const window::GridArea units{0, 0, 320, 200, 320, 200};
        if (const auto hit =
                window::panel_at(registry, scene, false, 0, static_cast<std::uint32_t>(at->first),
                                 static_cast<std::uint32_t>(at->second), units)) {
            target = hit->panel;
            rx = hit->x;
            ry = hit->y;
        }
    }
    window::UiCommands commands;
    if (target && decision_pending) {
        if (event.kind == PointerKind::Down) view.captured = target;
        commands = route_pointer(registry, *target, scene, view, event, rx, ry);
    }
    // A release ends the capture even when nothing was routed, so a decision that went away in
    // between cannot leave a panel holding the pointer.
    if (event.kind == PointerKind::Up) view.captured.reset();
    return commands;
}

}  // namespace app::panels

namespace app::render {

bool same_click_target(std::string_view a, std::int32_t ax, std::int32_t ay, std::string_view b,
                       std::int32_t bx, std::int32_t by, ks1::scene::ScreenKind kind) {
    const bool strips = a == "Party strip" && b == "Party strip";
    const bool records = a == "Picture" && b == "Picture" && kind == ks1::scene::ScreenKind::Record;
    if (strips || records) {
        if (!panels::in_slot_row(ax, ay) || !panels::in_slot_row(bx, by)) return false;
        // Slots are compared, not distances: x = 45 gives 39 / 40 = 0 and x = 46 gives 40 / 40 =
        // 1, so these neighbours are different targets, while 6 and 45 are the same one.
        return (ax - 6) / 40 == (bx - 6) / 40;
    }
    const auto near = [](std::int32_t p, std::int32_t q) {
        // The difference is taken in 64 bits, so positions far apart cannot overflow it.
        return std::abs(static_cast<std::int64_t>(p) - q) <= 4;
    };
    return a == b && near(ax, bx) && near(ay, by);
}

}  // namespace app::render
