#pragma once

// Typed notifications a stage hands its host through GameHost::notify beyond the scene and
// state ones: a fault the stage went on past, and the question whether a time answer runs.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/io/host.h"

namespace engine {

// A fault a stage met and went on past (a record it could not read, a routine it lacks): a host
// may report it with the answer of the pick that met it.
struct FaultNote {
    std::string text;
};

// Filled in by a host that serves time answers: whether one is running. While it runs the host
// takes no ground or space decision, and each input poll lets one of its ticks pass.
struct TimeGrantQuery {
    bool running = false;
    bool holds_key = false;    // a move answer: its key is held while it runs
    std::uint64_t waited = 0;  // ticks that wait answers have let pass so far, a running count
};

// Writes a fault the stage goes on past to standard error and tells the host of it.
void report_fault(GameHost* host, std::string_view text);

// Whether the host is serving a time answer (TimeGrantQuery).
bool time_granted(GameHost& host);
// The ticks that the host's wait answers have let pass so far (TimeGrantQuery::waited).
std::uint64_t waited_ticks(GameHost& host);

}  // namespace engine
