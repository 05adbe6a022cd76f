/*
 * Carries out the commands queued by the user interface and keeps the hover text and path shown
 * for the target under the pointer. run_orders sends each command to the hover, the menu, a click
 * action or a direct order. Hovering builds a preview from the acting member's state, and an open
 * menu freezes that preview until it closes. Choosing a menu entry closes the menu first and then
 * runs the entry's order on the menu's target. The helpers that build previews read the combat
 * state without testing it, so hover_target checks it for them.
 */
#include "ks1/ground/combat/host_commands.h"

#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "ks1/ground/combat/actor_checks.h"
#include "ks1/ground/combat/cell_search.h"
#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/combat/fight_queries.h"
#include "ks1/ground/combat/fire_burst.h"
#include "ks1/ground/combat/fire_checks.h"
#include "ks1/ground/combat/fire_ranged.h"
#include "ks1/ground/combat/fire_thrown.h"
#include "ks1/ground/combat/hover.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/combat/order_exec.h"
#include "ks1/ground/combat/order_menus.h"
#include "ks1/ground/combat/paths.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/combat/standing_orders.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace ks1::orders {

namespace {

constexpr std::uint16_t kWalkerBytes = 86;
constexpr std::uint16_t kMonsterBytes = 46;
constexpr std::uint16_t kAttitude = 0x0D;

using PathList = std::vector<std::pair<round::Cell, std::uint8_t>>;

// Records are 86 bytes apart, so byte 3 of member 2 lies 175 bytes after the first record. A
// nonzero byte 3 makes a hover or click on a cell a throw in place of a walk.
std::uint32_t walker_byte(const GroundGame& game, std::uint8_t m, std::uint16_t off) {
    return state::peek_ds(game, static_cast<std::uint16_t>(dseg::kWalkers + kWalkerBytes * m + off),
                          1);
}

void set_message_flag(GroundGame& game) {
    state::poke_ds_byte(game, dseg::kMessageFlag, 1);
}

// The name of the building whose entrance kind the outdoor cell holds, or empty.
std::string_view building_name(const GroundGame& game, round::Cell cell) {
    // A cell off the map or with bit 0 of its first byte set has no building name.
    const auto bytes = fire::map_cell(game, cell.row, cell.col);
    if (!bytes || ((*bytes)[0] & 1) != 0) return {};
    const std::uint8_t kind = (*bytes)[1];
    static constexpr std::string_view kNames[] = {"Building entrance", "Building entrance",
                                                  "Building entrance", "Building entrance",
                                                  "Building entrance", "Starport",
                                                  "Vehicle rental",    "Casino",
                                                  "Library",           "Skyfarers' Dide Zarezav",
                                                  "Hospital",          "Weapons store",
                                                  "Armor shop",        "General store",
                                                  "Imperial base"};
    // The kind is the index itself: 0 to 4 are plain entrances, 5 is the starport and 14 the last
    // name in the table.
    if (kind < std::size(kNames)) return kNames[kind];
    if (kind == 38 || kind == 39) return "Police post";
    return {};
}

std::string member_text(const GroundGame& game, std::uint8_t m) {
    const std::string name = round::member_name(game, m);
    if (!round::member_is_up(game, m)) return name + ": down";
    // The slot test comes before the index, because the turn records cover slots 0 to 4 only.
    if (game.combat->p1.encounter && m < 5 && game.combat->p1.turns[m].done)
        return name + ": has acted";
    return name;
}

// The text and graded path of a walk from the actor's cell to another cell.
std::pair<std::string, PathList> walk_preview(const GroundGame& game, std::uint8_t a,
                                              round::Cell cell) {
    // Path cells carry a grade: 0 within walking range, 1 within running range, 2 beyond this
    // round's movement. With no path, the target cell alone is returned with grade 3.
    const auto path = find_path(game, a, round::member_cell(game, a), cell);
    if (!path) return {"no path", {{cell, 3}}};
    const auto k = static_cast<std::int32_t>(path->size());
    PathList graded;
    graded.reserve(path->size());
    const round::RoundState& p1 = game.combat->p1;
    const round::Turn& turn = p1.turns[a];
    // Outside a fight, or once the member has acted, no movement limit applies to the preview and
    // the whole path gets grade 0.
    if (!p1.encounter || turn.done) {
        for (const round::Cell& c : *path) graded.emplace_back(c, 0);
        return {p1.encounter ? round::member_name(game, a) + ": has acted" : squares_text(k),
                std::move(graded)};
    }
    // Evading doubles the cost of a square. An unmoved evading member walks 5 and runs 10, so a
    // path of 7 gets five squares of grade 0 and two of grade 1. After a move both limits come
    // from the remaining points, so they are equal and the text is never "Run".
    const std::int32_t per = turn.evade ? 2 : 1;
    const std::int32_t w = (turn.moved ? turn.mp : 10) / per;
    const std::int32_t r = (turn.moved ? turn.mp : 20) / per;
    for (std::int32_t j = 0; j < k; ++j)
        graded.emplace_back((*path)[static_cast<std::size_t>(j)], j < w ? 0 : j < r ? 1 : 2);
    // The number of rounds is rounded up: 25 squares at 20 a round give (25 + 19) / 20 = 2. The
    // max avoids a division by zero when no movement points remain.
    std::string text;
    if (w >= k)
        text = "Walk " + squares_text(k);
    else if (r < k)
        text = fmt::format("{} rounds", (k + r - 1) / std::max(r, 1));
    else
        text = "Run " + squares_text(k) + ": -2 to be hit, -2 to your shots";
    return {text, std::move(graded)};
}

std::pair<std::string, PathList> preview(const GroundGame& game,
                                         const std::optional<Target>& target) {
    const std::uint8_t a = round::acting_slot(game);
    if (!target) return {};
    if (const auto* unit = std::get_if<round::Unit>(&*target)) {
        if (unit->kind == round::Unit::Kind::Npc)
            return {target_label(game, a, unit->index),
                    blast_outline(game, round::npc_cell(game, unit->index))};
        return {member_text(game, unit->index), {}};
    }
    if (std::holds_alternative<target::Object>(*target)) return {"Take", {}};
    if (const auto* portrait = std::get_if<target::Portrait>(&*target))
        return {round::member_name(game, portrait->slot), {}};
    // The other kinds of target have returned by now; std::get would throw on anything but a cell.
    const round::Cell cell = std::get<round::Cell>(*target);
    // A readied throw replaces the walk preview and the building name.
    if (walker_byte(game, a, 3) != 0)
        return {fire::throw_preview(game, a, cell), blast_outline(game, cell)};
    std::pair<std::string, PathList> out;
    // The member's own cell gets no walk text, so a building there shows its name alone; elsewhere
    // the name is put before the walk text.
    if (cell != round::member_cell(game, a)) out = walk_preview(game, a, cell);
    if (const std::string_view name = building_name(game, cell); !name.empty())
        out.first = out.first.empty() ? std::string(name) : fmt::format("{}: {}", name, out.first);
    return out;
}

// The open menu removed. The preview, frozen while it was open, is made again for the target
// under the pointer now (the hover the host sent during the menu, or none).
void close_menu(GroundGame& game) {
    // The menu has to go first, because hover_target leaves the preview alone while one is open.
    // Callers make sure that the combat state exists.
    game.combat->orders.menu.reset();
    set_message_flag(game);
    refresh_hover(game);
}

}  // namespace

