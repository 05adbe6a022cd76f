#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ks1/ground/combat/weapons.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"
#include "ks1/stage_state/compendium.h"

// The rules profiles of the party combat's units, built from the image (a member's character
// record, an NPC's 1990 record) and the compendium; the weapon a unit fights with and the skill
// modifier it gives. Pure reads: nothing here writes to the image.
namespace ks1::adapters {

// Where a profile came from.
namespace source {
struct Role {
    std::string id;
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

// The skill part of a profile, by its source.
namespace skills {
// A role's skills and, for animals, its natural weapon.
struct Role {
    std::map<std::string, std::int32_t> levels;
    std::optional<compendium::NaturalWeapon> natural_weapon;
    bool operator==(const Role&) const = default;
};
// A member's skills are read live from its character record.
struct Member {
    std::uint8_t member = 0;
    bool operator==(const Member&) const = default;
};
// Derived and invulnerable profiles: one level for every skill.
struct Level {
    std::int32_t level = 0;
    bool operator==(const Level&) const = default;
};
}  // namespace skills
using SkillPart = std::variant<skills::Role, skills::Member, skills::Level>;

// One unit as fire, NPC turns and the round code reason about it.
struct RulesProfile {
    std::string label;
    ProfileSource source;
    SkillPart skills;
    compendium::ArmourValues armour;
    std::int32_t str = 0;
    std::int32_t dex = 0;
    std::int32_t tactics = 0;
    std::int32_t leader = 0;
    std::int32_t recon = 0;
    std::int32_t hits = 0;

    bool operator==(const RulesProfile&) const = default;
};

// NPC n (its 1990 record at DS 0x63F4 + 46n): invulnerable for hits 255, else from its
// compendium role, else derived from the record.
RulesProfile npc_profile(const GroundGame& game, std::uint8_t n,
                         const compendium::Compendium& compendium);
// The hits of npc_profile's profile, or none for an invulnerable NPC: without the profile's
// label and skills, for a caller that wants the hits alone.
std::optional<std::int32_t> npc_hits(const GroundGame& game, std::uint8_t n,
                                     const compendium::Compendium& compendium);
// The profile of a role; `armour` (an NPC record's armour value) stands in for the role's own
// armour when it keeps its record's or has none.
RulesProfile profile_from_entry(const compendium::RoleEntry& entry, std::uint8_t armour);
// Party member n (0..4); `ablation` is the laser damage its ablative armour has taken.
RulesProfile member_profile(const GroundGame& game, std::uint8_t n, std::uint8_t ablation);

// The weapon of NPC n's record, or none.
std::optional<fire::WeaponDesc> npc_weapon(const GroundGame& game, std::uint8_t n);
// Member n's readied grenade or the weapon in its hand, or none.
std::optional<fire::WeaponDesc> member_weapon(const GroundGame& game, std::uint8_t n);

// The skill level a weapon gives the unit and whether the unit is unskilled with it.
std::pair<std::int32_t, bool> weapon_modifier(const RulesProfile& profile, const GroundGame& game,
                                              const compendium::Compendium& compendium,
                                              const fire::WeaponDesc& weapon);

// The item number of an item record, or none for a null pointer or one outside the item table's
// segment.
std::optional<std::uint16_t> item_index(const GroundGame& game, state::FarPtr record);

}  // namespace ks1::adapters
