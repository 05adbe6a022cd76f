/*
 * Plays the first-run setup against scripted input and real folders in a temporary directory,
 * without a window. A test writes a game set, queues events and calls the fixture's run, which
 * hands the script, start-up's folder, a check result and the target folder to the setup and keeps
 * what went to stderr. The setup takes events through wait and hands pages to show, so a test
 * reads the outcome from the recorded pages, the returned folder, the files on disk and the
 * captured text. The set must be filled before the fixture's run, which reads its table. The
 * environment test needs no fixture and works in child processes.
 */
#include "app/setup/setup.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>

#include "tests/kit/game_set.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
using namespace app::setup;
using ks1::gamefiles::FileSetCheck;

// Scripted input; every page shown is kept. Running out of events gives up (Esc).
class ScriptIo final : public SetupIo {
public:
    std::deque<SetupEvent> events;
    // One answer for each call of choose, in order; a nullopt entry stands for a cancelled
    // chooser.
    std::deque<std::optional<fs::path>> chosen;
    std::vector<Page> pages;
    int choices = 0;
    // Tells a run that ended on its script from one that asked for more input than was queued.
    bool ran_out = false;

    void show(const Page& page) override { pages.push_back(page); }
    SetupEvent wait() override {
        // Esc is given again on every further call, so a setup left on the confirm page goes back
        // first and then gives up, and a short script cannot hang the test.
        if (events.empty()) {
            ran_out = true;
            return KeyEvent{27};
        }
        SetupEvent e = std::move(events.front());
        events.pop_front();
        return e;
    }
    std::optional<fs::path> choose() override {
        // Counted before the queue is looked at, so a call beyond the scripted answers shows up in
        // the count too.
        ++choices;
        if (chosen.empty()) return std::nullopt;
        auto p = chosen.front();
        chosen.pop_front();
        return p;
    }
    // The first text of the page's line 4: the introduction, a message or the page's own text.
    std::string line4(std::size_t page) const { return pages.at(page).at(4).text; }
    LineKind kind4(std::size_t page) const { return pages.at(page).at(4).kind; }
    std::string footer(std::size_t page) const { return pages.at(page).back().text; }
    // The page's problem message: its error lines from line 4 on, joined by spaces.
    std::string message(std::size_t page) const {
        std::string out;
        // The loop stops at the first line of another kind, so a page without a problem gives an
        // empty string. Error lines "a" and "b" give "a b", which undoes the page's line wrapping
        // for comparison with problem_message.
        for (std::size_t i = 4; i < pages.at(page).size() && pages[page][i].kind == LineKind::Error;
             ++i)
            out += (out.empty() ? "" : " ") + pages[page][i].text;
        return out;
    }
};

constexpr const char* kIntro = "To play you need the files of the";

// The check of a first run: no game file in start-up's folder.
FileSetCheck missing_all() {
    FileSetCheck c;
    for (const auto& f : ks1::gamefiles::expected_files()) c.missing.emplace_back(f.name);
    return c;
}

std::size_t files_in(const fs::path& folder) {
    std::size_t n = 0;
    // With the error code, a folder that does not exist gives an empty iteration and a count of 0
    // instead of an exception. Subfolders are not counted.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) n += e.is_regular_file();
    return n;
}

class Setup : public testing::Test {
protected:
    // Dereferences set, so a test must have filled it. Each call overwrites err, which therefore
    // holds the text of the latest run.
    std::optional<fs::path> run(ScriptIo& io, const FileSetCheck& check = missing_all()) {
        testing::internal::CaptureStderr();
        auto out = app::setup::run(io, dir / "none", check, target(), set->table);
        err = testing::internal::GetCapturedStderr();
        return out;
    }
    fs::path target() const { return dir / "bin" / "gamefiles"; }

    kit::TempDir dir;
    // Empty until the test chooses where its game lies; tests differ in that folder.
    std::optional<kit::GameSet> set;
    std::string err;
};

