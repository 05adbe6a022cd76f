/*
 * Turns pointer clicks on the map into walk orders and door steps that can span several scene
 * updates. track_click decides whether a press and release form a click, and click_cell answers it
 * with a walk, a key press or nothing. What remains to be done is kept in PendingClick: state 0 is
 * a walk to a cell beside a door, 1 a turn towards the door, 2 a wait for the member's own menu, 3
 * nothing. resume_pending_click and replay_door_key carry that on or drop it, and escape_order
 * replaces it.
 */
#include "app/mouse/walk.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "app/mouse/decision.h"
#include "app/panels/viewport.h"

namespace app::walk {

namespace {

using ks1::scene::Scene;
using ks1::scene::ScreenKind;
using window::PointerButton;
using window::PointerKind;
using window::UiCommands;

// Door clicks are refused and pending ones dropped while the scene's event differs from this
// value.
constexpr std::uint8_t kNoEvent = 0xFF;

panels::ViewTarget cell_target(Cell cell) {
    return panels::ViewTarget{0, 0, cell.first, cell.second};
}

// Order 0 marks a walk; press_walks looks for the same number in the queue.
window::UiCommands walk_to(Cell cell) {
    return {window::ui::PartyOrder{0, cell_target(cell)}};
}

bool still_click(const ClickTracker& t, std::int32_t x, std::int32_t y, std::optional<Cell> cell,
                 std::uint8_t state) {
    const std::int64_t dx = std::abs(std::int64_t{x} - t.x);
    const std::int64_t dy = std::abs(std::int64_t{y} - t.y);
    // The press point and cell must both still match. Offsets (5, 3) give 34 and pass, (5, 4) give
    // 41 and fail. Testing each side against 6 first keeps the squares small, so they cannot
    // overflow.
    return dx < 6 && dy < 6 && dx * dx + dy * dy <= 35 && cell && cell->first == t.row &&
           cell->second == t.col && state == 0;
}

bool is_door(const Scene& scene, Cell c) {
    return viewport::door_cell(scene, c.first, c.second).has_value();
}

// The remembered walk's level, member and mode still hold, the door is still a door and the
// scene holds no menu and no squad fight.
bool walk_holds(const PendingClick& click, const Scene& scene) {
    return !scene.combat.menu && !scene.combat.squad_fight && scene.level == click.level &&
           scene.broken == click.broken && scene.acting == click.member &&
           is_door(scene, {click.door_row, click.door_col});
}

}  // namespace

// The subtraction is done in 16 bits, so keys below 0x148 wrap to large indexes and get 7, as
// 0x147 must for the up-left diagonal. Within the table 0x148 gives 0, 0x14D gives 2, 0x150 gives
// 4 and 0x14B gives 6.
std::int16_t key_direction(std::uint16_t key) {
    static constexpr std::array<std::int16_t, 10> kTable = {0, 1, 7, 6, 7, 2, 7, 5, 4, 3};
    const auto index = static_cast<std::uint16_t>(key - 0x148);
    return index < kTable.size() ? kTable[index] : std::int16_t{7};
}

// The scene counts positions in half cells, so row 14 and row 15 both lie in cell 7. The cast
// comes before the division so that the halving is signed.
Cell party_cell(const Scene& scene) {
    return {static_cast<std::int16_t>(static_cast<std::int16_t>(scene.row) / 2),
            static_cast<std::int16_t>(static_cast<std::int16_t>(scene.col) / 2)};
}

// Tracker state 0 is a press that can still become a click, 1 one that has strayed, 2 no usable
// press. Returns true just on the left release that completes a click.
bool track_click(ClickTracker& tracker, const window::PointerEvent& event, std::int32_t x,
                 std::int32_t y, std::optional<Cell> cell) {
    switch (event.kind) {
        case PointerKind::Down:
            if (event.button != PointerButton::Left) {
                tracker.state = 2;
                return false;
            }
            tracker.x = x;
            tracker.y = y;
            tracker.row = cell ? cell->first : std::int16_t{0};
            tracker.col = cell ? cell->second : std::int16_t{0};
            // A press off the map stores cell (0, 0), and state 2 keeps that from passing for a
            // real press there.
            tracker.state = cell ? 0 : 2;
            return false;
        case PointerKind::Move:
            if (tracker.state != 2)
                tracker.state = still_click(tracker, x, y, cell, tracker.state) ? 0 : 1;
            return false;
        case PointerKind::Up: {
            if (event.button != PointerButton::Left) return false;
            const std::uint8_t taken = tracker.state;
            // The press is used up before the test, so a second release cannot click again; the
            // old state is passed on separately.
            tracker.state = 2;
            return still_click(tracker, x, y, cell, taken);
        }
        case PointerKind::DoubleClick:
            return false;
        case PointerKind::Wheel:
        case PointerKind::Key:
            tracker.state = 2;
            return false;
    }
    return false;
}

// Lists the open cells of the 3 by 3 block around the door, nearest to the party first. The door
// itself is rejected by route_cell_open unless the party stands on it.
std::vector<Cell> door_neighbours(Cell door, Cell party, const Scene& scene) {
    std::vector<Cell> out;
    for (int dr = -1; dr <= 1; ++dr)
        for (int dc = -1; dc <= 1; ++dc) {
            const Cell c{static_cast<std::int16_t>(door.first + dr),
                         static_cast<std::int16_t>(door.second + dc)};
            if (scene::route_cell_open(door, party, scene, c)) out.push_back(c);
        }
    const auto distance = [&](Cell c) {
        const std::int32_t r = std::abs(c.first - party.first);
        const std::int32_t k = std::abs(c.second - party.second);
        // The longer axis counts first, then the squared distance: offset (2, 0) gives (2, 4) and
        // beats (2, 2) with (2, 8). The stable sort leaves ties in row order, and the party's own
        // cell gives (0, 0) and leads.
        return std::pair{std::max(r, k), r * r + k * k};
    };
    std::ranges::stable_sort(out, {}, distance);
    return out;
}

// Sends the key at once in either case. If the party does not yet face that way, the door is also
// remembered in state 1, so that replay_door_key can send the key again after the turn. Otherwise
// the state stays as the caller left it.
UiCommands step_key(PendingClick& click, const Scene& scene, std::int16_t door_row,
                    std::int16_t door_col, std::uint16_t key) {
    const std::int16_t direction = key_direction(key);
    if (direction != static_cast<std::int16_t>(scene.facing)) {
        const Cell party = party_cell(scene);
        click.state = 1;
        click.level = scene.level;
        click.member = scene.acting;
        click.broken = scene.broken;
        click.party_row = party.first;
        click.party_col = party.second;
        click.door_row = door_row;
        click.door_col = door_col;
        click.key = key;
        click.direction = direction;
    }
    const std::array<engine::input::InputEvent, 1> press{engine::input::Key{key}};
    return decision::with_key_releases(press);
}

UiCommands click_cell(PendingClick& click, const Scene& scene, std::int16_t row, std::int16_t col) {
    // Any earlier pending click is forgotten first, so each early return below leaves nothing to
    // resume.
    click.state = 3;
    const Cell door{row, col};
    if (!is_door(scene, door)) return walk_to(door);
    if (scene.combat.squad_fight || scene.event != kNoEvent) return {};
    const Cell party = party_cell(scene);
    const std::vector<Cell> near = door_neighbours(door, party, scene);
    if (near.empty()) return {};
    const Cell n = near.front();
    const int d = col - n.second;
    std::uint16_t key = 0;
    if (n.first == row) {
        if (d == 1)
            key = 0x14D;
        else if (d == -1)
            key = 0x14B;
        else
            return {};
    } else if (std::abs(d) > 1) {
        return {};
    } else if (row - n.first == 1) {
        // Adding the column offset picks the diagonal: a door one row down and one column left of
        // the cell has d = -1 and gets 0x14F. The row above works the same way from 0x148.
        key = static_cast<std::uint16_t>(0x150 + d);
    } else if (n.first == row + 1) {
        key = static_cast<std::uint16_t>(0x148 + d);
    } else {
        return {};
    }
    if (party != n) {
        click.state = 0;
        click.level = scene.level;
        click.member = scene.acting;
        click.broken = scene.broken;
        click.key = key;
        click.near_row = n.first;
        click.near_col = n.second;
        click.door_row = row;
        click.door_col = col;
        // The log counter is kept so that resume_pending_click can tell whether anything has been
        // logged since the walk was ordered.
        click.log_changes = scene.combat.logged;
        return walk_to(n);
    }
    return step_key(click, scene, row, col, key);
}

// Advances a pending click against the current scene. The state is set to 3 up front and restored
// just where the wait goes on, so a failed condition cancels the click.
UiCommands resume_pending_click(PendingClick& click, const Scene& scene) {
    const std::uint8_t state = click.state;
    click.state = 3;
    if (state > 2 || scene.kind != ScreenKind::Ground || !viewport::party_combat(scene) ||
        scene.event != kNoEvent)
        return {};
    if (state == 0) {
        if (!walk_holds(click, scene)) return {};
        // An unchanged counter means the walk has not shown up in the log yet, so the wait
        // continues.
        if (scene.combat.logged == click.log_changes) {
            click.state = 0;
            return {};
        }
        // Arrival needs the exact even position: for cell 7 the row must be 14, while 15 would be
        // the same cell but cancels the click.
        if (static_cast<std::int16_t>(scene.row) == 2 * click.near_row &&
            static_cast<std::int16_t>(scene.col) == 2 * click.near_col)
            return step_key(click, scene, click.door_row, click.door_col, click.key);
        return {};
    }
    if (state == 1) {
        if (static_cast<std::int16_t>(scene.row) == 2 * click.party_row &&
            static_cast<std::int16_t>(scene.col) == 2 * click.party_col && walk_holds(click, scene))
            click.state = 1;
        return {};
    }
    const auto& menu = scene.combat.menu;
    const ks1::round::Cell own{click.party_row, click.party_col};
    if (click.member != scene.acting || !menu) return {};
    const auto* at = std::get_if<ks1::round::Cell>(&menu->target);
    // The open menu has to target the cell stored by escape_order; a menu for another target is
    // left alone.
    if (!at || *at != own) return {};
    // The entry number is sent as one byte, so entries past 255 are not considered.
    for (std::size_t i = 0; i < menu->items.size() && i <= 255; ++i) {
        const ks1::orders::MenuItem& item = menu->items[i];
        if (item.op.kind == ks1::orders::OpKind::HoldHere && !item.grey)
            return {window::ui::ChooseMenuEntry{static_cast<std::uint8_t>(i)}};
    }
    return {window::ui::CloseMenu{}};
}

// Sends the door key a second time once the facing equals the stored direction. Whatever the
// outcome, the state ends at 3, so the key is repeated at most once and a click in another state
// is dropped as well.
UiCommands replay_door_key(PendingClick& click, const Scene& scene) {
    UiCommands out;
    if (click.state == 1) {
        const std::uint16_t key = click.key;
        const std::int16_t direction = click.direction;
        (void)resume_pending_click(click, scene);
        // In state 1 the resume call gives no commands; it just leaves the state at 1 if the party
        // has not moved and the door still holds.
        if (click.state == 1 && static_cast<std::int16_t>(scene.facing) == direction) {
            const std::array<engine::input::InputEvent, 1> press{engine::input::Key{key}};
            out = decision::with_key_releases(press);
        }
    }
    click.state = 3;
    return out;
}

// An empty command list means the press was spent on cancelling a pending click; none means it had
// no use here. With a member present, the menu on the party's cell is opened and state 2 lets
// resume_pending_click choose its hold entry.
std::optional<UiCommands> escape_order(PendingClick& click, const Scene& scene, std::int32_t x,
                                       std::int32_t y) {
    const bool pending = click.state != 3;
    click.tracker.state = 2;
    click.state = 3;
    const bool fight = scene.kind == ScreenKind::Ground && viewport::party_combat(scene);
    const std::uint8_t m = scene.acting;
    if (fight && m <= 4 && scene.combat.flags[m].present) {
        const Cell party = party_cell(scene);
        click.state = 2;
        click.member = m;
        click.party_row = party.first;
        click.party_col = party.second;
        return UiCommands{window::ui::OpenMenu{cell_target(party), x, y}};
    }
    if (fight && pending) return UiCommands{};
    return std::nullopt;
}

// Tells beforehand whether a right release or Esc has a walk to act on: a present acting member, a
// pending click, or a walk order still queued.
bool press_walks(const window::PointerEvent& event, const Scene& scene,
                 const panels::GameView& view, std::span<const window::UiCommand> queue) {
    const bool secondary_up = event.kind == PointerKind::Up && event.button == PointerButton::Right;
    const bool escape = event.kind == PointerKind::Key && event.key == 27;
    if (!(secondary_up || escape) || view.menu_tag != 4) return false;
    if (viewport::party_combat(scene) && scene.acting <= 4 &&
        scene.combat.flags[scene.acting].present)
        return true;
    if (view.pending_click.shared().state != 3) return true;
    return std::ranges::any_of(queue, [](const window::UiCommand& c) {
        const auto* order = std::get_if<window::ui::PartyOrder>(&c);
        return order && order->order == 0;
    });
}

}  // namespace app::walk

