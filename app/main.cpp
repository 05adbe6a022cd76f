#include "app/main.h"

#include <cstdio>
#include <string_view>

#include "ks1/build_info.h"

namespace app::main {

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--build-id") {
        std::printf("%.*s\n", static_cast<int>(ks1::kBuildId.size()), ks1::kBuildId.data());
        return 0;
    }
    std::fprintf(stderr, "ks1: the game modes are not built yet (try --build-id)\n");
    return 1;
}

}  // namespace app::main
