// The quick save in a fight, in the real program: the binary over the kit's road folder in a
// real window under Xvfb continues a ground save from the main menu's saved games, with party
// combat on (the look's default). With an armed hostile in view the fight starts at the first
// combat tick; F6 then shows "The game cannot be saved in a fight." in the combat log and writes
// no quick save. The same save without the hostile quick-saves: "Quick-saved", and quick.kssav
// reads back as a game saved on the ground.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "ks1/save/file.h"
#include "tests/kit/log_text.h"
#include "tests/kit/program_run.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_save.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"
#include "tests/kit/x11.h"
#include "tests/kit/xvfb.h"

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRefused = "The game cannot be saved in a fight.";
constexpr std::string_view kSaved = "Quick-saved";

// The combat log's lines in a dumped ground picture; none without the log.
std::vector<kit::InkRuns> log_lines(const kit::Picture& p) {
    const auto box = kit::combat_log_box(p);
    return box ? kit::log_lines(p, *box) : std::vector<kit::InkRuns>{};
}

// The log's title line outside a fight (the kit's members have no names) and while one runs,
// when it is the fight's status line instead.
bool exploring_shown(const std::vector<kit::InkRuns>& lines) {
    return !lines.empty() && kit::reads(lines.front(), "Exploration");
}
bool fight_shown(const std::vector<kit::InkRuns>& lines) {
    return !lines.empty() && !exploring_shown(lines) && !kit::reads(lines.front(), "Party split");
}

// The log's newest line, below its title, reads `text`.
bool newest_is(const std::vector<kit::InkRuns>& lines, std::string_view text) {
    return lines.size() >= 2 && kit::reads(lines.back(), text);
}

// The program over the road folder with one saved game in its saves folder.
struct SavedGame {
    kit::WindowRoad road;
    fs::path saves = road.bin / "saves";
    explicit SavedGame(bool hostile) {
        fs::create_directories(saves);
        const engine::Bytes bytes = kit::road_save(hostile);
        std::ofstream out(saves / "game1.kssav", std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
};

class SavedRun : public kit::ProgramRun {
public:
    explicit SavedRun(const SavedGame& g)
        : ProgramRun(g.road.x, g.road.bin / "ks1", {"--gamefiles", g.road.game.string()},
                     g.road.dir / "dump") {}

    // Past the title, the main menu's saved games (the one save continues at once), the ground
    // once its log's lines are as `log` wants them.
    kit::Picture continue_save(bool (*log)(const std::vector<kit::InkRuns>&)) {
        if (id().empty()) return {};
        if (kit::colours(frame([](const kit::Picture& p) { return kit::colours(p) > 8; })) <= 8)
            return {};
        keys("space");
        if (!kit::chargen_menu(frame(kit::chargen_menu))) return {};
        keys("Down Return");
        return frame(
            [&](const kit::Picture& p) { return kit::ground_screen(p) && log(log_lines(p)); });
    }

    // F6, then a frame whose log keeps its title as `title` wants it and whose newest line reads
    // `text`; false when none came.
    bool f6_shows(bool (*title)(const std::vector<kit::InkRuns>&), std::string_view text) {
        keys("F6");
        return frame([&](const kit::Picture& p) {
                   const auto lines = log_lines(p);
                   return title(lines) && newest_is(lines, text);
               }).width > 0;
    }

    // What the newest dump's log shows, for a failure's message.
    std::string shown() const {
        const auto last = newest();
        if (!last) return "no frame dumped";
        std::string text = fmt::format("frame {}: log", last->first);
        for (const kit::InkRuns& line : log_lines(last->second))
            text += fmt::format(" | {} runs from {} to {}", line.size(), line.front().first,
                                line.back().second);
        return text;
    }
};

TEST(QuickSaveFightX11, F6InAFightShowsTheRefusalAndWritesNothing) {
    KIT_SKIP_UNLESS_PROGRAM();
    const SavedGame saved(true);
    SavedRun run(saved);
    // The hostile sights the party at the first combat tick: the log's title is the fight's.
    ASSERT_GT(run.continue_save(fight_shown).width, 0u)
        << "no fight on the ground; " << run.shown() << "; " << run.close().err;

    EXPECT_TRUE(run.f6_shows(fight_shown, kRefused)) << "no refusal in the log; " << run.shown();
    // The refusal comes after the save command was handled: nothing was written by then.
    EXPECT_FALSE(fs::exists(saved.saves / "quick.kssav"));
    EXPECT_FALSE(fs::exists(saved.saves / "quick.kssav.tmp"));

    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(saved.saves / "quick.kssav"));
}

TEST(QuickSaveFightX11, F6WithNobodyAboutWritesTheQuickSave) {
    KIT_SKIP_UNLESS_PROGRAM();
    const SavedGame saved(false);
    SavedRun run(saved);
    ASSERT_GT(run.continue_save(exploring_shown).width, 0u)
        << "no ground outside a fight; " << run.shown() << "; " << run.close().err;

    EXPECT_TRUE(run.f6_shows(exploring_shown, kSaved))
        << "no \"Quick-saved\" in the log; " << run.shown();
    const kit::ChildRun r = run.close();
    EXPECT_EQ(r.code, 0) << r.err;

    // The message comes after the file was renamed into place.
    std::ifstream in(saved.saves / "quick.kssav", std::ios::binary);
    ASSERT_TRUE(in) << "no quick.kssav";
    const auto save = ks1::save::decode(engine::Bytes{std::istreambuf_iterator<char>(in), {}});
    ASSERT_TRUE(save) << save.error();
    EXPECT_EQ(save->mode, ks1::kSavedOnGround);
}

}  // namespace
