/*
 * Gathers the kit's finished saves into one table and writes that table out as files. The fight
 * and ship builders supply the bytes; the rows here only pair them with a file name and a
 * description. The writer takes names and bytes straight from the rows, so a save added to the
 * table reaches the folder with no other change.
 */
#include "tests/kit/road_saves.h"

#include <stdexcept>

#include <fmt/format.h>

#include "engine/io/files.h"
#include "tests/kit/road_fight.h"
#include "tests/kit/road_ship_saves.h"

namespace kit {

// Builds every save anew on each call and keeps nothing between calls. The three station rows
// share one builder and differ only in the slot passed to it.
std::vector<RoadSave> road_saves() {
    return {
        {"game1.kssav", "the ambush: a locked fight against three gunmen", road_ambush_save()},
        {"game2.kssav", "the sighting: an open fight against one hostile", road_sighting_save()},
        {"game3.kssav", "trade: 5,000 in the party account, the starport a few steps west",
         road_trade_save()},
        {"game4.kssav",
         "the outfitted party: money in every purse, cargo in the hold, a damaged ship, guns in "
         "the bays, a pension due, the cellar's key and an imperial release; the annex's "
         "buildings through the door north",
         road_outfitted_save()},
        {"game5.kssav",
         "the hostile ships: armed bays, the gunner leading, taking off into Sys2 where encounter "
         "groups fly about the world",
         road_hostile_save()},
        {"game6.kssav", "the ship's computer: the navigator leading, the launch column east",
         road_station_save(kRoadComputerSlot)},
        {"game7.kssav",
         "the crew station and its inventory: the medic leading, the launch column east",
         road_station_save(kRoadCrewSlot)},
        {"game8.kssav", "engineering: a damaged ship, the engineer leading, the launch column east",
         road_station_save(kRoadEngineerSlot)},
        {"auto1.kssav",
         "recruiting: four members and an empty slot, 5,000 in the party account, the starport "
         "a few steps west",
         road_recruit_save()},
        {"auto2.kssav",
         "missiles: the hostile save's gunner at the second gun, a launcher, four missiles in the "
         "magazine",
         road_launcher_save()},
        {"auto3.kssav",
         "the last fight: the ambush, its third gunman the one whose death ends the game",
         road_ending_save()},
    };
}

// Writes in table order and stops at the first failure, so the files written before it stay in the
// folder.
void write_road_saves(const std::filesystem::path& folder) {
    // An existing folder is no error here; one that cannot be created throws a filesystem error
    // before any save is built.
    std::filesystem::create_directories(folder);
    for (const RoadSave& save : road_saves()) {
        // The false result has to become an exception, as the function returns nothing by which a
        // caller could notice a lost file.
        if (!engine::files::write_path(folder / save.file, save.bytes))
            throw std::runtime_error(fmt::format("cannot write {}", (folder / save.file).string()));
    }
}

}  // namespace kit
