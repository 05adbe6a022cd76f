#include "tests/kit/encounter_places.h"

#include <array>
#include <utility>
#include <vector>

#include "engine/data/world.h"
#include "ks1/ground/state/state_world.h"
#include "tests/kit/world.h"

namespace kit {

std::map<std::size_t, Bytes> encounter_place_entries() {
    // (world, area) of every encounter; the levels named (up to 4) share the one map, whose
    // three sectors down hold the largest rectangle (rows 17 to 27).
    constexpr std::array<std::pair<std::size_t, std::size_t>, 10> kPlaces = {
        {{0, 3}, {1, 0}, {1, 1}, {2, 0}, {2, 3}, {3, 0}, {5, 0}, {5, 2}, {6, 1}, {7, 0}}};
    constexpr std::size_t kRecords = 33;
    OutdoorPlan plan;
    plan.level = sample_level();
    plan.words.fill(static_cast<std::uint16_t>(engine::world::kFirstArea));
    const auto header = area_header(3, 1, "T1");
    plan.areas.push_back(area_bytes(header, std::vector<std::uint16_t>(3 * 240, 0x0A02)));
    for (std::size_t i = 0; i < kRecords; ++i) {
        engine::world::ObjectRecord o;
        o.value3 = static_cast<std::uint16_t>(i);
        o.value5 = 5;
        plan.objects.push_back(o);
    }
    const Bytes entry = outdoor_entry(plan);
    std::map<std::size_t, Bytes> entries;
    for (const auto& [world, area] : kPlaces)
        entries.emplace(ks1::state::kWorldFirstEntry.at(world) + area, entry);
    return entries;
}

}  // namespace kit
