#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "ks1/ground/state/state.h"

// The party-combat checks that the ground keys ask before the order code exists. Each has the
// interface the order code gives it; only what the keys need is decided here.
namespace ks1::orders {

// Whether member m may reload now: nothing when he may, else the refusal text. The turn tests
// of a running encounter come first, then the hand in use: a fire arm that takes magazines
// with one left passes.
std::optional<std::string> check_reload(const GroundGame& game, std::uint8_t m);

}  // namespace ks1::orders
