/*
 * Turns raw bytes of the game image into rules profiles, hits and weapons for NPCs and party
 * members. An NPC is judged from its fixed-size record: the invulnerable value is tested first,
 * then the compendium is asked for a role, and figures derived from the record are the last
 * resort. A member's abilities and skills come from the party block, its armour and weapon from
 * its item cells. The skill part stored in a profile decides how weapon_modifier later finds a
 * level: a member's is read from the game again at that point, while the other kinds carry their
 * levels in the profile.
 */
#include "ks1/ground/rules/adapters.h"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "ks1/ground/combat/combat_queries.h"
#include "ks1/ground/rules/compendium_load.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/ds_cells.h"

namespace ks1::adapters {

namespace {

constexpr std::uint16_t kNpcBytes = 46;
constexpr std::uint16_t kNpcPicture = 9;
constexpr std::uint16_t kNpcHits = 10;
constexpr std::uint16_t kNpcArmour = 11;  // the record's `rank` byte
constexpr std::uint16_t kNpcWeapon = 31;
constexpr std::uint8_t kInvulnerable = 255;

constexpr std::uint16_t kWalkerBytes = 86;
constexpr std::uint16_t kWalkerHand = 2;
constexpr std::uint16_t kWalkerBuiltin = 3;

// Party-block places: the current world and area, member n's 256-byte record.
constexpr std::uint16_t kSystem = 6;
constexpr std::uint16_t kPlanet = 7;
constexpr std::uint16_t kMembers = 0x102;
// Character-record fields.
constexpr std::uint16_t kStr = 20;
constexpr std::uint16_t kDex = 21;
constexpr std::uint16_t kHits = 37;
constexpr std::uint16_t kSkills = 41;  // + skill number
// These three are skill bytes in the same run that weapon_modifier indexes by weapon skill; they
// work out to offsets 80, 89 and 107 of the character record.
constexpr std::uint16_t kLeader = kSkills + 39;
constexpr std::uint16_t kRecon = kSkills + 48;
constexpr std::uint16_t kTactics = kSkills + 66;

// Item cells: the worn armour and the layer under it, the two hands.
constexpr std::uint16_t kArmourCell = 20;
constexpr std::uint16_t kUnderArmourCell = 19;
constexpr std::uint16_t kHandCell = 21;
constexpr std::uint16_t kItemWeaponType = 2;  // item record word +29 of a wieldable weapon
// Item record byte +41 of worn armour: 1 for armour that gives way unless the layer under it is
// armour of its own.
constexpr std::uint16_t kItemLayer = 41;

// The derived level of an invulnerable NPC.
constexpr std::int32_t kInvulnerableLevel = 31;

// The weapon skills that any character fires without training.
constexpr std::array<std::string_view, 8> kFamiliar = {
    "Handgun",       "Rifleman",       "Submachinegun",  "Heavy Weapons",
    "Laser Weapons", "Neural Weapons", "Energy Weapons", "Combat Rifleman"};

// Byte `field` of record n, counted from the base; for n = 2 and field 10 that is base + 46 * 2 +
// 10 = base + 102.
std::uint8_t npc_byte(const GroundGame& game, std::uint8_t n, std::uint16_t field) {
    return static_cast<std::uint8_t>(state::peek_ds(
        game, static_cast<std::uint16_t>(dseg::kNpcRecordsFrom1 + kNpcBytes * n + field), 1));
}

// Member 1's strength, for example, lies at 0x102 + 0x100 + 20 = 0x216 of the party block.
std::uint8_t member_byte(const GroundGame& game, std::uint8_t n, std::uint16_t field) {
    return static_cast<std::uint8_t>(
        state::party_peek_byte(game, static_cast<std::uint16_t>(kMembers + 256 * n + field)));
}

std::uint8_t walker_byte(const GroundGame& game, std::uint8_t n, std::uint16_t field) {
    return static_cast<std::uint8_t>(state::peek_ds(
        game, static_cast<std::uint16_t>(dseg::kWalkers + kWalkerBytes * n + field), 1));
}

compendium::ArmourValues flat(std::int32_t value) {
    return compendium::ArmourValues{value, value, value, true};
}

// The profile of an NPC without a role: every armour value and the level from its record.
RulesProfile from_record(std::uint8_t n, ProfileSource source, std::uint8_t armour,
                         std::int32_t hits, std::int32_t level) {
    // Tactics, leader and recon stay at their zero defaults, and strength and dexterity take 7,
    // the same figure the compendium reader gives to a missing ability digit.
    RulesProfile p;
    p.label = fmt::format("NPC {}", n);
    p.source = std::move(source);
    p.skills = skills::Level{level};
    p.armour = flat(armour);
    p.str = 7;
    p.dex = 7;
    p.hits = hits;
    return p;
}

// The compendium role NPC n plays where the party is, or none.
const compendium::RoleEntry* npc_role(const GroundGame& game, std::uint8_t n,
                                      const compendium::Compendium& compendium) {
    // World and area are read on each call, so the same NPC number can lead to another role once
    // the party is elsewhere.
    const auto world = static_cast<std::uint8_t>(state::party_peek_byte(game, kSystem));
    const auto area = static_cast<std::uint8_t>(state::party_peek_byte(game, kPlanet));
    return compendium::entry_for(compendium, world, area, n, npc_byte(game, n, kNpcPicture));
}

// The two parts are added as unsigned numbers, so large values from the rules text wrap instead of
// overflowing a signed sum. Hits of 10 and 12 give 22.
std::int32_t role_hits(const compendium::RoleEntry& entry) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(entry.hits[0]) +
                                     static_cast<std::uint32_t>(entry.hits[1]));
}

