#pragma once

// The inputs of a lockstep run: the key script (one step a line: a wait, then a key word, a
// click line "!m <col> <row> L|R" or a byte-write line "!w <addr> <hex>"), the seeds, pokes and
// clock transport sidecars, all cross-checked, and the run state made from them.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/lockstep/records.h"
#include "app/lockstep/schema.h"
#include "engine/core/result.h"

namespace app::lockstep {

// One key event: scan code (bit 7 set for a release) and ASCII byte (0 for releases).
struct KeyCode {
    std::uint8_t scan = 0;
    std::uint8_t ascii = 0;
    bool operator==(const KeyCode&) const = default;
};

struct ScriptStep {
    std::string key;  // the key word as written; " " for SPACE; empty for a wait alone
    std::vector<KeyCode> codes;
    std::uint32_t due = 0;  // running total of the waits up to this line, minus 1
    bool operator==(const ScriptStep&) const = default;
};

// A mouse button release as the mouse driver reports it to its event handler.
struct Click {
    std::uint16_t mask = 0;  // 4 left, 16 right
    std::uint16_t buttons = 0;
    std::uint16_t col = 0;
    std::uint16_t row = 0;
    bool operator==(const Click&) const = default;
};

// The run state as the inputs make it; the run fills the rest.
struct LockstepState {
    std::vector<ScriptStep> steps;
    std::vector<Seed> seeds;
    std::vector<Poke> pokes;
    std::vector<SeedTime> seed_times;
    std::vector<Mark> checkpoints;
    std::vector<ReadTime> cg_reads;
    std::optional<Stop> horizon;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> s_reads;
    std::vector<SEvent> s_events;
    std::vector<schema::SymbolEntry> symbols;
    std::filesystem::path state_path;  // the run appends its records to it, one a line
    std::ofstream out;
    engine::Bytes base_party;
    // The embedded schema itself, not a copy: the party encoder lists its leaves once for it.
    const schema::Value* schema = &schema::reviewed_schema();
};

inline constexpr std::size_t kMaxInputBytes = 1 << 20;
inline constexpr std::size_t kMaxLineBytes = 1024;
inline constexpr std::size_t kMaxSteps = 65536;
inline constexpr std::uint32_t kMaxTicks = 200000;
inline constexpr std::size_t kMaxSeeds = 1024;
inline constexpr std::size_t kMaxPokes = 65536;

// Nothing for well-formed UTF-8, else "invalid utf-8 sequence of N bytes from index I" or
// "incomplete utf-8 byte sequence from index I".
std::optional<std::string> utf8_fault(std::string_view bytes);

// A UTF-8 input file of at most 1 MiB.
engine::Result<std::string> read_input(const std::filesystem::path& path);

// "!m <col> <row> L|R" with a column 0..319 and a row 0..199.
std::optional<Click> parse_click(std::string_view key);

// The steps of a key script.
engine::Result<std::vector<ScriptStep>> parse_keys(std::string_view text);

// The 115 rows of the key table: name, make code, ASCII byte.
struct KeyRow {
    std::string name;
    std::uint8_t make = 0;
    std::uint8_t ascii = 0;
};
const std::vector<KeyRow>& key_table();

// The run's symbol table: the schema's blocks, the space ships, the monsters, the pool slots,
// then the ground table's entries not yet named.
std::vector<schema::SymbolEntry> run_symbols();

// Reads and cross-checks the inputs and makes the state folder; the state file is left to the
// run's start, which opens it last.
engine::Result<LockstepState> parse_script(const std::filesystem::path& keys,
                                           const std::filesystem::path& seeds,
                                           const std::optional<std::filesystem::path>& pokes,
                                           const std::filesystem::path& state,
                                           const std::optional<std::filesystem::path>& transport);

}  // namespace app::lockstep
