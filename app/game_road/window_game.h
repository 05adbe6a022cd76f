#pragma once

// The game played for a person in a window: title, character generation or a saved game, the
// ground stage with space inside it, and back to the title, pass after pass. One host and one
// clock serve every pass; they move into each stage and are taken back after it.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "app/game_road/chargen_steps.h"
#include "app/scenario/load.h"
#include "app/start/gamefiles_listing.h"
#include "app/start/mode_entries.h"
#include "app/start/startup.h"
#include "app/window/host.h"
#include "engine/core/result.h"
#include "engine/data/exepack.h"
#include "engine/data/pal.h"
#include "engine/io/clock.h"
#include "engine/io/host.h"
#include "engine/present/ly.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/pool.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/scenario_hooks.h"
#include "ks1/ground/state/state.h"
#include "ks1/save/state.h"
#include "ks1/screens/title.h"

namespace app::game {

namespace fs = std::filesystem;

using HostBox = std::unique_ptr<engine::GameHost>;
using ClockBox = std::unique_ptr<engine::Clock>;

// Everything the window game receives from the start-up.
struct WindowGameInput {
    fs::path exe_folder;
    fs::path gamefiles;
    fs::path scenarios;
    fs::path saves;
    bool ground = false;            // every pass boots from the party file, no chargen
    std::optional<fs::path> party;  // the ground road's party file; DEFAULT.SAV when none
    main::GameFileListing listing;
    engine::exepack::Unpacked cg_dat;
    engine::ly::Drawings font;
    engine::ly::Drawings cg_font;
    main::StartSettings settings;
    main::ScenarioRequest request;
    std::optional<scenario::PreparedScenario> scenario;
    std::optional<launch::LaunchedGame> launched;
    std::unique_ptr<window::WindowHost> window;  // the first-run setup's, if it ran
};

using PartySlots = main::PartySlots;

// The stages a pass calls. `real_stages` gives the game's own; tests put logging ones in their
// place.
struct Stages {
    // The title pass from the seed word; true when Escape was pressed.
    std::function<bool(ks1::TitleState&, std::uint16_t seed, engine::Clock&, engine::GameHost&,
                       const engine::pal::Dac&)>
        title;
    // A listed game file; a missing one ends the process with "<name>: cannot read".
    std::function<engine::Bytes(std::string_view name)> read_file;
    // The ground road's party block source.
    std::function<engine::Bytes()> read_party;
    // A chargen context that owns the host and the clock; null when its tables are not found.
    std::function<std::unique_ptr<ks1::CgContext>(HostBox, ClockBox)> chargen_session;
    // One run of the chargen main menu over a new roster: its outcome and the party slots.
    std::function<ks1::pool::PartyOutcome(ks1::CgContext&)> chargen_menu;
    std::function<std::optional<ks1::SaveState>(ks1::CgContext&)> choose_saved_game;
    // The new game's party block from the generated party; none when it cannot be built.
    std::function<std::optional<engine::Bytes>(ks1::CgContext&, const PartySlots&)> build_party;
    std::function<std::optional<ks1::GroundGame>(engine::ByteView t_dat, engine::Bytes party,
                                                 HostBox, ClockBox)>
        boot;
    std::function<ks1::GroundGame(ks1::SaveState, HostBox, ClockBox)> restore;
    // The ground stage of a fresh game (world initialisation first) and of a restored one.
    std::function<void(ks1::GroundGame&)> run_fresh;
    std::function<void(ks1::GroundGame&)> run_restored;
    std::function<ks1::squad::CombatState()> load_npcs;
    std::function<std::unique_ptr<ks1::ScenarioHooks>()> scenario_hooks;
};

// The stages over the start-up's files, folders and fonts, which must outlive them.
Stages real_stages(const WindowGameInput& input);

// What the loop keeps from one pass to the next.
struct LoopState {
    HostBox host;
    ClockBox clock;
    engine::pal::Dac palette = engine::pal::default_dac();
    std::optional<ks1::TitleState> title;
    bool party_combat = true;
    std::uint8_t grenade_range = 1;
    std::uint8_t npc_selective_autofire = 1;
    fs::path saves;
    bool ground = false;
};

// Runs passes until one ends the loop, then tears down what the pass held, the title assets,
// the host and the clock. Escape on the title ends the process with code 1 at once; failures on
// the road end it through main::fatal.
void run_loop(LoopState state, const Stages& stages);

// The game's fields that each run sets before the ground stage starts.
void prepare_game(ks1::GroundGame& game, const LoopState& state, const Stages& stages);

// The window game: prepares the window (or takes the host of a snapshot launch's game), then
// runs the scenario in the window or the loop. Returns when the game ends with code 0.
void run_window_game(WindowGameInput input);

// The --scenario run in a window: one ground game from the loaded scenario, no title.
void run_scenario_window(scenario::PreparedScenario loaded, HostBox host, const LoopState& options,
                         const Stages& stages, const fs::path& gamefiles,
                         main::ScenarioRequest request);

}  // namespace app::game

namespace app::main {

// The snapshot launch's window factory: a window with the game files and the scenario menu,
// and a new real clock. Sets `opened` when it hands a window over.
engine::Result<launch::LaunchedWindow> launch_window(launch::WindowSettings settings,
                                                     std::shared_ptr<bool> opened);

}  // namespace app::main
