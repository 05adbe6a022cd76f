/*
 * Checks how the text of a lockstep script becomes steps, and how the files beside it are held
 * against those steps. The first tests pass text straight to parse_keys and its helpers. The
 * fixture tests write keys, seeds, pokes and clock transport into a temporary directory and hand
 * their paths to parse_script, which makes the state file only once everything agrees. Faults are
 * compared by their whole text almost everywhere, so rewording a message in the parser breaks
 * these tables.
 */
#include "app/lockstep/script.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/kit/tempdir.h"

namespace {

namespace ls = app::lockstep;
namespace fs = std::filesystem;
using ls::KeyCode;

// Folds both outcomes into one string, so a table row needs a single comparison. A script that is
// wrongly accepted shows up as "<accepted>", which equals none of the expected messages.
std::string keys_fault(const std::string& text) {
    const auto r = ls::parse_keys(text);
    return r ? std::string("<accepted>") : r.error();
}

// Each line is a bare wait of 0, which still counts as a step. The clock therefore stays at 0, and
// only the limit on steps can be reached, not the one on ticks.
std::string many_waits(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "0\n";
    return text;
}

TEST(LockstepScript, LinesGiveSteps) {
    struct Case {
        const char* text;
        std::string key;
        // Pairs of scan code and character. A plain key gives its make code and then make + 128
        // with character 0, so A is 30 and 158. Inside braces a trailing + keeps only the first
        // pair and a trailing - only the second.
        std::vector<KeyCode> codes;
        // The sum of the waits so far less one, held at 0: a wait of 10 is due at 9, while waits
        // of 1 and 0 are both due at 0.
        std::uint32_t due;
    };
    // Clicks, pokes and bare waits carry no codes; the trimmed text after the wait stays as the
    // key. The rows also fix that comments, CRLF endings, tabs and wide Unicode blanks such as
    // U+3000 drop out, and that s1C is read as hex.
    const Case cases[] = {
        {"10 A # comment", "A", {{30, 65}, {158, 0}}, 9},
        {"10 A", "A", {{30, 65}, {158, 0}}, 9},
        {"10 {A}", "{A}", {{30, 65}, {158, 0}}, 9},
        {"1 a", "a", {{30, 97}, {158, 0}}, 0},
        {"5", "", {}, 4},
        {"0 SPACE", " ", {{57, 32}, {185, 0}}, 0},
        {"0 {Enter+}", "{Enter+}", {{28, 13}}, 0},
        {"0 {Enter-}", "{Enter-}", {{156, 0}}, 0},
        {"0 Enter", "Enter", {{28, 13}, {156, 0}}, 0},
        {"0 {++}", "{++}", {{13, 43}}, 0},
        {"0 {F1+}", "{F1+}", {{59, 0}}, 0},
        {"0 {F10}", "{F10}", {{68, 0}, {196, 0}}, 0},
        {"0 s7f", "s7f", {{127, 255 - 255}, {255, 0}}, 0},
        {"0 s1C", "s1C", {{0x1C, 0}, {0x9C, 0}}, 0},
        {"0 ~", "~", {{41, 126}, {169, 0}}, 0},
        {"  3\t!m 319 199 R  \r\n", "!m 319 199 R", {}, 2},
        {"0 !w +1aF 0a", "!w +1aF 0a", {}, 0},
        {"7\u3000PgDn\u2003", "PgDn", {{81, 0}, {209, 0}}, 6},
    };
    for (const Case& c : cases) {
        const auto steps = ls::parse_keys(c.text);
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a good result.
        ASSERT_TRUE(steps) << c.text << ": " << steps.error();
        ASSERT_EQ(steps->size(), 1u) << c.text;
        EXPECT_EQ((*steps)[0], (ls::ScriptStep{c.key, c.codes, c.due})) << c.text;
    }
    // R gives 16 and L gives 4 as the first value. Column 319 and row 199 are the last ones
    // accepted, as LineFaults refuses 320 and 200; a leading + on a number is allowed.
    EXPECT_EQ(ls::parse_click("!m 319 199 R"), (ls::Click{16, 0, 319, 199}));
    EXPECT_EQ(ls::parse_click("!m +0 0 L"), (ls::Click{4, 0, 0, 0}));
}

TEST(LockstepScript, DueTicksAndLineNumbers) {
    const auto steps = ls::parse_keys("0 A\n\n# note\n1\n3 B");
    ASSERT_TRUE(steps);
    ASSERT_EQ(steps->size(), 3u);
    EXPECT_EQ((*steps)[0].due, 0u);
    EXPECT_EQ((*steps)[1].due, 0u);
    EXPECT_EQ((*steps)[2].due, 3u);
    EXPECT_EQ(keys_fault("0 A\n\n# x\n0 |"), "line 4: unknown key \"|\"");
}

TEST(LockstepScript, LineFaults) {
    struct Case {
        std::string text;
        const char* message;
    };
    // Many rows sit one past a limit: s80 is the first code with the release bit set, 4294967296
    // is 2^32, and 2 + 1023 characters make 1025 bytes. The pair 200000 and 1 shows that the tick
    // limit applies to the sum of the waits, not to each one. Some messages carry a line number
    // and others don't, and that difference is part of what is compared.
    const Case cases[] = {
        {"0 {+}", "line 1: unknown key \"{+}\""},
        {"0 \\", "line 1: unknown key \"\\\\\""},
        {"0 !m", "line 1: unknown key \"!m\""},
        {"0 s80", "line 1: raw make scancode must be below 80h"},
        {"0 {sff-}", "line 1: raw make scancode must be below 80h"},
        {"0 !m 320 0 L", "line 1: invalid click line (`!m <col> <row> L|R`)"},
        {"0 !m 0 200 L", "line 1: invalid click line (`!m <col> <row> L|R`)"},
        {"0 !m 1 1 M", "line 1: invalid click line (`!m <col> <row> L|R`)"},
        {"0 !m 1 1 L x", "line 1: invalid click line (`!m <col> <row> L|R`)"},
        {"0 !w 10", "invalid poke line"},
        {"0 !w 1g 00", "invalid poke line"},
        {"0 !w 100000000 00", "invalid poke line"},
        {"0 !w 10 0", "invalid hex bytes"},
        {"x A", "line 1: invalid WAIT"},
        {"\n-1 A", "line 2: invalid WAIT"},
        {"4294967296 A", "invalid WAIT"},
        {"200001", "replay exceeds 200000 ticks"},
        {"200000\n1", "replay exceeds 200000 ticks"},
        {"# only\n\n", "empty lockstep script"},
        {"0 " + std::string(1023, 'A'), "line 1 exceeds 1 KiB"},
        {many_waits(65537), "too many steps"},
    };
    // The text is cut to 40 characters because the longest row, 65537 waits, would print 131074
    // bytes on failure.
    for (const Case& c : cases) EXPECT_EQ(keys_fault(c.text), c.message) << c.text.substr(0, 40);
    // The last accepted count, one below the refused row above.
    EXPECT_EQ(ls::parse_keys(many_waits(65536))->size(), 65536u);
    // The length is measured after trimming: "0 " and 1022 letters make exactly 1024 bytes, so the
    // line passes the size check and fails only on its key, although the raw line has 1030 bytes.
    EXPECT_EQ(keys_fault("   0 " + std::string(1022, 'A') + "   "),
              "line 1: unknown key \"" + std::string(1022, 'A') + "\"");
}

TEST(LockstepScript, KeyTableRows) {
    const auto& rows = ls::key_table();
    // One space, 92 other printable characters, 12 named keys and 10 function keys make 115.
    ASSERT_EQ(rows.size(), 115u);
    std::vector<std::string> names{" "};
    // The 94 characters from 33 to 126 lose the backslash and the bar, which have no row;
    // parse_keys reports both as unknown keys.
    for (int c = 33; c <= 126; ++c)
        if (c != '\\' && c != '|') names.emplace_back(1, static_cast<char>(c));
    for (const char* n : {"Enter", "Escape", "Backspace", "Tab", "Up", "Down", "Left", "Right",
                          "Home", "PgUp", "End", "PgDn"})
        names.emplace_back(n);
    for (int i = 1; i <= 10; ++i) names.push_back("F" + std::to_string(i));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].name, names[i]) << i;
        // Rows 0 to 92 are the single characters, whose ascii value must be the character itself.
        // Later names such as Enter are words, so their first letter says nothing about the value.
        if (i < 93) {
            EXPECT_EQ(rows[i].ascii, static_cast<unsigned char>(names[i][0])) << i;
        }
    }
    const auto make = [&](std::string_view name) {
        for (const auto& r : rows)
            if (r.name == name) return int(r.make);
        // A missing name gives -1, which matches no expected code, so the comparison fails with a
        // clear value.
        return -1;
    };
    // Characters on the same physical key share a make code, as : and ; do with 39; the table
    // holds no separate shift state for them here.
    EXPECT_EQ(make("!"), 2);
    EXPECT_EQ(make("A"), 30);
    EXPECT_EQ(make(":"), 39);
    EXPECT_EQ(make(";"), 39);
    EXPECT_EQ(make("{"), 26);
    EXPECT_EQ(make("`"), 41);
    EXPECT_EQ(make("/"), 53);
    EXPECT_EQ(make("M"), 50);
    EXPECT_EQ(make("Escape"), 1);
    EXPECT_EQ(make("F10"), 68);
}

