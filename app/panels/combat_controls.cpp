/*
 * Draws the fight's button bar and turns its clicks into commands, then finishes some of them a
 * step later. A released left click goes through pointer, whose commands reach
 * route_panel_pointer; for Fire, Reload and Break or Regroup that swaps them for a hover and a
 * menu request and stores an ArmedPick in the GameView. When the scene later holds a menu,
 * sync_combat_hover compares its target with the pick and chooses the matching entry. The pick
 * carries the acting member, round, level and squad-turn flag, so it lapses once one of these
 * changes. Drawing and hit testing share the same button states and widths.
 */
#include "app/panels/combat_controls.h"

#include <algorithm>
#include <string>
#include <variant>

#include "app/mouse/decision.h"
#include "app/panels/menu_panel.h"
#include "app/panels/textbox.h"
#include "app/panels/viewport.h"

namespace app::panels {

namespace {

using ks1::scene::Scene;
using ks1::scene::ScreenKind;
using window::PointerButton;
using window::PointerKind;
using window::UiCommands;
namespace ui = window::ui;

bool fight_on_ground(const Scene& scene) {
    return scene.kind == ScreenKind::Ground && viewport::party_combat(scene);
}

bool same_context(const ArmedPick& p, const Scene& scene) {
    return p.acting == scene.acting && p.round == scene.combat.round && p.level == scene.level &&
           p.squad_turn == scene.combat.squad_turn;
}

// The kind, argument and text of a menu operation as the pick compares them.
ArmedPick op_of(const ks1::orders::Op& op) {
    using ks1::orders::OpKind;
    ArmedPick p;
    p.op_kind = static_cast<std::uint8_t>(op.kind);
    if (op.kind == OpKind::Move) p.op_argument = static_cast<std::uint8_t>(op.move);
    if (op.kind == OpKind::Select || op.kind == OpKind::Character) p.op_argument = op.slot;
    if (op.kind == OpKind::Later) p.op_text = std::string(op.later);
    return p;
}

// Runs the menu's operation through op_of so both sides are in the same form. The case labels are
// raw OpKind values, as are the 2, 7 and 12 in slot_pointer_action and the 3 in sync_combat_hover,
// so renumbering that enum means changing them all. Kinds without a case match on kind alone.
bool op_matches(const ArmedPick& armed, const ks1::orders::Op& op) {
    const ArmedPick entry = op_of(op);
    if (entry.op_kind != armed.op_kind) return false;
    switch (armed.op_kind) {
        case 0:
        case 6:
        case 11:
            return entry.op_argument == armed.op_argument;
        case 14:
            return entry.op_text == armed.op_text;
        default:
            return true;
    }
}

// The NPC that Fire aims at: the acting member's walker target, read as signed (0 or below for
// none). A grouped party takes its target from an NPC's menu (Target), as a broken-up member
// does from Tab.
std::int8_t fire_target(const Scene& scene) {
    const std::uint8_t f = scene.acting;
    // An acting value above 4 means no target and must not reach the walkers index below.
    if (f > 4) return 0;
    return static_cast<std::int8_t>(scene.walkers[f][5]);
}

}  // namespace

std::optional<std::uint8_t> fifth_band(std::int32_t x, std::int32_t y, std::uint32_t w) {
    // The division drops the remainder, so a few pixels at the right edge may belong to no button:
    // at width 192 a band is 38 wide, x 189 gives 4, and x 190 gives 5, which is refused. A width
    // below 5 makes the band 0 and returns before dividing by it.
    const std::int64_t band = w / 5;
    if (y > 19 || x < 0 || band == 0) return std::nullopt;
    const std::int64_t b = x / band;
    if (b > 4) return std::nullopt;
    return static_cast<std::uint8_t>(b);
}

// The result points into the decision's own options, so it must not outlive or survive a change to
// them. A disabled option is returned too; callers check enabled themselves.
const engine::play::DecisionOption* find_command(const std::optional<engine::play::Decision>& d,
                                                 std::uint8_t member, std::string_view id) {
    if (!d || d->kind != engine::play::kCombatTurn || d->context.who != std::uint64_t{member})
        return nullptr;
    for (const engine::play::DecisionOption& o : d->options)
        if (o.id == id) return &o;
    return nullptr;
}

std::optional<ArmedPick> slot_pointer_action(std::optional<std::uint8_t> band, const Scene& scene) {
    const std::uint8_t f = scene.acting;
    if (!band || f > 4) return std::nullopt;
    ArmedPick p;
    switch (*band) {
        case 0: {
            const std::int8_t n = fire_target(scene);
            if (n <= 0) return std::nullopt;
            p.op_kind = 2;
            p.target = ViewTarget{1, 1, n, 0};
            return p;
        }
        // Both act on the acting member, so the target is that unit itself. Bands 2 and 4 fall to
        // the default because pointer issues their commands directly, with no menu to pick from.
        case 1:
        case 3:
            p.op_kind = *band == 1 ? 7 : 12;
            p.target = ViewTarget{1, 0, f, 0};
            return p;
        default:
            return std::nullopt;
    }
}

// The first number tells the target's kind and keeps equal indexes of different kinds apart. The
// unit form must stay the same as the literals built in slot_pointer_action and pointer, or
// same_target would not match an armed pick with its menu.
ViewTarget view_target(const ks1::orders::Target& target) {
    using ks1::round::Unit;
    if (const auto* c = std::get_if<ks1::round::Cell>(&target)) return {0, 0, c->row, c->col};
    if (const auto* u = std::get_if<Unit>(&target))
        return {1, static_cast<std::uint8_t>(u->kind == Unit::Kind::Npc ? 1 : 0), u->index, 0};
    if (const auto* o = std::get_if<ks1::orders::target::Object>(&target)) return {2, o->id, 0, 0};
    return {3, std::get<ks1::orders::target::Portrait>(target).slot, 0, 0};
}

UiCommands route_panel_pointer(std::string_view name, const Scene& scene, GameView& view,
                               const window::PointerEvent& event, std::int32_t x, std::int32_t y,
                               UiCommands commands) {
    if (!fight_on_ground(scene)) {
        view.armed_pick.reset();
        view.follow_up.reset();
        return commands;
    }
    // A new press or key abandons the earlier pick, so a menu that appears late is not answered
    // for a button the player has moved on from.
    if (event.kind == PointerKind::Down || event.kind == PointerKind::Key) view.armed_pick.reset();
    if (event.kind != PointerKind::Up || event.button != PointerButton::Left) return commands;
    // A disabled button yields no commands and so ends here unarmed; commands that carry native
    // input also pass through unchanged.
    if (commands.empty() || std::ranges::any_of(commands, [](const window::UiCommand& c) {
            return std::holds_alternative<ui::Input>(c);
        }))
        return commands;
    if (name != "Combat controls") {
        if (find_command(view.pending, scene.acting, "fire:rapid")) view.armed_pick.reset();
        return commands;
    }
    std::optional<ArmedPick> p =
        slot_pointer_action(fifth_band(x, y, view.routed_size.first), scene);
    if (!p) {
        view.armed_pick.reset();
        return commands;
    }
    // slot_pointer_action leaves the context blank; without these four fields same_context would
    // compare defaults and drop the pick.
    p->round = scene.combat.round;
    p->acting = scene.acting;
    p->level = scene.level;
    p->squad_turn = scene.combat.squad_turn;
    view.armed_pick = p;
    return {ui::Hover{p->target}, ui::OpenMenu{p->target, x, y}};
}

UiCommands sync_combat_hover(const Scene& scene, GameView& view) {
    const bool fight = fight_on_ground(scene);
    // Checked before the early return below, so a stale follow-up goes even when nothing is armed.
    if (view.follow_up && (!fight || !same_context(*view.follow_up, scene))) view.follow_up.reset();
    if (!view.armed_pick) return {};
    if (!fight || !same_context(*view.armed_pick, scene)) {
        view.armed_pick.reset();
        return {};
    }
    const auto& menu = scene.combat.menu;
    // The pick stays armed while no menu is shown, and waits for a later call.
    if (!menu) return {};
    // Copied out and cleared before the comparison, so a pick is spent on the first menu seen,
    // whether or not it matches. A menu for another target is left open.
    const ArmedPick armed = *view.armed_pick;
    view.armed_pick.reset();
    if (!same_target(view_target(menu->target), armed.target)) return {};
    for (std::size_t i = 0; i < menu->items.size() && i < 256; ++i) {
        if (!op_matches(armed, menu->items[i].op)) continue;
        if (armed.op_kind == 3 && !menu->items[i].grey) view.follow_up = armed;
        // Chosen as the menu's own click chooses: the view's menu closes with the game's, so
        // that keys and the pointer reach the ground again.
        return menu_panel::choose_item(i);
    }
    return {ui::CloseMenu{}};
}

}  // namespace app::panels

