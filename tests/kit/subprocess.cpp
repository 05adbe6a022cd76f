/*
 * Forks children for the tests and collects their exit code and output. run_child runs a function
 * in the child with its output going to temporary files; run_program passes it a body that
 * replaces the child with another program, and run_binary takes that program from KS_TEST_BIN.
 * run_binary_fed forks by itself, because it must fill one pipe while it drains another. Both ways
 * turn the wait status into a code through exit_code.
 */
#include "tests/kit/subprocess.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/panic.h"

namespace kit {

namespace {

// Reads at an offset of its own: the child shares the file position through the inherited
// descriptor, and moving it while the child runs would change where its next output lands. A read
// error ends the text as the end of the file does.
std::string read_all(int fd) {
    std::string text;
    char buf[4096];
    off_t at = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n <= 0) return text;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
}

// An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
int exit_code(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

// A pseudo-terminal whose slave side the parent keeps open, so that what the child leaves
// unread can be read back after it ended.
struct Terminal {
    int master = -1;
    int slave = -1;

    Terminal() {
        // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal. The
        // slave can be opened only after grantpt and unlockpt.
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
            throw std::runtime_error("run_child: no pseudo-terminal");
        }
        slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
        if (slave < 0) throw std::runtime_error("run_child: no pseudo-terminal");
    }
    ~Terminal() {
        ::close(slave);
        ::close(master);
    }
    // A copy would close the same two descriptors a second time.
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // The next line of the input queue; waits a little for typed text still on its way.
    std::string next_line() const {
        pollfd p{slave, POLLIN, 0};
        // Waits at most 1000 ms; an empty result means that nothing was left.
        if (::poll(&p, 1, 1000) != 1) return "";
        char buf[4096];
        const ssize_t n = ::read(slave, buf, sizeof buf);
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
};

}  // namespace

ChildRun run_child(const std::function<int()>& body, ChildInput input, std::string_view prompt,
                   std::string_view typed, int seconds) {
    // Files rather than pipes: the child can write any amount without the parent having to drain
    // it.
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    if (out == nullptr || err == nullptr) throw std::runtime_error("run_child: no temporary file");
    std::optional<Terminal> terminal;
    if (input == ChildInput::Terminal) terminal.emplace();
    std::fflush(nullptr);  // nothing buffered here may be written twice
    // Taken before the fork so that the child can tell whether the parent ended before the death
    // signal was set up; in that case no signal would come.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("run_child: fork failed");
    if (pid == 0) {
        // The child ends with the thread that waits for it, also when the test process is
        // killed or crashes.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(126);
        ::dup2(::fileno(out), STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        if (input == ChildInput::Closed) {
            ::close(STDIN_FILENO);
        } else if (terminal) {
            ::dup2(terminal->slave, STDIN_FILENO);
            ::close(terminal->slave);
            ::close(terminal->master);
        } else {
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, STDIN_FILENO);
            ::close(null);
        }
        // The child stands for a whole process: engine::fatal ends it, whatever sink the test
        // installed.
        const engine::FatalScope process_end{engine::FatalSink{}};
        const int code = body();
        // _exit does not flush stdio, so what the body left in the buffers is written here. It
        // also skips the exit handlers and static destructors inherited from the test process.
        std::fflush(nullptr);
        ::_exit(code);
    }

    ChildRun run;
    int status = 0;
    bool pending = terminal.has_value();  // text still to be typed
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Reads standard error from its start on each round, so a prompt written in pieces is
        // found once it is complete. An empty prompt matches at once.
        if (pending && read_all(::fileno(err)).find(prompt) != std::string::npos) {
            const ssize_t written = ::write(terminal->master, typed.data(), typed.size());
            static_cast<void>(written);  // a failed write shows as text left unread
            pending = false;
        }
        // With WNOHANG the call returns 0 while the child still runs, and the loop goes on to the
        // deadline check.
        if (::waitpid(pid, &status, WNOHANG) == pid) break;
        // The blocking wait after the kill reaps the child and fills the status, so a child that
        // ran too long reports 137.
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // If the prompt never showed, nothing was typed, and next_line would only wait out its second.
    if (terminal && !pending) run.unread = terminal->next_line();
    run.code = exit_code(status);
    run.out = read_all(::fileno(out));
    run.err = read_all(::fileno(err));
    std::fclose(out);
    std::fclose(err);
    return run;
}

std::string binary_path() {
    // A std::string must not be built from a null pointer, so an unset variable becomes the empty
    // string.
    const char* bin = std::getenv("KS_TEST_BIN");
    return bin == nullptr ? std::string() : std::string(bin);
}

void place_program(const std::filesystem::path& target) {
    std::error_code linked;
    // The error code form reports a failed link without throwing, which leads to the copy. The
    // copy does throw when it fails, also when the target already exists.
    std::filesystem::create_hard_link(binary_path(), target, linked);
    if (linked) std::filesystem::copy_file(binary_path(), target);
}

ChildRun run_program(const std::string& path, const std::vector<std::string>& args,
                     const EnvChanges& env, ChildInput input, int seconds) {
    // With Terminal input the empty prompt makes the parent type the newline at once.
    return run_child(
        [&] {
            // Runs in the child, so the test process keeps its own environment.
            for (const auto& [name, value] : env) {
                if (value) {
                    ::setenv(name.c_str(), value->c_str(), 1);
                } else {
                    ::unsetenv(name.c_str());
                }
            }
            // The pointers refer to the strings of path and args, which must outlive the call;
            // execv finds the end by the null pointer.
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(path.c_str()));
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(path.c_str(), argv.data());
            // Reached only when execv failed, since it does not return otherwise.
            return 127;
        },
        input, {}, "\n", seconds);
}

