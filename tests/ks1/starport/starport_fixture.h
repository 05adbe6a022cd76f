/*
 * Boots a game world with a starport in it, feeds it keys and clicks, and reads back what the
 * starport code left in memory. Constructing a Port runs the whole start-up. A test then queues
 * events with input(), calls a game routine, and checks the result through ds(), shown_page() or
 * cursor(). The event queue belongs to the host inside the game, so it has to be filled before the
 * routine that polls it runs.
 */
#pragma once

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "engine/io/input.h"
#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/game_init.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/screen.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/screen.h"
#include "tests/kit/starport.h"

namespace starport_test {

using engine::input::InputEvent;
using engine::input::Key;
using engine::input::MouseEvent;

// The navigation keys are 0x100 plus the PC scan code, which keeps them apart from character codes
// such as Enter (13) and Esc (27).
inline constexpr std::uint16_t kUp = 0x148, kDown = 0x150, kLeft = 0x14B, kRight = 0x14D;
inline constexpr std::uint16_t kPageUp = 0x149, kPageDown = 0x151, kHome = 0x147, kEnd = 0x14F;
inline constexpr std::uint16_t kEnter = 13, kEsc = 27, kMinus = 0x14A;

// Events one poll apart.
inline std::deque<InputEvent> spaced(const std::vector<InputEvent>& events) {
    // Two keys become four entries: key, Idle, key, Idle. The last event is followed by an empty
    // poll as well.
    std::deque<InputEvent> out;
    for (const InputEvent& e : events) {
        out.push_back(e);
        out.push_back(engine::input::Idle{});
    }
    return out;
}

// A click of the starport screen on the centre of button position p (a button press).
inline InputEvent press(unsigned p) {
    const kit::PortFrame f = kit::port_frame(p);
    return MouseEvent{4, 1, static_cast<std::int16_t>((f.left + f.right) / 2),
                      static_cast<std::int16_t>(f.top + 9)};
}
// The click that a service's key read sees as Esc at (x, y).
inline InputEvent release_at(std::int16_t x, std::int16_t y) {
    return MouseEvent{16, 0, x, y};
}

// The booted world with the kit's starport, started.
struct Port {
    kit::TextLogOn log_on;
    ks1::GroundGame game;

    explicit Port(std::uint8_t mask = 0xFF, const std::string& name = "ovrel",
                  const std::function<void(kit::BootWorld&)>& more = {}) {
        // The order matters: `more` edits the world before it is booted, so its changes are part
        // of what the game starts from.
        kit::BootWorld world = kit::boot_world();
        kit::add_starport(world, mask, name);
        if (more) more(world);
        game = kit::boot_game(world);
        ks1::boot::game_init(game);
        // The start-up sets up the world's cells; the starport's go back in afterwards.
        const std::pair<std::uint16_t, std::uint16_t> cells[] = {{0x15E1, 0x40},
                                                                 {0x1AFE, 0x10},
                                                                 {0x1C5F, 0x80},
                                                                 {0x1E65, 0x10},
                                                                 {0x1F59, 0x80},
                                                                 {0x242A, 0x10},
                                                                 {0x5E02, 4},
                                                                 {0x5E14, 1},
                                                                 {0x5E1F, 2},
                                                                 {0x5E2A, 300},
                                                                 {kit::kPortTexts, 0x400},
                                                                 {0x713D, 1}};
        // Each pair is an offset and a byte count. The bytes come from the world image, so edits
        // that `more` made there inside these ranges are restored too.
        for (const auto& [at, n] : cells)
            ks1::state::write_bytes(game, ks1::kDataSegment, at,
                                    engine::ByteView(world.ds.image()).subspan(at, n));
        // The request is reached without a game object, so it would otherwise carry over from an
        // earlier test in the same process.
        ks1::starport::return_request() = {};
    }
    // The cast is unchecked: it holds only while game.host is still a FakeHost. A test that
    // installs another host must not call this or input().
    kit::FakeHost& host() { return static_cast<kit::FakeHost&>(*game.host); }
    // Replaces whatever is still queued; it does not append.
    void input(const std::vector<InputEvent>& events) { host().events = spaced(events); }
    std::uint32_t ds(std::uint16_t at, unsigned width) const {
        return ks1::state::peek_ds(game, at, width);
    }
    unsigned shown_page() const {
        return ks1::menu::page_of_cell(game, ks1::render::shown_cell(game));
    }
    // The button position whose frame the cursor words hold, or -1.
    int cursor() const {
        // The four words are left, right, top and bottom, the same ones cursor_on() writes.
        const ks1::starport::Frame f{
            static_cast<std::int16_t>(ds(0x6DF5, 2)), static_cast<std::int16_t>(ds(0x6DFE, 2)),
            static_cast<std::int16_t>(ds(0x6DF9, 2)), static_cast<std::int16_t>(ds(0x6E02, 2))};
        for (unsigned p = 0; p < 18; ++p)
            if (ks1::starport::button_frame(game, static_cast<std::uint16_t>(p)) == f)
                return static_cast<int>(p);
        return -1;
    }
    void cursor_on(unsigned p) {
        const kit::PortFrame f = kit::port_frame(p);
        ks1::state::poke_ds_word(game, 0x6DF5, static_cast<std::uint16_t>(f.left));
        ks1::state::poke_ds_word(game, 0x6DFE, static_cast<std::uint16_t>(f.right));
        ks1::state::poke_ds_word(game, 0x6DF9, static_cast<std::uint16_t>(f.top));
        ks1::state::poke_ds_word(game, 0x6E02, static_cast<std::uint16_t>(f.bottom));
    }
};

}  // namespace starport_test
