#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ks1/ground/state.h"
#include "tests/kit/bytes.h"
#include "tests/kit/fake_files.h"
#include "tests/kit/ground.h"
#include "tests/kit/ground_screen.h"
#include "tests/kit/records.h"

// A booted synthetic world: every file the ground start reads, in memory, and a data image
// with the tables it reads, so that a ground game starts headless under a virtual clock.
namespace kit {

// The world's map: level 0 of world 0, area 0, `rows` x `cols` sectors named "T1".
inline constexpr std::uint8_t kBootMapRows = 2;
inline constexpr std::uint8_t kBootMapCols = 2;
inline constexpr std::uint16_t kBootSoundNames = 0x4C40;  // data-image text of the sound names
inline constexpr std::uint16_t kBootSoundTable = 0x4C00;
inline constexpr std::uint16_t kBootArrival = 0x4D00;  // the arrival text

struct BootWorld {
    DsImage ds;
    PartyBlockBuilder party;
    FakeFiles files;
    GroundArt art;
    std::vector<std::string> sounds;  // the sound table's file names, in slot order
};

// W.DAT of the boot world: entry 0 an outdoor world whose level 0 is `level0` (a map of
// `rows` x `cols` sectors from kit::map_words when empty), the other entries small INSIDE maps,
// 31 entries in all.
Bytes boot_wdat(std::uint8_t rows = kBootMapRows, std::uint8_t cols = kBootMapCols,
                const Bytes& level0 = {});
// SKYF.ITM of `n` records, record i named "item<i>" (lower case, so the boot raises it).
Bytes item_file(std::uint16_t n);

// The whole world: every file present, two digitized sounds of 200 and 130 bytes.
BootWorld boot_world();
// Points the sound table at these names (the file bytes are the caller's).
void set_sound_table(BootWorld& world, const std::vector<std::string>& names);

// Adds the ending's closing picture A2.PIC.
void add_ending_picture(BootWorld& world);

// A ground game over the world: a fake host, a virtual clock at 0, a copy of the files.
ks1::GroundGame boot_game(const BootWorld& world);

}  // namespace kit
