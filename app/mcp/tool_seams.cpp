// The tool execution while games cannot be run in --mcp mode yet: the tools that need no game
// say that they are not built, every other one that no game is running.

#include <string>

#include "app/mcp/server.h"

namespace app::mcp {

ToolOutcome call_tool(McpServer&, std::string_view name, const Value&, const Value&,
                      engine::play::PlaySession*) {
    if (name == "game_new" || name == "game_load" || name == "snapshot_restore" ||
        name == "snapshot_list") {
        return outcome::Failed{std::string(name) + " is not built yet"};
    }
    return outcome::Failed{"no active game; call game_new or game_load"};
}

}  // namespace app::mcp
