/*
 * Runs a private X server for a test and lets the test look at it through command-line tools. The
 * constructor forks Xvfb and blocks until the server has written its display number into a pipe;
 * the destructor ends the server and reaps it. The free functions hold no server themselves and
 * only take the display name, so the Xvfb object must outlive their use. Window searches and the
 * screen picture go through x_command_output and parse what it returns, while the child runners
 * change the environment only after the fork.
 */
#include "tests/kit/xvfb.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

namespace kit {

namespace {

constexpr int kDisplayFd = 3;  // where Xvfb writes the display number it took

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    // Waiting reaps the child, so no zombie is left and the caller goes on only once the server
    // has ended.
    int status = 0;
    ::waitpid(pid, &status, 0);
}

}  // namespace

Xvfb::Xvfb(AutoRepeat repeat, ScreenSize screen) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("xvfb: no pipe");
    std::vector<std::string> args = {
        "Xvfb",
        "-displayfd",
        std::to_string(kDisplayFd),
        "-screen",
        "0",
        std::to_string(screen.width) + "x" + std::to_string(screen.height) + "x24",
        "-nolisten",
        "tcp",
        "-noreset"};
    if (repeat == AutoRepeat::Off) args.emplace_back("-r");
    // Built before the fork, since allocating memory in the child is not async-signal-safe. The
    // pointers lead into the strings of args, which must not change or go away until the exec.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Taken before the fork so that the child can tell whether its parent died before prctl took
    // effect; no death signal would come then, and getppid would give another process.
    const pid_t parent = ::getpid();
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw std::runtime_error("xvfb: fork failed");
    }
    if (pid_ == 0) {
        // Only async-signal-safe calls from here on. The server ends with this thread, however
        // the test ends: an exit, a crash or a kill from a time-out.
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent) ::_exit(126);
        ::dup2(fds[1], kDisplayFd);  // the copy keeps no close-on-exec
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::execvp("Xvfb", argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The number may arrive in pieces, so only the newline shows that it is complete. Each wait
    // for more bytes lasts up to 10 seconds.
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    while (number.find('\n') == std::string::npos && ::poll(&p, 1, 10000) == 1) {
        char buf[32];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        // Zero means that no writer is left, as when the child has exited, so the wait ends at
        // once instead of running into the time-out.
        if (n <= 0) break;
        number.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // The child is ended and reaped here because a constructor that throws never gets its
    // destructor run.
    if (number.find('\n') == std::string::npos) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // 127 is the child's own exit code after a failed execvp. A child that has already exited
        // keeps that status despite the SIGTERM sent above.
        const bool missing = WIFEXITED(status) && WEXITSTATUS(status) == 127;
        throw std::runtime_error(missing ? "xvfb: cannot start Xvfb (scripts/install-deps "
                                           "installs it)"
                                         : "xvfb: Xvfb did not report its display");
    }
    display_ = ":" + number.substr(0, number.find('\n'));
}

Xvfb::~Xvfb() {
    stop(pid_);
}

namespace {

// The name goes to the shell inside single quotes, so it must not contain one itself. With no
// match the extraction reads nothing and the id stays empty.
std::string first_shown(const std::string& display, const std::string& name) {
    std::istringstream ids(
        x_command_output(display, "xdotool search --onlyvisible --name '" + name + "'"));
    std::string id;
    ids >> id;
    return id;
}

}  // namespace

