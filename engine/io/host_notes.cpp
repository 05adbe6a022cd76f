/*
 * Passes typed notes through GameHost::notify; the two time questions send a default-filled query
 * and read back what the host wrote, so a host that leaves it untouched answers false and 0.
 */
#include "engine/io/host_notes.h"

#include <cstdio>

namespace engine {

void report_fault(GameHost* host, std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
    if (host == nullptr) return;
    FaultNote note{std::string(text)};
    host->notify(AnyRef(note));
}

namespace {

TimeGrantQuery grant_of(GameHost& host) {
    TimeGrantQuery query;
    host.notify(AnyRef(query));
    return query;
}

}  // namespace

bool time_granted(GameHost& host) {
    return grant_of(host).running;
}

std::uint64_t waited_ticks(GameHost& host) {
    return grant_of(host).waited;
}

}  // namespace engine
