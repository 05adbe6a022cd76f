// --snapshot as a player meets it: a quick-start game of the kit's game folder, played headless
// to its second decision and saved as a play snapshot in a temporary folder, is launched with
// the real binary into a real window under Xvfb. The window opens on the snapshot's ground view
// and a key typed with xdotool answers the decision.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include <fmt/format.h>

#include "app/mcp/boot/boot_session.h"
#include "app/mcp/digest.h"
#include "app/mcp/host/play_host.h"
#include "app/play_store/store.h"
#include "engine/play/answerer.h"
#include "engine/play/replay.h"
#include "ks1/build_info.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;
namespace play = engine::play;
using namespace std::chrono_literals;

bool holds(const kit::Picture& p, std::uint32_t colour) {
    return std::find(p.pixels.begin(), p.pixels.end(), colour) != p.pixels.end();
}

// The ground screen: the five members' bars in their colours of the default palette.
bool ground_screen(const kit::Picture& p) {
    return std::ranges::all_of(
        std::array<std::uint32_t, 5>{0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA},
        [&](std::uint32_t c) { return holds(p, c); });
}

struct Recorded {
    play::Snapshot snapshot;
    std::vector<std::uint32_t> frame;  // the last frame the game showed
};

// A quick start played headless under the MCP play-session host: d:1 answered with a short
// wait, the snapshot taken at d:2, from the new game or from the anchor of the game's save.
std::optional<Recorded> record(const fs::path& game, const fs::path& exe, bool anchor) {
    play::Root root;
    root.kind = play::RootKind::NewGame;
    root.scenario = "quickstart";
    root.start_tick = 0x1000;
    root.gamefiles = *app::mcp::gamefiles_digest(game);
    auto view = std::make_shared<app::mcp::SharedViewCell>();
    auto host = std::make_unique<app::mcp::PlaySessionHost>(view, true);
    std::optional<Recorded> out;
    host->session.answer_hook = [&](play::PlaySession& s) {
        if (s.journal.empty()) {
            auto chosen = engine::answerer::choose(s, {s.pending()->id, play::PickId{"wait:2"}});
            if (chosen) return;
            ADD_FAILURE() << chosen.error();
            play::resume_panic(play::PlayError(play::AwaitingDecision{}));
        }
        // Without its resume point the snapshot starts from the new game.
        if (!anchor) s.anchor.reset();
        auto snapshot =
            engine::replay::snapshot(s, root, "x", "Snapshot", "now", std::string(ks1::kBuildId));
        if (snapshot) out = Recorded{std::move(*snapshot), s.frame};
        EXPECT_TRUE(snapshot) << snapshot.error();
        play::resume_panic(play::PlayError(play::AwaitingDecision{}));
    };
    try {
        auto booted = app::mcp::boot::boot_session(root, game, exe, std::move(host), view);
        ADD_FAILURE() << "the game ended: " << (booted ? "" : booted.error());
    } catch (const play::PlayError& e) {
        EXPECT_TRUE(std::holds_alternative<play::AwaitingDecision>(e.value())) << e.to_text();
    }
    return out;
}

// The newest dumped frame past `next` of which `shows` holds, while the program runs.
kit::Picture frame_when(const fs::path& dump, unsigned& next,
                        const std::function<bool(const kit::Picture&)>& shows,
                        std::future<kit::ChildRun>& run) {
    return kit::dumped_frame_when(dump, next, shows, [&] {
        return run.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
    });
}

// One launch of a snapshot taken from the new game (its journal replayed) or from the anchor of
// the game's save (resumed there).
void launch_into_window(bool anchor) {
    const kit::Xvfb x;
    const kit::TempDir dir;
    const fs::path bin = dir / "bin";
    fs::create_directories(bin);
    fs::copy_file(kit::binary_path(), bin / "ks1");
    const fs::path game = dir / "game";
    kit::write_road_folder(game);
    const std::optional<Recorded> recorded = record(game, bin, anchor);
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->snapshot.sequence, 2u);
    ASSERT_EQ(recorded->frame.size(), 64000u);
    const fs::path snaps = dir / "snaps";
    ASSERT_TRUE(app::play_store::save_snapshot(snaps, recorded->snapshot));

    const fs::path dump = dir / "dump";
    fs::create_directories(dump);
    kit::EnvChanges env = kit::window_program_env(x.display());
    env.emplace_back("KS_FRAME_DUMP", dump.string());
    const std::string program = (bin / "ks1").string();
    const std::vector<std::string> args = {"--snapshot", (snaps / "x.json").string(), "--gamefiles",
                                           game.string()};
    auto run = std::async(std::launch::async, [&] {
        return kit::run_program(program, args, env, kit::ChildInput::Null, 180);
    });
    const std::string id = kit::find_window(x.display(), "Kestrion 1 Ovrel");
    ASSERT_FALSE(id.empty()) << "no game window; the program said: " << run.get().err;

    // The window shows the snapshot's ground view (after its own blank first picture): its
    // frame's colours, the members' bars among them.
    unsigned next = 0;
    const kit::Picture first = frame_when(dump, next, ground_screen, run);
    ASSERT_TRUE(ground_screen(first)) << "no ground view in the window";
    const std::set<std::uint32_t> frame_colours(recorded->frame.begin(), recorded->frame.end());
    const std::set<std::uint32_t> shown(first.pixels.begin(), first.pixels.end());
    for (std::uint32_t c : frame_colours)
        EXPECT_TRUE(shown.contains(c)) << fmt::format("{:06X}", c);
    const kit::Picture shot = kit::screenshot_when(x.display(), std::stoul(id), ground_screen);
    EXPECT_TRUE(ground_screen(shot));

    // A key answers the decision: the party steps, and the view changes.
    kit::x_command_output(x.display(), "xdotool windowfocus --sync " + id + " key --delay 100 Up");
    const kit::Picture after = frame_when(
        dump, next,
        [&](const kit::Picture& p) { return ground_screen(p) && p.pixels != first.pixels; }, run);
    EXPECT_TRUE(ground_screen(after)) << "no new view after the key";

    kit::send_wm_delete(x.display(), std::stoul(id));
    const kit::ChildRun r = run.get();
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string line = anchor ? "snapshot x: Anchor boundary, replay 0 choices to d:2\n"
                                    : "snapshot x: NewGame boundary, replay 1 choices to d:2\n";
    EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
}

TEST(LaunchX11, ASnapshotOpensTheWindowAtItsDecision) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    for (const bool anchor : {false, true}) {
        SCOPED_TRACE(anchor ? "from the anchor" : "from the new game");
        launch_into_window(anchor);
    }
}

}  // namespace
