#pragma once

#include <cstdint>

namespace ks1::state {

// When set, the 1990 code draws its own mouse pointer in the space stage. One flag per thread:
// all game code runs on the main thread, and the start-up writes it once before any of it runs.
inline std::uint8_t& drawn_pointer_flag() {
    thread_local std::uint8_t flag = 0;
    return flag;
}

}  // namespace ks1::state