TEST_F(Setup, FindsAGameThreeLevelsDownAndCopiesIt) {
    set.emplace(kit::write_game_set(dir / "top" / "l1" / "l2" / "l3" / "Game"));
    ScriptIo io;
    // Seven events give five pages: the start page, the problem after "top", the same page after
    // x, the confirm page after "l1" and the done page after Enter. The q and the drop elsewhere
    // add none, and the space ends the run. From "l1" the game is three levels down.
    io.events = {DropEvent{dir / "top"},
                 KeyEvent{'x'},
                 DropEvent{dir / "top" / "l1"},
                 KeyEvent{'q'},
                 DropEvent{dir / "elsewhere"},
                 KeyEvent{13},
                 KeyEvent{' '}};
    EXPECT_EQ(run(io), target());
    EXPECT_FALSE(io.ran_out);
    ASSERT_EQ(io.pages.size(), 5u);
    EXPECT_EQ(io.line4(0), kIntro);
    // Four levels down is too deep; the message names the dropped folder.
    EXPECT_EQ(io.kind4(1), LineKind::Error);
    EXPECT_EQ(io.line4(1), "No Kestrion 1 game is in the folder");
    EXPECT_EQ(io.pages[1][5].text, "\"top\". Try the folder that contains");
    EXPECT_EQ(io.line4(2), io.line4(1));  // another key shows the page again, message kept
    // The confirm page is shown once; other keys and drops wait on it.
    EXPECT_EQ(io.line4(3), "Found the game in the folder \"Game\".");
    EXPECT_EQ(io.footer(3), "Esc goes back.");
    EXPECT_EQ(io.line4(4), "The files of the game are copied.");
    EXPECT_EQ(files_in(target()), 64u);
    for (const auto& f : set->table) EXPECT_TRUE(fs::exists(target() / std::string(f.name)));
    // The whole text is compared, so the earlier drop without a result must have written nothing
    // to stderr.
    EXPECT_EQ(err, ks1::gamefiles::report(ks1::gamefiles::check(target(), set->table), target(),
                                          set->table) +
                       "\n");
}

