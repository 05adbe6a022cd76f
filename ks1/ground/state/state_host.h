#pragma once

#include <cstdint>
#include <string_view>

#include "engine/io/input.h"
#include "ks1/display/pages.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// The ground routines' time, keys, mouse and random numbers: the 1990 program's BIOS timer,
// keyboard and mouse handlers and generator, turned into host and clock calls that leave their
// results where the 1990 code reads them.
namespace ks1::state {

// Data-segment cells of the keyboard and mouse handlers.
inline constexpr std::uint16_t kKeyByte = dseg::kKeyByte;
inline constexpr std::uint16_t kKeyToggle = dseg::kKeyToggle;
inline constexpr std::uint16_t kRawKey = dseg::kRawKey;
inline constexpr std::uint16_t kMouseBits = dseg::kMouseBits;
inline constexpr std::uint16_t kMouseButtons = 0x7006;  // u16
inline constexpr std::uint16_t kMouseRow = dseg::kMouseRow;
inline constexpr std::uint16_t kMouseCol = dseg::kMouseCol;
inline constexpr std::uint16_t kShownPage = dseg::kShownPage;
inline constexpr std::uint16_t kKeyChars = dseg::kKeyChars;

// Start keys injected for a scenario that stays pending, at most.
inline constexpr std::uint32_t kScenarioKeyLimit = 200;
// Bounds of a recorded step.
inline constexpr std::size_t kRngDrawLimit = 1048576;
inline constexpr std::size_t kTraceRecordLimit = 1048576;

// The 1990 routine get_ticks: the clock's tick, recorded in the host-call trace.
std::uint32_t get_ticks(GroundGame& game);
// Mirrors the clock's tick into 0040:006C when it moved.
void sync_bios_ticks(GroundGame& game);
// Sets the clock, then mirrors it as sync_bios_ticks.
void set_clock(GroundGame& game, std::uint32_t tick);

// The loop takes the key in the key byte: a release held back for it need wait no longer.
void key_taken(GroundGame& game);

// The keyboard, mouse and timer poll of the 1990 program.
void poll_input(GroundGame& game);
// Feeds a Key, KeyUp or Mouse event to the 1990 keyboard and mouse variables as the interrupt
// handlers did; Idle and Boundary change nothing here.
void feed_event(GroundGame& game, const engine::input::InputEvent& event);
// The 1990 routine get_key: presents the shown page and the scene, waits for a key and returns
// its 1990 key value.
std::uint16_t get_key(GroundGame& game);

// One draw of the game's generator bounded by n (0 draws nothing); records the draw while
// `rng_recording`.
std::uint16_t trace_rng_draw(GroundGame& game, std::uint16_t n);
// The 1990 routine random(n): a traced draw whose state is mirrored at 0x5C20.
std::uint16_t random(GroundGame& game, std::uint16_t n);

// Hands the host the current scene unless the mode byte is 8.
void publish_scene(GroundGame& game);
// A note: kept with the step's text records while recording, also handed to an agent host.
void record_note(GroundGame& game, std::string_view text);

// Captures the shown page and hands its pixels to the host.
void present_shown_page(GroundGame& game);

}  // namespace ks1::state
