/*
 * Serves the weapon and armour rows by item number and turns a hit into damage points. Both tables
 * are constant, and each lookup checks the number's range and then indexes by a fixed offset, so
 * inserting or moving a row breaks the lookups. Rating a hit takes two steps: armour_value picks
 * the armour figure that counts against the weapon, and damage_points compares that figure with
 * the penetration.
 */
#include "ks1/ground/combat/weapons.h"

#include <algorithm>

namespace ks1::fire {

namespace {

// name, magazine, item, pen, damage, autofire, blast, skill, ammo, block, max_band, class,
// recoil, pen_falloff, falloff_step, rapid, advanced, radiation
constexpr std::array<WeaponDesc, 32> kWeapons = {{
    {"explosive grenade", 1, 129, 9, 8, 0, 30, 16, 73, 0, 2, 2, 0, 0, 0, 0, 0, 0},
    {"chemical grenade", 1, 130, 13, 8, 0, 30, 16, 73, 0, 2, 2, 0, 0, 0, 0, 0, 0},
    {"radiation grenade", 1, 131, 8, 8, 0, 30, 16, 73, 0, 2, 2, 0, 0, 0, 0, 0, 1},
    {"7mm revolver", 6, 0, 1, 3, 0, 0, 28, 104, 0, 3, 0, 1, 1, 2, 1, 0, 0},
    {"9mm magnum revolver", 6, 1, 3, 3, 0, 0, 28, 104, 0, 3, 0, 1, 1, 2, 1, 0, 0},
    {"10mm snub pistol", 6, 2, 6, 4, 0, 15, 28, 104, 0, 2, 0, 0, 0, 0, 1, 0, 0},
    {"body pistol", 6, 3, 0, 3, 0, 0, 28, 104, 0, 2, 0, 1, 0, 0, 1, 0, 0},
    {"9mm auto pistol", 15, 4, 2, 3, 0, 0, 28, 120, 0, 3, 0, 1, 1, 2, 1, 0, 0},
    {"4mm gauss pistol", 15, 5, 4, 4, 0, 0, 28, 104, 0, 3, 0, 0, 1, 2, 1, 0, 0},
    {"7mm carbine", 10, 6, 2, 3, 0, 0, 50, 104, 0, 4, 1, 1, 1, 2, 1, 0, 0},
    {"9mm rifle", 20, 7, 4, 3, 0, 0, 50, 104, 0, 4, 1, 1, 1, 2, 1, 0, 0},
    {"7mm auto rifle", 20, 8, 3, 3, 2, 0, 11, 120, 0, 4, 1, 1, 1, 2, 1, 0, 0},
    {"4mm gauss rifle", 40, 9, 7, 4, 3, 0, 11, 120, 0, 5, 1, 0, 1, 4, 1, 1, 0},
    {"18mm shotgun", 10, 10, 1, 4, 0, 15, 50, 104, 0, 2, 1, 1, 1, 1, 0, 0, 0},
    {"18mm auto shotgun", 20, 11, 1, 4, 2, 15, 11, 120, 0, 2, 1, 1, 1, 1, 0, 0, 0},
    {"9mm submachinegun", 30, 12, 3, 3, 3, 0, 62, 120, 0, 3, 0, 1, 1, 1, 1, 0, 0},
    {"7mm assault rifle", 30, 13, 3, 3, 2, 0, 4, 120, 0, 4, 1, 1, 1, 2, 0, 0, 0},
    {"9mm advanced combat rifle", 20, 14, 4, 3, 2, 0, 11, 120, 0, 4, 1, 1, 1, 3, 0, 1, 0},
    {"light assault gun", 5, 15, 8, 4, 0, 15, 29, 120, 0, 4, 1, 2, 1, 3, 0, 0, 0},
    {"disposable AT GL-7", 1, 16, 36, 6, 0, 15, 22, 73, 0, 4, 3, 2, 0, 0, 0, 0, 0},
    {"4cm RAM GL-10", 3, 17, 9, 8, 0, 150, 22, 105, 0, 5, 3, 1, 0, 0, 0, 0, 0},
    {"TL9 laser pistol", 50, 18, 4, 3, 0, 0, 38, 170, 0, 4, 0, 0, 1, 2, 0, 0, 0},
    {"TL8 laser carbine", 50, 19, 7, 3, 0, 0, 38, 170, 0, 5, 1, 0, 1, 2, 0, 0, 0},
    {"TL9 laser rifle", 100, 20, 9, 3, 0, 0, 38, 170, 0, 5, 1, 0, 1, 2, 0, 0, 0},
    {"TL12 laser pistol", 120, 21, 5, 3, 0, 0, 38, 170, 0, 4, 0, 0, 1, 2, 0, 0, 0},
    {"TL12 laser carbine", 120, 22, 10, 3, 0, 0, 38, 170, 0, 5, 1, 0, 1, 2, 0, 0, 0},
    {"TL12 laser rifle", 120, 23, 18, 3, 0, 0, 38, 170, 0, 5, 1, 0, 1, 2, 0, 0, 0},
    {"neural pistol", 20, 24, 10, 255, 0, 0, 45, 171, 0, 3, 0, 0, 1, 2, 0, 0, 0},
    {"TL12 PGMP", 40, 25, 20, 12, 0, 45, 18, 172, 0, 5, 1, 2, 1, 1, 0, 0, 0},
    {"dagger", 0, 26, 2, 2, 0, 0, 15, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0},
    {"sword", 0, 27, 4, 3, 0, 0, 65, 0, 3, 0, 4, 0, 0, 0, 0, 0, 0},
    {"plastic knife", 0, 28, 2, 2, 0, 0, 15, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0},
}};

// Item 255 lies outside both ranges of weapon_for_item, so this row is reached through hands()
// alone. Its ammo value 0 makes melee armour count against it.
constexpr WeaponDesc kHands = {"hands", 0, 255, 1, 1, 0, 0, 15, 0, 1, 0, 4, 0, 0, 0, 0, 0, 0};

constexpr std::array<ArmourRow, 11> kArmour = {{
    {"jack", 29, {0, 0, 1, true}, false},
    {"mesh", 30, {2, 2, 2, true}, false},
    {"flak jacket", 31, {3, 3, 3, true}, false},
    {"cloth", 32, {5, 5, 5, true}, false},
    {"ablat", 33, {1, 6, 1, true}, true},
    {"reflec", 34, {0, 10, 0, true}, false},
    {"TL8 vacc suit", 35, {5, 5, 5, false}, false},
    {"TL9 HE vacc suit", 36, {7, 7, 7, false}, false},
    {"TL12 HE vacc suit", 37, {8, 8, 8, false}, false},
    {"combat armour", 38, {10, 10, 10, false}, false},
    {"battle dress", 39, {10, 10, 10, false}, false},
}};

// The multipliers in percent by grade, for high and for low penetration, and the zero-penetration
// points.
constexpr std::array<std::int32_t, 5> kHighPercent = {50, 100, 200, 400, 800};
// Half the high multiplier at each grade, for a shot that reaches the armour value but not twice
// that value.
constexpr std::array<std::int32_t, 5> kLowPercent = {25, 50, 100, 200, 400};
// Flat points for a shot below the armour value. The weapon's damage value plays no part, and
// grades 0 and 1 do nothing.
constexpr std::array<std::int32_t, 5> kZeroPoints = {0, 0, 1, 2, 4};

}  // namespace

std::span<const WeaponDesc, 32> weapon_table() {
    return kWeapons;
}

const WeaponDesc& hands() {
    return kHands;
}

std::optional<WeaponDesc> weapon_for_item(std::uint8_t item) {
    // The three grenade rows come first, so item 10 is row 13, the 18mm shotgun.
    if (item <= 28) return kWeapons[item + 3u];
    if (item >= 129 && item <= 131) return kWeapons[item - 129u];
    return std::nullopt;
}

std::optional<WeaponDesc> grenade_row(std::uint8_t kind) {
    // Kind 0 must be refused here, because kind - 1 would wrap to a huge index.
    if (kind >= 1 && kind <= 3) return kWeapons[kind - 1u];
    return std::nullopt;
}

std::span<const ArmourRow, 11> armour_table() {
    return kArmour;
}

const ArmourRow* armour_for_item(std::uint8_t item) {
    // The pointer leads into the constant table, so the caller must not free it. Item 33 gives
    // index 4, "ablat".
    if (item < 29 || item > 39) return nullptr;
    return &kArmour[item - 29u];
}

std::int32_t armour_value(const compendium::ArmourValues& armour, const WeaponDesc& weapon) {
    if (weapon.radiation) return 0;
    // Neural (171) and plasma (172) weapons have no armour figure of their own and are stopped by
    // the bullets value.
    const std::int32_t av = weapon.ammo == kAmmoBlade   ? armour.melee
                            : weapon.ammo == kAmmoLaser ? armour.lasers
                                                        : armour.bullets;
    return std::max(av, 0);
}

std::int32_t damage_points(std::int32_t pen, std::int32_t av, bool exposed, std::uint8_t damage,
                           std::uint8_t grade) {
    // A knock-out does its full 255 whatever the armour, penetration or grade.
    if (damage == kKnockOut) return kKnockOut;
    const std::size_t g = std::min<std::size_t>(grade, 4);
    // With both at 0 the test for twice the armour would hold, so this case is sent to the low
    // multipliers instead.
    const bool both_zero = pen == 0 && av == 0;
    const std::int64_t d = damage;
    // Penetration 9 against armour 4 passes 8, so damage 4 at grade 2 gives 4 * 200 / 100 = 8. The
    // 64-bit product keeps a large armour value from overflowing.
    if (pen >= 2 * std::int64_t{av} && !both_zero)
        return static_cast<std::int32_t>(d * kHighPercent[g] / 100);
    // The division drops fractions: damage 3 at grade 0 gives 3 * 25 / 100 = 0.
    if (pen >= av) return static_cast<std::int32_t>(d * kLowPercent[g] / 100);
    // An unexposed target is still hurt when penetration is at least a tenth of the armour: 1
    // against 10 counts, 1 against 11 does not.
    return exposed || std::int64_t{pen} * 10 >= av ? kZeroPoints[g] : 0;
}

}  // namespace ks1::fire
