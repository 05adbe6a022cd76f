// The title pass over a scripted host and a virtual clock: its waits, its decisions and their
// hashes (golden values from title_hash_model.py beside this file), the key sequence and Escape;
// the continue-game chooser over save files in a temporary folder.

#include "app/game_road/title_pass.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>

#include "engine/present/fb.h"
#include "ks1/ground/saving/slots.h"
#include "ks1/play/prompts.h"
#include "ks1/save/file.h"
#include "tests/app/game_road/title_fixture.h"
#include "tests/kit/saves.h"
#include "tests/kit/tempdir.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

constexpr std::uint16_t kEscape = 27;

using titletest::TitleRun;

// The window game's title: its generator seeded with the start tick.
TitleRun run_title(std::uint32_t start,
                   const std::vector<std::pair<std::uint32_t, std::uint16_t>>& keys,
                   bool decisions = false, bool agent = false) {
    const auto title = [](ks1::TitleState& state, engine::Clock& clock, engine::GameHost& host) {
        const engine::pal::Dac dac = engine::pal::default_dac();
        ks1::title::TitleRandom random(clock.now());
        return app::main::run_title_screen(state, random, clock, host, dac);
    };
    return titletest::run_title(title, start, keys, decisions, agent);
}

TEST(TitlePass, WaitsPumpEveryTickAndSurviveTheWrap) {
    for (const std::uint32_t start : {1000u, 0xFFFFFFF0u}) {
        SCOPED_TRACE(start);
        const TitleRun run = run_title(start, {{4, 'x'}});
        EXPECT_FALSE(run.escape);
        EXPECT_EQ(run.present_ticks,
                  (std::vector<std::uint32_t>{start, start + 36, start + 44, start + 46}));
        // One event pass a tick of the 36 + 8 + 2 + 2 waited, and one key check a frame.
        EXPECT_EQ(run.key_polls, 48u + 4u);
        EXPECT_EQ(run.scenes, 4u);
        EXPECT_TRUE(run.decisions.empty());
        EXPECT_TRUE(run.snapshots.empty());
    }
}

TEST(TitlePass, DecisionHashesFollowTheModel) {
    // tests/app/game_road/title_hash_model.py prints these two.
    const TitleRun run = run_title(0x12345, {{2, 'x'}}, true, true);
    ASSERT_EQ(run.decisions.size(), 2u);
    EXPECT_EQ(run.decisions[0].state_hash, "s:d7b5218555c5aa50");
    EXPECT_EQ(run.decisions[1].state_hash, "s:6a6f71418ca0ec91");
    const engine::play::Decision& d = run.decisions[0];
    EXPECT_EQ(d.context.program, "title");
    EXPECT_EQ(d.context.routine, "0297");
    EXPECT_EQ(d.kind, engine::play::kAck);
    ASSERT_EQ(d.options.size(), 2u);
    EXPECT_EQ(d.options[0].id, "start");
    EXPECT_EQ(d.options[0].label, "Start game");
    EXPECT_EQ(d.options[1].id, "quit");
    EXPECT_EQ(d.options[1].label, "Quit");
    // An agent gets a snapshot before each decision, at the frame's tick.
    ASSERT_EQ(run.snapshots.size(), 2u);
    EXPECT_EQ(run.snapshots[0].clock, 0x12345u + 36);
    EXPECT_EQ(run.snapshots[1].clock, 0x12345u + 44);
    EXPECT_EQ(run.snapshots[0].scene.kind, ks1::scene::ScreenKind::Startup);
    // The same start tick, the same starfield and hashes; a person's host gets no snapshot.
    const TitleRun again = run_title(0x12345, {{2, 'x'}}, true, false);
    ASSERT_EQ(again.decisions.size(), 2u);
    EXPECT_EQ(again.decisions[1].state_hash, run.decisions[1].state_hash);
    EXPECT_TRUE(again.snapshots.empty());
    // Another start tick gives another starfield.
    const TitleRun other = run_title(0x12346, {{2, 'x'}}, true, false);
    ASSERT_EQ(other.decisions.size(), 2u);
    EXPECT_NE(other.decisions[0].state_hash, run.decisions[0].state_hash);
}

