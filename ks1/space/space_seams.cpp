#include "ks1/space/space_seams.h"

#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"

namespace ks1::state {

void death_screen(SpaceGame& game, std::uint16_t world) {
    set_party_byte(game, 7, static_cast<std::uint8_t>(world));
    game.party_dead = true;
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
