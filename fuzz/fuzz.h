#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/core/result.h"

// What every fuzz target shares: the input as a byte view, and the stop for a broken promise
// of a reader (a round trip that differs), which libFuzzer reports as a crash.
namespace fuzz {

inline engine::ByteView bytes(const std::uint8_t* data, std::size_t size) {
    return {data, size};
}

inline void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace fuzz
