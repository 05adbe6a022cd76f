// The main road as a player meets it: the real binary over the kit's game folder in a real
// window under Xvfb, driven by xdotool keys and checked by its frame dumps and its files. The
// title plays; a key ends it and the character generation shows its main menu; a click on its
// default party takes it to the ground, which boots and is walked; F6 writes the quick save; the
// window is closed. Started again, the main menu's saved games continue the quick save on the
// ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <set>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "ks1/ground/items/cells.h"
#include "ks1/ground/party.h"
#include "ks1/save/file.h"
#include "tests/kit/ground.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_ground.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
using kit::chargen_menu;
using kit::colours;
using kit::full_rows;
using kit::ground_screen;
using kit::holds;
using kit::kBlue;
using kit::kCyan;
using kit::kGreen;
using kit::kMagenta;
using kit::kRed;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Where the ground's data segment keeps the party: its row and column in half cells and the
// direction it faces (0 north, clockwise in eighths).
constexpr std::size_t kPartyRow = 0x6B6C;
constexpr std::size_t kPartyCol = 0x63F5;
constexpr std::size_t kPartyFacing = 0x00E1;
constexpr int kNorth = 0;
// The level entered (0 the start's, 1 the annex) and the party block's segment word.
constexpr std::size_t kLevel = 0x00E8;
constexpr std::size_t kPartySegment = 0x6D67;
// In the party block: the first member's item cells (instance numbers, 0 or less empty), the
// instances (5 bytes each, numbered from 1, the object id first) and the taken-object bits.
constexpr std::size_t kPack = ks1::party::kMembers + ks1::party::kItemSlots;
constexpr std::size_t kPackCells = ks1::commands_items::kCells;
constexpr std::size_t kInstances = ks1::party::kObjects - 5;
constexpr std::size_t kTakenBits = 108;

// One run of the program over the game folder.
class GameRun : public kit::ProgramRun {
public:
    GameRun(const kit::Xvfb& x, const fs::path& bin, const fs::path& game, const fs::path& dump)
        : ProgramRun(x, bin / "ks1", {"--gamefiles", game.string()}, dump) {}

    // What the newest dump shows, for a failure's message.
    std::string shown() const {
        const auto last = newest();
        if (!last) return "no frame dumped";
        const kit::Picture& p = last->second;
        std::string bars;
        for (const std::uint32_t c : {kBlue, kGreen, kCyan, kRed, kMagenta})
            bars += holds(p, c) ? '1' : '0';
        return fmt::format("frame {}: {} colours, {} full green rows, bars {}", last->first,
                           colours(p), full_rows(p, kGreen), bars);
    }
};