// The comparison is exact, so the names in kFamiliar must be spelled as the compendium's
// weapon_skill table spells them.
bool familiar(std::string_view skill) {
    for (const std::string_view name : kFamiliar)
        if (name == skill) return true;
    return false;
}

}  // namespace

RulesProfile npc_profile(const GroundGame& game, std::uint8_t n,
                         const compendium::Compendium& compendium) {
    const std::uint8_t hits = npc_byte(game, n, kNpcHits);
    const std::uint8_t armour = npc_byte(game, n, kNpcArmour);
    // This test must precede the role lookup, or a role would replace the invulnerable profile
    // with ordinary hits.
    if (hits == kInvulnerable)
        return from_record(n, source::Invulnerable{}, armour, hits, kInvulnerableLevel);
    if (const compendium::RoleEntry* role = npc_role(game, n, compendium))
        return profile_from_entry(*role, armour);
    // Whole division sets the level: 37 hits give level 4, and fewer than 8 hits give level 0.
    return from_record(n, source::Derived{}, armour, hits, hits / 8);
}

std::optional<std::int32_t> npc_hits(const GroundGame& game, std::uint8_t n,
                                     const compendium::Compendium& compendium) {
    // The cases here follow the order used in npc_profile; a change to one has to be made in the
    // other, or the two would report different hits for the same NPC.
    const std::uint8_t hits = npc_byte(game, n, kNpcHits);
    if (hits == kInvulnerable) return std::nullopt;
    if (const compendium::RoleEntry* role = npc_role(game, n, compendium)) return role_hits(*role);
    return hits;
}

RulesProfile profile_from_entry(const compendium::RoleEntry& entry, std::uint8_t armour) {
    RulesProfile p;
    p.label = entry.label;
    p.source = source::Role{entry.id};
    // The skill levels are copied into the profile, so weapon_modifier needs no access to the
    // entry.
    p.skills = skills::Role{entry.skills, entry.natural_weapon};
    p.armour = entry.from_record || !entry.armour ? flat(armour) : *entry.armour;
    p.str = entry.upp[0];
    p.dex = entry.upp[1];
    p.tactics = entry.tactics;
    p.leader = entry.leader;
    p.recon = entry.recon;
    p.hits = role_hits(entry);
    return p;
}

RulesProfile member_profile(const GroundGame& game, std::uint8_t n, std::uint8_t ablation) {
    RulesProfile p;
    round::push_member_name(p.label, game, n, 0, 32);
    p.source = source::Member{};
    p.skills = skills::Member{n};
    p.str = member_byte(game, n, kStr);
    p.dex = member_byte(game, n, kDex);

    const state::FarPtr worn = walk::slot_item_record(game, n, kArmourCell);
    // The armour lookup takes an 8-bit item number, so a larger one counts as having no row, just
    // as an empty cell does, and the armour is zero.
    const std::optional<std::uint16_t> item = item_index(game, worn);
    const fire::ArmourRow* row =
        item && *item <= 0xFF ? fire::armour_for_item(static_cast<std::uint8_t>(*item)) : nullptr;
    p.armour = row ? row->values : flat(0);
    // The null test guards the read of the worn record. Armour with layer byte 1 loses one point
    // of each value when the layer below is empty or has layer byte 0, so a row of 6, 8, 6 becomes
    // 5, 7, 5.
    if (!walk::is_null(worn) && state::peek_far(game, worn, kItemLayer, 1) == 1) {
        const state::FarPtr under = walk::slot_item_record(game, n, kUnderArmourCell);
        if (walk::is_null(under) || state::peek_far(game, under, kItemLayer, 1) == 0) {
            --p.armour.bullets;
            --p.armour.lasers;
            --p.armour.melee;
        }
    }
    // Ablation touches only the laser value and comes on top of the layer deduction: 8 less 1 for
    // the layer and 3 for ablation leaves 4.
    if (row && row->ablative) p.armour.lasers -= ablation;

    p.tactics = member_byte(game, n, kTactics);
    p.leader = member_byte(game, n, kLeader);
    p.recon = member_byte(game, n, kRecon);
    p.hits = member_byte(game, n, kHits);
    return p;
}

