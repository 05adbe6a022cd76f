/*
 * Plays the game in a window as a chain of passes: title, then character generation or a party
 * file, then the ground stage, then the title again. run_window_game gathers the host, the clock
 * and the options in a LoopState, and run_loop walks the passes through the function table that
 * real_stages fills. The host and the clock move into the chargen context, back, into the ground
 * game and back again, so in between LoopState's two pointers are null. A prepared scenario goes
 * to run_scenario_window instead of the loop, and launch_window makes the window of a snapshot
 * launch.
 */
#include "app/game_road/window_game.h"

#include <cstdio>
#include <string>
#include <utility>

#include "app/game_road/chargen_steps.h"
#include "app/game_road/game_assets.h"
#include "app/game_road/title_pass.h"
#include "app/main.h"
#include "app/scenario/runner.h"
#include "app/window/attach.h"
#include "engine/core/panic.h"
#include "engine/io/files.h"
#include "engine/present/textlog.h"
#include "ks1/build_info.h"
#include "ks1/ground/landing.h"
#include "ks1/ground/party.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/ground/state/state_loop.h"

namespace app::game {

namespace {

// The screen mode of normal play; the ground stage autosaves under it.
constexpr std::uint8_t kModeWindow = 7;

constexpr std::string_view kTitleSkipped = "STARTUP.EXE/TITLE.LY/TIT.PIC/VES.PIC: title skipped";
constexpr std::string_view kBootFailed =
    "T.DAT: not the EXEPACK program, or the party block is not 0xF86 bytes";

// The newline is appended first so that one fwrite carries the whole line and one count tells
// whether all of it went out.
void write_error_line(std::string_view text) {
    std::string line(text);
    line += '\n';
    if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size())
        engine::panic("standard error cannot be written");
    std::fflush(stderr);
}

std::unique_ptr<engine::files::GameFiles> folder_files(const fs::path& folder) {
    return std::make_unique<engine::files::FolderFiles>(folder);
}

// What a pass's game starts from: a chosen saved game, or a party block for a fresh one.
struct PartySource {
    // At most one of the two is filled: a save for chargen outcome 1, party bytes for outcomes 2
    // and 3 and for the ground road. run_loop picks restore or boot by whether this holds a value.
    std::optional<ks1::SaveState> save;
    engine::Bytes party;
};

// The character generation of a pass. The host and the clock go into the chargen context and
// come back into `s`; nothing when the player chose Return to DOS (the context with them is
// then dropped: teardown C).
std::optional<PartySource> run_chargen(LoopState& s, const Stages& st) {
    // From here to the end of the function the context owns both, and s.host and s.clock are null.
    std::unique_ptr<ks1::CgContext> cg = st.chargen_session(std::move(s.host), std::move(s.clock));
    if (!cg) main::fatal("CG.DAT: tables not found", 1);
    main::start_chargen(*cg);

    ks1::pool::PartyOutcome menu;
    std::optional<ks1::SaveState> chosen;
    for (;;) {
        menu = st.chargen_menu(*cg);
        // Outcome 1 asks for a saved game. When none comes back (list cancelled, empty or
        // unreadable) the menu runs again, so leaving the loop with outcome 1 means that `chosen`
        // is filled.
        if (menu.outcome != 1) break;
        chosen = st.choose_saved_game(*cg);
        if (chosen) break;
    }
    // Read whatever the outcome, so a missing DEFAULT.SAV ends the process even when the player
    // picked a save or built a party.
    engine::Bytes default_sav = st.read_file("DEFAULT.SAV");

    PartySource source;
    switch (menu.outcome) {
        case 0:
            chosen.reset();
            menu = {};
            default_sav = {};
            // The context goes last and takes the host and the clock with it; s.host and s.clock
            // stay null, and the caller must not use them.
            cg.reset();
            return std::nullopt;
        case 1:
            source.save = std::move(chosen);
            break;
        case 2:
            source.party = std::move(default_sav);
            break;
        case 3: {
            std::optional<engine::Bytes> block = st.build_party(*cg, menu.party);
            if (!block) main::fatal("CG: invalid initial party block", 1);
            source.party = std::move(*block);
            break;
        }
        default:
            engine::panic("chargen outcome " + std::to_string(menu.outcome));
    }
    // The context dies on return, so the host and the clock must be taken out here or the ground
    // stage would be handed null pointers.
    s.host = std::move(cg->host);
    s.clock = std::move(cg->clock);
    return source;
}

}  // namespace

