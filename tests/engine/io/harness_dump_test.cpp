/*
 * Runs HarnessHost on short scripts and checks the files, stderr text and exit codes it leaves.
 * Polling hands out the script's events with boundaries between them; streamed files gather in the
 * current step's folder until write_step adds the record and moves the step number on. While
 * dumping, a failure ends the process, so those cases run in death tests and the parent looks at
 * the folder afterwards. With dumping off, a failure is printed and the run goes on in the same
 * process. The last test covers the quoting of JSON text.
 */
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/io/clock.h"
#include "engine/io/harness.h"
#include "tests/kit/script_host.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
using engine::harness::HarnessHost;

engine::Bytes bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

void write_root(HarnessHost& host, const std::vector<engine::harness::DumpFile>& files) {
    host.write_dumps(files);
}

// Every file under `folder`, by path relative to it, with its content.
std::map<std::string, std::string> tree(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            // Forward slashes in the key let it be compared with the literal paths in the tests.
            files[fs::relative(entry.path(), folder).generic_string()] =
                kit::read_file(entry.path());
        }
    }
    return files;
}

// A stage that polls until the run ends. It streams a trace line for every key event, and at
// each boundary hands over a step record (step k: draws {k, 7}, state 1000 + k, one file of its
// own and a trace.jsonl part) and, at steps 1 and 3, its root files.
void run_fake_stage(HarnessHost& host) {
    engine::VirtualClock clock;
    std::uint64_t step = 0;
    // With dumping on, the host ends the process at the end of the script, so this condition
    // matters for a host that only marks itself stopped.
    while (!host.stopped()) {
        const engine::input::InputEvent event = host.poll_event(clock);
        if (const auto* key = std::get_if<engine::input::Key>(&event)) {
            host.write_dump("trace.jsonl", bytes(fmt::format("key {}\n", key->word)), true);
        } else if (const auto* up = std::get_if<engine::input::KeyUp>(&event)) {
            host.write_dump("trace.jsonl", bytes(fmt::format("up {}\n", up->word)), true);
        }
        // Other events fall through to the next poll. Only a boundary closes a step, which keeps
        // the local step count equal to the host's.
        if (!std::holds_alternative<engine::input::Boundary>(event)) continue;

        const engine::Bytes planes = {std::uint8_t(step), 0xAA, 0x55};
        const engine::Bytes regs(16, std::uint8_t(step));
        const std::vector<std::uint16_t> draws = {std::uint16_t(step), 7};
        std::vector<engine::TextRecord> texts;
        if (step == 0) texts = {engine::ShownText{"Hello"}, engine::ShownMenu{{"Buy", "Sell"}}};
        if (step == 1) {
            texts = {engine::ShownMessage{"say \"hi\"\t\xC3\xA9"}, engine::TextNote{"n"}};
        }
        const std::vector<std::pair<std::string, std::int64_t>> vars = {{"x", std::int64_t(step)},
                                                                        {"y", -std::int64_t(step)}};
        // The trace.jsonl part shares its name with the stream above. If key events were streamed
        // during this step, it is appended to them; otherwise it becomes the whole file.
        const std::vector<engine::harness::DumpFile> files = {
            {"ds.bin", bytes("ds" + std::to_string(step))},
            {"trace.jsonl", bytes(fmt::format("boundary {}\n", step))}};
        engine::StepRecord record;
        record.draws = draws;
        record.rng_state = 1000 + std::uint32_t(step);
        record.texts = texts;
        record.program = "t";
        record.counter = clock.counter();
        record.vars = vars;
        record.planes = planes;
        record.regs = regs;
        record.files = files;
        // Root files lie beside the step folders and outlive the step. The SAVE.DAT of step 3
        // replaces the one from step 1, so "two" is what remains at the end.
        if (step == 1) write_root(host, {{"SAVE.DAT", bytes("one")}});
        if (step == 3) write_root(host, {{"SAVE.DAT", bytes("two")}, {"W.DAT", bytes("w")}});
        host.write_step(record);
        ++step;
    }
}

