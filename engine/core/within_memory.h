#pragma once

// A reader's run that the machine's memory cut short: "out of memory", the reader's own fault
// with its exit code, where it would have been an escaped exception (and a panic).

#include <new>
#include <string>

#include "engine/core/result.h"

namespace engine {

template <typename Read>
auto within_memory(Read&& read) -> decltype(read()) {
    try {
        return read();
    } catch (const std::bad_alloc&) {
        return fail("out of memory");
    }
}

}  // namespace engine
