/*
 * Follows a manual test sheet from text to record: marker lines are parsed into a TestSheet, the
 * sheet is laid out as page entries, and a verdict on it becomes a row in markdown tables on disk.
 * The parsing and layout tests work on inline text, while most folder tests build a tree in their
 * own kit::TempDir and pass its path as the root, so they share no files. The last test instead
 * reads the source tree that find_source_root() picks without arguments, and compares it with the
 * list atom_sheets() keeps.
 */
#include "app/ovrel/test_sheets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/ovrel/paths.h"
#include "tests/kit/tempdir.h"

namespace ovrel_test_sheets_test {

namespace {

namespace fs = std::filesystem;
using app::ovrel::parse_test_sheet;
using app::ovrel::TestSheet;
using app::ovrel::Verdict;
namespace entry = app::ovrel::entry;
using Lines = std::vector<std::string>;

// A sheet's fields on one line: id, title, open at, setup keys, steps, checks, scenario.
std::string fields(const TestSheet& s) {
    // The separator depends on the text gathered so far, so an empty first item would leave no
    // trace: "" and "a" join to "a".
    const auto list = [](const std::vector<std::string>& items) {
        std::string out;
        for (const std::string& item : items) out += (out.empty() ? "" : ";") + item;
        return out;
    };
    // An unset scenario prints as "(none)", which keeps it apart from one that is set but empty.
    return s.id + "|" + s.title + "|" + s.open_at + "|" + s.setup_keys + "|" + list(s.steps) + "|" +
           list(s.checks) + "|" + s.scenario.value_or("(none)");
}

// The parser's table, one case a row: the sheet text and the fields it must give.
TEST(ParseTestSheet, FollowsTheMarkerTable) {
    struct Case {
        const char* text;
        const char* want;
    };
    // In the row with two SCENARIO lines the second value replaces the first, and the line also
    // ends the ACTIONS list, so " 2. b" is dropped and only "a" remains as a step.
    const Case cases[] = {
        {"# T7 Walk the corridor  \r\nOPEN AT:  the bay \r\nSETUP KEYS: F1 F2\n",
         "T7|Walk the corridor|the bay|F1 F2|||(none)"},
        // A heading without a space is all id; a later heading replaces both.
        {"# first words\n# T8\n", "T8||||||(none)"},
        // Unindented steps are ignored, "1)" has no ". ", a second ". " is kept.
        {"ACTIONS:\n1. flat\n 2) paren\n  3. go. then. stop\n\t4. tab first\n",
         "||||go. then. stop||(none)"},
        {"EVALUATE:\n - seen\n- flat\n   -not a check\n  - twice - dashes\n",
         "|||||seen;twice - dashes|(none)"},
        // A heading does not end a list; OPEN AT does; anything else inside goes on.
        {"ACTIONS:\n 1. a\n# X y\n note\n 2. b\nOPEN AT: o\n 3. c\n", "X|y|o||a;b||(none)"},
        // The other marker switches lists; markers are exact and upper-case.
        {"ACTIONS:\n 1. a\nEVALUATE:\n 2. not a step\n - c\nactions:\n - d\nACTIONS: x\n - e\n",
         "||||a|c;d;e|(none)"},
        {"SCENARIO:   \n", "||||||(none)"},
        {"SCENARIO: bay.toml\nACTIONS:\n 1. a\nSCENARIO: dock.toml\n 2. b\n", "||||a||dock.toml"},
        {"", "||||||(none)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fields(parse_test_sheet(c.text, "a.md")), c.want) << c.text;
    // fields() leaves the file name out, so it is checked here: the second argument is kept as
    // given, space included.
    EXPECT_EQ(parse_test_sheet("# x\n", "dir x.md").file_name, "dir x.md");
}

TEST(TestTabLines, ShowsTheSheetInItsOrder) {
    const TestSheet s = parse_test_sheet(
        "# T1\nOPEN AT:\nSCENARIO: bay.toml\nACTIONS:\n 1. walk\n 2. look\nEVALUATE:\n - door\n",
        "t1.md");
    using app::ovrel::PageEntry;
    // Index 0 of 3 is shown as "1 of 3". "Open at" keeps its row though its value is empty, while
    // the empty setup keys get none. The note typed so far, "dim", ends in an underscore.
    const std::vector<PageEntry> want = {
        entry::Heading{"T1   (1 of 3)"},
        entry::Blank{},
        entry::Pair{"Open at", ""},
        entry::Pair{"Scenario", "bay.toml"},
        entry::Blank{},
        entry::Heading{"Do"},
        entry::Pair{"1.", "walk"},
        entry::Pair{"2.", "look"},
        entry::Blank{},
        entry::Heading{"See"},
        entry::Pair{"[ ]", "door"},
        entry::Blank{},
        entry::Heading{"Note for FAIL (type it, then click FAIL)"},
        entry::Text{"dim_"},
    };
    EXPECT_EQ(app::ovrel::test_tab_lines(s, 0, 3, "dim"), want);
    TestSheet keys = s;
    keys.setup_keys = "F3";
    keys.scenario.reset();
    const auto with_keys = app::ovrel::test_tab_lines(keys, 1, 3, "");
    // Entry 3 held the scenario in the first layout; with the scenario reset and keys set, the
    // setup row stands there, right after "Open at".
    EXPECT_EQ(with_keys[3], PageEntry(entry::Pair{"Setup", "F3"}));
    EXPECT_EQ(with_keys.back(), PageEntry(entry::Text{"_"}));
    // Without a sheet the count picks the message: 0 means no sheets were found, while index 4 of
    // 2 is merely out of range.
    EXPECT_EQ(app::ovrel::test_tab_lines(std::nullopt, 0, 0, ""),
              std::vector<PageEntry>{
                  entry::Text{"No test sheets found (data/tests/atoms or tests/atoms)."}});
    EXPECT_EQ(app::ovrel::test_tab_lines(std::nullopt, 4, 2, ""),
              std::vector<PageEntry>{entry::Text{"No such sheet."}});
}

TEST(LoadTestSheets, ReadsTheFirstFolderItsMarkdownFilesInOrder) {
    kit::TempDir dir;
    // A root with neither atoms folder gives an empty list.
    EXPECT_TRUE(app::ovrel::load_test_sheets(dir.path()).empty());
    fs::create_directories(dir / "tests/atoms");
    kit::write_file(dir / "tests/atoms/z.md", "# Z\n");
    EXPECT_EQ(app::ovrel::load_test_sheets(dir.path()).size(), 1u);
    // data/tests/atoms wins even when it holds no sheet file.
    fs::create_directories(dir / "data/tests/atoms/sub.md");
    // sub.md is a directory, so its extension does not make it a sheet, and z.md from tests/atoms
    // is not merged in.
    EXPECT_TRUE(app::ovrel::load_test_sheets(dir.path()).empty());
    const fs::path atoms = dir / "data/tests/atoms";
    // Written b before a, so that the expected order comes from the names and not from the order
    // of creation.
    kit::write_file(atoms / "b.md", "# B two\n");
    kit::write_file(atoms / "a.md", "# A one\n");
    // std::filesystem treats a name that is only a leading dot and letters as having no extension,
    // so ".md" is no sheet.
    kit::write_file(atoms / ".md", "# hidden\n");
    kit::write_file(atoms / "c.MD", "# upper\n");
    kit::write_file(atoms / "d.md.txt", "# other\n");
    // The byte 0xFF occurs in no valid UTF-8. Such a byte in the text drops this sheet, as 0xFE in
    // the file name drops the next, and the other sheets still load.
    kit::write_file(atoms / "e.md", "# E \xff\n");
    kit::write_file(atoms / "\xfe.md", "# bad name\n");
    Lines got;
    for (const TestSheet& s : app::ovrel::load_test_sheets(dir.path()))
        got.push_back(s.file_name + ":" + s.id);
    EXPECT_EQ(got, (Lines{"a.md:A", "b.md:B"}));
}

// A missing file reads as "(none)", so a test can tell it from an empty one.
std::string read(const fs::path& p) {
    return fs::exists(p) ? kit::read_file(p) : "(none)";
}

TEST(RecordTestVerdict, AppendsRowsUnderTheirHeadsOnce) {
    kit::TempDir dir;
    // The id "T|1" and the title "Bay | door" carry the character that separates table cells. The
    // rows write it as "/", while the returned message keeps the id as it is.
    TestSheet s = parse_test_sheet("# T|1 Bay | door\nSCENARIO:\n", "t1.md");
    auto r = app::ovrel::record_test_verdict(dir.path(), s, Verdict::Pass, "  ok  then ",
                                             "dc04ab2827cc", 59);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "Recorded PASS for T|1 in data/tests/ATOMS.md");
    EXPECT_EQ(read(dir / "data/tests/FAILED.md"), "(none)") << "a PASS makes no FAILED.md";

    s.scenario = "bay.toml";
    // An empty note leaves its cell blank in ATOMS.md but becomes "(no note)" in FAILED.md.
    r = app::ovrel::record_test_verdict(dir.path(), s, Verdict::Fail, "", "b", 951'782'400);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, "Recorded FAIL for T|1 in data/tests/ATOMS.md and FAILED.md");
    r = app::ovrel::record_test_verdict(dir.path(), s, Verdict::Fail, "door a|b\nstuck", "b",
                                        1'767'225'599);
    ASSERT_TRUE(r) << r.error();
    // Three calls give one head and three rows in call order. Runs of white space in a note, the
    // line break included, shrink to one space, which keeps each verdict on one table row.
    EXPECT_EQ(read(dir / "data/tests/ATOMS.md"),
              "# Test verdicts from the game's Test tab\n\n"
              "| sheet | verdict | when | build | scenario | note |\n"
              "|---|---|---|---|---|---|\n"
              "| T/1 | PASS | 1970-01-01 00:00 | dc04ab2827cc | - | ok then |\n"
              "| T/1 | FAIL | 2000-02-29 00:00 | b | bay.toml |  |\n"
              "| T/1 | FAIL | 2025-12-31 23:59 | b | bay.toml | door a/b stuck |\n");
    EXPECT_EQ(read(dir / "data/tests/FAILED.md"),
              "# Findings from the game's Test tab\n\n"
              "| when | sheet | finding | scenario | build |\n"
              "|---|---|---|---|---|\n"
              "| 2000-02-29 00:00 | T/1 Bay / door | (no note) | bay.toml | b |\n"
              "| 2025-12-31 23:59 | T/1 Bay / door | door a/b stuck | bay.toml | b |\n");
}

TEST(RecordTestVerdict, FailsWhereTheFolderCannotBeMade) {
    kit::TempDir dir;
    // A plain file named data stops data/tests from being created below it.
    kit::write_file(dir / "data", "a file where the folder goes");
    const TestSheet s = parse_test_sheet("# T1\n", "t1.md");
    const auto r = app::ovrel::record_test_verdict(dir.path(), s, Verdict::Fail, "x", "b", 0);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with((dir / "data/tests").string())) << r.error();
    EXPECT_FALSE(app::ovrel::record_test_verdict({}, s, Verdict::Pass, "", "b", 0));

    // A file that cannot be opened for appending: the error begins with its path.
    kit::TempDir other;
    // Here the folder exists, but a directory holds the table's name, so the failure comes from
    // opening the file.
    fs::create_directories(other / "data/tests/ATOMS.md");
    const auto open = app::ovrel::record_test_verdict(other.path(), s, Verdict::Pass, "", "b", 0);
    ASSERT_FALSE(open);
    EXPECT_TRUE(open.error().starts_with((other / "data/tests/ATOMS.md").string())) << open.error();
}

TEST(UtcTime, WalksYearsAndMonths) {
    struct Case {
        std::uint64_t seconds;
        const char* want;
    };
    // 951'782'400 seconds are 11016 days: 10957 reach 2000-01-01, seven leap days among them, and
    // 59 more reach 29 February. Seconds within a minute are cut, not rounded, as 59 shows.
    for (const Case& c :
         {Case{0, "1970-01-01 00:00"}, Case{59, "1970-01-01 00:00"},
          Case{951'782'400, "2000-02-29 00:00"},    // 2000 is a leap year
          Case{4'107'542'400, "2100-03-01 00:00"},  // 2100 is not
          Case{1'709'164'800, "2024-02-29 00:00"}, Case{1'735'689'599, "2024-12-31 23:59"}}) {
        EXPECT_EQ(app::ovrel::verdict_time(c.seconds), c.want) << c.seconds;
    }
}

TEST(FindSourceRoot, TakesTheWorkingFolderOnlyWithBothMarkers) {
    kit::TempDir dir;
    const fs::path exe = dir / "bin/ks1";
    // Nothing is at bin/ks1; with no markers in the working folder the answer is just the parent
    // of the executable's path.
    EXPECT_EQ(app::paths::find_source_root(dir.path(), exe), dir / "bin");
    kit::write_file(dir / "CMakeLists.txt", "project(x)\n");
    EXPECT_EQ(app::paths::find_source_root(dir.path(), exe), dir / "bin")
        << "the manifest alone is not a source tree";
    fs::create_directories(dir / "docs");
    kit::write_file(dir / "docs/KNOWLEDGE.md", "# K\n");
    EXPECT_EQ(app::paths::find_source_root(dir.path(), exe), dir.path());
    EXPECT_EQ(app::paths::find_source_root(dir / "bin", "ks1"), dir / "bin")
        << "an executable without a folder gives the working folder";
    EXPECT_EQ(app::paths::find_source_root({}, {}), fs::path());
}

}  // namespace

TEST(LoadTestSheets, TakesTwoDotNamesAndLeavesOutFilesOverOneMebibyte) {
    kit::TempDir dir;
    const fs::path atoms = dir / "tests/atoms";
    fs::create_directories(atoms);
    kit::write_file(atoms / "a.b.md", "# AB\n");
    kit::write_file(atoms / "dot.", "# dot\n");
    kit::write_file(atoms / "plain", "# plain\n");
    // The heading takes 6 bytes and the filler 1'048'576, so the file is 6 bytes over one
    // mebibyte.
    kit::write_file(atoms / "big.md", "# BIG\n" + std::string(1u << 20, 'x'));
    std::vector<std::string> got;
    for (const TestSheet& s : app::ovrel::load_test_sheets(dir.path()))
        got.push_back(app::ovrel::sheet_stem(s) + ":" + s.id);
    // Only the last extension is cut from the stem, so a.b.md gives "a.b".
    EXPECT_EQ(got, std::vector<std::string>{"a.b:AB"});
}

TEST(AtomSheets, BuiltOnceFromTheSourceTree) {
    const auto& first = app::tests::atom_sheets();
    // Equal addresses show that both calls return the same list and not an equal copy.
    EXPECT_EQ(&first, &app::tests::atom_sheets());
    EXPECT_EQ(first, app::ovrel::load_test_sheets(app::paths::find_source_root()));
}

}  // namespace ovrel_test_sheets_test
