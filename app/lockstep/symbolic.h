#pragma once

// Symbolic names for single bytes of the ground program's data segment and of the party block
// (`t.vehicle_rented`, `party.chars[3].hits+0`, `t.monsters[4].morale`), their resolution, the
// pokes that write them into the live ground image, the copy of poked values back into a
// record's `t` block, and the two JSON views of the ground program's monster records.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/lockstep/schema.h"
#include "engine/core/result.h"
#include "ks1/ground/state/state.h"
#include "ks1/machine/memory_access.h"

namespace app::symbolic {

using schema::SymbolEntry;
using schema::Value;

// An ordered list of entries whose lookups find the first entry of a name, through a hash index
// from each name to its first entry.
class SymbolTable {
public:
    SymbolTable() = default;
    explicit SymbolTable(std::vector<SymbolEntry> entries);

    const std::vector<SymbolEntry>& entries() const { return entries_; }
    // The first entry named `name`, or null.
    const SymbolEntry* find(std::string_view name) const;
    // The position of that entry, or entries().size().
    std::size_t first_of(std::string_view name) const;

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::vector<SymbolEntry> entries_;
    std::unordered_map<std::string, std::size_t, Hash, std::equal_to<>> first_;
};

// The ground program's symbol table: the schema's party and t leaves, the fixed fields, the
// monster, office, walker, grenade and ground-item entries. Built once and shared.
const SymbolTable& build_symbol_table();

// A resolved target: "t", "party", a caller's own first name component, or an rng name; and
// the address with the byte index added.
struct ByteTarget {
    std::string part;
    std::uint64_t address = 0;
    bool operator==(const ByteTarget&) const = default;
};

engine::Result<ByteTarget> parse_byte_target(const SymbolTable& table, std::string_view target);

// The far address of the byte that an indirect target (`t.world_law`, "t.maps[N].cells[M].attr",
// "t.map_cells[N].attr") names at this moment, or none.
std::optional<ks1::state::FarPtr> is_map_cell_target(const ks1::GroundGame& game,
                                                     std::string_view name);

// Writes one byte at a symbolic target's place; nothing is written when an error is returned.
engine::Result<void> poke_byte(ks1::GroundGame& game, const SymbolTable& table,
                               std::string_view target, std::uint8_t value);
engine::Result<void> write_resolved_byte(ks1::GroundGame& game, std::string_view part,
                                         std::uint64_t address, std::uint8_t value);

// Copies the current value of a poked target into `t`, the t block of a state record; what it
// cannot resolve it leaves out.
void capture_indirect(Value& t, const ks1::GroundGame& game, const SymbolTable& table,
                      std::string_view target);

// The first entry named `name` whose width is below 5, or null.
const SymbolEntry* next_field_named(const SymbolTable& table, std::string_view name);

}  // namespace app::symbolic

namespace app::lockstep {

// Monster record i (1..32) of a data-segment image as the T record's `monsters` element:
// level, x, y, raw. Bytes past the image read as 0.
schema::Value monster_json(engine::ByteView image, unsigned i);

}  // namespace app::lockstep

namespace app::pokes {

// Monster record i (1..32) read through the ground image, with attitude, hits, weapon and ammo
// besides the lockstep view's keys.
schema::Value monster_json(const ks1::GroundGame& game, unsigned i);

}  // namespace app::pokes
