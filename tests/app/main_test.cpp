/*
 * Checks what a command line makes the program do, by exit code and by the exact text on both
 * output streams. The table tests go through `expect_runs` and `run_entry`, which call `c_main` in
 * a child process because the entry may end the process that it runs in. The `Fatal` and
 * broken-invariant tests call the exit functions directly in a child, and the `Binary` tests start
 * the built program. In the tables code 2 goes with a refused command line or unreadable input, 5
 * with a route error and 3 with an unreadable replay or lockstep file.
 */
#include "app/main.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/start/start_options.h"
#include "engine/core/panic.h"
#include "tests/kit/game_set.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace {

using kit::ChildInput;
using kit::ChildRun;

// Compared character for character, so a change to the program's usage line has to be made here as
// well.
const std::string kUsage =
    "usage: [--gamefiles D] [--mcp | --snapshot F | --play ROUTE [--out D] | --play --replay "
    "TRACE [--out D] | --build-id] [--scenario F [--scenario-check [--state F] [--save F]]] "
    "[--scenario-dir D] [--scale N] [--square] [--mouse] [--viewer] [--ground [--party F] [--now "
    "N]] [--script F --dump D [--seed N] [--disk]]";

// `arg` is the argument as the message shows it, which can differ from what was passed: the byte
// 0xFF comes out as U+FFFD, the three bytes EF BF BD.
std::string unknown(const std::string& arg) {
    return "unknown argument " + arg + "; " + kUsage + "\n";
}

// Runs the process entry on `args` (the program path is added) in a child process.
ChildRun run_entry(std::vector<std::string> args, ChildInput input = ChildInput::Null) {
    args.insert(args.begin(), "ks1");
    return kit::run_child(
        [&] {
            // The pointers lead into the strings of `args`, which must not change until `c_main`
            // is done. The closing null belongs to the `argv` convention and is not counted:
            // `--mcp` alone gives three pointers and an `argc` of 2.
            std::vector<char*> argv;
            for (std::string& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            return app::main::c_main(static_cast<int>(args.size()), argv.data());
        },
        input);
}

// `out` defaults to empty and is still compared, so a case that names no output demands that
// nothing is printed.
struct EntryCase {
    std::vector<std::string> args;
    int code;
    std::string err;
    std::string out = "";
};

std::string describe(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& a : args) text += "[" + a + "]";
    return text;
}

void expect_runs(const std::vector<EntryCase>& cases) {
    for (const EntryCase& c : cases) {
        // Names the arguments in a failure, as the checks below do not say which case they belong
        // to. They are `EXPECT`s, so the loop goes on to the remaining cases.
        SCOPED_TRACE(describe(c.args));
        const ChildRun run = run_entry(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, c.out);
    }
}

TEST(Entry, BuildIdAndUnknownArguments) {
    // `--build-id`, `--help` and `-h` count only when they stand alone; beside another argument
    // they are reported as unknown. Names must match in full and in letter case, so `--scal`,
    // `--scale=5` and `--MCP` are refused. `--play` turns code 2 into 5 and puts `bad route: `
    // before the same message.
    expect_runs({
        {{"--build-id"}, 0, "", "dc04ab2827cc\n"},
        {{"--build-id", "--mcp"}, 2, unknown("--build-id")},
        {{"--mcp", "--build-id"}, 2, unknown("--build-id")},
        {{"--build-id", "--play"}, 5, "bad route: " + unknown("--build-id")},
        {{"--help", "--mcp"}, 2, unknown("--help")},
        {{"--mcp", "-h"}, 2, unknown("-h")},
        {{"-help"}, 2, unknown("-help")},
        {{"game"}, 2, unknown("game")},
        {{"--scal", "5"}, 2, unknown("--scal")},
        {{"--scale=5"}, 2, unknown("--scale=5")},
        {{"--MCP"}, 2, unknown("--MCP")},
        {{"--"}, 2, unknown("--")},
        {{""}, 2, unknown("")},
        {{"--mcp", "\xff"}, 2, unknown("\xEF\xBF\xBD")},
        // An argument exactly "--play" anywhere, even as a value, makes every error a route error.
        {{"--gamefiles", "--play", "-h"}, 5, "bad route: " + unknown("-h")},
    });
}

