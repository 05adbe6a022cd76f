/*
 * Turns the checked options into what the start-up needs before a mode runs: window settings,
 * folders, process-wide values and a checked game-file folder. The executable's folder anchors the
 * derived paths, and the resolved game-file folder goes through a check whose outcome depends on
 * the mode. A strict run ends on missing or refused files, while a window game opens its window
 * early and lets the setup supply a folder. That window is handed on in the result, so the caller
 * takes over ownership of it.
 */
#include "app/start/startup.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

#include "app/main.h"
#include "app/setup/setup.h"
#include "app/start/mode_entries.h"
#include "app/window/host.h"
#include "engine/core/utf8.h"
#include "ks1/save/list.h"
#include "ks1/space/pointer_flag.h"

namespace app::main {

namespace gamefiles = ks1::gamefiles;

StartSettings start_settings(const StartOptions& o) {
    // Faithful overrides both look options: square is forced on and the scale falls back to 3, not
    // to 0, which would leave the choice to the look settings.
    if (o.faithful) return {o.scale.value_or(3), true, true, o.mouse};
    return {o.scale.value_or(0), o.square, false, o.mouse};
}

fs::path exe_folder() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    // With an empty result, the paths joined to it later become relative to the working folder.
    if (ec) return {};
    return exe.parent_path();
}

fs::path resolve_gamefiles(const StartOptions& options, const fs::path& exe_folder) {
    const char* env = std::getenv("KS1_GAMEFILES");
    const fs::path beside = exe_folder / "gamefiles";
    if (options.gamefiles) return *options.gamefiles;
    std::error_code ec;
    // The error-code overload makes a failed lookup count as "not a directory" instead of
    // throwing.
    if (fs::is_directory(beside, ec)) return beside;
    // The lossy conversion replaces invalid bytes, so its result equals the input only when the
    // value was valid UTF-8.
    if (env != nullptr && engine::utf8::lossy(env) == env) return fs::path(env);
    return beside;
}

Folders derived_folders(const StartOptions& options, const fs::path& exe_folder) {
    return {
        exe_folder / "gamefiles",
        options.scenario_dir.value_or(exe_folder / "scenarios"),
        exe_folder / "saves",
        exe_folder / "data",
    };
}

fs::path playrun_folder() {
    // Whole seconds and the nanoseconds within them, written as one decimal count.
    timespec now{};
    std::string nanos = "0";
    if (::clock_gettime(CLOCK_REALTIME, &now) == 0 && now.tv_sec >= 0) {
        // The nanoseconds are padded to nine digits so that the two parts read as one number: 5 s
        // and 42 ns give "5000000042". With zero seconds they stand alone, without leading zeros.
        nanos = now.tv_sec == 0 ? std::to_string(now.tv_nsec)
                                : fmt::format("{}{:09}", now.tv_sec, now.tv_nsec);
    }
    return fs::path("acceptance/local/play") / ("run-" + std::to_string(::getpid()) + "-" + nanos);
}

std::int32_t current_local_offset() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || ::localtime_r(&now, &local) == nullptr) return 0;
    return static_cast<std::int32_t>(local.tm_gmtoff);
}

ProcessSettings fix_process_settings(const StartOptions& options) {
    ks1::save::set_local_time_offset(current_local_offset());
    ProcessSettings out{start_settings(options), std::make_shared<ScenarioRequestCell>()};
    ks1::state::drawn_pointer_flag() = options.faithful ? 1 : 0;
    return out;
}

bool strict_run(const StartOptions& o) {
    return o.viewer || o.scenario || o.keys || o.script;
}

CheckedFolder check_gamefiles(const fs::path& folder, const StartOptions& options,
                              const StartSettings& settings, const fs::path& exe_folder,
                              gamefiles::ExpectedTable table) {
    CheckedFolder out{folder, gamefiles::check(folder, table), nullptr};
    if (out.check.clean()) return out;
    // A window game's first run, with no game file in the folder yet, is nothing wrong: the
    // setup asks for the game. Every other problem is reported.
    if (strict_run(options) || out.check.missing.size() < table.size()) {
        std::string report = gamefiles::report(out.check, folder, table);
        report += '\n';
        std::fwrite(report.data(), 1, report.size(), stderr);
        std::fflush(stderr);
    }

    if (strict_run(options)) {
        if (out.check.usable()) return out;  // different copies only warn
        if (!options.scenario) end_process(1);
        std::string names;
        // Missing names come before refused ones, joined by ", ".
        for (const auto* list : {&out.check.missing, &out.check.refused}) {
            for (const std::string& name : *list) names += (names.empty() ? "" : ", ") + name;
        }
        fatal("scenario " + options.scenario->string() + ": gamefiles: " + names, 2);
    }

    out.window = open_window(settings);
    auto chosen = setup::run(*out.window, folder, out.check,
                             derived_folders(options, exe_folder).setup_target);
    if (!chosen) end_process(1);
    out.window->app.setup_mode = false;
    // Only the path is replaced; the check result stays that of the folder passed in.
    out.folder = std::move(*chosen);
    return out;
}

std::unique_ptr<window::WindowHost> open_window(const StartSettings& settings) {
    auto made = window::run_gui(settings.scale, settings.square, settings.faithful, settings.mouse);
    if (!made) fatal(made.error(), 1);
    return std::move(*made);
}

}  // namespace app::main
