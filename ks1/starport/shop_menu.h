#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/core/result.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/state/state.h"

// The one list screen of the starport and its buildings: a titled list of rows in the current
// text window, a marker moved by keys, clicks and letters, pages, and either one row picked or
// an amount set per row against money, per-row limits and a carry limit.
namespace ks1::shop_menu {

inline constexpr std::uint16_t kHotKeys = 0x6E10;        // 26 bytes: row + 1 per letter A..Z
inline constexpr std::uint16_t kRememberedRow = 0x6E2B;  // byte: row + 1 to open on, 0 none
inline constexpr std::uint16_t kNoBlink = 0x503E;        // word: 1 means a pick does not blink
inline constexpr std::uint16_t kBlinkPage = 0x7158;      // far pointer: the blink's scratch page

inline constexpr std::uint8_t kAmounts = 0;
inline constexpr std::uint8_t kPick = 1;  // with an affordability test when money is set
inline constexpr std::uint8_t kPickPlain = 2;

struct ShopRequest {
    engine::Bytes title;
    std::vector<engine::Bytes> texts;
    std::vector<std::int32_t> prices;  // 0: a heading, never selectable
    std::vector<std::uint8_t> amounts;
    std::vector<std::uint8_t> limits;
    std::size_t visible = 0;
    std::optional<std::vector<std::uint8_t>> units;    // 1 per row when absent or short
    std::optional<std::vector<std::uint8_t>> colours;  // 6 (list) and 10 (blink) when absent
    std::uint32_t money = 0;
    std::uint8_t mode = kAmounts;
    std::uint8_t carry_limit = 0;
    std::uint8_t message_kind = 0;
    std::int8_t sign = 1;
};

// 0 for Esc or a refused request, else the picked or confirmed row + 1; the amounts hold the
// choice.
std::uint16_t shop_menu(GroundGame& game, ShopRequest& request);

// Fills the hot-key table for at most `count` rows from `first`: each letter goes to the first
// row whose text's first letter it is (a byte of 128 or more before any letter: no hot key).
void build_hotkeys(GroundGame& game, std::span<const engine::Bytes> texts, std::size_t rows,
                   std::size_t first, std::size_t count);

// The request as the list decision describes it.
lists::ShopList shop_list(const ShopRequest& request);

}  // namespace ks1::shop_menu
