#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// A broken invariant. Loops that must survive one catch it; uncaught, the program's entry ends
// the process with exit code 101.
class Panic : public std::runtime_error {
public:
    explicit Panic(const std::string& text) : std::runtime_error(text) {}
};

[[noreturn]] void panic(const std::string& text);

// Prints `text` and a newline to standard error and ends the process with `code` at once.
[[noreturn]] void fatal(int code, const std::string& text);

inline constexpr int kPanicExitCode = 101;

}  // namespace engine
