#pragma once

#include <functional>
#include <stdexcept>
#include <string>

namespace engine {

// A broken invariant. Loops that must survive one catch it; uncaught, the program's entry ends
// the process with exit code 101.
class Panic : public std::runtime_error {
public:
    explicit Panic(const std::string& text) : std::runtime_error(text) {}
};

[[noreturn]] void panic(const std::string& text);

// Ends the game with `code` and `text`. Without a sink on the calling thread: prints `text` and
// a newline to standard error and ends the process with `code` at once. With one, the sink is
// called and is expected to unwind the game by throwing; a sink that returns falls back to
// ending the process.
[[noreturn]] void fatal(int code, const std::string& text);

inline constexpr int kPanicExitCode = 101;

// Ends the process with `code` at once, without destructors or exit handlers: the standard
// streams are flushed first and, in a coverage build, the coverage counters written. Every end
// of the program that does not return from main goes through here.
[[noreturn]] void end_process_now(int code);

// What a host that runs games inside a long-lived process puts in place of the process end.
using FatalSink = std::function<void(int code, const std::string& text)>;

// The exception of the ready-made sink. It derives from no standard exception, so that stage
// code catching std::exception does not swallow the end of the game.
class FatalExit {
public:
    FatalExit(int code, std::string text) : code_(code), text_(std::move(text)) {}
    int code() const { return code_; }
    const std::string& text() const { return text_; }

private:
    int code_;
    std::string text_;
};

// Installs a sink for the calling thread for the life of the scope; the sink that was in force
// before comes back when it ends. Other threads keep theirs. The default sink throws FatalExit.
class FatalScope {
public:
    FatalScope();
    explicit FatalScope(FatalSink sink);
    ~FatalScope();
    FatalScope(const FatalScope&) = delete;
    FatalScope& operator=(const FatalScope&) = delete;

private:
    FatalSink previous_;
};

}  // namespace engine