TEST(RoadX11, TitleChargenGroundQuickSaveThenContinue) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const auto start = Clock::now();
    const kit::Xvfb x{kit::AutoRepeat::Off};
    const kit::TempDir dir;
    const fs::path bin = kit::copy_program(dir);
    const fs::path game = dir / "game";
    kit::write_road_folder(game);
    const fs::path quick = bin / "saves" / "quick.kssav";

    {
        GameRun run(x, bin, game, dir / "dump1");
        ASSERT_FALSE(run.id().empty()) << run.ended().err;
        // The title plays, in many colours.
        EXPECT_GT(colours(run.frame([](const kit::Picture& p) { return colours(p) > 8; })), 8u);
        run.keys("space");
        const kit::Picture menu = run.frame(chargen_menu);
        ASSERT_TRUE(chargen_menu(menu)) << run.close().err;
        // A click on the third entry's text, as the kit's menu draws it (102 of 200 rows down,
        // 70 of 320 across): the default party, to the ground.
        run.measure_menu_bar(menu);
        run.click(menu.width * 70 / 320, menu.height * 102 / 200);
        const kit::Picture ground = run.frame(ground_screen);
        ASSERT_TRUE(ground_screen(ground)) << run.shown() << "; " << run.close().err;
        // The road is walked by keys: the pointer leaves the view, where it would make the view
        // the panel that takes them.
        run.point_at_menu_bar();
        // Each step shows a new view.
        kit::Picture before = ground;
        for (const char* step : {"Up", "Up", "Left"}) {
            run.keys(step);
            const kit::Picture after = run.frame([&](const kit::Picture& p) {
                return ground_screen(p) && p.pixels != before.pixels;
            });
            EXPECT_TRUE(ground_screen(after))
                << "no new view after " << step << "; " << run.shown();
            before = after;
        }
        const auto shown = [&](const char* what, const std::string& keys,
                               const std::function<bool(const kit::Picture&)>& shows) {
            run.keys(keys);
            const kit::Picture after =
                run.frame([&](const kit::Picture& p) { return ground_screen(p) && shows(p); });
            EXPECT_TRUE(ground_screen(after)) << what << " did not show; " << run.shown();
            if (ground_screen(after)) before = after;
        };
        // Whether a region of the picture differs from the same region of `before`.
        const auto region_changed = [&](const kit::Picture& p, std::uint32_t x0, std::uint32_t y0,
                                        std::uint32_t x1, std::uint32_t y1) {
            if (p.width != before.width || p.height != before.height) return true;
            for (std::uint32_t y = p.height * y0 / 100; y < p.height * y1 / 100; ++y)
                for (std::uint32_t x = p.width * x0 / 100; x < p.width * x1 / 100; ++x) {
                    const std::size_t i = std::size_t{y} * p.width + x;
                    if (p.pixels[i] != before.pixels[i]) return true;
                }
            return false;
        };
        // The stops north of the walk's end. C: the talker in front of the party answers in the
        // 1990 message box, whose text this layout shows in its Exploration log, below the log's
        // title: the log's lines change. The headless road test reads the answer's text.
        const auto in_log = [&](const kit::Picture& p) { return region_changed(p, 2, 80, 62, 87); };
        shown("the talker's answer", "c", in_log);
        // A turn or a step redraws the view. A key that comes while the answer is still being
        // written is not taken (the game reads keys again once it is written): one with no new
        // view is typed again.
        const auto in_view = [&](const kit::Picture& p) {
            return region_changed(p, 1, 33, 63, 76);
        };
        const auto stepped = [&](const char* what) {
            kit::Picture after = before;
            for (int tries = 0; tries < 3 && !(ground_screen(after) && in_view(after)); ++tries) {
                run.keys("Up");
                after =
                    run.frame([&](const kit::Picture& p) { return ground_screen(p) && in_view(p); },
                              std::chrono::seconds(10));
            }
            EXPECT_TRUE(ground_screen(after) && in_view(after))
                << what << " did not show; " << run.shown();
            if (ground_screen(after)) before = after;
        };
        const auto changed = [&](const kit::Picture& p) { return p.pixels != before.pixels; };
        // The ground menu's lines below the side panel's place names: Take and Exit in the item
        // menu, the five members and Exit in two columns of the member menu.
        const auto menu_box = [](const kit::Picture& p) {
            return kit::Box{p.width * 65 / 100, p.height * 785 / 1000, p.width,
                            p.height * 88 / 100};
        };
        const auto menu_lines = [&](const kit::Picture& p) {
            return kit::text_bands(p, menu_box(p)).size();
        };
        const auto lines = [&](std::size_t n) {
            return [&, n](const kit::Picture& p) { return menu_lines(p) == n; };
        };
        // Up turns the party north, Up steps onto the object's cell; I opens the item menu, whose
        // Take (F1) asks who takes the object (F1, the first member) and the menus close; Up steps
        // onto the annex's door, into a view of other tiles.
        stepped("the turn north");
        stepped("the step onto the object");
        // A menu takes keys once its outline blinks: a key that comes while it is being drawn is
        // lost. After the menu its outline is drawn, then it blinks: two new frames.
        const auto blinks = [&](const char* what, std::size_t n) {
            kit::Picture last = before;
            for (int i = 0; i < 2; ++i) {
                last = run.frame([&](const kit::Picture& p) {
                    return ground_screen(p) && menu_lines(p) == n && p.pixels != last.pixels;
                });
                EXPECT_TRUE(ground_screen(last)) << what << " did not blink; " << run.shown();
            }
        };
        shown("the item menu", "i", lines(2));
        blinks("the item menu", 2);
        shown("the member menu", "F1", lines(3));
        blinks("the member menu", 3);
        // The take: the menus close (the object's leaving shows only in the quick save).
        shown("the take", "F1", changed);
        shown("the step onto the door", "Up", changed);
        EXPECT_FALSE(fs::exists(quick));
        run.keys("F6");
        const auto deadline = Clock::now() + 20s;
        while (!fs::exists(quick) && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
        const kit::ChildRun r = run.close();
        EXPECT_EQ(r.code, 0) << r.err;
    }
    // The quick save reads back as a game saved on the ground.
    ASSERT_TRUE(fs::exists(quick));
    {
        std::ifstream in(quick, std::ios::binary);
        const engine::Bytes bytes{std::istreambuf_iterator<char>(in), {}};
        const auto save = ks1::save::decode(bytes);
        ASSERT_TRUE(save) << save.error();
        EXPECT_EQ(save->mode, ks1::kSavedOnGround);
        // Each press walked one cell, however long a step took: the start (22, 6) facing north,
        // two cells north, a turn to the west and back, a cell north onto the object and one
        // onto the door, which put the party at the annex's entry place, still facing north.
        // Positions are in half cells.
        const auto word = [&](std::size_t at) { return save->ds[at] | save->ds[at + 1] << 8; };
        EXPECT_EQ(save->ds[kLevel], 1);
        EXPECT_EQ(word(kPartyRow), 2 * kit::kRoadAnnexRow);
        EXPECT_EQ(word(kPartyCol), 2 * kit::kRoadAnnexCol);
        EXPECT_EQ(word(kPartyFacing), kNorth);
        // The object is in the first member's pack, its taken bit set.
        const auto party_at = save->segments.find(static_cast<std::uint16_t>(word(kPartySegment)));
        ASSERT_NE(party_at, save->segments.end());
        const engine::Bytes& party = party_at->second;
        ASSERT_GE(party.size(), kit::PartyBlockBuilder::kBytes);
        bool carried = false;
        for (std::size_t s = 0; s < kPackCells; ++s) {
            const auto w =
                static_cast<std::int16_t>(party[kPack + 2 * s] | party[kPack + 2 * s + 1] << 8);
            carried =
                carried || (w > 0 && party[kInstances + 5 * std::size_t(w)] == kit::kRoadObjectId);
        }
        EXPECT_TRUE(carried);
        EXPECT_EQ(party[kTakenBits] & 1, 1);
    }

    // Started again: the title, the main menu, its saved games (the quick save the only one),
    // the ground.
    GameRun run(x, bin, game, dir / "dump2");
    ASSERT_FALSE(run.id().empty()) << run.ended().err;
    EXPECT_GT(colours(run.frame([](const kit::Picture& p) { return colours(p) > 8; })), 8u);
    run.keys("space");
    ASSERT_TRUE(chargen_menu(run.frame(chargen_menu))) << run.close().err;
    run.keys("Down Return");
    EXPECT_TRUE(ground_screen(run.frame(ground_screen)));
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("cannot"), std::string::npos) << r.err;
    std::printf("the road took %.1f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
}

}  // namespace
