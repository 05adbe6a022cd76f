#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace ks1::tactics {

// What an NPC was doing when its turn was cut short.
namespace intent {
struct Flee {
    std::uint64_t left = 0;  // steps still to go
    bool attack = false;     // it attacks after moving
    bool operator==(const Flee&) const = default;
};
struct Approach {
    std::uint64_t left = 0;
    bool operator==(const Approach&) const = default;
};
struct Attack {
    bool checked = false;
    bool operator==(const Attack&) const = default;
};
}  // namespace intent
using Intent = std::variant<intent::Flee, intent::Approach, intent::Attack>;

// Tactical points.
struct TacticsState {
    std::int32_t declared = 0;  // declared for the next roll
    std::int32_t spent = 0;     // spent in the round named by `round`
    std::uint16_t round = 0;
    std::optional<std::pair<std::uint8_t, Intent>> paused;  // an interrupted NPC and its intent

    bool operator==(const TacticsState&) const = default;
};

}  // namespace ks1::tactics
