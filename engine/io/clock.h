#pragma once

#include <cstdint>

namespace engine {

// The PC timer rate: ticks per second of the BIOS tick counter.
inline constexpr double kTicksPerSecond = 18.20648193359375;
// BIOS ticks in a day: the real clock starts like the counter since midnight.
inline constexpr std::uint32_t kTicksPerDay = 1573040;

// PC timer ticks as the stages see them. Stages read time only through a clock, so a run can
// follow real time or move only when the run moves it.
class Clock {
public:
    virtual ~Clock() = default;
    // The BIOS tick count; the ground mirrors it into 0040:006C of its image.
    virtual std::uint32_t now() = 0;
    // Afterwards now() reads `tick`.
    virtual void set(std::uint32_t tick) = 0;
    // Lets at least one tick pass.
    virtual void wait_tick() = 0;
    // Nothing: no clock does anything here.
    virtual void idle() {}
    // The ticks the run has gone through: shows time passing inside a draw routine and meets
    // clock checkpoints.
    virtual std::uint32_t counter() = 0;
};

// Follows the monotonic clock from a process-wide origin taken at the first use of any real
// clock: the UTC time of day in ticks and the monotonic instant of that moment.
class RealClock final : public Clock {
public:
    std::uint32_t now() override;
    void set(std::uint32_t tick) override;
    void wait_tick() override;
    std::uint32_t counter() override { return now(); }

    std::uint32_t offset = 0;  // added to the origin's tick, wrapping at 32 bits
};

// Moves only when the run moves it. set() pins a value that now() reads until the next
// wait_tick(), which adds one to the counter and unpins.
class VirtualClock final : public Clock {
public:
    VirtualClock() = default;
    explicit VirtualClock(std::uint32_t counter) : count(counter) {}

    std::uint32_t now() override { return pinned ? pinned_value : count; }
    void set(std::uint32_t tick) override {
        pinned = true;
        pinned_value = tick;
    }
    void wait_tick() override {
        ++count;
        pinned = false;
    }
    std::uint32_t counter() override { return count; }

    bool pinned = false;
    std::uint32_t pinned_value = 0;
    std::uint32_t count = 0;
};

}  // namespace engine
