#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/result.h"
#include "engine/io/audio.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/ds_cells.h"

// The 1990 driver of digitized sounds: the PC timer and speaker port writes (or those of a sound
// device) that it made byte by byte, and the walk's playback of a loaded sound through the host.
namespace ks1::walk {

// Data-segment cells of the sounds.
inline constexpr std::uint16_t kSoundsOn = dseg::kSoundsOn;  // byte: sounds can play
inline constexpr std::uint16_t kSoundSetting =
    dseg::kSoundSetting;                                // byte: the game's Sound setting
inline constexpr std::uint16_t kSoundTime = 0x4B16;     // u16: the sound's length, tenths of a tick
inline constexpr std::uint16_t kSoundDevice = 0x4B18;   // u16: 0-3 port, 4-6 parallel, 8 speaker
inline constexpr std::uint16_t kDevicePort = 0x559A;    // u16: device port in use
inline constexpr std::uint16_t kSoundCount = 0x4A98;    // u16: digitized sounds loaded
inline constexpr std::uint16_t kSoundLengths = 0x6F00;  // u32 per sound
inline constexpr std::uint16_t kSoundSamples = 0x6F4C;  // far pointer per sound
inline constexpr std::uint16_t kSoundRates = 0x4A9E;    // u16 per sound, 6 bytes apart, Hz
inline constexpr std::uint16_t kLastSound = 18;

// The port writes of the 1990 driver for `length` sample bytes at the rate byte, appended to
// `out` (room for 3 writes a sample and 8 more is enough), with the driver's variables in
// `memory` (laid out as the ground data segment) updated and `speaker` (the value last written
// to port 61h) following every toggle. 0 when a playback was emitted, 1 when nothing was played.
int decode_speaker_samples(GroundMemory& memory, ByteView samples, std::uint32_t length,
                           std::uint16_t rate, std::uint16_t device, std::uint8_t delta,
                           std::uint8_t stop, std::uint8_t& speaker,
                           std::vector<engine::audio::PortWrite>& out);

// Plays digitized sound n through GameHost::play_sound; a sound that cannot play leaves its
// length (0x4B16) at 0.
void play_digitized_sound(GroundGame& game, std::uint16_t n);

}  // namespace ks1::walk
