#pragma once

// The tool execution's helpers that the tests reach: the scenario lookup and the naming of a
// saved snapshot.

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/core/result.h"

namespace app::mcp {

// "scenario:" and the canonical path of the scenario `given` names: an existing file, else
// "<given>[.toml]" under "scenarios" beside the executable, then under "scenarios" here.
engine::Result<std::string> resolve_scenario(const std::filesystem::path& exe_dir,
                                             const std::string& given);

// The id, created text of a snapshot saved at `seconds`.`nanos` since the epoch by `pid`.
struct SnapshotNaming {
    std::string id;       // "ks1-<pid>-<nanoseconds since the epoch>"
    std::string created;  // "<seconds>.<nine digits> UTC Unix"
};
SnapshotNaming snapshot_naming(std::int64_t seconds, std::int64_t nanos, long pid);

}  // namespace app::mcp
