#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/start/start_options.h"
#include "ks1/gamefiles.h"

// The start-up's folders, its process-wide settings and the game-file check with its
// consequences in each mode.
namespace app::window {
class WindowHost;
}

namespace app::main {

namespace fs = std::filesystem;

// The window start settings, derived from the options for the window and its launchers.
struct StartSettings {
    std::uint64_t scale = 0;  // 0: the window takes the scale from the look settings
    bool square = false;
    bool faithful = false;
    bool mouse = false;

    bool operator==(const StartSettings&) const = default;
};

StartSettings start_settings(const StartOptions& options);

// The path of a scenario file chosen from the testing-scenarios menu, shared by every holder.
// Only the main thread uses it.
struct ScenarioRequestCell {
    std::optional<fs::path> path;
};
using ScenarioRequest = std::shared_ptr<ScenarioRequestCell>;

// The folder of the running executable; empty when its path is unknown or has no parent.
fs::path exe_folder();

// The game-file folder: --gamefiles; else a folder "gamefiles" beside the executable (links
// followed); else KS1_GAMEFILES when set and valid UTF-8; else "gamefiles" beside the
// executable all the same.
fs::path resolve_gamefiles(const StartOptions& options, const fs::path& exe_folder);

// The folders that follow from the executable folder and the options.
struct Folders {
    fs::path setup_target;  // where the first-run setup copies the game files
    fs::path scenarios;
    fs::path saves;
    fs::path data;
};

Folders derived_folders(const StartOptions& options, const fs::path& exe_folder);

// "acceptance/local/play/run-<pid>-<nanoseconds since 1970>", relative to the working folder.
fs::path playrun_folder();

// The seconds by which local time is now ahead of UTC under the zone rules in force; 0 when
// the conversion fails.
std::int32_t current_local_offset();

// The process-wide settings fixed before any game code runs: the local-time offset, the
// drawn-pointer flag (set to `faithful`), the start settings and a new, empty scenario request.
struct ProcessSettings {
    StartSettings settings;
    ScenarioRequest request;
};

ProcessSettings fix_process_settings(const StartOptions& options);

// The window host for the start settings; a window that cannot be made ends the process with
// the error text and code 1.
std::unique_ptr<window::WindowHost> open_window(const StartSettings& settings);

// Whether a missing or refused game file ends the run instead of opening the first-run setup.
bool strict_run(const StartOptions& options);

// What the check leaves for the rest of the start-up.
struct CheckedFolder {
    fs::path folder;  // replaced by the one the setup returns, if it ran
    ks1::gamefiles::FileSetCheck check;
    std::unique_ptr<window::WindowHost> window;  // made here only for the setup
};

// Checks the game-file folder. Any finding writes the report to standard error. A strict run
// with missing or refused files ends: code 2 naming the files with --scenario, else code 1 at
// once. The window game hands a folder with any finding to the first-run setup, which may
// replace the folder; a given-up setup ends the process with code 1 at once.
CheckedFolder check_gamefiles(
    const fs::path& folder, const StartOptions& options, const StartSettings& settings,
    const fs::path& exe_folder,
    ks1::gamefiles::ExpectedTable table = ks1::gamefiles::expected_files());

}  // namespace app::main
