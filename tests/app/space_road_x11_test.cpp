// The road into space: the real binary over the kit's game folder in a real window under Xvfb.
// The party walks east onto the launch cell and the ship is docked at the start world; L lands
// it again. Taken off, J opens the jump map: Esc leaves it as it was, a click on the system in
// reach and Y jump there; the ship flies onto the other system's world and docks, L lands it,
// and the party walks there, as the quick save tells. Taken off from that world again, the jump
// map finds half the fuel left.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/look/look.h"
#include "app/panels/render.h"
#include "ks1/save/file.h"
#include "tests/app/ground_program.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_save.h"
#include "tests/kit/road_space.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using kit::chargen_menu;
using kit::colours;
using kit::ground_screen;
using kit::holds;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

}  // namespace

namespace {

// The share of the picture's pixels in `colour`.
double share(const kit::Picture& p, std::uint32_t colour) {
    if (p.pixels.empty()) return 0;
    return static_cast<double>(std::count(p.pixels.begin(), p.pixels.end(), colour)) /
           static_cast<double>(p.pixels.size());
}

// The flight screen: the star field holds the ground bars' colours too, but only the flight
// screen has the status area's brown block and the grey station boxes.
bool flight_screen(const kit::Picture& p) {
    return share(p, kit::kBrown) > 0.02 && share(p, kit::kGrey) > 0.01;
}

// The ground screen, told apart from the flight screen.
bool on_ground(const kit::Picture& p) {
    return ground_screen(p) && !flight_screen(p);
}

// The flight screen docked at a world: the picture panel holds the dock's picture (it is
// cleared at take-off).
bool docked(const kit::Picture& p);

// Colours of the jump map in the default palette: 2 the current system, 8 out of reach; the
// chooser's outline of the system in reach flashes between 6 and 9; message boxes are framed in
// 15.
constexpr std::uint32_t kDarkGrey = 0x555555;
constexpr std::uint32_t kLightBlue = 0x5555FF;
constexpr std::uint32_t kWhite = 0xFFFFFF;

using Cell = std::array<std::int16_t, 4>;  // row, column, height, width of the 320 x 200 screen

Cell system_cell(int p) {
    return kit::road_system_cell(static_cast<std::uint16_t>(p));
}

// The 320 x 200 screen in the dumped pictures: space screens are always the plain screen.
struct Screen {
    kit::Place place;

