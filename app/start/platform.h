#pragma once

#include <string>
#include <string_view>
#include <vector>

// The few operating-system services that the program entry needs, kept behind one small layer.
namespace app::platform {

// Binds standard output and standard error to the console of the parent process where the
// system gives a windowed program none of its own; elsewhere the streams are already in place.
void attach_parent_console();

// Whether standard input is an interactive terminal.
bool stdin_is_terminal();

// The process arguments as raw bytes, the program path first.
std::vector<std::string> arguments(int argc, char** argv);

// The text form of raw argument bytes: well-formed UTF-8 is kept exactly, and each maximal
// ill-formed subsequence becomes U+FFFD. Never fails.
std::string to_text(std::string_view bytes);

}  // namespace app::platform
