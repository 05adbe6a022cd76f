#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/data/pal.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/continuation.h"
#include "ks1/ground/scenario_hooks.h"
#include "ks1/ground/state/state_loop.h"
#include "ks1/machine/memory_image.h"
#include "ks1/space/play/image_play.h"

namespace ks1 {

// Defaulted unique_ptr arguments below need the complete types of the hooks and continuation.
struct GroundGame;

// Where a save was taken; it selects how the game resumes.
inline constexpr std::uint8_t kSavedOnGround = 0;
inline constexpr std::uint8_t kSavedInStarport = 1;

// Everything needed to put a ground game back exactly where it was: the machine state, and the
// parts that only resume anchors carry.
struct SaveState {
    std::string label;  // a save file keeps at most its first 255 bytes
    std::uint8_t mode = kSavedOnGround;
    Bytes ds;  // the 65,536-byte data segment
    Segments segments;
    std::uint32_t clock_counter = 0;
    std::uint32_t clock_now = 0;
    std::uint32_t bios_ticks = 0;
    std::uint32_t rng = 0;
    bool landed = false;
    std::uint8_t drive = 0;
    std::uint8_t key_toggle = 0;
    engine::pal::Registers palette_regs{};
    engine::pal::Dac dac{};
    // Absent only in a state read from a file without a LOOP section.
    std::optional<LoopState> loop_state;
    // Absent, present but empty (no party-combat state), or a party-combat state.
    std::optional<std::optional<squad::CombatState>> squad;
    std::optional<image::PlayImage> play;

    bool operator==(const SaveState&) const = default;
};

namespace save {

inline constexpr std::string_view kPartySegmentMissing =
    "save: the party block's segment is missing";
inline constexpr std::string_view kPartyBlockShort = "save: the party block is short";

// A deep copy of the game's machine state; the squad and play parts are left absent.
SaveState capture(const GroundGame& game, std::uint8_t mode, std::string_view label);
// Whether the machine state `capture` takes from the game now is the state's (its mode, label,
// squad and play parts aside): a capture without the copy.
bool captured_matches(const SaveState& state, const GroundGame& game);

// Puts the machine state into the game: its image, ticks, generator, clock tick, flags,
// palettes and loop state; the screen becomes blank. The label and the squad and play parts
// are dropped.
void apply(SaveState state, GroundGame& game);

// The far pointer at 0x6D65 must reach a whole party block inside an extra segment.
engine::Result<void> check_party_block(const SaveState& state);

}  // namespace save

namespace state {

// A new game that holds the state, which also waits as the pending restore for the first loop
// top.
GroundGame from_save_image(SaveState state, std::unique_ptr<engine::GameHost> host,
                           std::unique_ptr<engine::Clock> clock,
                           std::unique_ptr<engine::files::GameFiles> files,
                           std::unique_ptr<ScenarioHooks> scenario = nullptr,
                           std::unique_ptr<GroundContinuation> continuation = nullptr);

}  // namespace state
}  // namespace ks1