// The byte count covers the part of the sequence that was still well formed: E2 82 before x counts
// 2, but ED A0 counts 1, since A0 may not follow ED. Text that stops inside a character is
// "incomplete" instead of "invalid". In these literals the x after an escape ends it; a letter
// from a to f there would be taken into the escape.
TEST(LockstepScript, Utf8Faults) {
    EXPECT_EQ(ls::utf8_fault("ok \xC3\xA9"), std::nullopt);
    EXPECT_EQ(ls::utf8_fault("ab\xFF"), "invalid utf-8 sequence of 1 bytes from index 2");
    EXPECT_EQ(ls::utf8_fault("a\xE2\x82x"), "invalid utf-8 sequence of 2 bytes from index 1");
    EXPECT_EQ(ls::utf8_fault("a\xED\xA0\x80"), "invalid utf-8 sequence of 1 bytes from index 1");
    EXPECT_EQ(ls::utf8_fault("\xF0\x9F\x98"), "incomplete utf-8 byte sequence from index 0");
    EXPECT_EQ(ls::utf8_fault("\xF0\x9F\x98x"), "invalid utf-8 sequence of 3 bytes from index 0");
}

class LockstepInputs : public ::testing::Test {
protected:
    // Must stay the first member, because the paths below are built from it during construction.
    kit::TempDir dir;
    fs::path keys = dir / "k.txt";
    fs::path seeds = dir / "seeds.json";
    fs::path pokes = dir / "pokes.json";
    fs::path transport = dir / "t.json";
    // Two directories deep, and neither exists at first, so an accepted parse has to create them
    // and a refused one can be seen to leave them out.
    fs::path state = dir / "out" / "deep" / "state.jsonl";

