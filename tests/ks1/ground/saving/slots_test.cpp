/*
 * Drives saving and restoring through the same entry points the game loop uses, with a temporary
 * folder for each test that writes files. A key goes into the pending slot, handle_quick_key acts
 * on it, and the test then looks at the files, the combat log or the game's memory. Most round
 * trips mark ds[0x1234] with one value before saving and another before restoring, so the byte
 * tells which state is live. The pending key and the autosave switch are reached without a game,
 * so they outlast a single test and have to be put back.
 */
#include "ks1/ground/saving/slots.h"
#include "ks1/ground/saving/capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ks1/machine/memory_access.h"
#include "ks1/save/file.h"
#include "ks1/save/list.h"
#include "tests/kit/saves.h"
#include "tests/kit/tempdir.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;
namespace fs = std::filesystem;

// An interactive game, driven by a person, saving into `folder`.
GroundGame window_game(const fs::path& folder) {
    // Starts from the common fixture and sets the mode and save location that the autosave tests
    // later take away one at a time. The label given here is the one expected back from the
    // written file.
    GroundGame game = ground_test::make_game();
    game.mode = 7;
    game.save_location = SaveLocation{folder, "dc04ab2827cc"};
    return game;
}

// Runs a save command key as the loop top does.
bool press(GroundGame& game, std::uint8_t key) {
    // The key has to be stored before the handler runs, since the handler takes no key argument.
    // The result is true when a saved state was put back, and false for a save, a refusal or a
    // declined question.
    save::pending_quick_key() = key;
    return save::handle_quick_key(game);
}

TEST(QuickSave, WritesTheQuickFileOutsideFightsOnly) {
    kit::TempDir dir;
    const fs::path folder = dir / "a" / "b";  // created with its parents
    GroundGame game = window_game(folder);
    // The combat state holds the log that the messages go to, so it is needed here even for the
    // save outside the fight; the encounter flag alone decides whether there is a fight.
    game.combat.emplace();
    game.combat->encounter = true;
    EXPECT_FALSE(press(game, save::kQuickSaveKey));
    EXPECT_FALSE(fs::exists(folder / "quick.kssav"));
    EXPECT_EQ(game.combat->p1.log.back(), save::kNotInFight);
    // A slot save asked for any other way is refused in a fight too.
    EXPECT_EQ(save::save_to_slot(game, kSavedOnGround, "game1.kssav").error(),
              "Not while hostiles are about.");
    EXPECT_FALSE(fs::exists(folder / "game1.kssav"));

    game.combat->encounter = false;
    // A marker that the file must carry, which shows that the save took the live memory.
    game.memory.ds[0x1234] = 0x77;
    press(game, save::kQuickSaveKey);
    EXPECT_EQ(game.combat->p1.log.back(), "Quick-saved");
    EXPECT_EQ(state::peek(game, kDataSegment, 0x6D17, 1), 1u);
    const auto saved = save::read_save_file(folder / "quick.kssav");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->ds[0x1234], 0x77);
    EXPECT_EQ(saved->label, "dc04ab2827cc");
    // The temporary name must be gone once the save is complete.
    EXPECT_FALSE(fs::exists(folder / "quick.kssav.tmp"));
}

TEST(QuickLoad, WithoutAQuickSaveSaysSo) {
    kit::TempDir dir;
    GroundGame game = window_game(dir.path());
    game.combat.emplace();
    press(game, save::kQuickLoadKey);
    EXPECT_EQ(game.combat->p1.log.back(), "No quick-save yet.");
    // Emptied so that the next check cannot pass on the line left by the first key press.
    game.combat->p1.log.clear();
    press(game, 0x43);  // F9's scan code is the quick-load key
    ASSERT_FALSE(game.combat->p1.log.empty());
    EXPECT_EQ(game.combat->p1.log.back(), "No quick-save yet.");

    // A damaged file reads as its decoder's message.
    kit::write_file(dir / "quick.kssav", std::string(20, 'x'));
    EXPECT_EQ(save::restore_from_slot(game, "quick.kssav").error(),
              "save: not a Kestrion 1 Ovrel save (bad magic)");
}