TEST(HarnessDumpDeathTest, RunOfAStageWritesOneFolderPerStep) {
    kit::TempDir dir;
    const fs::path root = dir / "dump";
    // The host is built inside the statement because that runs in a child process. The pattern
    // "^$" requires its stderr to be empty, and the files it wrote are then read by the parent.
    EXPECT_EXIT(
        {
            HarnessHost host = kit::script_host("key 13\nticks 8\nmouse 3 -4 1\n", root);
            run_fake_stage(host);
        },
        testing::ExitedWithCode(0), "^$");

    // Three script lines make four steps, since a boundary comes before the first line. A record
    // names the line taken just before its boundary, so step 1 shows key 13, step 2 the 8 ticks
    // with the clock at 8, and step 3 the mouse. The key event itself is delivered later, which
    // puts its trace in step 2.
    std::map<std::string, std::string> want = {
        {"SAVE.DAT", "two"},
        {"W.DAT", "w"},
        {"step_0000/trace.jsonl", "boundary 0\n"},
        {"step_0000/step.json",
         R"({"key":null,"rand":[0,7],"rand_state":1000,"text":[["text","Hello"],)"
         R"(["menu",["Buy","Sell"]]],"screen":"t","now":0,"ticks":null,"mouse":null,)"
         R"("vars":{"x":0,"y":0}})"
         "\n"},
        {"step_0001/trace.jsonl", "boundary 1\n"},
        {"step_0001/step.json",
         R"({"key":13,"rand":[1,7],"rand_state":1001,"text":[["message","say \"hi\"\t\u00e9"],)"
         R"(["note","n"]],)"
         R"("screen":"t","now":0,"ticks":null,"mouse":null,"vars":{"x":1,"y":-1}})"
         "\n"},
        // The key came out during this step's ticks: streamed, then the record's part appended.
        {"step_0002/trace.jsonl", "key 13\nup 13\nboundary 2\n"},
        {"step_0002/step.json",
         R"({"key":null,"rand":[2,7],"rand_state":1002,"text":[],"screen":"t","now":8,)"
         R"("ticks":8,"mouse":null,"vars":{"x":2,"y":-2}})"
         "\n"},
        {"step_0003/trace.jsonl", "boundary 3\n"},
        {"step_0003/step.json",
         R"({"key":null,"rand":[3,7],"rand_state":1003,"text":[],"screen":"t","now":8,)"
         R"("ticks":null,"mouse":[3,-4,1],"vars":{"x":3,"y":-3}})"
         "\n"},
    };
    // These files differ between steps only by the step number. An empty work.bin is expected
    // although the stage puts nothing into the record for it.
    for (int step = 0; step < 4; ++step) {
        const std::string folder = engine::harness::step_folder_name(step) + "/";
        want[folder + "planes.bin"] = std::string{char(step), '\xAA', '\x55'};
        want[folder + "regs.bin"] = std::string(16, char(step));
        want[folder + "work.bin"] = "";
        want[folder + "ds.bin"] = "ds" + std::to_string(step);
    }
    // Comparing the whole tree also catches files that should not be there, such as a leftover
    // ".tmp".
    EXPECT_EQ(tree(root), want);
}

