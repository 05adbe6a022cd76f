#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "ks1/ground/rules/compendium.h"

namespace ks1 {
struct GroundGame;
}

// The rules profiles of the combatants, built from the image and the compendium. Only the part
// that the squad code reads is declared here until the rules adapters land.
namespace ks1::adapters {

// Where a profile's values come from.
namespace source {
struct Role {
    std::string id;  // the compendium role
    bool operator==(const Role&) const = default;
};
struct Member {
    bool operator==(const Member&) const = default;
};
struct Derived {
    bool operator==(const Derived&) const = default;
};
struct Invulnerable {
    bool operator==(const Invulnerable&) const = default;
};
}  // namespace source
using ProfileSource =
    std::variant<source::Role, source::Member, source::Derived, source::Invulnerable>;

// The rules profile of a combatant.
struct RulesProfile {
    ProfileSource source;
    std::int32_t hits = 0;  // hit points
};

// The rules profile of NPC n: from its compendium role when one matches, else derived from its
// 1990 record.
RulesProfile npc_profile(const GroundGame& game, std::uint8_t n,
                         const compendium::Compendium& compendium);

}  // namespace ks1::adapters