// --help and -h alone print one line an option and end with 0.
TEST(Entry, HelpListsEveryOption) {
    const std::string help(app::main::kHelp);
    expect_runs({{{"--help"}, 0, "", help}, {{"-h"}, 0, "", help}});
    EXPECT_TRUE(help.starts_with("usage: ks1 "));
    for (const std::string_view name : app::main::option_names()) {
        SCOPED_TRACE(name);
        // The line break and the space make this a match of a whole name at the start of a line.
        // Without the space, the line for `--scenario-check` would pass for `--scenario`.
        EXPECT_NE(help.find("\n" + std::string(name) + " "), std::string::npos);
    }
}

TEST(Entry, ValueErrors) {
    // Several values lie just outside their range: 0 and 33 for 1..32, 65536 and 0x10000 for
    // 0..65535. Hexadecimal depends on the option: `--scale` and `--save-at` refuse it, while
    // `--seed` and `--now` take a lower-case `0x` with digits, as the valid lines further down
    // show. In the last row `--play` does not accept `--scale` either, but the value error wins.
    expect_runs({
        {{"--scale", "0"}, 2, "--scale needs 1..32\n"},
        {{"--scale", "33"}, 2, "--scale needs 1..32\n"},
        {{"--scale", "0x10"}, 2, "--scale needs 1..32\n"},
        {{"--scale", "-1"}, 2, "--scale needs 1..32\n"},
        {{"--scale", "+"}, 2, "--scale needs 1..32\n"},
        {{"--scale", " 5"}, 2, "--scale needs 1..32\n"},
        {{"--scale", "99999999999999999999999"}, 2, "--scale needs 1..32\n"},
        {{"--seed", "0X1F"}, 2, "--seed needs 0..65535\n"},
        {{"--seed", "65536"}, 2, "--seed needs 0..65535\n"},
        {{"--seed", "0x"}, 2, "--seed needs 0..65535\n"},
        {{"--seed", "0x10000"}, 2, "--seed needs 0..65535\n"},
        {{"--seed", "1_0"}, 2, "--seed needs 0..65535\n"},
        {{"--now", "4294967296"}, 2, "--now needs 0..4294967295\n"},
        {{"--now", "0x+"}, 2, "--now needs 0..4294967295\n"},
        {{"--save-at", "18446744073709551616"}, 2, "--save-at needs a step number\n"},
        {{"--save-at", "0x1"}, 2, "--save-at needs a step number\n"},
        {{"--play", "r", "--scale", "0"}, 5, "bad route: --scale needs 1..32\n"},
    });
}

TEST(Entry, MissingValueGivesTheOptionsMessage) {
    const std::vector<std::pair<std::string, std::string>> options = {
        {"--gamefiles", "--gamefiles needs a directory"},
        {"--snapshot", "--snapshot needs a JSON file"},
        {"--replay", "--replay needs a trace"},
        {"--out", "--out needs a directory"},
        {"--scenario", "--scenario needs a file"},
        {"--state", "--state needs a file"},
        {"--save", "--save needs a file"},
        {"--scenario-dir", "--scenario-dir needs a directory"},
        {"--scale", "--scale needs 1..32"},
        {"--party", "--party needs a file"},
        {"--now", "--now needs 0..4294967295"},
        {"--script", "--script needs a file"},
        {"--dump", "--dump needs a directory"},
        {"--seed", "--seed needs 0..65535"},
        {"--keys", "--keys needs a file"},
        {"--seeds", "--seeds needs a file"},
        {"--pokes", "--pokes needs a file"},
        {"--transport", "--transport needs a file"},
        {"--speaker", "--speaker needs a file"},
        {"--save-at", "--save-at needs a step number"},
    };
    std::vector<EntryCase> cases;
    for (const auto& [option, message] : options) {
        // The option goes last so that nothing can be taken as its value; `--mouse` takes none.
        // `--replay` without `--play` would also fail a combination check, so the expected text
        // shows that an absent value is reported first.
        cases.push_back({{"--mouse", option}, 2, message + "\n"});
    }
    expect_runs(cases);
}

