#include "engine/io/clock.h"

#include <chrono>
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

void RealClock::wait_tick() {
    const std::uint32_t start = now();
    while (now() == start) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace engine
