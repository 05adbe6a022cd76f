#include "tests/kit/program_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <set>
#include <thread>

#include "tests/kit/road_folder.h"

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

std::optional<Box> changed_at(const Picture& a, const Picture& b, const Box& from, std::uint32_t x,
                              std::uint32_t y) {
    if (a.width != b.width || a.height != b.height) return std::nullopt;
    const Box in{from.x0, from.y0, std::min(from.x1, a.width), std::min(from.y1, a.height)};
    const auto differs = [&](std::uint32_t px, std::uint32_t py) {
        const std::size_t i = std::size_t{py} * a.width + px;
        return a.pixels[i] != b.pixels[i];
    };
    std::vector<bool> seen(a.pixels.size());
    std::vector<std::pair<std::uint32_t, std::uint32_t>> todo;
    const auto visit = [&](std::uint32_t px, std::uint32_t py) {
        if (px < in.x0 || px >= in.x1 || py < in.y0 || py >= in.y1) return;
        const std::size_t i = std::size_t{py} * a.width + px;
        if (seen[i] || !differs(px, py)) return;
        seen[i] = true;
        todo.emplace_back(px, py);
    };
    for (std::uint32_t dy = 0; dy <= 6; ++dy)
        for (std::uint32_t dx = 0; dx <= 6; ++dx)
            if (x + dx >= 3 && y + dy >= 3) visit(x + dx - 3, y + dy - 3);
    std::optional<Box> out;
    while (!todo.empty()) {
        const auto [px, py] = todo.back();
        todo.pop_back();
        if (!out) out = Box{px, py, px + 1, py + 1};
        out->x0 = std::min(out->x0, px);
        out->x1 = std::max(out->x1, px + 1);
        out->y0 = std::min(out->y0, py);
        out->y1 = std::max(out->y1, py + 1);
        visit(px + 1, py);
        visit(px, py + 1);
        if (px > 0) visit(px - 1, py);
        if (py > 0) visit(px, py - 1);
    }
    return out;
}

namespace {

bool bright(std::uint32_t c) {
    return ((c >> 16 & 255) + (c >> 8 & 255) + (c & 255)) / 3 > 90;
}

// Runs of indices for which `on` holds, each as its first and last index; runs closer than
// `gap` are one.
std::vector<std::pair<std::uint32_t, std::uint32_t>> runs(
    std::uint32_t from, std::uint32_t to, std::uint32_t gap,
    const std::function<bool(std::uint32_t)>& on) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
    for (std::uint32_t i = from; i < to; ++i) {
        if (!on(i)) continue;
        if (!out.empty() && i - out.back().second <= gap)
            out.back().second = i;
        else
            out.emplace_back(i, i);
    }
    return out;
}

}  // namespace

std::vector<std::pair<std::uint32_t, std::uint32_t>> text_bands(const Picture& p, const Box& box) {
    return runs(box.y0 + 2, box.y1 > 2 ? box.y1 - 2 : 0, 1, [&](std::uint32_t y) {
        for (std::uint32_t x = box.x0 + 2; x + 2 < box.x1; ++x)
            if (bright(p.pixels[std::size_t{y} * p.width + x])) return true;
        return false;
    });
}

bool holds(const Picture& p, const Box& box, std::uint32_t colour) {
    for (std::uint32_t y = box.y0; y < box.y1; ++y)
        for (std::uint32_t x = box.x0; x < box.x1; ++x)
            if (p.pixels[std::size_t{y} * p.width + x] == colour) return true;
    return false;
}

bool covered(const Picture& p, const Box& box, std::uint32_t colour) {
    std::size_t n = 0;
    for (std::uint32_t y = box.y0; y < box.y1; ++y)
        for (std::uint32_t x = box.x0; x < box.x1; ++x)
            n += p.pixels[std::size_t{y} * p.width + x] == colour;
    return 4 * n >= std::size_t{box.x1 - box.x0} * (box.y1 - box.y0);
}

bool chargen_menu(const Picture& p) {
    return full_rows(p, kGreen) > 20 && holds(p, kBlue);
}

bool ground_screen(const Picture& p) {
    return full_rows(p, kGreen) == 0 &&
           std::ranges::all_of(std::array{kBlue, kGreen, kCyan, kRed, kMagenta},
                               [&](std::uint32_t c) { return holds(p, c); });
}

fs::path copy_program(const TempDir& dir) {
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    place_program(bin / "ks1");
    return bin;
}

WindowRoad::WindowRoad(AutoRepeat repeat, ScreenSize screen, const FolderWriter& write_game)
    : x(repeat, screen), bin(copy_program(dir)), game(dir / "game") {
    if (write_game)
        write_game(game);
    else
        write_road_folder(game);
}

ProgramRun::ProgramRun(const Xvfb& x, const fs::path& program, std::vector<std::string> args,
                       const fs::path& dump)
    : x_(x), dump_(dump) {
    fs::create_directories(dump);
    // The pointer waits on the screen's top-left corner, off the window or on its menu bar. Left
    // where the server first puts it (the middle of the screen, where the window is centred) or
    // where the last run left it, it would be over the game's picture, and the game would show
    // what lies under it from whenever it first takes the pointer, a moment that no frame marks.
    x_command_output(x.display(), "xdotool mousemove 0 0");
    EnvChanges env = window_program_env(x.display());
    env.emplace_back("KS_FRAME_DUMP", dump.string());
    run_ = std::async(std::launch::async, [path = program.string(), args = std::move(args), env] {
        // A run takes some 20 seconds on an idle machine; a party generated menu by menu, its
        // intro and walk take some 75, and twice that beside other window tests. The limit only
        // ends a hang.
        return run_program(path, args, env, ChildInput::Null, 300);
    });
    id_ = find_window(x.display(), "Kestrion 1 Ovrel");
}

