#pragma once

// One run of the real program in its window under Xvfb, driven by xdotool and watched through
// the frames it dumps (KS_FRAME_DUMP) into a folder of its own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

// Skips a test that runs the real program when the test binary does not know where it is
// (run outside ctest).
#define KIT_SKIP_UNLESS_PROGRAM() \
    if (::kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)"

namespace kit {

// Colours of the default palette, as the dumped frames hold them.
inline constexpr std::uint32_t kBlue = 0x0000AA;
inline constexpr std::uint32_t kGreen = 0x00AA00;
inline constexpr std::uint32_t kCyan = 0x00AAAA;
inline constexpr std::uint32_t kRed = 0xAA0000;
inline constexpr std::uint32_t kMagenta = 0xAA00AA;
inline constexpr std::uint32_t kBrown = 0xAA5500;
inline constexpr std::uint32_t kGrey = 0xAAAAAA;

// The number of different colours in the picture.
std::size_t colours(const Picture& p);
// Whether some pixel has the colour.
bool holds(const Picture& p, std::uint32_t colour);
// The rows in which more than `part` of the pixels are `colour`.
std::size_t full_rows(const Picture& p, std::uint32_t colour, double part = 0.75);
// A rectangle of a picture; x1 and y1 lie past its end.
struct Box {
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The bounding box of the differing pixels within `from` that connect (side by side) to one
// within 3 pixels of (x, y): the menu opened there, whatever else the game animates elsewhere.
std::optional<Box> changed_at(const Picture& a, const Picture& b, const Box& from, std::uint32_t x,
                              std::uint32_t y);

// The bands of rows of `box` in which some pixel is bright (text), each as its first and last
// row; the box's two border rows at each end are left out, and so is a separator, drawn dim.
std::vector<std::pair<std::uint32_t, std::uint32_t>> text_bands(const Picture& p, const Box& box);

// Whether a quarter or more of the box is in `colour`.
bool covered(const Picture& p, const Box& box, std::uint32_t colour);
// Whether some pixel of the box is in `colour`.
bool holds(const Picture& p, const Box& box, std::uint32_t colour);

// The kit game folder's character generation main menu: its heading band in colour 2 across
// the picture, the menu box's border in colour 1.
bool chargen_menu(const Picture& p);
// The ground screen: the five members' bars in their colours, and no chargen heading.
bool ground_screen(const Picture& p);

// Copies the program under test (binary_path) into the folder's "bin", where it keeps its
// look.toml; the path of that folder.
std::filesystem::path copy_program(const TempDir& dir);

// A window test's set-up: an X server of its own, and a temporary folder with the program placed
// in its "bin" (where it keeps look.toml and its saves) and a game folder in its "game", written
// by `write_game` (empty: the kit's road folder). The test names the folders under `dir` that
// its runs dump frames into.
struct WindowRoad {
    using FolderWriter = std::function<void(const std::filesystem::path&)>;
    explicit WindowRoad(AutoRepeat repeat = AutoRepeat::Off, ScreenSize screen = {},
                        const FolderWriter& write_game = {});
    Xvfb x;
    TempDir dir;
    std::filesystem::path bin;
    std::filesystem::path game;
};

class ProgramRun {
public:
    // Starts `program` with `args` on the server's display and waits for its main window.
    ProgramRun(const Xvfb& x, const std::filesystem::path& program, std::vector<std::string> args,
               const std::filesystem::path& dump);

    // The main window's id; empty when it did not map.
    const std::string& id() const { return id_; }

    // The newest frame dumped from now on of which `shows` holds; an empty picture when none
    // came within `wait` or the program ended.
    Picture frame(const std::function<bool(const Picture&)>& shows,
                  std::chrono::milliseconds wait = std::chrono::minutes(1));

    // The first frame dumped from now on of which `shows` holds, each frame read in turn (none
    // skipped); an empty picture when none came within a minute or the program ended.
    Picture first(const std::function<bool(const Picture&)>& shows,
                  std::chrono::milliseconds wait = std::chrono::minutes(1));

    // Moves past the frames dumped so far: `first` reads the ones dumped from now on.
    void skip_dumped();

    // Answers a question that waits (`waits` holds for the frames that show it): the frames so
    // far are passed, `typed` typed, then the first frame follows of which `waits` does not
    // hold (the keys taken) and the first after it of which it holds again (the next question
    // waits); that frame, or an empty picture when either did not come within `wait`. A
    // program that clears its input before each question loses the keys typed before it
    // waits: this types each group of keys only once its question is up.
    Picture answer(const std::string& typed, const std::function<bool(const Picture&)>& waits,
                   std::chrono::milliseconds wait = std::chrono::minutes(1));

    // The dump file `name` (the main window's "latest.png", a panel window's
    // "<panel>_latest.png") once `shows` holds for it; an empty picture when it did not within
    // `wait` or the program ended. Frames of several windows share the dumps' numbering, so
    // `frame` serves only while the main window alone dumps.
    Picture latest(const std::string& name, const std::function<bool(const Picture&)>& shows,
                   std::chrono::milliseconds wait = std::chrono::minutes(1));

    // The main window's menu bar above the dumped pictures, from a picture of its client area;
    // the pointer helpers below add it to a point of a dumped picture.
    void measure_menu_bar(const Picture& dumped);
    // The pointer moved to (x, y) of the dumped pictures, or a left click there.
    void point_at(std::int64_t x, std::int64_t y) const;
    // The pointer rests on the menu bar, over no panel of the game.
    void point_at_menu_bar() const;
    void click(std::int64_t x, std::int64_t y) const;

    // The newest frame dumped so far and its number, for a failure's message.
    std::optional<std::pair<unsigned, Picture>> newest() const;

    // A screenshot of the main window, its menu bar included.
    Picture screenshot() const;

    // Picks a menu entry with the pointer as a user does, the menus found in screenshots: the
    // menu bar (the window's top `bar` rows) opens its `label`-th menu (0 the first), whose
    // `rows[0]`-th entry is taken; each further row is taken in the submenu that the one
    // before opens beside its menu. False when a menu did not show or has too few entries.
    bool pick_menu(std::uint32_t bar, std::size_t label, const std::vector<std::size_t>& rows);

    // The pointer moved to (x, y) of the main window.
    void move_to(std::int64_t x, std::int64_t y) const;

    // xdotool keys typed into the main window, 100 ms apart.
    void keys(const std::string& keys) const;
    // The output of `xdotool args`.
    std::string xdo(const std::string& args) const;

    // Closes the window as a window manager does and waits for the end.
    ChildRun close();
    ChildRun ended();

private:
    // The main window's dump number n; the numbers of other windows' dumps leave gaps of at
    // most kDumpGap between two of its own.
    static constexpr unsigned kDumpGap = 16;
    std::filesystem::path dump_file(unsigned n) const;

    const Xvfb& x_;
    std::filesystem::path dump_;
    std::future<ChildRun> run_;
    std::string id_;
    unsigned next_ = 0;
    std::int64_t bar_ = 0;
};

}  // namespace kit
