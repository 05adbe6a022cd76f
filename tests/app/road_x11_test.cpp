// The main road as a player meets it: the real binary over the kit's game folder in a real
// window under Xvfb, driven by xdotool keys and checked by its frame dumps and its files. The
// title plays; a key ends it and the character generation shows its main menu; a click on its
// default party takes it to the ground, which boots and is walked, talked and taken on, each
// step read back from the quick save (F6); the window is closed. Started again, the main menu's
// saved games continue the quick save on the ground.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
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
    KIT_SKIP_UNLESS_PROGRAM();
    const auto start = Clock::now();
    const kit::WindowRoad road{kit::AutoRepeat::Off};
    const auto& [x, dir, bin, game] = road;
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

        // Where the party stands, as the quick save (F6) has it. The game reads one key at a
        // time and drops a key that comes while it writes a message or animates a step, as the
        // 1990 game did; a person types such a key again. So does the road: after each key it
        // saves, and a save that shows the key not carried out has the key typed again. A save
        // comes after the keys typed before it, so it never shows a key still pending.
        struct Place {
            int level = -1, row = -1, col = -1, facing = -1;
            bool operator==(const Place&) const = default;
        };
        fs::file_time_type saved_at{};
        std::optional<ks1::SaveState> saved;
        const auto quick_save = [&](const char* what) {
            saved.reset();
            for (int tries = 0; tries < 3 && !saved; ++tries) {
                run.keys("F6");
                const auto until = Clock::now() + 20s;
                std::error_code ec;
                while (Clock::now() < until &&
                       !(fs::exists(quick) && fs::last_write_time(quick, ec) != saved_at))
                    std::this_thread::sleep_for(20ms);
                if (!fs::exists(quick) || fs::last_write_time(quick, ec) == saved_at) continue;
                saved_at = fs::last_write_time(quick, ec);
                std::ifstream in(quick, std::ios::binary);
                const engine::Bytes bytes{std::istreambuf_iterator<char>(in), {}};
                auto save = ks1::save::decode(bytes);
                EXPECT_TRUE(save) << what << ": " << save.error();
                if (save) saved = std::move(*save);
            }
            EXPECT_TRUE(saved) << "no quick save after " << what << "; " << run.shown();
        };
        const auto word = [](const ks1::SaveState& s, std::size_t at) {
            return s.ds[at] | s.ds[at + 1] << 8;
        };
        const auto place = [&] {
            if (!saved) return Place{};
            return Place{saved->ds[kLevel], word(*saved, kPartyRow) / 2,
                         word(*saved, kPartyCol) / 2, word(*saved, kPartyFacing)};
        };
        // Whether a region of the picture (in hundredths) differs from the same region of `then`.
        const auto region_changed = [](const kit::Picture& p, const kit::Picture& then,
                                       std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                                       std::uint32_t y1) {
            if (p.width != then.width || p.height != then.height) return true;
            for (std::uint32_t y = p.height * y0 / 100; y < p.height * y1 / 100; ++y)
                for (std::uint32_t x = p.width * x0 / 100; x < p.width * x1 / 100; ++x) {
                    const std::size_t i = std::size_t{y} * p.width + x;
                    if (p.pixels[i] != then.pixels[i]) return true;
                }
            return false;
        };
        const auto shown_now = [&] {
            const auto last = run.newest();
            return last ? last->second : kit::Picture{};
        };
        // A walking key, carried out once: the party ends at `to`, and the view shows it.
        const auto walk = [&](const char* key, Place to) {
            const kit::Picture then = shown_now();
            for (int tries = 0; tries < 4 && place() != to; ++tries) {
                run.keys(key);
                // The view's redraw, before the save is asked for (it would drop the key).
                run.frame(
                    [&](const kit::Picture& p) {
                        return ground_screen(p) && region_changed(p, then, 1, 33, 63, 76);
                    },
                    std::chrono::seconds(10));
                quick_save(key);
            }
            const Place at = place();
            EXPECT_EQ(at, to) << key << " did not walk: level " << at.level << ", (" << at.row
                              << ", " << at.col << ") facing " << at.facing << "; " << run.shown();
            const kit::Picture now = shown_now();
            EXPECT_TRUE(ground_screen(now) && region_changed(now, then, 1, 33, 63, 76))
                << "no new view after " << key << "; " << run.shown();
        };
        constexpr int kWest = 6;
        quick_save("the start");
        EXPECT_EQ(place(), (Place{0, 22, 6, kNorth}));
        // Up steps north twice, Left turns the party west, to face the talker.
        walk("Up", {0, 21, 6, kNorth});
        walk("Up", {0, 20, 6, kNorth});
        walk("Left", {0, 20, 6, kWest});

        kit::Picture before = shown_now();
        const auto shown = [&](const char* what, const std::string& keys,
                               const std::function<bool(const kit::Picture&)>& shows) {
            run.keys(keys);
            const kit::Picture after =
                run.frame([&](const kit::Picture& p) { return ground_screen(p) && shows(p); });
            EXPECT_TRUE(ground_screen(after)) << what << " did not show; " << run.shown();
            if (ground_screen(after)) before = after;
        };
        // C: the talker in front of the party answers in the 1990 message box, whose text this
        // layout shows in its Exploration log, below the log's title: the log's lines change.
        // The headless road test reads the answer's text.
        shown("the talker's answer", "c",
              [&](const kit::Picture& p) { return region_changed(p, before, 2, 80, 62, 87); });
        // Up turns the party north, Up steps onto the object's cell.
        walk("Up", {0, 20, 6, kNorth});
        walk("Up", {0, kit::kRoadObjectRow, kit::kRoadObjectCol, kNorth});

        before = shown_now();
        const auto changed = [&](const kit::Picture& p) { return p.pixels != before.pixels; };
        // The ground menu's lines below the side panel's place names: Take, Use and Exit in the
        // item menu, the members' names in the member menu (as many of its lines as the box
        // holds).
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
        // I opens the item menu, whose Take (F1) asks who takes the object (F1, the first
        // member) and the menus close. A menu takes keys once its outline blinks: a key that
        // comes while it is being drawn is lost. After the menu its outline is drawn, then it
        // blinks: two new frames.
        const auto blinks = [&](const char* what, std::size_t n) {
            kit::Picture last = before;
            for (int i = 0; i < 2; ++i) {
                last = run.frame([&](const kit::Picture& p) {
                    return ground_screen(p) && menu_lines(p) == n && p.pixels != last.pixels;
                });
                EXPECT_TRUE(ground_screen(last)) << what << " did not blink; " << run.shown();
            }
        };
        shown("the item menu", "i", lines(3));
        blinks("the item menu", 3);
        // The member menu names the party's members: a party of one shows its one name in the
        // box's first line and leaves the other members' lines empty.
        shown("the member menu", "F1", lines(1));
        blinks("the member menu", 1);
        // The take: the menus close (the object's leaving shows only in the quick save).
        shown("the take", "F1", changed);
        // Up steps onto the annex's door, into a view of other tiles, at the annex's entry place.
        walk("Up", {1, kit::kRoadAnnexRow, kit::kRoadAnnexCol, kNorth});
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
        // The last quick save, after the step onto the door: the party at the annex's entry
        // place, still facing north. Positions are in half cells.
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
