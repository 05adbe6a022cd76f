#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace ks1::sounds {

// One byte buffer of the sound player with its 16-bit companion value (a clip and its rate).
struct SoundBuffer {
    std::vector<std::uint8_t> bytes;
    std::uint16_t value = 0;

    bool operator==(const SoundBuffer&) const = default;
};

// The memory image of the space stage's sound player. Apart from `memory` and `segments` the
// fields are the player's own and are carried unchanged.
struct SoundImage {
    std::vector<std::uint8_t> memory;                             // 64 KiB data image
    std::map<std::uint16_t, std::vector<std::uint8_t>> segments;  // further segments by number
    std::array<std::uint8_t, 4> long_value{};  // a 32-bit value, little-endian bytes
    std::uint8_t flag = 0;
    std::array<SoundBuffer, 3> buffers{};
    std::uint16_t word = 0;

    bool operator==(const SoundImage&) const = default;
};

}  // namespace ks1::sounds
