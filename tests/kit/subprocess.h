#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kit {

// What a child process did: its exit code (128 + the signal when a signal ended it) and
// everything it wrote to standard output and standard error.
struct ChildRun {
    int code = -1;
    std::string out;
    std::string err;
    // Terminal input only: the first line of the typed text that the child left unread.
    std::string unread;
};

enum class ChildInput {
    Null,      // standard input reads from /dev/null
    Closed,    // standard input is closed
    Terminal,  // standard input is a pseudo-terminal; text is typed once the prompt shows
};

// Runs `body` in a forked child whose standard streams are captured; its result is the exit
// code. With Terminal input the parent types `typed` once standard error holds `prompt`. A
// child that runs for more than `seconds` is killed (a deadline that only bounds a hang: window
// tests on a loaded machine take many times their idle time), and so is a child whose test
// process ends.
ChildRun run_child(const std::function<int()>& body, ChildInput input = ChildInput::Null,
                   std::string_view prompt = {}, std::string_view typed = "\n", int seconds = 120);

// The ks1 binary that ctest names in KS_TEST_BIN; empty when the tests run outside ctest.
std::string binary_path();

// Puts the ks1 binary at `target` (a folder of the test's own beside it): a hard link where the
// file system allows one, else a copy. The checked binary is several hundred megabytes; a copy
// for each window test fills the disk and costs seconds.
void place_program(const std::filesystem::path& target);

// Environment changes for a program run: a name with a value is set, a name without one is
// removed.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// Runs the program at `path` with `args` (the program path is added) and the environment
// changed as given; killed after `seconds`.
ChildRun run_program(const std::string& path, const std::vector<std::string>& args,
                     const EnvChanges& env = {}, ChildInput input = ChildInput::Null,
                     int seconds = 120);

// Runs the ks1 binary with `args` (the program path is added).
ChildRun run_binary(const std::vector<std::string>& args, ChildInput input = ChildInput::Null);

// Runs the ks1 binary with `args` and `input` as its standard input, read from a pipe that the
// parent fills while it collects standard output from another pipe. With `output_closed` the
// standard output is a pipe that nobody reads (its read end is closed before the child starts),
// so that every write to it fails. A child that runs for more than 60 seconds is killed.
ChildRun run_binary_fed(const std::vector<std::string>& args, std::string_view input,
                        bool output_closed = false);

}  // namespace kit
