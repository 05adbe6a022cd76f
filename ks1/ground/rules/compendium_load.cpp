/*
 * Converts a parsed rules tree into a compendium and answers which role an NPC record plays.
 * Parsing comes first and its error is passed on unchanged; after that each section is optional,
 * and entries of the wrong type are skipped or defaulted. Aliases have to be gathered before the
 * roles, because reading a role rewrites its skill names through them. Records and pictures keep
 * role ids as text that is resolved only at lookup, so an id without a role does not stop the
 * load.
 */
#include "ks1/ground/rules/compendium_load.h"

#include <charconv>
#include <utility>

#include "ks1/ground/rules/rules_text.h"

namespace ks1::compendium {

namespace {

const RulesValue* find(const RulesTable& table, std::string_view key) {
    const auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
}

// Like the two finders below, this gives null both for an absent key and for a value of another
// type, so callers treat the two cases alike.
const RulesTable* find_table(const RulesTable& table, std::string_view key) {
    const RulesValue* v = find(table, key);
    return v ? v->table() : nullptr;
}

const std::string* find_string(const RulesTable& table, std::string_view key) {
    const RulesValue* v = find(table, key);
    return v ? v->string() : nullptr;
}

const std::int64_t* find_integer(const RulesTable& table, std::string_view key) {
    const RulesValue* v = find(table, key);
    return v ? v->integer() : nullptr;
}

// The low 32 and low 8 bits, as unsigned cuts.
std::int32_t low32(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}
// Out-of-range numbers wrap without an error: 300 becomes 44 and -1 becomes 255.
std::uint8_t low8(std::int64_t v) {
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v));
}

// A key read as an unsigned 8-bit decimal number: an optional "+", then digits, at most 255.
std::optional<std::uint8_t> number_key(std::string_view key) {
    if (key.starts_with('+')) key.remove_prefix(1);
    if (key.empty()) return std::nullopt;
    unsigned value = 0;
    for (const char c : key) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit keeps the sum at 2559 or less, so a long run of digits cannot
        // overflow. Leading zeros are accepted, which makes "7", "+7" and "007" the same number.
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

// Digits stand for themselves and letters go on from 10 in either case, so "C" is 12. Any other
// character yields 7, the default ability value.
std::int32_t base36(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return 7;
}

std::string_view trimmed(std::string_view s) {
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const std::size_t first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    // A first non-space character was found, so the backward search finds one as well and the
    // length cannot wrap.
    return s.substr(first, s.find_last_not_of(kSpace) - first + 1);
}

// The bonus of an animal's `weapons` text: the number after the first "+", else 0.
std::int32_t weapon_bonus(const std::string* weapons) {
    if (!weapons) return 0;
    const std::size_t plus = weapons->find('+');
    if (plus == std::string::npos) return 0;
    const std::string_view rest = trimmed(std::string_view(*weapons).substr(plus + 1));
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // The whole remainder has to be a number: "claws +2" gives 2, but "claws +2, bite" gives 0
    // because text follows the digit.
    if (ec != std::errc() || ptr != rest.data() + rest.size() || rest.empty()) return 0;
    return value;
}

Morale morale_of(const std::string* text) {
    if (!text) return Morale::Average;
    if (*text == "very_low") return Morale::VeryLow;
    if (*text == "low") return Morale::Low;
    if (*text == "high") return Morale::High;
    // Unrecognised text ends up here and is treated like a missing morale.
    return Morale::Average;
}

std::int32_t skill_or_zero(const std::map<std::string, std::int32_t>& skills,
                           std::string_view name) {
    const auto it = skills.find(std::string(name));
    return it == skills.end() ? 0 : it->second;
}

using Aliases = std::map<std::string, std::string, std::less<>>;

RoleEntry read_role(const std::string& id, const RulesValue& value, const Aliases& aliases) {
    RoleEntry e;
    e.id = id;
    // The defaults are set before the type test, so a role whose value is not a table still loads,
    // labelled by its id and with every ability at 7.
    e.label = id;
    e.upp.fill(7);
    const RulesTable* t = value.table();
    if (!t) return e;

    const std::string* kind = find_string(*t, "kind");
    e.animal = kind && *kind == "animal";

    if (const RulesTable* skills = find_table(*t, "skills")) {
        for (const auto& [name, level] : *skills) {
            const std::int64_t* n = level.integer();
            if (!n) continue;
            const auto alias = aliases.find(name);
            // Skills are stored under their aliased names, which the Tactics, Leader and Recon
            // lookups below depend on. When two names lead to the same skill, the one visited
            // later wins.
            e.skills[alias == aliases.end() ? name : alias->second] = low32(*n);
        }
    }

    if (const RulesValue* hits = find(*t, "hits"); hits && hits->array()) {
        const RulesArray& a = *hits->array();
        // An element that is not an integer leaves its own slot at the default and does not shift
        // the other. Elements past the second are ignored.
        for (std::size_t i = 0; i < 2 && i < a.size(); ++i)
            if (const std::int64_t* n = a[i].integer()) e.hits[i] = low32(*n);
    }

    const RulesTable* equipment = find_table(*t, "equipment");
    if (equipment) {
        const RulesValue* from = find(*equipment, "from_record");
        // Only the boolean true counts; value_eq compares types first, so 1 or the string "true"
        // leaves the flag off.
        e.from_record = from && value_eq(*from, RulesValue{true});
    }

    if (e.animal) {
        // An animal names its armour by text. An unknown name means zero armour, whereas a missing
        // key leaves the value unset, and profile_from_entry then uses the NPC record's armour.
        if (const std::string* armor = find_string(*t, "armor")) {
            const fire::ArmourRow* row = armour_by_name(*armor);
            e.armour = row ? row->values : ArmourValues{0, 0, 0, true};
        }
        // An animal gets a natural weapon even when the text gives none: bonus 0 and 1 for its
        // hits.
        const std::int64_t* weapon_hits = find_integer(*t, "weapon_hits");
        e.natural_weapon = NaturalWeapon{weapon_bonus(find_string(*t, "weapons")),
                                         weapon_hits ? low32(*weapon_hits) : 1};
    } else if (equipment) {
        // For other roles the armour is an item number. One without an armour row leaves the value
        // unset, so the record's armour applies.
        if (const std::int64_t* armor = find_integer(*equipment, "armor"))
            if (const fire::ArmourRow* row = fire::armour_for_item(low8(*armor)))
                e.armour = row->values;
    }

    e.morale = morale_of(find_string(*t, "morale"));
    if (const std::string* label = find_string(*t, "label")) e.label = *label;
    // A short text replaces only the leading abilities: "A8" sets the first two to 10 and 8 and
    // leaves the other four at 7.
    if (const std::string* upp = find_string(*t, "upp"))
        for (std::size_t i = 0; i < 6 && i < upp->size(); ++i) e.upp[i] = base36((*upp)[i]);

    // An explicit contribution wins over the Tactics skill, even when it is 0.
    const std::int64_t* tactics = find_integer(*t, "tactics_pool_contribution");
    e.tactics = tactics ? low32(*tactics) : skill_or_zero(e.skills, "Tactics");
    e.leader = skill_or_zero(e.skills, "Leader");
    e.recon = skill_or_zero(e.skills, "Recon");
    if (equipment)
        if (const std::int64_t* weapon = find_integer(*equipment, "weapon"))
            e.weapon = low8(*weapon);
    if (const std::string* source = find_string(*t, "source")) e.source = *source;
    return e;
}

}  // namespace