    // Files left by an earlier case may still be on disk; an optional file takes part only when
    // its flag passes the path on.
    std::string run(bool with_pokes, bool with_transport) {
        const auto r =
            ls::parse_script(keys, seeds, with_pokes ? std::optional(pokes) : std::nullopt, state,
                             with_transport ? std::optional(transport) : std::nullopt);
        return r ? std::string("<accepted>") : r.error();
    }
};

TEST_F(LockstepInputs, MakesTheRunState) {
    // Step 1 is the poke, so the pokes file below needs one entry for step 1 whose text is "0a"
    // and whose single value is 10.
    kit::write_file(keys, "0 A\n2 !w 6d0b 0a\n1\n");
    // A seed may be written as a list or as an object with named fields; both forms are mixed here
    // on purpose.
    kit::write_file(seeds,
                    R"({"seeds": [[0, "STARTUP", 1], {"step": 2, "prog": "T", "seed": 9}]})");
    kit::write_file(pokes, R"({"pokes": [[1, "0a", [["t.sound", 10]]]]})");
    kit::write_file(
        transport,
        R"({"seeds": [["STARTUP", 5, 0]], "checkpoints": [["load_map", 3], ["main_loop", 3]],
                        "cgReads": [], "stop": [2, "death"], "s": {"reads": [[1, 2]], "events": []}})");
    const auto r = ls::parse_script(keys, seeds, pokes, state, transport);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->steps.size(), 3u);
    EXPECT_EQ(r->seeds.size(), 2u);
    EXPECT_EQ(r->pokes.size(), 1u);
    EXPECT_EQ(r->seed_times.size(), 1u);
    // The stop names step 2, the last of the three; CrossChecks shows that a stop at the step
    // count itself is refused.
    EXPECT_EQ(r->horizon, (ls::Stop{2, "death"}));
    EXPECT_EQ(r->s_reads.size(), 1u);
    EXPECT_EQ(r->base_party.size(), 3974u);
    // Compares addresses, so the run must point at the one shared schema and not at an equal copy.
    EXPECT_EQ(r->schema, &app::schema::reviewed_schema());
    // The reading ends by making the state file anew at its path (no side file).
    EXPECT_FALSE(fs::exists(state.string() + ".tmp"));
    EXPECT_TRUE(fs::exists(state));
    EXPECT_EQ(kit::read_file(state), "");

    // The run's table: schema leaves first, then the fixed blocks, then the ground table's rest.
    const auto find = [&](std::string_view name) -> const app::schema::SymbolEntry* {
        for (const auto& e : r->symbols)
            if (e.name == name) return &e;
        return nullptr;
    };
    ASSERT_NE(find("s.ships[17].dsty"), nullptr);
    EXPECT_EQ(find("s.ships[17].dsty")->address, 15024u + 170 + 8);
    ASSERT_NE(find("t.monsters[31].raw"), nullptr);
    // Records lie 46 bytes apart, so record 31 starts at 25634 + 1426 = 27060.
    EXPECT_EQ(find("t.monsters[31].raw")->address, 25634u + 46 * 31);
    ASSERT_NE(find("cg.pool[14]"), nullptr);
    EXPECT_TRUE(find("cg.pool[14]")->is_bytes);
    EXPECT_EQ(r->symbols.front().name.substr(0, 6), "party.");
    std::set<std::string> names;
    // insert reports false for a name already seen. A name held by two parts of the table would
    // leave the second entry out of reach for a search that stops at the first match.
    for (const auto& e : r->symbols) EXPECT_TRUE(names.insert(e.name).second) << e.name;
}

