/*
 * Defines the entry points for the route run, the replay and the snapshot boot, each of which
 * stops the process with a message naming its mode. They share one helper that does not return, so
 * callers get no result back from them.
 */
#include "app/startup_seams.h"

#include <string>
#include <string_view>

#include "engine/core/panic.h"

namespace app {

namespace {

[[noreturn]] void not_built(std::string_view mode) {
    // As the helper is marked noreturn, the functions below need no return statement despite their
    // result types.
    engine::fatal(1, "ks1: " + std::string(mode) + " is not built yet");
}

}  // namespace

namespace executor {

int replay_command(const std::filesystem::path&, bool is_trace, const std::filesystem::path&,
                   const std::filesystem::path&, const std::filesystem::path&) {
    // The flag only picks the wording; both cases end the same way.
    not_built(is_trace ? "the replay (--play --replay)" : "the route run (--play)");
}

}  // namespace executor

namespace launch {

engine::Result<std::optional<LaunchedGame>> snapshot_command(const std::filesystem::path&,
                                                             const std::filesystem::path&,
                                                             const std::filesystem::path&,
                                                             main::ScenarioRequest, WindowFactory) {
    not_built("the snapshot boot (--snapshot)");
}

}  // namespace launch

// The script harness entries are in app/harness.cpp.

}  // namespace app