TEST(Entry, CombinationChecksInOrder) {
    const std::string lockstep = "lockstep needs --faithful --keys F --seeds F --state F\n";
    const std::string save = "--save needs --scenario FILE --scenario-check\n";
    // Some lines break more than one rule, so the order of the checks matters: `--mcp --faithful
    // --scenario s` gets the `--mcp` message, not the one about scenarios in faithful runs. In
    // `--out --mcp` the second word is the directory for `--out`, so no mode is chosen and the
    // absent `--play` is reported. `--faithful` is refused as unknown by itself, although the
    // lockstep and script modes require it.
    expect_runs({
        // with --play: route or trace, then the options it may carry
        {{"--play"}, 5, "bad route: use --play ROUTE or --play --replay TRACE\n"},
        {{"--play", "--out", "d"}, 5, "bad route: use --play ROUTE or --play --replay TRACE\n"},
        {{"--play", "r", "--replay", "t"},
         5,
         "bad route: use --play ROUTE or --play --replay TRACE\n"},
        {{"--play", "r", "--mcp"},
         5,
         "bad route: --play accepts only --out, --gamefiles, and either a route or --replay "
         "trace\n"},
        {{"--play", "r", "--save-at", "1"},
         5,
         "bad route: --play accepts only --out, --gamefiles, and either a route or --replay "
         "trace\n"},
        // without --play
        {{"--out", "--mcp"}, 2, "--replay and --out need --play\n"},
        {{"--replay", "t"}, 2, "--replay and --out need --play\n"},
        {{"--snapshot", "f", "--mcp"},
         2,
         "--snapshot is a product window boot mode; it cannot be combined with --faithful or "
         "another boot mode\n"},
        {{"--snapshot", "f", "--now", "1"},
         2,
         "--snapshot is a product window boot mode; it cannot be combined with --faithful or "
         "another boot mode\n"},
        {{"--mcp", "--viewer"}, 2, "--mcp cannot be combined with faithful or another boot mode\n"},
        {{"--mcp", "--faithful", "--scenario", "s"},
         2,
         "--mcp cannot be combined with faithful or another boot mode\n"},
        {{"--faithful", "--scenario-dir", "d"},
         2,
         "--scenario is a test tool; faithful runs never take it\n"},
        {{"--faithful", "--save", "s"}, 2, save},
        {{"--scenario-check"}, 2, "--scenario-check needs --scenario FILE\n"},
        {{"--scenario", "f", "--save", "s"}, 2, save},
        {{"--scenario", "f", "--viewer"},
         2,
         "--scenario cannot be combined with another boot or replay mode\n"},
        {{"--scenario", "f", "--scenario-check", "--seed", "1"},
         2,
         "--scenario cannot be combined with another boot or replay mode\n"},
        {{"--script", "s"}, 2, "--script and --dump go together and need --faithful\n"},
        {{"--script", "s", "--dump", "d"},
         2,
         "--script and --dump go together and need --faithful\n"},
        {{"--faithful", "--dump", "d"}, 2, "--script and --dump go together and need --faithful\n"},
        {{"--party", "p"}, 2, "--party needs --ground\n"},
        {{"--ground", "--now", "5"}, 2, "--now needs --ground --faithful --script F --dump D\n"},
        {{"--save-fault"}, 2, "--save-fault needs --save-at K\n"},
        {{"--keys", "k"}, 2, lockstep},
        {{"--pokes", "p", "--faithful", "--seeds", "s", "--state", "t"}, 2, lockstep},
        {{"--faithful", "--keys", "k", "--seeds", "s", "--state", "t", "--mouse"},
         2,
         "lockstep cannot be combined with viewer/ground/legacy harness options\n"},
        {{"--save-at", "5"}, 2, lockstep},
        {{"--state", "s"}, 2, lockstep},
        {{"--transport", "t"}, 2, lockstep},
        {{"--faithful"}, 2, "unknown argument --faithful (the game has one mode)\n"},
        {{"--faithful", "--ground"}, 2, "unknown argument --faithful (the game has one mode)\n"},
    });
}