PathList blast_outline(const GroundGame& game, round::Cell centre) {
    const auto weapon = adapters::member_weapon(game, round::acting_slot(game));
    if (!weapon) return {};
    // Fixed-point division by 15, rounded to nearest: 4370 / 65536 is about 1/15 and 32775 / 65536
    // about one half. A blast of 45 gives 3, 23 gives 2 and 22 gives 1, so there is no outline
    // below 23.
    const std::int32_t s = (weapon->blast * 4370 + 32775) >> 16;
    if (s < 2) return {};
    const std::int32_t d = s - 1;
    PathList out;
    for (std::int32_t dr = -d; dr <= d; ++dr)
        for (std::int32_t dc = -d; dc <= d; ++dc) {
            // Keeps only the border of the square: with d = 2 these are the 16 outer cells of a 5
            // by 5 block. Cells off the map are left out, so near an edge the outline is open.
            // Grade 4 sets these cells apart from the grades of a walk.
            if (std::max(std::abs(dr), std::abs(dc)) != d) continue;
            const std::int32_t r = centre.row + dr;
            const std::int32_t c = centre.col + dc;
            if (!fire::cell_on_map(game, r, c)) continue;
            out.emplace_back(
                round::Cell{static_cast<std::int16_t>(r), static_cast<std::int16_t>(c)}, 4);
        }
    return out;
}

