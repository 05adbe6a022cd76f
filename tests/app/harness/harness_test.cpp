/*
 * Tests scripted runs of the ground and character generation stages, from script text to the dumps
 * on disk. The first tests call the script loaders and the fault parser directly. The
 * GroundHarness fixture writes a road folder and takes a script through loading into run_ground in
 * this process; the remaining tests start the real binary and read its exit code, error text and
 * dump files. KS4_FAULT and KS4_BOOT_TRACE belong to the whole process, so they must be set or
 * cleared before the boot that depends on them.
 */
#include "app/harness/harness.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/start/mode_entries.h"
#include "ks1/machine/ds_cells.h"
#include "ks1/machine/memory_image.h"
#include "ks1/machine/trace.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace h = app::harness;

TEST(HarnessScript, ReadsAtMostOneMebibyteOfUtf8) {
    kit::TempDir dir;
    const fs::path f = dir / "s.txt";
    // Newlines are valid UTF-8, so size alone decides: 1024 * 1024 = 1048576 bytes pass and one
    // byte more is refused.
    kit::write_file(f, std::string(1048576, '\n'));
    EXPECT_TRUE(h::read_script(f).has_value());
    kit::write_file(f, std::string(1048577, '\n'));
    EXPECT_EQ(h::read_script(f).error(), f.string() + ": script exceeds 1048576 bytes");
    // E2 opens a three-byte character but one continuation byte follows. The reported index is
    // where that character starts: two digits and a newline take 0 to 2, which leaves 3.
    kit::write_file(f, "13\n\xE2\x82");
    EXPECT_EQ(h::read_script(f).error(),
              f.string() + ": incomplete utf-8 byte sequence from index 3");
    EXPECT_EQ(h::read_script(dir / "none").error(),
              (dir / "none").string() + ": No such file or directory");
    // A named pipe is refused at once instead of blocking the open.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(h::read_script(dir / "fifo").error(),
              (dir / "fifo").string() + ": not a regular file");
}

TEST(HarnessScript, LoadersRefuseBadLines) {
    kit::TempDir dir;
    const fs::path f = dir / "s.txt";
    kit::write_file(f, "13\n\nticks 5\n");
    EXPECT_EQ(h::load_cg_script(f).error(), f.string() + ":3: bad key Ticks(5)");
    EXPECT_EQ(h::load_ground_script(f)->size(), 2u);
    kit::write_file(f, "13\nflap\n");
    EXPECT_EQ(h::load_ground_script(f).error(), f.string() + ":2: bad line flap");
    EXPECT_EQ(h::load_cg_script(f).error(), f.string() + ":2: bad key flap");
}

TEST(HarnessScript, FaultValues) {
    struct Case {
        const char* value;
        int kind;  // -1: refused
        std::uint32_t tick;
    };
    // One leading plus is accepted, a second plus, a minus or trailing text is not. The tick must
    // fit 32 bits: 4294967295 is the largest, and 4294967296 is refused rather than wrapped to 0.
    const Case cases[] = {
        {"delay_body:+12", 1, 12},
        {"delay_entry:0", 0, 0},
        {"elapse_nested:4294967295", 2, 4294967295u},
        {"delay_body:", -1, 0},
        {"delay_body:-1", -1, 0},
        {"delay_body:4294967296", -1, 0},
        {"late:3", -1, 0},
        {"delay_body:+", -1, 0},
        {"delay_body:1x", -1, 0},
        {"delay_body", -1, 0},
        {"delay_body:++1", -1, 0},
    };
    for (const Case& c : cases) {
        const auto fault = h::parse_fault(c.value);
        if (c.kind < 0) {
            EXPECT_FALSE(fault) << c.value;
        } else {
            ASSERT_TRUE(fault) << c.value;
            EXPECT_EQ(fault->kind, c.kind) << c.value;
            EXPECT_EQ(fault->tick, c.tick) << c.value;
        }
    }
}

class GroundHarness : public ::testing::Test {
protected:
    // Members are initialised in declaration order and the three paths below are built from dir,
    // so it has to stay first.
    kit::TempDir dir;
    fs::path game = dir / "game";
    fs::path script = dir / "s.txt";
    fs::path dump = dir / "dump";

    void SetUp() override { kit::write_road_folder(game); }

    // Writes the text as a script, loads it and hands the lines to run_ground with the folder's
    // T.DAT and DEFAULT.SAV. The 7 comes back as the game's fixed_seed. A refusal by run_ground is
    // returned, not reported here, because some tests expect one.
    engine::Result<std::unique_ptr<ks1::GroundGame>> boot(const std::string& text) {
        kit::write_file(script, text);
        auto lines = h::load_ground_script(script);
        EXPECT_TRUE(lines) << lines.error();
        const std::string t_dat = kit::read_file(game / "T.DAT");
        const std::string party = kit::read_file(game / "DEFAULT.SAV");
        return h::run_ground(engine::bytes_of(t_dat), engine::bytes_of(party), *lines, dump, 7,
                             game);
    }
};

