#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"
#include "engine/play/decision.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/state/state.h"
#include "ks1/play/buttons.h"

// The starport's list windows, selection screens and panel as decisions. Every family raises
// its decision and returns nothing: the 1990 routine goes on reading keys, and an answer arrives
// as the chosen option's or row's input events.
namespace ks1::lists {

// Screen text window words of the data segment (signed 16-bit).
inline constexpr std::uint16_t kWindowWidth = 0x6E00;
inline constexpr std::uint16_t kWindowLeft = 0x6E08;
inline constexpr std::uint16_t kWindowTop = 0x6E0E;
inline constexpr std::uint16_t kMinOne = 0x6E0A;       // non-zero: a shop row keeps at least 1
inline constexpr std::uint16_t kSelectedRow = 0x6E2B;  // byte: the selection's row, from 1

// The 1990 button records of the starport panel.
inline constexpr std::uint16_t kStarportButtons = 8025;
inline constexpr std::size_t kStarportButtonCount = 64;

// A shop's goods as the shop menu passes them in.
struct ShopList {
    std::string title;
    std::vector<std::string> labels;
    std::vector<std::uint32_t> prices;  // 0: the row is not offered
    std::vector<std::uint8_t> counts;   // quantity held now
    std::vector<std::uint8_t> maxima;
    std::size_t page_size = 0;
    std::optional<std::vector<std::uint8_t>> steps;  // load one unit adds; 1 when absent
    std::uint32_t show_price = 0;
    std::uint8_t mode = 0;      // 0 quantity, 1 single pick
    std::uint8_t capacity = 0;  // load limit; 0 none
    std::int8_t direction = 1;  // price factor; negative when the party is paid
};

inline constexpr std::uint8_t kQuantityMode = 0;
inline constexpr std::uint8_t kSinglePick = 1;

// A screen rectangle of a visible row.
struct Rect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

// Whether a prompt may be built now: no continuation installed and the host wants decisions.
bool decision_due(GroundGame& game);

// The unit count a quantity row can reach: from the count upward while the money (less the
// price times `direction` per unit) stays non-negative and the load stays below the capacity.
std::uint32_t affordable_limit(const ShopList& list, std::size_t row, std::uint32_t money,
                               std::uint8_t load);

// The cursor keys that take the 1990 list cursor from `current` to `target`, paging as it does.
engine::play::Events cursor_walk(const ShopList& list, std::size_t current, std::size_t top,
                                 std::size_t target);

void offer_menu(GroundGame& game, const ShopList& list, std::size_t current, std::size_t top,
                bool more, std::uint32_t money, std::uint8_t load);
void offer_selection(GroundGame& game, engine::ByteView title,
                     std::span<const engine::Bytes> entries);
void offer_list(GroundGame& game, std::string_view routine,
                std::span<const prompts::OptionEntry> entries, engine::ByteView data,
                std::span<const Rect> rows);
void offer_option_list(GroundGame& game, std::string_view routine,
                       std::span<const prompts::OptionEntry> entries, std::span<const Rect> rows);
void offer_starport_menu(GroundGame& game, std::uint8_t available, std::uint16_t selected);

// The decisions the families raise, for callers and tests that want them without raising.
engine::play::Decision shop_prompt(const GroundGame& game, const ShopList& list,
                                   std::size_t current, std::size_t top, bool more,
                                   std::uint32_t money, std::uint8_t load);
engine::play::Decision selection_prompt(const GroundGame& game, engine::ByteView title,
                                        std::span<const engine::Bytes> entries);
engine::play::Decision option_list_prompt(std::string_view routine,
                                          std::span<const prompts::OptionEntry> entries,
                                          std::optional<engine::ByteView> data,
                                          std::span<const Rect> rows);
engine::play::Decision starport_prompt(const GroundGame& game, std::uint8_t available,
                                       std::uint16_t selected);

}  // namespace ks1::lists
