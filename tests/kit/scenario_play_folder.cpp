/*
 * Writes the scenario folder to disk after swapping in areas whose level record has a changed
 * value28.
 */
#include "tests/kit/scenario_play_folder.h"

#include "tests/kit/scenario_folder.h"
#include "tests/kit/world.h"

namespace kit {

void write_scenario_play_folder(const std::filesystem::path& folder) {
    GameFolderPlan plan = scenario_game_folder();
    // These slots must match those of scenario_world_entries(), or an area would keep its old
    // level record.
    for (const std::size_t slot : {0, 3, 4, 5, 7, 10, 13, 18, 20, 22, 24}) {
        OutdoorPlan area = scenario_area(slot == 0 ? 30 : 32);
        area.level.value28 = 0x0A0A0A0A;
        plan.world_entries[slot] = outdoor_entry(area);
    }
    write_game_folder(folder, plan);
}

}  // namespace kit
