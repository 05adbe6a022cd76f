// The title pass over a scripted host and a virtual clock: its waits, its decisions and their
// hashes (golden values from title_hash_model.py beside this file), the key sequence and Escape;
// the continue-game chooser over save files in a temporary folder.

#include "app/title_pass.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>

#include "engine/present/fb.h"
#include "ks1/play/prompts.h"
#include "ks1/save/file.h"
#include "ks1/save/slots.h"
#include "tests/kit/pictures.h"
#include "tests/kit/saves.h"
#include "tests/kit/tempdir.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

constexpr std::size_t kHeader = 32;
constexpr std::uint16_t kEscape = 27;

// A startup image whose logo frame k is drawn at byte column 15 + k, with the spin word "spin",
// no title text and the default palette registers.
ks1::TitleState title_state() {
    engine::Bytes image(kHeader + 0x91BB, 0);
    image[8] = 2;
    const auto put = [&image](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) image[kHeader + at++] = b;
    };
    put(0x8284, {0, 1, 2, 3, 4, 5, 6, 7, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17});
    put(0x8498, {1, 1, 1, 1, 2, 1, 1, 1});
    put(0x84A0, {0, 1, 0, 0, 1, 0, 0, 0});
    put(0x84A8, {0, 1, 2, 3, 4, 5, 6, 7});
    put(0x8A83, {'s', 'p', 'i', 'n', 0});
    engine::Bytes pixels;
    for (int r = 0; r < 90; ++r)
        for (int c = 0; c < 16; ++c) pixels.push_back(static_cast<std::uint8_t>((r + c) % 16));
    auto state = ks1::title::load_title(image, {}, cgtest::test_glyphs(),
                                        kit::make_pic(1, 1, engine::Bytes(8, 0)),
                                        kit::make_pic(90, 2, pixels));
    if (!state) ADD_FAILURE() << "load_title refused the fixture";
    return std::move(*state);
}

// Keys that become available at given ticks; every present is noted with the tick it came at.
class TitleHost : public kit::FakeHost {
public:
    explicit TitleHost(engine::Clock& clock) : clock_(clock) {}

    std::deque<std::pair<std::uint32_t, std::uint16_t>> timed_keys;
    std::vector<std::uint32_t> present_ticks;
    std::function<void()> on_present;

    bool key_available() override {
        calls.emplace_back("key_available");
        return !timed_keys.empty() &&
               static_cast<std::int32_t>(clock_.now() - timed_keys.front().first) >= 0;
    }
    std::uint16_t read_key() override {
        calls.emplace_back("read_key");
        const std::uint16_t key = timed_keys.front().second;
        timed_keys.pop_front();
        return key;
    }
    void present(std::span<const std::uint32_t> pixels) override {
        FakeHost::present(pixels);
        present_ticks.push_back(clock_.now());
        if (on_present) on_present();
    }
    std::size_t count(std::string_view name) const {
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), name));
    }

private:
    engine::Clock& clock_;
};

// The tick at which logo frame f (from 1) looks for a key: 36 ticks after the start, 8 more
// after the first frame, 2 after each later one.
std::uint32_t key_tick(std::uint32_t start, std::uint32_t frame) {
    return frame == 1 ? start + 36 : start + 44 + 2 * (frame - 2);
}

struct TitleRun {
    bool escape = false;
    std::vector<std::uint32_t> present_ticks;
    std::vector<int> logo_frames;  // the frame drawn on the page shown, at each frame present
    std::vector<engine::play::Decision> decisions;
    std::vector<ks1::prompts::DecisionSnapshot> snapshots;
    std::size_t key_polls = 0;
    std::size_t scenes = 0;
};

// One title over a clock at `start` with keys given per logo frame (frame number, key).
TitleRun run_title(std::uint32_t start,
                   const std::vector<std::pair<std::uint32_t, std::uint16_t>>& keys,
                   bool decisions = false, bool agent = false) {
    ks1::TitleState state = title_state();
    engine::VirtualClock clock(start);
    TitleHost host(clock);
    host.decisions = decisions;
    host.agent = agent;
    for (const auto& [frame, key] : keys) host.timed_keys.emplace_back(key_tick(start, frame), key);
    TitleRun run;
    host.on_present = [&] {
        int frame = -1;
        for (int x = 120; x < 200 && frame < 0; ++x)
            if (engine::fb::pixel_index(state.screen.view(), state.shown_page, 63, x) != 0)
                frame = x / 8 - 15;
        run.logo_frames.push_back(frame);
    };
    host.on_notify = [&](engine::AnyRef value) {
        if (const auto* s = value.get<ks1::prompts::DecisionSnapshot>())
            run.snapshots.push_back(*s);
        if (const auto* s = value.get<ks1::scene::Scene>()) {
            EXPECT_EQ(s->kind, ks1::scene::ScreenKind::Startup);
            ++run.scenes;
        }
    };
    const engine::pal::Dac dac = engine::pal::default_dac();
    app::main::TitleRandom random(clock.now());
    run.escape = app::main::run_title_screen(state, random, clock, host, dac);
    run.present_ticks = host.present_ticks;
    run.decisions = std::move(host.presented);
    run.key_polls = host.count("key_available");
    EXPECT_EQ(state.style.colour, 0);  // the model takes both style bytes as 0
    EXPECT_EQ(state.style.mode, 0);
    return run;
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
    // tests/app/title_hash_model.py prints these two.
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
    std::uint8_t band = 0;  // the colour at the left edge of row 45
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
    out.band = engine::fb::pixel_index(cg->fb.view(), 0, 45, 2);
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
    EXPECT_EQ(quick.menus[0], lines);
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