std::string find_window(const std::string& display, const std::string& name) {
    // 200 tries with 100 ms between them make 20 seconds, plus the time the searches take.
    for (int i = 0; i < 200; ++i) {
        if (std::string id = first_shown(display, name); !id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

bool window_shown(const std::string& display, const std::string& name) {
    return !first_shown(display, name).empty();
}

namespace {

// SDL's drivers for a window process: `video` with the software renderer, no audio device and
// no frame dumps. The software renderer draws straight into the X window: SDL would otherwise
// back the window's surface with an OpenGL renderer where the machine has one (Mesa's), and
// remake the window for it, so that the first window mapped is gone a moment later.
EnvChanges window_drivers(const std::string& video) {
    return {{"SDL_VIDEODRIVER", video},
            {"SDL_AUDIODRIVER", "dummy"},
            {"SDL_RENDER_DRIVER", "software"},
            {"SDL_FRAMEBUFFER_ACCELERATION", "0"},
            {"KS_FRAME_DUMP", std::nullopt}};
}

// The drivers set in this process, for a window child.
void window_child_drivers(const std::string& video) {
    // Changes the environment of the calling process, so it belongs inside a forked child and
    // before the body starts SDL.
    for (const auto& [name, value] : window_drivers(video)) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

}  // namespace

EnvChanges window_program_env(const std::string& display) {
    EnvChanges env = {{"DISPLAY", display}};
    const EnvChanges drivers = window_drivers("x11");
    env.insert(env.end(), drivers.begin(), drivers.end());
    return env;
}

ChildRun run_window_child(const std::string& display, const std::function<int()>& body) {
    return run_child([&] {
        ::setenv("DISPLAY", display.c_str(), 1);
        window_child_drivers("x11");
        return body();
    });
}

ChildRun run_headless_window_child(const std::function<int()>& body) {
    return run_child([&] {
        window_child_drivers("dummy");
        return body();
    });
}

std::string x_command_output(const std::string& display, const std::string& command) {
    // The shell applies such a prefix to one simple command only: in a pipeline or a list, the
    // commands after the first do not get this DISPLAY.
    const std::string line = "DISPLAY=" + display + " " + command;
    std::FILE* pipe = ::popen(line.c_str(), "r");
    if (pipe == nullptr) throw std::runtime_error("xvfb: cannot run " + command);
    // Appended by length, so zero bytes in binary output such as an xwd dump survive. The exit
    // status is not looked at: a failing command just yields what it wrote, perhaps nothing.
    std::string out;
    char buf[256];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    ::pclose(pipe);
    return out;
}

namespace {

// Reads `width` bytes, at most 4, as one unsigned number. Little-endian input is walked from its
// last byte: 11 22 33 (hex) with width 3 gives 0x332211.
std::uint32_t field(const std::string& bytes, std::size_t at, bool big_endian = true,
                    std::size_t width = 4) {
    if (at + width > bytes.size()) throw std::runtime_error("xwd: the picture is cut short");
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < width; ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[at + (big_endian ? i : width - 1 - i)]);
        v = (v << 8) | byte;
    }
    return v;
}

// The shift that brings a colour mask's lowest bit to bit 0.
int shift_of(std::uint32_t mask) {
    int shift = 0;
    // For 0xFF00 the result is 8. The test for zero keeps an empty mask from looping forever; it
    // gives 0.
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

}  // namespace

XImage x_screen_image(const std::string& display) {
    // When xwd fails its output is empty, and the first field read below throws.
    const std::string bytes = x_command_output(display, "xwd -silent -root 2>/dev/null");
    // The header: 25 big-endian 32-bit fields, then the window name up to header_size.
    const std::uint32_t header_size = field(bytes, 0);
    const std::uint32_t depth = field(bytes, 12);
    const std::uint32_t width = field(bytes, 16);
    const std::uint32_t height = field(bytes, 20);
    const bool msb_first = field(bytes, 28) == 1;  // byte_order
    const std::uint32_t bits_per_pixel = field(bytes, 44);
    const std::uint32_t bytes_per_line = field(bytes, 48);
    const std::uint32_t masks[3] = {field(bytes, 56), field(bytes, 60), field(bytes, 64)};
    const std::uint32_t colours = field(bytes, 76);
    if ((depth != 24 && depth != 32) || (bits_per_pixel != 24 && bits_per_pixel != 32))
        throw std::runtime_error("xwd: a picture of depth " + std::to_string(depth) + " and " +
                                 std::to_string(bits_per_pixel) + " bits a pixel");
    // The colour table, 12 bytes an entry, lies between the header and the pixels.
    const std::size_t data = header_size + static_cast<std::size_t>(colours) * 12;
    if (data + static_cast<std::size_t>(bytes_per_line) * height > bytes.size())
        throw std::runtime_error("xwd: the picture is cut short");
    XImage image{width, height, std::vector<std::uint32_t>(std::size_t{width} * height)};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t size = bits_per_pixel / 8;
            // Rows start bytes_per_line apart, which can be more than width times the pixel size
            // when they are padded.
            const std::uint32_t raw =
                field(bytes, data + y * bytes_per_line + x * size, msb_first, size);
            // Red is shifted in first and so ends up highest. With masks 0xFF0000, 0xFF00 and
            // 0xFF, a raw 0xFF123456 gives 0x12, 0x34 and 0x56, thus 0x123456; the unmasked top
            // byte drops out.
            std::uint32_t rgb = 0;
            for (const std::uint32_t mask : masks)
                rgb = (rgb << 8) | (((raw & mask) >> shift_of(mask)) & 0xFF);
            image.pixels[std::size_t{y} * width + x] = rgb;
        }
    }
    return image;
}

}  // namespace kit
