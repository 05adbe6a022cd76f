/*
 * Writes the pending space fields into the space stage. The loop sends each key to the scenario
 * entry, the ship rows or the symbol table, but holds a generated group back until the other
 * fields are in place, because the group is placed by the encounter number found in the image.
 * Last, if an encounter is selected, its ships are reset from the finished state.
 */
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "app/lockstep/schema.h"
#include "app/lockstep/symbolic.h"
#include "app/scenario/assets_values.h"
#include "app/scenario/space.h"
#include "ks1/space/encounters.h"
#include "ks1/space/image_words.h"
#include "ks1/space/space_image.h"

namespace app::space {
namespace {

using engine::Result;

constexpr std::uint16_t kShipRecordBytes = 30;
constexpr std::uint16_t kRecordsPerGroup = 4;
constexpr std::size_t kPendingShipRows = 18;
constexpr std::uint16_t kShipRowBytes = 10;
// The order is the layout: field m is the 16-bit word at byte 2 * m of a row.
constexpr std::array<std::string_view, 5> kShipFields = {"x", "y", "active", "dstx", "dsty"};
constexpr std::array<std::string_view, 3> kKinds = {"light", "medium", "heavy"};

// The party fields, then the space image's fields, of the canonical state schema.
const symbolic::SymbolTable& space_fields() {
    // Built once, on first use, and kept for the life of the program, so entry pointers from find
    // stay valid between calls.
    static const symbolic::SymbolTable table = [] {
        const Value& props = schema::reviewed_schema().at("properties");
        std::vector<schema::SymbolEntry> entries =
            schema::collect_symbols(props.at("party"), "party", 0);
        const auto s = schema::collect_symbols(props.at("s"), "s", 0);
        entries.insert(entries.end(), s.begin(), s.end());
        return symbolic::SymbolTable(std::move(entries));
    }();
    return table;
}

// The value's bits as an unsigned number (two's complement for negative integers).
std::optional<std::uint64_t> integer_bits(const Value& v) {
    if (!v.is_number_integer()) return std::nullopt;
    // A value of -1 becomes all one bits, so cutting it to a narrower field still leaves -1 there.
    return v.get<std::uint64_t>();
}

Result<void> write_ships(ks1::SpaceGame& game, const Value& rows) {
    if (!rows.is_array()) return engine::fail("scenario ship: ships: array");
    // Rows beyond 18 are ignored, and a shorter array leaves the later records untouched.
    for (std::size_t i = 0; i < rows.size() && i < kPendingShipRows; ++i) {
        for (std::size_t m = 0; m < kShipFields.size(); ++m) {
            const auto v = integer_bits(assets::member_or_null(rows[i], kShipFields[m]));
            if (!v)
                return engine::fail(
                    fmt::format("scenario ship: ships[{}].{}: integer", i, kShipFields[m]));
            // Field "active" (m = 2) of row 2 lands 10 * 2 + 2 * 2 = 24 bytes after kShipRecords.
            // The value is cut to its low 16 bits.
            ks1::state::space_poke_word(
                game,
                static_cast<std::uint16_t>(ks1::state::kShipRecords + kShipRowBytes * i + 2 * m),
                static_cast<std::uint16_t>(*v));
        }
    }
    return {};
}

Result<void> write_field(ks1::SpaceGame& game, const std::string& key, const Value& value) {
    // The value and the key are both checked before the first byte is written, so a rejected field
    // changes nothing.
    const auto v = integer_bits(value);
    if (!v) return engine::fail(fmt::format("scenario ship: {}: integer", key));
    const symbolic::SymbolTable& table = space_fields();
    const schema::SymbolEntry* entry = table.find(key);
    if (!entry) return engine::fail("scenario ship: unmapped S target " + key);
    auto target = symbolic::parse_byte_target(table, key);
    if (!target) return engine::fail(target.error());
    if (target->part != "s" && target->part != "party")
        return engine::fail(
            fmt::format("scenario ship: {}: section {} is not S state", key, target->part));
    for (std::uint64_t i = 0; i < entry->width; ++i) {
        // Bytes go out lowest first: 300 (0x012C) in a two-byte field is written as 0x2C, then
        // 0x01. Fields wider than 8 bytes are filled with zeros, since shifting a 64-bit value by
        // 64 or more is undefined.
        const auto byte = static_cast<std::uint8_t>(i < 8 ? *v >> (8 * i) : 0);
        const std::uint64_t at = target->address + i;
        if (target->part == "s") {
            ks1::state::space_poke_byte(game, static_cast<std::uint16_t>(at), byte);
        } else if (at < game.party.size()) {
            // Party bytes go straight into the party block; those past its end are dropped without
            // an error.
            game.party[static_cast<std::size_t>(at)] = byte;
        }
    }
    return {};
}

// The encounter number, kind, count and faction are checked before anything is cleared, so a bad
// group leaves the ship records as they were.
Result<void> apply_group(ks1::SpaceGame& game, const Value& group) {
    const std::int16_t e = ks1::state::image_words::peek_s(game, ks1::state::kCurrentGroup);
    if (e <= 0) return engine::fail("scenario ship: encounter_group needs encounter");
    const Value& kind = assets::member_or_null(group, "kind");
    const auto found = std::ranges::find_if(
        kKinds, [&](std::string_view k) { return kind.is_string() && kind == k; });
    if (found == kKinds.end())
        return engine::fail("scenario ship: encounter_group.kind: light, medium or heavy");
    const auto count = assets::as_int(assets::member_or_null(group, "count"));
    if (!count || *count < 1 || *count > 4)
        return engine::fail("scenario ship: encounter_group.count: 1..4");
    const auto faction = assets::as_int(assets::member_or_null(group, "faction"));
    if (!faction || *faction < 1 || *faction > 13)
        return engine::fail("scenario ship: encounter_group.faction: 1..13");

    // Encounters count from 1 and own four records apiece: encounter 3 starts at record 4 * 2 = 8,
    // which is 240 bytes after kShipRecordBase.
    const auto first = static_cast<std::uint16_t>(kRecordsPerGroup * (e - 1));
    // Clears the whole block of 120 bytes, so that a group of fewer than four ships does not
    // inherit old records.
    for (std::uint16_t i = 0; i < kRecordsPerGroup * kShipRecordBytes; ++i)
        ks1::state::space_poke_byte(
            game,
            static_cast<std::uint16_t>(ks1::state::kShipRecordBase + kShipRecordBytes * first + i),
            0);
    // The kind is passed as its index in kKinds: light 0, medium 1, heavy 2.
    ks1::state::spawn_ship_group(game, first, static_cast<std::int16_t>(*count),
                                 static_cast<std::uint16_t>(*faction),
                                 static_cast<std::uint16_t>(found - kKinds.begin()));
    return {};
}

}  // namespace

Result<void> apply_pending_space(ks1::SpaceGame& game,
                                 const std::map<std::string, Value>& pending) {
    const Value* group = nullptr;
    for (const auto& [key, value] : pending) {
        if (key == "space_entry") {
            game.scenario_entry =
                value.is_string() ? std::optional(value.get<std::string>()) : std::nullopt;
        } else if (key == "space_encounter_group") {
            // Points into the caller's map, which does not change during the loop, and is used
            // after the loop.
            group = &value;
        } else if (key == "s.ships") {
            if (auto r = write_ships(game, value); !r) return r;
        } else if (auto r = write_field(game, key, value); !r) {
            return r;
        }
    }
    if (group)
        if (auto r = apply_group(game, *group); !r) return r;
    // Read again here because the loop may have changed it; the encounter may also have been
    // selected before this call.
    if (ks1::state::image_words::peek_s(game, ks1::state::kCurrentGroup) > 0)
        ks1::state::reset_space_encounter(game);
    return {};
}

}  // namespace app::space
