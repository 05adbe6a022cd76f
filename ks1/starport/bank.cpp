/*
 * Runs the bank counter of a starport, where money moves between one party member and the shared
 * party account. An outer loop offers the transaction types that have funds behind them, an inner
 * loop asks for the member, and a third loop asks for amounts until one fits the source's balance.
 * Each level hands a cancel back to the level above it. Balances are read from the game afresh
 * whenever they are needed, so every menu and prompt shows the result of the last transfer.
 */
#include "ks1/starport/bank.h"

#include <charconv>
#include <limits>
#include <vector>

#include "ks1/display/money.h"
#include "ks1/display/paint.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/prompts/menus.h"
#include "ks1/ground/state/delay_poll.h"
#include "ks1/ground/walk/services.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/screen.h"
#include "ks1/starport/shop_menu.h"

namespace ks1::services {

namespace {

using engine::Bytes;

constexpr std::uint8_t kMenuColour = 10;
constexpr std::uint8_t kAccountColour = 6;
constexpr std::uint16_t kMemberBase = 0x102;
constexpr std::uint16_t kBankHits = 0x25;
constexpr std::uint16_t kBankMembers = 5;
constexpr std::size_t kAmountLength = 8;
constexpr std::uint16_t kErrorWait = 18;

// Key codes as shop_key delivers them; the amount prompt treats 3 and 14 alike, both removing the
// last character.
constexpr std::uint16_t kEnter = 13;
constexpr std::uint16_t kBankEsc = 27;
constexpr std::uint16_t kBackspace = 3;
constexpr std::uint16_t kDelete = 14;

enum class Kind { deposit, withdrawal };

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

Bytes c_text(const GroundGame& game, state::FarPtr p) {
    const std::string s = state::peek_c_string(game, p.segment, p.offset);
    return bytes_of(s);
}

// Member blocks lie 256 bytes apart, so member 2 starts at 0x302. The name ends at the first zero
// byte or after 20 bytes, whichever comes first, so a full-length name needs no terminator.
Bytes member_name(const GroundGame& game, std::int32_t m) {
    Bytes name;
    const auto base = static_cast<std::uint16_t>(kMemberBase + 256 * m);
    for (std::uint16_t i = 0; i < 20; ++i) {
        const auto c = static_cast<std::uint8_t>(
            state::party_peek_byte(game, static_cast<std::uint16_t>(base + i)));
        if (c == 0) break;
        name.push_back(c);
    }
    return name;
}

// A zero byte at offset 0x25 of the member block counts as dead; for member 1 that is the byte at
// 0x227.
bool alive(const GroundGame& game, std::uint16_t m) {
    return state::party_peek_byte(
               game, static_cast<std::uint16_t>(kMemberBase + 256 * m + kBankHits)) != 0;
}

void main_frame(GroundGame& game) {
    shop_menu::clear_text_window(game);
    menu::set_text_colour(game, kMenuColour);
}

// Members 0 to 4 get colours 1 to 5 and the account gets 6, so each payer on the screen has its
// own colour.
std::uint8_t colour_of(std::int32_t payer) {
    return payer == starport::kPartyAccount ? kAccountColour : static_cast<std::uint8_t>(payer + 1);
}

// Moves the amount between the member and the account; false when it exceeds the source.
bool apply(GroundGame& game, Kind kind, std::int32_t member, std::uint32_t amount) {
    const std::int32_t from = kind == Kind::deposit ? member : starport::kPartyAccount;
    const std::int32_t to = kind == Kind::deposit ? starport::kPartyAccount : member;
    if (amount > starport::payer_money(game, from)) return false;
    // The receiver's headroom may cut the amount. The same reduced figure leaves the source and
    // reaches the receiver, so the total is conserved and the rest stays with the source.
    const std::uint32_t moved = transferable(amount, starport::payer_money(game, to));
    starport::set_payer_money(game, from, starport::payer_money(game, from) - moved);
    starport::set_payer_money(game, to, starport::payer_money(game, to) + moved);
    return true;
}

// Asks amounts until one fits the source's balance and moves it; false on Esc.
bool transaction(GroundGame& game, Kind kind, std::int32_t member) {
    const std::int32_t source = kind == Kind::deposit ? member : starport::kPartyAccount;
    const std::int32_t other = kind == Kind::deposit ? starport::kPartyAccount : member;
    const std::uint16_t left =
        static_cast<std::uint16_t>(state::peek_ds(game, shop_menu::kWindowLeft, 2));
    // Both tab stops share one column, 50 to the right of the window's left edge.
    state::poke_ds_word(game, menu::kTabStop1, left + 50u);
    state::poke_ds_word(game, menu::kTabStop2, left + 50u);
    for (;;) {
        shop_menu::clear_text_window(game);
        state::poke_ds_byte(game, shop_menu::kLineCounter, 0);
        shop_menu::print_wrapped(game, bytes_of(kind == Kind::deposit ? "^Deposit" : "^Withdrawal"),
                                 false, kMenuColour);
        // The balance line carries the name and colour of the side that pays, while the amount
        // prompt below it takes the colour of the side that receives.
        Bytes line = source == starport::kPartyAccount
                         ? c_text(game, {ui::kAccountName, kDataSegment})
                         : member_name(game, source);
        const std::string balance =
            " : " + money::format_u32(game, starport::payer_money(game, source));
        line.insert(line.end(), balance.begin(), balance.end());
        shop_menu::print_wrapped(game, line, false, colour_of(source));
        shop_menu::print_wrapped(game, bytes_of("amount: "), false, colour_of(other));
        const std::optional<std::string> typed = amount_input(game, kAmountLength, false);
        if (!typed) return false;
        std::uint32_t amount = 0;
        // The prompt yields at most seven digits and no letters here, so the value fits 32 bits.
        // Enter on an empty line leaves 0, which never exceeds a balance: the transaction then
        // counts as done with nothing moved.
        if (!typed->empty()) std::from_chars(typed->data(), typed->data() + typed->size(), amount);
        if (apply(game, kind, member, amount)) return true;
        state::poke_ds_byte(game, shop_menu::kLineCounter,
                            (state::peek_ds(game, shop_menu::kLineCounter, 1) + 4u) & 0xFFu);
        shop_menu::print_wrapped(game, bytes_of("transaction exceeds account balance!"), false,
                                 kAccountColour);
        // The wait keeps the message readable, since the next pass of the loop clears the window
        // at once.
        state::wait_ticks(game, kErrorWait);
    }
}

}  // namespace

// Limits the amount to what the receiver can still hold in 32 bits. With 4294967290 already there,
// a request for 10 gives 5, which fills the receiver to 4294967295 instead of wrapping round.
std::uint32_t transferable(std::uint32_t amount, std::uint32_t to) {
    return std::min(amount, std::numeric_limits<std::uint32_t>::max() - to);
}

void bank(GroundGame& game) {
    for (;;) {
        main_frame(game);
        bool member_funds = false;
        // Only living members count here, so money held by a dead member does not bring up the
        // deposit entry.
        for (std::uint16_t m = 0; m < kBankMembers; ++m)
            member_funds = member_funds || (alive(game, m) && starport::payer_money(game, m) > 0);
        const std::uint32_t account = starport::payer_money(game, starport::kPartyAccount);
        std::vector<Bytes> rows;
        // Grows in step with the rows, because the position of an entry depends on which ones are
        // offered. If only the account holds money, Withdrawal is row 1 and kinds[0].
        std::vector<Kind> kinds;
        if (member_funds) {
            rows.push_back(c_text(game, state::peek_far_ptr(game, kDepositLabel)));
            kinds.push_back(Kind::deposit);
        }
        if (account > 0) {
            rows.push_back(c_text(game, state::peek_far_ptr(game, kWithdrawalLabel)));
            kinds.push_back(Kind::withdrawal);
        }
        if (rows.empty()) {
            shop_menu::clear_text_window(game);
            shop_menu::print_wrapped(
                game, bytes_of("There are no funds in any of your available accounts."), true,
                kAccountColour);
            return;
        }
        std::vector<ui::ListRow> list;
        for (Bytes& r : rows) list.push_back(ui::ListRow{std::move(r), 1, 0, 0, 0, 0, 1});
        const std::uint16_t picked =
            ui::list_window(game, bytes_of("Select transaction type:"), list,
                            {list.size(), account, 0, 0, 1}, shop_menu::kPick);
        // Picks are 1-based. Zero or a number beyond the offered entries leaves the bank, which
        // also guards the index below.
        if (picked == 0 || picked > kinds.size()) {
            shop_menu::clear_text_window(game);
            return;
        }
        const Kind kind = kinds[picked - 1u];
        // Esc at the amount prompt comes back to the choice of member. A negative member or a
        // finished transaction goes back to the type menu, which is rebuilt from the new balances.
        for (;;) {
            const std::int32_t member =
                kind == Kind::deposit
                    ? ui::list_screen(game, bytes_of("Who will deposit money?"), 255, 0)
                    : ui::list_screen(game, bytes_of("Who will recieve money?"), 2, -1);
            if (member < 0) break;
            if (transaction(game, kind, member)) break;
        }
    }
}

// Edits one line of text at the cursor, which the caller must already have placed behind its
// prompt. Enter returns the text, even when empty, and Esc returns nothing, so callers can tell
// the two apart.
std::optional<std::string> amount_input(GroundGame& game, std::size_t max_len, bool letters) {
    prompts::offer_text_input(game, max_len, letters);
    menu::set_text_colour(game, kAccountColour);
    const auto row = static_cast<std::int32_t>(state::peek_ds(game, menu::kCursorRow, 2));
    // The start column is kept for deleting, which erases and redraws the whole input from here.
    const auto start = static_cast<std::int32_t>(state::peek_ds(game, menu::kCursorX, 2));
    std::string text;
    for (;;) {
        const std::uint16_t key = starport::shop_key(game);
        if (key == kEnter) return text;
        if (key == kBankEsc) return std::nullopt;
        if (key == kBackspace || key == kDelete) {
            if (text.empty()) continue;
            text.pop_back();
            // Must be read before the cursor is reset: the distance from the start is the width of
            // the text on screen, including the character just removed.
            const auto moved =
                static_cast<std::int32_t>(state::peek_ds(game, menu::kCursorX, 2)) - start;
            // The next typed character is printed where these cells point, so they have to return
            // to the start even when no text is left to redraw.
            state::poke_ds_word(game, menu::kCursorRow, static_cast<std::uint32_t>(row));
            state::poke_ds_word(game, menu::kCursorX, static_cast<std::uint32_t>(start));
            paint::Painter p = paint::begin(game, 9);
            paint::fill(p, row, start, 8, moved, 9);
            paint::commit(p);
            menu::print_at(game, bytes_of(text), row, start);
            continue;
        }
        const bool digit = key >= '0' && key <= '9';
        const bool capital = letters && key >= 'A' && key <= 'Z';
        // The text holds at most max_len - 1 characters, so a limit of 8 admits seven. Keys past
        // the limit or outside the allowed set are dropped and the loop waits for the next one.
        if (text.size() + 1 < max_len && (digit || capital)) {
            text.push_back(static_cast<char>(key));
            menu::print_at(game, bytes_of(text.substr(text.size() - 1)),
                           static_cast<std::int32_t>(state::peek_ds(game, menu::kCursorRow, 2)),
                           static_cast<std::int32_t>(state::peek_ds(game, menu::kCursorX, 2)));
        }
    }
}

}  // namespace ks1::services
