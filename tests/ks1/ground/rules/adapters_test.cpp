/*
 * Tests the code that turns raw game memory into rules profiles, weapons and skill modifiers. The
 * tests set bytes in an Image, which pairs a data segment holding item, NPC and walker records
 * with a party block, and build a GroundGame from both once the setup is complete. The adapters
 * then read that game, where needed together with a compendium loaded from inline TOML or from the
 * built-in text. Profiles are mostly compared as whole values, weapons by name.
 */
#include "ks1/ground/rules/adapters.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/rules/compendium_load.h"
#include "ks1/ground/rules/default_npcs.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;
using adapters::RulesProfile;
using compendium::ArmourValues;

constexpr std::uint16_t kItems = 0x1000;  // the item table, in the data segment
constexpr std::uint16_t kNpcs = 0x63F4;
// Walker records are 86 bytes long and indexed by member, so member 4's starts at 0x5C54 + 344 =
// 0x5DAC.
constexpr std::uint16_t kWalkers = 0x5C54;

// An image with an item table of 46-byte records: item i's type word and its byte 41.
struct Image {
    kit::DsImage ds;
    kit::PartyBlockBuilder party;
    unsigned objects = 0;

    Image() { ds.far_ptr(0x6D6D, kItems, kDataSegment); }
    Image& item(std::uint16_t i, std::uint16_t type, std::uint8_t b41 = 0) {
        ds.word(static_cast<std::uint16_t>(kItems + 46 * i + 29), type);
        ds.byte(static_cast<std::uint16_t>(kItems + 46 * i + 41), b41);
        return *this;
    }
    // Member m's item cell s holds a new object of item i.
    Image& cell(unsigned m, unsigned s, std::uint8_t i) {
        // Counted first: the new object's number is the updated count, while its zero-based slot
        // is one less.
        ++objects;
        party.object(objects - 1, {i, 1, 0, 0, 0});  // slot k holds object k + 1
        // Members lie 256 bytes apart and a cell is one word: cell 20 of member 2 is at 0x102 +
        // 0x200 + 0xCC + 0x28 = 0x3F6.
        party.word(0x102 + 256 * m + 0xCC + 2 * s, static_cast<std::uint16_t>(objects));
        return *this;
    }
    Image& npc(std::uint8_t n, std::uint16_t field, std::uint8_t v) {
        ds.byte(static_cast<std::uint16_t>(kNpcs + 46 * n + field), v);
        return *this;
    }
    Image& walker(std::uint8_t m, std::uint16_t field, std::uint8_t v) {
        ds.byte(static_cast<std::uint16_t>(kWalkers + 86 * m + field), v);
        return *this;
    }
    GroundGame game() const { return ground_test::make_game(ds.image(), party.block()); }
};

// Uses EXPECT because ASSERT does not compile in a function that returns a value. The message, and
// with it c.error(), is evaluated only when the check fails.
compendium::Compendium rules(std::string_view text) {
    auto c = compendium::load(text);
    EXPECT_TRUE(c) << c.error();
    return c ? *c : compendium::Compendium{};
}