TEST_F(LockstepInputs, CrossChecks) {
    struct Case {
        const char* keys;
        const char* seeds;
        const char* pokes;      // null: no pokes file
        const char* transport;  // null: no transport file
        // Null where the text comes from the JSON reader; then only the path in front of it is
        // checked.
        const char* message;
    };
    const char* one = R"({"seeds": [[0, "STARTUP", 1]]})";
    // Each row breaks one rule against otherwise valid input. The byte ab is 171, and a poke entry
    // must match both in text, where "AB" already differs, and in its values. Seed steps may not
    // go backwards or reach the step count, and the transport may not list more seeds than the
    // seeds file. Checkpoint and cgReads ticks may not decrease.
    const Case cases[] = {
        {"0 A", R"({"seeds": [[0, "CG", 1]]})", nullptr, nullptr,
         "align: replay must begin with STARTUP srand"},
        {"0 A", R"({"seeds": []})", nullptr, nullptr,
         "align: replay must begin with STARTUP srand"},
        {"0 A\n0 B\n0 C\n0 D\n0 E\n0 F",
         R"({"seeds": [[0, "STARTUP", 1], [5, "T", 1], [4, "T", 1]]})", nullptr, nullptr,
         "invalid seed order/program/step"},
        {"0 A", R"({"seeds": [[0, "STARTUP", 1], [0, "X", 1]]})", nullptr, nullptr,
         "invalid seed order/program/step"},
        {"0 A", R"({"seeds": [[1, "STARTUP", 1]]})", nullptr, nullptr,
         "invalid seed order/program/step"},
        {"0 A\n0 !w 10 ab", one, nullptr, nullptr,
         "step 1: exactly one symbolic poke sidecar required"},
        {"0 A\n0 !w 10 ab", one, R"({"pokes": [[1, "AB", [["t.x", 171]]]]})", nullptr,
         "step 1: poke bytes disagree with keys"},
        {"0 A\n0 !w 10 ab", one, R"({"pokes": [[1, "ab", [["t.x", 170]]]]})", nullptr,
         "step 1: poke bytes disagree with keys"},
        {"0 A\n0 !w 10 ab", one, R"({"pokes": [[1, "ab", []]]})", nullptr,
         "step 1: poke bytes disagree with keys"},
        {"0 A\n0 !w 10 ab", one,
         R"({"pokes": [[1, "ab", [["t.x", 171]]], [1, "ab", [["t.x", 171]]]]})", nullptr,
         "step 1: exactly one symbolic poke sidecar required"},
        {"0 A", one, R"({"pokes": [[0, "ab", [["t.x", 171]]]]})", nullptr,
         "step 0: unexpected poke sidecar"},
        {"0 A", one, R"({"pokes": [[3, "ab", [["t.x", 171]]]]})", nullptr,
         "poke step outside script"},
        {"0 A", one, R"({"pokes": {}})", nullptr, "invalid type: map, expected a sequence"},
        {"0 A", R"({"seeds": [[0, "STARTUP", 1]]} x)", nullptr, nullptr, nullptr},
        {"0 A", one, nullptr,
         R"({"seeds": [["STARTUP", 1, 0], ["T", 1, 0]], "checkpoints": [], "cgReads": []})",
         "align: transport/seed order differs"},
        {"0 A", one, nullptr, R"({"seeds": [["CG", 1, 0]], "checkpoints": [], "cgReads": []})",
         "align: transport/seed order differs"},
        {"0 A", one, nullptr,
         R"({"seeds": [["STARTUP", 200001, 0]], "checkpoints": [], "cgReads": []})",
         "invalid clock transport"},
        {"0 A", one, nullptr, R"({"seeds": [], "checkpoints": [["lunch", 1]], "cgReads": []})",
         "invalid clock transport"},
        {"0 A", one, nullptr,
         R"({"seeds": [], "checkpoints": [["main_loop", 2], ["load_map", 1]], "cgReads": []})",
         "invalid clock transport"},
        {"0 A", one, nullptr, R"({"seeds": [], "checkpoints": [], "cgReads": [[3], [2]]})",
         "invalid clock transport"},
        {"0 A", one, nullptr,
         R"({"seeds": [], "checkpoints": [], "cgReads": [], "stop": [1, "S"]})",
         "invalid clock transport"},
        {"0 A", one, nullptr,
         R"({"seeds": [], "checkpoints": [], "cgReads": [], "stop": [0, "quit"]})",
         "invalid clock transport"},
        {"0 A", one, nullptr, R"({"seeds": [], "checkpoints": []})", "missing field `cgReads`"},
    };
    for (const Case& c : cases) {
        kit::write_file(keys, c.keys);
        kit::write_file(seeds, c.seeds);
        if (c.pokes) kit::write_file(pokes, c.pokes);
        if (c.transport) kit::write_file(transport, c.transport);
        const std::string got = run(c.pokes != nullptr, c.transport != nullptr);
        if (c.message) {
            EXPECT_EQ(got, c.message) << c.keys << " / " << c.seeds;
        } else {
            EXPECT_TRUE(got.starts_with(seeds.string() + ": ")) << got;
        }
        // The fixture lives through the whole loop, so a directory made by one refused case would
        // also fail the cases after it.
        EXPECT_FALSE(fs::exists(state.parent_path())) << "a refused parse makes nothing";
    }
    // Fewer transport seeds than seeds pass when they match the first ones.
    kit::write_file(keys, "0 A\n0 B");
    kit::write_file(seeds, R"({"seeds": [[0, "STARTUP", 1], [1, "T", 2]]})");
    kit::write_file(
        transport,
        R"({"seeds": [["STARTUP", 4, 0]], "checkpoints": [["tileset_loaded", 0]], "cgReads": [], "stop": [1, "restore"]})");
    EXPECT_EQ(run(false, true), "<accepted>");
}

