#pragma once

// What a scenario's references point into: the W.DAT areas, the SKYF.ITM item table and the two
// rules data files (data/npcs.toml, data/encounters.toml), read once per load (and decoded again
// only when their bytes changed since the thread's last load); the lookups of worlds, levels,
// cells, rectangles and items; the encounter definitions; and the consistency check that refuses
// a place scenario before anything of it is applied.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json/read.h"
#include "engine/core/result.h"
#include "engine/data/world.h"

namespace app::assets {

using Value = engine::json::Value;

inline constexpr std::size_t kItemBytes = 46;
inline constexpr std::uint16_t kLightClass = 11;  // class word of the electric torch and lantern

// One SKYF.ITM record.
struct ItemRecord {
    std::array<std::uint8_t, kItemBytes> bytes{};

    // Bytes 0..28 up to the first NUL, each byte read as ISO 8859-1 and written as UTF-8.
    std::string name() const;
    // The 16-bit class word at byte 29.
    std::uint16_t class_word() const;
};

// An area slot of W.DAT: an outdoor world entry, or none for an INSIDE entry.
using AreaSlots = std::vector<std::optional<engine::world::Outdoor>>;

struct ScenarioData {
    AreaSlots areas;
    std::vector<ItemRecord> items;  // item n is record n
    Value npcs;                     // data/npcs.toml, checked against "ks1-npcs-v1"
    Value encounters;               // data/encounters.toml, checked when it is used
    // Where the two data files were looked for; the squad reads the rules text from there.
    std::filesystem::path data_folder;
};

// The embedded NPC schema "ks1-npcs-v1" and the built-in data/encounters.toml.
std::string_view npcs_schema_text();
std::string_view default_encounters_toml();

// The folder "data" beside the program's executable.
engine::Result<std::filesystem::path> default_data_folder();

// W.DAT and SKYF.ITM from the game folder, then data/npcs.toml and data/encounters.toml from
// `data_folder`; the first failure is the result.
engine::Result<ScenarioData> load_scenario_data(const std::filesystem::path& game_folder,
                                                const std::filesystem::path& data_folder);

// The same data kept on the calling thread from its last read: the four files are read every
// time, and decoded, parsed and checked again only when one of them (or the folder) differs from
// the bytes the kept data was made from; a failure is not kept. For the loads of a session,
// which would otherwise parse and check the same data files at every load.
engine::Result<std::shared_ptr<const ScenarioData>> kept_scenario_data(
    const std::filesystem::path& game_folder, const std::filesystem::path& data_folder);

// The file at `path` as UTF-8 text of at most 1 MiB, opened without waiting and refused unless
// it is a regular file; each message begins with `prefix` and ": ". With `missing_is_none` a
// file or a folder on its path that does not exist gives none.
engine::Result<std::optional<std::string>> read_capped_text(const std::filesystem::path& path,
                                                            std::string_view prefix,
                                                            bool missing_is_none);

// data_folder/name as text: `fallback` when the file or a folder on its path does not exist;
// refused when it is no regular file, cannot be read, is not UTF-8 or exceeds 1 MiB.
engine::Result<std::string> read_data_file(const std::filesystem::path& data_folder,
                                           std::string_view name, std::string_view fallback);

// A TOML document as the JSON value that scenario files become; the reader's message names no
// file.
engine::Result<Value> parse_toml(std::string_view text);

// Item `id` of SKYF.ITM, whose name must equal `name` byte for byte when one is given.
engine::Result<ItemRecord> check_item(const ScenarioData& data, std::uint64_t id,
                                      std::optional<std::string_view> name, std::string_view key);

// World lookups.

// Area `area` of world `world`: W.DAT slot first[world] + area of the eight worlds' slots.
engine::Result<const engine::world::Outdoor*> world_area(const AreaSlots& areas, std::int64_t world,
                                                         std::int64_t area);
// The map that starts at the offset which the area's level table gives `level`.
engine::Result<const engine::world::Area*> level_map(const engine::world::Outdoor& area,
                                                     std::uint64_t level);
// Indoor maps are named "INSIDE" or "inside"; every other map is outdoors.
bool is_outdoor(const engine::world::Area& map);
// A cell where nobody may be placed.
bool is_event_cell(std::uint16_t word);
// The vehicle types that the area's rental office rents: bit t - 1 for type t.
std::uint8_t rentable_vehicles(const engine::world::Outdoor& area);
// The object record's level and its cell [row, col].
std::uint8_t record_level(const engine::world::ObjectRecord& record);
Value record_cell(const engine::world::ObjectRecord& record);

// A [row, col] on the map, inside it and no event cell.
engine::Result<void> check_cell(const engine::world::Area& map, const Value& cell,
                                std::string_view key);
// [[r0, c0], [r1, c1]] in order and inside a map of `down` x `across` blocks.
engine::Result<void> check_rect(std::uint8_t down, std::uint8_t across, const Value& rect,
                                std::string_view key);
// |a[k] - b[k]|, a missing or invalid element counting as 0.
std::uint64_t axis_distance(const Value& a, const Value& b, std::size_t k);

// Encounter definitions.

// The `[[npc]]` ids of a scenario, each with its entry.
using NpcIds = std::map<std::string, const Value*, std::less<>>;

// data/encounters.toml checked whole, then its definitions on the place, in file order.
engine::Result<std::vector<Value>> encounters_for_place(const ScenarioData& data,
                                                        const Value& place);
// One definition on a level of `down` x `across` blocks in an area of `records` records;
// `ids` is null for the data file, which knows no `[[npc]]` ids.
engine::Result<void> check_encounter_def(const ScenarioData& data, const Value& entry,
                                         std::uint8_t down, std::uint8_t across,
                                         std::int64_t records, const NpcIds* ids,
                                         std::string_view key);
// Whether the `id` members are equal (two missing ids are).
bool same_id(const Value& a, const Value& b);

// Place scenarios.

// Whether a `party.items` entry holds a switched-on light in its hands or its pack.
bool holds_lit_light(const ScenarioData& data, const Value& entry);
// Whether some entry's `id` is the text `id`.
bool has_id(const Value& entries, std::string_view id);
// The scenario against the world data, the item table and the data files: the first message
// that refuses it. Writes nothing.
engine::Result<void> check_assets(const ScenarioData& data, const Value& scenario);

}  // namespace app::assets

namespace app::scenario {

// Whether the entry's `where` has the place's world, area and level (equal JSON values; a
// missing member is null, and an integer never equals a non-integer).
bool encounter_matches_place(const engine::json::Value& entry, const engine::json::Value& place);

}  // namespace app::scenario
