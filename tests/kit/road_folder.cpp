#include "tests/kit/road_folder.h"

#include <fmt/format.h>

#include <stdexcept>

#include "engine/io/files.h"
#include "tests/kit/ground.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/world.h"

namespace kit {

GameFolderFiles road_folder_files() {
    GameFolderFiles files = game_folder_files(default_game_folder());
    // Open ground, every mover may walk it, in two tiles so that a step changes the view.
    BootWorld world = boot_world();
    put_step_tables(world.ds);
    const auto header = area_header(kBootMapRows, kBootMapCols, "T1");
    std::vector<std::uint16_t> cells(std::size_t{kBootMapRows} * kBootMapCols * 240, 0x0A02);
    for (std::size_t i = 0; i < cells.size(); i += 3) cells[i] = 0x0B02;
    world.files.put("W.DAT", boot_wdat(kBootMapRows, kBootMapCols, area_bytes(header, cells),
                                       {boot_npc(3, 5, 0x01, 10)}));
    keep_alive(world);
    set_sound_table(world, {"WALK.VMF", "DOOR.VMF"});
    for (const char* name : {"W.DAT", "SKYF.ITM", "SKYF.DAT", "SKYF.MSG", "START.PIC", "OBJ.DAT",
                             "X.DAT", "C.DAT", "GROUND.LY", "TOP.LY", "LED.LY"}) {
        const Bytes* bytes = world.files.get(name);
        if (bytes == nullptr)
            throw std::logic_error(fmt::format("kit: the boot world has no {}", name));
        files.at(name) = *bytes;
    }
    files.at("T.DAT") = t_dat(world.ds.image());
    files.at("DEFAULT.SAV") = world.party.block();
    return files;
}

void write_road_folder(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : road_folder_files()) {
        if (!engine::files::write_path(folder / name, bytes))
            throw std::runtime_error(fmt::format("kit: cannot write {}", (folder / name).string()));
    }
}

}  // namespace kit
