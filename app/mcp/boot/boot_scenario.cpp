/*
 * Keeps the scenario continuation of a booted game and its text in the shared view in step.
 * scenario_hooks_new builds a BootScenario and moves it into the game as its hooks; apply,
 * enter_space and note then work on the continuation and have encode_continuation rewrite the
 * text. game_identity reads three bytes of the running game for the view.
 */
#include "app/mcp/boot/boot_scenario.h"

#include <utility>

#include "app/mcp/boot/stage_calls.h"
#include "app/mcp/host/host_state.h"
#include "app/scenario/runner.h"
#include "ks1/machine/ds_cells.h"

namespace app::mcp::boot {

namespace {

constexpr std::uint16_t kPartySystem = 6;
constexpr std::uint16_t kPartyPlanet = 7;
constexpr std::size_t kGroundLevel = ks1::dseg::kLevel;

}  // namespace

BootScenario::BootScenario(std::filesystem::path folder, scenario::Extensions extensions,
                           SharedViewRef view)
    : gamefiles(std::move(folder)),
      continuation(std::move(extensions)),
      observed(std::move(view)) {}

bool BootScenario::apply(ks1::GroundGame& game) {
    const bool installed = install_at_world_init(*this, game);
    encode_continuation(*this);
    // Read after the install, so the view gets the bytes as the installed scenario left them. This
    // happens even when nothing was installed.
    identity = game_identity(game);
    observed->take()->identity = identity;
    return installed;
}

std::optional<std::string> BootScenario::enter_space(ks1::SpaceGame& space) {
    std::optional<std::string> failed = apply_pending_space(*this, space);
    encode_continuation(*this);
    return failed;
}

std::optional<std::uint32_t> BootScenario::note(std::string_view program) {
    const std::optional<std::uint32_t> seed = scenario::take_seed(continuation, program);
    encode_continuation(*this);
    return seed;
}

Identity game_identity(const ks1::GroundGame& game) {
    const ks1::Ds& ds = game.memory.ds;
    const auto byte = [&](std::size_t at) -> std::uint8_t { return at < ds.size() ? ds[at] : 0; };
    const auto word = [&](std::size_t at) {
        return static_cast<std::uint16_t>(byte(at) | (byte(at + 1) << 8));
    };
    const std::uint16_t offset = word(ks1::kPartyPointer);
    const std::uint16_t segment = word(ks1::kPartyPointer + 2u);
    const auto party = [&](std::uint16_t at) {
        // The cast wraps the sum within the segment: offset 0xFFFE plus 6 reads at 0x0004.
        return static_cast<std::uint8_t>(
            game.memory.read_other(segment, static_cast<std::uint16_t>(offset + at), 1));
    };
    return Identity{party(kPartySystem), party(kPartyPlanet), byte(kGroundLevel)};
}

void scenario_hooks_new(ks1::GroundGame& game, const std::filesystem::path& gamefiles,
                        scenario::Extensions continuation, SharedViewRef observed, bool exact) {
    std::optional<Identity> identity;
    if (exact) {
        identity = game_identity(game);
        observed->take()->identity = identity;
    }
    auto state = std::make_unique<BootScenario>(gamefiles, std::move(continuation), observed);
    state->identity = identity;
    // The cell is shared, not copied, so a path put into it later is seen here too. Without one in
    // the view, the hooks keep their own empty cell.
    if (auto shared = observed->take()->pending_scenario) state->pending_scenario = shared;
    encode_continuation(*state);
    game.scenario = std::move(state);
}

void encode_continuation(const BootScenario& state) {
    std::string text = encode_extensions(state.continuation);
    state.observed->take()->continuation = std::move(text);
}

}  // namespace app::mcp::boot
