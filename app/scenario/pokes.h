#pragma once

// The scenario's only way into the ground image: symbolic targets written byte by byte through
// the symbol table, each verified at once and recorded; the final read-back of every recorded
// target; and the canonical record of the live ground state.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/lockstep/symbolic.h"
#include "app/scenario/records.h"
#include "engine/core/result.h"

namespace app::pokes {

// One scenario application's symbolic model: the shared symbol table and the targets written
// with success, each with its last value, in bytewise name order.
struct SymbolicModel {
    const symbolic::SymbolTable* symbols = &symbolic::build_symbol_table();
    std::map<std::string, std::uint32_t> written;
};

// Writes the value to the target (an indirect target, "rng.T", a byte target "<name>+<i>" or a
// table target of 1 to 4 bytes), reads it back and records it. A value too wide writes nothing;
// a byte write that fails leaves the bytes before it written.
engine::Result<void> write_target(SymbolicModel& model, ks1::GroundGame& game,
                                  std::string_view name, std::uint32_t value);

// The target's current value, unsigned little-endian.
engine::Result<std::uint32_t> read_target(const SymbolicModel& model, const ks1::GroundGame& game,
                                          std::string_view name);

// Writes byte i of `bytes` to "<base>+<i>" in order; the first error ends the run.
engine::Result<void> write_byte_run(SymbolicModel& model, ks1::GroundGame& game,
                                    std::string_view base, engine::ByteView bytes);

// Every recorded target read again, in the record's order, as the report's read-back entries.
engine::Result<std::vector<scenario::ReadbackEntry>> read_back(const SymbolicModel& model,
                                                               const ks1::GroundGame& game);

// The ground part of a canonical state record of the live state: v, step, key, prog, rng,
// party, t, bios. Reads only.
schema::Value capture_record(const ks1::GroundGame& game);

}  // namespace app::pokes
