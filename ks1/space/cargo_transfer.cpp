/*
 * Runs the exchange of cargo between a ship's hold and the party's slots, with or without a time
 * limit. cargo_transfer draws the screen, then alternates between the countdown, which waits for a
 * key, and the key's command; T leads to exchange, which asks for a hold slot and a party slot,
 * swaps them and redraws. The hold's contents live only in the arrays passed between these
 * functions, while the party's are written straight into the party block. The countdown's step and
 * start mark are kept in game memory, so the step and the LED survive from one pass to the next.
 */
#include "ks1/space/cargo_transfer.h"

#include <string>

#include "engine/present/ly.h"
#include "ks1/space/encounters.h"
#include "ks1/space/gun_station.h"
#include "ks1/space/image_words.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_entry.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "ks1/space/system_view.h"

namespace ks1::state {

namespace {

using image_words::at;
using image_words::peek_s;
using image_words::s16;

constexpr std::uint16_t kPartyBoxes = 0x0713;  // twenty eight-byte boxes
constexpr std::uint16_t kTransferLabels = 0x06D4;
constexpr std::uint16_t kNoCountdown = 0xFFFF;
constexpr std::uint16_t kUntimed = 99;
// Nine steps of 36 ticks, counted from one start mark.
constexpr std::uint32_t kCountdownTicks = 324;
constexpr std::uint32_t kStepTicks = 36;
constexpr std::uint16_t kBack = 0xFFFF;
constexpr std::uint16_t kLeave = 0xFFFE;
constexpr std::uint8_t kEsc = 27;

struct Layout {
    std::uint16_t boxes, drawing, per_row;
};

// Picks the smallest layout with room for the cargo: a count of 6 gets eight boxes in rows of
// four. Above 20 it fails, since CargoBoxes and HoldValues have 20 entries.
engine::Result<Layout> hold_layout(std::int16_t cargo) {
    if (cargo < 3) return Layout{2, 25, 5};
    if (cargo <= 5) return Layout{5, 26, 5};
    if (cargo <= 8) return Layout{8, 27, 4};
    if (cargo <= 12) return Layout{12, 28, 4};
    if (cargo <= 20) return Layout{20, 29, 5};
    return std::unexpected(std::string("S:20D7 cargo count exceeds the original capacity table"));
}

const engine::ly::Drawings* led(const SpaceGame& game) {
    const auto it = game.assets.drawings.find("LED.LY");
    return it == game.assets.drawings.end() ? nullptr : &it->second;
}

// A routine that nobody handles counts as a failure too, so a transfer does not go on with a
// station left undrawn.
engine::Result<void> redraw_station(SpaceGame& game, StationCaller& caller) {
    const std::int16_t words[] = {2, 0};
    host::RoutineResult r = caller.call(game, "redraw_active_station", words);
    if (r.is_err()) return std::unexpected(std::move(r.text));
    if (r.is_not_handled()) return std::unexpected(host::unwired_text("redraw_active_station"));
    return {};
}

// A timeout or leaving: the counter rises by 60; at 100 or more the party is dead.
void charge_transfer(SpaceGame& game) {
    // A counter of 39 becomes 99 and the party lives; one of 40 becomes 100 and brings the death
    // screen.
    const auto v = static_cast<std::uint8_t>(party_byte(game, kTransferCost) + 60);
    set_party_byte(game, kTransferCost, v);
    if (v >= 100) death_screen(game, 1);
}

// The result is a box index, or kBack or kLeave; callers must test for those two before they index
// with it.
engine::Result<std::uint16_t> choose(SpaceGame& game, StationCaller& caller,
                                     const CargoBoxes& boxes, std::int16_t limit,
                                     std::int16_t current) {
    host::RoutineResult r =
        caller.station_menu(game, boxes, boxes.size(), limit, current, std::nullopt, true);
    if (r.is_err()) return std::unexpected(std::move(r.text));
    return r.ax;
}

// Step n lasts until n x 36 ticks after the mark, so time lost elsewhere is not given back. From a
// fresh mark, step 0 has nothing to wait for and step 1 is drawn at once; step 9 waits until tick
// 324, step 10 is drawn, and the next round returns 0. A key during a wait returns the current
// step and stays in the key byte for the caller.
std::uint16_t countdown(SpaceGame& game, std::uint16_t step, bool single) {
    // An untimed transfer returns at once without waiting; the caller's key routine follows
    // directly.
    if (space_peek_word(game, kCountdownStep) == kUntimed) return kUntimed;
    for (;;) {
        const std::uint32_t start = space_peek_dword(game, kWaitMark);
        if (space_get_ticks(game) >= start + kCountdownTicks) {
            space_poke_dword(game, kWaitMark, kNoCountdown);
            return 0;
        }
        while (space_get_ticks(game) < start + kStepTicks * step) {
            if (space_peek_byte(game, kSpaceKeyByte) != 0) return step;
            space_mouse_tick(game);
        }
        space_cursor_hide(game);
        select_draw_page(game);
        ++step;
        draw_countdown_led(game, step);
        back_buffer(game);
        space_cursor_show(game);
        // At step 10 even a single run goes round again, so that the expiry check above has its
        // turn.
        if (single && step < 10) return step;
    }
}

// The end of a transfer, also of a failed one: no countdown and no transfer running.
struct TransferEnd {
    // A destructor does this so that the errors and breaks in cargo_transfer's loop are covered as
    // well as its normal end.
    SpaceGame& game;
    ~TransferEnd() {
        space_poke_dword(game, kWaitMark, kNoCountdown);
        space_poke_byte(game, kCargoTransfer, 0);
        space_cursor_hide(game);
    }
};

// One exchange: the hold slot, then the party slot, then the swap; false when the player left.
engine::Result<bool> exchange(SpaceGame& game, StationCaller& caller, const CargoBoxes& party_boxes,
                              CargoBoxes& hold_boxes, HoldValues& hold, std::uint16_t ship,
                              std::int16_t& h, std::int16_t& s) {
    const std::int16_t cargo = peek_s(game, at(ship_record(ship), 2));
    for (;;) {
        auto f = choose(game, caller, hold_boxes, cargo, h);
        if (!f) return std::unexpected(f.error());
        // Backing out of the hold menu swaps nothing but keeps the transfer going, hence true.
        // Backing out of the party menu below returns to the hold menu instead.
        if (*f == kBack) return true;
        if (*f == kLeave) {
            charge_transfer(game);
            return false;
        }
        // The next hold menu is given the entry after this one as its current one: with a cargo of
        // 5, choosing 3 gives 4 and choosing 5 gives 0.
        h = *f + 1 > cargo ? 0 : s16(*f + 1);
        auto p = choose(game, caller, party_boxes, static_cast<std::int16_t>(kCargoSlots), s);
        if (!p) return std::unexpected(p.error());
        if (*p == kBack) continue;
        if (*p == kLeave) {
            charge_transfer(game);
            return false;
        }
        s = *p + 1 >= 21 ? 0 : s16(*p + 1);
        // A party choice past the cargo slots would write into the crew records.
        if (*f >= kCargoSlots || *p >= kCargoSlots)
            return std::unexpected(std::string("S:236C invalid cargo selection"));
        // Zero stands for an empty slot on both sides, so the same swap also gives or takes an
        // item when one side is empty.
        const std::size_t slot = kPartyCargo + *p;
        const std::uint8_t old = party_byte(game, slot);
        set_party_byte(game, slot, static_cast<std::uint8_t>(hold[*f]));
        hold[*f] = old;
        // Passing false for `first` keeps the hold's values; true would roll new contents over the
        // swap just made.
        if (auto r = draw_cargo_transfer(game, party_boxes, hold_boxes, hold, ship, false, caller);
            !r)
            return std::unexpected(r.error());
        return true;
    }
}

}  // namespace

engine::Result<void> cargo_transfer(SpaceGame& game, std::uint16_t ship, StationCaller& caller) {
    CargoBoxes party_boxes{};
    // A box is four words: word 2 of box 2 is read at 0x0713 + 16 + 4 = 0x0727.
    for (std::size_t i = 0; i < kCargoSlots; ++i)
        for (std::size_t j = 0; j < 4; ++j)
            party_boxes[i][j] =
                peek_s(game, at(kPartyBoxes, static_cast<std::int32_t>(8 * i + 2 * j)));
    CargoBoxes hold_boxes{};
    HoldValues hold{};
    const bool timed = space_peek_word(game, at(ship_record(ship), 24)) == 1;
    // Set before the first drawing, which reads this word to decide whether to draw the LED.
    space_poke_word(game, kCountdownStep, timed ? 0 : kUntimed);
    if (auto r = draw_cargo_transfer(game, party_boxes, hold_boxes, hold, ship, true, caller); !r)
        return r;
    // The mark is taken after the first drawing, so the time that drawing takes does not count
    // against the player.
    space_poke_dword(game, kWaitMark, space_get_ticks(game));
    space_poke_byte(game, kCargoTransfer, 1);
    const TransferEnd end{game};
    std::uint16_t key = 1;
    std::int16_t h = 0;
    std::int16_t s = 0;
    while (key != kEsc) {
        if (game.host && game.host->agent_driven()) play::station_command_prompt(game, "4707");
        // Starts from the stored step and stores the result, so the count resumes where a key
        // interrupted it.
        const std::uint16_t step =
            update_encounter_countdown(game, space_peek_word(game, kCountdownStep), false);
        space_poke_word(game, kCountdownStep, step);
        if (step == 0) {
            charge_transfer(game);
            break;
        }
        const std::uint16_t code = translate_station_key(game);
        // E ends the loop just as Esc does. Ending here costs nothing, while leaving from inside a
        // menu or running out of time goes through charge_transfer.
        key = code == 'E' ? kEsc : code;
        if (key != 'T') continue;
        auto more = exchange(game, caller, party_boxes, hold_boxes, hold, ship, h, s);
        if (!more) return std::unexpected(more.error());
        if (!*more) key = kEsc;
    }
    return {};
}

engine::Result<void> draw_cargo_transfer(SpaceGame& game, const CargoBoxes& party_boxes,
                                         CargoBoxes& hold_boxes, HoldValues& hold_values,
                                         std::uint16_t ship, bool first, StationCaller& caller) {
    back_buffer(game);
    space_draw_station_item(game, 19, 83, 0);
    if (const std::uint16_t step = space_peek_word(game, kCountdownStep); step != kUntimed)
        draw_countdown_led(game, step);
    for (std::size_t k = 0; k < kCargoSlots; ++k)
        if (const std::uint8_t n = party_byte(game, kPartyCargo + k); n != 0)
            draw_tile(game, static_cast<std::uint16_t>(n + 19), s16(party_boxes[k][0] + 1),
                      s16(party_boxes[k][1] / 8));
    const std::int16_t cargo = peek_s(game, at(ship_record(ship), 2));
    auto layout = hold_layout(cargo);
    if (!layout) return std::unexpected(layout.error());
    space_draw_station_item(game, layout->drawing, 83, 0);
    // With a cargo of 7 the layout has eight boxes in rows of four, so box 5 is in the second row
    // and column, at row 113 + 17 = 130 and x 224 + 16 = 240.
    for (std::uint16_t j = 0; j < layout->boxes; ++j)
        hold_boxes[j] = {s16(113 + 17 * (j / layout->per_row)),
                         s16(224 + 16 * (j % layout->per_row)), 18, 16};
    for (std::size_t j = 0; j < kCargoSlots; ++j) {
        const MenuEntry& box = hold_boxes[j];
        // The first drawing fills all 20 values: 0 from the cargo count on, 1 to 30 below it.
        // Later drawings skip zeros, so an emptied slot shows no tile.
        if (first) {
            if (static_cast<std::int32_t>(j) >= cargo) {
                hold_values[j] = 0;
                continue;
            }
            const std::uint16_t r = space_random(game);
            // A random 59 gives value 30 and tile 49, the same n + 19 that later drawings use.
            hold_values[j] = static_cast<std::uint16_t>(r % 30 + 1);
            draw_tile(game, static_cast<std::uint16_t>(r % 30 + 20), s16(box[0] + 1),
                      s16(box[1] / 8));
        } else if (hold_values[j] != 0) {
            draw_tile(game, static_cast<std::uint16_t>(hold_values[j] + 19), s16(box[0] + 1),
                      s16(box[1] / 8));
        }
    }
    draw_text_table(game, kTransferLabels, 7, 83, 0);
    if (auto r = redraw_station(game, caller); !r) return r;
    // The page bit flips between the two station redraws, so the second is made with the pages'
    // roles exchanged.
    space_poke_byte(game, kPageToggleByte,
                    static_cast<std::uint8_t>(space_peek_byte(game, kPageToggleByte) ^ 1));
    back_buffer(game);
    if (auto r = redraw_station(game, caller); !r) return r;
    select_draw_page(game);
    return {};
}

// Drawing 12 goes down first and the step's own drawing over it: step 0 uses drawing 10 and step
// 10 uses drawing 0. A step above 10 leaves only drawing 12, and without LED.LY nothing is drawn.
void draw_countdown_led(SpaceGame& game, std::uint16_t step) {
    const engine::ly::Drawings* drawings = led(game);
    if (!drawings) return;
    const std::uint32_t page = space_draw_page(game);
    engine::ly::draw_image(game.assets.fb, 0, page, *drawings, 12, 125, 140, game.assets.style);
    if (step <= 10)
        engine::ly::draw_image(game.assets.fb, 0, page, *drawings, 10 - step, 125, 140,
                               game.assets.style);
}

std::uint16_t update_encounter_countdown(SpaceGame& game, std::uint16_t step, bool single) {
    // With an agent playing and no cargo transfer running, both key bytes are emptied so that an
    // old key cannot end the wait at once, and are put back afterwards. in_key_wait is set during
    // the wait, so a nested call takes the plain path below.
    if (game.host && game.host->agent_driven() && !game.in_key_wait &&
        space_peek_byte(game, kCargoTransfer) == 0) {
        const std::uint8_t set_aside = space_peek_byte(game, kSetAsideKey);
        const std::uint8_t key = space_peek_byte(game, kSpaceKeyByte);
        game.in_key_wait = true;
        space_poke_byte(game, kSetAsideKey, 0);
        space_poke_byte(game, kSpaceKeyByte, 0);
        const std::uint16_t reached = countdown(game, step, single);
        game.in_key_wait = false;
        space_poke_byte(game, kSetAsideKey, set_aside);
        space_poke_byte(game, kSpaceKeyByte, key);
        return reached;
    }
    return countdown(game, step, single);
}

}  // namespace ks1::state
