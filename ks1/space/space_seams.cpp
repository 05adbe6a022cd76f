#include "ks1/space/space_seams.h"

#include <fmt/format.h>

#include "engine/core/fnv.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"

namespace ks1::state {

std::uint16_t redraw_tactical(SpaceGame&, std::uint16_t) {
    return 0;
}

std::uint16_t redraw_active_station(SpaceGame&) {
    return 0;
}

scene::Scene space_host_scene(const SpaceGame& game) {
    scene::Scene scene = scene::new_scene(scene::ScreenKind::Space);
    scene.party = game.party;
    scene.ticks = game.last_clock;
    const bool stations = space_peek_word(game, 0x0395) != 0;
    scene.spare_flag = stations ? 1 : 0;
    scene.spare = stations ? space_peek_word(game, 0x0399) : std::uint16_t{0};
    return scene;
}

}  // namespace ks1::state

namespace ks1::play {

std::string space_state_hash(const SpaceGame& game) {
    const std::uint64_t hash = engine::fnv::update(engine::fnv::hash(game.image), game.party);
    return fmt::format("{:016x}", hash);
}

std::vector<std::string>& space_prompts_raised() {
    thread_local std::vector<std::string> raised;
    return raised;
}

void submit_space_prompt(SpaceGame&, const engine::play::Decision& decision) {
    space_prompts_raised().push_back(decision.context.routine);
}

void quit_flight_prompt(SpaceGame&) {
    space_prompts_raised().emplace_back("4ED0");
}

}  // namespace ks1::play