Picture ProgramRun::frame(const std::function<bool(const Picture&)>& shows,
                          std::chrono::milliseconds wait) {
    return dumped_frame_when(
        dump_, next_, shows, [&] { return run_.wait_for(0s) != std::future_status::ready; }, wait);
}

Picture ProgramRun::first(const std::function<bool(const Picture&)>& shows,
                          std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    engine::Bytes seen;
    while (std::chrono::steady_clock::now() < deadline) {
        // The dumps of other windows take numbers too: a gap is skipped once a later frame is
        // there.
        unsigned n = next_;
        while (!fs::exists(dump_file(n)) && n < next_ + kDumpGap) ++n;
        if (!fs::exists(dump_file(n))) {
            if (run_.wait_for(20ms) == std::future_status::ready) break;
            continue;
        }
        next_ = n + 1;
        // A frame byte-equal to the one before (the window redrawn unchanged) holds no more
        // than that one did.
        engine::Bytes bytes = read_whole(dump_file(n));
        if (bytes.empty() || bytes == seen) continue;
        seen = std::move(bytes);
        Picture p = read_png(seen);
        if (shows(p)) return p;
    }
    return {};
}

void ProgramRun::skip_dumped() {
    for (unsigned n = next_; n < next_ + kDumpGap; ++n)
        if (fs::exists(dump_file(n))) next_ = n + 1;
}

Picture ProgramRun::answer(const std::string& typed,
                           const std::function<bool(const Picture&)>& waits,
                           std::chrono::milliseconds wait) {
    skip_dumped();
    keys(typed);
    // The frames dumped before the keys were taken still show the question.
    if (first([&](const Picture& p) { return !waits(p); }, wait).pixels.empty()) return {};
    return first(waits, wait);
}

Picture ProgramRun::latest(const std::string& name,
                           const std::function<bool(const Picture&)>& shows,
                           std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    engine::Bytes seen;
    while (std::chrono::steady_clock::now() < deadline) {
        // The file is renamed into place whole.
        engine::Bytes bytes = read_whole(dump_ / name);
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

void ProgramRun::point_at(std::int64_t x, std::int64_t y) const {
    xdo(fmt::format("mousemove --window {} {} {}", id_, x, y + bar_));
}

void ProgramRun::point_at_menu_bar() const {
    xdo(fmt::format("mousemove --window {} 4 {}", id_, bar_ / 2));
}

void ProgramRun::click(std::int64_t x, std::int64_t y) const {
    point_at(x, y);
    xdo("click 1");
}

std::optional<std::pair<unsigned, Picture>> ProgramRun::newest() const {
    unsigned n = 0;
    while (fs::exists(dump_file(n))) ++n;
    if (n == 0) return std::nullopt;
    return std::pair{n - 1, read_png(read_whole(dump_file(n - 1)))};
}

fs::path ProgramRun::dump_file(unsigned n) const {
    return dump_ / fmt::format("frame_{:04}.png", n);
}

Picture ProgramRun::screenshot() const {
    return kit::screenshot(x_.display(), std::stoul(id_));
}

bool ProgramRun::pick_menu(std::uint32_t bar, std::size_t label,
                           const std::vector<std::size_t>& rows) {
    const unsigned long window = std::stoul(id_);
    Picture before = screenshot();
    if (before.height < bar) return false;
    // The bar's labels: columns with text, letters closer than 6 pixels one label.
    const auto labels = runs(0, before.width, 6, [&](std::uint32_t x) {
        for (std::uint32_t y = 2; y + 2 < std::min(bar, before.height); ++y)
            if (bright(before.pixels[std::size_t{y} * before.width + x])) return true;
        return false;
    });
    if (label >= labels.size() || rows.empty()) return false;
    // The pointer on the label, and the window once it stands still (the pointer leaving the
    // game's picture may redraw it).
    move_to((labels[label].first + labels[label].second) / 2, bar / 2);
    before = screenshot_still(x_.display(), window, 20, 2);
    // Each menu opens below the bar, the first under its label, a submenu beside the menu
    // before it at the row that opened it; each is found where it opens, so that the game's
    // own animation elsewhere is not taken for a menu.
    Box from{0, bar, before.width, before.height};
    std::uint32_t at_x = (labels[label].first + labels[label].second) / 2;
    std::uint32_t at_y = bar + 3;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto menu_in = [&](const Picture& p) {
            return changed_at(before, p, from, at_x, at_y);
        };
        // The bar's label is clicked again while its menu does not show: a press can be lost
        // (the window's activation filter swallows one that comes within moments of the focus
        // on a loaded machine); a second press on an open menu would close it, so each waits.
        Picture open;
        for (int press = 0; press < (i == 0 ? 4 : 1); ++press) {
            if (i == 0) xdo("click 1");
            open = screenshot_when(
                x_.display(), window, [&](const Picture& p) { return menu_in(p).has_value(); },
                i == 0 ? 8 : 20);
            if (menu_in(open)) break;
        }
        const auto menu = menu_in(open);
        if (!menu) return false;
        const auto entries = text_bands(open, *menu);
        if (rows[i] >= entries.size()) return false;
        const auto [top, bottom] = entries[rows[i]];
        move_to((menu->x0 + menu->x1) / 2, (top + bottom) / 2);
        if (i + 1 == rows.size()) {
            xdo("click 1");
            break;
        }
        before = open;
        from = Box{menu->x1, 0, open.width, open.height};
        at_x = menu->x1 + 3;
        at_y = (top + bottom) / 2;
    }
    return true;
}

void ProgramRun::move_to(std::int64_t x, std::int64_t y) const {
    xdo("mousemove --window " + id_ + " " + std::to_string(x) + " " + std::to_string(y));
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
