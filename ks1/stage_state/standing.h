#pragma once

#include <array>

namespace ks1::standing {

// Per slot: the member is advancing under its standing orders.
struct AdvanceState {
    std::array<bool, 5> advance{};

    bool operator==(const AdvanceState&) const = default;
};

}  // namespace ks1::standing