TEST(QuickLoad, AsksFirstAndRestoresOnYes) {
    // The question lists "No" first: Enter takes it, Down and Enter take "Yes".
    for (const char answer : {'y', 'n'}) {
        SCOPED_TRACE(answer);
        kit::TempDir dir;
        GroundGame game = window_game(dir.path());
        game.memory.ds[0x1234] = 0x11;
        press(game, save::kQuickSaveKey);
        game.memory.ds[0x1234] = 0x22;
        auto& events = ground_test::host_of(game).events;
        // For "y", Down (0x150) moves off "No" before the shared Enter (13) below; for "n", Enter
        // is the only key. Each key is followed by an Idle event.
        if (answer == 'y') {
            events.push_back(engine::input::Key{0x150});
            events.push_back(engine::input::Idle{});
        }
        events.push_back(engine::input::Key{13});
        events.push_back(engine::input::Idle{});
        const bool restored = press(game, save::kQuickLoadKey);
        EXPECT_EQ(restored, answer == 'y');
        EXPECT_EQ(game.memory.ds[0x1234], answer == 'y' ? 0x11 : 0x22);
        // Holds for both answers: an accepted restore has been used up by the time the call
        // returns, and a declined one is not left behind for the next pass.
        EXPECT_FALSE(game.pending_restore);
    }
}

TEST(SaveKeys, TheSaveAndRestoreKeysOpenThePositionList) {
    kit::TempDir dir;
    GroundGame game = window_game(dir.path());
    auto& host = ground_test::host_of(game);
    // Save: Down and Enter take the second position, which is empty: no question.
    game.memory.ds[0x1234] = 0x11;
    for (const std::uint16_t k : {0x150, 13}) {
        host.events.push_back(engine::input::Key{k});
        host.events.push_back(engine::input::Idle{});
    }
    press(game, 0x5B);  // Shift+F8's scan code: the save dialog
    const auto saved = save::read_save_file(dir / "game2.kssav");
    ASSERT_TRUE(saved) << saved.error();
    EXPECT_EQ(saved->ds[0x1234], 0x11);
    EXPECT_EQ(saved->mode, kSavedOnGround);
    // window_game set mode 7, and the game is in mode 3 once the save dialog has run.
    EXPECT_EQ(game.mode, 3);
    // Restore: the only saved position is listed first.
    game.memory.ds[0x1234] = 0x22;
    host.events.push_back(engine::input::Key{13});
    host.events.push_back(engine::input::Idle{});
    EXPECT_TRUE(press(game, 0x5C));  // Shift+F9's scan code: the restore dialog
    EXPECT_EQ(game.memory.ds[0x1234], 0x11);
}

TEST(LoopSavePoint, HandsAnObservingHostTheGroundSaveOutsideFights) {
    // Each entry spoils one condition of a game that would otherwise be handed over, so a save in
    // the second half points to the single check that failed.
    const std::vector<std::pair<const char*, void (*)(GroundGame&)>> refusals = {
        {"agent", [](GroundGame& g) { ground_test::host_of(g).agent = true; }},
        {"not observing", [](GroundGame& g) { ground_test::host_of(g).observes = false; }},
        {"loop not set up", [](GroundGame& g) { g.loop.initialized = false; }},
        {"restore pending", [](GroundGame& g) { g.pending_restore.emplace(); }},
        {"ended", [](GroundGame& g) { g.game_ended = true; }},
        {"in a fight", [](GroundGame& g) { g.combat.emplace().encounter = true; }},
    };
    auto observed = [] {
        GroundGame game = ground_test::make_game();
        ground_test::host_of(game).observes = true;
        game.loop.initialized = true;
        return game;
    };
    // The unspoiled game comes first: without its one save, the empty lists below would prove
    // nothing.
    GroundGame game = observed();
    save::loop_save_point(game);
    const auto& saves = ground_test::host_of(game).saves;
    ASSERT_EQ(saves.size(), 1u);
    EXPECT_EQ(saves[0].first, "cuskpv:g.5694");
    const auto state = save::decode(saves[0].second);
    ASSERT_TRUE(state) << state.error();
    // The expected state goes through encode and decode as well, so the comparison is between two
    // decoded states and does not depend on anything the file format leaves out.
    EXPECT_EQ(*state, save::decode(save::encode(save::capture(game, 0, ""))).value());
    for (const auto& [name, refuse] : refusals) {
        SCOPED_TRACE(name);
        GroundGame other = observed();
        refuse(other);
        save::loop_save_point(other);
        EXPECT_TRUE(ground_test::host_of(other).saves.empty());
    }
}