// The lambdas hold a reference to `in` and read its fields when a stage is called, not when the
// table is built.
Stages real_stages(const WindowGameInput& in) {
    Stages st;
    st.title = [](ks1::TitleState& title, std::uint16_t seed, engine::Clock& clock,
                  engine::GameHost& host, const engine::pal::Dac& palette) {
        // Each title pass gets a generator of its own, so its draws depend on the seed alone and
        // not on earlier passes.
        ks1::title::TitleRandom random(seed);
        return main::run_title_screen(title, random, clock, host, palette);
    };
    st.read_file = [&in](std::string_view name) {
        return main::read_listed_file(in.listing, name);
    };
    st.read_party = [&in] { return main::read_party_file(in.party, in.listing); };
    st.chargen_session = [&in](HostBox host, ClockBox clock) {
        return ks1::cg::run_session(in.cg_dat.exe, in.font, in.cg_font, std::move(host),
                                    std::move(clock), folder_files(in.gamefiles));
    };
    st.chargen_menu = [](ks1::CgContext& cg) { return ks1::pool::generate_party(cg); };
    st.choose_saved_game = [&in](ks1::CgContext& cg) {
        return main::choose_saved_game(cg, in.saves);
    };
    st.build_party = [](ks1::CgContext& cg, const PartySlots& slots) {
        return main::new_game_party_block(cg, slots);
    };
    st.boot = [&in](engine::ByteView t_dat, engine::Bytes party, HostBox host, ClockBox clock) {
        return ks1::state::boot(t_dat, std::move(party), std::move(host), std::move(clock),
                                folder_files(in.gamefiles));
    };
    st.restore = [&in](ks1::SaveState save, HostBox host, ClockBox clock) {
        return ks1::state::from_save_image(std::move(save), std::move(host), std::move(clock),
                                           folder_files(in.gamefiles));
    };
    st.run_fresh = [](ks1::GroundGame& game) { ks1::landing::main_loop(game); };
    st.run_restored = [](ks1::GroundGame& game) { ks1::state::run_main_loop(game, false); };
    st.load_npcs = [&in] { return main::load_npcs_data(in.exe_folder); };
    st.scenario_hooks = [&in] { return scenario::runner(in.gamefiles, {}, in.request); };
    return st;
}

// Runs between boot or restore and the ground stage, so the loop's options replace whatever a
// saved game brought along. Combat is cleared first and loaded again only under party_combat: its
// presence is the switch.
void prepare_game(ks1::GroundGame& game, const LoopState& state, const Stages& stages) {
    game.save_location = ks1::SaveLocation{state.saves, std::string(ks1::kBuildId)};
    game.mouse = true;
    game.mode = kModeWindow;
    game.scenario = stages.scenario_hooks();
    game.combat.reset();
    if (state.party_combat) game.combat = stages.load_npcs();
    game.grenade_range = state.grenade_range;
    game.npc_selective_autofire = state.npc_selective_autofire;
}

void run_loop(LoopState s, const Stages& st) {
    for (;;) {
        // The title, afresh from the clock's tick.
        if (s.title) {
            // The cast keeps the low 16 bits of the tick: tick 65541 gives seed 5.
            const auto seed = static_cast<std::uint16_t>(s.clock->now());
            if (st.title(*s.title, seed, *s.clock, *s.host, s.palette)) main::end_process(1);
        } else {
            write_error_line(kTitleSkipped);
        }
        if (s.host->stop_requested()) {  // teardown A
            s.title.reset();
            s.clock.reset();
            s.host.reset();
            return;
        }

        // Boot gets a view of these bytes, not a copy, so they stay in this variable until the
        // pass is over.
        std::optional<engine::Bytes> t_dat = st.read_file("T.DAT");
        PartySource source;
        if (s.ground) {
            source.party = st.read_party();
        } else {
            std::optional<PartySource> chosen = run_chargen(s, st);
            if (!chosen) {  // teardown C, after the chargen context
                t_dat.reset();
                s.title.reset();
                return;
            }
            source = std::move(*chosen);
        }

        // Kept in a flag because `source` is emptied before the ground stage is chosen.
        const bool restored = source.save.has_value();
        std::optional<ks1::GroundGame> game;
        if (restored) {
            game = st.restore(std::move(*source.save), std::move(s.host), std::move(s.clock));
        } else {
            game = st.boot(*t_dat, std::move(source.party), std::move(s.host), std::move(s.clock));
            if (!game) main::fatal(kBootFailed, 1);
        }
        // Drops the leftovers of the save or the party block, so they are not held for the length
        // of the ground stage.
        source = {};
        prepare_game(*game, s, st);
        if (restored) {
            st.run_restored(*game);
        } else {
            st.run_fresh(*game);
        }

        // Another pass needs both an ended game and a host without a stop request. The game is
        // dropped before t_dat, so the bytes boot was given a view of outlive it.
        if (!game->game_ended || game->host->stop_requested()) {  // teardown B
            game.reset();
            t_dat.reset();
            s.title.reset();
            return;
        }
        // Changes made to these two options during play carry into the next pass; party_combat is
        // not read back. The host and the clock must leave before `game` is destroyed at the end
        // of the iteration.
        s.grenade_range = game->grenade_range;
        s.npc_selective_autofire = game->npc_selective_autofire;
        s.host = std::move(game->host);
        s.clock = std::move(game->clock);
    }
}