ChildRun run_binary(const std::vector<std::string>& args, ChildInput input) {
    return run_program(binary_path(), args, {}, input);
}

// Feeding all the input before reading could block both sides for good, the child on a full output
// pipe and the parent on a full input pipe. One poll loop therefore serves both.
ChildRun run_binary_fed(const std::vector<std::string>& args, std::string_view input,
                        bool output_closed) {
    const std::string path = binary_path();
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("run_binary_fed: no pipe");
    if (output_closed) {
        ::close(out[0]);
        // From here on -1 marks an end that is closed, and the loops skip it.
        out[0] = -1;
    }
    std::FILE* err = std::tmpfile();
    if (err == nullptr) throw std::runtime_error("run_binary_fed: no temporary file");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("run_binary_fed: fork failed");
    if (pid == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(::fileno(err), STDERR_FILENO);
        // The child must drop its copy of in[1]: while it held a write end of its own standard
        // input, it would never see the end of that input.
        for (const int fd : {in[0], in[1], out[0], out[1]}) {
            if (fd >= 0) ::close(fd);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    // The parent must not die of a write to a child that stopped reading.
    struct sigaction ignore {
    }, previous{};
    // Set after the fork, because an ignored signal stays ignored across execv and the child would
    // inherit it.
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);

    ChildRun run;
    std::size_t fed = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    bool killed = false;
    while (in[1] >= 0 || out[0] >= 0) {
        // Closing the write end is how the child sees the end of its input; with empty input this
        // happens in the first round.
        if (fed == input.size() && in[1] >= 0) {
            ::close(in[1]);
            in[1] = -1;
            continue;
        }
        pollfd fds[2];
        nfds_t n = 0;
        if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
        if (out[0] >= 0) fds[n++] = {out[0], POLLIN, 0};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // An interrupted poll leaves revents at zero, so the pass below does nothing and the loop
        // polls again.
        if (::poll(fds, n, static_cast<int>(left.count())) < 0 && errno != EINTR) break;
        for (nfds_t i = 0; i < n; ++i) {
            // A hang-up is reported in revents without being asked for, so the end of the output
            // also reaches the read below.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in[1]) {
                // The pipe does not block and may take only part. If it takes 65536 of 100000
                // bytes, fed becomes 65536 and the next write offers the remaining 34464.
                const ssize_t w = ::write(in[1], input.data() + fed, input.size() - fed);
                if (w > 0) {
                    fed += static_cast<std::size_t>(w);
                } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
                    ::close(in[1]);  // the child closed its input
                    in[1] = -1;
                }
            } else {
                char buf[65536];
                const ssize_t r = ::read(out[0], buf, sizeof buf);
                if (r > 0) {
                    run.out.append(buf, static_cast<std::size_t>(r));
                } else if (r == 0 || (errno != EAGAIN && errno != EINTR)) {
                    ::close(out[0]);
                    out[0] = -1;
                }
            }
        }
    }
    // Ends are still open here only when the loop was left by the deadline or a failed poll.
    for (const int fd : {in[1], out[0]}) {
        if (fd >= 0) ::close(fd);
    }
    ::waitpid(pid, &status, 0);
    ::sigaction(SIGPIPE, &previous, nullptr);
    // A child killed at the deadline reports -1 here, not 137 as from run_child.
    run.code = killed ? -1 : exit_code(status);
    run.err = read_all(::fileno(err));
    std::fclose(err);
    return run;
}

}  // namespace kit
