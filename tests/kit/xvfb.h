#pragma once

// An X server in memory for tests that open real windows: Xvfb on a free display, started when
// the object is made and stopped when it goes away.

#include <sys/types.h>
#include <string>

namespace kit {

class Xvfb {
public:
    // Starts the server and waits until it takes connections; throws std::runtime_error when
    // Xvfb is missing or does not start within 10 seconds.
    Xvfb();
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // The display name, ":N".
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs a command line through the shell with DISPLAY set to `display`; its standard output.
std::string x_command_output(const std::string& display, const std::string& command);

}  // namespace kit
