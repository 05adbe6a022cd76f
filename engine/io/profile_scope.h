#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace engine::harness {

// Times one costly play-session step when KS_PLAY_PROFILE is set (to any value, empty
// included): on leaving scope it writes "PLAY_PROFILE <label> <nanoseconds>" to standard error.
// Without the variable the scope is inert and costs one environment lookup.
class ProfileScope {
public:
    using Instant = std::chrono::steady_clock::time_point;

    ProfileScope(std::string label, std::optional<Instant> start)
        : label_(std::move(label)), start_(start) {}
    ProfileScope(const ProfileScope&) = delete;
    ProfileScope& operator=(const ProfileScope&) = delete;
    ~ProfileScope();

    bool active() const { return start_.has_value(); }

private:
    std::string label_;
    std::optional<Instant> start_;
};

ProfileScope profile_scope(std::string label);

}  // namespace engine::harness