// Checks which source a profile comes from: 255 hits beat a picture's role, a record entry beats
// the picture, and with no usable role the values are derived from the NPC record. A record entry
// naming an undefined role goes straight to the derived values.
TEST(Adapters, NpcProfiles) {
    const compendium::Compendium c = rules(
        "[weapon_skill]\n28 = \"Handgun\"\n"
        "[role.rec]\nlabel = \"Rec\"\nupp = \"9A\"\nhits = [2, 3]\nequipment = { armor = 38, "
        "from_record = true }\nskills = { Leader = 2, Recon = 1, Handgun = 3 }\n"
        "[role.pic]\nlabel = \"Pic\"\nhits = [1, 1]\ntactics_pool_contribution = 2\n"
        "equipment = { armor = 31 }\n"
        "[role.beast]\nkind = \"animal\"\nweapons = \"claws+2\"\nweapon_hits = 3\n"
        "[picture]\n4 = { role = \"pic\" }\n5 = { role = \"lost\" }\n6 = { role = \"beast\" }\n"
        "[[record]]\nworld = 2\narea = 1\nrecord = 3\nrole = \"rec\"\n"
        "[[record]]\nworld = 2\narea = 1\nrecord = 7\nrole = \"lost\"\n");
    Image image;
    // World 2 and area 1, as in the [[record]] entries. Their record number is the NPC's own
    // number, so only NPCs 3 and 7 match one.
    image.party.byte(6, 2).byte(7, 1);
    // NPC: picture, hits, armour (rank).
    const auto npc = [&](std::uint8_t n, std::uint8_t picture, std::uint8_t hits,
                         std::uint8_t rank) {
        image.npc(n, 9, picture).npc(n, 10, hits).npc(n, 11, rank);
    };
    npc(1, 4, 255, 6);  // invulnerable, though its picture has a role
    npc(2, 9, 100, 2);  // no entry
    npc(3, 4, 20, 5);   // its record's role, whose armour is the record's
    npc(4, 4, 20, 5);   // its picture's role
    npc(5, 5, 17, 1);   // a picture whose role is missing
    npc(6, 6, 8, 0);    // an animal
    npc(7, 4, 40, 3);   // its record's role is missing: the picture is not tried
    const GroundGame game = image.game();

    // Level 31 is 255 / 8 rounded down, just as 100 hits give 12 below. Rank 6 fills all three
    // armour values.
    RulesProfile invulnerable{"NPC 1",
                              adapters::source::Invulnerable{},
                              adapters::skills::Level{31},
                              {6, 6, 6, true},
                              7,
                              7,
                              0,
                              0,
                              0,
                              255};
    EXPECT_EQ(adapters::npc_profile(game, 1, c), invulnerable);
    RulesProfile derived{"NPC 2",
                         adapters::source::Derived{},
                         adapters::skills::Level{12},
                         {2, 2, 2, true},
                         7,
                         7,
                         0,
                         0,
                         0,
                         100};
    EXPECT_EQ(adapters::npc_profile(game, 2, c), derived);
    EXPECT_EQ(adapters::npc_profile(game, 2, compendium::Compendium{}), derived);
    // The upp "9A" gives 9 and 10, and the hits are 2 + 3 = 5 instead of the record's 20. Because
    // of from_record the armour is the record's rank 5, not that of item 38.
    RulesProfile rec{
        "Rec",
        adapters::source::Role{"rec"},
        adapters::skills::Role{{{"Handgun", 3}, {"Leader", 2}, {"Recon", 1}}, std::nullopt},
        {5, 5, 5, true},
        9,
        10,
        0,
        2,
        1,
        5};
    EXPECT_EQ(adapters::npc_profile(game, 3, c), rec);
    // Without from_record the armour is item 31's 3, and the record's rank 5 is ignored. The hits
    // are 1 + 1.
    RulesProfile pic{"Pic",
                     adapters::source::Role{"pic"},
                     adapters::skills::Role{},
                     {3, 3, 3, true},
                     7,
                     7,
                     2,
                     0,
                     0,
                     2};
    EXPECT_EQ(adapters::npc_profile(game, 4, c), pic);
    // An undefined role reached through the picture also ends in derived values; the level is 17 /
    // 8 = 2.
    EXPECT_EQ(adapters::npc_profile(game, 5, c).source,
              adapters::ProfileSource{adapters::source::Derived{}});
    EXPECT_EQ(adapters::npc_profile(game, 5, c).skills,
              adapters::SkillPart{adapters::skills::Level{2}});
    const RulesProfile beast = adapters::npc_profile(game, 6, c);
    const adapters::SkillPart claws = adapters::skills::Role{{}, compendium::NaturalWeapon{2, 3}};
    EXPECT_EQ(beast.skills, claws);
    EXPECT_EQ(beast.armour, (ArmourValues{0, 0, 0, true}));  // no armor key: the record's 0
    EXPECT_EQ(adapters::npc_profile(game, 7, c).label, "NPC 7");

    // The hits alone are the profile's, none for the invulnerable, from every source.
    for (std::uint8_t n = 1; n <= 7; ++n) {
        const RulesProfile profile = adapters::npc_profile(game, n, c);
        const bool invulnerable =
            std::holds_alternative<adapters::source::Invulnerable>(profile.source);
        EXPECT_EQ(adapters::npc_hits(game, n, c),
                  invulnerable ? std::nullopt : std::optional<std::int32_t>(profile.hits))
            << "NPC " << int{n};
    }
    EXPECT_EQ(adapters::npc_hits(game, 3, c), 5);  // the record's role: 2 + 3
    EXPECT_EQ(adapters::npc_hits(game, 2, c), 100);
}

