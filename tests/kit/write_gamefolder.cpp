// write-gamefolder DIR: writes the kit's synthetic game folder (the 64 files of the set, the
// ground a small world the party walks) into DIR, for end-to-end runs of the real program and
// for trying the game by hand.
#include <cstdio>
#include <exception>

#include "tests/kit/road_folder.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: write-gamefolder DIR\n", stderr);
        return 2;
    }
    try {
        kit::write_road_folder(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "write-gamefolder: %s\n", e.what());
        return 1;
    }
    return 0;
}
