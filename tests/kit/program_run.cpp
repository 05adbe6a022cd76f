#include "tests/kit/program_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

namespace kit {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t colours(const Picture& p) {
    return std::set<std::uint32_t>(p.pixels.begin(), p.pixels.end()).size();
}

bool holds(const Picture& p, std::uint32_t colour) {
    return std::find(p.pixels.begin(), p.pixels.end(), colour) != p.pixels.end();
}

std::size_t full_rows(const Picture& p, std::uint32_t colour, double part) {
    std::size_t rows = 0;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        const auto row = p.pixels.begin() + std::ptrdiff_t{y} * p.width;
        rows += static_cast<double>(std::count(row, row + p.width, colour)) > p.width * part;
    }
    return rows;
}

bool chargen_menu(const Picture& p) {
    return full_rows(p, kGreen) > 20 && holds(p, kBlue);
}

bool ground_screen(const Picture& p) {
    return full_rows(p, kGreen) == 0 &&
           std::ranges::all_of(std::array{kBlue, kGreen, kCyan, kRed, kMagenta},
                               [&](std::uint32_t c) { return holds(p, c); });
}

ProgramRun::ProgramRun(const Xvfb& x, const fs::path& program, std::vector<std::string> args,
                       const fs::path& dump)
    : x_(x), dump_(dump) {
    fs::create_directories(dump);
    EnvChanges env = window_program_env(x.display());
    env.emplace_back("KS_FRAME_DUMP", dump.string());
    run_ = std::async(std::launch::async, [path = program.string(), args = std::move(args), env] {
        // A run takes some 20 seconds on an idle machine.
        return run_program(path, args, env, ChildInput::Null, 180);
    });
    id_ = find_window(x.display(), "Kestrion 1 Ovrel");
}

Picture ProgramRun::frame(const std::function<bool(const Picture&)>& shows) {
    return dumped_frame_when(dump_, next_, shows,
                             [&] { return run_.wait_for(0s) != std::future_status::ready; });
}

Picture ProgramRun::latest(const std::string& name,
                           const std::function<bool(const Picture&)>& shows,
                           std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    engine::Bytes seen;
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is renamed into place whole.
        std::ifstream in(dump_ / name, std::ios::binary);
        engine::Bytes bytes{std::istreambuf_iterator<char>(in), {}};
        if (bytes.empty() || bytes == seen) {
            if (run_.wait_for(0s) == std::future_status::ready) break;
            std::this_thread::sleep_for(20ms);
            continue;
        }
        seen = std::move(bytes);
        if (const Picture p = read_png(seen); shows(p)) return p;
    }
    return {};
}

void ProgramRun::measure_menu_bar(const Picture& dumped) {
    const std::string geometry = xdo("getwindowgeometry " + id_);
    const auto at = geometry.find("Geometry: ");
    const auto by = geometry.find('x', at);
    if (at == std::string::npos || by == std::string::npos) return;
    bar_ = std::stoll(geometry.substr(by + 1)) - std::int64_t{dumped.height};
}

void ProgramRun::move_to(std::int64_t x, std::int64_t y) const {
    xdo(fmt::format("mousemove --window {} {} {}", id_, x, y + bar_));
}

void ProgramRun::click(std::int64_t x, std::int64_t y) const {
    move_to(x, y);
    xdo("click 1");
}

std::optional<std::pair<unsigned, Picture>> ProgramRun::newest() const {
    const auto file = [&](unsigned n) { return dump_ / fmt::format("frame_{:04}.png", n); };
    unsigned n = 0;
    while (fs::exists(file(n))) ++n;
    if (n == 0) return std::nullopt;
    std::ifstream in(file(n - 1), std::ios::binary);
    return std::pair{n - 1, read_png(engine::Bytes{std::istreambuf_iterator<char>(in), {}})};
}

void ProgramRun::keys(const std::string& keys) const {
    xdo("windowfocus --sync " + id_ + " key --delay 100 " + keys);
}

std::string ProgramRun::xdo(const std::string& args) const {
    return x_command_output(x_.display(), "xdotool " + args);
}

ChildRun ProgramRun::close() {
    send_wm_delete(x_.display(), std::stoul(id_));
    return run_.get();
}

ChildRun ProgramRun::ended() {
    return run_.get();
}

}  // namespace kit
