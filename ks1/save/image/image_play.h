#pragma once

#include <cstdint>
#include <optional>

#include "engine/core/result.h"
#include "engine/play/transport.h"
#include "ks1/save/image/image.h"
#include "ks1/stage_state/space_image.h"

namespace ks1::image {

inline constexpr std::string_view kUnsupportedPlay = "play: unsupported PLAY hash version";
inline constexpr std::string_view kInvalidFrameSize = "play: invalid frame size";
inline constexpr std::string_view kTrailingPlay = "play: trailing PLAY bytes";

inline constexpr std::size_t kPlanesBytes = 262144;
inline constexpr std::size_t kFramePixels = 64000;
inline constexpr int kLoopPoints = 5;

// The play part of a resume anchor: what a save's machine sections do not hold but an exact
// resume at a decision point needs.
struct PlayImage {
    std::uint64_t decision = 0;    // the anchor's decision number; 0 until the store stamps it
    std::uint32_t start_tick = 0;  // 0 until the store stamps it
    std::uint16_t last_key = 0;
    bool mouse = false;
    // The ground game's two combat option bytes and its party-bytes flag. The section holds
    // them as flags: any nonzero byte is written as 1.
    std::uint8_t grenade_range = 0;
    std::uint8_t npc_selective_autofire = 0;
    std::uint8_t loop_point = 0;  // which of the five main-loop save points took the capture
    Bytes planes;                 // the ground screen's four planes
    engine::play::TransportState transport;
    std::optional<state::SpacePlayImage> space;  // present at space decision points
    std::uint8_t keep_party_bytes = 0;
    Bytes host_state;  // the host's continuation record, opaque here
    std::optional<engine::textlog::SavedTextSurface> surface;  // absent while the log is off

    bool operator==(const PlayImage&) const = default;
};

// The payload of the "PLAY" section; never fails.
Bytes encode_play(const PlayImage& p);
// The same appended to `out`.
void append_play(Bytes& out, const PlayImage& p);
// The inverse of encode_play, consuming the whole payload, or the first failure's text.
engine::Result<PlayImage> decode_play(ByteView payload);

}  // namespace ks1::image