void run_orders(GroundGame& game, const squad::GroundCommand& command) {
    switch (command.kind) {
        case squad::kCommandHover:
            hover_target(game, command.target);
            break;
        case squad::kCommandOpenMenu:
            // Without combat state or a target no menu is made, but the message flag is set all
            // the same.
            if (game.combat && command.target)
                game.combat->orders.menu = execute(game, *command.target);
            set_message_flag(game);
            break;
        case squad::kCommandCloseMenu:
            // Closing when no menu is open does nothing and leaves the message flag alone.
            if (game.combat && game.combat->orders.menu) close_menu(game);
            break;
        case squad::kCommandSelect:
            select_member(game, command.member);
            break;
        case squad::kCommandClick:
            // A click counts as a new action even when it has no target; the same holds for the
            // two other order commands below.
            new_action(game);
            if (command.target) act_on_target(game, command.action, *command.target);
            break;
        case squad::kCommandEntry:
            new_action(game);
            choose_menu_item(game, command.entry);
            break;
        case squad::kCommandRunOp:
            new_action(game);
            if (command.target) member_order(game, command.op, *command.target);
            break;
        case squad::kCommandFinishTurn:
            standing::finish_turn(game);
            break;
        case squad::kCommandCarryOn:
            standing::carry_on(game);
            break;
        // The classic combat and balance commands end here too and have no effect in this
        // function.
        default:
            break;
    }
}

void hover_target(GroundGame& game, const std::optional<Target>& target) {
    if (!game.combat) return;
    OrdersState& orders = game.combat->orders;
    // Recorded even while a menu is open, so that close_menu can build the preview for where the
    // pointer is by then.
    orders.hovered = target;
    if (orders.menu) return;
    auto [text, path] = preview(game, target);
    // The target is stored before the comparison, since two targets can share the same text and
    // path. The message flag is set only when something visible differs.
    orders.target = target;
    if (text == orders.hover && path == orders.path) return;
    orders.hover = std::move(text);
    orders.path = std::move(path);
    set_message_flag(game);
}

void refresh_hover(GroundGame& game) {
    if (!game.combat) return;
    // Copied first, because hover_target assigns to the very field it would otherwise receive by
    // reference.
    const std::optional<Target> hovered = game.combat->orders.hovered;
    hover_target(game, hovered);
}

void act_on_target(GroundGame& game, std::uint8_t action, const Target& target) {
    const std::uint8_t a = round::acting_slot(game);
    const auto* cell = std::get_if<round::Cell>(&target);
    const auto* unit = std::get_if<round::Unit>(&target);
    const bool npc = unit && unit->kind == round::Unit::Kind::Npc;
    switch (action) {
        case 0:
            if (!cell) break;
            // The same byte that selects the throw preview decides here, so the click does what
            // the hover text announced.
            if (walker_byte(game, a, 3) != 0)
                fire::throw_at(game, *cell);
            else
                move_order(game, cell->row, cell->col, MoveMode::Auto);
            break;
        case 1: {
            if (!npc) break;
            const std::uint8_t n = unit->index;
            // A click that pick_target accepts is used up by it and starts no new attack.
            if (fire::pick_target(game, n)) break;
            // An NPC that is not on the map cannot be attacked by a click; the log names its side
            // and points to the menu.
            if (!npc_on_map(game, n)) {
                const std::uint32_t attitude =
                    state::peek_ds(game,
                                   static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 +
                                                              kMonsterBytes * n + kAttitude),
                                   1);
                round::log_text(game,
                                fmt::format("{}: right-click for the menu", side_word(attitude)));
                break;
            }
            const round::Cell at = round::npc_cell(game, n);
            if (game.combat && !round::cell_in_view(game, at.row, at.col))
                round::log_text(game, "target outside the screen: cannot fire");
            else if (chamber_empty(game, a) && walker_byte(game, a, 3) == 0)
                reload(game);
            else
                fire::attack(game, n, 0);
            break;
        }
        case 2:
            // Take and Hold pass on whatever kind of target was clicked, while Converse needs an
            // NPC.
            member_order(game, Op::of(OpKind::Take), target);
            break;
        case 3:
            if (npc) member_order(game, Op::of(OpKind::Converse), target);
            break;
        case 4:
            member_order(game, Op::of(OpKind::Hold), target);
            break;
        case 5:
            round::log_text(game, "Give: not yet");
            break;
        default:
            break;
    }
}

void choose_menu_item(GroundGame& game, std::uint64_t index) {
    if (!game.combat || !game.combat->orders.menu) return;
    // Moved out before close_menu destroys the stored menu, because the item and the target are
    // still needed afterwards. The menu closes even when the index is out of range or the entry is
    // grey.
    const Menu menu = std::move(*game.combat->orders.menu);
    close_menu(game);
    if (index >= menu.items.size()) return;
    const MenuItem& item = menu.items[index];
    // A grey entry holds the reason why it is not available; the reason is logged and no order
    // runs.
    if (item.grey)
        round::log_text(game, item.label + ": " + *item.grey);
    else
        member_order(game, item.op, menu.target);
}

}  // namespace ks1::orders
