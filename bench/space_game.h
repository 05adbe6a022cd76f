#pragma once

#include <memory>

#include "bench/idle_host.h"
#include "engine/io/clock.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_game.h"

namespace bench {

// A space game on a zeroed image and party block, with an idle host, a virtual clock, the
// default palette and the space screen set up: the base the space benchmarks build on.
inline ks1::SpaceGame screen_space_game() {
    ks1::SpaceGame game;
    game.image.assign(0x10000, 0);
    game.party.assign(3974, 0);
    game.host = std::make_unique<IdleHost>();
    game.clock = std::make_unique<engine::VirtualClock>();
    game.dac = ks1::state::default_space_dac();
    ks1::state::init_space_screen(game);
    return game;
}

}  // namespace bench
