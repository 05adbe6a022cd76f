#pragma once

#include <memory>

#include "ks1/ui/scene.h"

namespace ks1 {
struct GroundGame;
}

// The scene of a ground game, read from its image and its party-combat state.
namespace ks1::scene {

// The ground scene of the game with the given kind. A previous map equal to the game's is shared
// instead of copied. Reads the image only.
Scene build_scene(const GroundGame& game, ScreenKind kind,
                  std::shared_ptr<const SceneMap> previous = nullptr);
// The party-combat part of a ground scene; empty without a party-combat state.
CombatLayer add_combat_layer(const GroundGame& game);

}  // namespace ks1::scene
