#include "tests/kit/road_fight.h"

#include <array>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "ks1/ground/boot.h"
#include "ks1/ground/combat/npc_fields.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/police.h"
#include "ks1/machine/memory_access.h"
#include "ks1/starport/cargo.h"
#include "ks1/starport/format.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_ground.h"
#include "tests/kit/road_save.h"

namespace kit {

namespace {

namespace npc = ks1::npc_turn::fields;

constexpr std::uint16_t kItemTable = 0x6D6D;  // far pointer to the item records, 46 bytes each
constexpr std::uint16_t kItemBytes = 46;
constexpr std::uint16_t kWeaponType = 2;  // item record word 29: a wieldable fire arm
constexpr std::uint16_t kItemFlags = 39;
constexpr std::uint8_t kFireArmFlags = 0x28;  // counts the chamber, takes magazines
constexpr std::uint16_t kItemMagazine = 40;   // rounds a magazine
constexpr std::uint16_t kInstances = 0xA82;   // party block: five-byte item instances from 1
constexpr std::uint16_t kMemberSlots = 462;   // party block: member m's slot words, 256 m on
constexpr std::uint16_t kHandSlot = 21;
constexpr std::uint16_t kWalkers = 0x5C54;
constexpr std::uint16_t kWalkerBytes = 86;
constexpr std::uint16_t kWalkerHand = 2;
constexpr std::uint16_t kMemberRecords = 0x102;  // party block: member m's record, 256 m on
constexpr std::uint16_t kDex = 21;               // record bytes: dexterity, then the skills
constexpr std::uint16_t kPistolSkill = 41 + 28;
constexpr std::uint16_t kTacticsSkill = 41 + 66;
constexpr std::uint16_t kReconSkill = 41 + 48;
// The surprise roll is 2D + the hostiles' Leader 1 - the party's Leader and Recon: 9 or less
// surprises the hostiles, 11 or more the party.
constexpr std::uint8_t kSightingRecon = 4;
constexpr std::uint8_t kFirstWeaponInstance = 250;  // past every instance a road game uses
constexpr std::uint8_t kSpareMagazines = 5;
constexpr std::uint8_t kFirstGearInstance = 230;  // the outfitted party's gear, below the weapons
constexpr std::uint8_t kPartyMembers = 0x1F;
constexpr std::uint8_t kAmbushWorld = 2;
constexpr std::uint8_t kGunmanWeapon = 1;  // the NPC's weapon byte: any item arms it
constexpr std::uint8_t kGunmanRounds = 20;
constexpr std::uint16_t kWorldByte = 6;  // party block: the world the party is on
constexpr std::uint16_t kNpcHits = 0x0A;
constexpr std::uint16_t kNpcId = 0;            // word: the NPC's kind
constexpr std::uint16_t kNpcMessage = 22;      // word: what it says at its first shot, -1 said
constexpr std::uint16_t kShipDamage = 0x0C2;   // party block: five sections' damage
constexpr std::uint16_t kGunBays = 0x0C8;      // party block: the two bays' gun types
constexpr std::uint16_t kPension = 0x27;       // member record: monthly pension / 20
constexpr std::uint16_t kNextPension = 0xFA;   // member record word: the next pension day
constexpr std::uint16_t kDay = 0xF84;          // party block word: the day
constexpr std::uint16_t kStationSlots = 0xA0;  // party block: member + 1 at each station
constexpr std::uint16_t kClubFlags = 0x28;     // member record: bit 0 an aide society member

}  // namespace

void arm_road_party(ks1::GroundGame& game) {
    const ks1::state::FarPtr items = ks1::state::peek_far_ptr(game, kItemTable);
    const ks1::state::FarPtr weapon{
        static_cast<std::uint16_t>(items.offset + kItemBytes * kRoadWeaponItem), items.segment};
    ks1::state::poke_far(game, weapon, ks1::walk::kDefType, kWeaponType, 2);
    ks1::state::poke_far(game, weapon, kItemFlags, kFireArmFlags, 1);
    ks1::state::poke_far(game, weapon, kItemMagazine, kRoadWeaponRounds, 1);
    for (std::uint8_t m = 0; m < 5; ++m) {
        const auto n = static_cast<std::uint8_t>(kFirstWeaponInstance + m);
        const auto at = static_cast<std::uint16_t>(kInstances + 5 * (n - 1));
        ks1::state::party_poke_byte(game, at, kRoadWeaponItem);
        ks1::state::party_poke_byte(game, at + 1, kSpareMagazines);
        ks1::state::party_poke_byte(game, at + 2, kRoadWeaponRounds);
        ks1::state::party_poke_word(
            game, static_cast<std::uint16_t>(kMemberSlots + 256 * m + 2 * kHandSlot), n);
        ks1::state::poke_ds_byte(
            game, static_cast<std::uint16_t>(kWalkers + kWalkerBytes * m + kWalkerHand), 0);
        // Trained with it, quick and used to fights.
        const auto record = static_cast<std::uint16_t>(kMemberRecords + 256 * m);
        ks1::state::party_poke_byte(game, record + kDex, 12);
        ks1::state::party_poke_byte(game, record + kPistolSkill, 3);
        ks1::state::party_poke_byte(game, record + kTacticsSkill, 2);
    }
}

namespace {

ks1::GroundGame ambush_game() {
    Bytes party = road_folder_files().at("DEFAULT.SAV");
    party.at(kWorldByte) = kAmbushWorld;
    ks1::GroundGame game = road_boot(party);
    game.keep_party_bytes = 1;  // the world of the party block, not the start's
    if (!ks1::boot::game_init(game))
        throw std::logic_error("kit: the road folder's world 2 does not start");
    if (ks1::state::party_peek_byte(game, kWorldByte) != kAmbushWorld)
        throw std::logic_error("kit: the road's party did not start on world 2");
    ks1::state::party_poke_byte(game, 0, kPartyMembers);
    arm_road_party(game);
    for (std::size_t k = 0; k < kAmbushers.size(); ++k) {
        const std::uint8_t n = kAmbushers[k];
        stand_hostile(game, n, kAmbusherCells[k][0], kAmbusherCells[k][1], kGunmanWeapon,
                      kGunmanRounds);
        npc::put(game, n, kNpcHits, kAmbusherHits);
    }
    return game;
}

}  // namespace

Bytes road_ambush_save() {
    ks1::GroundGame game = ambush_game();
    return ground_save_bytes(game);
}

Bytes road_ending_save() {
    ks1::GroundGame game = ambush_game();
    npc::put(game, kEndingGunman, kNpcId, kEndingNpcId, 2);
    // Said nothing yet, that NPC's first shot would move the party to world 1, which the road's
    // W.DAT does not hold: the game ends there, unable to load it.
    npc::put(game, kEndingGunman, kNpcMessage, 0xFFFF, 2);
    return ground_save_bytes(game);
}

ks1::round::Def road_ambush_def() {
    namespace round = ks1::round;
    round::Def def;
    def.id = "orsave_quickstart_ambush";
    def.start = round::start::Area{{20, 1, 24, 12}};
    def.end = round::ending::Locked{};
    def.boundary = round::boundary::Area{{17, 0, 27, 16}};
    def.participants = std::vector<std::uint8_t>(kAmbushers.begin(), kAmbushers.end());
    def.auto_break = true;
    def.surprise = round::Surprise::Roll;
    def.attacker = round::Side::Npcs;
    def.alerted_rounds = 10;
    return def;
}

Bytes road_trade_save() {
    ks1::GroundGame game = road_save_game(false);
    ks1::starport::set_payer_money(game, ks1::starport::kPartyAccount, kRoadTradeCredits);
    return ground_save_bytes(game);
}

Bytes road_outfitted_save() {
    ks1::GroundGame game = road_save_game(false);
    ks1::starport::set_payer_money(game, ks1::starport::kPartyAccount, kRoadOutfitCredits);
    for (std::int32_t m = 0; m < 5; ++m)
        ks1::starport::set_payer_money(game, m,
                                       kRoadMemberCredits + 500 * static_cast<std::uint32_t>(m));
    arm_road_party(game);
    for (std::uint16_t k = 0; k < 3; ++k)
        ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(ks1::cargo::kHold + k),
                                    k == 0 ? 1 : 2);
    for (const auto& [section, damage] : {std::pair{0, 3}, std::pair{2, 5}, std::pair{4, 2}})
        ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(kShipDamage + section),
                                    static_cast<std::uint8_t>(damage));
    ks1::state::party_poke_byte(game, kGunBays, 1);
    ks1::state::party_poke_byte(game, kGunBays + 1, 3);
    // The gear in the packs, hands and worn cells: (member, cell, gear item; past the gear the
    // cellar's key and the imperial release). The second member wears air tanks in cells 19 and
    // 20, the one member who breathes past the annex's gate, and carries the release; the fifth
    // holds the key.
    struct Carried {
        std::uint16_t member, cell;
        std::uint8_t gear;
    };
    constexpr auto kKeyGear = static_cast<std::uint8_t>(kRoadKeyId - kRoadGear);
    constexpr auto kReleaseGear = static_cast<std::uint8_t>(ks1::walk::kReleaseId - kRoadGear);
    std::uint8_t instance = kFirstGearInstance;
    for (const Carried& c :
         {Carried{0, 22, 1}, Carried{0, 1, 0}, Carried{1, 22, 2}, Carried{1, 0, 4},
          Carried{2, 22, 3}, Carried{2, 20, 5}, Carried{3, 19, 6}, Carried{3, 0, 7},
          Carried{3, 22, 4}, Carried{4, 22, kKeyGear}, Carried{4, 0, 1}, Carried{1, 19, 4},
          Carried{1, 20, 4}, Carried{1, 1, kReleaseGear}}) {
        if (instance >= kFirstWeaponInstance)
            throw std::logic_error("kit: the outfitted party's gear runs into its weapons");
        const auto at = static_cast<std::uint16_t>(kInstances + 5 * (instance - 1));
        ks1::state::party_poke_byte(game, at, static_cast<std::uint8_t>(kRoadGear + c.gear));
        ks1::state::party_poke_byte(game, at + 1, 3);
        ks1::state::party_poke_byte(game, at + 2, 0);
        const auto cell = static_cast<std::uint16_t>(kMemberSlots + 256 * c.member + 2 * c.cell);
        ks1::state::party_poke_word(game, cell, instance);
        if (c.gear < std::size(kRoadGearItems) && kRoadGearItems[c.gear].bulk >= 100)
            ks1::state::party_poke_word(game, cell + 2, 0xFFFF);
        ++instance;
    }
    // The crew at the ship's stations: the first member pilots, the second has the first gun,
    // the third the navigation computer, the fourth engineering, the fifth communications.
    for (const auto& [station, member] :
         {std::pair{0, 1}, std::pair{1, 2}, std::pair{3, 3}, std::pair{4, 4}, std::pair{5, 5}})
        ks1::state::party_poke_byte(game, static_cast<std::uint16_t>(kStationSlots + station),
                                    static_cast<std::uint8_t>(member));
    // Names, for the lists of payers and receivers.
    const std::array<std::string_view, 5> names = {"ARDEN", "BRIX", "CORA", "DAVO", "ELKE"};
    for (std::uint16_t m = 0; m < 5; ++m)
        for (std::size_t i = 0; i <= names[m].size(); ++i)
            ks1::state::party_poke_byte(
                game, static_cast<std::uint16_t>(kMemberRecords + 256 * m + i),
                i < names[m].size() ? static_cast<std::uint8_t>(names[m][i]) : 0);
    // Every member belongs to the aide society.
    for (std::uint16_t m = 0; m < 5; ++m) {
        const auto flags = static_cast<std::uint16_t>(kMemberRecords + 256 * m + kClubFlags);
        ks1::state::party_poke_byte(
            game, flags, static_cast<std::uint8_t>(ks1::state::party_peek_byte(game, flags) | 1));
    }
    const auto pensioner = static_cast<std::uint16_t>(kMemberRecords + 256 * 4);
    ks1::state::party_poke_byte(game, pensioner + kPension, 12);
    ks1::state::party_poke_word(
        game, pensioner + kNextPension,
        static_cast<std::uint16_t>(ks1::state::party_peek_word(game, kDay)));
    return ground_save_bytes(game);
}

Bytes road_sighting_save() {
    ks1::GroundGame game = road_save_game(true);
    arm_road_party(game);
    // A scout who never lets the hostile surprise the party: a hostile that gets the first shot
    // engages and keeps the open fight going while it sees the party, so without it whether a
    // walk away ends the fight would hang on the world's dice (every NPC record of the world,
    // on any level, draws from them when the world is entered).
    ks1::state::party_poke_byte(game, kMemberRecords + kReconSkill, kSightingRecon);
    return ground_save_bytes(game);
}

}  // namespace kit
