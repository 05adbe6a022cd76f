#include "app/mcp/serve.h"

#include <csignal>
#include <utility>

#include <unistd.h>

namespace app::mcp {

engine::Result<void> serve(const ServerCell& server) {
    for (;;) {
        try {
            // No game runs yet in this mode: every request is served without a session.
            for (;;) {
                const auto held = server->take();
                serve_until_answer(*held, nullptr);
            }
        } catch (ServerUnwind& unwind) {
            if (std::holds_alternative<ServerUnwind::InputEnded>(unwind.kind())) return {};
            if (auto* failed = std::get_if<ServerUnwind::StreamFailed>(&unwind.kind())) {
                return engine::fail(std::move(failed->text));
            }
            // A start request: games are not run in this mode yet, so the server goes on.
        }
    }
}

engine::Result<void> serve_stdio(const std::filesystem::path& gamefiles,
                                 const std::filesystem::path& exe_folder) {
    std::signal(SIGPIPE, SIG_IGN);
    auto server = std::make_shared<engine::ExclusiveCell<McpServer>>(
        std::in_place, gamefiles, exe_folder, std::make_unique<FdLineReader>(STDIN_FILENO),
        std::make_unique<FdWriter>(STDOUT_FILENO));
    return serve(server);
}

}  // namespace app::mcp
