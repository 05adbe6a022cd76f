/*
 * Decides which encounter definitions are in force for a scenario and refuses a locked fight of
 * its own that has no hostile participant. The place's definitions come first, the scenario's
 * entries replace or extend them by id, and the merged list is then checked against the NPC
 * records in the game image. Participants named by id are resolved through `npc_sheets`, so the
 * sheets must be filled and the records written before `apply_encounter` runs.
 */
#include <fmt/format.h>

#include "app/scenario/sections.h"
#include "app/scenario/sections_values.h"
#include "app/scenario/validate.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_access.h"

namespace app::scenario {
namespace {

using namespace sections;

constexpr std::uint16_t kLevel = 0xE8;
constexpr std::uint16_t kMonsterCount = ks1::dseg::kNpcCount;
constexpr std::uint64_t kMonsterLevel = 0x63F6;     // + 46 x r
constexpr std::uint64_t kMonsterAttitude = 0x6401;  // + 46 x r

// Records are 46 bytes apart: the level byte of record 2 is at 0x63F6 + 92 = 0x6452.
std::uint8_t record_byte(const ks1::GroundGame& game, std::uint64_t base, std::uint64_t r) {
    return static_cast<std::uint8_t>(
        ks1::state::peek_ds(game, static_cast<std::uint16_t>(base + 46 * r), 1));
}

// Whether one of the definition's participants is hostile on the current level.
bool has_hostile_participant(const Value& def, const ks1::GroundGame& game,
                             const Extensions& extensions) {
    // Without a `participants` array every record from 1 to the count is a candidate. With one,
    // elements that resolve to no record are dropped, so an empty array yields false.
    std::vector<std::uint64_t> records;
    if (const Value* participants = member(def, "participants");
        participants && participants->is_array()) {
        for (const Value& element : *participants)
            if (const auto r = participant_record(element, extensions)) records.push_back(*r);
    } else {
        const std::uint32_t count = ks1::state::peek_ds(game, kMonsterCount, 1);
        for (std::uint64_t r = 1; r <= count; ++r) records.push_back(r);
    }
    const auto level = static_cast<std::int8_t>(ks1::state::peek_ds(game, kLevel, 1));
    for (const std::uint64_t r : records)
        if (std::int64_t{record_byte(game, kMonsterLevel, r)} == level &&
            (record_byte(game, kMonsterAttitude, r) & 3) == 0)
            return true;
    return false;
}

}  // namespace

std::optional<std::uint64_t> participant_record(const engine::json::Value& element,
                                                const Extensions& extensions) {
    // A number is taken as it is, even if no sheet belongs to it.
    if (const auto r = non_negative(&element)) return r;
    for (const auto& [record, sheet] : extensions.npc_sheets)
        if (validate::json_equal(assets::member_or_null(sheet, "id"), element)) return record;
    return std::nullopt;
}

engine::Result<void> apply_encounter(const engine::json::Value& scenario,
                                     const assets::ScenarioData& data, const ks1::GroundGame& game,
                                     Extensions& extensions) {
    auto defs = assets::encounters_for_place(data, assets::member_or_null(scenario, "place"));
    if (!defs) return engine::fail(defs.error());
    extensions.encounter_defs = std::move(*defs);
    const Value* own = member(scenario, "encounter");
    if (!own || !own->is_array()) own = nullptr;
    if (own) {
        for (const Value& entry : *own) {
            const auto same =
                std::ranges::find_if(extensions.encounter_defs,
                                     [&](const Value& def) { return assets::same_id(def, entry); });
            if (same != extensions.encounter_defs.end())
                *same = entry;
            else
                extensions.encounter_defs.push_back(entry);
        }
    }
    for (const Value& def : extensions.encounter_defs) {
        if (str_field_or(def, "end", "") != "locked") continue;
        if (has_hostile_participant(def, game, extensions)) continue;
        // The data file's own locked fights pass without a hostile participant.
        if (!own ||
            std::ranges::none_of(*own, [&](const Value& e) { return assets::same_id(e, def); }))
            continue;
        return engine::fail(fmt::format("encounter {}: locked needs a hostile participant",
                                        str_field_or(def, "id", "")));
    }
    return {};
}

}  // namespace app::scenario