TEST(TitlePass, TheKeySequenceTurnsTheLogoBack) {
    const TitleRun run = run_title(500, {{1, 's'}, {2, 'p'}, {3, 'i'}, {4, 'n'}, {7, 'q'}});
    EXPECT_FALSE(run.escape);
    // After the starfield's page: frames 4, 5, 6, 7, 0 and, reversed, 7.
    ASSERT_FALSE(run.logo_frames.empty());
    EXPECT_EQ(std::vector<int>(run.logo_frames.begin() + 1, run.logo_frames.end()),
              (std::vector<int>{4, 5, 6, 7, 0, 7}));
}

TEST(TitlePass, KeysThatEndTheTitle) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint16_t>> keys;
        bool escape;
        std::size_t frames;  // logo frames presented before the end
    };
    const std::vector<Case> cases = {
        {"Escape on the first frame", {{1, kEscape}}, true, 0},
        {"Escape inside the sequence", {{1, 's'}, {2, 'p'}, {3, kEscape}}, true, 2},
        {"a wrong letter", {{1, 's'}, {2, 'x'}}, false, 1},
        {"a key word whose low byte matches", {{1, 0x173}}, false, 0},
        {"any key after the whole sequence",
         {{1, 's'}, {2, 'p'}, {3, 'i'}, {4, 'n'}, {5, 's'}},
         false,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TitleRun run = run_title(77, c.keys);
        EXPECT_EQ(run.escape, c.escape);
        EXPECT_EQ(run.present_ticks.size(), 1 + c.frames);
    }
}

TEST(GameListLines, ColumnsFitFiftyThreeCharacters) {
    using ks1::save::SlotLabel;
    // A name column of 8 and a date column of 20 leave 23 for the label; a longer label is cut by
    // characters, never inside one.
    const std::vector<SlotLabel> labels = {
        {"Game 1", "Ankh / Ostrava starport", "7 Mar 09:05 long one"},
        {"Autosave",
         "\u00c4\u00e9\u00ee\u00f5\u00fc\u00c4\u00e9\u00ee\u00f5\u00fc"
         "\u00c4\u00e9\u00ee\u00f5\u00fc\u00c4\u00e9\u00ee\u00f5\u00fc\u00c4\u00e9\u00ee"
         "XYZ",
         "12 Dec 23:59"},
    };
    const app::main::ListWidths w = app::main::list_widths(labels);
    EXPECT_EQ(w.name, 8u);
    EXPECT_EQ(w.date, 20u);
    EXPECT_EQ(w.label, 23u);
    const auto lines = app::main::game_list_lines(labels, w.name, w.label);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Game 1   Ankh / Ostrava starport 7 Mar 09:05 long one");
    EXPECT_EQ(lines[0].size(), 53u);
    EXPECT_EQ(lines[1],
              "Autosave \u00c4\u00e9\u00ee\u00f5\u00fc\u00c4\u00e9\u00ee\u00f5\u00fc\u00c4\u00e9"
              "\u00ee\u00f5\u00fc\u00c4\u00e9\u00ee\u00f5\u00fc\u00c4\u00e9\u00ee 12 Dec 23:59");
    // Over 53 the label column is empty: the name, two spaces and the date.
    const std::vector<SlotLabel> wide = {{"Game 1", "Somewhere", std::string(50, 'd')}};
    const app::main::ListWidths ww = app::main::list_widths(wide);
    EXPECT_EQ(ww.label, 0u);
    EXPECT_EQ(app::main::game_list_lines(wide, ww.name, ww.label)[0],
              "Game 1  " + std::string(50, 'd'));
}

// The chooser over a chargen context: what it printed and offered, and what it returned.
struct Chosen {
    std::optional<ks1::SaveState> save;
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> menus;
    std::uint32_t ticks = 0;
    std::string err;
    std::uint8_t band = 0;   // the colour at the left edge of row 48, the band's last
    std::uint8_t below = 0;  // and of row 49, under it
};

