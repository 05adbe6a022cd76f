/*
 * Creates the scenario's NPCs, one per entry of its npc array and in that order. For each, it
 * picks a record number and saved id, derives defaults from the role's sheet and weapon, builds a
 * 46-byte record and writes it in one run. It then raises the monster count if needed, puts the
 * record number into the map cell and stores the sheet in extensions. Later entries depend on
 * earlier ones through the count and the ids in use, and the first failure ends the run.
 */
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "app/scenario/sections.h"
#include "app/scenario/sections_values.h"
#include "app/scenario/skill_level.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace app::scenario {
namespace {

using namespace sections;
using engine::Result;

constexpr std::uint16_t kSpawnMonsterCount = ks1::dseg::kNpcCount;
constexpr std::uint16_t kMonsters = 0x63F4;  // record k at kMonsters + 46 x k
constexpr std::size_t kRecordBytes = 46;
constexpr std::uint32_t kSpawnSavedIds = 400;
constexpr std::uint32_t kNoWeapon = 255;
constexpr std::size_t kSkillCode = 37;
constexpr std::size_t kRoundsPerClip = 40;

std::uint32_t monster_count(const ks1::GroundGame& game) {
    return ks1::state::peek_ds(game, kSpawnMonsterCount, 1);
}

// The smallest saved id that no record of the area carries.
std::optional<std::uint32_t> free_saved_id(const ks1::GroundGame& game) {
    std::array<bool, kSpawnSavedIds> used{};
    const std::uint32_t count = monster_count(game);
    // Records are 1-based: record 1 starts at 0x63F4 + 46 = 0x6422. Its first two bytes are the
    // saved id, matching offset 0x00 in spawn.
    for (std::uint32_t r = 1; r <= count; ++r) {
        const std::uint32_t id =
            ks1::state::peek_ds(game, static_cast<std::uint16_t>(kMonsters + kRecordBytes * r), 2);
        // Ids of 400 and up lie outside the table and cannot clash with the 0 to 399 handed out
        // here.
        if (id < kSpawnSavedIds) used[id] = true;
    }
    const auto it = std::ranges::find(used, false);
    if (it == used.end()) return std::nullopt;
    return static_cast<std::uint32_t>(it - used.begin());
}

// The role's level in the weapon's skill: the best counting entry of its `skills`, else 0.
std::uint64_t best_level(const Value& rules, const Value& role, std::string_view skill) {
    return sheet_skill_level(rules, role, skill).value_or(0);
}

std::string skill_of(const Value& rules, std::uint8_t code) {
    const Value& table = assets::member_or_null(rules, "weapon_skill");
    return str_field_or(table, fmt::format("{}", code), "");
}

// The entry's attitude wins over the role's, and neutral is the fallback. Any word other than
// hostile or police also gives 2.
std::uint8_t attitude_code(const Value& entry, const Value& role) {
    const std::string attitude =
        str_field_or(entry, "attitude", str_field_or(role, "attitude", "neutral"));
    return attitude == "hostile" ? 0 : attitude == "police" ? 1 : 2;
}

// Stores the low byte first: 300 (0x012C) becomes 2C 01. Both at and at + 1 must lie inside the
// record.
void put16(std::array<std::uint8_t, kRecordBytes>& record, std::size_t at, std::uint64_t v) {
    record[at] = static_cast<std::uint8_t>(v);
    record[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

Result<void> spawn(const Value& scenario, const Value& entry, const assets::ScenarioData& data,
                   ks1::GroundGame& game, SymbolicModel& model, Extensions& extensions) {
    const std::string role_name = str_field_or(entry, "role", "");
    const Value* role = member(assets::member_or_null(data.npcs, "role"), role_name);
    if (!role) return engine::fail("npc/role: unknown");

    const std::uint32_t count = monster_count(game);
    // By default the NPC is appended after the last record. A record number within the count
    // replaces that record and keeps its saved id; a higher one takes a new id.
    const std::int64_t k = int_field_or(entry, "record", std::int64_t{count} + 1);
    // Must run before the record is overwritten, since the new bytes replace the old row and
    // column.
    if (auto r = vacate_record_cell(game, model, k); !r) return r;

    std::uint32_t id = 0;
    if (k <= std::int64_t{count}) {
        auto kept = pokes::read_target(model, game, monster_target(k, "id"));
        if (!kept) return engine::fail(kept.error());
        id = *kept;
    } else {
        const auto free = free_saved_id(game);
        if (!free) return engine::fail("npc_spawn: no free saved NPC id");
        id = *free;
    }

    const Value& equipment = assets::member_or_null(*role, "equipment");
    const std::int64_t weapon =
        int_field_or(entry, "weapon", int_field_or(equipment, "weapon", kNoWeapon));
    auto item =
        assets::check_item(data, static_cast<std::uint64_t>(weapon), std::nullopt, "npc/weapon");
    if (!item) return engine::fail(item.error());
    const std::uint64_t level_in_skill =
        best_level(data.npcs, *role, skill_of(data.npcs, item->bytes[kSkillCode]));

    // This level is the NPC's place, used below to find the map cell; it has nothing to do with
    // level_in_skill.
    const std::int64_t level = int_field_or(
        entry, "level", int_field_or(assets::member_or_null(scenario, "place"), "level", 0));
    const Value& at = assets::member_or_null(entry, "at");
    const auto element = [&](std::size_t i) {
        return at.is_array() && i < at.size() ? non_negative(&at[i]) : std::nullopt;
    };
    const auto row_at = element(0);
    if (!row_at) return engine::fail("npc/at: row");
    const auto col_at = element(1);
    if (!col_at) return engine::fail("npc/at: col");
    const auto row = static_cast<std::uint16_t>(*row_at), col = static_cast<std::uint16_t>(*col_at);

    const std::uint8_t attitude = attitude_code(entry, *role);
    const std::int64_t leash = int_field_or(entry, "leash", 0);
    const std::int64_t picture = int_field_or(*role, "picture", 0);
    // Default hits are 8 per skill level, held within 8 to 254: level 0 gives 8, level 5 gives 40,
    // level 40 gives 254 instead of 320. The inner min keeps the multiplication from overflowing.
    const std::int64_t hits =
        int_field_or(entry, "hits",
                     static_cast<std::int64_t>(std::clamp<std::uint64_t>(
                         8 * std::min<std::uint64_t>(level_in_skill, 1u << 30), 8, 254)));
    const std::int64_t clips = int_field_or(equipment, "clips", 0);
    const std::uint64_t rounds = item->bytes[kRoundsPerClip];
    // Default ammo is one load plus the spare clips, capped at 255 to fit its byte: 2 clips of 10
    // rounds give 30, and 30 clips give 255 instead of 310. Clamping clips at -1 makes the lowest
    // result 0.
    const std::int64_t ammo = int_field_or(
        entry, "ammo",
        static_cast<std::int64_t>(std::min<std::uint64_t>(
            (static_cast<std::uint64_t>(std::clamp<std::int64_t>(clips, -1, 1 << 20)) + 1) * rounds,
            255)));
    const auto facing = non_negative(entry, "facing");
    // A given facing skips this random call, so the call for steps then becomes the first one.
    const std::uint64_t heading = facing ? *facing : ks1::state::random(game, 8);
    const std::uint8_t steps = static_cast<std::uint8_t>(5 + ks1::state::random(game, 5));

    std::array<std::uint8_t, kRecordBytes> record{};
    put16(record, 0x00, id);
    record[0x02] = static_cast<std::uint8_t>(level);
    // Positions are stored in half cells, so row 12 is written as 24. The same pair is repeated at
    // 0x20 and 0x22.
    put16(record, 0x03, 2u * row);
    put16(record, 0x05, 2u * col);
    record[0x07] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(leash) * 8);
    record[0x08] = 2;
    record[0x09] = static_cast<std::uint8_t>(picture);
    record[0x0A] = static_cast<std::uint8_t>(hits);
    record[0x0D] = attitude;
    put16(record, 0x1A, 0xFFFF);
    record[0x1E] = static_cast<std::uint8_t>(ammo);
    record[0x1F] = static_cast<std::uint8_t>(weapon);
    put16(record, 0x20, 2u * row);
    put16(record, 0x22, 2u * col);
    record[0x24] = static_cast<std::uint8_t>(heading);
    record[0x25] = steps;
    record[0x27] = 1;
    record[0x28] = 1;
    if (auto r = pokes::write_byte_run(model, game, monster_target(k, "raw"), record); !r) return r;
    // The count only grows here. Raising it makes the new record visible to the next entry, both
    // for its default number and in free_saved_id.
    if (k > std::int64_t{monster_count(game)})
        if (auto r =
                pokes::write_target(model, game, "t.monster_count", static_cast<std::uint32_t>(k));
            !r)
            return r;

    auto target = cell_attr_target(game.memory.ds, static_cast<std::uint32_t>(level), row, col);
    if (!target) return engine::fail(target.error());
    if (*target) {
        auto v = pokes::read_target(model, game, **target);
        if (!v) return engine::fail(v.error());
        // The low six bits of the cell name the record standing there, with 0 for none, and the
        // top two are kept: 0x80 with record 5 becomes 0x85.
        if ((*v & 0x3F) != 0)
            return engine::fail(
                fmt::format("npc_spawn/{}: destination occupied by record {}", k, *v & 0x3F));
        if (auto r = pokes::write_target(model, game, **target,
                                         (*v & 0xC0) | static_cast<std::uint32_t>(k));
            !r)
            return r;
    }
    const std::string attitude_target = monster_target(k, "attitude");
    // The record bytes already carry the attitude at 0x0D. This second write by name is made only
    // when model.written already has an entry for it.
    if (model.written.contains(attitude_target))
        if (auto r = pokes::write_target(model, game, attitude_target, attitude); !r) return r;

    Value sheet = Value::object();
    sheet["role"] = role_name;
    sheet["id"] = assets::member_or_null(entry, "id");
    sheet["sheet"] = *role;
    // Keyed by record number, so a later entry that reuses the record replaces the sheet.
    extensions.npc_sheets[static_cast<std::uint64_t>(k)] = std::move(sheet);
    return {};
}

}  // namespace

engine::Result<void> spawn_npcs(const engine::json::Value& scenario,
                                const assets::ScenarioData& data, ks1::GroundGame& game,
                                SymbolicModel& model, Extensions& extensions) {
    const Value* npc = member(scenario, "npc");
    if (!npc || !npc->is_array()) return {};
    for (const Value& entry : *npc)
        if (auto r = spawn(scenario, entry, data, game, model, extensions); !r) return r;
    return {};
}

}  // namespace app::scenario
