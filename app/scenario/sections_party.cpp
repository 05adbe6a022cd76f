/*
 * Applies a scenario's party section to the game: money, cargo, clock and ship damage first, then
 * members, then items. Apart from the lights counter, values go through pokes::write_target under
 * names such as party.chars[0].hits. A carried item occupies two places: an object record with id,
 * qty and charge, and an inventory cell holding that object's index plus one, where 0 means empty.
 * Each step stops at the first error, and writes made before it stay in place.
 */
#include <fmt/format.h>

#include "app/scenario/sections.h"
#include "app/scenario/sections_values.h"
#include "ks1/machine/memory_access.h"

namespace app::scenario {
namespace {

using namespace sections;
using engine::Result;

constexpr std::uint64_t kCells = 23;
constexpr std::uint64_t kPackCells = 19;
constexpr std::uint64_t kObjects = 256;
constexpr std::uint32_t kFreeObject = 255;
constexpr std::uint16_t kLightsCounter = 3970;
constexpr unsigned kStations = 12;
constexpr std::uint32_t kAbsentFlag = 2;

// A named group of cells as a half-open range: hands covers cells 21 and 22, armor only 20. Cell
// 19 belongs to no group, so items are not placed there, though clear_cells empties it.
struct List {
    std::string_view name;
    std::uint64_t first, end;
};
constexpr List kLists[] = {{"hands", 21, 23}, {"armor", 20, 21}, {"pack", 0, kPackCells}};

std::string char_target(std::int64_t slot, std::string_view field) {
    return fmt::format("party.chars[{}].{}", slot, field);
}

// A missing, negative or non-integer value leaves the target as it is and still counts as success,
// so a scenario needs to name only what it changes.
Result<void> write_if(SymbolicModel& model, ks1::GroundGame& game, const Value& object,
                      std::string_view key, const std::string& target) {
    if (const auto v = non_negative(object, key))
        return pokes::write_target(model, game, target, low32(*v));
    return {};
}

// Reads the target and writes it back with `bits` set or cleared.
Result<void> set_bits(SymbolicModel& model, ks1::GroundGame& game, const std::string& target,
                      std::uint32_t bits, bool set) {
    auto v = pokes::read_target(model, game, target);
    if (!v) return engine::fail(v.error());
    return pokes::write_target(model, game, target, set ? (*v | bits) : (*v & ~bits));
}

Result<void> apply_money_cargo_clock_damage(const Value& scenario, const Value& party,
                                            ks1::GroundGame& game, SymbolicModel& model) {
    for (std::string_view key : {"credits", "fuel"})
        if (auto r = write_if(model, game, party, key, fmt::format("party.{}", key)); !r) return r;
    if (const Value* cargo = member(party, "cargo")) {
        // A cargo member sets all 20 slots, with 0 for entries that are missing or unusable. With
        // [5, -1], slot 0 gets 5 and slots 1 to 19 get 0.
        for (std::size_t i = 0; i < 20; ++i) {
            std::uint64_t v = 0;
            if (cargo->is_array() && i < cargo->size()) v = non_negative(&(*cargo)[i]).value_or(0);
            if (auto r =
                    pokes::write_target(model, game, fmt::format("party.cargo[{}]", i), low32(v));
                !r)
                return r;
        }
    }
    if (auto r =
            write_if(model, game, assets::member_or_null(scenario, "time"), "date", "party.clock");
        !r)
        return r;
    const Value& damage = assets::member_or_null(party, "damage");
    if (const Value* sections = member(damage, "sections"); sections && sections->is_array()) {
        for (std::size_t i = 0; i < sections->size(); ++i) {
            const auto v = non_negative(&(*sections)[i]);
            // Unlike in cargo, a bad entry here is an error, and sections beyond the array's
            // length keep their value.
            if (!v) return engine::fail("party/damage/sections: byte");
            if (auto r = pokes::write_target(model, game, fmt::format("party.ship_damage[{}]", i),
                                             low32(*v));
                !r)
                return r;
        }
    }
    return write_if(model, game, damage, "hull", "party.hull_damage");
}

Result<void> apply_member(const Value& entry, ks1::GroundGame& game, SymbolicModel& model) {
    const std::int64_t slot = int_field_or(entry, "slot", 0);
    for (std::string_view key : {"hits", "hits_max", "credits", "oxygen"})
        if (auto r = write_if(model, game, entry, key, char_target(slot, key)); !r) return r;
    if (const Value* skills = member(entry, "skills"); skills && skills->is_object()) {
        for (const auto& [name, level] : skills->items()) {
            const auto v = non_negative(&level);
            if (!v) return engine::fail("party/members/skills: integer");
            if (auto r = pokes::write_target(
                    model, game, char_target(slot, fmt::format("skills[{}]", name)), low32(*v));
                !r)
                return r;
        }
    }
    if (const auto present = boolean(entry, "present")) {
        // Slot 3 gives 1 << 3 = 8. The remainder keeps the shift below 32, as a 32-bit operand
        // requires.
        const std::uint32_t alive = 1u << (static_cast<std::uint64_t>(slot) % 32);
        if (auto r = set_bits(model, game, "party.alive_mask", alive, *present); !r) return r;
        if (auto r = set_bits(model, game, char_target(slot, "flags"), kAbsentFlag, !*present); !r)
            return r;
        // An absent member ends with 0 hits even if the same entry gave a hits value above.
        if (!*present) {
            if (auto r = pokes::write_target(model, game, char_target(slot, "hits"), 0); !r)
                return r;
            // Stations store slot + 1, leaving 0 for nobody: the member in slot 2 is looked up as
            // 3. Clearing each match keeps an absent member from holding a post.
            const std::uint64_t held = static_cast<std::uint64_t>(slot) + 1;
            for (unsigned i = 0; i < kStations; ++i) {
                const std::string station = fmt::format("party.stations[{}]", i);
                auto v = pokes::read_target(model, game, station);
                if (!v) return engine::fail(v.error());
                if (*v == held)
                    if (auto r = pokes::write_target(model, game, station, 0); !r) return r;
            }
        }
    }
    // Both values are read back from the game, so the check also covers a limit the entry left
    // out: hits of 30 given alone fail if the stored hits_max is 25.
    auto hits = pokes::read_target(model, game, char_target(slot, "hits"));
    if (!hits) return engine::fail(hits.error());
    auto hits_max = pokes::read_target(model, game, char_target(slot, "hits_max"));
    if (!hits_max) return engine::fail(hits_max.error());
    if (*hits > *hits_max)
        return engine::fail(fmt::format("party/members/{}/hits: exceeds hits_max", slot));
    return {};
}

// Empties the member's 23 cells and frees the objects they held.
Result<void> clear_cells(std::uint64_t slot, ks1::GroundGame& game, SymbolicModel& model) {
    for (std::uint64_t c = 0; c < kCells; ++c) {
        const std::string cell = inventory_cell_target(slot, c);
        auto v = pokes::read_target(model, game, cell);
        if (!v) return engine::fail(v.error());
        // Cell value n points to object n - 1, so 1 to 256 are valid and other values have no
        // object to free. The value has to be read before the cell is zeroed, or the link to the
        // object is lost.
        if (*v >= 1 && *v <= kObjects)
            if (auto r = pokes::write_target(
                    model, game, fmt::format("party.objects[{}].id", *v - 1), kFreeObject);
                !r)
                return r;
        if (auto r = pokes::write_target(model, game, cell, 0); !r) return r;
    }
    return {};
}

// Lookups and checks come before the writes, so a rejected item changes no cell or object. The
// finders only look: writing the id claims the object, and the last write claims the cell.
Result<void> place_item(const Value& item, const List& list, std::int64_t slot,
                        const assets::ScenarioData& data, ks1::GroundGame& game,
                        SymbolicModel& model, std::uint16_t& lights) {
    const auto cell_slot = static_cast<std::uint64_t>(slot);
    std::uint64_t cell = 0;
    // A negative or non-integer cell counts as not given and falls through to the search. A given
    // one must be empty, since its contents are not replaced.
    if (const auto given = non_negative(item, "cell")) {
        if (list.name != "pack")
            return engine::fail(fmt::format("party/items/{}/{}/cell: only pack items take a cell",
                                            slot, list.name));
        if (*given >= kPackCells)
            return engine::fail(fmt::format("party/items/{}/pack/cell: 0..18", slot));
        auto v = pokes::read_target(model, game, inventory_cell_target(cell_slot, *given));
        if (!v) return engine::fail(v.error());
        if (*v != 0)
            return engine::fail(
                fmt::format("party/items/{}/pack/cell: cell {} is taken", slot, *given));
        cell = *given;
    } else {
        const auto free = find_free_cell(model, game, cell_slot, list.first, list.end);
        if (!free)
            return engine::fail(
                fmt::format("party/items/{}/{}: no free inventory cell", slot, list.name));
        cell = *free;
    }
    const auto object = find_free_object(model, game);
    if (!object) return engine::fail("party/items: no free object record");
    const std::int64_t id = int_field_or(item, "id", 0);
    auto record =
        assets::check_item(data, static_cast<std::uint64_t>(id), std::nullopt, "party/items");
    if (!record) return engine::fail(record.error());
    // Byte 40 of the item's data is the default charge, so a light without a charge member is
    // counted whenever that byte is not 0.
    const std::int64_t charge = int_field_or(item, "charge", record->bytes[40]);
    if (record->class_word() == assets::kLightClass && charge != 0) ++lights;
    const std::int64_t qty = int_field_or(item, "qty", 0);
    const std::pair<std::string_view, std::int64_t> fields[] = {
        {"id", id}, {"qty", qty}, {"charge", charge}};
    for (const auto& [field, value] : fields)
        if (auto r = pokes::write_target(model, game,
                                         fmt::format("party.objects[{}].{}", *object, field),
                                         static_cast<std::uint32_t>(value));
            !r)
            return r;
    // Written last, so the cell does not point to an object that is still unfilled. Object 0 is
    // stored as 1.
    return pokes::write_target(model, game, inventory_cell_target(cell_slot, cell),
                               low32(*object + 1));
}

Result<void> apply_items(const Value& entry, const assets::ScenarioData& data,
                         ks1::GroundGame& game, SymbolicModel& model, std::uint16_t& lights) {
    const std::int64_t slot = int_field_or(entry, "slot", 0);
    // Clearing has to come before placement, because it frees the cells and object records that
    // the new items then search for.
    if (!assets::is_bool(entry, "replace", false))
        if (auto r = clear_cells(static_cast<std::uint64_t>(slot), game, model); !r) return r;
    for (const List& list : kLists) {
        const Value* items = member(entry, list.name);
        if (!items) continue;
        // Armor is a single object, while hands and pack are arrays. After clearing, two hands
        // items take cells 21 and 22, and a third fails for lack of a free cell.
        if (list.name == "armor") {
            if (!items->is_object()) continue;
            if (auto r = place_item(*items, list, slot, data, game, model, lights); !r) return r;
        } else if (items->is_array()) {
            for (const Value& item : *items)
                if (auto r = place_item(item, list, slot, data, game, model, lights); !r) return r;
        }
    }
    return {};
}

}  // namespace

// Cells from 19 up pick a field by cell - 19, so 19 gives index 0 and 22 gives index 3. The min
// holds larger numbers at index 3, within the array.
std::string inventory_cell_target(std::uint64_t slot, std::uint64_t cell) {
    if (cell < kPackCells) return fmt::format("party.chars[{}].inventory[{}]", slot, cell);
    static constexpr std::string_view kNamed[] = {"raw.c_f2", "actor", "armor", "weapon"};
    return fmt::format("party.chars[{}].{}", slot,
                       kNamed[std::min<std::uint64_t>(cell - kPackCells, 3)]);
}

// Returns the lowest cell that reads 0. A cell whose read fails is passed over, not reported, so
// an empty result can mean full or unreadable.
std::optional<std::uint64_t> find_free_cell(const SymbolicModel& model, const ks1::GroundGame& game,
                                            std::uint64_t slot, std::uint64_t first,
                                            std::uint64_t end) {
    for (std::uint64_t c = first; c < end; ++c) {
        const auto v = pokes::read_target(model, game, inventory_cell_target(slot, c));
        if (v && *v == 0) return c;
    }
    return std::nullopt;
}

// An object is free when its id is 255, whatever its other fields hold, which is why clear_cells
// resets only the id.
std::optional<std::uint64_t> find_free_object(const SymbolicModel& model,
                                              const ks1::GroundGame& game) {
    for (std::uint64_t n = 0; n < kObjects; ++n) {
        const auto v = pokes::read_target(model, game, fmt::format("party.objects[{}].id", n));
        if (v && *v == kFreeObject) return n;
    }
    return std::nullopt;
}

engine::Result<void> apply_party(const engine::json::Value& scenario,
                                 const assets::ScenarioData& data, ks1::GroundGame& game,
                                 SymbolicModel& model) {
    const Value& party = assets::member_or_null(scenario, "party");
    if (auto r = apply_money_cargo_clock_damage(scenario, party, game, model); !r) return r;
    if (const Value* members = member(party, "members"); members && members->is_array())
        for (const Value& entry : *members)
            if (auto r = apply_member(entry, game, model); !r) return r;
    const Value* items = member(party, "items");
    if (!items || !items->is_array()) return {};
    // One tally runs across all entries. The poke sets the counter instead of adding to it, so it
    // must follow the last entry; a missing or empty items array leaves the counter alone.
    std::uint16_t lights = 0;
    for (const Value& entry : *items)
        if (auto r = apply_items(entry, data, game, model, lights); !r) return r;
    if (!items->empty()) ks1::state::party_poke_word(game, kLightsCounter, lights);
    return {};
}

}  // namespace app::scenario