TEST(HarnessDump, AppendStreamsLastOneStep) {
    kit::TempDir dir;
    HarnessHost host = kit::script_host("key 1\nkey 2\n", dir.path());
    host.set_dumping(false);
    engine::VirtualClock clock;
    host.poll_event(clock);  // Boundary
    // The last argument chooses between appending and replacing: the log grows to "ab", while the
    // second frame.bin takes the place of the first.
    host.write_dump("log.txt", bytes("a"), true);
    host.write_dump("log.txt", bytes("b"), true);
    host.write_dump("frame.bin", bytes("old"), false);
    host.write_dump("frame.bin", bytes("new"), false);
    const std::vector<engine::harness::DumpFile> files = {{"log.txt", bytes("c")},
                                                          {"frame.bin", bytes("c")}};
    engine::StepRecord record;
    record.files = files;
    // Closing the step appends the record's "c" to the open log, giving "abc", but replaces
    // frame.bin, which was not an append stream. It also ends the streams, so the same record
    // starts a new log.txt in step 1.
    host.write_step(record);
    // Step 1: nothing is registered, so the record's log.txt is written whole.
    host.write_dump("other.txt", bytes("x"), true);
    host.write_step(record);

    EXPECT_EQ(host.step_number(), 2u);
    EXPECT_EQ(kit::read_file(dir / "step_0000/log.txt"), "abc");
    EXPECT_EQ(kit::read_file(dir / "step_0000/frame.bin"), "c");
    EXPECT_EQ(kit::read_file(dir / "step_0001/log.txt"), "c");
    EXPECT_EQ(kit::read_file(dir / "step_0001/other.txt"), "x");
    // Four digits are a minimum width, so a larger step number is written out in full and not cut.
    EXPECT_EQ(engine::harness::step_folder_name(12345), "step_12345");
}

TEST(HarnessDump, WritesNothingOnceInputIsUsedUpOrTheRunStopped) {
    kit::TempDir dir;
    HarnessHost host = kit::script_host("key 1\n", dir.path());
    // With dumping off, the end of the script marks the host stopped and returns, which lets the
    // test carry on and look at what later calls do.
    host.set_dumping(false);
    engine::VirtualClock clock;
    host.poll_event(clock);  // Boundary
    host.poll_event(clock);  // key 1
    host.poll_event(clock);  // Boundary: used up
    // Once the last line is used up, streamed files are dropped without even creating the step's
    // folder, while the closing record is still accepted. After the script has ended, neither
    // records nor root files are written.
    host.write_dump("late.txt", bytes("x"), false);
    EXPECT_FALSE(fs::exists(dir / "step_0000"));
    engine::StepRecord record;
    host.write_step(record);  // the record of the last step is still written
    EXPECT_TRUE(fs::exists(dir / "step_0000/step.json"));
    host.poll_event(clock);  // end of the script
    ASSERT_TRUE(host.stopped());
    host.write_step(record);
    write_root(host, {{"ROOT.BIN", bytes("r")}});
    EXPECT_FALSE(fs::exists(dir / "step_0001"));
    EXPECT_FALSE(fs::exists(dir / "ROOT.BIN"));
}

TEST(HarnessDumpDeathTest, RefusesStreamNamesThatAreNotPlain) {
    kit::TempDir dir;
    // The names cover both kinds of slash, the two special folder names, a colon and the empty
    // name. Each must end the run with exit code 3.
    for (const char* name : {"a/b", "..", ".", "a\\b", "c:d", ""}) {
        EXPECT_EXIT(
            {
                HarnessHost host = kit::script_host("key 1\n", dir.path());
                engine::VirtualClock clock;
                host.poll_event(clock);
                host.write_dump(name, bytes("x"), false);
            },
            testing::ExitedWithCode(3),
            "^harness: streaming step 0 .*: step file must be a basename\n$")
            << name;
    }
    // The refusal comes before anything is created, so not even a step folder is left.
    EXPECT_TRUE(tree(dir.path()).empty());
}

TEST(HarnessDumpDeathTest, RefusesStepAndRootFilesThatAreNotPlain) {
    kit::TempDir dir;
    const fs::path root = dir / "dump";
    EXPECT_EXIT(
        {
            HarnessHost host = kit::script_host("key 1\n", root);
            const std::vector<engine::harness::DumpFile> files(1, {"../escape.bin", bytes("x")});
            engine::StepRecord record;
            record.files = files;
            host.write_step(record);
        },
        testing::ExitedWithCode(3), "^harness: step 0: step file must be a basename\n$");
    EXPECT_EXIT(
        {
            HarnessHost host = kit::script_host("key 1\n", root);
            write_root(host, {{"../escape.bin", bytes("x")}});
        },
        testing::ExitedWithCode(3), "^harness: .*dump: dump file must be a basename\n$");
    // Seen from the dump folder, "../escape.bin" is this path, one level above where root files
    // belong.
    EXPECT_FALSE(fs::exists(dir / "escape.bin"));
}

