#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ks1/ground/combat/weapons.h"
#include "ks1/ground/state/state.h"
#include "ks1/stage_state/fire.h"
#include "ks1/stage_state/round.h"

// Gun fire of the party combat and what every attack shares: the two-dice attack roll
// with its grade, the shot along the line of fire and the roll for a further unit struck.
namespace ks1::fire {

// The hit grades of a hit's margin: graze, hit, x2, x4, x8; kMiss for a miss.
inline constexpr std::uint8_t kMiss = 5;

// The order flags of an attack.
inline constexpr std::uint32_t kPinpointShot = 0x00001;
inline constexpr std::uint32_t kRapidFire = 0x00100;
inline constexpr std::uint32_t kBurst = 0x10000;
inline constexpr std::uint32_t kDisarm = 0x1000000;

// One two-dice attack roll.
struct AttackRoll {
    std::int32_t d1 = 0;
    std::int32_t d2 = 0;
    std::int32_t natural = 0;  // d1 + d2
    std::int32_t total = 0;    // natural + dm
    std::int32_t margin = 0;   // total - target
    std::uint8_t grade = kMiss;
    bool hit = false;
    bool fumble = false;  // a natural 2
    bool wide = false;    // a miss by 2 or more: may strike any unit on the line

    bool operator==(const AttackRoll&) const = default;
};

// Rolls two dice (the first drawn first) against the task.
AttackRoll attack_roll(GroundGame& game, const Task& task);
// The roll's result from its dice; no draw.
AttackRoll grade_roll(std::int32_t d1, std::int32_t d2, const Task& task);
// "hit by <margin> (<grade>)", "fumble" or "miss".
std::string grade_text(const AttackRoll& roll);
// "2D <d1>+<d2> <dm> = <total> vs <target> <grade text>", the modifier with its sign.
std::string roll_text(const AttackRoll& roll, const Task& task);

// What strikes a unit: the weapon, the task of its rolls, the penetration and a pinpoint shot.
struct Strike {
    WeaponDesc weapon;
    Task task;
    std::int32_t pen = 0;
    bool pinpoint = false;
};

// The result of a shot along the line of fire.
struct ShotLine {
    std::vector<round::Unit> examined;  // the target and every unit rolled for
    std::optional<round::Unit> struck;
    round::Cell end;  // the struck unit's cell, else the target's
};

// Walks the line of fire from the shooter's cell to the target's and applies the shot: the
// target takes the roll's hit, other units on the line get their own rolls (units sharing the
// target's cell are passed over); a wide miss may strike any side.
ShotLine shot_along_line(GroundGame& game, round::Unit shooter, round::Unit target,
                         round::Cell from, round::Cell to, const Strike& strike,
                         const AttackRoll& roll, std::int32_t av, bool exposed);

// A roll of its own for a further unit struck by the same shot, logged under `label`, with its
// damage on a hit.
AttackRoll extra_hit(GroundGame& game, round::Unit unit, const Strike& strike,
                     std::string_view label);

// The attack order of the acting member on NPC n: a rapid-fire pick, or the branch of the
// weapon's class (throw, launch, melee, shot), then the round's step after an attack.
void attack(GroundGame& game, std::uint8_t npc, std::uint32_t flags);
// Ranged fire of the acting member at NPC n: a single shot, a burst or the start of rapid fire.
void shoot(GroundGame& game, std::uint8_t npc, std::uint32_t flags);

// The helpers the attack routines share.
round::Unit npc_unit(std::uint8_t n);
round::Unit member_unit(std::uint8_t m);
round::Side side_of(round::Unit unit);
// The unit is still standing: a present member, an NPC on the level with a position.
bool standing(const GroundGame& game, round::Unit unit);
// The unit is of the other side than the shooter: a present member for an NPC shooter, a
// hostile NPC for a party shooter.
bool other_side(const GroundGame& game, round::Unit shooter, round::Unit unit);
// The unit's cell.
round::Cell unit_cell(const GroundGame& game, round::Unit unit);
// Raises member m's use counters of the skill and of Jack-of-all-Trades by 1.
void use_skill(GroundGame& game, std::uint8_t m, std::uint8_t skill);
// The penetration of a weapon at a range band, after its falloff.
std::int32_t band_pen(const WeaponDesc& weapon, std::uint8_t band);
// The marker without a number at a cell.
void show_miss(GroundGame& game, round::Cell cell);
// Some unit of the list is still standing.
bool any_standing(const GroundGame& game, std::span<const round::Unit> units);
bool contains(std::span<const round::Unit> units, round::Unit unit);
// The ammunition byte of the item in member m's hand (0 for none): bit 3 spends rounds, 170
// and 171 are the quiet laser and neural weapons.
std::uint8_t hand_ammo(const GroundGame& game, std::uint8_t m);
bool quiet_ammo(std::uint8_t ammo);
// The running encounter's round, 0 outside a fight.
std::uint16_t current_round(const GroundGame& game);
// Member m's shot animation from its cell to the target cell, of the attack kind.
void animate(GroundGame& game, std::uint8_t m, std::uint8_t kind, round::Cell from, round::Cell to);

}  // namespace ks1::fire