engine::Result<Compendium> load(std::string_view text) {
    engine::Result<RulesTable> parsed = parse_document(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    const RulesTable& root = *parsed;
    Compendium out;

    if (const RulesTable* meta = find_table(root, "meta"))
        if (const std::string* version = find_string(*meta, "version")) out.version = *version;

    Aliases aliases;
    if (const RulesTable* table = find_table(root, "skill_alias"))
        for (const auto& [alias, name] : *table)
            if (const std::string* s = name.string()) aliases.emplace(alias, *s);

    if (const RulesTable* table = find_table(root, "weapon_skill"))
        for (const auto& [key, name] : *table) {
            const std::optional<std::uint8_t> code = number_key(key);
            const std::string* s = name.string();
            // Both halves must be readable; a key such as "256" or a name that is not text drops
            // the pair.
            if (code && s) out.weapon_skill[*code] = *s;
        }

    if (const RulesTable* table = find_table(root, "role"))
        for (const auto& [id, value] : *table) out.roles.emplace(id, read_role(id, value, aliases));

    if (const RulesTable* table = find_table(root, "picture"))
        for (const auto& [key, value] : *table) {
            const std::optional<std::uint8_t> number = number_key(key);
            const RulesTable* entry = value.table();
            const std::string* role = entry ? find_string(*entry, "role") : nullptr;
            if (number && role) out.picture[*number] = *role;
        }

    if (const RulesValue* records = find(root, "record"); records && records->array())
        for (const RulesValue& element : *records->array()) {
            const RulesTable* r = element.table();
            if (!r) continue;
            const std::int64_t* world = find_integer(*r, "world");
            const std::int64_t* area = find_integer(*r, "area");
            const std::int64_t* record = find_integer(*r, "record");
            const std::string* role = find_string(*r, "role");
            // An element lacking any of its four fields is passed over, and the rest of the array
            // is still read.
            if (!world || !area || !record || !role) continue;
            // The three numbers are cut to 8 bits to match the arguments of entry_for, so world
            // 257 is stored as 1. A later element with the same key replaces the earlier one.
            out.records[RecordKey{low8(*world), low8(*area), low8(*record)}] = *role;
        }
    return out;
}

const RoleEntry* entry_for(const Compendium& compendium, std::uint8_t world, std::uint8_t area,
                           std::uint8_t record, std::uint8_t picture) {
    // The pointer leads into the compendium's own map, so it is good only while the compendium
    // lives and the entry stays in it.
    const auto role = [&](const std::string& id) -> const RoleEntry* {
        const auto it = compendium.roles.find(id);
        return it == compendium.roles.end() ? nullptr : &it->second;
    };
    if (const auto it = compendium.records.find(RecordKey{world, area, record});
        it != compendium.records.end())
        return role(it->second);
    if (const auto it = compendium.picture.find(picture); it != compendium.picture.end())
        return role(it->second);
    return nullptr;
}

const fire::ArmourRow* armour_by_name(std::string_view name) {
    for (const fire::ArmourRow& row : fire::armour_table())
        if (row.name == name) return &row;
    return nullptr;
}

}  // namespace ks1::compendium