// Armour starts from the worn item's values, or zero if it is not armour. Ablation lowers only
// ablat's second value. A set byte 41 takes 1 off all three values, unless the item in cell 19 has
// its byte 41 set too.
TEST(Adapters, MemberProfiles) {
    struct Case {
        const char* what;
        // Empty means no object in the cell. A 0 could not say this, since it is a valid item
        // index.
        std::optional<std::uint8_t> worn;  // the item in cell 20
        std::uint8_t worn_b41;
        std::optional<std::uint8_t> under;  // the item in cell 19
        std::uint8_t under_b41;
        std::uint8_t ablation;
        ArmourValues armour;
    };
    // Ablat starts at {1, 6, 1}: ablation 8 leaves 6 - 8 = -2, and ablation 2 with byte 41 leaves
    // {1 - 1, 6 - 2 - 1, 1 - 1} = {0, 3, 0}. Item 31 starts at 3 and drops to 2 for byte 41.
    const std::vector<Case> cases = {
        {"nothing worn", std::nullopt, 0, std::nullopt, 0, 9, {0, 0, 0, true}},
        {"ablat worn 4", 33, 0, std::nullopt, 0, 4, {1, 2, 1, true}},
        {"ablat worn 8: no floor", 33, 0, std::nullopt, 0, 8, {1, -2, 1, true}},
        {"other armour wears no ablation", 38, 0, std::nullopt, 0, 8, {10, 10, 10, false}},
        {"not armour", 40, 0, std::nullopt, 0, 0, {0, 0, 0, true}},
        {"byte 41, nothing under", 31, 1, std::nullopt, 0, 0, {2, 2, 2, true}},
        {"byte 41, plain layer under", 31, 1, 5, 0, 0, {2, 2, 2, true}},
        {"byte 41, a layer of its own under", 31, 1, 5, 1, 0, {3, 3, 3, true}},
        {"byte 41 on a non-armour item", 40, 1, std::nullopt, 0, 0, {-1, -1, -1, true}},
        {"byte 41 and ablat", 33, 1, std::nullopt, 0, 2, {0, 3, 0, true}},
    };
    for (const Case& c : cases) {
        Image image;
        // Several records take the case's byte 41, but only the item placed in cell 20 is worn, so
        // the others do not affect the result.
        image.item(33, 3, c.worn ? c.worn_b41 : 0)
            .item(31, 3, c.worn_b41)
            .item(38, 3)
            .item(40, 0, c.worn_b41);
        image.item(5, 0, c.under_b41);
        // The name is stored as single bytes, with 0xE9 for the accented letter; the label must
        // hold it as U+00E9.
        const char name[] = "Zo\xe9";
        for (unsigned k = 0; k < 3; ++k)
            image.party.member_byte(2, k, static_cast<std::uint8_t>(name[k]));
        // The six values all differ, so a profile field filled from the wrong byte shows up.
        image.party.member_byte(2, 20, 9).member_byte(2, 21, 11).member_byte(2, 37, 14);
        image.party.member_byte(2, 107, 3).member_byte(2, 80, 4).member_byte(2, 89, 5);
        if (c.worn) image.cell(2, 20, *c.worn);
        if (c.under) image.cell(2, 19, *c.under);
        const RulesProfile p = adapters::member_profile(image.game(), 2, c.ablation);
        RulesProfile expect{"Zo\u00e9",
                            adapters::source::Member{},
                            adapters::skills::Member{2},
                            c.armour,
                            9,
                            11,
                            3,
                            4,
                            5,
                            14};
        EXPECT_EQ(p, expect) << c.what;
    }
}

TEST(Adapters, Weapons) {
    Image image;
    // Codes 1 and 28 are weapons, 129 and 131 are grenades 1 and 3 counted from 128. The values at
    // the outer edges, 0, 29, 132 and 255, give no weapon.
    const std::vector<std::pair<std::uint8_t, const char*>> npc_weapons = {
        {0, nullptr},
        {1, "9mm magnum revolver"},
        {28, "plastic knife"},
        {29, nullptr},
        {129, "explosive grenade"},
        {131, "radiation grenade"},
        {132, nullptr},
        {255, nullptr}};
    for (std::uint8_t n = 0; n < npc_weapons.size(); ++n)
        image.npc(n + 1, 31, npc_weapons[n].first);

    // Member 0: a chemical grenade readied over a rifle; 1: the rifle in hand 1; 2: a rifle whose
    // record is not a weapon's; 3: item 0; 4: a readied kind 4 over a rifle.
    image.item(7, 2).item(8, 3).item(0, 2).item(129, 2).item(40, 2);
    // Walker byte 3 is a readied grenade kind and goes before the item in hand. Byte 2 set to 1
    // picks cell 22 over cell 21.
    image.walker(0, 3, 2).walker(1, 2, 1).walker(4, 3, 4);
    image.cell(0, 21, 7).cell(1, 22, 7).cell(1, 21, 0).cell(2, 21, 8).cell(3, 21, 0).cell(4, 21, 7);
    const GroundGame game = image.game();
    for (std::uint8_t n = 0; n < npc_weapons.size(); ++n) {
        const std::optional<fire::WeaponDesc> w = adapters::npc_weapon(game, n + 1);
        EXPECT_EQ(w ? w->name : "none", npc_weapons[n].second ? npc_weapons[n].second : "none")
            << int{npc_weapons[n].first};
    }
    // Member 4 gets nothing: an unknown grenade kind does not fall back to the rifle. Member 3's
    // revolver shows that item 0 is a weapon, unlike code 0 of an NPC.
    const std::vector<const char*> members = {"chemical grenade", "9mm rifle", "none",
                                              "7mm revolver", "none"};
    for (std::uint8_t m = 0; m < 5; ++m) {
        const std::optional<fire::WeaponDesc> w = adapters::member_weapon(game, m);
        EXPECT_EQ(w ? w->name : "none", members[m]) << int{m};
    }

    // Grenades and items past the weapons, in the hand.
    Image more;
    // Both items have the weapon type 2, so their numbers decide: 129 is grenade 1, while 40 names
    // neither a weapon nor a grenade.
    more.item(129, 2).item(40, 2);
    more.cell(0, 21, 129).cell(1, 21, 40);
    const GroundGame g = more.game();
    EXPECT_EQ(adapters::member_weapon(g, 0)->name, "explosive grenade");
    EXPECT_FALSE(adapters::member_weapon(g, 1));
    EXPECT_FALSE(adapters::member_weapon(g, 2));
}

