#pragma once

#include <array>
#include <cstdint>

#include "engine/core/result.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "ks1/machine/memory_image.h"

// The space stage's three digitized effects, played through the ground stage's sample player
// on a memory of their own.
namespace ks1::sounds {

struct SpaceClip {
    Bytes bytes;
    std::uint16_t rate = 0;  // samples a second; 0 is silent

    bool operator==(const SpaceClip&) const = default;
};

struct SpaceSound {
    GroundMemory memory;  // the player's memory, laid out as the ground data segment
    std::array<SpaceClip, 3> clips{};
    std::uint16_t last_duration = 0;  // tenths of a clock tick, rounded up
    std::uint8_t player_state = 0;
};

// The sound memory of a new stage: the space image's bytes 0x2D9A..0x2DB5 at 0x5588 and the clip
// signature at 0x536E.
SpaceSound new_space_sound(ByteView image);

// Plays clip k through GameHost::play_sound; false when it cannot play.
bool play_space_sound(SpaceSound& sound, ByteView image, engine::GameHost& host, unsigned k);

}  // namespace ks1::sounds

namespace ks1::state {

// Loads the three clips the space image names (table at DS:0x1A0A) through the lent files.
void load_sound_clips(sounds::SpaceSound& sound, ByteView image,
                      const engine::files::GameFiles& files);

}  // namespace ks1::state