namespace app::combat_controls {

namespace {

using ks1::scene::Scene;
using window::PointerButton;
using window::PointerKind;
using window::UiCommands;
namespace ui = window::ui;

struct Button {
    std::string_view label;
    bool enabled = false;
};

// The five buttons as the scene and the pending decision make them.
std::array<Button, 5> buttons(const Scene& scene, const panels::GameView& view) {
    const auto& c = scene.combat;
    const std::uint8_t f = scene.acting;
    std::array<Button, 5> b;
    if (const auto* rapid = panels::find_command(view.pending, f, "fire:rapid")) {
        b[0] = {"Confirm", rapid->enabled};
    } else {
        const bool aims = panels::fire_target(scene) > 0;
        // The order of the tests matters: fire_target gives 0 for an acting value above 4, so
        // turns is not indexed with it. Outside a squad turn, having a target is enough.
        b[0] = {"Fire", aims && (!c.squad_turn || c.turns[f].may_attack)};
    }
    b[1] = {"Reload", scene.broken};
    const bool turn = c.squad_turn && c.turn_open;
    b[2] = {"Orders", turn};
    b[3] = scene.broken ? Button{"Regroup", !c.squad_turn} : Button{"Break", scene.vehicle == 0};
    b[4] = {"End turn", turn};
    return b;
}

}  // namespace

using panels::fight_on_ground;

bool active(const panels::GameView& view) {
    return !view.pending || view.pending->kind == engine::play::kGround ||
           view.pending->kind == engine::play::kCombatTurn;
}

void draw(const assets::PanelAssets& assets, const Scene& scene, const panels::GameView& view,
          panels::PanelCanvas& canvas) {
    if (!fight_on_ground(scene)) return;
    std::ranges::fill(canvas.pixels, 0);
    const std::uint32_t w_all = canvas.width;
    // While this choice is offered, its two labels replace the five buttons, one per half of the
    // bar.
    if (const auto* party = panels::find_command(view.pending, scene.acting, "first:party")) {
        panels::put_text(assets, canvas, party->label, 2, 6, party->enabled ? 15 : 8);
        if (const auto* npcs = panels::find_command(view.pending, scene.acting, "first:npcs"))
            panels::put_text(assets, canvas, npcs->label, static_cast<std::int32_t>(w_all / 2) + 2,
                             6, npcs->enabled ? 15 : 8);
        return;
    }
    // Must stay the same division as fifth_band, so that clicks land on the button drawn there. At
    // width 192 the buttons start at 0, 38, 76, 114 and 152, each filled 37 wide with a one-pixel
    // gap.
    const std::int32_t w = static_cast<std::int32_t>(w_all / 5);
    const std::array<Button, 5> b = buttons(scene, view);
    for (std::int32_t i = 0; i < 5; ++i) {
        // A bar under 5 pixels wide gives w 0; the max stops -1 from becoming a huge unsigned
        // width.
        panels::fill_rect(canvas, {i * w, 0, static_cast<std::uint32_t>(std::max(w - 1, 0)), 20},
                          1);
        panels::put_text(assets, canvas, b[i].label, i * w + 2, 6, b[i].enabled ? 15 : 8);
    }
}

UiCommands pointer(const Scene& scene, const panels::GameView& view,
                   const window::PointerEvent& event, std::int32_t x, std::int32_t y) {
    if (!fight_on_ground(scene)) return {};
    if (event.kind == PointerKind::Key) return {ui::Input{engine::input::Key{event.key}}};
    if (event.kind != PointerKind::Up || event.button != PointerButton::Left) return {};
    const std::uint32_t width = view.routed_size.first;
    const std::uint8_t f = scene.acting;
    if (panels::find_command(view.pending, f, "first:party")) {
        if (width == 0 || x < 0 || x >= std::int64_t{width} || y >= 20) return {};
        // Splits where draw places the second label: at width 192, x 95 is the party's half and x
        // 96 the NPCs'.
        const bool left = x < static_cast<std::int32_t>(width / 2);
        const auto* o = panels::find_command(view.pending, f, left ? "first:party" : "first:npcs");
        if (!o || !o->enabled) return {};
        return decision::with_key_releases(o->input);
    }
    const std::optional<std::uint8_t> band = panels::fifth_band(x, y, width);
    if (!band) return {};
    // Confirm sends the option's own keys and has to be handled before the switch, where band 0
    // would open the target's menu instead.
    if (*band == 0)
        if (const auto* rapid = panels::find_command(view.pending, f, "fire:rapid"))
            return rapid->enabled ? decision::with_key_releases(rapid->input) : UiCommands{};
    // Uses the states draw shows, so a dimmed button does nothing. For band 0 this also ensures a
    // target above 0 below.
    if (!buttons(scene, view)[*band].enabled) return {};
    switch (*band) {
        case 0:
            return {ui::OpenMenu{panels::ViewTarget{1, 1, panels::fire_target(scene), 0}, x, y}};
        case 1:
        case 3:
            return {ui::OpenMenu{panels::ViewTarget{1, 0, f, 0}, x, y}};
        case 2:
            return {ui::Orders{}};
        default:
            return {ui::EndTurn{}};
    }
}

}  // namespace app::combat_controls
