// Route files: read and checked; a route that passes has one action a step, and its records
// keep what the checks saw.
#include <string_view>

#include "app/mcp/route.h"
#include "fuzz/fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto route = app::mcp::route::check_route_text(text);
    if (!route) return 0;
    fuzz::require(!route->start.empty() && !route->steps.empty());
    for (const app::mcp::route::Step& step : route->steps) {
        const int actions = int{step.pick.has_value()} + int{step.snapshot.has_value()} +
                            int{step.restore.has_value()} + int{step.assertion.has_value()} +
                            int{step.replay.has_value()};
        fuzz::require(actions == 1);
        if (step.pick) fuzz::require(app::mcp::route::pick_of(*step.pick).has_value());
        if (step.assertion)
            fuzz::require(app::mcp::route::check_assert(*step.assertion).has_value());
    }
    return 0;
}
