#include "app/start/startup.h"
#include "app/window/host.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/main.h"
#include "app/play_store/store.h"
#include "app/start/gamefiles_listing.h"
#include "ks1/save/list.h"
#include "ks1/space/pointer_flag.h"
#include "tests/kit/game_set.h"
#include "tests/kit/snapshots.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace main = app::main;
using kit::ChildInput;
using kit::ChildRun;

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// The player's Esc for a setup that a child opens: pushed into SDL's queue for the first window
// once it exists (the thread is left running; the child ends with the setup).
void press_escape_in_setup() {
    std::thread([] {
        for (;;) {
            if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetWindowFromID(1)) {
                SDL_Event e{};
                e.type = SDL_KEYDOWN;
                e.key.windowID = 1;
                e.key.state = SDL_PRESSED;
                e.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
                e.key.keysym.sym = SDLK_ESCAPE;
                SDL_PushEvent(&e);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }).detach();
}

std::string report_of(const ks1::gamefiles::FileSetCheck& check, const fs::path& folder,
                      ks1::gamefiles::ExpectedTable table) {
    return ks1::gamefiles::report(check, folder, table) + "\n";
}

// A copy of the ks1 binary in a temporary folder, so that folders beside it are the test's own.
class CopiedBinary : public testing::Test {
protected:
    void SetUp() override {
        if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
        fs::create_directories(dir / "bin");
        kit::place_program(program());
    }
    fs::path program() const { return dir / "bin" / "ks1"; }
    fs::path beside() const { return dir / "bin" / "gamefiles"; }
    ChildRun run(const std::vector<std::string>& args, const kit::EnvChanges& env = {}) const {
        // A window that the setup opens goes to SDL's drivers without output.
        kit::EnvChanges all = {{"KS1_GAMEFILES", std::nullopt},
                               {"SDL_VIDEODRIVER", "dummy"},
                               {"SDL_AUDIODRIVER", "dummy"}};
        all.insert(all.end(), env.begin(), env.end());
        return kit::run_program(program().string(), args, all);
    }

    kit::TempDir dir;
};

// Which folder the check looked at shows in the first line of its report.
TEST_F(CopiedBinary, GameFileFolderRules) {
    const fs::path given = dir / "given";
    const fs::path env = dir / "env";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(given);
    fs::create_directories(env);
    fs::create_directories(elsewhere);
    kit::write_file(dir / "plain", "x");

    enum class Beside { None, Folder, File, Link };
    struct Case {
        const char* what;
        Beside beside;
        std::optional<std::string> env;
        std::vector<std::string> args;
        fs::path looked_at;
    };
    const std::vector<Case> cases = {
        {"--gamefiles wins", Beside::Folder, env.string(), {"--gamefiles", given}, given},
        {"--gamefiles naming a file",
         Beside::None,
         {},
         {"--gamefiles", dir / "plain"},
         dir / "plain"},
        {"a folder beside wins over the variable", Beside::Folder, env.string(), {}, beside()},
        {"a link to a folder counts", Beside::Link, env.string(), {}, beside()},
        {"a plain file beside does not", Beside::File, env.string(), {}, env},
        {"the variable names a missing folder",
         Beside::None,
         (dir / "none").string(),
         {},
         dir / "none"},
        {"an empty variable counts", Beside::None, "", {}, ""},
        {"invalid UTF-8 counts as unset", Beside::None, "\xff" + env.string(), {}, beside()},
        {"nothing at all", Beside::None, {}, {}, beside()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(beside());
        if (c.beside == Beside::Folder) fs::create_directories(beside());
        if (c.beside == Beside::File) kit::write_file(beside(), "not a folder");
        if (c.beside == Beside::Link) fs::create_directory_symlink(elsewhere, beside());
        std::vector<std::string> args = c.args;
        args.push_back("--viewer");
        const ChildRun r = run(args, {{"KS1_GAMEFILES", c.env}});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(first_line(r.err), "gamefiles " + c.looked_at.string() + ": ");
        EXPECT_EQ(r.err.find("Press Enter"), std::string::npos);
    }
}

// What each mode does with the folder it was given, through the real binary.
TEST_F(CopiedBinary, ModesOverTheCheckedFolder) {
    const fs::path good = dir / "good";
    const fs::path plain = dir / "plain";  // CG.DAT and the fonts are not decodable
    const fs::path empty = dir / "empty";
    kit::write_startable_set(good);
    kit::write_game_set(plain);
    fs::create_directories(empty);
    fs::remove(plain / "FONT.LY");
    kit::write_file(plain / "font.ly", "\x05");  // lower-case name, but no five drawings
    const std::string missing_report =
        report_of(ks1::gamefiles::check(empty), empty, ks1::gamefiles::expected_files());
    const fs::path snapshots = dir / "snapshots";
    ASSERT_TRUE(app::play_store::save_snapshot(snapshots, kit::new_game_snapshot("snap", 0)));

    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const std::vector<Case> cases = {
        // The window game opens its window (SDL's dummy driver), skips the title without
        // STARTUP.EXE assets and needs the chargen tables, which the kit's bare CG.DAT lacks.
        {{"--gamefiles", good},
         1,
         "STARTUP.EXE/TITLE.LY/TIT.PIC/VES.PIC: title skipped\nCG.DAT: tables not found\n"},
        {{"--gamefiles", good, "--ground"},
         1,
         "STARTUP.EXE/TITLE.LY/TIT.PIC/VES.PIC: title skipped\n"
         "T.DAT: not the EXEPACK program, or the party block is not 0xF86 bytes\n"},
        {{"--gamefiles", plain}, 1, "CG.DAT: not an EXEPACK executable\n"},
        {{"--gamefiles", good, "--scenario", "s.toml"},
         2,
         "scenario s.toml: file: No such file or directory\n"},
        // The lockstep run comes before CG.DAT: the undecodable folder does not stop it.
        {{"--gamefiles", plain, "--faithful", "--keys", "k", "--seeds", "s", "--state", "t"},
         3,
         "k: No such file or directory\n"},
        {{"--gamefiles", plain, "--faithful", "--script", "s", "--dump", "d"},
         1,
         "CG.DAT: not an EXEPACK executable\n"},
        // (The window game with missing files goes to the setup, which waits for the player:
        // tests/app/setup/setup_x11_test.cpp gives up on it with a real Esc.)
        {{"--gamefiles", empty, "--faithful", "--keys", "k", "--seeds", "s", "--state", "t"},
         1,
         missing_report},
        {{"--gamefiles", empty, "--scenario", "dir/s.toml", "--scenario-check"},
         2,
         missing_report + "scenario dir/s.toml: gamefiles: " +
             fmt::format("{}", fmt::join(ks1::gamefiles::check(empty).missing, ", ")) + "\n"},
        // The snapshot launch checks the folder itself, before anything else of the game; the
        // MCP server comes before the check.
        {{"--gamefiles", empty, "--snapshot", (snapshots / "snap.json").string()},
         2,
         missing_report},
        {{"--gamefiles", empty, "--mcp"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{}", fmt::join(c.args, " ")));
        const ChildRun r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
    }

    // FONT.LY is found under its lower-case name and fails to decode after a packed CG.DAT.
    fs::copy_file(good / "CG.DAT", plain / "CG.DAT", fs::copy_options::overwrite_existing);
    const ChildRun font = run({"--gamefiles", plain});
    EXPECT_EQ(font.code, 1);
    EXPECT_EQ(font.err, "FONT.LY: cannot decode\n");
}

// Folders and settings that follow from the options alone.
TEST(StartUp, DerivedFoldersAndSettings) {
    main::StartOptions o;
    const main::Folders f = main::derived_folders(o, "/opt/ks1");
    EXPECT_EQ(f.setup_target, "/opt/ks1/gamefiles");
    EXPECT_EQ(f.scenarios, "/opt/ks1/scenarios");
    EXPECT_EQ(f.saves, "/opt/ks1/saves");
    EXPECT_EQ(f.data, "/opt/ks1/data");
    const main::Folders relative = main::derived_folders(o, "");
    EXPECT_EQ(relative.setup_target, "gamefiles");
    EXPECT_EQ(relative.data, "data");
    o.scenario_dir = "mine";
    EXPECT_EQ(main::derived_folders(o, "/opt/ks1").scenarios, "mine");

    struct Case {
        bool faithful;
        std::optional<std::uint64_t> scale;
        bool square;
        main::StartSettings want;
    };
    for (const Case& c : std::vector<Case>{
             {false, {}, false, {0, false, false, true}},
             {false, 7, true, {7, true, false, true}},
             {true, {}, false, {3, true, true, true}},
             {true, 32, false, {32, true, true, true}},
         }) {
        main::StartOptions s;
        s.faithful = c.faithful;
        s.scale = c.scale;
        s.square = c.square;
        s.mouse = true;
        EXPECT_EQ(main::start_settings(s), c.want);
    }

    const std::string prefix = fmt::format("acceptance/local/play/run-{}-", ::getpid());
    const fs::path a = main::playrun_folder();
    const fs::path b = main::playrun_folder();
    EXPECT_EQ(a.string().rfind(prefix, 0), 0u) << a;
    EXPECT_NE(a, b);
    EXPECT_GT(a.string().size(), prefix.size() + 18);  // nanoseconds since 1970
}

// The offset is 0 until the start-up fixes it; then it is today's, under the zone in force.
TEST(StartUp, ProcessSettingsAreFixedOnce) {
    const ChildRun r = kit::run_child([] {
        ::setenv("TZ", "<+0530>-5:30", 1);
        ::tzset();
        const std::int32_t before = ks1::save::local_time_offset();
        main::StartOptions o;
        o.faithful = true;
        const main::ProcessSettings p = main::fix_process_settings(o);
        std::printf("%d %d %d %llu %d\n", before, ks1::save::local_time_offset(),
                    ks1::state::drawn_pointer_flag(),
                    static_cast<unsigned long long>(p.settings.scale),
                    p.request && !p.request->path ? 1 : 0);
        return 0;
    });
    EXPECT_EQ(r.out, "0 19800 1 3 1\n");
}

class Listing : public testing::Test {
protected:
    kit::TempDir dir;
};

TEST_F(Listing, NamesUpperCasedAndSortedWithEveryKindOfEntry) {
    kit::write_file(dir / "t.dat", "lower");
    kit::write_file(dir / "T.DAT", "upper");
    kit::write_file(dir / "straße.dat", "s");
    kit::write_file(dir / "A", "a");
    kit::write_file(dir / "AB", "ab");
    fs::create_directories(dir / "cg.dat");
    const main::GameFileListing listing = main::list_gamefiles(dir.path());
    std::vector<std::string> names;
    for (const auto& e : listing) names.push_back(e.name + "=" + e.path.filename().string());
    EXPECT_EQ(names,
              (std::vector<std::string>{"A=A", "AB=AB", "CG.DAT=cg.dat", "STRASSE.DAT=straße.dat",
                                        "T.DAT=T.DAT", "T.DAT=t.dat"}));
    // Ties go by path: the first of the two T.DAT entries is read.
    const engine::Bytes t = main::read_listed_file(listing, "T.DAT");
    EXPECT_EQ(std::string(t.begin(), t.end()), "upper");

    EXPECT_TRUE(main::list_gamefiles(dir / "none").empty());
    EXPECT_TRUE(main::list_gamefiles(dir / "A").empty());
}

TEST_F(Listing, ReadersEndTheProcessWithTheirMessages) {
    kit::write_startable_set(dir.path());
    fs::rename(dir / "DEFAULT.SAV", dir / "default.sav");
    fs::remove(dir / "T.DAT");
    fs::create_directories(dir / "T.DAT");  // a folder of that name cannot be read
    kit::write_file(dir / "CG.LY", "\x01");
    const main::GameFileListing listing = main::list_gamefiles(dir.path());

    EXPECT_EQ(main::read_party_file(std::nullopt, listing),
              kit::game_file_content("DEFAULT.SAV", 24));
    EXPECT_EQ(main::read_listed_font(listing, "FONT.LY").size(), 1u);
    EXPECT_TRUE(main::unpack_cg_dat(listing).has_value());
    EXPECT_TRUE(main::read_startup_exe(listing).has_value());

    struct Case {
        std::function<void()> read;
        std::string err;
    };
    const std::vector<Case> cases = {
        {[&] { main::read_listed_file(listing, "T.DAT"); }, "T.DAT: cannot read\n"},
        {[&] { main::read_listed_file(listing, "t.dat"); }, "t.dat: cannot read\n"},
        {[&] { main::read_listed_font(listing, "CG.LY"); }, "CG.LY: cannot decode\n"},
        {[&] { main::read_listed_font(listing, "TOP.LY"); }, "TOP.LY: cannot decode\n"},
        {[&] { main::read_listed_font(listing, "NONE.LY"); }, "NONE.LY: cannot decode\n"},
        {[&] { main::read_party_file(dir / "party.bin", listing); },
         (dir / "party.bin").string() + ": No such file or directory\n"},
        {[&] { main::read_party_file(std::nullopt, {}); }, "DEFAULT.SAV: cannot read\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        const ChildRun r = kit::run_child([&] {
            c.read();
            return 0;
        });
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(Listing, ProgramImagesAndTheSizeCeiling) {
    kit::write_game_set(dir.path());  // CG.DAT and STARTUP.EXE not packed
    kit::write_startable_set(dir / "packed");
    fs::copy_file(dir / "packed" / "STARTUP.EXE", dir / "startup.exe.bak");
    main::GameFileListing listing = main::list_gamefiles(dir.path());
    EXPECT_FALSE(main::unpack_cg_dat(listing).has_value());
    EXPECT_FALSE(main::read_startup_exe(listing).has_value());
    EXPECT_FALSE(main::unpack_cg_dat({}).has_value());
    EXPECT_EQ(main::find_startup_exe({}), 0u);
    // Only exact names count.
    const std::size_t at = main::find_startup_exe(listing);
    ASSERT_LT(at, listing.size());
    EXPECT_EQ(listing[at].path.filename(), "STARTUP.EXE");
    EXPECT_EQ(main::find_startup_exe(listing, at + 1), listing.size());

    // A file above 64 MiB is not read (a sparse file holds no blocks).
    fs::resize_file(dir / "X.DAT", main::kListedFileLimit + 1);
    fs::resize_file(dir / "Y.DAT", main::kListedFileLimit);
    listing = main::list_gamefiles(dir.path());
    EXPECT_FALSE(main::read_listed_bytes(listing, "X.DAT").has_value());
    EXPECT_EQ(main::read_listed_bytes(listing, "Y.DAT")->size(), main::kListedFileLimit);
}

// The check in each kind of run, over a folder with every kind of finding.
TEST(Check, StrictAndWindowRunsWithInjectedTables) {
    kit::TempDir dir;
    const kit::GameSet set = kit::write_game_set(dir.path());
    const auto table = ks1::gamefiles::ExpectedTable(set.table);
    const auto damage = [&](const char* name) { kit::write_file(dir / name, "changed"); };
    const auto run = [&](main::StartOptions o, ChildInput input = ChildInput::Null) {
        return kit::run_child(
            [&] {
                ::setenv("SDL_VIDEODRIVER", "dummy", 1);  // the setup's window shows nowhere
                ::setenv("SDL_AUDIODRIVER", "dummy", 1);
                press_escape_in_setup();  // the player gives up on the setup
                const auto checked = main::check_gamefiles(dir.path(), o, {}, "", table);
                std::printf("went on with %s\n", checked.folder.c_str());
                return 0;
            },
            input);
    };
    main::StartOptions viewer;
    viewer.viewer = true;
    main::StartOptions scenario;
    scenario.scenario = "my scenario.toml";
    main::StartOptions window;

    // Clean: no report, the folder unchanged, no window.
    ChildRun r = run(window);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "went on with " + dir.path().string() + "\n");

    // A different copy warns in a strict run, and still sends the window game to the setup.
    damage("X.DAT");
    const std::string warned =
        report_of(ks1::gamefiles::check(dir.path(), table), dir.path(), table);
    EXPECT_NE(warned.find("warning: different copy of X.DAT"), std::string::npos);
    for (const auto& o : {viewer, scenario}) {
        r = run(o);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, warned);
    }
    r = run(window);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, warned);
    EXPECT_EQ(r.out, "");

    // Missing before refused in the scenario message; the report alone otherwise, at once.
    damage("T.DAT");
    damage("CG.DAT");
    fs::remove(dir / "W.DAT");
    const std::string refused =
        report_of(ks1::gamefiles::check(dir.path(), table), dir.path(), table);
    r = run(scenario, ChildInput::Terminal);
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, refused + "scenario my scenario.toml: gamefiles: W.DAT, T.DAT, CG.DAT\n");
    r = run(viewer, ChildInput::Terminal);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, refused);
    r = run(window, ChildInput::Terminal);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, refused);

    // A first run, no game file in the folder: the window game's setup asks for the game
    // without a report of every name; a strict run still reports them.
    for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove_all(entry.path());
    r = run(window);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "");
    r = run(viewer);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, report_of(ks1::gamefiles::check(dir.path(), table), dir.path(), table));
}

