#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "engine/data/pal.h"
#include "ks1/machine/memory_image.h"
#include "ks1/save/image/image_play.h"
#include "ks1/stage_state/combat_state.h"
#include "ks1/stage_state/loop_state.h"

namespace ks1 {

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

// The far pointer at 0x6D65 must reach a whole party block inside an extra segment.
engine::Result<void> check_party_block(const SaveState& state);

}  // namespace save
}  // namespace ks1
