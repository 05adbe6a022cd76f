/*
 * Checks a scenario's [ship] table against the system's object file and turns it into game state
 * by two routes. read_system compares and changes nothing; apply_ship first writes the party
 * fields through symbolic targets, then stores the space fields in a map of pending values. The
 * keys of that map are the contract with apply_pending_space, which writes them once a space stage
 * exists. Errors are returned at the first failing field, and what was written or stored before it
 * stays.
 */
#include "app/scenario/space.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <tuple>

#include <fmt/format.h>

#include "app/scenario/sections_values.h"
#include "engine/data/items.h"
#include "engine/io/files.h"

namespace app::space {
namespace {

using engine::Result;
using scenario::sections::boolean;
using scenario::sections::integer;
using scenario::sections::low32;
using scenario::sections::member;
using scenario::sections::non_negative;

constexpr std::int64_t kMaxObjects = 80;
constexpr std::int64_t kNoWorld = 255;
constexpr std::size_t kProgramSlots = 20;
constexpr std::size_t kShipRows = 18;
constexpr std::uint32_t kJumpBits = 0x03;
constexpr std::uint32_t kScoopBits = 0x18;
constexpr std::uint32_t kProgramLoaded = 0x80;
constexpr std::uint32_t kProgramRunning = 0x20;
constexpr std::int64_t kHeadingBase = 90;
constexpr std::int64_t kActiveBase = 100;

struct Station {
    std::string_view name;
    std::int64_t code;
};
constexpr std::array<Station, 7> kStations = {{{"pilot", 10},
                                               {"gunner_1", 11},
                                               {"gunner_2", 12},
                                               {"computer", 13},
                                               {"engineering", 14},
                                               {"comms", 15},
                                               {"crew", 17}}};

// The [ship] table when it is a non-empty object.
const Value* ship_of(const Value& scenario) {
    // An empty table counts as no ship at all, so the callers return success without filling in
    // defaults.
    const Value* ship = member(scenario, "ship");
    return ship && ship->is_object() && !ship->empty() ? ship : nullptr;
}

// Signed sums that the schema keeps small, formed without overflow on any input.
std::int64_t plus(std::int64_t a, std::int64_t b) {
    // Unsigned addition wraps by definition, while signed overflow would be undefined behaviour.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

Result<void> write(pokes::SymbolicModel& model, ks1::GroundGame& game, const std::string& name,
                   std::uint64_t value) {
    return pokes::write_target(model, game, name, low32(value));
}

// Reads the ship flags and writes them back with the bits of `mask` replaced by `bits`.
Result<void> replace_flags(pokes::SymbolicModel& model, ks1::GroundGame& game, std::uint32_t mask,
                           std::uint32_t bits) {
    auto flags = pokes::read_target(model, game, "party.ship_flags");
    if (!flags) return engine::fail(flags.error());
    // Bits outside the mask survive: flags 0x19 with mask 0x03 and bits 0x02 become 0x1A.
    return pokes::write_target(model, game, "party.ship_flags", (*flags & ~mask) | bits);
}

// Packs a program into one byte, the id below and the two state bits on top: id 5, loaded and
// running, gives 0x05 | 0x80 | 0x20 = 0xA5. A missing or non-positive id counts as 0, and a
// missing flag as false.
std::uint64_t program_byte(const Value& program) {
    std::uint64_t v = 0;
    if (const auto id = integer(program, "id"); id && *id > 0) v = static_cast<std::uint64_t>(*id);
    if (boolean(program, "loaded").value_or(false)) v |= kProgramLoaded;
    if (boolean(program, "running").value_or(false)) v |= kProgramRunning;
    return v;
}

// A field that its reader does not yield is skipped, so the party keeps the value it had. Damage
// sections are stricter: one bad element is an error.
Result<void> write_party_fields(const Value& ship, ks1::GroundGame& game,
                                pokes::SymbolicModel& model) {
    if (const auto system = non_negative(ship, "system"))
        if (auto r = write(model, game, "party.system", *system); !r) return r;
    if (const auto world = non_negative(ship, "world"))
        if (auto r = write(model, game, "party.planet", *world); !r) return r;
    if (const auto jump = non_negative(ship, "jump_drive"))
        if (auto r = replace_flags(model, game, kJumpBits, low32(*jump)); !r) return r;
    if (const auto scoops = boolean(ship, "fuel_scoops"))
        if (auto r = replace_flags(model, game, kScoopBits, *scoops ? kScoopBits : 0); !r) return r;
    if (const Value* programs = member(ship, "programs"); programs && programs->is_array()) {
        // Once a programs array is given, the 20 slots are rewritten as a whole: a list of 3 fills
        // slots 0 to 2 and zeroes 3 to 19, and entries past the twentieth are ignored.
        for (std::size_t i = 0; i < kProgramSlots; ++i) {
            const std::uint64_t v = i < programs->size() ? program_byte((*programs)[i]) : 0;
            if (auto r = write(model, game, fmt::format("party.programs[{}]", i), v); !r) return r;
        }
    }
    const Value& damage = assets::member_or_null(ship, "damage");
    if (const Value* sections = member(damage, "sections"); sections && sections->is_array()) {
        // Unlike the programs, a short list leaves the remaining sections as they were.
        for (std::size_t i = 0; i < sections->size(); ++i) {
            const auto v = non_negative(&(*sections)[i]);
            if (!v) return engine::fail("ship/damage/sections: byte");
            if (auto r = write(model, game, fmt::format("party.ship_damage[{}]", i), *v); !r)
                return r;
        }
    }
    if (const auto hull = non_negative(damage, "hull"))
        if (auto r = write(model, game, "party.hull_damage", *hull); !r) return r;
    return {};
}

// Keys beginning with "s." are symbolic names that write_field resolves later; "space_entry",
// "space_encounter_group" and "s.ships" get their own handling there. Values already in the map
// under the same key are replaced.
Result<void> fill_pending(const Value& ship, std::map<std::string, Value>& pending) {
    const auto put = [&](std::string key, Value value) {
        pending.insert_or_assign(std::move(key), std::move(value));
    };
    const Value* screen = member(ship, "screen");
    // This key is set even when the scenario names no screen, with "flight" as the fallback.
    put("space_entry", screen && screen->is_string() ? *screen : Value("flight"));
    // These values are copied without a type check; the pending writer rejects the wrong kinds
    // when it applies them.
    for (const auto& [from, to] :
         {std::pair{"orbit", "s.current_object"}, std::pair{"thrust", "s.thrust"},
          std::pair{"encounter", "s.encounter"},
          std::pair{"encounter_group", "space_encounter_group"}})
        if (const Value* v = member(ship, from)) put(to, *v);
    for (const auto& [from, x, y] :
         {std::tuple{"position", "s.x", "s.y"}, std::tuple{"velocity", "s.vx", "s.vy"}}) {
        const Value* v = member(ship, from);
        if (!v || !v->is_array()) continue;
        // The two coordinates are independent, so a one-element array sets x and leaves y alone.
        if (v->size() > 0) put(x, (*v)[0]);
        if (v->size() > 1) put(y, (*v)[1]);
    }
    // One heading feeds three fields with different origins: heading 30 gives s.heading 120,
    // s.direction 31 and s.view_heading 30.
    if (const auto heading = integer(ship, "heading")) {
        put("s.heading", plus(*heading, kHeadingBase));
        put("s.direction", plus(*heading, 1));
        put("s.view_heading", *heading);
    }
    // Derived from the thrust, so that the two agree: a non-zero thrust of either sign counts as
    // moving.
    if (const auto thrust = integer(ship, "thrust")) put("s.moving", *thrust != 0 ? 1 : 0);
    if (const Value* station = member(ship, "station"); station && station->is_string()) {
        // Maps the station's name to its code, for example "gunner_2" to 12. An unknown name fails
        // here, after earlier keys have already been stored.
        const auto it = std::ranges::find(kStations, station->get<std::string>(), &Station::name);
        if (it == kStations.end()) return engine::fail("ship/station: unknown station");
        put("s.station_id", it->code);
        put("s.station_active", 1);
    }
    if (const Value* ships = member(ship, "ships"); ships && ships->is_array()) {
        put("s.ship_count", ships->size());
        // The rows are padded to the full 18, so a short list also overwrites leftover ships with
        // inactive ones.
        put("s.ships", ship_rows(*ships));
    }
    return {};
}

}  // namespace

Result<void> read_system(const Value& scenario, const std::filesystem::path& game_folder) {
    const Value* ship = ship_of(scenario);
    if (!ship) return {};
    const Value& place = assets::member_or_null(scenario, "place");
    // The [ship] values win; without them the place's world stands for the system and its area for
    // the world, then 0.
    const std::int64_t system =
        integer(*ship, "system").value_or(integer(place, "world").value_or(0));
    const std::int64_t world = integer(*ship, "world").value_or(integer(place, "area").value_or(0));

    const std::string file = fmt::format("{}.STP", system);
    const std::optional<engine::Bytes> bytes = engine::files::FolderFiles(game_folder).read(file);
    if (!bytes) return engine::fail("ship/system: cannot read " + file);
    auto table = engine::bin::read_counted_table(*bytes);
    if (!table)
        return engine::fail(fmt::format("ship/system: {}: {}", file, table.error().to_text()));
    const auto count = static_cast<std::int64_t>(table->records.size());
    // The count is checked first because the orbit test below relies on it.
    if (count < 1 || count > kMaxObjects)
        return engine::fail("ship/system: STP must have 1..80 objects");
    // World 255 skips the search. Otherwise a record's first byte must be one above the world, so
    // world 3 needs a record that starts with 4.
    if (world != kNoWorld) {
        const bool found = std::ranges::any_of(
            table->records, [&](const auto& r) { return std::int64_t{r[0]} == plus(world, 1); });
        if (!found)
            return engine::fail(fmt::format("ship/world: {} is absent from {}", world, file));
    }
    // Orbits count from 0, so 5 objects allow 0 to 4; a negative orbit passes unchecked.
    if (const auto orbit = integer(*ship, "orbit"); orbit && *orbit >= 0 && *orbit >= count)
        return engine::fail(
            fmt::format("ship/orbit: {} outside {} object count {}", *orbit, file, count));
    return {};
}

Result<void> apply_ship(const Value& scenario, ks1::GroundGame& game, pokes::SymbolicModel& model,
                        scenario::Extensions& ext) {
    const Value* ship = ship_of(scenario);
    if (!ship) return {};
    // Runs before the pending fields, so a failure here leaves the pending map untouched.
    if (auto r = write_party_fields(*ship, game, model); !r) return r;
    return fill_pending(*ship, ext.pending_space);
}

Value ship_rows(const Value& markers) {
    Value rows = Value::array();
    if (markers.is_array()) {
        for (const Value& m : markers) {
            if (rows.size() == kShipRows) break;
            const auto direction = integer(m, "direction");
            // Direction 3 becomes 103, while a missing direction or -1 marks the row inactive with
            // -1.
            const std::int64_t active =
                !direction || *direction == -1 ? -1 : plus(*direction, kActiveBase);
            // Coordinates are copied as given; write_ships later fails on one that is not an
            // integer.
            rows.push_back(Value{{"x", assets::member_or_null(m, "x")},
                                 {"y", assets::member_or_null(m, "y")},
                                 {"active", active},
                                 {"dstx", assets::member_or_null(m, "dstx")},
                                 {"dsty", assets::member_or_null(m, "dsty")}});
        }
    }
    while (rows.size() < kShipRows)
        rows.push_back(Value{{"x", 0}, {"y", 0}, {"active", -1}, {"dstx", 0}, {"dsty", 0}});
    return rows;
}

}  // namespace app::space