TEST(Adapters, ItemIndex) {
    const GroundGame game = Image().game();
    EXPECT_EQ(adapters::item_index(game, {}), std::nullopt);
    // An address anywhere inside a record counts: (230 + 45) / 46 rounds down to 5.
    EXPECT_EQ(adapters::item_index(game, {kItems + 46 * 5 + 45, kDataSegment}), 5);
    EXPECT_EQ(adapters::item_index(game, {kItems + 46 * 5, 0x9000}), std::nullopt);
    // Below the table: the unsigned 16-bit difference.
    EXPECT_EQ(adapters::item_index(game, {kItems - 46, kDataSegment}), (0x10000 - 46) / 46);
}

TEST(Adapters, WeaponModifier) {
    const compendium::Compendium builtin = rules(compendium::DEFAULT_NPCS_TOML);
    Image image;
    // A member's skill levels start at byte 41 and are indexed by skill code; the built-in text
    // names code 28 Handgun.
    image.party.member_byte(1, 41 + 28, 2);  // Handgun 2; no Large Blade
    const GroundGame game = image.game();
    const fire::WeaponDesc handgun = *fire::weapon_for_item(4);
    const fire::WeaponDesc sword = *fire::weapon_for_item(27);
    const fire::WeaponDesc grenade = *fire::grenade_row(1);
    const fire::WeaponDesc smg = *fire::weapon_for_item(12);
    const fire::WeaponDesc rifle = *fire::weapon_for_item(7);

    const RulesProfile member = adapters::member_profile(game, 1, 0);
    const RulesProfile thug = adapters::profile_from_entry(builtin.roles.at("thug"), 0);
    const RulesProfile pirate = adapters::profile_from_entry(builtin.roles.at("pirate"), 0);
    const RulesProfile wraith = adapters::profile_from_entry(builtin.roles.at("animal_wraith"), 0);
    RulesProfile derived;
    derived.skills = adapters::skills::Level{6};

    struct Case {
        const char* what;
        // Held by reference, so the profiles and weapons must be locals that outlive the table.
        const RulesProfile& profile;
        const fire::WeaponDesc& weapon;
        // The modifier, and whether the user counts as unskilled.
        std::pair<std::int32_t, bool> expect;
    };
    // A role that lacks the skill is still not unskilled with a handgun or submachine gun, but is
    // with a sword; the member is unskilled with the sword too. The pirate's Rifleman 2 gives {2,
    // false}. The wraith's 1 is its natural weapon's bonus, which applies to the sword and not to
    // the handgun.
    const std::vector<Case> cases = {
        {"a grenade needs no skill", member, grenade, {0, false}},
        {"member's handgun skill", member, handgun, {2, false}},
        {"member without the skill", member, sword, {0, true}},
        {"derived level", derived, sword, {6, false}},
        {"role with the skill", pirate, rifle, {2, false}},
        {"role without Handgun fires a handgun", pirate, handgun, {0, false}},
        {"role with Handgun 0", thug, handgun, {0, false}},
        {"role without Submachinegun fires one", thug, smg, {0, false}},
        {"role without Large Blade", thug, sword, {0, true}},
        {"an animal's natural weapon in melee", wraith, sword, {1, false}},
        {"an animal with a gun", wraith, handgun, {0, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(adapters::weapon_modifier(c.profile, game, builtin, c.weapon), c.expect)
            << c.what;

    // A code the compendium does not name leaves a role unskilled.
    EXPECT_EQ(adapters::weapon_modifier(pirate, game, compendium::Compendium{}, handgun),
              (std::pair<std::int32_t, bool>{0, true}));
    const RulesProfile trooper =
        adapters::profile_from_entry(builtin.roles.at("veshani_trooper"), 0);
    EXPECT_EQ(adapters::weapon_modifier(trooper, game, builtin, *fire::weapon_for_item(13)),
              (std::pair<std::int32_t, bool>{3, false}));
}

}  // namespace
