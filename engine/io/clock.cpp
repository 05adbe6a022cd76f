#include "engine/io/clock.h"

#include "engine/io/real_ticks.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace engine {
namespace {

struct Origin {
    std::uint32_t tick;
    std::chrono::steady_clock::time_point instant;
};

const Origin& origin() {
    static const Origin o = [] {
        using namespace std::chrono;
        const auto instant = steady_clock::now();
        const auto since_epoch = system_clock::now().time_since_epoch();
        const auto of_day = since_epoch - floor<days>(since_epoch);
        const double seconds = duration<double>(of_day).count();
        const auto ticks = static_cast<std::uint64_t>(seconds * kTicksPerSecond);
        return Origin{static_cast<std::uint32_t>(ticks % kTicksPerDay), instant};
    }();
    return o;
}

std::uint32_t elapsed_ticks(std::chrono::steady_clock::time_point since) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
    const double ticks = seconds * kTicksPerSecond;
    if (!(ticks > 0)) return 0;
    if (ticks >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(ticks);
}

}  // namespace

std::uint32_t RealClock::now() {
    const Origin& o = origin();
    return o.tick + offset + elapsed_ticks(o.instant);
}

void RealClock::set(std::uint32_t tick) {
    const Origin& o = origin();
    offset = tick - o.tick - elapsed_ticks(o.instant);
}

std::chrono::nanoseconds until_next_real_tick() {
    using namespace std::chrono;
    // set() moves the count by whole ticks: the ticks fall at the origin's instants.
    const double seconds =
        std::max(0.0, duration<double>(steady_clock::now() - origin().instant).count());
    const double next = (std::floor(seconds * kTicksPerSecond) + 1) / kTicksPerSecond;
    // Rounded up, and a microsecond more, so that a sleep of this long sees the tick passed.
    return nanoseconds(static_cast<std::int64_t>(std::ceil((next - seconds) * 1e9))) +
           microseconds(1);
}

void RealClock::wait_tick() {
    // One sleep to the tick's instant; more only when the sleep ended early.
    const std::uint32_t start = now();
    while (now() == start) std::this_thread::sleep_for(until_next_real_tick());
}

}  // namespace engine