TEST_F(Setup, TheEarlierSortingSubfolderWins) {
    // First lies three levels below "root" and Second two, so a search that preferred the nearer
    // folder would fail here: the order of the names "a" and "c" decides.
    set.emplace(kit::write_game_set(dir / "root" / "a" / "b" / "First"));
    kit::write_game_set(dir / "root" / "c" / "Second");
    ScriptIo io;
    io.events = {DropEvent{dir / "root" / "c" / "Second" / "T.DAT"}, KeyEvent{27},
                 DropEvent{dir / "root"}, KeyEvent{27}, KeyEvent{27}};
    EXPECT_EQ(run(io), std::nullopt);
    EXPECT_FALSE(io.ran_out);
    ASSERT_EQ(io.pages.size(), 5u);
    // A dropped file stands for its folder; Esc on the confirm page goes back.
    EXPECT_EQ(io.line4(1), "Found the game in the folder \"Second\".");
    EXPECT_EQ(io.line4(2), kIntro);
    EXPECT_EQ(io.line4(3), "Found the game in the folder \"First\".");
    // Finding a game and showing the confirm page must leave the disk alone; even the target
    // folder is not made.
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(Setup, MissingFilesAreReported) {
    const fs::path game = dir / "k1";
    set.emplace(kit::write_game_set(game));
    for (const char* name : {"A0.PIC", "A1.PIC", "T.DAT"}) fs::remove(game / name);
    ScriptIo io;
    io.events = {DropEvent{game / "SKYF.COM"}, DropEvent{game}};
    EXPECT_EQ(run(io), std::nullopt);
    const FileSetCheck check = ks1::gamefiles::check(game, set->table);
    ASSERT_EQ(check.missing.size(), 3u);  // T.DAT is gone too: the folder is no game at all
    ASSERT_EQ(io.pages.size(), 3u);
    EXPECT_EQ(io.line4(1), "No Kestrion 1 game is in the folder");
    EXPECT_EQ(io.pages[1][5].text, "\"SKYF.COM\". Try the folder that");

    // An empty T.DAT is enough for the folder to count as a game again. Missing are now A0.PIC,
    // A1.PIC and the three table entries from 10 on, 5 in all; the message names four and counts
    // the last as "1 more".
    kit::write_file(game / "T.DAT", "");
    for (int i = 0; i < 3; ++i) fs::remove(game / std::string(set->table[10 + i].name));
    ScriptIo again;
    again.events = {DropEvent{game}};
    run(again);
    const FileSetCheck now = ks1::gamefiles::check(game, set->table);
    ASSERT_EQ(now.missing.size(), 5u);
    EXPECT_EQ(err, ks1::gamefiles::report(now, game, set->table) + "\n");
    EXPECT_EQ(again.message(1), problem_message(game, now));
    EXPECT_EQ(problem_message(game, now),
              "The game in the folder \"k1\" is not complete: 5 of its 64 files are missing (" +
                  now.missing[0] + ", " + now.missing[1] + ", " + now.missing[2] + ", " +
                  now.missing[3] + " and 1 more). Try a complete copy.");
    FileSetCheck refused;
    refused.refused = {"CG.DAT", "T.DAT"};
    // The message is built from the check and the folder's name, so the path need not exist.
    EXPECT_EQ(problem_message("/x/k1", refused),
              "The game in the folder \"k1\" is a different version: CG.DAT, T.DAT is not the "
              "1990 file. Try the original 1990 version.");
}

// Start-up's folder holds part of the game: the first page says what is missing (or refused),
// where a folder without any game file gets the introduction.
TEST_F(Setup, TheFirstPageNamesWhatStartUpsFolderLacks) {
    // The same folder that the fixture's run passes as start-up's.
    const fs::path game = dir / "none";
    set.emplace(kit::write_game_set(game));
    fs::remove(game / std::string(set->table[3].name));
    const FileSetCheck one = ks1::gamefiles::check(game, set->table);
    ASSERT_EQ(one.missing.size(), 1u);
    FileSetCheck refused;
    refused.refused = {"T.DAT"};
    for (const FileSetCheck& check : {one, refused}) {
        ScriptIo io;
        // The refused case uses the same folder on disk, so the page must follow the check handed
        // in and not a fresh look at the files. No events are queued: the first wait gives Esc,
        // hence one page.
        EXPECT_EQ(run(io, check), std::nullopt);
        ASSERT_EQ(io.pages.size(), 1u);
        EXPECT_EQ(io.kind4(0), LineKind::Error);
        EXPECT_EQ(io.message(0), problem_message(game, check));
    }
    EXPECT_EQ(problem_message(game, one),
              "The game in the folder \"none\" is not complete: 1 of its 64 files is missing (" +
                  std::string(set->table[3].name) + "). Try a complete copy.");
    ScriptIo first_run;
    // The default check lists every file as missing, which brings the introduction although the
    // folder still holds most of the game.
    EXPECT_EQ(run(first_run), std::nullopt);
    EXPECT_EQ(first_run.line4(0), kIntro);
}

TEST_F(Setup, AFailedCopyKeepsTheEarlierFiles) {
    const fs::path game = dir / "k1";
    set.emplace(kit::write_game_set(game));
    const std::string blocked(set->table[9].name);
    // Entry 9 is the tenth file, so entries 0 to 8 are copied before the failure. The inner folder
    // keeps a plain remove from clearing the way.
    fs::create_directories(target() / blocked / "inside");  // a folder where a file must go
    ScriptIo io;
    // A click anywhere on the confirm page, here at its corner, starts the copy just as Enter
    // does.
    io.events = {DropEvent{game}, ClickEvent{1, 1}, KeyEvent{27}};
    EXPECT_EQ(run(io), std::nullopt);
    ASSERT_EQ(io.pages.size(), 3u);
    EXPECT_EQ(io.kind4(2), LineKind::Error);
    // A search from the end limited to position 0 tests for a prefix; the rest of the text is left
    // open.
    EXPECT_EQ(io.line4(2).rfind("The files could not be copied.", 0), 0u) << io.line4(2);
    EXPECT_EQ(err.rfind(blocked + ": ", 0), 0u) << err;
    EXPECT_EQ(files_in(target()), 9u);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_TRUE(fs::is_regular_file(target() / std::string(set->table[i].name)));
}

TEST_F(Setup, EscOnTheDonePageKeepsTheFiles) {
    const fs::path game = dir / "k1";
    set.emplace(kit::write_game_set(game));
    ScriptIo io;
    io.events = {DropEvent{game}, KeyEvent{13}, KeyEvent{27}};
    // Esc declines to go on, so no folder is returned although the copy is complete.
    EXPECT_EQ(run(io), std::nullopt);
    EXPECT_FALSE(io.ran_out);
    EXPECT_EQ(io.line4(2), "The files of the game are copied.");
    EXPECT_EQ(files_in(target()), 64u);
}

TEST_F(Setup, TheTargetItselfIsAlreadyInPlace) {
    set.emplace(kit::write_game_set(target()));
    const auto before = fs::last_write_time(target() / "T.DAT");
    ScriptIo io;
    io.events = {DropEvent{target()}, KeyEvent{13}, ClickEvent{5, 5}};
    EXPECT_EQ(run(io), target());
    ASSERT_EQ(io.pages.size(), 3u);
    EXPECT_EQ(io.line4(2), "The files of the game are in place.");
    // An unchanged write time shows that the files were not copied onto themselves; no report is
    // written either.
    EXPECT_EQ(fs::last_write_time(target() / "T.DAT"), before);
    EXPECT_TRUE(ks1::gamefiles::check(target(), set->table).clean());
    EXPECT_EQ(err, "");
}

TEST_F(Setup, OnlyDifferentFilesShowTheNotice) {
    set.emplace(kit::write_game_set(dir / "none"));
    // A copy of the table is changed, so the setup is called directly: the fixture's run would
    // pass the unchanged one.
    std::vector<ks1::gamefiles::ExpectedFile> table = set->table;
    // The expected size is raised instead of touching the file, which then counts as different but
    // leaves the set usable.
    table[0].fingerprint->size += 1;  // A0.PIC: an ordinary file
    const FileSetCheck check = ks1::gamefiles::check(dir / "none", table);
    ASSERT_TRUE(check.usable());
    ASSERT_EQ(check.different.size(), 1u);
    // Key, click and drop all accept the notice. The dropped path is not searched: the result
    // stays start-up's folder after a single page.
    for (const SetupEvent& e : {SetupEvent{KeyEvent{'y'}}, SetupEvent{ClickEvent{0, 0}},
                                SetupEvent{DropEvent{dir / "x"}}}) {
        ScriptIo io;
        io.events = {e};
        EXPECT_EQ(app::setup::run(io, dir / "none", check, target(), table), dir / "none");
        ASSERT_EQ(io.pages.size(), 1u);
        EXPECT_EQ(io.pages[0], done_page(check, false));
    }
    ScriptIo esc;
    esc.events = {KeyEvent{27}};
    EXPECT_EQ(app::setup::run(esc, dir / "none", check, target(), table), std::nullopt);
    EXPECT_FALSE(esc.ran_out);
    EXPECT_FALSE(fs::exists(target()));
}

TEST_F(Setup, TheChooserFromTheLetterCOrTheButton) {
    const fs::path game = dir / "k1";
    set.emplace(kit::write_game_set(game));
    ScriptIo io;
    // The answers go, in order, to C, c, the two corner clicks and the click at (120, 150), which
    // makes the five calls. The three clicks outside the button take none.
    io.chosen = {std::nullopt, dir / "nothing", std::nullopt, std::nullopt, game};
    io.events = {KeyEvent{'C'},         // cancelled: the page again
                 KeyEvent{'c'},         // a folder without a game: a three-line message
                 ClickEvent{79, 150},   // left of the button (80, 138, 240, 158): no chooser
                 ClickEvent{240, 150},  // right of it (its right and bottom edges are outside)
                 ClickEvent{120, 158},  // below it
                 ClickEvent{80, 138},   // its corner: cancelled, the message kept
                 ClickEvent{239, 157},  // its opposite corner: cancelled
                 ClickEvent{120, 150},  // the game
                 KeyEvent{27},          // back from the confirm page: the message cleared
                 KeyEvent{27}};
    EXPECT_EQ(run(io), std::nullopt);
    EXPECT_FALSE(io.ran_out);
    EXPECT_EQ(io.choices, 5);
    ASSERT_EQ(io.pages.size(), 10u);
    EXPECT_EQ(io.line4(1), kIntro);
    EXPECT_EQ(io.line4(2), "No Kestrion 1 game is in the folder");
    EXPECT_EQ(button_rect(io.pages[2]), (Rect{80, 138, 240, 158}));
    // Pages 3 to 5 follow the clicks that miss, 6 and 7 the cancelled choosers; none of them may
    // drop the message.
    for (std::size_t k = 3; k <= 7; ++k) EXPECT_EQ(io.line4(k), io.line4(2)) << k;
    EXPECT_EQ(io.line4(8), "Found the game in the folder \"k1\".");
    EXPECT_EQ(io.line4(9), kIntro);
}

// KS_SETUP_DROP is read once in a process, as bytes, an empty value counting as set.
TEST(SetupDropEnv, ReadOnce) {
    // A child process has not read the variable yet, and its setenv does not reach the other
    // tests.
    const kit::ChildRun r = kit::run_child([] {
        ::setenv("KS_SETUP_DROP", "/some/\xFF/place", 1);
        const auto first = read_drop_env();
        // The second read has no value: the first one used it up. The byte FF cannot occur in
        // UTF-8, so the path must pass through without conversion.
        const auto second = read_drop_env();
        std::printf("%s|%d\n", first ? first->c_str() : "-", second.has_value());
        return 0;
    });
    EXPECT_EQ(r.out, "/some/\xFF/place|0\n");
    const kit::ChildRun empty = kit::run_child([] {
        ::setenv("KS_SETUP_DROP", "", 1);
        const auto first = read_drop_env();
        // The 9 marks an unset value, so "1 0" can only mean a path that is present and empty.
        std::printf("%d %zu\n", first.has_value(), first ? first->native().size() : 9);
        return 0;
    });
    EXPECT_EQ(empty.out, "1 0\n");
}

}  // namespace
