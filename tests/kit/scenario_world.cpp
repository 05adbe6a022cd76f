/*
 * Lays out outdoor areas for scenarios: five maps packed one after another, a table of their
 * offsets, and a run of numbered object records. scenario_world_entries() encodes such areas into
 * the slots it fills.
 */
#include "tests/kit/scenario_world.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace kit {

namespace world = engine::world;

OutdoorPlan scenario_area(std::size_t records, std::uint8_t rental) {
    OutdoorPlan plan;
    plan.level = sample_level();
    plan.level.bytes21[1] = rental;  // byte 22 of the level record
    // Each level's table word is the running offset, so level 0 starts at kFirstArea and level 1
    // starts there plus the size of map 0.
    std::uint16_t offset = world::kFirstArea;
    for (std::size_t level = 0; level < 5; ++level) {
        const world::AreaHeader header = area_header(3, 3, kScenarioMapNames[level]);
        std::vector<std::uint16_t> words(std::size_t{3} * 3 * world::kBlockWords, kFreeCell);
        std::copy(std::begin(kEventRow), std::end(kEventRow), words.begin());
        plan.areas.push_back(area_bytes(header, words));
        plan.words[level] = offset;
        offset = static_cast<std::uint16_t>(offset + plan.areas.back().size());
    }
    for (std::size_t n = 1; n <= records; ++n) {
        world::ObjectRecord o;
        // Numbering from 1 gives record 32 the values 0x120 in value0 and 32 in value5.
        o.value0 = static_cast<std::uint16_t>(0x100 + n);
        o.byte2 = 0;
        o.value3 = 5;
        o.value5 = static_cast<std::uint16_t>(n);
        plan.objects.push_back(o);
    }
    return plan;
}

std::map<std::size_t, Bytes> scenario_world_entries() {
    std::map<std::size_t, Bytes> entries;
    for (const std::size_t slot : {3, 4, 5, 7, 10, 13, 18, 20, 22, 24})
        entries[slot] = outdoor_entry(scenario_area(32));
    entries[0] = outdoor_entry(scenario_area(30));
    return entries;
}

}  // namespace kit