TEST_F(GroundHarness, FixturePrefixBecomesPatchesAndCheckpoints) {
    ::unsetenv("KS4_FAULT");
    ::setenv("KS4_BOOT_TRACE", "", 1);
    // The patch and the two named checkpoints stand before the first input line, 13. They are
    // taken out as set-up: the patch lands in fixture_patches, and take_checkpoint later answers
    // with the number given after each name.
    auto g = boot("at a 1\npatch 100 7\nat b 2\n13\n");
    ASSERT_TRUE(g) << g.error();
    ks1::GroundGame& game = **g;
    EXPECT_EQ(game.fixture_patches,
              (std::vector<std::pair<std::uint16_t, std::uint8_t>>{{100, 7}}));
    // This 7 is the seed boot passes, not the value in the script's patch line.
    EXPECT_EQ(game.fixed_seed, 7);
    EXPECT_TRUE(game.recording && game.rng_recording);
    EXPECT_TRUE(game.trace_host_calls);
    EXPECT_FALSE(game.mouse);
    ASSERT_TRUE(game.overlay);
    EXPECT_TRUE(game.overlay->written.empty());
    EXPECT_EQ(game.pending_fault.kind, ks1::PendingFault::kNone);
    EXPECT_EQ(game.host->take_checkpoint("a"), 1u);
    EXPECT_EQ(game.host->take_checkpoint("b"), 2u);
    ::unsetenv("KS4_BOOT_TRACE");
}

TEST_F(GroundHarness, FixtureAfterInputAndBadFault) {
    auto late = boot("13\npatch 5 1\n");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), "fixture patches and checkpoints must precede input lines");

    ::unsetenv("KS4_BOOT_TRACE");
    ::setenv("KS4_FAULT", "late:3", 1);
    auto bad = boot("mouse 10 20 4\n");
    ::unsetenv("KS4_FAULT");
    // KS4_FAULT is cleared before this check because a failed ASSERT leaves the test at once, and
    // the setting would otherwise reach later boots.
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(),
              "KS4_FAULT: expected delay_entry:<tick>, delay_body:<tick> or elapse_nested:<tick>, "
              "got late:3");
    ::setenv("KS4_FAULT", "elapse_nested:+9", 1);
    auto good = boot("mouse 10 20 4\n");
    ::unsetenv("KS4_FAULT");
    ASSERT_TRUE(good) << good.error();
    EXPECT_EQ((*good)->pending_fault.kind, ks1::PendingFault::kElapseNested);
    EXPECT_EQ((*good)->pending_fault.tick, 9u);
    // The mouse flag follows the script: set here by the mouse line, clear in the test above,
    // whose script has none.
    EXPECT_TRUE((*good)->mouse);
    EXPECT_FALSE((*good)->trace_host_calls);
}

TEST_F(GroundHarness, CommandLineRunWritesDumps) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "runs under ctest";
    kit::write_file(script, "ticks 2\n27\n");
    const auto run = kit::run_binary({"--gamefiles", game.string(), "--faithful", "--ground",
                                      "--script", script.string(), "--dump", dump.string()});
    EXPECT_EQ(run.code, 0) << run.err;
    ASSERT_TRUE(fs::is_directory(dump)) << run.err;
    // Relative paths are joined one to a line and searched by substring, so the checks do not
    // depend on the order in which the folder is walked.
    std::string listing;
    for (const auto& e : fs::recursive_directory_iterator(dump))
        listing += fs::relative(e.path(), dump).string() + "\n";
    EXPECT_NE(listing.find("step_0000"), std::string::npos) << listing;
    EXPECT_NE(listing.find("step.json"), std::string::npos) << listing;

    // The fault goes to the child as an argument of run_program, without setenv in this process.
    // The program exits with 1 and prints the same message that boot returns.
    const auto refused =
        kit::run_program(kit::binary_path(),
                         {"--gamefiles", game.string(), "--faithful", "--ground", "--script",
                          script.string(), "--dump", (dir / "dump2").string()},
                         {{"KS4_FAULT", "delay_body:-1"}});
    EXPECT_EQ(refused.code, 1);
    EXPECT_EQ(refused.err,
              "KS4_FAULT: expected delay_entry:<tick>, delay_body:<tick> or elapse_nested:<tick>, "
              "got delay_body:-1\n");
}

