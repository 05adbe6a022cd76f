#pragma once

// The entries of the modes that the start-up hands over to: the snapshot launch, the lockstep
// run and the script harness.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/start/startup.h"
#include "engine/core/result.h"
#include "engine/data/exepack.h"
#include "engine/io/script.h"
#include "engine/present/ly.h"
#include "ks1/ground/state/state.h"

namespace app::launch {

// What the snapshot boot's window factory needs.
struct WindowSettings {
    std::filesystem::path gamefiles;
    std::filesystem::path scenarios;
    main::ScenarioRequest request;
    std::uint64_t scale = 0;
    bool square = false;
    bool mouse = false;
};

// A game that a snapshot launch played in the window and that ended back at the title.
using LaunchedGame = std::unique_ptr<ks1::GroundGame>;

// The window that the factory opens for the launch, with a new clock.
struct LaunchedWindow {
    std::unique_ptr<engine::GameHost> host;
    std::unique_ptr<engine::Clock> clock;
};

// Opens the launch's window; sets the shared window-opened flag when it hands one over.
using WindowFactory =
    std::function<engine::Result<LaunchedWindow>(std::shared_ptr<bool> window_opened)>;

// Reads a snapshot, replays it to its decision and hands it to a window that `factory` opens.
// Nothing: the launch ended without handing over a game.
engine::Result<std::optional<LaunchedGame>> snapshot_command(
    const std::filesystem::path& snapshot, const std::filesystem::path& gamefiles,
    const std::filesystem::path& exe_folder, main::ScenarioRequest request, WindowFactory factory);

}  // namespace app::launch

namespace app::lockstep {

engine::Result<void> run(const std::filesystem::path& gamefiles, const std::filesystem::path& keys,
                         const std::filesystem::path& seeds,
                         const std::optional<std::filesystem::path>& pokes,
                         const std::filesystem::path& state,
                         const std::optional<std::filesystem::path>& transport,
                         const std::optional<std::filesystem::path>& speaker,
                         std::optional<std::uint64_t> save_at, bool save_fault);

}  // namespace app::lockstep

namespace app::harness {

using Script = std::vector<engine::script::ParsedLine>;

engine::Result<Script> load_ground_script(const std::filesystem::path& path);
engine::Result<Script> load_cg_script(const std::filesystem::path& path);

// Prepares the ground stage with a scripted host; the game is ready for its main loop.
engine::Result<std::unique_ptr<ks1::GroundGame>> run_ground(engine::ByteView t_dat,
                                                            engine::ByteView party,
                                                            const Script& script,
                                                            const std::filesystem::path& dump,
                                                            std::optional<std::uint16_t> seed,
                                                            const std::filesystem::path& gamefiles);

// Prepares the character generation with a scripted host, runs it on a fresh roster and drops
// the outcome.
engine::Result<void> run_cg(const engine::exepack::Unpacked& cg_dat,
                            const engine::ly::Drawings& font, const engine::ly::Drawings& cg_font,
                            const Script& script, const std::filesystem::path& dump,
                            std::optional<std::uint16_t> seed, bool disk,
                            const std::filesystem::path& gamefiles);

}  // namespace app::harness