TEST(Autosave, FillsThreeFilesThenOverwritesTheOldest) {
    kit::TempDir dir;
    GroundGame game = window_game(dir.path());
    // While a file is still missing, the free names are taken from 3 down to 1. The request only
    // asks for the save; the handle_quick_key call is what carries it out.
    for (const char* want : {"auto3.kssav", "auto2.kssav", "auto1.kssav"}) {
        save::request_autosave(game);  // as a landing does
        save::handle_quick_key(game);
        EXPECT_TRUE(fs::exists(dir / want)) << want;
    }
    // Give the files distinct times: auto2 is the oldest.
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(5);
    // The times run five, four and three hours back for auto2, auto3 and auto1. auto3 was written
    // first, so picking auto2 shows that the file time decides, not the name or the order of
    // writing.
    fs::last_write_time(dir / "auto2.kssav", base);
    fs::last_write_time(dir / "auto3.kssav", base + std::chrono::hours(1));
    fs::last_write_time(dir / "auto1.kssav", base + std::chrono::hours(2));
    save::autosave(game, kSavedInStarport);
    const auto fourth = save::read_save_file(dir / "auto2.kssav");
    ASSERT_TRUE(fourth);
    // The mode passed to autosave is read back from auto2, which proves that the fourth save
    // landed there.
    EXPECT_EQ(fourth->mode, kSavedInStarport);
}

TEST(Autosave, WritesNothingWhenSavesDoNotApply) {
    struct Case {
        const char* name;
        void (*change)(GroundGame&);
    };
    const Case cases[] = {
        {"switched off", [](GroundGame&) { save::set_autosave_enabled(false); }},
        {"agent", [](GroundGame& g) { ground_test::host_of(g).agent = true; }},
        {"headless", [](GroundGame& g) { g.mode = kModeHeadless; }},
        {"recording", [](GroundGame& g) { g.recording = true; }},
        {"no location", [](GroundGame& g) { g.save_location.reset(); }},
        {"in a fight",
         [](GroundGame& g) {
             g.combat.emplace();
             g.combat->encounter = true;
         }},
    };
    for (const Case& c : cases) {
        kit::TempDir dir;
        GroundGame game = window_game(dir.path());
        c.change(game);
        // Both ways in are tried, the request and the direct call, and neither may leave a file.
        save::request_autosave(game);
        save::autosave(game, kSavedOnGround);
        // The switch is not part of the game, so it is turned on again after each case; otherwise
        // the later cases would write nothing merely because the first one switched saving off.
        save::set_autosave_enabled(true);
        EXPECT_TRUE(fs::is_empty(dir.path())) << c.name;
    }
    // This test makes requests but never runs the handler, so the pending key is cleared for the
    // tests that follow.
    save::pending_quick_key() = 0;
}

TEST(Restore, PendingRestoreComesBackThroughTheViewOfItsMode) {
    GroundGame game = ground_test::make_game();
    SaveState s = kit::machine_save();
    s.mode = kSavedInStarport;
    // The state is placed directly in pending_restore, so this covers the restore step without a
    // file, a key or a question.
    game.pending_restore = s;
    EXPECT_TRUE(save::handle_quick_key(game));
    EXPECT_EQ(game.memory.bios_ticks, s.bios_ticks);
    // The starport view came back: the main screen drawn, the pending event cleared.
    EXPECT_EQ(state::peek(game, kDataSegment, 0x6265, 1), 1u);
    EXPECT_EQ(state::peek(game, kDataSegment, 0x7012, 2), 1u);
    EXPECT_EQ(state::peek(game, kDataSegment, 0x00E9, 1), 0xFFu);
    // The first call used up the pending state, so a second finds nothing to do and returns false.
    EXPECT_FALSE(save::handle_quick_key(game));
}

TEST(ReadSaveFile, Errors) {
    kit::TempDir dir;
    const fs::path missing = dir / "none.kssav";
    // Only the start of the message is compared; the text after the path is left open.
    EXPECT_TRUE(
        save::read_save_file(missing).error().starts_with("restore: " + missing.string() + ": "));
    const fs::path big = dir / "big.kssav";
    // The comma expression writes an empty file first and then yields its path to resize_file,
    // which stretches it to 16 * 1024 * 1024 + 1 = 16777217 bytes, one over the limit.
    fs::resize_file((kit::write_file(big, ""), big), save::kMaxSaveBytes + 1);
    EXPECT_EQ(save::read_save_file(big).error(),
              "restore: " + big.string() + ": 16777217 bytes exceeds the 16 MiB limit");
    GroundGame game = ground_test::make_game();
    EXPECT_EQ(save::restore_from_slot(game, "quick.kssav").error(), "restore: no save location");
    EXPECT_EQ(save::save_to_slot(game, 0, "quick.kssav").error(), "save: no save location");
    // The test leaves game.save_location alone here and gives a folder to the host instead, which
    // is enough for both saving and restoring. The label still comes back as the one window_game
    // sets by hand.
    ground_test::host_of(game).location = dir.path();
    ASSERT_TRUE(save::save_to_slot(game, 0, "game1.kssav"));
    EXPECT_EQ(save::restore_from_slot(game, "game1.kssav")->label, "dc04ab2827cc");
}

}  // namespace
