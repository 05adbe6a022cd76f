#include "tests/kit/scenario_folder.h"

#include <algorithm>
#include <string_view>

#include "tests/kit/bytes.h"

namespace kit {

namespace world = engine::world;

OutdoorPlan scenario_area(std::size_t records, std::uint8_t rental) {
    OutdoorPlan plan;
    plan.level = sample_level();
    plan.level.bytes21[1] = rental;  // byte 22 of the level record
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
        o.value0 = static_cast<std::uint16_t>(0x100 + n);
        o.byte2 = 0;
        o.value3 = 5;
        o.value5 = static_cast<std::uint16_t>(n);
        plan.objects.push_back(o);
    }
    return plan;
}

GameFolderPlan scenario_game_folder() {
    GameFolderPlan plan = default_game_folder();
    for (const std::size_t slot : {3, 4, 5, 7, 10, 13, 18, 20, 22, 24})
        plan.world_entries[slot] = outdoor_entry(scenario_area(32));
    plan.world_entries[0] = outdoor_entry(scenario_area(30));
    const auto name = [&plan](std::size_t id, std::string_view text, std::uint16_t cls) {
        Bytes& r = plan.items.at(id);
        std::fill_n(r.begin(), 29, 0);
        std::copy(text.begin(), text.end(), r.begin());
        poke_u16(r, 29, cls);
    };
    name(52, "TORCH", 11);
    name(53, "LANTERN", 11);
    name(54, "\x81SIGN", 7);
    return plan;
}

}  // namespace kit
