#include "app/main.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "app/platform.h"
#include "engine/core/panic.h"
#include "ks1/build_info.h"

namespace app::main {

namespace {

void write_line(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

[[noreturn]] void exit_now(int code) {
    std::fflush(stdout);
    std::_Exit(code);
}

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
    exit_now(engine::kPanicExitCode);
}

// The mode that `dispatch` would start, in the order of its steps, for the seam message.
std::string_view mode_name(const StartOptions& o) {
    if (o.play) return o.replay ? "the replay (--play --replay)" : "the route run (--play)";
    if (o.mcp) return "the MCP server (--mcp)";
    if (o.snapshot) return "the snapshot boot (--snapshot)";
    if (o.scenario_check) return "the scenario check (--scenario-check)";
    if (o.keys) return "the lockstep run (--keys)";
    if (o.viewer) return "the file viewer (--viewer)";
    if (o.script && o.ground) return "the ground script harness (--script --ground)";
    if (o.script) return "the character-generation script harness (--script)";
    if (o.scenario) return "the window game with a scenario (--scenario)";
    return "the window game";
}

}  // namespace

int c_main(int argc, char** argv) {
    install_invariant_exit();
    main(platform::arguments(argc, argv));
    return 0;
}

void install_invariant_exit() {
    std::set_terminate(on_terminate);
}

void main(std::span<const std::string> raw_args) {
    attach_console();
    if (raw_args.size() == 2 && raw_args[1] == "--build-id") {
        write_line(stdout, ks1::kBuildId);
        return;
    }
    const bool route_error = has_play_argument(raw_args);
    const engine::Result<StartOptions> options = parse_options(raw_args);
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
    if (code != 2 && platform::stdin_is_terminal()) {
        write_line(stderr, "Press Enter to close");
        // One line, an end of input or a read error all end the wait.
        for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        }
    }
    exit_now(code);
}

void argument_error(std::string_view message, bool route_error) {
    if (!route_error) fatal(message, 2);
    write_line(stderr, "bad route: " + std::string(message));
    exit_now(5);
}

void dispatch(const StartOptions& options) {
    // The modes are started here as their subsystems arrive; until then each ends at once.
    engine::fatal(1, "ks1: " + std::string(mode_name(options)) + " is not built yet");
}

}  // namespace app::main
