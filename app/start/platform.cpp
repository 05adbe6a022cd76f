#include "app/start/platform.h"

#include <cstdint>

#include <unistd.h>

#include "engine/core/utf8.h"

namespace app::platform {

void attach_parent_console() {
    // A process started here inherits its parent's standard streams, redirections included.
}

bool stdin_is_terminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::vector<std::string> arguments(int argc, char** argv) {
    std::vector<std::string> args;
    args.reserve(argc > 0 ? static_cast<std::size_t>(argc) : 0);
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    return args;
}

std::string to_text(std::string_view bytes) {
    return engine::utf8::lossy(bytes);
}

}  // namespace app::platform
