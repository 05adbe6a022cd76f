#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/result.h"

namespace app::main {

// The checked command line: one field per option; an option not given leaves its field absent
// or false. Path values are the argument's text, unchanged.
struct StartOptions {
    using Path = std::optional<std::filesystem::path>;

    Path gamefiles;
    bool mcp = false;
    Path snapshot;
    bool play = false;
    Path route;
    Path replay;
    Path out;
    Path scenario;
    bool scenario_check = false;
    Path state;
    Path save;
    Path scenario_dir;
    std::optional<std::uint64_t> scale;  // 1..32
    bool square = false;
    bool mouse = false;
    bool viewer = false;
    bool ground = false;
    Path party;
    std::optional<std::uint32_t> now;
    bool faithful = false;
    Path script;
    Path dump;
    std::optional<std::uint16_t> seed;
    bool disk = false;
    Path keys;
    Path seeds;
    Path pokes;
    Path transport;
    Path speaker;
    std::optional<std::uint64_t> save_at;
    bool save_fault = false;
};

// The usage line of the unknown-argument message.
extern const std::string_view kUsage;

// The text of --help: one line an option.
extern const std::string_view kHelp;

// The names of the options the command line takes, besides --help, -h and --build-id.
std::vector<std::string_view> option_names();

// Whether some argument, the program path included, is exactly "--play", byte for byte. Such a
// command line reports its errors as route errors.
bool has_play_argument(std::span<const std::string> raw_args);

// Reads the arguments after the program path into options, checking each value where its
// option is read. The error is the whole message.
engine::Result<StartOptions> parse_options(std::span<const std::string> raw_args);

// The combination checks, in their fixed order; the first that fails gives its message.
engine::Result<void> check_options(const StartOptions& options);

}  // namespace app::main
