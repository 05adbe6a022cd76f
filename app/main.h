#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/json/value.h"

#include "app/start/start_options.h"
#include "engine/core/result.h"

namespace app::main {

// The process entry: makes escaped broken invariants end the process with code 101, runs main
// with the process arguments and returns 0 when it returns.
int c_main(int argc, char** argv);

// From here on an exception that no mode catches, on any thread, writes one line to standard
// error and ends the process with code 101.
void install_invariant_exit();

// The program: attaches the console, answers a lone --build-id, reads and checks the command
// line (the program path first in `raw_args`) and starts one mode. Returns only from modes that
// end with code 0; the others end the process themselves.
void main(std::span<const std::string> raw_args);

// Binds the standard streams to the parent's console where the platform needs it.
void attach_console();

// The one fatal-error exit: the message and a newline on standard error, then, for codes other
// than 2, a wait for one line when standard input is a terminal; ends the process with `code`.
[[noreturn]] void fatal(std::string_view message, int code);

// Ends the process for a command-line error: as a route error (code 5) when some argument is
// exactly "--play", else through fatal with code 2.
[[noreturn]] void argument_error(std::string_view message, bool route_error);

// Ends the process at once with `code` after flushing the standard streams; threads that may
// run (audio, watchdog) end with it.
[[noreturn]] void end_process(int code);

// Starts the mode that the checked options choose.
void dispatch(const StartOptions& options);

// What the scenario check takes from a loaded scenario.
struct ScenarioCheckSource {
    std::function<void()> print_report;             // onto standard output
    std::function<engine::json::Value()> readback;  // the state read-back
    std::function<engine::Bytes()> save_bytes;      // the encoded save of its game
};

// The scenario check: the report, then the --state file of one line of compact JSON, then the
// --save file with its "scenario saved: " line. Each file is replaced through a ".tmp" sibling;
// a failure ends the process with code 2 and a message that names the path.
void scenario_check(const StartOptions& options, const ScenarioCheckSource& source);

}  // namespace app::main
