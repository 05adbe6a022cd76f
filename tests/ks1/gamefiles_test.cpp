/*
 * Checks the handling of the game's 64 data files: comparing a folder with a table of sizes and
 * digests, wording the report, finding the folder from a dropped path, and copying a set into
 * place. A file can be missing, different, which only warns, or refused; missing and refused files
 * make the set unusable. Copying builds on the check, as an unusable source stops it before the
 * target folder is made. Each test works on made-up files in temporary folders, where
 * kit::write_game_set supplies the files together with their matching table.
 */
#include "ks1/gamefiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/kit/game_set.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace gamefiles = ks1::gamefiles;

// Closes the reports of sets that cannot be used. A report that merely warns ends without it.
const std::string kHint =
    "Drop the folder of your original Kestrion 1 game (the folder that contains the file "
    "SKYF.COM) onto the game's window, or copy the files into the gamefiles folder beside the "
    "program.";

std::string header(const fs::path& folder) {
    return "gamefiles " + folder.string() + ": ";
}

TEST(GameFilesCheck, CompleteSetIsReportedOnOneLine) {
    kit::TempDir dir;
    auto set = kit::write_game_set(dir.path());
    auto result = gamefiles::check(dir.path(), set.table);
    EXPECT_TRUE(result.clean());
    EXPECT_EQ(gamefiles::report(result, dir.path(), set.table),
              header(dir.path()) + "all 64 original files present and as in the 1990 set");
}

TEST(GameFilesCheck, UnknownEntriesAreCheckedForPresenceOnly) {
    kit::TempDir dir;
    auto set = kit::write_game_set(dir.path());
    // This content matches no size or digest of the set, and the result still has to pass, because
    // the table used here holds nothing to compare it with.
    kit::write_file(dir / "W.DAT", "any content at all");
    auto table = kit::unknown_table();

    auto result = gamefiles::check(dir.path(), table);
    EXPECT_TRUE(result.clean());
    EXPECT_EQ(gamefiles::report(result, dir.path(), table),
              header(dir.path()) +
                  "all 64 original files present (their contents are not verified by this build)");

    // An unreadable entry still counts as missing.
    fs::remove(dir / "W.DAT");
    // A folder of the right name exists but cannot be read as a file, so looking for the name
    // alone would wrongly count it as present.
    fs::create_directory(dir / "W.DAT");
    EXPECT_EQ(gamefiles::check(dir.path(), table).missing, std::vector<std::string>{"W.DAT"});
}

TEST(GameFilesCheck, MissingAndChangedFilesAreListedInTableOrder) {
    kit::TempDir dir;
    auto set = kit::write_game_set(dir.path());
    // The files are removed in another order than the report names them: T.DAT goes first here and
    // comes last in the list, which follows the table.
    fs::remove(dir / "T.DAT");
    fs::remove(dir / "A1.PIC");
    fs::remove(dir / "SKYF.MSG");
    fs::create_directory(dir / "SKYF.MSG");           // present but unreadable: missing
    kit::write_file(dir / "BOOM.VMF", "other size");  // a different copy

    auto result = gamefiles::check(dir.path(), set.table);
    EXPECT_EQ(result.missing, (std::vector<std::string>{"A1.PIC", "SKYF.MSG", "T.DAT"}));
    EXPECT_EQ(result.different, std::vector<std::string>{"BOOM.VMF"});
    EXPECT_FALSE(result.usable());
    EXPECT_EQ(gamefiles::report(result, dir.path(), set.table),
              header(dir.path()) +
                  "\nMISSING 3 of 64 files:\n  A1.PIC SKYF.MSG T.DAT\n"
                  "warning: different copy of BOOM.VMF, the game may still work\n" +
                  kHint);
}

TEST(GameFilesCheck, ChangedOrdinaryFileOnlyWarns) {
    kit::TempDir dir;
    auto set = kit::write_game_set(dir.path());
    auto bytes = kit::game_file_content("MAP.PAL", 24);
    // The size stays at 24 bytes, so nothing but the digest can reveal this change.
    bytes[5] ^= 1;  // same size, other digest
    kit::write_file(dir / "MAP.PAL", std::string(bytes.begin(), bytes.end()));

    auto result = gamefiles::check(dir.path(), set.table);
    EXPECT_TRUE(result.usable());
    EXPECT_EQ(
        gamefiles::report(result, dir.path(), set.table),
        header(dir.path()) + "\nwarning: different copy of MAP.PAL, the game may still work\n");
}

