#pragma once

#include <chrono>

namespace engine {

// How long until every real clock's now() next moves by itself: the ticks fall at the same
// instants for all of them (set() moves a clock's count by whole ticks). A host that waits for
// input under a real clock may sleep that long when nothing else is due.
std::chrono::nanoseconds until_next_real_tick();

}  // namespace engine
