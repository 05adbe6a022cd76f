/*
 * Tests how TOML text becomes a Compendium of roles, pictures, records and weapon skill names, and
 * how the role for an NPC is then looked up. Small inline texts go through load to show which
 * values are kept, cut to size, defaulted or dropped. The last two tests hold the built-in text to
 * its expected content: one through load, the other on the parsed document itself. A deliberate
 * change to that text therefore has to be matched in their tables and counts.
 */
#include "ks1/ground/rules/compendium_load.h"

#include <array>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/ground/rules/default_npcs.h"
#include "ks1/ground/rules/rules_text.h"

namespace {

using namespace ks1::compendium;

// Unwraps a load that is expected to succeed. The check is not fatal, so after a failure the test
// goes on with an empty Compendium.
Compendium loaded(std::string_view text) {
    auto c = load(text);
    EXPECT_TRUE(c) << c.error();
    return c ? *c : Compendium{};
}

// Returns a copy, since the Compendium loaded here ends with the call. A missing id is reported
// and yields a default RoleEntry, so the end iterator is not dereferenced.
RoleEntry role_of(std::string_view text, const std::string& id) {
    const Compendium c = loaded(text);
    const auto it = c.roles.find(id);
    EXPECT_NE(it, c.roles.end()) << id;
    return it == c.roles.end() ? RoleEntry{} : it->second;
}

TEST(Compendium, EmptyTextAndReaderErrors) {
    const Compendium c = loaded("");
    EXPECT_EQ(c, Compendium{});
    // With nothing to match the result is a null pointer, not a default entry.
    EXPECT_EQ(entry_for(c, 0, 0, 0, 0), nullptr);
    // The reader's message comes back unchanged; a wrong version type is only dropped.
    EXPECT_EQ(load("[meta]\nversion = \"1\"\nx\n").error(), "npcs.toml line 3: expected '=' at 1");
    EXPECT_EQ(loaded("[meta]\nversion = 2\n").version, "");
    EXPECT_EQ(loaded("[meta]\nformat = 1\nversion = \"2.5\"\n").version, "2.5");
}

// Number keys must fit a byte, and an entry of the wrong shape is dropped without failing the
// load. Numbers inside a [[record]] follow another rule: they are cut to their low eight bits.
TEST(Compendium, NumberKeysAndTables) {
    const Compendium c = loaded(
        "[weapon_skill]\n\"+4\" = \"plus\"\n004 = \"zeros\"\n256 = \"big\"\n-1 = \"minus\"\n"
        "x = \"letter\"\n\"\" = \"empty\"\n28 = 5\n7 = \"Handgun\"\n"
        "[picture]\n3 = { role = \"a\" }\n4 = { basis = \"no role\" }\n5 = \"b\"\n\"+6\" = { role "
        "= \"c\" }\n"
        "[[record]]\nworld = 1\narea = 2\nrecord = 3\nrole = \"a\"\n"
        "[[record]]\nworld = 257\narea = 2\nrecord = 3\nrole = \"later\"\n"
        "[[record]]\nworld = 1\narea = 2\nrole = \"no record\"\n"
        "[[record]]\nworld = 1\narea = 2\nrecord = \"3\"\nrole = \"text record\"\n");
    // "+4" and 004 both mean 4, and 004 wins, being later in the text and in key order alike. 256,
    // -1, x and the empty key are dropped, and so is 28, whose value is not a string.
    EXPECT_EQ(c.weapon_skill, (std::map<std::uint8_t, std::string>{{4, "zeros"}, {7, "Handgun"}}));
    // An entry must be a table with a role: 4 has no role and 5 is a bare string.
    EXPECT_EQ(c.picture, (std::map<std::uint8_t, std::string>{{3, "a"}, {6, "c"}}));
    // World 257 is cut to 1, so the second entry has the first one's key and replaces its role. A
    // missing or quoted record number drops the entry.
    EXPECT_EQ(c.records, (std::map<RecordKey, std::string>{{{1, 2, 3}, "later"}}));
}

TEST(Compendium, RoleValuesAndDefaults) {
    // A role holding only kind = "animal".
    RoleEntry animal = role_of("[role.x]\nkind = \"animal\"\n", "x");
    // Starts from a default RoleEntry, so the comparison also covers the fields not set here, such
    // as the empty armour.
    RoleEntry expect;
    expect.id = "x";
    expect.label = "x";
    expect.animal = true;
    expect.upp = {7, 7, 7, 7, 7, 7};
    // An animal gets a natural weapon even if the text describes none.
    expect.natural_weapon = NaturalWeapon{0, 1};
    EXPECT_EQ(animal, expect);

    // A non-table role: all defaults, no natural weapon.
    RoleEntry plain = role_of("[role]\ny = 1\n", "y");
    EXPECT_EQ(plain.label, "y");
    EXPECT_FALSE(plain.natural_weapon);
    EXPECT_FALSE(plain.animal);

    // These roles mix wrong types, unknown words and oversized numbers. Each such value falls
    // back, wraps or is dropped on its own, and the rest of its role is still read.
    const char* text =
        "[skill_alias]\nSword = \"Large Blade\"\nSMG = 4\n"
        "[role.c]\nkind = \"character\"\nlabel = \"C\"\nsource = \"s\"\nmorale = \"very_high\"\n"
        "upp = \"zz!\"\nhits = [4294967299, \"x\", 9]\ntactics_pool_contribution = \"2\"\n"
        "skills = { \"Large Blade\" = 3, Sword = 1, SMG = 2, Tactics = 5, Leader = 4, Recon = -1, "
        "Note = \"x\" }\nequipment = { armor = 285, weapon = 259, from_record = \"true\" }\n"
        "[role.d]\nmorale = \"low\"\nupp = \"7\"\nequipment = { armor = 40, from_record = true }\n"
        "tactics_pool_contribution = 4294967295\n"
        "[role.e]\nmorale = \"high\"\nequipment = 3\narmor = 33\n"
        "[role.f]\nkind = \"animal\"\nmorale = \"very_low\"\narmor = \"ablat\"\nweapons = \"claws "
        "+ 12 \"\n"
        "weapon_hits = 3\nequipment = { armor = 38, weapon = 4 }\n"
        "[role.g]\nkind = \"animal\"\narmor = \"Ablat\"\nweapons = \"claws+1 and teeth+1\"\n"
        "weapon_hits = \"2\"\n"
        "[role.h]\nkind = \"Animal\"\narmor = \"jack\"\n";
    const Compendium k = loaded(text);
    const RoleEntry& c = k.roles.at("c");
    EXPECT_EQ(c.label, "C");
    EXPECT_EQ(c.source, "s");
    // "very_high" is not a known morale, so the default stays.
    EXPECT_EQ(c.morale, Morale::Average);
    // Letters count on from 9, which makes z 35. The '!' and the missing places take the default
    // 7.
    EXPECT_EQ(c.upp, (std::array<std::int32_t, 6>{35, 35, 7, 7, 7, 7}));
    // 4294967299 is 2^32 + 3 and is cut to 3, the string counts as 0, and the third number is
    // ignored.
    EXPECT_EQ(c.hits, (std::array<std::int32_t, 2>{3, 0}));
    // Sword, an alias of Large Blade, sorts after it and wins; SMG's alias is no string.
    EXPECT_EQ(c.skills,
              (std::map<std::string, std::int32_t>{
                  {"Large Blade", 1}, {"Leader", 4}, {"Recon", -1}, {"SMG", 2}, {"Tactics", 5}}));
    EXPECT_EQ(c.tactics, 5);  // a string contribution falls back to the Tactics skill
    // The leader and recon values are taken from the skills of those names.
    EXPECT_EQ(c.leader, 4);
    EXPECT_EQ(c.recon, -1);
    EXPECT_EQ(c.armour, (ArmourValues{0, 0, 1, true}));  // 285 is item 29, jack
    // 259 is cut to its low byte, 3.
    EXPECT_EQ(c.weapon, std::optional<std::uint8_t>(3));
    // The quoted "true" is a string, not a boolean, and leaves the flag off.
    EXPECT_FALSE(c.from_record);
    EXPECT_FALSE(c.natural_weapon);

    const RoleEntry& d = k.roles.at("d");
    EXPECT_EQ(d.morale, Morale::Low);
    EXPECT_EQ(d.upp, (std::array<std::int32_t, 6>{7, 7, 7, 7, 7, 7}));
    // Item 40 is not armour, which leaves the value empty instead of zero.
    EXPECT_FALSE(d.armour);
    EXPECT_TRUE(d.from_record);
    // 4294967295 is 2^32 - 1 and becomes -1 as a signed 32-bit number.
    EXPECT_EQ(d.tactics, -1);
    EXPECT_FALSE(d.weapon);

    const RoleEntry& e = k.roles.at("e");
    EXPECT_EQ(e.morale, Morale::High);
    EXPECT_FALSE(e.armour);  // a character's armour is only read inside equipment

    const RoleEntry& f = k.roles.at("f");
    EXPECT_EQ(f.morale, Morale::VeryLow);
    // For an animal the armour name outside equipment counts: this is ablat, not item 38 from its
    // equipment table.
    EXPECT_EQ(f.armour, (ArmourValues{1, 6, 1, true}));
    // The spaces around the plus sign and after the number are accepted.
    EXPECT_EQ(f.natural_weapon, (NaturalWeapon{12, 3}));
    EXPECT_EQ(f.weapon, std::optional<std::uint8_t>(4));  // read, although an animal

    const RoleEntry& g = k.roles.at("g");
    // An unknown armour name gives an animal zero values, whereas a missing key leaves its armour
    // empty.
    EXPECT_EQ(g.armour, (ArmourValues{0, 0, 0, true}));  // names match exactly
    // The text with two attacks yields no bonus, and the quoted weapon_hits falls back to 1.
    EXPECT_EQ(g.natural_weapon, (NaturalWeapon{0, 1}));

    const RoleEntry& h = k.roles.at("h");
    // The kind must match exactly too, so "Animal" makes a character, whose armour outside
    // equipment is not read.
    EXPECT_FALSE(h.animal);
    EXPECT_FALSE(h.armour);
}

TEST(Compendium, EntryForTriesRecordsThenPictures) {
    const Compendium c = loaded(
        "[role.a]\n[role.b]\n[picture]\n1 = { role = \"a\" }\n2 = { role = \"missing\" }\n"
        "[[record]]\nworld = 1\narea = 0\nrecord = 5\nrole = \"b\"\n"
        "[[record]]\nworld = 1\narea = 0\nrecord = 6\nrole = \"gone\"\n");
    // Fixes world 1 and area 0 and turns a null result into "none", so each check compares plain
    // strings.
    const auto id = [&](std::uint8_t record, std::uint8_t picture) -> std::string {
        const RoleEntry* e = entry_for(c, 1, 0, record, picture);
        return e ? e->id : "none";
    };
    // Picture 1 alone would give "a", so the record goes first.
    EXPECT_EQ(id(5, 1), "b");
    EXPECT_EQ(id(6, 1), "none");  // the record's role is missing: the picture is not tried
    EXPECT_EQ(id(7, 1), "a");
    EXPECT_EQ(id(7, 2), "none");
    EXPECT_EQ(id(7, 3), "none");
    // World and area are swapped against the stored key {1, 0, 5}; code that mixed them up would
    // find "b".
    EXPECT_EQ(entry_for(c, 0, 1, 5, 9), nullptr);
}

TEST(Compendium, ArmourByName) {
    EXPECT_EQ(armour_by_name("TL9 HE vacc suit")->item, 36);
    EXPECT_EQ(armour_by_name("battle dress")->values, (ArmourValues{10, 10, 10, false}));
    EXPECT_EQ(armour_by_name("Jack"), nullptr);
    EXPECT_EQ(armour_by_name("none"), nullptr);
}

// The built-in text.
struct CharacterRow {
    const char* id;
    const char* label;
    Morale morale;
    std::array<std::int32_t, 6> upp;
    std::array<std::int32_t, 2> hits;
    // Equals the Tactics level in the skills, or 0 for a role without that skill.
    std::int32_t tactics;
    // An item number, where 0 is a real weapon, the thug's. Only an empty value means none.
    std::optional<std::uint8_t> weapon;
    std::optional<ArmourValues> armour;
    std::map<std::string, std::int32_t> skills;
};

TEST(DefaultNpcsToml, TheBuiltInText) {
    const std::string_view text = DEFAULT_NPCS_TOML;
    // CR LF line ends throughout.
    std::size_t lf = 0, crlf = 0;
    // The k > 0 test keeps the look back from reading before the first character.
    for (std::size_t k = 0; k < text.size(); ++k)
        if (text[k] == '\n') {
            ++lf;
            if (k > 0 && text[k - 1] == '\r') ++crlf;
        }
    // Without this an empty text would pass the next check with 0 equal to 0.
    EXPECT_GT(lf, 100u);
    EXPECT_EQ(crlf, lf);

    const Compendium c = loaded(text);
    EXPECT_EQ(c.version, "1.0");
    // Whole maps are compared, so an extra code fails as well as a missing one. Codes 4 and 11
    // share one skill name.
    EXPECT_EQ(c.weapon_skill, (std::map<std::uint8_t, std::string>{{4, "Combat Rifleman"},
                                                                   {11, "Combat Rifleman"},
                                                                   {15, "Small Blade"},
                                                                   {16, "Demolition"},
                                                                   {18, "Energy Weapons"},
                                                                   {22, "Forward Observer"},
                                                                   {28, "Handgun"},
                                                                   {29, "Heavy Weapons"},
                                                                   {38, "Laser Weapons"},
                                                                   {45, "Neural Weapons"},
                                                                   {50, "Rifleman"},
                                                                   {62, "Submachinegun"},
                                                                   {65, "Large Blade"}}));
    // 8 characters, 7 animals and 10 assassins, which are checked group by group below.
    EXPECT_EQ(c.roles.size(), 25u);
    EXPECT_EQ(c.picture.size(), 56u);
    // The ten assassins' records and one for the Veshani officer.
    EXPECT_EQ(c.records.size(), 11u);

    const ArmourValues combat{10, 10, 10, false}, flak{3, 3, 3, true}, mesh{2, 2, 2, true},
        jack{0, 0, 1, true};
    const std::vector<CharacterRow> characters = {
        {"veshani_trooper",
         "Veshani trooper",
         Morale::High,
         {7, 7, 3, 6, 7, 7},
         {3, 3},
         1,
         23,
         combat,
         {{"Combat Rifleman", 3},
          {"Computer", 0},
          {"Grav Vehicle", 0},
          {"Laser Weapons", 0},
          {"Small Blade", 1},
          {"Tactics", 1}}},
        {"veshani_officer",
         "Veshani officer",
         Morale::High,
         {10, 9, 5, 5, 10, 4},
         {4, 5},
         1,
         21,
         combat,
         {{"ATV", 1},
          {"Combat Rifleman", 2},
          {"Computer", 0},
          {"Electronics", 1},
          {"Grav Vehicle", 1},
          {"Helicopter", 1},
          {"Laser Weapons", 0},
          {"Leader", 1},
          {"Mechanical", 1},
          {"Medical", 1},
          {"Submachinegun", 1},
          {"Tactics", 1}}},
        {"police",
         "police officer",
         Morale::Average,
         {7, 11, 4, 9, 8, 11},
         {3, 5},
         1,
         4,
         flak,
         {{"Broker", 1},
          {"Computer", 0},
          {"Forensic", 1},
          {"Grav Vehicle", 2},
          {"Handgun", 0},
          {"Interview", 1},
          {"Legal", 1},
          {"Robot Ops", 1},
          {"Small Blade", 1},
          {"Streetwise", 1},
          {"Tactics", 1}}},
        {"pirate",
         "pirate",
         Morale::Average,
         {7, 7, 8, 8, 6, 6},
         {3, 5},
         1,
         12,
         mesh,
         {{"Brawling", 1},
          {"Computer", 0},
          {"Forgery", 1},
          {"Grav Vehicle", 0},
          {"Pilot", 1},
          {"Rifleman", 2},
          {"Small Blade", 2},
          {"Tactics", 1},
          {"Vacc Suit", 0}}},
        {"thug",
         "thug",
         Morale::Low,
         {7, 9, 7, 8, 6, 9},
         {3, 5},
         0,
         0,
         std::nullopt,
         {{"Brawling", 2},
          {"Computer", 0},
          {"Grav Vehicle", 0},
          {"Handgun", 0},
          {"Streetwise", 2}}},
        {"guard",
         "guard",
         Morale::Average,
         {4, 8, 10, 12, 9, 6},
         {3, 5},
         0,
         13,
         flak,
         {{"Combat Rifleman", 1}, {"Computer", 0}, {"Grav Vehicle", 1}, {"Rifleman", 1}}},
        {"merchant_guard",
         "merchant guard",
         Morale::Low,
         {8, 8, 6, 4, 3, 7},
         {3, 5},
         0,
         10,
         jack,
         {{"Computer", 1},
          {"Grav Vehicle", 0},
          {"Handgun", 1},
          {"Mechanical", 1},
          {"Pilot", 1},
          {"Small Blade", 1},
          {"Streetwise", 1},
          {"Vacc Suit", 0}}},
        {"civilian",
         "civilian",
         Morale::VeryLow,
         {7, 7, 10, 5, 5, 6},
         {4, 5},
         0,
         26,
         std::nullopt,
         {}},
    };
    for (const CharacterRow& row : characters) {
        // at() throws for a missing id, which fails the test at this row.
        const RoleEntry& e = c.roles.at(row.id);
        EXPECT_FALSE(e.animal) << row.id;
        EXPECT_EQ(e.label, row.label) << row.id;
        EXPECT_EQ(e.source, "generated") << row.id;
        EXPECT_EQ(e.morale, row.morale) << row.id;
        EXPECT_EQ(e.upp, row.upp) << row.id;
        EXPECT_EQ(e.hits, row.hits) << row.id;
        EXPECT_EQ(e.tactics, row.tactics) << row.id;
        EXPECT_EQ(e.weapon, row.weapon) << row.id;
        EXPECT_EQ(e.armour, row.armour) << row.id;
        EXPECT_EQ(e.skills, row.skills) << row.id;
        EXPECT_FALSE(e.from_record) << row.id;
    }

    struct AnimalRow {
        const char* id;
        const char* label;
        std::array<std::int32_t, 2> hits;
        NaturalWeapon weapon;
    };
    const std::vector<AnimalRow> animals = {
        {"animal_horned", "horned brute", {4, 3}, {1, 2}},
        {"animal_masked", "masked beast", {10, 4}, {0, 2}},
        {"animal_fanged", "fanged hunter", {6, 2}, {0, 2}},
        {"animal_lizard", "lizard", {6, 4}, {0, 2}},
        {"animal_tendril", "tendril creature", {6, 6}, {0, 3}},
        {"animal_brute", "green brute", {17, 8}, {0, 3}},
        {"animal_wraith", "smoke wraith", {7, 2}, {1, 2}},
    };
    for (const AnimalRow& row : animals) {
        const RoleEntry& e = c.roles.at(row.id);
        EXPECT_TRUE(e.animal) << row.id;
        EXPECT_EQ(e.label, row.label) << row.id;
        EXPECT_EQ(e.hits, row.hits) << row.id;
        // The zeros are a value that is present, not an empty optional.
        EXPECT_EQ(e.armour, (ArmourValues{0, 0, 0, true})) << row.id;
        EXPECT_EQ(e.natural_weapon, row.weapon) << row.id;
        // Average morale and a upp of sevens are what a role gets when it sets neither.
        EXPECT_EQ(e.morale, Morale::Average) << row.id;
        EXPECT_EQ(e.upp, (std::array<std::int32_t, 6>{7, 7, 7, 7, 7, 7})) << row.id;
        EXPECT_TRUE(e.skills.empty()) << row.id;
    }

    // The assassins, by the records that drop their ID cards, in the order of their roles.
    const std::vector<RecordKey> keys = {{1, 0, 28}, {0, 3, 17}, {1, 0, 29}, {3, 0, 14},
                                         {5, 2, 4},  {2, 0, 32}, {2, 3, 3},  {7, 0, 10},
                                         {6, 1, 2},  {5, 0, 14}};
    // Entry k belongs to keys[k]. The ten strings all differ, so the keys must lead to ten
    // separate roles.
    const std::vector<std::string> upps = {"774667", "77799B", "777AA5", "774774", "447476",
                                           "7AA774", "77A47B", "777477", "7AAAA6", "77474B"};
    std::size_t leaders = 0;
    for (std::size_t k = 0; k < keys.size(); ++k) {
        // Picture 25 leads to no role, so a result here can only come from the record entry.
        const RoleEntry* e = entry_for(c, keys[k].world, keys[k].area, keys[k].record, 25);
        ASSERT_NE(e, nullptr) << k;
        EXPECT_TRUE(e->id.starts_with("assassin_")) << e->id;
        // With this flag the armour comes from the NPC's own record, which fits the empty armour
        // expected below.
        EXPECT_TRUE(e->from_record) << e->id;
        EXPECT_EQ(e->tactics, 0) << e->id;
        EXPECT_FALSE(e->armour) << e->id;
        EXPECT_FALSE(e->weapon) << e->id;
        std::array<std::int32_t, 6> upp{};
        // "77799B" becomes 7, 7, 7, 9, 9, 11, since 'B' - 'A' + 10 is 11.
        for (std::size_t j = 0; j < 6; ++j)
            upp[j] = upps[k][j] <= '9' ? upps[k][j] - '0' : upps[k][j] - 'A' + 10;
        EXPECT_EQ(e->upp, upp) << e->id;
        EXPECT_GE(e->skills.size(), 4u) << e->id;
        EXPECT_LE(e->skills.size(), 8u) << e->id;
        if (e->leader == 2 && e->recon == 3) ++leaders;
    }
    // Exactly one assassin has both Leader 2 and Recon 3.
    EXPECT_EQ(leaders, 1u);
    const RoleEntry* officer = entry_for(c, 2, 0, 31, 0);
    ASSERT_NE(officer, nullptr);
    EXPECT_EQ(officer->id, "veshani_officer");

    // Picture 25 names a role the text does not define.
    EXPECT_EQ(c.picture.at(25), "assassin");
    // Record 27 has no entry, so the picture decides: 25 leads nowhere, while 49 leads to the
    // trooper.
    EXPECT_EQ(entry_for(c, 1, 0, 27, 25), nullptr);
    EXPECT_EQ(entry_for(c, 1, 0, 27, 49)->id, "veshani_trooper");
}

// What the scenario code reads of each role: attitude, picture, and for characters their
// skills and spare clips.
TEST(DefaultNpcsToml, RolesCarryTheScenarioKeys) {
    // Parses the document without load, so that the raw keys can be checked by name and type.
    const auto root = parse_document(DEFAULT_NPCS_TOML);
    ASSERT_TRUE(root) << root.error();
    // Refers into root, which must therefore stay alive through the loop.
    const RulesTable& roles = *root->at("role").table();
    for (const auto& [id, value] : roles) {
        const RulesTable& role = *value.table();
        const std::string kind = *role.at("kind").string();
        const std::string attitude = *role.at("attitude").string();
        // Every role but these two must be hostile, the animals included.
        const std::string expect = id == "police"     ? "police"
                                   : id == "civilian" ? "neutral"
                                                      : "hostile";
        EXPECT_EQ(attitude, expect) << id;
        EXPECT_TRUE(role.at("picture").integer()) << id;
        ASSERT_TRUE(role.contains("gen")) << id;
        if (kind == "character") {
            EXPECT_TRUE(role.at("skills").table()) << id;
            // Required of each character, even the civilian.
            EXPECT_TRUE(role.at("equipment").table()->at("clips").integer()) << id;
        } else {
            // No third kind is allowed, so a misspelt one fails here.
            EXPECT_EQ(kind, "animal");
        }
    }
}

}  // namespace
