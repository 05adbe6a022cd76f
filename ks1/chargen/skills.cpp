/*
 * Holds the process-wide unused-skills flag and the fixed set of slots it concerns; callers
 * combine the two themselves.
 */
#include "ks1/chargen/skills.h"

#include <algorithm>
#include <array>
#include <atomic>

namespace ks1::skills {

namespace {

// Must stay in ascending order, because is_unused_slot finds a slot by binary search.
constexpr std::array<std::uint8_t, 34> kUnusedSlots = {
    1,  2,  3,  6,  7,  10, 12, 14, 20, 21, 24, 25, 27, 30, 31, 32, 33,
    34, 37, 41, 44, 46, 47, 51, 52, 54, 55, 56, 58, 60, 63, 68, 70, 71};

// Set at start-up, read on the main thread.
std::atomic<std::uint8_t> g_unused_flag{0};

}  // namespace

std::uint8_t unused_skills_flag() {
    return g_unused_flag.load(std::memory_order_relaxed);
}

void set_unused_skills_flag(std::uint8_t value) {
    g_unused_flag.store(value, std::memory_order_relaxed);
}

bool is_unused_slot(std::uint8_t slot) {
    return std::ranges::binary_search(kUnusedSlots, slot);
}

}  // namespace ks1::skills