    explicit Screen(const kit::Picture& p) {
        const app::render::ScreenLayout l = app::render::screen_layout(
            p.width, p.height, app::Look{}, ks1::scene::new_scene(ks1::scene::ScreenKind::Space));
        place = {static_cast<double>(l.image_x), static_cast<double>(l.image_y),
                 static_cast<double>(l.image_width), static_cast<double>(l.image_height)};
    }
    // The dumped point in the middle of screen pixel (x, y).
    std::pair<std::int64_t, std::int64_t> at(double x, double y) const {
        return place.at(x, y, 320, 200);
    }
    std::uint32_t pixel(const kit::Picture& p, double x, double y) const {
        const auto [dx, dy] = at(x, y);
        if (dx < 0 || dy < 0 || dx >= p.width || dy >= p.height) return 0xFFFFFFFF;
        return p.pixels[static_cast<std::size_t>(dy) * p.width + static_cast<std::size_t>(dx)];
    }
    // The colour of the chooser's outline: the middle of the cell's top edge.
    std::uint32_t outline(const kit::Picture& p, const Cell& c) const {
        return pixel(p, c[1] + c[3] / 2.0, c[0]);
    }
    // Whether the screen row is white from column 100 to 156, as the top edge of a message box
    // centred on column 128 with lines wider than that is.
    bool box_edge(const kit::Picture& p, int row) const {
        for (int x = 100; x <= 156; x += 4)
            if (pixel(p, x, row) != kWhite) return false;
        return true;
    }
};

bool docked(const kit::Picture& p) {
    if (!flight_screen(p)) return false;
    const Screen s(p);
    return s.pixel(p, 290, 15) != 0 && s.pixel(p, 290, 35) != 0;
}

// The first message box over the screen: the rows of its top and bottom edges.
std::optional<std::pair<int, int>> message_box(const kit::Picture& p) {
    if (p.width == 0) return std::nullopt;
    const Screen s(p);
    for (int top = 0; top < 200; ++top) {
        if (!s.box_edge(p, top)) continue;
        for (int bottom = top + 2; bottom < 200; ++bottom)
            if (s.box_edge(p, bottom)) return std::pair{top, bottom};
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> box_top(const kit::Picture& p) {
    const auto box = message_box(p);
    return box ? std::optional(box->first) : std::nullopt;
}

// The jump map with the ship in system 0 and fuel for a jump: system 0's cell in the current
// system's colour, those in reach (1 to 3) left as they were, the others dark grey.
bool map_at_start(const kit::Picture& p) {
    if (p.width == 0) return false;
    const Screen s(p);
    const auto filled = [&](const Cell& c, std::uint32_t colour) {
        const auto [y, x, h, w] = c;
        for (const double fy : {0.1, 0.5, 0.9})
            for (const double fx : {0.1, 0.5, 0.9})
                if (s.pixel(p, x + fx * w, y + fy * h) != colour) return false;
        return true;
    };
    if (!filled(system_cell(0), kit::kGreen)) return false;
    for (int q = 1; q < 8; ++q)
        if (filled(system_cell(q), kDarkGrey) != (q >= kit::kRoadSystemsInReach)) return false;
    return true;
}

// Whether a cell of the map covers some of the flight screen's Jump and Quit buttons, which the
// map leaves showing (rows 93 to 112 from column 253).
bool buttons_covered(const kit::Picture& p) {
    const Screen s(p);
    for (int y = 93; y <= 112; ++y)
        for (int x = 253; x < 314; ++x)
            if (s.pixel(p, x, y) == kDarkGrey) return true;
    return false;
}

// The jump map of a ship that cannot jump: the notice box at row 14, over the cells of systems
// 0 and 1, and below it the systems out of every reach.
bool blocked_map(const kit::Picture& p) {
    if (box_top(p) != 14) return false;
    const Screen s(p);
    for (int q = kit::kRoadSystemsInReach; q < 8; ++q) {
        const auto [y, x, h, w] = system_cell(q);
        if (s.pixel(p, x + w / 2.0, y + h / 2.0) != kDarkGrey) return false;
    }
    return true;
}

// The samples of the title row (rows 0..10, columns 0..246 of the screen, four a screen pixel
// each way) that are not a shade from black to the jump screen's grey: the smoothed black header
// on the grey strip gives none, a text in another colour over it does.
int foreign_in_title_row(const kit::Picture& p) {
    const Screen s(p);
    int n = 0;
    for (double y = 0; y <= 10.75; y += 0.25)
        for (double x = 0; x <= 246.75; x += 0.25) {
            const std::uint32_t c = s.pixel(p, x, y);
            const std::uint32_t r = c >> 16 & 0xFF, g = c >> 8 & 0xFF, b = c & 0xFF;
            n += r != g || g != b || r > (kit::kGrey & 0xFF);
        }
    return n;
}

// The in-system view (rows 12..171, columns 8..247 of the screen), one sample in the middle of
// each of its 15 x 10 tiles: the view scrolls by a tile with each step the ship moves.
std::vector<std::uint32_t> system_view(const kit::Picture& p) {
    const Screen s(p);
    std::vector<std::uint32_t> out;
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 15; ++c) out.push_back(s.pixel(p, 16 + 16 * c, 20 + 16 * r));
    return out;
}

// The width of the fuel bar, row 183 from column 4 in colour 9: the fuel in tons.
int fuel_bar(const kit::Picture& p) {
    const Screen s(p);
    int w = 0;
    while (4 + w < 320 && s.pixel(p, 4 + w, 185) == kLightBlue) ++w;
    return w;
}

// One run of the program over the game folder, from the title to the ground.
class SpaceRun : public kit::ProgramRun {
public:
    SpaceRun(const kit::Xvfb& x, const fs::path& bin, const fs::path& game, const fs::path& dump)
        : ProgramRun(x, bin / "ks1", {"--gamefiles", game.string()}, dump) {}

    // The default party on the ground; an empty picture when it did not come.
    kit::Picture to_ground() {
        if (id().empty()) return {};
        if (colours(frame([](const kit::Picture& p) { return colours(p) > 8; })) <= 8) return {};
        keys("space");
        if (!chargen_menu(frame(chargen_menu))) return {};
        keys("Down Down Return");
        return frame(on_ground);
    }

    // The default party on the ground, then steps east until the flight screen shows, the ship
    // docked at the start world; that frame, or an empty picture.
    kit::Picture to_flight() { return to_launch(to_ground()); }

    // From the ground shown in `before`, steps east until the flight screen shows, the ship
    // docked; that frame, or an empty picture.
    kit::Picture to_launch(kit::Picture before) {
        for (int i = 0; i < 12 && before.width > 0; ++i) {
            keys("Right");
            before = frame([&](const kit::Picture& p) {
                return docked(p) || (on_ground(p) && p.pixels != before.pixels);
            });
            if (docked(before)) return before;
        }
        return {};
    }

    // What the newest dump shows, for a failure's message.
    std::string shown() const {
        const auto last = newest();
        if (!last) return "no frame dumped";
        const kit::Picture& p = last->second;
        const auto top = box_top(p);
        const Screen s(p);
        return fmt::format(
            "frame {}: {} colours, ground {}, flight {}, docked {}, map {}, blocked map {}, box "
            "at {}, fuel bar {}, screen at {} {} {} {}",
            last->first, colours(p), on_ground(p), flight_screen(p), docked(p), map_at_start(p),
            blocked_map(p), top ? std::to_string(*top) : "none", fuel_bar(p), s.place.x, s.place.y,
            s.place.width, s.place.height);
    }
};

// Lines of standard error that tell of a failure in space or on the way there or back.
std::string space_errors(const std::string& err) {
    std::string out;
    std::size_t at = 0;
    while (at < err.size()) {
        const std::size_t end = std::min(err.find('\n', at), err.size());
        const std::string line = err.substr(at, end - at);
        for (const char* word : {"space", "launch", "landing", "jump", "STP", "flight"})
            if (line.find(word) != std::string::npos) {
                out += line + '\n';
                break;
            }
        at = end + 1;
    }
    return out;
}

TEST(SpaceRoadX11, TheLaunchCellTakesTheShipOffDockedAndLLandsIt) {
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad folder;
    SpaceRun run(folder.x, folder.bin, folder.game, folder.dir / "dump");
    ASSERT_TRUE(flight_screen(run.to_flight())) << run.shown() << "; " << run.close().err;
    // Docked at the world: L lands, and the ground comes back.
    run.keys("l");
    EXPECT_TRUE(on_ground(run.frame(on_ground))) << run.shown();

    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(space_errors(r.err), "");
}

// The ground data segment's party: its row and column in half cells, and the party block's
// segment word; in the party block the system (the ground's world) and the world (its area).
constexpr std::size_t kPartyRow = 0x6B6C;
constexpr std::size_t kPartyCol = 0x63F5;
constexpr std::size_t kPartySegment = 0x6D67;
constexpr std::size_t kSystemByte = 6;
constexpr std::size_t kWorldByte = 7;

// The jump map opened in flight: Esc leaves it with nothing changed, so the map opened again is
// the same (the ship still in system 0, and the fuel bar as long, enough to reach system 1); a
// click on system 1's cell asks for a confirmation, Y jumps and the arrival box follows. The
// ship, still under thrust, flies onto system 1's world and docks there with half the fuel; L
// lands it, and the party steps north on that world's ground (the view moves), which the quick
// save holds: world 1, its area 2, the row one cell north of the landing place. Walked back to
// the launch column and taken off, the jump map finds too little fuel for another jump.
TEST(SpaceRoadX11, AJumpArrivesAtTheOtherWorldWhereTheShipLandsAndThePartyWalks) {
    KIT_SKIP_UNLESS_PROGRAM();
    const kit::WindowRoad folder;
    SpaceRun run(folder.x, folder.bin, folder.game, folder.dir / "dump");
    ASSERT_TRUE(flight_screen(run.to_flight())) << run.shown() << "; " << run.close().err;

    // Off the dock, where J opens the map: the stations' column of colours goes.
    run.keys("t");
    const auto off_dock = [](const kit::Picture& p) {
        const Screen s(p);
        return flight_screen(p) && s.pixel(p, 290, 15) == 0 && s.pixel(p, 290, 35) == 0;
    };
    kit::Picture flying = run.frame(off_dock);
    ASSERT_TRUE(off_dock(flying)) << run.shown() << "; " << run.close().err;
    // Out of the world before J: a jump map opened while the ship is still inside the world it
    // left lets the ship dock there again once it is closed. The world is 3 positions wide and
    // the view scrolls a tile with every position the ship moves: six scrolls take it out.
    for (int step = 0; step < 6; ++step) {
        const std::vector<std::uint32_t> before = system_view(flying);
        flying = run.frame([&](const kit::Picture& p) {
            return off_dock(p) && !box_top(p) && system_view(p) != before;
        });
        ASSERT_TRUE(off_dock(flying)) << step << ": " << run.shown() << "; " << run.close().err;
    }
    const auto no_map = [](const kit::Picture& p) {
        return flight_screen(p) && !map_at_start(p) && !box_top(p);
    };
    const Cell cell1 = system_cell(1);
    std::array<int, 2> fuel{};
    for (int pass = 0; pass < 2; ++pass) {
        run.keys("j");
        const kit::Picture map = run.frame(map_at_start);
        ASSERT_TRUE(map_at_start(map)) << pass << ": " << run.shown() << "; " << run.close().err;
        fuel[pass] = fuel_bar(map);
        EXPECT_FALSE(buttons_covered(map)) << "the map's cells cover the Quit button";
        // The system in reach is chosen: its outline flashes.
        for (const std::uint32_t colour : {kLightBlue, kit::kBrown}) {
            const kit::Picture lit = run.frame([&](const kit::Picture& p) {
                return map_at_start(p) && Screen(p).outline(p, cell1) == colour;
            });
            ASSERT_TRUE(map_at_start(lit))
                << pass << ": " << run.shown() << "; " << run.close().err;
        }
        if (pass == 1) {
            run.measure_menu_bar(map);
            break;
        }
        run.keys("Escape");
        ASSERT_TRUE(no_map(run.frame(no_map))) << run.shown() << "; " << run.close().err;
    }
    // Flight burns a little fuel; a jump would have taken half.
    EXPECT_GT(fuel[0], kit::kRoadFuel / 2 + 10);
    EXPECT_LE(fuel[1], fuel[0]);
    EXPECT_GE(fuel[1], fuel[0] - 3);

    // The click on system 1: the confirmation box over the map, then Y.
    const auto [cx, cy] =
        Screen(run.newest()->second).at(cell1[1] + cell1[3] / 2, cell1[0] + cell1[2] / 2);
    run.click(cx, cy);
    const kit::Picture asked =
        run.frame([](const kit::Picture& p) { return box_top(p).has_value() && flight_screen(p); });
    ASSERT_TRUE(box_top(asked)) << run.shown() << "; " << run.close().err;
    run.keys("y");
    // The animation, then the arrival box at row 60 over the flight screen, until a key. The
    // animation dumps a frame for each of its steps: on a loaded machine the checked build can
    // take more than a minute for it.
    const kit::Picture arrived =
        run.frame([](const kit::Picture& p) { return box_top(p) == 60 && flight_screen(p); }, 4min);
    ASSERT_EQ(box_top(arrived), 60) << run.shown() << "; " << run.close().err;
    run.keys("space");

    // The ship comes out over the world and docks at it: the dock's picture, and half the fuel.
    const auto docked_free = [](const kit::Picture& p) { return docked(p) && !box_top(p); };
    const kit::Picture there = run.frame(docked_free);
    ASSERT_TRUE(docked_free(there)) << run.shown() << "; " << run.close().err;
    EXPECT_LE(fuel_bar(there), fuel[1] / 2);
    EXPECT_GE(fuel_bar(there), fuel[1] / 2 - 3);

    // L lands on it, and a step north moves the ground's view.
    run.keys("l");
    const kit::Picture landed = run.frame(on_ground);
    ASSERT_TRUE(on_ground(landed)) << run.shown() << "; " << run.close().err;
    const auto place = kit::viewport_place(landed.width, landed.height, app::Look{});
    ASSERT_TRUE(place);
    const std::vector<std::uint32_t> view = kit::ground_view(landed, *place);
    run.keys("Up");
    const auto walked = [&](const kit::Picture& p) {
        return on_ground(p) && kit::ground_view(p, *place) != view;
    };
    ASSERT_TRUE(walked(run.frame(walked))) << run.shown() << "; " << run.close().err;
    run.keys("F6");
    const auto save =
        kit::read_quick_save(folder.bin / "saves" / "quick.kssav", std::chrono::minutes(1));
    ASSERT_TRUE(save) << run.shown() << "; " << run.close().err;
    EXPECT_EQ(save->mode, ks1::kSavedOnGround);
    const auto word = [&](std::size_t at) { return save->ds[at] | save->ds[at + 1] << 8; };
    EXPECT_EQ(word(kPartyRow), 2 * 21);
    EXPECT_EQ(word(kPartyCol), 2 * 6);
    const auto party = save->segments.find(static_cast<std::uint16_t>(word(kPartySegment)));
    ASSERT_NE(party, save->segments.end());
    ASSERT_GT(party->second.size(), kWorldByte);
    EXPECT_EQ(party->second[kSystemByte], 1);
    EXPECT_EQ(party->second[kWorldByte], kit::kRoadSecondArea);

    // Back on the launch column the ship is docked at that world again; taken off, half the
    // fuel is too little for a jump back.
    const kit::Picture relaunched = run.to_launch(run.frame(on_ground));
    ASSERT_TRUE(docked(relaunched)) << run.shown() << "; " << run.close().err;
    run.keys("t");
    ASSERT_TRUE(off_dock(run.frame(off_dock))) << run.shown() << "; " << run.close().err;
    run.keys("j");
    const kit::Picture blocked = run.frame(blocked_map);
    ASSERT_TRUE(blocked_map(blocked)) << run.shown() << "; " << run.close().err;
    // The title row holds the jump screen's header alone, black on the screen's strip: the
    // flight's title under it is gone.
    EXPECT_EQ(foreign_in_title_row(blocked), 0);
    EXPECT_LE(fuel_bar(blocked), fuel[1] / 2);
    EXPECT_GE(fuel_bar(blocked), fuel[1] / 2 - 4);

    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(space_errors(r.err), "");
}

}  // namespace