TEST(GameFilesCheck, ChangedProgramFileIsRefusedWithWhatIsRequired) {
    kit::TempDir dir;
    auto set = kit::write_game_set(dir.path());
    auto bytes = kit::game_file_content("T.DAT", 24);
    bytes[0] ^= 0x80;
    kit::write_file(dir / "T.DAT", std::string(bytes.begin(), bytes.end()));
    kit::write_file(dir / "CG.DAT", std::string(100000, 'x'));  // far too large

    auto result = gamefiles::check(dir.path(), set.table);
    // A refused file is not listed as different as well, so the report names it once, with the
    // size and digest it ought to have.
    EXPECT_EQ(result.refused, (std::vector<std::string>{"T.DAT", "CG.DAT"}));
    EXPECT_TRUE(result.different.empty());
    EXPECT_FALSE(result.usable());
    // These are places in the 64-entry table: CG.DAT is its last entry, at 63, and T.DAT stands
    // two before it.
    const auto& t = set.digests[61];
    const auto& cg = set.digests[63];
    EXPECT_EQ(gamefiles::report(result, dir.path(), set.table),
              header(dir.path()) +
                  "\nREFUSED: T.DAT is not the 1990 file the game reads its tables from.\n"
                  "  required: 24 bytes, SHA-256 " +
                  t +
                  "\n"
                  "REFUSED: CG.DAT is not the 1990 file the game reads its tables from.\n"
                  "  required: 24 bytes, SHA-256 " +
                  cg + "\n" + kHint);
}

TEST(GameFilesCheck, NamesMatchFoldingAsciiCaseOnly) {
    kit::TempDir dir;
    auto set = kit::write_game_set(dir.path());
    fs::rename(dir / "T.DAT", dir / "t.dat");
    fs::rename(dir / "SKYF.ITM", dir / "Skyf.Itm");
    EXPECT_TRUE(gamefiles::check(dir.path(), set.table).clean());
    // The answer carries the name as it is on disk, not the name asked for, so the path can be
    // opened on a file system that tells case apart. A shortened name does not match, and a folder
    // that does not exist gives no result instead of an error.
    EXPECT_EQ(gamefiles::lookup(dir.path(), "T.DAT"), dir / "t.dat");
    EXPECT_FALSE(gamefiles::lookup(dir.path(), "T.DA"));
    EXPECT_FALSE(gamefiles::lookup(dir / "nowhere", "T.DAT"));
}

TEST(GameFilesCheck, MissingFolderHasEveryFileMissing) {
    kit::TempDir dir;
    auto result = gamefiles::check(dir / "nowhere");
    EXPECT_EQ(result.missing.size(), gamefiles::kFileCount);
    EXPECT_EQ(result.missing.front(), "A0.PIC");
    EXPECT_EQ(result.missing.back(), "CG.DAT");
}

TEST(GameFilesFind, SearchesThreeLevelsDownInByteOrder) {
    kit::TempDir dir;
    kit::write_file(dir / "a" / "b" / "c" / "T.DAT", "");
    // The limit counts folders below the start: a, b and c are three steps down, so a limit of 3
    // reaches the file and 2 stops at b. The result is the folder that holds the file, not the
    // file.
    EXPECT_EQ(gamefiles::find_t_dat(dir.path(), 3), dir / "a" / "b" / "c");
    EXPECT_FALSE(gamefiles::find_t_dat(dir.path(), 2));

    kit::TempDir deep;
    kit::write_file(deep / "a" / "b" / "c" / "d" / "t.dat", "");
    EXPECT_FALSE(gamefiles::folder_of_drop(deep.path()));
    // From the top, the file is four folders down and out of reach. Dropping "a" itself brings it
    // within three.
    EXPECT_EQ(gamefiles::folder_of_drop(deep / "a"), deep / "a" / "b" / "c" / "d");

    // Upper-case names sort first, and the first subfolder is searched to its depth before the
    // next one is looked at.
    kit::TempDir two;
    kit::write_file(two / "game" / "T.DAT", "");
    kit::write_file(two / "Z" / "x" / "T.DAT", "");
    kit::write_file(two / "a" / "T.DAT", "");
    // In byte order 'Z' (0x5A) comes before 'a' (0x61), and "a" before "game". Z/x wins although
    // a/T.DAT lies nearer the top, because the search goes to the bottom of Z first.
    EXPECT_EQ(gamefiles::find_t_dat(two.path(), 3), two / "Z" / "x");
}

