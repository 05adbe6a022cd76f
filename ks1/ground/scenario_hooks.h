#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ks1 {

struct GroundGame;
struct SpaceGame;

// What the game tells a running scenario. The game holds the hooks optionally; the space stage
// holds them while the party is in space.
class ScenarioHooks {
public:
    virtual ~ScenarioHooks() = default;
    // Applies what is due; true when a scenario was installed and the main loop starts its pass
    // afresh.
    virtual bool apply(GroundGame& game) = 0;
    // True while a scenario file waits to be installed.
    virtual bool pending() = 0;
    // The last scenario load error, carried by state observations.
    virtual std::optional<std::string> probe() = 0;
    // Applies the scenario's pending space part; an error text on failure.
    virtual std::optional<std::string> enter_space(SpaceGame& space) = 0;
    // Takes the seed kept for a program ("S"); handed out once.
    virtual std::optional<std::uint32_t> note(std::string_view program) = 0;
};

}  // namespace ks1