// Every command line that passes the checks reaches the mode dispatch; the modes that are not
// built yet end there with code 1 and a line that names the mode. (The window game, which opens
// a window, is run on a copied binary: startup_test.cpp and window_game_x11_test.cpp.)
TEST(Entry, ValidCommandLinesReachTheModeThatTheyChoose) {
    // Short names such as `f`, `r`, `t`, `k` and `s` are relative and must not exist in the
    // directory where the tests run, since a mode is recognized here by the error from the first
    // file that it tries to open.
    const kit::TempDir dir;
    kit::write_startable_set(dir / "g");
    const std::string g = (dir / "g").string();
    expect_runs({
        {{"--scenario", "f", "--gamefiles", g}, 2, "scenario f: file: No such file or directory\n"},
        // the route run and the replay read their input first
        {{"--play", "r", "--out", "o", "--gamefiles", "g"},
         5,
         "bad route: furthest step 0; decision none; expected valid route and assets; seen No "
         "such file or directory\n"},
        {{"--play", "--replay", "t"},
         3,
         "mismatch: trace verification failed: No such file or "
         "directory\n"},
        {{"--mcp", "--scale", "2"}, 0, ""},  // serves until its (empty) input ends
        {{"--snapshot", "f", "--mouse"}, 2, "--snapshot needs a snapshot JSON file\n"},
        {{"--snapshot", (dir / "none.json").string()},
         2,
         "play snapshot: No such file or directory\n"},
        {{"--scenario", "f", "--scenario-check", "--state", "s", "--save", "v", "--gamefiles", g},
         2,
         "scenario f: file: No such file or directory\n"},
        {{"--faithful", "--keys", "k", "--seeds", "s", "--state", "t", "--save-at", "3",
          "--save-fault", "--gamefiles", g},
         3,
         "k: No such file or directory\n"},  // the lockstep run reads its key script first
        {{"--faithful", "--script", "s", "--dump", "d", "--ground", "--party", "p", "--now", "0x10",
          "--gamefiles", g},
         2,
         "s: No such file or directory\n"},  // the ground harness reads its script first
        {{"--faithful", "--script", "s", "--dump", "d", "--seed", "0x1234", "--disk", "--gamefiles",
          g},
         2,
         "s: No such file or directory\n"},  // the character-generation harness likewise
    });
}

TEST(Fatal, WaitsForEnterOnlyAtATerminalAndNotForCodeTwo) {
    // Builds the function that a child runs. Its `return 0` would show up as code 0 if `fatal`
    // ever came back.
    const auto fatal = [](int code) {
        return [code] {
            app::main::fatal("T.DAT: cannot read", code);
            return 0;
        };
    };
    // Two lines are typed at the prompt: the wait takes the first and leaves the second.
    const ChildRun waited =
        kit::run_child(fatal(1), ChildInput::Terminal, "Press Enter", "first\nsecond\n");
    EXPECT_EQ(waited.code, 1);
    EXPECT_EQ(waited.err, "T.DAT: cannot read\nPress Enter to close\n");
    EXPECT_EQ(waited.unread, "second\n");

    // The same terminal with code 2: no prompt appears and the typed line stays unread, so a usage
    // error ends without waiting for a key.
    const ChildRun usage = kit::run_child(fatal(2), ChildInput::Terminal, "", "typed\n");
    EXPECT_EQ(usage.code, 2);
    EXPECT_EQ(usage.err, "T.DAT: cannot read\n");
    EXPECT_EQ(usage.unread, "typed\n");

    // Neither input is a terminal, so no prompt follows the message even though the code is not 2.
    for (ChildInput input : {ChildInput::Null, ChildInput::Closed}) {
        const ChildRun run = kit::run_child(fatal(3), input);
        EXPECT_EQ(run.code, 3);
        EXPECT_EQ(run.err, "T.DAT: cannot read\n");
    }
}

