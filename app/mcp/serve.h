#pragma once

// The --mcp mode: serves JSON-RPC requests from standard input until it ends.

#include <filesystem>
#include <memory>

#include "app/mcp/server.h"
#include "engine/core/exclusive_cell.h"
#include "engine/core/result.h"

namespace app::mcp {

using ServerCell = std::shared_ptr<engine::ExclusiveCell<McpServer>>;

// Serves until the input ends (success) or a stream fails (its text).
engine::Result<void> serve(const ServerCell& server);

// serve() over standard input and output, with SIGPIPE ignored so that a closed output is a
// failed write.
engine::Result<void> serve_stdio(const std::filesystem::path& gamefiles,
                                 const std::filesystem::path& exe_folder);

}  // namespace app::mcp
