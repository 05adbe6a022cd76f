// The Commands tool bar in the real program: the binary over the kit's game folder, started on
// the ground in a real window under Xvfb and driven by xdotool. The bar's buttons are found in
// the frame dumps by their bottom lines. A click on "Next" turns to the second page, a click
// past its last button does nothing, and a click on "Skyfarer 4" answers the ground decision
// as its key does: the frame it leads to is the one a second run reaches by typing F4. (The
// kit game's own party screen draws nothing new, so "Party" shows nothing a frame could.)

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::uint32_t kGrey = 0x555555;  // colour 8: the buttons' bottom lines

// The tool bar's grid in a dumped frame: its left and right ends and the bottom lines of its
// two button rows, found as the first two bands of rows mostly in colour 8.
struct Bar {
    std::uint32_t left = 0, right = 0, first = 0, second = 0;
    std::uint32_t row() const { return second - first; }
    // The middle of button (column, row) of a four-column grid.
    std::pair<std::uint32_t, std::uint32_t> button(std::uint32_t column, std::uint32_t row) const {
        return {left + (right - left) * (2 * column + 1) / 8,
                first - this->row() / 2 + row * this->row()};
    }
};

std::optional<Bar> find_bar(const kit::Picture& p) {
    std::vector<std::uint32_t> bands;
    for (std::uint32_t y = 0; y < p.height && bands.size() < 2; ++y) {
        const auto row = p.pixels.begin() + std::ptrdiff_t{y} * p.width;
        if (static_cast<std::size_t>(std::count(row, row + p.width, kGrey)) <= p.width * 3 / 4)
            continue;
        if (bands.empty() || y > bands.back() + 4) bands.push_back(y);
    }
    if (bands.size() < 2) return std::nullopt;
    const auto row = p.pixels.begin() + std::ptrdiff_t{bands[0]} * p.width;
    const auto left = static_cast<std::uint32_t>(std::find(row, row + p.width, kGrey) - row);
    const auto right =
        static_cast<std::uint32_t>(p.width - (std::find(std::make_reverse_iterator(row + p.width),
                                                        std::make_reverse_iterator(row), kGrey) -
                                              std::make_reverse_iterator(row + p.width)));
    return Bar{left, right, bands[0], bands[1]};
}

class GroundRun : public kit::ProgramRun {
public:
    GroundRun(const kit::Xvfb& x, const fs::path& bin, const fs::path& game, const fs::path& dump)
        : ProgramRun(x, bin / "ks1", {"--gamefiles", game.string(), "--ground"}, dump) {}

    // The title ended by a key, the ground with its tool bar.
    std::optional<Bar> ground() {
        if (frame([](const kit::Picture& p) { return p.width > 0; }).width == 0) return {};
        keys("space");
        const kit::Picture p = frame([](const kit::Picture& p) { return find_bar(p).has_value(); });
        // The dumps show the window less its menu bar.
        const std::string geometry = xdo("getwindowgeometry " + id());
        const auto at = geometry.find("Geometry: ");
        const auto by = geometry.find('x', at);
        if (p.width == 0 || at == std::string::npos || by == std::string::npos) return {};
        bar_ = std::stoi(geometry.substr(by + 1)) - static_cast<int>(p.height);
        last_ = p;
        return find_bar(p);
    }

    void move_to(std::pair<std::uint32_t, std::uint32_t> at) const {
        xdo("mousemove --window " + id() + " " + std::to_string(at.first) + " " +
            std::to_string(static_cast<int>(at.second) + bar_));
    }
    void click(std::pair<std::uint32_t, std::uint32_t> at) const {
        move_to(at);
        xdo("click 1");
    }

    // The next frame unlike the last one taken.
    kit::Picture changed() {
        const kit::Picture before = last_;
        last_ = frame([&](const kit::Picture& p) { return p.pixels != before.pixels; });
        return last_;
    }

private:
    int bar_ = 0;
    kit::Picture last_;
};

TEST(ToolbarX11, ClickedCommandsAnswerAsTheirKeys) {
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    const auto& [x, dir, bin, game] = road;

    kit::Picture clicked;
    std::pair<std::uint32_t, std::uint32_t> skyfarer;
    {
        GroundRun run(x, bin, game, dir / "clicks");
        ASSERT_FALSE(run.id().empty()) << run.ended().err;
        const auto bar = run.ground();
        ASSERT_TRUE(bar) << "no tool bar; " << run.close().err;
        // 14 commands, 8 a page: "Next" stands right of the middle of the paging strip.
        const std::uint32_t strip = bar->second + bar->row() / 2;
        run.click({bar->left + (bar->right - bar->left) * 3 / 4, strip});
        const kit::Picture second = run.changed();
        ASSERT_GT(second.width, 0u) << "the page did not turn; " << run.close().err;
        // Page 2: "Light", "Skyfarer 1".."Skyfarer 5"; the last cell of the second row is empty.
        run.click(bar->button(3, 1));
        // "Skyfarer 4" (the first row lies partly under the Ovrel page's overlay, which has no
        // view of its own yet and takes the clicks there).
        skyfarer = bar->button(0, 1);
        run.click(skyfarer);
        clicked = run.changed();
        ASSERT_GT(clicked.width, 0u) << "the click answered nothing; " << run.close().err;
        EXPECT_FALSE(find_bar(clicked).has_value());
        const kit::ChildRun r = run.close();
        EXPECT_EQ(r.code, 0) << r.err;
    }
    GroundRun run(x, bin, game, dir / "keys");
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    ASSERT_TRUE(run.ground()) << run.close().err;
    run.move_to(skyfarer);  // the pointer where the click left it
    run.xdo("windowfocus --sync " + run.id() + " key F4");
    // Every frame in turn: the first run's may be one the screen passes on its way.
    const kit::Picture typed =
        run.first([&](const kit::Picture& p) { return p.pixels == clicked.pixels; });
    EXPECT_GT(typed.width, 0u) << "typing F4 led elsewhere";
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