std::optional<fire::WeaponDesc> npc_weapon(const GroundGame& game, std::uint8_t n) {
    const std::uint8_t weapon = npc_byte(game, n, kNpcWeapon);
    if (weapon == 0) return std::nullopt;  // item 0 is reached only through a member's hand
    return fire::weapon_for_item(weapon);
}

std::optional<fire::WeaponDesc> member_weapon(const GroundGame& game, std::uint8_t n) {
    // A nonzero builtin value wins over whatever the hand holds, and the item cells are then not
    // looked at.
    const std::uint8_t builtin = walker_byte(game, n, kWalkerBuiltin);
    if (builtin != 0) return fire::grenade_row(builtin);
    // The walker's hand number picks the cell: 0 is cell 21 and 1 is cell 22.
    const auto cell = static_cast<std::uint16_t>(kHandCell + walker_byte(game, n, kWalkerHand));
    const state::FarPtr held = walk::slot_item_record(game, n, cell);
    if (walk::is_null(held) || state::peek_far(game, held, walk::kDefType, 2) != kItemWeaponType)
        return std::nullopt;
    const std::optional<std::uint16_t> item = item_index(game, held);
    if (!item || *item > 0xFF) return std::nullopt;
    return fire::weapon_for_item(static_cast<std::uint8_t>(*item));
}

std::pair<std::int32_t, bool> weapon_modifier(const RulesProfile& profile, const GroundGame& game,
                                              const compendium::Compendium& compendium,
                                              const fire::WeaponDesc& weapon) {
    // Grenades leave before any skill is consulted, so no unit counts as unskilled with them.
    if (weapon.weapon_class == fire::kGrenade) return {0, false};
    if (const auto* member = std::get_if<skills::Member>(&profile.skills)) {
        // The level comes from the live record, and zero means untrained here; a member gets no
        // allowance for the familiar skills below.
        const std::int32_t level =
            member_byte(game, member->member, static_cast<std::uint16_t>(kSkills + weapon.skill));
        return {level, level == 0};
    }
    if (const auto* derived = std::get_if<skills::Level>(&profile.skills))
        return {derived->level, false};
    // The two returns above leave only the role alternative, so this get cannot throw. A new kind
    // of skill part needs its own branch before it.
    const auto& role = std::get<skills::Role>(profile.skills);
    // A natural weapon's bonus replaces the skill lookup for blades only; other weapon classes go
    // on to the role's skills.
    if (weapon.weapon_class == fire::kBlade && role.natural_weapon)
        return {role.natural_weapon->bonus, false};
    const auto name = compendium.weapon_skill.find(weapon.skill);
    if (name == compendium.weapon_skill.end()) return {0, true};
    // A skill the role lists counts as trained even at level 0. One it lacks gives level 0 too,
    // but is unskilled only when it is not among the familiar names.
    if (const auto it = role.levels.find(name->second); it != role.levels.end())
        return {it->second, false};
    return {0, !familiar(name->second)};
}

std::optional<std::uint16_t> item_index(const GroundGame& game, state::FarPtr record) {
    if (walk::is_null(record)) return std::nullopt;
    const state::FarPtr table = state::peek_far_ptr(game, walk::kItemDefs);
    // Offsets can be compared only within one segment, so a record elsewhere has no item number.
    if (record.segment != table.segment) return std::nullopt;
    // The division drops the remainder, so a pointer into the middle of a record gives that
    // record's number.
    return static_cast<std::uint16_t>(static_cast<std::uint16_t>(record.offset - table.offset) /
                                      walk::kItemDefBytes);
}

}  // namespace ks1::adapters