TEST(Fatal, FlushesStandardOutput) {
    const ChildRun run = kit::run_child([] {
        // No line break follows, so the text may still sit in the C library's buffer when `fatal`
        // is called; it would be lost if the process ended without a flush.
        std::fputs("report", stdout);
        app::main::fatal("scenario f: gamefiles: T.DAT", 2);
        return 0;
    });
    EXPECT_EQ(run.out, "report");
    EXPECT_EQ(run.code, 2);
}

TEST(Entry, EscapedBrokenInvariantEndsWithCode101) {
    // The thrower runs in a thread because an exception that leaves a thread's function calls
    // `std::terminate`. It does not travel on to `join()`, so no `catch` around the caller can
    // take it.
    const auto escaping = [](auto thrower) {
        return [thrower] {
            // Has to come before the thread starts, as it decides how the process ends: with code
            // 101 and a `panic: ` line.
            app::main::install_invariant_exit();
            std::fputs("partial", stdout);
            std::thread(thrower).join();
            return 0;
        };
    };
    // A panic is reported with its own text alone, while the standard exception below gets
    // `uncaught exception: ` before its `what()`.
    const ChildRun panic = kit::run_child(escaping([] { engine::panic("state: bad cell"); }));
    EXPECT_EQ(panic.code, 101);
    EXPECT_EQ(panic.err, "panic: state: bad cell\n");
    EXPECT_EQ(panic.out, "partial");

    const ChildRun other = kit::run_child(escaping([] { throw std::out_of_range("vector"); }));
    EXPECT_EQ(other.code, 101);
    EXPECT_EQ(other.err, "panic: uncaught exception: vector\n");
}

// The real binary, as a user or a script starts it.
class Binary : public testing::Test {
protected:
    void SetUp() override {
        // Without a binary path the tests are skipped, not failed. A skip in `SetUp` also keeps
        // the test body from running.
        if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    }
};

TEST_F(Binary, BuildIdAlone) {
    const ChildRun run = kit::run_binary({"--build-id"});
    EXPECT_EQ(run.code, 0);
    // The same id stands in the `Entry` table, so a new value is needed in both places.
    EXPECT_EQ(run.out, "dc04ab2827cc\n");
    EXPECT_EQ(run.err, "");
}

TEST_F(Binary, UnknownOption) {
    // Begins with `--help` but must not be taken for it.
    const ChildRun run = kit::run_binary({"--helpme"});
    EXPECT_EQ(run.code, 2);
    EXPECT_EQ(run.err, unknown("--helpme"));
    EXPECT_EQ(run.out, "");
}

TEST_F(Binary, Help) {
    const ChildRun run = kit::run_binary({"--help"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, app::main::kHelp);
}

TEST_F(Binary, PlayWithABadCombination) {
    // The combination is refused before the route is opened, so `route.toml` need not exist.
    const ChildRun run = kit::run_binary({"--play", "route.toml", "--viewer"});
    EXPECT_EQ(run.code, 5);
    EXPECT_EQ(run.err,
              "bad route: --play accepts only --out, --gamefiles, and either a route or --replay "
              "trace\n");
}

TEST_F(Binary, StandardInputClosed) {
    const ChildRun bad = kit::run_binary({"--seed", "x"}, ChildInput::Closed);
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "--seed needs 0..65535\n");
    // A closed input cannot be read and gives code 2; an input that is merely empty, as in the
    // table of valid lines, is a normal end with code 0.
    const ChildRun mcp = kit::run_binary({"--mcp"}, ChildInput::Closed);
    EXPECT_EQ(mcp.code, 2);
    EXPECT_EQ(mcp.err, "mcp: reading standard input: Bad file descriptor\n");
}

}  // namespace
