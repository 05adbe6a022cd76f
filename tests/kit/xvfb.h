#pragma once

// An X server in memory for tests that open real windows: Xvfb on a free display, started when
// the object is made and stopped when it goes away. The server also ends when the thread that
// made it ends, however the test process ends (a crash, a kill from a time-out): make it on a
// thread that outlives its use, such as the test's main thread.

#include <sys/types.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/kit/subprocess.h"

namespace kit {

// Whether the server repeats a held key by itself. A test that types keys one by one turns it
// off: on a loaded machine a press may stay down past the repeat delay before its release.
enum class AutoRepeat { On, Off };

// The size of the server's one screen. A fullscreen window takes the whole screen: a test that
// needs a window of an exact size sets the screen to it.
struct ScreenSize {
    std::uint32_t width = 2048;
    std::uint32_t height = 2048;
};

class Xvfb {
public:
    // Starts the server and waits until it takes connections; throws std::runtime_error when
    // Xvfb is missing or does not start within 10 seconds.
    explicit Xvfb(AutoRepeat repeat = AutoRepeat::On, ScreenSize screen = {});
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    // The display name, ":N".
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Runs `body` in a child (kit::run_child) whose SDL opens its windows on `display` with the
// software renderer and no audio device, and no frame dumps.
ChildRun run_window_child(const std::string& display, const std::function<int()>& body);

// The same with SDL's dummy video driver: a window host that shows nowhere.
ChildRun run_headless_window_child(const std::function<int()>& body);

// The environment of a program run (kit::run_program) that opens its windows on `display`
// with the drivers run_window_child sets.
EnvChanges window_program_env(const std::string& display);

// The id of the first mapped window of `display` whose name matches `name` (an extended
// regular expression, as xdotool search takes it), waited for up to 20 seconds; empty when none
// shows. Only mapped windows count: focusing one that is named but not yet mapped fails.
std::string find_window(const std::string& display, const std::string& name);

// Whether a mapped window of `display` has a name matching `name`, now.
bool window_shown(const std::string& display, const std::string& name);

// Runs a command line through the shell with DISPLAY set to `display`; its standard output.
std::string x_command_output(const std::string& display, const std::string& command);

// The screen's picture as the X server holds it (xwd -root), 0xRRGGBB pixels row by row.
struct XImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t at(std::uint32_t x, std::uint32_t y) const { return pixels.at(y * width + x); }
};
// Throws std::runtime_error when xwd fails or writes a picture of a depth other than 24 or 32
// bits in 24-bit or 32-bit pixels.
XImage x_screen_image(const std::string& display);

}  // namespace kit
