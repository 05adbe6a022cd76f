/*
 * Turns a key press in ground party combat into UI commands or hands it back to the game.
 * cursor_keys checks in a fixed order: screen and pending decision, then the fight's open menu,
 * then the map cursor, then single letters, so an earlier stage takes a key before a later one
 * sees it. Between presses the map cursor and the menu cursor live in GameView, which these
 * functions change, while the scene is just read.
 */
#include "app/panels/keyboard.h"

#include <algorithm>
#include <array>
#include <utility>

#include "app/panels/menu_panel.h"
#include "app/panels/viewport.h"

namespace app::keyboard {

namespace {

using ks1::scene::Scene;
using window::UiCommands;
namespace ui = window::ui;

constexpr std::uint16_t kEnter = 13, kEsc = 27, kUp = 0x148, kDown = 0x150;

struct Step {
    std::uint16_t key;
    std::int16_t rows, cols;
};
constexpr std::array<Step, 8> kSteps{{{0x147, -1, -1},
                                      {0x148, -1, 0},
                                      {0x149, -1, 1},
                                      {0x14B, 0, -1},
                                      {0x14D, 0, 1},
                                      {0x14F, 1, -1},
                                      {0x150, 1, 0},
                                      {0x151, 1, 1}}};

// Scene positions count two to a cell, so 14 is cell 7. The division truncates toward zero: -1
// gives 0, where a right shift would give -1.
std::int16_t half(std::int16_t v) {
    return static_cast<std::int16_t>(v / 2);
}

// Joins two record bytes, low byte first, into a signed word: 14 and 0 give 14, 254 and 255 give
// -2.
std::int16_t word_at(const ks1::scene::WalkerRecord& r, std::size_t at) {
    return static_cast<std::int16_t>(r[at] | (r[at + 1] << 8));
}

panels::ViewTarget cell_target(std::int16_t row, std::int16_t col) {
    return panels::ViewTarget{0, 0, row, col};
}

std::optional<char> lower(std::uint16_t key) {
    if (key >= 256) return std::nullopt;
    const auto c = static_cast<char>(key);
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The cursor placed at a cell kept inside the visible 7 x 12 window and the map.
UiCommands place(const Scene& scene, panels::GameView& view, std::int16_t row, std::int16_t col) {
    const std::int32_t rows = scene.map ? scene.map->rows : 0;
    const std::int32_t cols = scene.map ? scene.map->cols : 0;
    // span is one less than the window side, so 6 covers 7 rows. With scroll 10 on a 64-row map,
    // 17 comes back as 16 and 9 as 10. d, the last cell, is kept at 0 or more, so without a map
    // the result is 0.
    const auto one = [](std::int32_t c, std::int32_t scroll, std::int32_t side, std::int32_t span) {
        const std::int32_t d = std::max(side - 1, 0);
        const std::int32_t lo = std::clamp(scroll, 0, d);
        if (c < lo) return static_cast<std::int16_t>(lo);
        return static_cast<std::int16_t>(std::min({c, lo + span, d}));
    };
    view.cursor_active = true;
    view.cursor_row = one(row, half(static_cast<std::int16_t>(scene.view_top)), rows, 6);
    view.cursor_col = one(col, half(static_cast<std::int16_t>(scene.view_left)), cols, 11);
    return {ui::Hover{cell_target(view.cursor_row, view.cursor_col)}};
}

UiCommands cursor_off(panels::GameView& view) {
    view.cursor_active = false;
    return {ui::Hover{panels::ViewTarget{}}};
}

UiCommands choose(panels::GameView& view, std::size_t i) {
    UiCommands out = view.cursor_active ? cursor_off(view) : UiCommands{};
    for (window::UiCommand& c : menu_panel::choose_item(i)) out.push_back(std::move(c));
    return out;
}

UiCommands menu_keys(const ks1::orders::Menu& menu, panels::GameView& view, std::uint16_t key) {
    const std::size_t n = menu.items.size();
    // A menu cursor at or past the end, as after a longer menu, is ignored in favour of the
    // default entry.
    const bool cursor_in = view.menu_cursor && *view.menu_cursor < n;
    const std::size_t start =
        cursor_in ? *view.menu_cursor : static_cast<std::size_t>(menu.default_item);
    if (key == kEsc) {
        view.menu_cursor.reset();
        return {ui::CloseMenu{}};
    }
    if (key == kEnter) return choose(view, start);
    if (key == kUp || key == kDown) {
        const std::size_t m = std::max<std::size_t>(n, 1);
        // Adding n - 1 steps back without going below zero: of 4 entries, Up from 0 gives 3 and
        // Down from 3 gives 0. m is at least 1 so that an empty menu does not divide by zero.
        view.menu_cursor = static_cast<std::uint8_t>((key == kUp ? start + n - 1 : start + 1) % m);
        return {};
    }
    if (key >= 256) return {};
    auto c = static_cast<std::uint8_t>(key);
    if (c >= 'a' && c <= 'z') c = static_cast<std::uint8_t>(c - 'a' + 'A');
    // Letters are compared in upper case and the first entry with the key wins. A key that matches
    // none is still taken, so it does not reach the game under an open menu.
    for (std::size_t i = 0; i < n; ++i)
        if (menu.items[i].key == c) return choose(view, i);
    return {};
}

}  // namespace

std::optional<UiCommands> cursor_keys(const Scene& scene, panels::GameView& view,
                                      std::uint16_t key) {
    if (scene.kind != ks1::scene::ScreenKind::Ground || !viewport::party_combat(scene))
        return std::nullopt;
    if (view.pending) {
        const std::uint8_t k = view.pending->kind;
        if (k != engine::play::kGround && k != engine::play::kSpace &&
            k != engine::play::kCombatTurn)
            return std::nullopt;
    }
    if (scene.combat.menu) return menu_keys(*scene.combat.menu, view, key);
    // Off the fight's own menu a key is held back while the fight runs. Once it is over the
    // party's combat layer stays (grouped), and keys go on to the game again: steps, F6.
    if (view.menu_tag != 4) return scene.fight ? std::optional(UiCommands{}) : std::nullopt;
    const std::optional<char> letter = lower(key);
    const std::uint8_t f = scene.acting;
    if (letter == 'x') {
        if (view.cursor_active) return cursor_off(view);
        // The range test stands first because f then indexes walkers. Where the member's own
        // record does not serve, the cursor starts from the scene's position instead.
        if (f > 4 || !scene.broken || scene.walkers[f][0] == 0)
            return place(scene, view, half(static_cast<std::int16_t>(scene.row)),
                         half(static_cast<std::int16_t>(scene.col)));
        return place(scene, view, half(word_at(scene.walkers[f], 8)),
                     half(word_at(scene.walkers[f], 10)));
    }
    // With the cursor on, a key without a use here is still taken, so e does not end the turn
    // until the cursor is off.
    if (view.cursor_active) {
        const std::int16_t row = view.cursor_row, col = view.cursor_col;
        if (key == kEnter) {
            UiCommands out = cursor_off(view);
            out.push_back(ui::PartyOrder{0, cell_target(row, col)});
            return out;
        }
        if (key == kEsc) return cursor_off(view);
        for (const Step& s : kSteps)
            if (s.key == key)
                return place(scene, view, static_cast<std::int16_t>(row + s.rows),
                             static_cast<std::int16_t>(col + s.cols));
        // The menu of what stands on the cell, as the pointer there would open it: an NPC's
        // (Attack, Target), a member's, an object's, else the cell's own.
        if (letter == 'm')
            return UiCommands{ui::OpenMenu{viewport::hover_target(scene, {{row, col}}), 0, 0}};
        return UiCommands{};
    }
    if (letter == 'm') {
        // A hover of kind 4 is passed over and a menu for the acting member opens instead: by
        // number n when broken is set and n is positive, else by slot, at most 4.
        if (view.hover.kind != 4) return UiCommands{ui::OpenMenu{view.hover, 0, 0}};
        const std::uint8_t capped = std::min<std::uint8_t>(f, 4);
        const auto n = static_cast<std::int8_t>(scene.walkers[capped][5]);
        if (scene.broken && n > 0) return UiCommands{ui::OpenMenu{{1, 1, n, 0}, 0, 0}};
        return UiCommands{ui::OpenMenu{{3, capped, 0, 0}, 0, 0}};
    }
    if (letter == 'e') {
        if (!scene.combat.squad_turn) return std::nullopt;
        if (scene.combat.turn_open) return UiCommands{ui::EndTurn{}};
        return UiCommands{};
    }
    return std::nullopt;
}

}  // namespace app::keyboard