TEST_F(LockstepInputs, InputSizeAndEncoding) {
    kit::write_file(seeds, R"({"seeds": [[0, "STARTUP", 1]]})");
    std::string text = "0 A\n";
    // Pads with blank lines, which add no steps, up to exactly the limit. The next run differs by
    // one byte, so only the size can decide its result.
    text += std::string(ls::kMaxInputBytes - text.size(), '\n');
    kit::write_file(keys, text);
    EXPECT_EQ(run(false, false), "<accepted>");
    kit::write_file(keys, text + "\n");
    EXPECT_EQ(run(false, false), "lockstep input exceeds 1 MiB");
    kit::write_file(keys, "0 A\n0 \xC3");
    // The index counts from the start of the file, not of the line: "0 A\n0 " takes bytes 0 to 5.
    EXPECT_EQ(run(false, false), "incomplete utf-8 byte sequence from index 6");
    EXPECT_EQ(ls::read_input(dir / "none").error(),
              (dir / "none").string() + ": No such file or directory");
    // Key scripts and seeds files: a named pipe is refused at once instead of blocking.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(ls::read_input(dir / "fifo").error(),
              (dir / "fifo").string() + ": not a regular file");
    // The keys file is made readable again, so the fault can only come from the seeds path.
    kit::write_file(keys, "0 A\n");
    EXPECT_EQ(ls::parse_script(keys, dir / "fifo", std::nullopt, state, std::nullopt).error(),
              (dir / "fifo").string() + ": not a regular file");
}

TEST_F(LockstepInputs, RefusedParseLeavesEarlierStateUntouched) {
    fs::create_directories(state.parent_path());
    kit::write_file(state, "earlier run\n");
    kit::write_file(keys, "0 A");
    // A first seed for CG is refused only after both files have been read, so this covers a late
    // refusal too.
    kit::write_file(seeds, R"({"seeds": [[0, "CG", 1]]})");
    EXPECT_EQ(run(false, false), "align: replay must begin with STARTUP srand");
    EXPECT_EQ(kit::read_file(state), "earlier run\n");
    EXPECT_FALSE(fs::exists(state.string() + ".tmp"));
    // An accepted reading makes it anew, empty, for the run's records.
    kit::write_file(seeds, R"({"seeds": [[0, "STARTUP", 1]]})");
    EXPECT_EQ(run(false, false), "<accepted>");
    EXPECT_EQ(kit::read_file(state), "");
}

}  // namespace