TEST(HarnessDumpDeathTest, EndsTheRunAtThe65thAppendStream) {
    kit::TempDir dir;
    EXPECT_EXIT(
        {
            HarnessHost host = kit::script_host("key 1\n", dir.path());
            engine::VirtualClock clock;
            host.poll_event(clock);
            for (int i = 0; i < 64; ++i) {
                // The limit counts names and not writes. Each name is written twice, so 128 writes
                // pass on 64 streams, and the marker on stderr proves that the run ended at "s64"
                // and not before.
                host.write_dump(fmt::format("s{}", i), bytes("x"), true);
                host.write_dump(fmt::format("s{}", i), bytes("y"), true);
            }
            std::fputs("64 ok\n", stderr);
            host.write_dump("s64", bytes("x"), true);
        },
        testing::ExitedWithCode(3), "^64 ok\nharness: too many append streams\n$");
}

TEST(HarnessDumpDeathTest, StepFolderFailures) {
    kit::TempDir dir;
    kit::write_file(dir / "blocked", "a file where the dump folder should be");
    EXPECT_EXIT(
        {
            HarnessHost host = kit::script_host("key 1\n", dir / "blocked");
            host.write_step(engine::StepRecord{});
        },
        testing::ExitedWithCode(3), "^harness: step 0: .*blocked.*\n$");

    // Without dumping the failure is reported and the run goes on with the next step.
    HarnessHost host = kit::script_host("key 1\n", dir / "blocked");
    host.set_dumping(false);
    testing::internal::CaptureStderr();
    host.write_step(engine::StepRecord{});
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::StartsWith("harness: step 0: "));
    // The step number moves on although nothing was written, so a failed step leaves a gap and
    // later folders keep their numbers.
    EXPECT_EQ(host.step_number(), 1u);
}

// A write that fails part-way leaves neither its ".tmp" sibling nor a changed file behind.
TEST(HarnessDump, FailedRootDumpWriteRemovesTheTemporaryFile) {
    kit::TempDir dir;
    kit::write_file(dir / "ROOT.BIN", "keep");
    // The link stands where the temporary file goes, so opening it succeeds and only the writing
    // fails. That reaches the clean-up after a partial write and not the one after a failed open.
    fs::create_symlink("/dev/full", dir / "ROOT.BIN.tmp");  // every write to it runs out of space
    HarnessHost host = kit::script_host("key 1\n", dir.path());
    host.set_dumping(false);
    testing::internal::CaptureStderr();
    write_root(host, {{"ROOT.BIN", bytes("lost")}});
    EXPECT_THAT(testing::internal::GetCapturedStderr(), testing::StartsWith("harness: "));
    // symlink_status asks about the link itself; a plain exists would follow it to /dev/full.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "ROOT.BIN.tmp")));
    EXPECT_EQ(kit::read_file(dir / "ROOT.BIN"), "keep");
}

TEST(HarnessDumpDeathTest, EndOfScriptWritesRootDumpsAndChecksCheckpoints) {
    kit::TempDir dir;
    // Neither checkpoint is ever taken, so reaching the end of the script reports both and names
    // the first. Unused checkpoints turn a dumping run into a failure with exit code 3, but the
    // root file written earlier stays on disk.
    EXPECT_EXIT(
        {
            HarnessHost host = kit::script_host("at boot 5\nat title 9\nkey 1\n", dir.path());
            engine::VirtualClock clock;
            write_root(host, {{"ROOT.BIN", bytes("r")}});
            for (;;) host.poll_event(clock);
        },
        testing::ExitedWithCode(3),
        "^harness: 2 clock checkpoints unconsumed at the end of the script \\(next: boot 5\\)\n$");
    EXPECT_EQ(kit::read_file(dir / "ROOT.BIN"), "r");

    HarnessHost host = kit::script_host("at boot 5\nkey 1\n", dir.path());
    host.set_dumping(false);
    testing::internal::CaptureStderr();
    EXPECT_EQ(host.read_key(), 1);
    // After its last key a script without dumping answers 27, the Escape code, and the leftover
    // checkpoint is reported on stderr without ending the process.
    EXPECT_EQ(host.read_key(), 27);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "harness: 1 clock checkpoints unconsumed at the end of the script (next: boot 5)\n");
    EXPECT_TRUE(host.stopped());
    // A stopped run lets every checkpoint pass.
    EXPECT_EQ(host.take_checkpoint("boot"), std::nullopt);
    // The result has two layers: the outer one is present because the call did not fail, and the
    // inner one is empty because there is no tick to use. Both have to be checked.
    auto boot = host.clock_checkpoint("boot");
    ASSERT_TRUE(boot.has_value());
    EXPECT_EQ(*boot, std::nullopt);
}

