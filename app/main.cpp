/*
 * Carries the process from its entry to one running mode. c_main installs the terminate handler
 * and hands the arguments to main, which answers --build-id and --help itself and otherwise passes
 * parsed and checked options to dispatch. dispatch tries the modes in a fixed order, later steps
 * using the folders, listing and images that earlier ones produced, and falls through to the
 * window game. Failures end the process on the spot through fatal, argument_error or end_process,
 * so the code after such a call runs only on success.
 */
#include "app/main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "app/game_road/window_game.h"
#include "app/mcp/executor.h"
#include "app/mcp/serve.h"
#include "app/scenario/load.h"
#include "app/start/gamefiles_listing.h"
#include "app/start/mode_entries.h"
#include "app/start/platform.h"
#include "app/start/startup.h"
#include "app/viewer/viewer.h"
#include "engine/core/panic.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "ks1/build_info.h"
#include "ks1/ground/landing.h"
#include "ks1/ground/saving/capture.h"
#include "ks1/save/file.h"
#include "ks1/starport/door.h"

namespace app::main {

namespace {

// The length comes from the view, so the text needs no terminating null.
void write_line(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

// Inside a terminate handler current_exception still gives the exception that escaped, and
// rethrowing it within a try is how its type is found. The Panic clause comes first, so a panic's
// own words follow "panic: " directly, while a std::runtime_error("x") gives "panic: uncaught
// exception: x".
[[noreturn]] void on_terminate() {
    std::string line = "panic: ";
    if (std::exception_ptr escaped = std::current_exception()) {
        try {
            std::rethrow_exception(escaped);
        } catch (const engine::Panic& p) {
            line += p.what();
        } catch (const std::exception& e) {
            line += "uncaught exception: ";
            line += e.what();
        } catch (...) {
            line += "uncaught exception";
        }
    } else {
        line += "terminate called without an exception";
    }
    write_line(stderr, line);
    // A terminate handler must not return, so the process ends here.
    end_process(engine::kPanicExitCode);
}

}  // namespace

// The handler goes in first, so that an exception escaping from reading the arguments is already
// reported. The last line is reached only when a mode returns from main.
int c_main(int argc, char** argv) {
    install_invariant_exit();
    main(platform::arguments(argc, argv));
    end_process(0);
}

void install_invariant_exit() {
    std::set_terminate(on_terminate);
}

void main(std::span<const std::string> raw_args) {
    // Comes before the first output, so that the answers below already go to the bound streams.
    attach_console();
    // The starport stands above the ground, which enters it through the door installed here.
    ks1::starport::install_door();
    // Element 0 is the program path, so a size of 2 means exactly one argument. With anything
    // beside it the switch goes on to parse_options.
    if (raw_args.size() == 2 && raw_args[1] == "--build-id") {
        write_line(stdout, ks1::kBuildId);
        return;
    }
    if (raw_args.size() == 2 && (raw_args[1] == "--help" || raw_args[1] == "-h")) {
        if (std::fwrite(kHelp.data(), 1, kHelp.size(), stdout) != kHelp.size())
            engine::panic("standard output cannot be written");
        return;
    }
    // Looked up in the raw arguments, because a failed parse leaves no options to ask.
    const bool route_error = has_play_argument(raw_args);
    const engine::Result<StartOptions> options = parse_options(raw_args);
    // argument_error does not return, so `options` holds a value from here on.
    if (!options) argument_error(options.error(), route_error);
    if (auto checked = check_options(*options); !checked) {
        argument_error(checked.error(), route_error);
    }
    dispatch(*options);
}

void attach_console() {
    platform::attach_parent_console();
}

void fatal(std::string_view message, int code) {
    write_line(stderr, message);
    // Code 2 ends at once even at a terminal, and redirected input is never waited on. The loop
    // keeps each character in an int, so that EOF stays distinct from every real character.
    if (code != 2 && platform::stdin_is_terminal()) {
        write_line(stderr, "Press Enter to close");
        // One line, an end of input or a read error all end the wait.
        for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        }
    }
    end_process(code);
}

// A route error goes round fatal, so it has no wait for Enter and its line starts with "bad route:
// ".
void argument_error(std::string_view message, bool route_error) {
    if (!route_error) fatal(message, 2);
    write_line(stderr, "bad route: " + std::string(message));
    end_process(5);
}

void end_process(int code) {
    engine::end_process_now(code);
}

namespace {

namespace fs = std::filesystem;

void print_line(const std::string& text) {
    write_line(stdout, text);
}

// The ground script harness from a loaded script on.
[[noreturn]] void run_ground_harness(const StartOptions& o, const harness::Script& script,
                                     const GameFileListing& listing, const fs::path& gamefiles) {
    const engine::Bytes t_dat = read_listed_file(listing, "T.DAT");
    const engine::Bytes party = read_party_file(o.party, listing);
    // o.dump must hold a value here, as in the other harness below.
    auto game = harness::run_ground(t_dat, party, script, *o.dump, o.seed, gamefiles);
    if (!game) fatal(game.error(), 1);
    // Clock and mouse are set between building the game and entering its loop, so the loop runs
    // with them from its first step.
    if (o.now) (*game)->clock = std::make_unique<engine::VirtualClock>(*o.now);
    if (o.mouse) (*game)->mouse = true;
    ks1::landing::main_loop(**game);
    end_process(0);
}

// Writes an output file of the scenario check, creating its folder first; failures end with
// code 2 naming the path.
void write_output(const fs::path& path, engine::ByteView bytes) {
    // A bare name such as "state.json" has an empty parent and needs no folder. A folder that
    // already exists is no error for create_directories.
    if (const fs::path parent = path.parent_path(); !parent.empty()) {
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) fatal(parent.string() + ": " + ec.message(), 2);
    }
    if (auto written = engine::files::write_path(path, bytes); !written) {
        fatal(path.string() + ": " + written.error().to_text(), 2);
    }
}

}  // namespace

