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

bool waiting_granted(GameHost& host) {
    const TimeGrantQuery query = grant_of(host);
    return query.running && !query.holds_key;
}

}  // namespace engine
