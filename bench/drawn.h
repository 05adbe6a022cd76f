#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench/ratio.h"

// A panel's drawing judged also against a memcpy of the pixels it draws (its canvas), beside
// the frame's: the counters "drawn_bytes" and "vs_memcpy_drawn". Call right after
// VsMemcpy::report.
namespace bench {

inline void report_drawn(benchmark::State& state, const VsMemcpy& vs, std::size_t drawn) {
    const double per = vs.per_iteration(state);
    const double copy = memcpy_ns(drawn);
    state.counters["drawn_bytes"] = static_cast<double>(drawn);
    state.counters["vs_memcpy_drawn"] = copy > 0 ? per / copy : 0;
}

}  // namespace bench
