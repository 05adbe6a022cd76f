// Until the combat state's own body lands: the NPC's entry of `pools` when it has one, else none
// (no entry is made from the profile and no derived-profile warning is printed).
#include "ks1/ground/combat/squad.h"
#include "ks1/ground/state/state.h"

namespace ks1::squad {

std::optional<std::int32_t> npc_profile_or_warn(GroundGame& game, std::uint8_t n) {
    if (!game.combat) return std::nullopt;
    const auto it = game.combat->pools.find(n);
    if (it == game.combat->pools.end()) return std::nullopt;
    return it->second;
}

}  // namespace ks1::squad