Chosen choose(const std::filesystem::path& saves, std::deque<std::uint16_t> keys = {}) {
    cgtest::Cg cg;
    cg.host->keys = std::move(keys);
    Chosen out;
    const auto collect = [&out](std::span<const engine::TextRecord> texts) {
        for (const engine::TextRecord& t : texts) {
            if (const auto* s = std::get_if<engine::ShownText>(&t)) out.texts.push_back(s->text);
            if (const auto* m = std::get_if<engine::ShownMenu>(&t)) out.menus.push_back(m->items);
        }
    };
    cg.host->on_step = [&](const engine::StepRecord& r) { collect(r.texts); };
    const std::uint32_t t0 = cg.clock->counter();
    testing::internal::CaptureStderr();
    out.save = app::main::choose_saved_game(*cg, saves);
    out.err = testing::internal::GetCapturedStderr();
    collect(cg->texts);
    out.ticks = cg.clock->counter() - t0;
    out.band = engine::fb::pixel_index(cg->fb.view(), 0, 48, 2);
    out.below = engine::fb::pixel_index(cg->fb.view(), 0, 49, 2);
    return out;
}

void write_save(const std::filesystem::path& path, std::string_view label) {
    ks1::SaveState s = kit::machine_save();
    s.label = std::string(label);
    const engine::Bytes bytes = ks1::save::encode(s);
    kit::write_file(path, std::string(bytes.begin(), bytes.end()));
}

bool contains(const std::vector<std::string>& v, std::string_view s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

TEST(ChooseSavedGame, NoneAndOne) {
    const kit::TempDir dir;
    const Chosen none = choose(dir / "saves");  // a missing folder
    EXPECT_FALSE(none.save);
    EXPECT_TRUE(contains(none.texts, "No saved game."));
    EXPECT_GE(none.ticks, 36u);
    EXPECT_EQ(none.band, 2);
    EXPECT_EQ(none.below, 0);

    std::filesystem::create_directories(dir / "saves");
    write_save(dir / "saves" / "game3.kssav", "only one");
    const Chosen one = choose(dir / "saves");
    ASSERT_TRUE(one.save);
    EXPECT_EQ(one.save->label, "only one");
    EXPECT_TRUE(one.menus.empty());
}

TEST(ChooseSavedGame, SeveralAreOfferedAsListLines) {
    const kit::TempDir dir;
    write_save(dir / "game1.kssav", "first");
    kit::write_file(dir / "game2.kssav", "not a save file");
    write_save(dir / "quick.kssav", "quick one");
    std::filesystem::create_directory(dir / "game4.kssav");  // not a regular file: not offered

    std::vector<ks1::save::SaveEntry> entries = ks1::save::list_saves(dir.path());
    std::erase_if(entries, [](const auto& e) {
        return std::holds_alternative<ks1::save::Missing>(e.status);
    });
    const auto labels = ks1::save::slot_labels(entries);
    const app::main::ListWidths w = app::main::list_widths(labels);
    const auto lines = app::main::game_list_lines(labels, w.name, w.label);
    ASSERT_EQ(lines.size(), 3u);
    // Long Ok details leave a narrow label column; every line is 53 wide.
    ASSERT_GT(w.label, 0u);
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 53u) << line;
    EXPECT_TRUE(lines[1].starts_with("Game 2 " + std::string("(damaged file)").substr(0, w.label)))
        << lines[1];

    const Chosen quick = choose(dir.path(), {0x150, 0x150, 13});
    ASSERT_TRUE(quick.save);
    EXPECT_EQ(quick.save->label, "quick one");
    ASSERT_EQ(quick.menus.size(), 1u);
    // In the kit's font (8 columns a character) the 53 columns leave the screen: the menu
    // offers them narrowed to the 301 columns its window keeps on the screen, each line still
    // led by its name.
    ASSERT_EQ(quick.menus[0].size(), lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& shown = quick.menus[0][i];
        EXPECT_LE(8 * shown.size(), 301u) << shown;
        EXPECT_TRUE(shown.starts_with(lines[i].substr(0, w.name + 1))) << shown;
    }
    EXPECT_TRUE(contains(quick.texts, "Continue which game?"));

    const Chosen damaged = choose(dir.path(), {0x150, 13});
    EXPECT_FALSE(damaged.save);
    // The reader's own error text, one line.
    const auto unreadable = ks1::save::read_save_file(dir / "game2.kssav");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(damaged.err, unreadable.error() + "\n");
    EXPECT_TRUE(contains(damaged.texts, "That saved game cannot be read."));

    const Chosen cancelled = choose(dir.path(), {kEscape});
    EXPECT_FALSE(cancelled.save);
    EXPECT_EQ(cancelled.err, "");
}

}  // namespace
