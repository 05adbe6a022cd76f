#pragma once

// The scenario hooks of a running game: the installation of a scenario file that waits in a
// request cell, the encounter definitions that follow the party from place to place, the seeds
// of the other programs and the space part applied once at the first entry into space.

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/scenario/records.h"
#include "app/start/startup.h"
#include "ks1/ground/scenario_hooks.h"
#include "ks1/ground/state/state.h"
#include "ks1/space/space_game.h"

namespace app::scenario {

// World (party block byte 6), area (byte 7) and level (data-segment byte 232) of a game.
using Place = std::array<std::uint8_t, 3>;
Place place_of(const ks1::GroundGame& game);

// What the installation reads and changes of a hooks object.
struct InstallState {
    const std::filesystem::path& gamefiles;
    Extensions& extensions;
    std::optional<std::string>& probe;
    std::optional<Place>& place;  // the place whose encounter definitions were installed last
    bool carry_clock = false;     // the live clock goes on, set to the prepared game's tick
    // Where the installed scenario's report goes: standard output, but standard error where
    // standard output carries a protocol (an MCP session).
    std::FILE* report_to = stdout;
};

// Installs the scenario at `path`, when one is given, in place of the live game (a failure keeps
// the game and becomes the probe), then follows the place: a new place gets the data file's
// encounter definitions for it. True when a scenario was installed.
bool install_at_world_init(InstallState state, std::optional<std::filesystem::path> path,
                           ks1::GroundGame& game);

// Takes the pending space part out of the continuation and applies it; "scenario launch: " and
// the message when that fails.
std::optional<std::string> enter_pending_space(Extensions& extensions, ks1::SpaceGame& space);

// Takes the seed kept for `program` out of the continuation.
std::optional<std::uint32_t> take_seed(Extensions& extensions, std::string_view program);

// The hooks of a command-line window game; its request cell is the one the testing-scenarios
// menu fills.
class ScenarioRunner final : public ks1::ScenarioHooks {
public:
    ScenarioRunner(std::filesystem::path gamefiles, Extensions extensions,
                   main::ScenarioRequest request);

    bool apply(ks1::GroundGame& game) override;
    bool pending() override;
    std::optional<std::string> probe() override { return probe_; }
    std::optional<std::string> enter_space(ks1::SpaceGame& space) override;
    std::optional<std::uint32_t> note(std::string_view program) override;

    const Extensions& extensions() const { return extensions_; }

private:
    std::filesystem::path gamefiles_;
    Extensions extensions_;
    std::optional<std::string> probe_;
    main::ScenarioRequest request_;
    std::optional<Place> place_;
    bool carry_clock_ = true;
};

std::unique_ptr<ks1::ScenarioHooks> runner(const std::filesystem::path& gamefiles,
                                           Extensions extensions, main::ScenarioRequest request);

}  // namespace app::scenario
