#include "tests/kit/road_sounds.h"

namespace kit {

namespace {

constexpr std::uint16_t kSoundRates = 0x4A9E;  // u16 a sound, 6 bytes apart
constexpr std::size_t kHeaderBytes = 128;

}  // namespace

void add_road_sounds(BootWorld& world, GameFolderFiles& files) {
    for (std::size_t i = 0; i < world.sounds.size(); ++i) {
        world.ds.word(static_cast<std::uint16_t>(kSoundRates + 6 * i), kRoadSoundRate);
        Bytes file(kHeaderBytes, 0);
        // A square wave, a different period a sound.
        for (std::size_t n = 0; n < 256; ++n)
            file.push_back(n / (4 + 2 * i) % 2 == 0 ? 0xC0 : 0x40);
        files[world.sounds[i]] = std::move(file);
    }
}

}  // namespace kit