// The routine trace of a recorded run that walks two steps: every step's files, the trace among
// them, are the same in a second run of the same script; the trace holds the compared routines
// only, each with the memory it was entered with, and the walk's move_party entries take the
// party from where the step before left it to where this step's record has it, one half step a
// write.
TEST_F(GroundHarness, ARecordedRunTracesItsRoutinesAndAgreesWithItself) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "runs under ctest";
    // The first key dismisses the arrival's message; the two after it walk.
    kit::write_file(script, "ticks 3\n0x148\nticks 3\n0x148\nticks 3\n0x148\nticks 3\n27\n");
    // Runs the script into the given folder and returns each regular file's content under its
    // relative path, so that runs into different folders can be compared as maps.
    const auto run_into = [&](const fs::path& to) {
        const auto run = kit::run_binary({"--gamefiles", game.string(), "--faithful", "--ground",
                                          "--script", script.string(), "--dump", to.string()});
        EXPECT_EQ(run.code, 0) << run.err;
        std::map<std::string, std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(to))
            if (e.is_regular_file())
                files[fs::relative(e.path(), to).string()] = kit::read_file(e.path());
        return files;
    };
    const auto first = run_into(dump);
    const auto second = run_into(dir / "dump2");
    // Two empty maps would compare equal, so an empty dump has to be ruled out first.
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second) << "a second run of the same script differs";

    constexpr int kDataSegment = ks1::kDataSegment, kPartyX = ks1::dseg::kPartyRow;
    // The party's x (step.json's name for the row word) as the step records have it before the
    // first key and at the end; the x that the move_party entries start from and write, in order.
    std::int64_t x_at_first_key = -1, x_at_end = -1;
    std::vector<std::int64_t> entered, written;
    for (int step = 0; first.contains(fmt::format("step_{:04}/step.json", step)); ++step) {
        const auto record =
            nlohmann::json::parse(first.at(fmt::format("step_{:04}/step.json", step)));
        // This must come before x_at_end is updated: it still holds the previous step's x, which
        // is where the party stood before the key was handled.
        if (x_at_first_key < 0 && !record["key"].is_null()) x_at_first_key = x_at_end;
        x_at_end = record["vars"]["x"];
        std::istringstream lines(first.at(fmt::format("step_{:04}/trace.jsonl", step)));
        for (std::string line; std::getline(lines, line);) {
            const auto entry = nlohmann::json::parse(line);
            const std::string name = entry["name"];
            EXPECT_TRUE(ks1::trace::is_compared_routine(name)) << name;
            // A list of [segment, offset, bytes] blocks. The first must hold the full 65536 bytes
            // of the data segment, since the party's x is picked out of it by offset; the last is
            // at 0x40:0x6C, linear 0x400 + 0x6C = 0x46C.
            const auto& memory = entry["entry"];
            ASSERT_GE(memory.size(), 2u) << line.substr(0, 200);
            EXPECT_EQ(memory.front()[0], kDataSegment);
            ASSERT_EQ(memory.front()[2].size(), 65536u);
            EXPECT_EQ(memory.back()[0], 0x40);  // the BIOS tick counter, last
            EXPECT_EQ(memory.back()[1], 0x6C);
            if (name != "move_party") continue;
            const auto& ds = memory.front()[2];
            // The word is stored low byte first, and the shift binds tighter than the or: bytes
            // 0x34, 0x12 give 0x34 | 0x1200 = 0x1234.
            entered.push_back(ds[kPartyX].get<int>() | ds[kPartyX + 1].get<int>() << 8);
            for (const auto& w : entry["writes"]) {
                if (w[0] == kDataSegment && w[1] == kPartyX)
                    written.push_back(w[2][0].get<int>() | w[2][1].get<int>() << 8);
            }
        }
    }
    // Two steps north, each of two half steps.
    ASSERT_EQ(entered.size(), 2u);
    // The counts must hold before the lists are indexed. Starting from x = 20, the first entry
    // writes 19 and 18, the second is entered at 18 and writes 17 and 16, and the last record
    // shows 16.
    ASSERT_EQ(written.size(), 4u);
    EXPECT_EQ(entered[0], x_at_first_key);
    EXPECT_EQ(written[0], entered[0] - 1);
    EXPECT_EQ(written[1], entered[0] - 2);
    EXPECT_EQ(entered[1], written[1]);
    EXPECT_EQ(written[2], entered[1] - 1);
    EXPECT_EQ(written[3], entered[1] - 2);
    EXPECT_EQ(written[3], x_at_end);
}

}  // namespace

namespace {

// (The start-up's folder check refuses a folder without DCHARS.DAT before the harness runs.)
TEST(CgHarness, DiskRosterAndCommandLine) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "runs under ctest";
    kit::TempDir dir;
    const fs::path game = dir / "game";
    kit::write_road_folder(game);
    kit::write_file(dir / "s.txt", "27\n27\n");
    const std::vector<std::string> args{
        "--gamefiles", game.string(),        "--faithful", "--script", (dir / "s.txt").string(),
        "--dump",      (dir / "d").string(), "--disk"};
    const auto ran = kit::run_binary(args);
    EXPECT_EQ(ran.code, 0) << ran.err;
    EXPECT_TRUE(fs::is_directory(dir / "d")) << ran.err;

    // The same arguments are used again because only the script's content changes. The ticks line
    // is refused while loading, with exit code 2, where a bad KS4_FAULT in a ground run gives 1.
    kit::write_file(dir / "s.txt", "27\nticks 3\n");
    const auto refused = kit::run_binary(args);
    EXPECT_EQ(refused.code, 2);
    EXPECT_EQ(refused.err, (dir / "s.txt").string() + ":2: bad key Ticks(3)\n");
}

}  // namespace