void run_scenario_window(scenario::PreparedScenario loaded, HostBox host, const LoopState& options,
                         const Stages& stages, const fs::path& gamefiles,
                         main::ScenarioRequest request) {
    scenario::print_report(loaded);
    std::fflush(stdout);
    ks1::GroundGame& game = *loaded.game;
    game.grenade_range = options.grenade_range;
    game.npc_selective_autofire = options.npc_selective_autofire;
    auto clock = std::make_unique<engine::RealClock>();
    // The old clock is read before it is replaced, so a scenario prepared at tick 1200 goes on
    // from 1200.
    clock->set(game.clock->now());
    game.clock = std::move(clock);
    game.host = std::move(host);
    scenario::push_initial_scene(game);
    game.mouse = true;
    game.save_location = ks1::SaveLocation{options.saves, std::string(ks1::kBuildId)};
    game.scenario = scenario::runner(gamefiles, std::move(loaded.extensions), std::move(request));
    // With party combat off, the scenario's combat state is dropped; with it on, the scenario's
    // own state is kept and the NPC data is loaded only when it has none. prepare_game, by
    // contrast, reloads it each time.
    if (!options.party_combat)
        game.combat.reset();
    else if (!game.combat)
        game.combat = stages.load_npcs();
    stages.run_restored(game);
    loaded.game.reset();  // with it the host and the clock: the window's teardown
}

void run_window_game(WindowGameInput input) {
    LoopState s;
    s.saves = input.saves;
    s.ground = input.ground;
    std::unique_ptr<window::WindowHost> set_aside;

    if (input.launched) {
        // The launch opened its own window; the setup's, if any, waits for the teardown.
        set_aside = std::move(input.window);
        ks1::GroundGame& game = **input.launched;
        // Everything wanted from the launched game must be taken before the reset below destroys
        // it. The presence of its combat state stands for the party combat option.
        s.host = std::move(game.host);
        s.clock = std::move(game.clock);
        s.party_combat = game.combat.has_value();
        s.grenade_range = game.grenade_range;
        s.npc_selective_autofire = game.npc_selective_autofire;
        input.launched.reset();
    } else {
        std::unique_ptr<window::WindowHost> window =
            input.window ? std::move(input.window) : main::open_window(input.settings);
        window::attach_gamefiles(*window, input.gamefiles);
        const Look& look = window->app.look;
        ks1::save::set_autosave_enabled(look.autosave == OnOff::On);
        s.party_combat = !look.classic_combat;
        s.grenade_range = look.grenade_range ? 1 : 0;
        s.npc_selective_autofire = look.npc_selective_autofire ? 1 : 0;
        if (auto menu = window::refresh_scenario_menu(*window, input.scenarios, input.request);
            !menu)
            main::fatal(menu.error(), 1);
        s.host = std::move(window);
    }

    // The stages refer to `input`, which therefore has to stay in place until the loop or the
    // scenario returns.
    const Stages stages = real_stages(input);
    if (input.scenario) {
        // `s` is passed for its options alone; its host leaves through the parameter before it.
        run_scenario_window(std::move(*input.scenario), std::move(s.host), s, stages,
                            input.gamefiles, input.request);
        return;
    }

    s.palette = engine::pal::default_dac();
    std::optional<engine::exepack::Unpacked> startup = main::read_startup_exe(input.listing);
    // A launched game has already supplied its clock; the other road starts a new one.
    if (!s.clock) s.clock = std::make_unique<engine::RealClock>();
    engine::textlog::set_enabled(true);
    // Without STARTUP.EXE the title stays empty, and run_loop then reports the skip and goes on to
    // the game.
    if (startup) s.title = main::load_title_assets(input.listing, startup->exe);
    startup.reset();

    run_loop(std::move(s), stages);
    // The setup's window outlives the loop, which has torn down the launch's own host by now.
    set_aside.reset();
}

}  // namespace app::game

namespace app::main {

engine::Result<launch::LaunchedWindow> launch_window(launch::WindowSettings settings,
                                                     std::shared_ptr<bool> opened) {
    auto made = window::run_gui(settings.scale, settings.square, false, settings.mouse);
    if (!made) return engine::fail(made.error());
    std::unique_ptr<window::WindowHost> host = std::move(*made);
    window::attach_gamefiles(*host, settings.gamefiles);
    if (auto menu = window::refresh_scenario_menu(*host, settings.scenarios, settings.request);
        !menu) {
        // The window is closed before the error is returned, and `opened` stays untouched.
        host.reset();
        return engine::fail(menu.error());
    }
    *opened = true;
    return launch::LaunchedWindow{std::move(host), std::make_unique<engine::RealClock>()};
}

}  // namespace app::main