TEST(HarnessGuardDeathTest, InstructionsOutOfPlaceEndTheRun) {
    kit::TempDir dir;
    // The events are handed over directly instead of as script text, so it is the host's own check
    // that meets them.
    const std::vector<engine::script::ScriptEvent> patch = {engine::script::Patch{1, 2}};
    EXPECT_EXIT(
        {
            HarnessHost host(patch, {}, dir.path());
            engine::VirtualClock clock;
            host.poll_event(clock);
            host.poll_event(clock);
        },
        testing::ExitedWithCode(3), "^harness: metadata must precede input lines\n$");
    // Here the At event stands behind an input line and is met through read_key instead of
    // poll_event, which has a message of its own.
    const std::vector<engine::script::ScriptEvent> at = {
        engine::script::Ticks{1}, engine::script::At{*engine::script::Checkpoint::from("boot"), 3}};
    EXPECT_EXIT(
        {
            HarnessHost host(at, {}, dir.path());
            host.read_key();
        },
        testing::ExitedWithCode(3), "^harness: metadata requires polling input\n$");
}

// The single ticks line is long enough that no boundary comes within the limit of 5000, so poll
// 5001 ends the run. The message names the line being played, to show where the script got stuck.
TEST(HarnessGuardDeathTest, RunawayPollingEndsADumpingRun) {
    kit::TempDir dir;
    EXPECT_EXIT(
        {
            HarnessHost host = kit::script_host("ticks 5002\n", dir.path());
            host.set_poll_limit(5000);
            engine::VirtualClock clock;
            for (;;) host.poll_event(clock);
        },
        testing::ExitedWithCode(3),
        "^harness: runaway: 5001 polls without a step boundary \\(line "
        "Some\\(Ticks\\(5002\\)\\)\\)\n$");
}

TEST(HarnessJson, QuotesText) {
    const std::pair<std::string, std::string> cases[] = {
        {"", R"("")"},
        {"plain ~text~", R"("plain ~text~")"},
        {"\t\"\\\x1B\xC3\xA9", R"("\t\"\\\u001b\u00e9")"},
        {"\n\r\x08\x0C\x7F", R"("\n\r\u0008\u000c\u007f")"},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", R"("\u20ac\ud83d\ude00")"},
        {"\xFF"
         "a\xC3",
         R"("\ufffda\ufffd")"},  // bytes that are no UTF-8 stand for U+FFFD
        // The edges of what UTF-8 may hold: surrogates, overlong forms and past U+10FFFF are
        // no code points (each byte stands for U+FFFD); their neighbours are.
        {"\xED\x9F\xBF", R"("\ud7ff")"},
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
        {"\xED\xBF\xBF", R"("\ufffd\ufffd\ufffd")"},
        {"\xEE\x80\x80", R"("\ue000")"},
        {"\xC1\xBF", R"("\ufffd\ufffd")"},
        {"\xC2\x80", R"("\u0080")"},
        {"\xF4\x8F\xBF\xBF", R"("\udbff\udfff")"},
        {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(engine::harness::json_quote(text), want) << want;
    }
}

}  // namespace
