#pragma once

#include <array>
#include <cstdint>

#include "engine/core/result.h"
#include "ks1/space/space_sound.h"
#include "ks1/stage_state/sounds.h"
#include "ks1/stage_state/space_image.h"
#include "ks1/ui/scene.h"

// The space stage in saves: the snapshot a save made in flight carries, the flight loop's save
// point, the restore of a resumed flight, and the Scene the frame hand-off gives a host.
namespace ks1 {
struct SpaceGame;
}

namespace ks1::state {

// The anchor under which an in-flight save reaches the host.
inline constexpr std::string_view kFlightSaveTag = "s.4FCB";
inline constexpr std::string_view kBadSpaceImage = "play: invalid space image size";
inline constexpr std::string_view kBadSoundImage = "play: invalid sound image";

using SpaceSnapshot = SpacePlayImage;

// Everything of the running stage that a save holds, with the loop point handed in.
SpaceSnapshot space_snapshot(const SpaceGame& game, const std::array<std::uint8_t, 30>& point);

// Keeps the loop point; for an agent-driven host that wants decisions and has a transport, also
// hands it the launch anchor with this flight in its play part, under kFlightSaveTag.
void space_save_point(SpaceGame& game, const std::array<std::uint8_t, 30>& point);

// Puts a saved flight into a freshly built stage; nothing changes when the sizes are wrong.
engine::Result<void> restore_space_state(const SpaceSnapshot& saved, SpaceGame& game);

// The space Scene handed to a host in UI mode: the party block, the last clock reading, the
// stations flag and the active-station word.
scene::Scene space_host_scene(const SpaceGame& game);

// The loop point's bytes 0..28 as the saved flight locals, and back (byte 29 is not saved).
flight::Flight flight_of_point(const std::array<std::uint8_t, 30>& point);
std::array<std::uint8_t, 30> point_of_flight(const flight::Flight& flight);

engine::Result<void> restore_sound_image(sounds::SpaceSound& sound,
                                         const sounds::SoundImage& saved);

}  // namespace ks1::state

namespace ks1::sounds {

SoundImage snapshot_sound(const SpaceSound& sound);

}  // namespace ks1::sounds
