#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "ks1/ground/state/state.h"

// Thin layers over the shop menu: the list window of ListRow records, the payer list and the
// plain menu.
namespace ks1::ui {

inline constexpr std::uint16_t kAccountName = 0x242A;  // NUL-terminated name of the account

struct ListRow {
    engine::Bytes label;
    std::int32_t price = 0;  // 0: a heading
    std::uint8_t colour_flag = 0;
    std::uint8_t colour = 0;
    std::uint8_t limit = 0;
    std::uint8_t chosen = 0;  // output: the amount chosen
    std::uint8_t units = 1;
};

struct ListOptions {
    std::size_t visible = 0;
    std::uint32_t money = 0;
    std::uint8_t carry_limit = 0;
    std::uint8_t message_kind = 0;
    std::int8_t sign = 1;
};

// The shop menu over the rows; the chosen amounts go back into the rows.
std::uint16_t list_window(GroundGame& game, engine::ByteView title, std::vector<ListRow>& rows,
                          const ListOptions& options, std::uint8_t mode);
// Asks who pays or receives: a member 0..4, -2 the party account, -1 nobody; the text colour is
// left at the payer's. A minimum of -1 means none.
std::int32_t list_screen(GroundGame& game, engine::ByteView title, std::uint8_t list_mode,
                         std::int16_t minimum);

}  // namespace ks1::ui

namespace ks1::shop_menu {

// The texts as one page of picks; the number (from 1) of the one picked, 0 for Esc.
std::uint16_t menu(GroundGame& game, engine::ByteView title,
                   const std::vector<engine::Bytes>& texts);

}  // namespace ks1::shop_menu
