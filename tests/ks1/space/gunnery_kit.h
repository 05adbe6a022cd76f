/*
 * Prepares a known game state and scripted input for gunnery tests, so that a sight loop can run
 * to its end without a player. GunneryFixture writes ships, slots, charges and tables straight
 * into the image of the kit's game, and reads results back from the same bytes. While the sight
 * loop waits, KeyPointer feeds it keys, and FakeCaller takes the station calls it makes and keeps
 * a log. A test sets up its state, seeds the random generator last, then runs the code and looks
 * at the image.
 */
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ks1/space/encounters.h"
#include "ks1/space/gunnery.h"
#include "ks1/space/select_rect.h"
#include "ks1/space/ship_stations.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/weapon_panel.h"
#include "tests/kit/space.h"

// A gunner station over the kit's space image: the own ship at (5, 5) of the tactical grid, a
// view table that puts the four target slots on four cells ahead, sprite bounds of 20 x 10
// pixels, crew member 1 at gunner 1, the station routines answered by a scripted caller and
// keys handed in by the pointer's ticks.
namespace gunnery_test {

using namespace ks1;
using host::RoutineResult;

// Scan codes.
inline constexpr std::uint8_t kEnter = 0x1C, kEsc = 0x01, kUp = 0x48, kDown = 0x50, kLeft = 0x4B,
                              kRight = 0x4D, kT = 0x14, kF = 0x21, kR = 0x13, kE = 0x12,
                              kOne = 0x02;

// Each mouse tick lets one clock tick pass; a key of the queue goes into the empty key byte, or
// a scripted action runs at its tick. An empty queue with the byte empty past `limit` ticks
// is a runaway test.
class KeyPointer final : public SpacePointer {
public:
    // The front is delivered next, and only once the game has emptied the key byte, so no key
    // overwrites one that is still unread.
    std::deque<std::uint8_t> keys;
    // Keyed by the tick count after its increment: the first update is tick 1, so an entry at 0
    // never runs.
    std::map<std::uint32_t, std::function<void(SpaceGame&)>> at;
    // Counts over the whole life of the pointer. Handing in new keys does not reset it, so a
    // second sight in the same test goes on from the ticks of the first.
    std::uint32_t ticks = 0;
    // With the default, tick 100001 throws before its action or key is handled, whatever the queue
    // holds.
    std::uint32_t limit = 100000;

    void update_cursor(SpaceGame& game) override {
        game.clock->wait_tick();
        ++ticks;
        if (ticks > limit) throw std::runtime_error("gunnery test: no key left");
        // The action runs before the key byte is looked at, so it can queue a key or clear the
        // byte and see that take effect in the same tick.
        if (auto it = at.find(ticks); it != at.end()) it->second(game);
        if (!keys.empty() && state::space_peek_byte(game, state::kSpaceKeyByte) == 0) {
            state::space_poke_byte(game, state::kSpaceKeyByte, keys.front());
            keys.pop_front();
        }
    }
    void hide_cursor(SpaceGame&) override {}
    void show_cursor(SpaceGame&) override {}
    std::pair<bool, std::uint16_t> redraw_tactical(SpaceGame&, std::uint16_t) override {
        return {false, 0};
    }
    void redraw_station(SpaceGame&) override {}
};

// Keeps what a menu call was given. The hot keys are copied into a string because the view passed
// in may not outlive the call.
struct MenuCall {
    std::size_t count = 0;
    std::int16_t limit = 0;
    std::int16_t current = 0;
    std::optional<std::string> hot_keys;
};

// Answers named routines from queues (done with 0 when a queue is empty) and the station menu
// from its queue (0xFFFF when empty); logs both.
class FakeCaller final : public StationCaller {
public:
    // Runs parallel to words: words[i] holds the arguments of calls[i]. Menu calls go to menus
    // instead.
    std::vector<std::string> calls;
    std::vector<std::vector<std::int16_t>> words;
    std::map<std::string, std::deque<RoutineResult>> answers;
    // An effect stays registered and runs at each call of its name, unlike an answer, which is
    // used up.
    std::map<std::string, std::function<void(SpaceGame&)>> effects;
    std::vector<MenuCall> menus;
    std::deque<std::uint16_t> menu_answers;