namespace app::scene {

bool route_cell_open(walk::Cell first, walk::Cell second, const ks1::scene::Scene& scene,
                     walk::Cell cell) {
    // The party's own cell passes before any other test, even when it is the door cell or its tile
    // would be refused.
    if (cell == second) return true;
    if (cell == first || cell.first < 0 || cell.second < 0) return false;
    const auto at = ks1::scene::map_cell(*scene.map, cell.first, cell.second);
    if (!at) return false;
    const auto tile = static_cast<std::uint8_t>(at->tile & 0xFF);
    const auto attribute = static_cast<std::uint8_t>(at->tile >> 8);
    // Any of the low six attribute bits closes the cell, while 0x40 closes it just in broken mode:
    // tile word 0x4014 is tile 20 and then depends on the mode.
    if ((attribute & 0x3F) != 0 || ((attribute & 0x40) && scene.broken)) return false;
    const bool terrain = (at->flags & 1) != 0;
    // Together with the last line this opens terrain tiles 5 to 99 and other tiles 15 to 37.
    if (terrain ? tile < 5 : (tile < 15 || tile == 0x26 || tile == 0x27)) return false;
    if (scene.broken) {
        for (std::size_t k = 0; k < scene.walkers.size(); ++k) {
            const ks1::scene::WalkerRecord& w = scene.walkers[k];
            if (k == scene.acting || w[0] == 0) continue;
            // Walker positions are low byte first and in half cells, hence the division before
            // comparing.
            const auto r = static_cast<std::int16_t>(w[8] | (w[9] << 8));
            const auto c = static_cast<std::int16_t>(w[10] | (w[11] << 8));
            if (r / 2 == cell.first && c / 2 == cell.second) return false;
        }
    }
    return tile < 40 || (terrain && tile < 100);
}

}  // namespace app::scene
