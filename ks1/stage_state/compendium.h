#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace ks1::compendium {

// The morale level of a role (ordinal 0 to 3).
enum class Morale : std::uint8_t { VeryLow, Low, Average, High };

// An armour's protection against each attack kind; exposed armour counts half under cover.
struct ArmourValues {
    std::int32_t bullets = 0;
    std::int32_t lasers = 0;
    std::int32_t melee = 0;
    bool exposed = false;

    bool operator==(const ArmourValues&) const = default;
};

// An animal's natural weapon.
struct NaturalWeapon {
    std::int32_t bonus = 0;
    std::int32_t hits = 0;

    bool operator==(const NaturalWeapon&) const = default;
};

// One role of the rules tables.
struct RoleEntry {
    std::string id;
    std::string label;
    std::string source;  // provenance note, for display only
    bool animal = false;
    std::array<std::int32_t, 6> upp{};  // Str, Dex, End, Int, Edu, Soc
    std::array<std::int32_t, 2> hits{};
    std::map<std::string, std::int32_t> skills;  // canonical skill name to level
    std::int32_t tactics = 0;
    std::int32_t leader = 0;
    std::int32_t recon = 0;
    std::optional<ArmourValues> armour;
    std::optional<std::uint8_t> weapon;  // item number of the weapon carried
    bool from_record = false;            // keeps the armour value of its 1990 record
    std::optional<NaturalWeapon> natural_weapon;
    Morale morale = Morale::Average;

    bool operator==(const RoleEntry&) const = default;
};

// One specific NPC record: ordered by world, then area, then record.
struct RecordKey {
    std::uint8_t world = 0;
    std::uint8_t area = 0;
    std::uint8_t record = 0;

    auto operator<=>(const RecordKey&) const = default;
};

// The rules tables that give the NPCs of a fight their profiles.
struct Compendium {
    std::string version;
    std::map<std::uint8_t, std::string> weapon_skill;  // weapon skill code to skill name
    std::map<std::string, RoleEntry> roles;
    std::map<std::uint8_t, std::string> picture;  // NPC picture number to role id
    std::map<RecordKey, std::string> records;     // one NPC record to role id

    bool operator==(const Compendium&) const = default;
};

}  // namespace ks1::compendium
