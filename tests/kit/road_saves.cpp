#include "tests/kit/road_saves.h"

#include <stdexcept>

#include <fmt/format.h>

#include "engine/io/files.h"
#include "tests/kit/road_fight.h"

namespace kit {

std::vector<RoadSave> road_saves() {
    return {
        {"game1.kssav", "the ambush: a locked fight against three gunmen", road_ambush_save()},
        {"game2.kssav", "the sighting: an open fight against one hostile", road_sighting_save()},
        {"game3.kssav", "trade: 5,000 in the party account, the starport a few steps west",
         road_trade_save()},
        {"game4.kssav",
         "the outfitted party: money in every purse, cargo in the hold, a damaged ship, guns in "
         "the bays, a pension due; the annex's buildings through the door north",
         road_outfitted_save()},
    };
}

void write_road_saves(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const RoadSave& save : road_saves()) {
        if (!engine::files::write_path(folder / save.file, save.bytes))
            throw std::runtime_error(fmt::format("cannot write {}", (folder / save.file).string()));
    }
}

}  // namespace kit
