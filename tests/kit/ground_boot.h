#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/data/world.h"
#include "ks1/ground/state/state.h"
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

// The level record of the boot world: kit::sample_level() without level pictures, the party's
// start at (22, 6).
engine::world::LevelRecord boot_level();
// W.DAT of the boot world: entry 0 an outdoor world whose level 0 is `level0` (a map of
// `rows` x `cols` sectors from kit::map_words when empty), the other entries small INSIDE maps,
// 31 entries in all.
// `npcs` become the NPC records of entry 0, `level` its level record; `others` replace the
// INSIDE maps of their entries.
Bytes boot_wdat(std::uint8_t rows = kBootMapRows, std::uint8_t cols = kBootMapCols,
                const Bytes& level0 = {}, const std::vector<engine::world::ObjectRecord>& npcs = {},
                const std::map<std::size_t, Bytes>& others = {},
                const engine::world::LevelRecord& level = boot_level());
// SKYF.ITM of `n` records, record i named "item<i>" (lower case, so the boot raises it).
Bytes item_file(std::uint16_t n);
// SKYF.ITM holding these definitions, record i the definition of object id i.
Bytes item_file(const std::vector<ItemDef>& defs);

// The whole world: every file present, two digitized sounds of 200 and 130 bytes.
BootWorld boot_world();
// Points the sound table at these names (the file bytes are the caller's).
void set_sound_table(BootWorld& world, const std::vector<std::string>& names);

// The direction tables of the walk routines: the movement-key rows at 0x0095 (row step, column
// step, facing; keys 71 to 81, the centre key 76 standing still), the row of each facing at
// 0x00D8, and the route steps of each facing at 0x02F5; facing 0 is north, 2 east.
void put_step_tables(DsImage& ds);
// (row step, column step) in half cells of facing f.
std::array<std::int8_t, 2> facing_step(std::uint8_t f);

// An NPC of level 0 at home cell (row, col): its type byte (movement class and leash), hits,
// attitude and weapon; the other record bytes are 0.
engine::world::ObjectRecord boot_npc(std::uint8_t row, std::uint8_t col, std::uint8_t type,
                                     std::uint8_t hits = 0, std::uint8_t attitude = 0,
                                     std::uint8_t weapon = 0);
// The whole world with level 0 open ground (terrain flag set, tile 10, where every mover may
// walk) of `rows` x `cols` sectors and these NPCs; the data image holds the step tables.
BootWorld npc_world(const std::vector<engine::world::ObjectRecord>& npcs,
                    std::uint8_t rows = kBootMapRows, std::uint8_t cols = kBootMapCols);

// Makes the world one the main loop's timed jobs leave running: the five members conscious (20
// of 30 hits, oxygen 45), a breathable atmosphere (code 6: no air-supply job), no self-destruct
// countdown (the byte at 100, as entering a world leaves it) and no alarm countdown.
void keep_alive(BootWorld& world);

// Adds the ending's closing picture A2.PIC.
void add_ending_picture(BootWorld& world);

// A ground game over the world: a fake host, a virtual clock at 0, a copy of the files.
ks1::GroundGame boot_game(const BootWorld& world);

// Stands the game where its main loop waits between passes with nothing pending (the loop
// started, no key, no event, no pointer seen), as a launch from the ground finds it: the moment
// a ground anchor may be taken.
void at_quiet_loop_top(ks1::GroundGame& game);

}  // namespace kit
