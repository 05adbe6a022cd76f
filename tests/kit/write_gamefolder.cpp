// write-gamefolder [--sounds | --scenarios | --saves] DIR: writes the kit's synthetic game folder
// (the 64 files of the set, the ground a small world the party walks) into DIR, for end-to-end
// runs of the real program and for trying the game by hand; with --sounds its ground's digitized
// sounds play (kit::add_road_sounds), as the soak's folder does. With --scenarios it writes the
// folder scenarios load on instead (kit::write_scenario_play_folder), for the scenario benchmarks;
// with --saves the kit folder's saved games (kit/road_saves.h) under the slot names the game
// lists (game1.kssav, ...), for the program's saves folder or an agent's game_load. Any other
// option, or an option in DIR's place, gets the usage line and exit status 2, and nothing is
// written.
#include <cstdio>
#include <exception>
#include <string_view>

#include "tests/kit/road_folder.h"
#include "tests/kit/road_saves.h"
#include "tests/kit/scenario_play_folder.h"

int main(int argc, char** argv) {
    const std::string_view flag = argc == 3 ? std::string_view(argv[1]) : std::string_view();
    const bool known =
        argc == 2 || flag == "--sounds" || flag == "--scenarios" || flag == "--saves";
    // A folder named like an option ("--help", a flag without its folder) is not written.
    if (!known || std::string_view(argv[argc - 1]).starts_with('-')) {
        std::fputs("usage: write-gamefolder [--sounds | --scenarios | --saves] DIR\n", stderr);
        return 2;
    }
    try {
        if (flag == "--scenarios")
            kit::write_scenario_play_folder(argv[2]);
        else if (flag == "--saves")
            kit::write_road_saves(argv[2]);
        else if (flag == "--sounds")
            kit::write_road_folder(argv[2], true);
        else
            kit::write_road_folder(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write-gamefolder: %s\n", e.what());
        return 1;
    }
    return 0;
}
