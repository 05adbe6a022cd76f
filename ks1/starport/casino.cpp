/*
 * Runs the slot machine of the starport casino: it checks the bank and the leader's money, then
 * repeats a round of drawing the table, spinning, taking the stake, paying a win and asking
 * whether to go on. The reels settle one after another, and the leader's gambling skill narrows
 * the later ones around the first. casino_win turns the settled symbols into a payout, which is
 * added to the leader's money and taken from the bank. Headless play shares the rules but uses
 * other texts, choices and frame captures.
 */
#include <algorithm>
#include <cctype>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "ks1/display/menu.h"
#include "ks1/display/money.h"
#include "ks1/display/paint.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/prompts/lists.h"
#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/state/state_draw.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/format.h"
#include "ks1/starport/offices.h"
#include "ks1/starport/stores.h"
#include "ks1/starport/word_targets.h"

namespace ks1::state {

namespace {

constexpr std::uint16_t kClassTable = 0x209E;  // 12 pairs of signed words: lo, hi
constexpr std::uint16_t kClasses = 12;
// The skill levels of a member record start at 0x29, and 0x29 + 23 = 0x40.
constexpr std::uint16_t kGambling = 0x40;  // skill 23 in a member record
constexpr std::uint16_t kSymbols = 78;
constexpr std::uint16_t kBank = 0x6D13;  // signed dword: closed at 0 or below
constexpr std::int32_t kStake = 100;
constexpr std::uint8_t kMessageColour = 6, kPanelColour = 9, kFrameColour = 8;
constexpr std::uint8_t kResultLine = 10;
constexpr std::uint8_t kEscScan = 1;
constexpr std::uint32_t kPhaseTicks[] = {20, 13, 13};
constexpr std::uint32_t kPassLimit = 32768;  // passes of a phase whose clock stands still
constexpr shop_menu::TextWindow kCasinoWindow{57, 0, 192, 141, 15, 2};
constexpr std::string_view kName = "Quasar";

using engine::Bytes;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

void say(GroundGame& game, std::string_view text) {
    shop_menu::print_wrapped(game, bytes_of(text), false, kMessageColour);
}

std::uint16_t leader(const GroundGame& game) {
    return static_cast<std::uint16_t>(peek_ds(game, starport::kLeader, 1));
}

std::uint32_t leader_money(const GroundGame& game) {
    return starport::payer_money(game, leader(game));
}

// Read as signed because a win larger than the bank's holdings leaves it below zero.
std::int32_t bank(const GroundGame& game) {
    return static_cast<std::int32_t>(peek_ds(game, kBank, 4));
}

// The pictures stand 24 apart, at 48, 72 and 96, so they fit the frame that draw_table puts from
// 48 to 120.
void draw_reel(GroundGame& game, const Reels& reels, unsigned i) {
    paint::Painter p = paint::begin(game, 0);
    paint::draw_object_picture(p, static_cast<std::uint8_t>(reels[i]), 70,
                               static_cast<std::int32_t>(48 + 24 * i));
}

void draw_table(GroundGame& game) {
    menu::set_text_colour(game, kMessageColour);
    std::string title;
    // Each character gets a space after it, so the word gap grows to three spaces: "Q U A S A R
    // C A S I N O ".
    for (const char c : std::string(kName) + " casino") {
        title += static_cast<char>(c == ' ' ? ' ' : std::toupper(static_cast<unsigned char>(c)));
        title += ' ';
    }
    menu::print_at(game, bytes_of(title), 108, 44);
    {
        // Clears the bottom line before the name and balance are printed, since this runs again
        // each round and a shorter number would leave old digits behind. The inner block ends this
        // painter before the text is printed.
        paint::Painter p = paint::begin(game, 0);
        paint::fill(p, 189, 0, 10, 160, kPanelColour);
    }
    Bytes line = stores::member_name(game, leader(game));
    const std::string has = " has " + money::format_u32(game, leader_money(game));
    line.insert(line.end(), has.begin(), has.end());
    menu::print_at(game, line, 190, 2);
    paint::Painter p = paint::begin(game, 0);
    paint::fill(p, 126, 36, 39, 95, kPanelColour);
    paint::fill(p, 69, 48, 1, 73, kFrameColour);
    paint::fill(p, 85, 48, 1, 73, kFrameColour);
    paint::fill(p, 70, 120, 16, 1, kFrameColour);
}

// The three phases of a spin; true when a key asked to leave after it.
bool spin(GroundGame& game, Reels& reels) {
    engine::Clock& clock = *game.clock;
    const bool modern = game.mode == kModeHeadless;
    bool leave = false;
    for (unsigned i = 0; i < 3; ++i) {
        const std::uint32_t end = get_ticks(game) + kPhaseTicks[i];
        // Starts at a value the clock does not normally show, so the first pass of a phase
        // captures a frame.
        std::uint32_t captured = std::numeric_limits<std::uint32_t>::max();
        for (std::uint32_t pass = 0; pass < kPassLimit; ++pass) {
            const std::uint32_t now = get_ticks(game);
            if (now >= end) break;
            // Phase i leaves the reels before i at rest: the first phase turns all three, the
            // second turns reels 1 and 2, and the last only reel 2.
            for (unsigned r = i; r < 3; ++r) {
                reels[r] = random(game, kSymbols);
                draw_reel(game, reels, r);
            }
            const std::uint32_t counter = clock.counter();
            poll_input(game);
            if (!modern) {
                // Several passes can fall within one tick; only the first of them captures a
                // frame.
                if (now != captured) {
                    capture_frame(game, "casino_spin");
                    captured = now;
                }
                // Escape is only remembered here. The spin runs to its end, the stake is taken and
                // any win is paid before casino acts on it.
                if (peek_ds(game, kKeyByte, 1) == kEscScan) leave = true;
            }
            // When neither drawing nor polling has moved the clock, this waits for a tick;
            // otherwise `now` might not reach `end` and the phase would run on to its pass limit.
            if (clock.counter() == counter && !game.continuation) {
                clock.wait_tick();
                sync_bios_ticks(game);
            }
        }
        // The symbols shown while turning were only for display; the ones that count are drawn
        // here, reel i for good and the later ones again in the next phases.
        casino_spin_reels(game, reels, i, true);
    }
    return leave;
}

// The visit's last text, a key, and the starport's text window back.
void close_visit(GroundGame& game, std::string_view text) {
    if (!text.empty()) {
        say(game, text);
        menu::wait_key(game);
    }
    shop_menu::set_text_window(game, shop_menu::kStarportWindow);
}

}  // namespace

// Looks for the first of the signed, inclusive ranges that contains the symbol and returns its
// number, 1 to 12.
std::int32_t casino_symbol_class(const GroundGame& game, std::int16_t s) {
    for (std::uint16_t k = 1; k <= kClasses; ++k) {
        const auto at = static_cast<std::uint16_t>(kClassTable + 4 * (k - 1));
        const auto lo = static_cast<std::int16_t>(peek_ds(game, at, 2));
        const auto hi =
            static_cast<std::int16_t>(peek_ds(game, static_cast<std::uint16_t>(at + 2), 2));
        if (lo <= s && s <= hi) return k;
    }
    // A symbol outside all ranges gets a class of its own, 75 or higher for symbols from 0 up:
    // symbol 5 gives 80. It therefore equals no range and no other symbol, only itself.
    return s + 75;
}

void casino_spin_reels(GroundGame& game, Reels& reels, unsigned stage, bool biased) {
    const auto leader = static_cast<std::uint16_t>(peek_ds(game, starport::kLeader, 1));
    const auto skill =
        party_peek_byte(game, static_cast<std::uint16_t>(0x102 + 256 * leader + kGambling));
    // The cap at 9 keeps u at 1 or more below, so the window for the later reels does not shrink
    // to nothing.
    const auto g = static_cast<std::int32_t>(std::min<std::uint32_t>(skill, 9));
    if (stage == 0) {
        reels[0] = random(game, kSymbols);
        draw_reel(game, reels, 0);
    }
    std::int32_t base = 0, width = kSymbols;
    if (biased && g > 0) {
        // Better skill means a narrower window around reel 0 and so more matches. Skill 7 gives u
        // = 3, and with reel 0 at 40 the window starts at 34 and is 12 wide, covering 34..45.
        // Without skill the full range of 78 stays in use.
        const std::int32_t u = 10 - g;
        base = std::max<std::int32_t>(reels[0] - 2 * u, 0);
        // Cuts the window at the last symbol: reel 0 at 77 with u = 3 starts at 71, and 71 + 12
        // passes 78, so the width becomes 7 and covers 71..77.
        width = base + 4 * u <= kSymbols ? 4 * u : kSymbols - base;
    }
    // In the last stage reel 1 has already settled and must keep its symbol.
    if (stage < 2) {
        reels[1] =
            static_cast<std::uint16_t>(base + random(game, static_cast<std::uint16_t>(width)));
        draw_reel(game, reels, 1);
    }
    reels[2] = static_cast<std::uint16_t>(base + random(game, static_cast<std::uint16_t>(width)));
    draw_reel(game, reels, 2);
}

// Pays for the best pattern found, tested from the left pair onward. Equal symbols count only
// between reels 0 and 1; a match of reels 1 and 2 is judged by class alone and pays the same 40
// either way. No pattern returns 0, which casino takes as a loss.
std::uint16_t casino_win(const GroundGame& game, const Reels& reels) {
    const auto c = [&](int i) {
        return casino_symbol_class(game, static_cast<std::int16_t>(reels[i]));
    };
    const std::int32_t c0 = c(0), c1 = c(1), c2 = c(2);
    std::int32_t payout = 0, m = 0;
    if (reels[0] == reels[1]) {
        payout = reels[2] == reels[0] ? 3000 : 250;
        m = reels[0];
    } else if (c0 == c1) {
        payout = c2 == c0 ? 250 : 50;
        m = c0;
    } else if (c1 == c2) {
        payout = 40;
        m = c0;
    } else if (c0 == c2) {
        payout = 10;
        m = c0;
    }
    // Higher symbols or classes pay more: three of symbol 45 give 3000 * (45 / 10 + 1) = 15000.
    // The top case, symbol 77, gives 3000 * 8 = 24000, which still fits the 16-bit result.
    const auto factor = static_cast<std::uint16_t>(static_cast<std::uint16_t>(m) / 10 + 1);
    return static_cast<std::uint16_t>(payout * factor);
}

// Returns true when the player wants to leave. Any key other than the leaving ones counts as
// another spin.
bool casino_choices(GroundGame& game, std::uint8_t line, bool again) {
    const bool modern = game.mode == kModeHeadless;
    const std::string stake = money::format_i32(game, kStake);
    const std::string spin_label = "Spin (" + stake + ")";
    std::vector<lists::Rect> targets;
    // Headless play prints no labels, so its target list stays empty.
    if (!modern) {
        targets = shop_menu::print_text_pair(game, line, bytes_of(spin_label), bytes_of("Leave"));
        capture_frame(game, "casino_choices");
    }
    if (lists::decision_due(game)) {
        const prompts::OptionEntry modern_entries[] = {
            {"spin", again ? "Spin again" : "Play slots", ' '}, {"back", "Leave", 27}};
        const prompts::OptionEntry plain_entries[] = {{"spin", spin_label, 'S'},
                                                      {"back", "Leave", 'L'}};
        engine::play::Decision d = lists::option_list_prompt(
            "1AC9C", modern ? std::span(modern_entries) : std::span(plain_entries), std::nullopt,
            targets);
        d.title = modern ? std::string() : stake;
        prompts::raise(game, std::move(d));
    }
    const std::uint16_t key = menu::wait_key(game);
    // The letter L leaves only where the printed labels offer it; headless play leaves by code 27
    // alone.
    return key == 27 || (!modern && (key == 'L' || key == 'l'));
}

void casino(GroundGame& game) {
    shop_menu::set_text_window(game, kCasinoWindow);
    // The bank cell outlives the visit, so a casino broken earlier stays closed here as long as
    // the cell is not above zero.
    if (bank(game) <= 0) {
        shop_menu::clear_text_window(game);
        return close_visit(game, "The " + std::string(kName) +
                                     " casino is temporarily closed pending additional funding.");
    }
    if (leader_money(game) < kStake) {
        shop_menu::clear_text_window(game);
        return close_visit(game, "You don't have enough money to play.");
    }
    shop_menu::clear_text_window(game);
    shop_menu::print_wrapped(
        game,
        bytes_of("Welcome to the " + std::string(kName) +
                 " casino. Press the spacebar to play space slots (" +
                 money::format_i32(game, kStake) + " a spin), or the ESC key to exit"),
        true, kMessageColour);
    if (casino_choices(
            game, static_cast<std::uint8_t>(peek_ds(game, shop_menu::kLineCounter, 1) + 1), false))
        return;
    Reels reels{};
    for (;;) {
        draw_table(game);
        const bool leave = spin(game, reels);
        const std::uint32_t money = leader_money(game);
        // The stake is taken after the reels stop but before any win is added, so 100 credits and
        // a win of 250 end at 250. The test keeps the unsigned subtraction from wrapping.
        starport::set_payer_money(game, leader(game), money < kStake ? 0 : money - kStake);
        // Puts the line counter at the same value each round, so the result texts do not move
        // further down with every spin.
        poke_ds_byte(game, shop_menu::kLineCounter, kResultLine);
        const bool modern = game.mode == kModeHeadless;
        if (const std::uint16_t win = casino_win(game, reels); win != 0) {
            const std::string amount = money::format_u32(game, win);
            say(game, "         We have a winner!!");
            say(game, modern ? std::string(17, ' ') + amount : "         You win " + amount);
            // The leader's money stops at its field's maximum.
            const std::uint32_t had = leader_money(game);
            const std::uint32_t room = std::numeric_limits<std::uint32_t>::max() - had;
            starport::set_payer_money(game, leader(game), had + std::min<std::uint32_t>(win, room));
            // A win is paid in full even if the bank holds less: 500 minus a win of 3000 leaves
            // -2500, and the game closes.
            poke_ds_dword(game, kBank, static_cast<std::uint32_t>(bank(game) - win));
            if (bank(game) <= 0)
                return close_visit(game,
                                   "You have broken the bank! Sorry you can't play anymore, but "
                                   "we will have to close the Casino for now.");
        } else if (modern) {
            say(game, "         You pay the money");
            say(game, "         Take the chances");
        } else {
            say(game, "         No win this time");
            say(game, "         You lose " + money::format_i32(game, kStake));
        }
        if (!modern) capture_frame(game, "casino_result");
        if (leave) return close_visit(game, {});
        if (casino_choices(game,
                           static_cast<std::uint8_t>(peek_ds(game, shop_menu::kLineCounter, 1) + 1),
                           true))
            return close_visit(game, {});
        // Asked before the next round starts, so a spin begins only when the leader can cover the
        // stake.
        if (leader_money(game) < kStake)
            return close_visit(game, "You have no more money. You'll have to Leave.");
    }
}

}  // namespace ks1::state
