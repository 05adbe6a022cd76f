#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "ks1/ground/prompts/menus.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"

// The ground game's menus: a 1990 menu record shown in the menu area and chosen from with the
// keyboard, the function keys, hot keys or the mouse, its sub-menus and actions, and the
// item-choosing loop that other screens share.
namespace ks1::menu {

// Data-segment places of the menus.
inline constexpr std::uint16_t kMenuRects = 0x480B;    // 8 bytes an item: the menu items' boxes
inline constexpr std::uint16_t kMenuButtons = 0x707D;  // 9-byte button records while waiting
inline constexpr std::uint16_t kChosenItem = 0x6EFE;   // word: the item an ADAAh action names
inline constexpr std::uint16_t kMaxDepth = 15;
inline constexpr std::uint16_t kNone = 0xFFFF;
// Outline and erase colours of present_menu.
inline constexpr std::uint8_t kMenuOutline = 6;
inline constexpr std::uint8_t kMenuErase = 7;

// Action codes that run_menu_action knows.
inline constexpr std::uint16_t kActionTake = 0x06CD;
inline constexpr std::uint16_t kActionUse = 0x0C61;
inline constexpr std::uint16_t kActionRaiseBribe = 0x5367;
inline constexpr std::uint16_t kActionLowerBribe = 0x53CB;
inline constexpr std::uint16_t kActionBribe = 0x5427;
inline constexpr std::uint16_t kActionNotImplemented = 0xAD91;
inline constexpr std::uint16_t kActionPickItem = 0xADAA;

// A menu record's arrays, first `count` entries each.
struct MenuRecord {
    std::uint8_t count = 0;  // 1..6
    std::vector<state::FarPtr> items;
    state::FarPtr hot_keys;
    state::FarPtr header;
    std::vector<std::uint8_t> colours;
    std::vector<state::FarPtr> submenus;
    std::vector<std::uint16_t> actions;
};

// The action handler of a menu: (game, action code, item index) -> 16-bit result; FFFFh means
// nothing was done and the menu is shown again.
using MenuHandler =
    std::function<std::uint16_t(GroundGame& game, std::uint16_t code, std::uint16_t item)>;
// One step of waiting for input inside the menu loop.
using PollStep = void (*)(GroundGame& game);

// The record at segment:offset; nothing when its count byte is not 1..6.
std::optional<MenuRecord> read_menu(const GroundGame& game, std::uint16_t offset,
                                    std::uint16_t segment);

// The 1990 routine present_menu: shows the record's menu (the message box dismissed first at
// depth 0), waits for a choice, follows a sub-menu or runs the item's action through the
// handler. The result is the action's or sub-menu's value, a plain item's index, or FFFFh when
// cancelled (the leave item, Esc), for an invalid record or a depth above 15. At depth 0 the
// main ground menu is drawn again before returning.
std::uint16_t present_menu(GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                           std::uint16_t depth, std::uint16_t initial, const MenuHandler& handler);

// The item-choosing loop over the rectangles (at most 255): the current item's outline blinks
// in `outline` and `erase` while the loop polls; the chosen index or FFFFh (Esc, no rectangles).
std::uint16_t menu_loop(GroundGame& game, std::span<const menus::ItemRect> rects,
                        std::uint16_t initial, std::uint8_t outline, std::uint8_t erase,
                        const std::optional<Bytes>& hot_keys, PollStep poll);

// menu_loop over `count` 8-byte rectangles at segment:offset, with the hot-key string at the
// far pointer keys (none when 0:0) and the ground input poll.
std::uint16_t choose_rect(GroundGame& game, std::uint16_t offset, std::uint16_t segment,
                          std::uint16_t count, std::uint16_t initial, std::uint8_t outline,
                          std::uint8_t erase, std::uint16_t keys_offset,
                          std::uint16_t keys_segment);

// The outline of an item's box on the drawing page, as the draw routine "outline_menu_item".
void outline_menu_item(GroundGame& game, const menus::ItemRect& rect, std::uint8_t colour);

// The ground's own menu actions carry no handler data.
struct GroundActions {};
// The ground menu actions: Take, Use, the talk commands, "Not Implemented" and the item pick;
// an unknown code is reported on standard error and gives FFFFh.
std::uint16_t run_menu_action(GroundActions data, GroundGame& game, std::uint16_t code,
                              std::uint16_t item);
// The handler every ground menu passes: run_menu_action.
MenuHandler ground_handler();

// Draws the menu record's location box and captions and copies the menu area to the shown
// page inside the draw routine "present_menu".
void show_menu(GroundGame& game, state::FarPtr menu);

}  // namespace ks1::menu