    RoutineResult call(SpaceGame& game, std::string_view name,
                       std::span<const std::int16_t> w) override {
        calls.emplace_back(name);
        words.emplace_back(w.begin(), w.end());
        // Runs after the call is logged and before its answer is looked up, so an effect can queue
        // the answer to the very call that triggered it.
        if (auto e = effects.find(std::string(name)); e != effects.end()) e->second(game);
        // The lookup inserts an empty queue for a name without answers, which then falls through
        // to the default result.
        auto& q = answers[std::string(name)];
        if (q.empty()) return RoutineResult::ok();
        RoutineResult r = q.front();
        q.pop_front();
        return r;
    }
    RoutineResult station_menu(SpaceGame&, std::span<const MenuEntry>, std::size_t count,
                               std::int16_t limit, std::int16_t current,
                               std::optional<engine::ByteView> hot_keys, bool) override {
        menus.push_back(
            {count, limit, current,
             hot_keys ? std::optional<std::string>(std::string(hot_keys->begin(), hot_keys->end()))
                      : std::nullopt});
        if (menu_answers.empty()) return RoutineResult::ok(0xFFFF);
        const std::uint16_t a = menu_answers.front();
        menu_answers.pop_front();
        return RoutineResult::ok(a);
    }
    std::size_t count(std::string_view name) const {
        std::size_t n = 0;
        for (const auto& c : calls) n += c == name;
        return n;
    }
};

inline constexpr std::uint16_t kOwnX = 5, kOwnY = 5;
inline constexpr std::uint16_t kTaskSlots = 0x34BA;
// Four bytes for each slot: the x offset from the own ship, then the y offset, as signed words.
inline constexpr std::uint16_t kViewTable = 0x029B;
inline constexpr std::uint16_t kBounds = 0x01CD;
// One word for each weapon type, starting with type 1, so type 5 sits 8 bytes in.
inline constexpr std::uint16_t kDamage = 0x0E84;

class GunneryFixture {
public:
    GunneryFixture() : f(kit::space_fixture()) {
        auto p = std::make_unique<KeyPointer>();
        // The address is taken before the move, after which p is null. The game owns the pointer
        // object; the fixture only borrows it.
        pointer = p.get();
        f->game.pointer = std::move(p);
        for (unsigned i = 0; i < 10; ++i)
            poke(static_cast<std::uint16_t>(kTaskSlots + 2 * i), 0xFFFF);
        // Any sight test needs a station here: with 0xFFFF the sight leaves at once.
        poke(state::kActiveStation, 11);
        poke(state::kOwnGridX, kOwnX);
        poke(state::kOwnGridY, kOwnY);
        poke(state::kCurrentGroup, 1);
        grid(kOwnX, kOwnY, 0xFF);
        // Slots 0..3 see the cells (6, 5), (7, 5), (6, 4), (6, 6) in direction 0.
        const std::int16_t view[4][2] = {{1, 0}, {2, 0}, {1, -1}, {1, 1}};
        for (std::uint16_t s = 0; s < 4; ++s) {
            // The -1 of slot 2 is stored as 0xFFFF, which in 16-bit arithmetic takes y from 5 to
            // 4.
            poke(static_cast<std::uint16_t>(kViewTable + 4 * s),
                 static_cast<std::uint16_t>(view[s][0]));
            poke(static_cast<std::uint16_t>(kViewTable + 4 * s + 2),
                 static_cast<std::uint16_t>(view[s][1]));
            // Base columns 130, 170, 210 and 250 for slots 0 to 3.
            poke(static_cast<std::uint16_t>(0x0333 + 2 * s),
                 static_cast<std::uint16_t>(130 + 40 * s));
            for (const std::uint16_t base :
                 {state::kSlotShip, state::kSlotColumn, state::kSlotRow, state::kSlotFrame})
                poke(static_cast<std::uint16_t>(base + 2 * s), 0xFFFF);
        }
        for (std::uint16_t i = 0; i < 8; ++i) {
            // Eight words fill the room up to the column table at 0x0333, so a ninth entry would
            // overwrite the column of slot 0.
            poke(static_cast<std::uint16_t>(0x0323 + 2 * i), i);
            // Both edges are inclusive: a sprite at column 150 covers 150 to 169, and at row 110
            // it covers 110 to 119.
            bounds(i, 0, 0, 9, 19);
        }
        set_party(161, 1);
        set_party(256 + 23, 0);
        // Clears the program bytes that program() writes from 172 on, and also byte 195, which
        // enters the miss threshold.
        for (std::size_t i = 172; i <= 199; ++i) set_party(i, 0);
        set_party(200, 5);
        charge(0, 100);
        // Damage is ten times the type, so an expected value names its weapon: 50 for type 5, 120
        // for type 12.
        for (std::uint16_t w = 1; w <= 12; ++w)
            poke(static_cast<std::uint16_t>(kDamage + 2 * (w - 1)),
                 static_cast<std::uint16_t>(10 * w));
        for (const auto& [scan, c] : std::vector<std::pair<std::uint8_t, char>>{{kT, 'T'},
                                                                                {kF, 'F'},
                                                                                {kR, 'R'},
                                                                                {kE, 'E'},
                                                                                {0x1E, 'A'},
                                                                                {0x2F, 'V'},
                                                                                {0x02, '1'},
                                                                                {0x03, '2'},
                                                                                {0x04, '3'},
                                                                                {0x05, '4'}})
            state::space_poke_byte(g(), static_cast<std::uint16_t>(state::kScanChars + scan),
                                   static_cast<std::uint8_t>(c));
    }

