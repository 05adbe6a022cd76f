/*
 * Ends the game by two routes: panic() throws for a broken invariant, while fatal() hands code and
 * text to the calling thread's sink and, when none is set or it returns, prints the text and ends
 * the process.
 */
#include "engine/core/panic.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#ifdef KS_COVERAGE
extern "C" void __gcov_dump(void);
#endif

namespace engine {

void end_process_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
#ifdef KS_COVERAGE
    __gcov_dump();
#endif
    std::_Exit(code);
}

namespace {

thread_local FatalSink t_sink;

[[noreturn]] void end_process(int code, const std::string& text) {
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    end_process_now(code);
}

}  // namespace

void panic(const std::string& text) {
    throw Panic(text);
}

void fatal(int code, const std::string& text) {
    if (t_sink) {
        // The sink stays installed while it runs: a game that fails again while unwinding ends
        // the same way.
        const FatalSink sink = t_sink;
        // The call goes through the copy, so a FatalScope opened or closed inside the sink cannot
        // destroy the function being run.
        sink(code, text);
    }
    end_process(code, text);
}

FatalScope::FatalScope()
    : FatalScope([](int code, const std::string& text) { throw FatalExit(code, text); }) {}

FatalScope::FatalScope(FatalSink sink) : previous_(std::exchange(t_sink, std::move(sink))) {}

FatalScope::~FatalScope() {
    t_sink = std::move(previous_);
}

}  // namespace engine
