// write-gamefolder [--scenarios] DIR: writes the kit's synthetic game folder (the 64 files of
// the set, the ground a small world the party walks) into DIR, for end-to-end runs of the real
// program and for trying the game by hand. With --scenarios it writes the folder scenarios load
// on instead (kit::write_scenario_play_folder), for the scenario benchmarks.
#include <cstdio>
#include <exception>
#include <string_view>

#include "tests/kit/road_folder.h"
#include "tests/kit/scenario_play_folder.h"

int main(int argc, char** argv) {
    const bool scenarios = argc == 3 && std::string_view(argv[1]) == "--scenarios";
    if (argc != 2 && !scenarios) {
        std::fputs("usage: write-gamefolder [--scenarios] DIR\n", stderr);
        return 2;
    }
    try {
        if (scenarios)
            kit::write_scenario_play_folder(argv[2]);
        else
            kit::write_road_folder(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write-gamefolder: %s\n", e.what());
        return 1;
    }
    return 0;
}
