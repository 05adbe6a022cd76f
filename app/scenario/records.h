#pragma once

// The records that the scenario loader and its section appliers share, and the two readers of
// JSON members that they use on a checked scenario.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/json/read.h"
#include "ks1/ground/state/state.h"

namespace app::scenario {

// The scenario's continuation that outlives the load; the scenario hooks carry it on.
struct Extensions {
    std::vector<engine::json::Value> encounter_defs;           // the place's encounter shapes
    std::map<std::string, std::uint32_t> pending_srand;        // program name to seed
    std::map<std::uint64_t, engine::json::Value> npc_sheets;   // record to {role, id, sheet}
    std::map<std::string, engine::json::Value> pending_space;  // space target to value
};

// One line of the read-back report: a target or loader entry and its value. A name may stand in
// the report twice.
struct ReadbackEntry {
    std::string name;
    engine::json::Value value;
};

// A scenario load's result: the booted game with every section applied, its continuation, the
// read-back report, the file's path and label, and the faults found beside the files it read
// that do not stop the load (a save's ".tmp" sibling left by a write cut short), one line each.
struct PreparedScenario {
    std::unique_ptr<ks1::GroundGame> game;
    Extensions extensions;
    std::vector<ReadbackEntry> readback;
    std::filesystem::path path;
    std::string label;
    std::vector<std::string> faults;
};

// The member as a signed 64-bit integer when it is an integer that fits; else `fallback` (also
// for a missing member and for a value that is no object).
std::int64_t int_field_or(const engine::json::Value& object, std::string_view key,
                          std::int64_t fallback);

// The member's text when it is a string; else `fallback`.
std::string str_field_or(const engine::json::Value& object, std::string_view key,
                         std::string_view fallback);

}  // namespace app::scenario