    SpaceGame& g() { return f->game; }
    void poke(std::uint16_t at, std::uint16_t v) { state::space_poke_word(g(), at, v); }
    // Signed on purpose: a word poked as 0xFFFF reads back as -1, the value the tests compare
    // with.
    std::int16_t word(std::uint16_t at) {
        return static_cast<std::int16_t>(state::space_peek_word(g(), at));
    }
    void set_party(std::size_t i, std::uint8_t v) { state::set_party_byte(g(), i, v); }
    std::uint8_t party(std::size_t i) { return state::party_byte(g(), i); }
    void grid(std::uint16_t x, std::uint16_t y, std::uint8_t v) {
        // One byte for each cell, with 15 cells for each x: cell (6, 5) lies 95 bytes into the
        // grid.
        state::space_poke_byte(g(), static_cast<std::uint16_t>(state::kTacticalGrid + 15 * x + y),
                               v);
    }
    std::uint8_t grid_at(std::uint16_t x, std::uint16_t y) {
        return state::space_peek_byte(
            g(), static_cast<std::uint16_t>(state::kTacticalGrid + 15 * x + y));
    }
    void charge(std::uint16_t k, std::int16_t v) {
        poke(static_cast<std::uint16_t>(state::kGunCharge + 2 * k), static_cast<std::uint16_t>(v));
    }
    void bounds(std::uint16_t frame, std::int16_t top, std::int16_t left, std::int16_t bottom,
                std::int16_t right) {
        const auto rec = static_cast<std::uint16_t>(kBounds + 8 * frame);
        poke(rec, static_cast<std::uint16_t>(top));
        poke(static_cast<std::uint16_t>(rec + 2), static_cast<std::uint16_t>(left));
        poke(static_cast<std::uint16_t>(rec + 4), static_cast<std::uint16_t>(bottom));
        poke(static_cast<std::uint16_t>(rec + 6), static_cast<std::uint16_t>(right));
    }
    // Ship n of group 1 at grid (x, y) with its hull, on the grid as n + 1.
    void ship(std::uint16_t n, std::uint16_t x, std::uint16_t y, std::int16_t hull,
              std::uint16_t heading = 0) {
        // Only the first word, hull, heading and position are set; a test that needs the kind
        // pokes offset 14 itself. The grid gets n + 1 because 0 means an empty cell. Placing the
        // same ship elsewhere leaves its old cell filled.
        const std::uint16_t rec = state::ship_record(n);
        poke(rec, 110);
        poke(static_cast<std::uint16_t>(rec + 16), static_cast<std::uint16_t>(hull));
        poke(static_cast<std::uint16_t>(rec + 18), heading);
        poke(static_cast<std::uint16_t>(rec + 20), x);
        poke(static_cast<std::uint16_t>(rec + 22), y);
        grid(x, y, static_cast<std::uint8_t>(n + 1));
    }
    std::int16_t hull(std::uint16_t n) {
        return word(static_cast<std::uint16_t>(state::ship_record(n) + 16));
    }
    // Target slot s on ship n at (column, row), frame f.
    void slot(std::uint16_t s, std::uint16_t n, std::int16_t column, std::int16_t row,
              std::int16_t frame = 0) {
        // Fills the slot alone. The ship's record and grid cell come from ship(), so a test that
        // expects a hit needs both.
        poke(static_cast<std::uint16_t>(state::kSlotShip + 2 * s), n);
        poke(static_cast<std::uint16_t>(state::kSlotColumn + 2 * s),
             static_cast<std::uint16_t>(column));
        poke(static_cast<std::uint16_t>(state::kSlotRow + 2 * s), static_cast<std::uint16_t>(row));
        poke(static_cast<std::uint16_t>(state::kSlotFrame + 2 * s),
             static_cast<std::uint16_t>(frame));
    }
    // A seed whose next draw satisfies the test; the seed is set.
    std::uint16_t seed_roll(const std::function<bool(std::uint16_t)>& wanted) {
        // Tries seeds from 1 upwards and does not end if no draw can satisfy the test. The search
        // itself draws, so tests that count random_draws read the counter after seeding.
        for (std::uint32_t seed = 1;; ++seed) {
            state::space_poke_dword(g(), state::kSpaceSeed, seed);
            const std::uint16_t r = state::space_rand_next(g());
            // The trial draw moved the generator on; restoring the seed makes the game's next draw
            // the one just tested.
            state::space_poke_dword(g(), state::kSpaceSeed, seed);
            if (wanted(r)) return r;
        }
    }
    // A seed whose draw number `n` (from 1) satisfies the test; the seed is set.
    void seed_draw(int n, const std::function<bool(std::uint16_t)>& wanted) {
        for (std::uint32_t seed = 1;; ++seed) {
            state::space_poke_dword(g(), state::kSpaceSeed, seed);
            std::uint16_t r = 0;
            // The first n - 1 draws are thrown away: with n = 3 only the third is tested, and the
            // game then meets it as its third draw too.
            for (int i = 0; i < n; ++i) r = state::space_rand_next(g());
            state::space_poke_dword(g(), state::kSpaceSeed, seed);
            if (wanted(r)) return;
        }
    }
    void program(std::size_t slot, std::uint8_t type, bool running = true) {
        // Bit 0x20 marks a running program: type 5 is stored as 0x25 when running and as 0x05 when
        // not.
        set_party(172 + slot, static_cast<std::uint8_t>(type | (running ? 0x20 : 0)));
    }

    std::unique_ptr<kit::SpaceFixture> f;
    // Valid only while f lives and its game keeps this pointer object.
    KeyPointer* pointer = nullptr;
    // Not installed in the game: a test passes it to each call that needs it, and its logs add up
    // over the test.
    FakeCaller caller;
};

}  // namespace gunnery_test
