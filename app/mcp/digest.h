#pragma once

// The game-file digest: one hash text for the exact bytes of the 64 game files in a folder,
// recorded by traces and snapshots and compared when they are replayed.

#include <cstdint>
#include <filesystem>
#include <string>

#include "engine/core/result.h"

namespace app::mcp {

// Each game file is read with this budget.
inline constexpr std::uint64_t kGameFileBudget = 16 * 1024 * 1024;

// "s:" and 16 hex digits of the FNV-1a 64 over the 64 files in the game-file check's order, each
// folded in as its listed name's length (8 bytes, little-endian), the name, its content's length
// and the content. Stops at the first file that cannot be read: "gamefiles NAME: " and the read
// error. Reads one file at a time and changes nothing.
engine::Result<std::string> gamefiles_digest(const std::filesystem::path& folder);

}  // namespace app::mcp
