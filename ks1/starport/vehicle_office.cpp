/*
 * Runs the counter of a vehicle rental, where one choice rents a model and another gives the
 * vehicle back. vehicle_office shows the menu with vehicle_rental as its handler, so renting
 * happens inside the menu call, while the return item comes out as the menu's result and leads to
 * return_vehicle. The two share data-segment cells: the rented byte decides which of them may go
 * ahead, and the parked cell and the condition settle what becomes of the deposit.
 */
#include <cstdlib>
#include <limits>
#include <string_view>

#include "engine/core/panic.h"
#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/render/pictures.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/offices.h"

namespace ks1::offices {

namespace {

constexpr std::uint16_t kRented = 0x6D31;  // byte: 1 while a vehicle is out
constexpr std::uint16_t kModel = 0x6D30, kModelCopy = 0x02E8;
constexpr std::uint16_t kModelsOffered = 0x5E1C;  // bit c: model c + 1
constexpr std::uint16_t kFees = 0x010A;           // word per model, without the deposit
constexpr std::uint16_t kParkedRow = 0x6419, kParkedCol = 0x63F4;  // halved cell
constexpr std::uint16_t kRow = dseg::kPartyRow, kCol = dseg::kPartyCol;
// Kept at twice the scale of the parked cell; half() brings them down to it before the two are
// compared.
constexpr std::uint16_t kReturnRow = 0x6C27, kReturnCol = 0x6420;
constexpr std::uint16_t kOfficeMenu = 0x47C0, kPayerMenu = 0x4310;
constexpr std::uint16_t kPayerActions = 0x42B9;  // six words
constexpr std::uint16_t kRentalPicture = 0x62B0;
constexpr std::uint16_t kRentTag = 0x3A05;
constexpr std::uint16_t kReturnItem = 1;
constexpr std::uint32_t kDeposit = 2000;
constexpr std::int32_t kReach = 4;  // a vehicle this many cells off in an axis is too far

void say(GroundGame& game, std::string_view text) {
    render::show_text_in_box(
        game, ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::uint8_t byte(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint8_t>(state::peek_ds(game, at, 1));
}

std::uint16_t word(const GroundGame& game, std::uint16_t at) {
    return static_cast<std::uint16_t>(state::peek_ds(game, at, 2));
}

// A word shifted right by one as the signed 15-bit value it leaves.
std::int32_t half(std::uint16_t w) {
    const std::int32_t v = w >> 1;
    // Gives what a signed shift would: 0xFFFE leaves 0x7FFF, which becomes -1, while 100 simply
    // becomes 50.
    return v >= 0x4000 ? v - 0x8000 : v;
}

void set_payer_actions(GroundGame& game, std::uint16_t value) {
    for (std::uint16_t i = 0; i < 6; ++i)
        state::poke_ds_word(game, static_cast<std::uint16_t>(kPayerActions + 2 * i), value);
}

// Refunds go to the party account, which stops at its field's maximum.
void refund(GroundGame& game, std::uint32_t amount) {
    const std::uint32_t money = starport::payer_money(game, starport::kPartyAccount);
    // Comparing with the room left avoids a 32-bit sum that wraps: an account 500 below the
    // maximum takes 500 of a 2000 refund.
    const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - money;
    starport::set_payer_money(game, starport::kPartyAccount,
                              money + (amount < room ? amount : room));
}

void return_vehicle(GroundGame& game) {
    if (byte(game, kRented) == 0) {
        say(game, "\"You have not rented a vehicle.\"");
        return;
    }
    // The parked cell is stored halved, so it is doubled for release_cell: row 12 is passed as 24.
    walk::release_cell(game, static_cast<std::uint16_t>(2 * byte(game, kParkedRow)),
                       static_cast<std::uint16_t>(2 * byte(game, kParkedCol)));
    // Cleared before distance and condition are looked at, so the rental ends and a new one is
    // possible even when the deposit is lost.
    state::poke_ds_byte(game, kRented, 0);
    state::poke_ds_word(game, dseg::kViewRebuild, 0xFFFF);
    const std::int32_t dr = half(word(game, kReturnRow)) - byte(game, kParkedRow);
    const std::int32_t dc = byte(game, kParkedCol) - half(word(game, kReturnCol));
    // Each axis is tested by itself: 3 cells off in both is still near enough, 4 in either one is
    // not.
    if (std::abs(dr) >= kReach || std::abs(dc) >= kReach) {
        say(game, "\"You parked the vehicle too far away. You lose your deposit.\"");
    } else if (const std::uint8_t condition = byte(game, dseg::kVehicleCondition);
               condition == 100) {
        say(game,
            "\"Thank you for the return. Your account has been credited with your deposit.\"");
        refund(game, kDeposit);
    } else {
        say(game, "\"You damaged the vehicle. Your account will recieve part of your deposit.\"");
        // Each full ten of condition is worth 200: 87 gives 8 * 2000 / 10 = 1600, and below 10
        // nothing is paid. The division comes first to drop the units; multiplying first would
        // give 1740.
        refund(game, static_cast<std::uint16_t>(condition / 10 * kDeposit / 10));
    }
    office_reply(game);
}

void load_model_picture(GroundGame& game, std::uint8_t m) {
    state::poke_ds_byte(game, kModel, m);
    state::poke_ds_byte(game, kModelCopy, m);
    render::front_buffer(game);
    // The same item is drawn after front_buffer and again after back_buffer so that both pages get
    // it.
    menu::draw_ground_ly_item(game, 1, 54, 0);
    render::back_buffer(game);
    menu::draw_ground_ly_item(game, 1, 54, 0);
    // The model cells already name the new model at this point, so a failed load ends in
    // engine::fatal instead of going on with a picture that does not match.
    if (!boot::select_tileset(game, "C.DAT", m, kRentalPicture, true))
        engine::fatal(3, "ground: unable to load rental picture from c.dat");
}

}  // namespace

// Hands the choice back unchanged for other tags and returns 0 from every path of a rental,
// completed or refused. The choice c counts from 0, the model stored from 1.
std::uint16_t vehicle_rental(GroundGame& game, std::uint16_t tag, std::uint16_t c) {
    if (tag != kRentTag) return c;
    if (byte(game, kRented) != 0) {
        say(game, "\"You must return your last vehicle first.\"");
        return 0;
    }
    // Testing c first limits the shift and the fee lookup below to 0..2. An offer byte of 5 has
    // bits 0 and 2 set, so choices 0 and 2 can be had and 1 is out.
    if (c > 2 || (byte(game, kModelsOffered) >> c & 1) == 0) {
        say(game, "\"Sorry, we are all out of those today.\"");
        return 0;
    }
    // The fee words are 2 bytes apart, so choice 2 reads 0x010E. The sum is 32-bit and cannot
    // wrap.
    const std::uint32_t fee = kDeposit + word(game, static_cast<std::uint16_t>(kFees + 2 * c));
    // The payer menu's action words hold the pick action only while that menu is up; they are
    // zeroed before the result is examined, so no way out leaves them set.
    set_payer_actions(game, menu::kActionPickItem);
    const std::uint16_t chosen =
        menu::present_menu(game, kPayerMenu, kDataSegment, 1, 0, menu::ground_handler());
    set_payer_actions(game, 0);
    // The party account pays unless result 1 comes with an item from 0 to 4; a higher item falls
    // back to it too. A result other than 0 or 1 ends the rental with nothing paid.
    std::int32_t payer = starport::kPartyAccount;
    if (chosen == 1) {
        const std::uint16_t w = word(game, menu::kChosenItem);
        if (w <= 4) payer = w;
    } else if (chosen != 0) {
        say(game, "\"May I help you?\"");
        return 0;
    }
    const std::uint32_t money = starport::payer_money(game, payer);
    if (money < fee) {
        say(game, "\"You don't have enough money.\"");
        return 0;
    }
    starport::set_payer_money(game, payer, money - fee);
    const auto m = static_cast<std::uint8_t>(c + 1);
    // The picture is loaded again only when the model differs from the one the cell names.
    if (byte(game, kModel) != m) load_model_picture(game, m);
    state::poke_ds_word(game, dseg::kViewRebuild, 0xFFFF);
    // The party position counts half cells, so the added 4 places the vehicle two cells further
    // down the rows. Party row 21 and column 30 give (21 + 4) >> 1 = 12 and 15.
    const auto r = static_cast<std::uint8_t>((word(game, kRow) + 4) >> 1);
    const auto k = static_cast<std::uint8_t>(word(game, kCol) >> 1);
    // Stored before the cell is checked. After a refusal the position stays behind, but kRented is
    // still 0 and return_vehicle stops before reading it.
    state::poke_ds_byte(game, kParkedRow, r);
    state::poke_ds_byte(game, kParkedCol, k);
    const state::FarPtr cell = walk::cell_at(game, r, k);
    const auto flags = static_cast<std::uint8_t>(state::peek_far(game, cell, 2, 1));
    // Any of the low six bits refuses the cell; bits 6 and 7 do not matter.
    if ((flags & 0x3F) != 0) {
        // The fee stays paid.
        say(game, "\"You can't rent that vehicle at this time. Please try back later.\"");
        return 0;
    }
    // Keeps bit 7 and sets bit 6, so 0x80 becomes 0xC0; the low six bits are known to be 0 here.
    state::poke_far(game, cell, 2, (flags & 0x80u) | 0x40u, 1);
    say(game,
        "\"Your vehicle is now parked outside. Remember to return it to this location undamaged "
        "or you will lose your security deposit.\"");
    // Set only once every refusal is past, because this byte blocks further rentals and lets
    // return_vehicle proceed.
    state::poke_ds_byte(game, kRented, 1);
    state::poke_ds_byte(game, dseg::kVehicleCondition, 100);
    office_reply(game);
    return 0;
}

void vehicle_office(GroundGame& game) {
    say(game, "\"Welcome to Drovan Rentals. How can we help?\"");
    for (;;) {
        const std::uint16_t result =
            menu::present_menu(game, kOfficeMenu, kDataSegment, 0, 0,
                               [](GroundGame& g, std::uint16_t tag, std::uint16_t c) {
                                   return vehicle_rental(g, tag, c);
                               });
        // Only kNone leaves the office; after any other result the menu is shown again.
        if (result == menu::kNone) return;
        if (result == kReturnItem) return_vehicle(game);
    }
}

}  // namespace ks1::offices
