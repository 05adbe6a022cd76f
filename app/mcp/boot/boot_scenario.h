#pragma once

// The scenario state of every game booted for a play session. It keeps the scenario
// continuation and writes it into the shared view after each change, so that the saves the
// host keeps carry it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/mcp/host/shared_view.h"
#include "app/scenario/records.h"
#include "ks1/ground/scenario_hooks.h"
#include "ks1/ground/state/state.h"

namespace app::mcp::boot {

class BootScenario final : public ks1::ScenarioHooks {
public:
    BootScenario(std::filesystem::path gamefiles, scenario::Extensions continuation,
                 SharedViewRef observed);

    // Installs the scenario waiting in the pending cell, writes the continuation again and
    // records the game's identity in the view.
    bool apply(ks1::GroundGame& game) override;
    bool pending() override { return false; }
    std::optional<std::string> probe() override { return std::nullopt; }
    // Puts the continuation's pending space part into the space state.
    std::optional<std::string> enter_space(ks1::SpaceGame& space) override;
    // Takes the seed kept for `program` out of the continuation.
    std::optional<std::uint32_t> note(std::string_view program) override;

    std::filesystem::path gamefiles;
    scenario::Extensions continuation;
    // A scenario path waiting for the next world initialisation; empty when none waits.
    std::shared_ptr<std::string> pending_scenario = std::make_shared<std::string>();
    std::optional<Identity> identity;  // recorded at an exact resume and at each install
    SharedViewRef observed;
};

// Party-block bytes 6 and 7 (through the far pointer at 0x6D65) and data-segment byte 232 of
// the running game; what lies outside the image reads as 0.
Identity game_identity(const ks1::GroundGame& game);

// Builds the game's BootScenario (sharing the view's pending cell when it has one), records
// the identity when `exact`, writes the continuation and installs the hooks in the game.
void scenario_hooks_new(ks1::GroundGame& game, const std::filesystem::path& gamefiles,
                        scenario::Extensions continuation, SharedViewRef observed, bool exact);

// The continuation as compact JSON into the view's continuation text.
void encode_continuation(const BootScenario& state);

}  // namespace app::mcp::boot
