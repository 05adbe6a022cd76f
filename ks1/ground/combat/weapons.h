#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ks1/stage_state/compendium.h"

// The party combat's built-in weapon descriptors and armour rows, and the damage-points rule
// that compares a shot's penetration with the target's armour.
namespace ks1::fire {

// Weapon classes.
inline constexpr std::uint8_t kHandgun = 0;
inline constexpr std::uint8_t kLongGun = 1;
inline constexpr std::uint8_t kGrenade = 2;
inline constexpr std::uint8_t kLauncher = 3;
inline constexpr std::uint8_t kBlade = 4;

// Ammunition kinds that pick the armour value.
inline constexpr std::uint8_t kAmmoBlade = 0;
inline constexpr std::uint8_t kAmmoLaser = 170;

// The damage value of a knock-out weapon, and the points it does.
inline constexpr std::uint8_t kKnockOut = 255;

// One weapon as the party combat rates it.
struct WeaponDesc {
    std::string_view name;       // as the log lines quote it
    std::uint16_t magazine = 0;  // rounds per magazine; 0 for blades
    std::uint8_t item = 0;       // item-type number
    std::uint8_t pen = 0;        // penetration
    std::uint8_t damage = 0;     // 255: knock-out
    std::uint8_t autofire = 0;   // 0 no bursts, else the burst class
    std::uint8_t blast = 0;      // 23 or more: an area weapon
    std::uint8_t skill = 0;      // the skill number used with it
    std::uint8_t ammo =
        0;  // 0 blades, 73 grenades, 104/105/120 bullets, 170 laser, 171 neural, 172 plasma
    std::uint8_t block = 0;         // blades: taken off an attacker's modifier in melee
    std::uint8_t max_band = 0;      // the farthest range band it fires at
    std::uint8_t weapon_class = 0;  // kHandgun .. kBlade
    std::uint8_t recoil = 0;        // 2: high recoil, no shot after moving
    std::uint8_t pen_falloff = 0;   // 1: penetration falls off with range
    std::uint8_t falloff_step = 0;  // range bands per halving of penetration
    std::uint8_t rapid = 0;         // 1: rapid fire allowed
    std::uint8_t advanced = 0;      // 1: the advanced difficulty row
    std::uint8_t radiation = 0;     // 1: armour does not count against it

    bool operator==(const WeaponDesc&) const = default;
};

// The 32 rows: 0..2 the explosive, chemical and radiation grenades (items 129..131), 3..31 the
// weapons of items 0..28.
std::span<const WeaponDesc, 32> weapon_table();
// The descriptor of an NPC that holds no usable weapon.
const WeaponDesc& hands();
// The row of an item number: 0..28 a weapon, 129..131 a grenade; none for any other number.
std::optional<WeaponDesc> weapon_for_item(std::uint8_t item);
// The grenade row of a walker's readied kind 1..3; none for any other kind.
std::optional<WeaponDesc> grenade_row(std::uint8_t kind);

// One armour kind.
struct ArmourRow {
    std::string_view name;
    std::uint8_t item = 0;  // item-type number
    compendium::ArmourValues values;
    bool ablative = false;
};

// The eleven rows, items 29 ("jack") to 39 ("battle dress").
std::span<const ArmourRow, 11> armour_table();
// The row of an item number 29..39, or none.
const ArmourRow* armour_for_item(std::uint8_t item);

// The armour value against the weapon: 0 against radiation, else melee for blades, lasers for
// lasers, bullets for everything else; never below 0.
std::int32_t armour_value(const compendium::ArmourValues& armour, const WeaponDesc& weapon);

// The damage points of a hit of grade 0..4 with weapon damage value `damage`.
std::int32_t damage_points(std::int32_t pen, std::int32_t av, bool exposed, std::uint8_t damage,
                           std::uint8_t grade);

}  // namespace ks1::fire
