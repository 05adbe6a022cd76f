#pragma once

// The boot of a play session's game: from a snapshot root (a new game, a save image or an
// anchor image) to the running stage, inside the call. Every game that the AI player or a
// headless run plays starts here; the boot catches no unwinding, so a session that stops or
// replaces the game unwinds through it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "app/mcp/host/shared_view.h"
#include "app/scenario/records.h"
#include "engine/core/result.h"
#include "engine/io/files.h"
#include "engine/io/host.h"
#include "engine/play/journal.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state.h"

namespace app::mcp::boot {

namespace fs = std::filesystem;

// Each game file the boot reads itself is read with this budget.
inline constexpr std::uint64_t kBootFileBudget = 16 * 1024 * 1024;
// The roster file that a booted game never sees.
inline constexpr std::string_view kHiddenRoster = "UCHARS.DAT";
// The screen-kind byte of a booted ground game: scenes wanted, none built yet.
inline constexpr std::uint8_t kModeScenes = 7;

// The start texts of a new game, compared exactly.
inline constexpr std::string_view kScenarioPrefix = "scenario:";
inline constexpr std::string_view kQuickStart = "quickstart";
inline constexpr std::string_view kTitleStart = "boot";

// What a boot gives: an error text, no game (null: the player quit at the title or left
// character generation without a party), or the game as its main loop left it.
using Booted = engine::Result<std::unique_ptr<ks1::GroundGame>>;

// Loads a scenario file for the game folder: the prepared game and its continuation.
using ScenarioLoader = std::function<engine::Result<scenario::PreparedScenario>(
    const fs::path& path, const fs::path& gamefiles)>;

// The scenario loader of the command line, in the form the boot takes it.
engine::Result<scenario::PreparedScenario> load_scenario(const fs::path& path,
                                                         const fs::path& gamefiles);

// What the MCP server, the --play driver and the snapshot launch call to boot a game; tests
// hand them a stage of their own.
using BootFn = std::function<Booted(const engine::play::Root& root, const fs::path& gamefiles,
                                    const fs::path& base, std::unique_ptr<engine::GameHost> host,
                                    SharedViewRef observed)>;

// Boots and runs the game of `root` on the calling thread: every decision is raised inside.
// `base` is the executable's folder; no answer names it. What the boot writes into `observed`
// (journal and messages of a loaded save, the scenario continuation, the identity) stays when it
// fails later.
Booted boot_session(const engine::play::Root& root, const fs::path& gamefiles, const fs::path& base,
                    std::unique_ptr<engine::GameHost> host, SharedViewRef observed,
                    const ScenarioLoader& load = load_scenario);

// The default BootFn.
BootFn default_boot();

// Whether `root` can be booted with the files in `gamefiles`: their digest equals the root's,
// its image decodes, and a new game's scenario file loads. Nothing, or the first failure.
engine::Result<void> check_anchor(const engine::play::Root& root, const fs::path& gamefiles,
                                  const ScenarioLoader& load = load_scenario);

// One file of the game folder with a budget of 16 MiB; else the name, ": " and the reason.
engine::Result<engine::Bytes> read_game_file(const fs::path& gamefiles, std::string_view name);

// The file layer of a booted game: the folder with UCHARS.DAT hidden, every write kept in
// memory.
std::unique_ptr<engine::files::OverlayFiles> game_file_overlay(const fs::path& gamefiles);

// A new game's party-combat state: the compendium of the built-in rules text and a fresh
// combat state; else the compendium reader's text. Never reads the disk.
engine::Result<ks1::squad::CombatState> builtin_party_combat();

}  // namespace app::mcp::boot
