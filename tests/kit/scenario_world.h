#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

#include "tests/kit/bytes.h"
#include "tests/kit/world.h"

// W.DAT areas for scenario checks: a map on every level, at the places of the built-in story
// fights.
namespace kit {

// Every map of a scenario area: 3 x 3 blocks (36 rows, 60 columns), all cells free (0x0600)
// but for row 0, whose columns 0..8 hold the cell words of kEventRow.
inline constexpr std::uint16_t kFreeCell = 0x0600;
inline constexpr std::uint16_t kEventRow[] = {0x0400, 0x0500, 0x0E01, 0x0F01, 0x1001,
                                              0x1101, 0x1201, 0x1301, 0x1401};

// The map names of levels 0 to 4; levels 1, 2 and 4 are indoors.
inline constexpr const char* kScenarioMapNames[] = {"G1", "INSIDE", "inside", "G2", "INSIDE"};

// An outdoor entry with one map per level 0 to 4 (the level table pointing at them) and
// `records` object records; record n (from 1) stands on cell [5, n] of level 0. The area rents
// the vehicle types whose bits `rental` sets.
OutdoorPlan scenario_area(std::size_t records, std::uint8_t rental = 0x01);

// W.DAT entries: scenario areas of 32 records in the slots of the story fights' places (3, 4,
// 5, 7, 10, 13, 18, 20, 22, 24) and one of 30 records in slot 0 (world 0, area 0).
std::map<std::size_t, Bytes> scenario_world_entries();

}  // namespace kit