TEST(Check, Code1FatalsWaitAtATerminal) {
    const ChildRun r = kit::run_child(
        [] {
            main::read_listed_file({}, "T.DAT");
            return 0;
        },
        ChildInput::Terminal, "Press Enter", "\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "T.DAT: cannot read\nPress Enter to close\n");
}

// The scenario check's writers over a fake loaded scenario.
class ScenarioCheck : public testing::Test {
protected:
    ChildRun check(const main::StartOptions& o,
                   engine::json::Value readback = {{"b", 1}, {"a", "x y"}}) {
        return kit::run_child([&] {
            if (::chdir(dir.path().c_str()) != 0) return 99;
            main::scenario_check(o, {[] { std::puts("report line"); }, [&] { return readback; },
                                     [] {
                                         return engine::Bytes{'K', 'S', 0, 1};
                                     }});
            return 0;
        });
    }
    kit::TempDir dir;
};

TEST_F(ScenarioCheck, WritesStateThenSave) {
    main::StartOptions o;
    o.state = dir / "c/d/s.json";  // both folders are created
    o.save = "a/b/v.kssav";
    ChildRun r = check(o);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "report line\nscenario saved: a/b/v.kssav (4 bytes, save format 1)\n");
    EXPECT_EQ(kit::read_file(dir / "c/d/s.json"), "{\"b\":1,\"a\":\"x y\"}\n");
    EXPECT_EQ(kit::read_file(dir / "a/b/v.kssav"), std::string("KS\0\1", 4));

    main::StartOptions bare;
    bare.save = "bare.kssav";
    r = check(bare);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(kit::read_file(dir / "bare.kssav"), std::string("KS\0\1", 4));
    EXPECT_FALSE(fs::exists(dir / "s.json.tmp"));
}

