#pragma once

// The --mcp mode: serves JSON-RPC requests from standard input until it ends, and runs the
// games the starting tools ask for inside the serve loop's frame.

#include <filesystem>
#include <memory>

#include "app/mcp/boot/boot_session.h"
#include "app/mcp/server.h"
#include "engine/core/exclusive_cell.h"
#include "engine/core/result.h"
#include "engine/play/session.h"

namespace app::mcp {

using ServerCell = std::shared_ptr<engine::ExclusiveCell<McpServer>>;

// Serves until the input ends (success) or a stream fails (its text). Games boot through the
// server's `boot`.
engine::Result<void> serve(const ServerCell& server);

// serve() over standard input and output, with SIGPIPE ignored so that a closed output is a
// failed write.
engine::Result<void> serve_stdio(const std::filesystem::path& gamefiles,
                                 const std::filesystem::path& exe_folder,
                                 boot::BootFn boot = boot::default_boot());

// The answer hook's body: continues the pending run, else serves requests until one answers
// the session's decision. Holds the server for the whole call.
void answer_decision(engine::ExclusiveCell<McpServer>& server, engine::play::PlaySession& session);

}  // namespace app::mcp
