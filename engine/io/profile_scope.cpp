/*
 * Measures the life of a scope on the steady clock: profile_scope stores a start instant only when
 * the variable is set, and the destructor reports only if one is stored.
 */
#include "engine/io/profile_scope.h"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

#include "engine/core/panic.h"

namespace engine::harness {

// Both returns build the result in place, which the deleted copy constructor requires.
ProfileScope profile_scope(std::string label) {
    if (std::getenv("KS_PLAY_PROFILE") == nullptr) return ProfileScope(std::move(label), {});
    return ProfileScope(std::move(label), std::chrono::steady_clock::now());
}

ProfileScope::~ProfileScope() {
    if (!start_) return;
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now() - *start_);
    std::string line = fmt::format("PLAY_PROFILE {} {}\n", label_, elapsed.count());
    // Like every harness write to standard error, a failed write ends the process.
    if (std::fwrite(line.data(), 1, line.size(), stderr) != line.size() || std::fflush(stderr) != 0)
        fatal(3, "harness: cannot write to standard error");
}

}  // namespace engine::harness
