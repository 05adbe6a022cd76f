#include "engine/core/panic.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

void panic(const std::string& text) {
    throw Panic(text);
}

void fatal(int code, const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    std::_Exit(code);
}

}  // namespace engine
