#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/result.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/ground/scenario_hooks.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_sound.h"
#include "ks1/stage_state/flight.h"

namespace ks1 {

struct SpaceGame;

// Follows the space stage from outside: may supply recorded clock readings and the seed, is told
// every event at which the 1990 program could have noticed the outside world, and is told when
// the stage ends. Only the lockstep harness supplies one.
class SpaceObserver {
public:
    virtual ~SpaceObserver() = default;
    // 0: used as the clock reading instead of Clock::now when present.
    virtual std::optional<std::uint32_t> clock_reading(SpaceGame& game) = 0;
    // 1: an event by code (see state::space_report_event); may change the game.
    virtual void event(SpaceGame& game, std::uint8_t code) = 0;
    // 2: asked once at the space entry; seeds the space generator when present.
    virtual std::optional<std::uint32_t> seed(SpaceGame& game) = 0;
    // 3: the stage ends: "exit", "death" or "error: " and a station fault's text.
    virtual void finished(SpaceGame& game, std::string_view how) = 0;
};

// Owns the 1990 mouse pointer and two redraw duties. The default is DrawnPointer.
class SpacePointer {
public:
    virtual ~SpacePointer() = default;
    virtual void update_cursor(SpaceGame& game) = 0;
    virtual void hide_cursor(SpaceGame& game) = 0;
    virtual void show_cursor(SpaceGame& game) = 0;
    // (the hook did the redraw, its value).
    virtual std::pair<bool, std::uint16_t> redraw_tactical(SpaceGame& game,
                                                           std::uint16_t argument) = 0;
    virtual void redraw_station(SpaceGame& game) = 0;
};

// The space stage: the 1990 space program's data image, copies of the shared segments, the
// objects lent by the ground stage, the hooks, the assets with the stage's screen, the sound
// state, and the counters of the events reported to the observer.
struct SpaceGame {
    Bytes image;  // the space image: always 65,536 bytes
    Bytes party;  // the party block copy: 3,974 bytes
    Bytes side;   // the side segment copy (segment 0x9100)
    SpaceAssets assets;
    sounds::SpaceSound sound;
    std::vector<std::string> prompt_labels;
    std::string help_line;
    std::vector<std::uint32_t> prompt_rows;  // four values a row
    std::optional<std::string> scenario_entry;
    std::optional<Bytes> launch_anchor;
    std::optional<std::uint32_t> pending_key;
    // pending_key's value, kept when its presence is cleared.
    std::uint32_t pending_key_value = 0;
    std::unique_ptr<engine::Clock> clock;             // lent
    std::unique_ptr<engine::GameHost> host;           // lent
    std::unique_ptr<engine::files::GameFiles> files;  // lent
    std::string program = "s";
    std::shared_ptr<SpaceObserver> observer;
    std::unique_ptr<SpacePointer> pointer;  // empty: the drawn pointer serves
    std::array<std::uint8_t, 768> dac{};
    std::unique_ptr<ScenarioHooks> scenario;  // lent
    std::uint32_t spare_count = 0;
    std::uint32_t clock_reads = 0;   // event 0
    std::uint32_t random_draws = 0;  // event 1
    std::uint32_t scroll_steps = 0;  // event 2
    std::uint32_t mouse_ticks = 0;   // event 4
    std::uint32_t view_updates = 0;  // event 5
    std::uint32_t page_copies = 0;   // event 6
    std::uint32_t view_moves = 0;    // event 3
    std::uint32_t last_clock = 0;
    std::optional<std::uint8_t> jump_target;
    std::array<std::uint8_t, 30> loop_point = fresh_loop_point();
    std::int16_t system_view_mode = -1;
    std::array<std::int16_t, 4> pointer_box{0, 639, 0, 199};  // x min, x max, y min, y max
    std::array<std::int16_t, 2> mouse_raw{-1, -1};
    std::array<std::int16_t, 2> mouse_pos{320, 100};
    std::uint16_t mouse_buttons = 0;
    bool ui_mode = false;
    bool party_dead = false;
    bool prompt_waiting = false;
    bool in_key_wait = false;
    bool scan_prompt = false;
    bool lent_overlay = false;      // the lent files are the ground's overlay, moved into a box
    std::uint8_t leave_flight = 0;  // the flight loop's leave flag
    std::optional<flight::Flight> flight;  // the flight loop's locals at a decision point
    std::optional<std::array<std::int16_t, 4>> back_button;  // x, y, width, height

    // The flight loop's resume record of a fresh start: byte 28 is 2.
    static std::array<std::uint8_t, 30> fresh_loop_point() {
        std::array<std::uint8_t, 30> point{};
        point[28] = 2;
        return point;
    }

    // What a failed construction hands back: its text and the lent objects, not released.
    struct Failure {
        std::string text;
        std::unique_ptr<engine::GameHost> host;
        std::unique_ptr<engine::Clock> clock;
        std::unique_ptr<engine::files::GameFiles> files;
    };

    // Builds the stage from S.DAT, the party block and side segment copies and the lent host,
    // clock and files: the image, the assets and screen, the sound memory, the palette.
    static std::expected<SpaceGame, Failure> create(
        ByteView s_dat, Bytes party, Bytes side, std::unique_ptr<engine::GameHost> host,
        std::unique_ptr<engine::Clock> clock, std::unique_ptr<engine::files::GameFiles> files);
};

namespace state {

// The DAC of the EGA's 200-line modes: bit 4 of a colour number is intensity, bits 3 and 5 are
// ignored, and colour 6 is brown; entries 64..255 are black.
std::array<std::uint8_t, 768> default_space_dac();

}  // namespace state
}  // namespace ks1