TEST_F(ScenarioCheck, FailuresEndWithCodeTwoNamingThePath) {
    kit::write_file(dir / "old.json", "old");
    fs::create_directories(dir / "old.json.tmp");  // the write cannot go through its sibling
    kit::write_file(dir / "file", "");

    struct Case {
        std::optional<fs::path> state;
        std::optional<fs::path> save;
        engine::json::Value readback;
        std::string err_prefix;
    };
    const std::vector<Case> cases = {
        {dir / "file/s.json", "v.kssav", {{"a", 1}}, (dir / "file").string() + ": "},
        {dir / "old.json", {}, {{"a", 1}}, (dir / "old.json").string() + ": "},
        {{}, dir / "file/sub/v.kssav", {}, (dir / "file/sub").string() + ": "},
        {dir / "u.json", {}, {{"a", "\xff"}}, "[json.exception.type_error.316] invalid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err_prefix);
        main::StartOptions o;
        o.state = c.state;
        o.save = c.save;
        const ChildRun r = check(o, c.readback);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err.rfind(c.err_prefix, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "report line\n");
    }
    EXPECT_EQ(kit::read_file(dir / "old.json"), "old");
    EXPECT_FALSE(fs::exists(dir / "v.kssav"));
    EXPECT_FALSE(fs::exists(dir / "u.json"));
}

}  // namespace