TEST(GameFilesFind, DroppedFileStandsForItsFolder) {
    kit::TempDir dir;
    kit::write_file(dir / "kestrion" / "T.DAT", "");
    kit::write_file(dir / "kestrion" / "SKYF.COM", "");
    EXPECT_EQ(gamefiles::folder_of_drop(dir / "kestrion" / "SKYF.COM"), dir / "kestrion");
    EXPECT_EQ(gamefiles::folder_of_drop(dir / "kestrion"), dir / "kestrion");
    EXPECT_FALSE(gamefiles::folder_of_drop("SKYF.COM"));  // no parent folder
    // Only an existing file stands for its folder: a missing path is searched itself, and a
    // link is followed to what it names.
    EXPECT_FALSE(gamefiles::folder_of_drop(dir / "kestrion" / "GONE.COM"));
    std::filesystem::create_directory_symlink(dir / "kestrion", dir / "link");
    // A link to a folder is answered with the link's own path, while the link to a file below is
    // answered with the folder of the file it names.
    EXPECT_EQ(gamefiles::folder_of_drop(dir / "link"), dir / "link");
    std::filesystem::create_symlink(dir / "kestrion" / "SKYF.COM", dir / "file-link");
    EXPECT_EQ(gamefiles::folder_of_drop(dir / "file-link"), dir / "kestrion");
}

TEST(GameFilesCopy, CopiesUnderTheTableNamesAndChecksTheTarget) {
    kit::TempDir src, dst;
    auto set = kit::write_game_set(src.path());
    fs::rename(src / "T.DAT", src / "t.dat");
    // The target already exists with an old W.DAT in it, which the copy has to replace; the size
    // of 24 checked at the end shows that it did.
    kit::write_file(dst / "game" / "W.DAT", "stale");

    auto result = gamefiles::check_folder(src.path(), dst / "game", set.table);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(result->clean());
    EXPECT_TRUE(fs::exists(dst / "game" / "T.DAT"));
    // The source's lower-case name must not carry over: files are written under the names of the
    // table.
    EXPECT_FALSE(fs::exists(dst / "game" / "t.dat"));
    EXPECT_EQ(kit::read_file(dst / "game" / "W.DAT").size(), 24u);
}

TEST(GameFilesCopy, UnusableSourceFailsWithItsReport) {
    kit::TempDir src, dst;
    auto set = kit::write_game_set(src.path());
    fs::remove(src / "S.DAT");
    auto result = gamefiles::check_folder(src.path(), dst / "game", set.table);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              gamefiles::report(gamefiles::check(src.path(), set.table), src.path(), set.table));
    // The source is checked before anything is created, so a refused copy leaves no empty folder
    // behind.
    EXPECT_FALSE(fs::exists(dst / "game"));
}

TEST(GameFilesCopy, FailureHalfwayKeepsWhatWasCopied) {
    kit::TempDir src, dst;
    auto set = kit::write_game_set(src.path());
    // A folder with something in it cannot be replaced by a file, which makes the copy fail at
    // this entry after earlier ones have succeeded.
    kit::write_file(dst / "MAP.PAL" / "inside", "");  // a folder that cannot be replaced

    auto result = gamefiles::check_folder(src.path(), dst.path(), set.table);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with("MAP.PAL: ")) << result.error();
    EXPECT_TRUE(fs::exists(dst / "SPOBJ.DAT"));  // the entry before it
    EXPECT_FALSE(fs::exists(dst / "X.DAT"));     // the entry after it
    // The entry that failed leaves no temporary file beside the ones that were copied.
    EXPECT_FALSE(fs::exists(dst / "MAP.PAL.tmp"));
}

TEST(GameFilesCopy, TargetThatCannotBeCreatedIsNamed) {
    kit::TempDir src, dst;
    auto set = kit::write_game_set(src.path());
    // An ordinary file stands where a parent folder would be needed, so the target cannot be made.
    // The error then begins with the target's path instead of a file name.
    kit::write_file(dst / "file", "");
    auto result = gamefiles::check_folder(src.path(), dst / "file" / "game", set.table);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().starts_with((dst / "file" / "game").string() + ": "))
        << result.error();
}

}  // namespace