void scenario_check(const StartOptions& o, const ScenarioCheckSource& source) {
    source.print_report();
    // Flushed before the files are written, so that the report stands ahead of any failure message
    // on standard error.
    std::fflush(stdout);
    if (o.state) {
        std::string text;
        // The try covers both the read-back and dump, which in nlohmann::json throws on a string
        // that is not valid UTF-8. The failure then ends with code 2 instead of reaching the
        // terminate handler.
        try {
            text = source.readback().dump();
        } catch (const nlohmann::json::exception& e) {
            fatal(e.what(), 2);
        }
        text += '\n';
        // The view borrows the storage of `text`, so the newline is added before it is made and
        // `text` must stay unchanged until the write is done.
        const auto bytes = std::as_bytes(std::span(text));
        const engine::ByteView view(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                    bytes.size());
        write_output(*o.state, view);
    }
    if (o.save) {
        const engine::Bytes bytes = source.save_bytes();
        write_output(*o.save, bytes);
        print_line("scenario saved: " + o.save->string() + " (" + std::to_string(bytes.size()) +
                   " bytes, save format " + std::to_string(ks1::save::kFormatVersion) + ")");
    }
}

// The first mode that matches takes over, so the order of the steps is their precedence: were
// o.play and o.mcp both set, the route run would win.
void dispatch(const StartOptions& o) {
    // 1. The executable folder and the game-file folder.
    const fs::path exe = exe_folder();
    fs::path gamefiles = resolve_gamefiles(o, exe);
    const Folders folders = derived_folders(o, exe);

    // 2. A route run or a replay.
    if (o.play) {
        if (!o.route && !o.replay) engine::panic("validated --play input");
        const fs::path out = o.out.value_or(playrun_folder());
        // A route wins over a replay; the second argument is true only when the input is a replay.
        end_process(executor::play_command(o.route ? *o.route : *o.replay, !o.route && o.replay,
                                           out, gamefiles, exe));
    }

    // 3. The MCP server.
    if (o.mcp) {
        if (auto served = mcp::serve_stdio(gamefiles, exe); !served) fatal(served.error(), 2);
        return;
    }

    // 4 to 6. The local-time offset, the start settings, the drawn-pointer flag and the
    // scenario request.
    const ProcessSettings process = fix_process_settings(o);
    const StartSettings& settings = process.settings;

    // 7. A snapshot boot.
    std::optional<launch::LaunchedGame> launched;
    if (o.snapshot) {
        // Holds the folder as resolved above, before the game-file check may choose another. The
        // factory keeps its own copy of these settings.
        launch::WindowSettings window{gamefiles,      folders.scenarios, process.request,
                                      settings.scale, settings.square,   settings.mouse};
        auto factory = [window](std::shared_ptr<bool> opened) {
            return launch_window(window, std::move(opened));
        };
        auto booted =
            launch::snapshot_command(*o.snapshot, gamefiles, exe, process.request, factory);
        // Two layers: an error ends the process, an empty optional means the command is finished
        // and no game follows, and a launched game is kept for the window game at the end.
        if (!booted) fatal(booted.error(), 2);
        if (!*booted) return;
        launched = std::move(**booted);
    }

    // 8. The game-file check and the listing.
    CheckedFolder checked = check_gamefiles(gamefiles, o, settings, exe);
    // The check may settle on a different folder, so everything after it reads from this one. Its
    // window is kept until the last step takes it.
    gamefiles = checked.folder;
    GameFileListing listing = list_gamefiles(gamefiles);

    // 9 and 10. A scenario, and its check.
    std::optional<scenario::PreparedScenario> loaded;
    if (o.scenario) {
        auto scenario = scenario::load(*o.scenario, gamefiles);
        if (!scenario) fatal(scenario.error(), 2);
        loaded = std::move(*scenario);
    }
    if (o.scenario_check) {
        // A check needs a scenario, since only the branch above fills `loaded`.
        const scenario::PreparedScenario& s = *loaded;
        // The callbacks refer to `s` by reference, which holds because scenario_check calls them
        // before it returns.
        scenario_check(
            o, {
                   [&] { scenario::print_report(s); },
                   [&] { return scenario::capture_state(s); },
                   [&] { return ks1::save::encode(ks1::save::capture(*s.game, 0, ks1::kBuildId)); },
               });
        return;
    }

    // 11. The lockstep run.
    if (o.keys && o.seeds && o.state) {
        // Runs only with keys, seeds and a state path together; with one missing, control goes on
        // to the later steps.
        auto run = lockstep::run(gamefiles, *o.keys, *o.seeds, o.pokes, *o.state, o.transport,
                                 o.speaker, o.save_at, o.save_fault);
        if (!run) fatal(run.error(), 3);
        return;
    }

    // 12 and 13. The CG.DAT image and the file viewer.
    std::optional<engine::exepack::Unpacked> cg_dat = unpack_cg_dat(listing);
    if (o.viewer) {
        viewer::run({gamefiles, listing, std::move(cg_dat), settings});
        return;
    }

    // 14. From here on CG.DAT and the two fonts are required.
    if (!cg_dat) fatal("CG.DAT: not an EXEPACK executable", 1);
    engine::ly::Drawings font = read_listed_font(listing, "FONT.LY");
    engine::ly::Drawings cg_font = read_listed_font(listing, "CG.LY");

    // 15. The script harnesses.
    if (o.script && o.ground) {
        auto script = harness::load_ground_script(*o.script);
        if (!script) fatal(script.error(), 2);
        // Does not return, so a ground script never reaches the branch below.
        run_ground_harness(o, *script, listing, gamefiles);
    }
    if (o.script) {
        auto script = harness::load_cg_script(*o.script);
        if (!script) fatal(script.error(), 2);
        auto run =
            harness::run_cg(*cg_dat, font, cg_font, *script, *o.dump, o.seed, o.disk, gamefiles);
        if (!run) fatal(run.error(), 1);
        end_process(0);
    }

    // 16. The window game.
    game::run_window_game({exe, gamefiles, folders.scenarios, folders.saves, o.ground, o.party,
                           std::move(listing), std::move(*cg_dat), std::move(font),
                           std::move(cg_font), settings, process.request, std::move(loaded),
                           std::move(launched), std::move(checked.window)});
}

}  // namespace app::main
