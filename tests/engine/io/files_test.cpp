/*
 * Exercises file access that ignores letter case, in temporary folders: FolderFiles works on the
 * disk, and OverlayFiles keeps writes in memory above an optional folder. Names are matched by
 * their upper-cased form and must be plain, with no path parts. A disk write goes to a ".tmp"
 * sibling first and then replaces the target, so a failure at either step leaves the old content
 * in place. Stamps tell versions of one file apart, and generations tell states of a whole
 * in-memory store apart.
 */
#include "engine/io/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
namespace files = engine::files;
using engine::Bytes;
using files::IoErrorKind;

Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

std::string text_of(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(FilesUpper, FullUnicodeIndependentOfLocale) {
    EXPECT_EQ(files::upper("uchars.dat"), "UCHARS.DAT");
    // The literal is split because a hex escape takes as many hex digits as follow it: unsplit,
    // the "e" would become part of \x9f.
    EXPECT_EQ(files::upper("stra\xc3\x9f"
                           "e.dat"),
              "STRASSE.DAT");                                   // sharp s becomes SS
    EXPECT_EQ(files::upper("i.dat"), "I.DAT");                  // no dotted capital I
    EXPECT_EQ(files::upper("a\xff.dat"), "A\xef\xbf\xbd.DAT");  // bad byte -> U+FFFD
}

TEST(FolderFiles, MatchesNamesWhateverTheirCase) {
    kit::TempDir dir;
    kit::write_file(dir / "t.dat", "old");
    files::FolderFiles store(dir.path());

    ASSERT_TRUE(store.read("T.DAT"));
    EXPECT_EQ(text_of(*store.read("T.DAT")), "old");

    // The write finds the existing "t.dat" and replaces it under its own spelling. Creating
    // "T.DAT" beside it would leave two files that match the same name.
    ASSERT_TRUE(store.write("T.DAT", bytes_of("new")));
    EXPECT_EQ(kit::read_file(dir / "t.dat"), "new");
    EXPECT_FALSE(fs::exists(dir / "T.DAT"));
    EXPECT_FALSE(fs::exists(dir / "t.dat.tmp"));

    // A name that exists nowhere is created as spelled.
    ASSERT_TRUE(store.write("UCHARS.DAT", bytes_of("roster")));
    EXPECT_EQ(kit::read_file(dir / "UCHARS.DAT"), "roster");
}

// The listing is kept between reads: files that come, go or change their letter case at once
// (within one tick of the folder's clock) are still found as they are now, and a file's stamp
// moves with every new version of it.
TEST(FolderFiles, KeptListingFollowsTheFolderAndStampsFollowTheFile) {
    kit::TempDir dir;
    kit::write_file(dir / "font.ly", "one");
    files::FolderFiles store(dir.path());
    ASSERT_TRUE(store.read("FONT.LY"));
    const auto first = store.stamp("FONT.LY");
    ASSERT_TRUE(first);
    EXPECT_EQ(store.stamp("Font.ly"), first);

    // The rename and the new file follow directly on a read, so the folder's modification time may
    // not have moved. A listing trusted on that time alone would still hold "font.ly" and miss
    // "new.dat".
    fs::rename(dir / "font.ly", dir / "Font.Ly");
    kit::write_file(dir / "new.dat", "fresh");
    ASSERT_TRUE(store.read("FONT.LY"));
    EXPECT_EQ(text_of(*store.read("FONT.LY")), "one");
    ASSERT_TRUE(store.read("NEW.DAT"));
    EXPECT_EQ(text_of(*store.read("NEW.DAT")), "fresh");

    // The content goes to the file's present spelling, "Font.Ly". Old and new content are both
    // three bytes long, so a stamp built on size alone would not move.
    ASSERT_TRUE(store.write("font.ly", bytes_of("two")));
    EXPECT_EQ(kit::read_file(dir / "Font.Ly"), "two");
    EXPECT_NE(store.stamp("FONT.LY"), first);
    EXPECT_EQ(text_of(*store.read("FONT.LY")), "two");

    fs::remove(dir / "Font.Ly");
    EXPECT_FALSE(store.read("FONT.LY"));
    EXPECT_FALSE(store.stamp("FONT.LY"));
    EXPECT_EQ(store.read_limited("FONT.LY", 10).error().kind, IoErrorKind::NotFound);
}

TEST(FolderFiles, UnicodeNamesMatchAfterUpperCasing) {
    kit::TempDir dir;
    kit::write_file(dir /
                        "stra\xc3\x9f"
                        "e.dat",
                    "x");
    files::FolderFiles store(dir.path());
    EXPECT_TRUE(store.read("STRASSE.DAT"));
}

TEST(FolderFiles, ReadLimitedKeepsToTheBudget) {
    kit::TempDir dir;
    kit::write_file(dir / "TEN.BIN", "0123456789");
    kit::write_file(dir / "EMPTY.BIN", "");
    files::FolderFiles store(dir.path());

    // The budget is inclusive: ten bytes pass a limit of 10 and fail a limit of 9, and an empty
    // file passes a limit of 0. Going over it is an error and not a shortened read.
    auto whole = store.read_limited("ten.bin", 10);
    ASSERT_TRUE(whole);
    EXPECT_EQ(text_of(*whole), "0123456789");

    auto over = store.read_limited("TEN.BIN", 9);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(over.error().to_text(), "file byte budget exceeded");

    auto empty = store.read_limited("EMPTY.BIN", 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    auto missing = store.read_limited("NONE.BIN", 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind, IoErrorKind::NotFound);
    EXPECT_TRUE(missing.error().code);  // the system's own error is kept
    EXPECT_FALSE(store.read("NONE.BIN"));
}

// Only regular files are read; a named pipe is refused at once instead of waiting for a writer.
TEST(FolderFiles, OnlyRegularFilesAreRead) {
    kit::TempDir dir;
    fs::create_directory(dir / "W.DAT");
    // Opening a pipe for reading normally blocks until a writer appears, so a missing check here
    // would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((dir / "T.DAT").c_str(), 0600), 0);
    files::FolderFiles store(dir.path());
    for (const char* name : {"W.DAT", "T.DAT"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(store.read(name));
        // The budget of 1 MiB is ample, so the refusal comes from the file type. The names do
        // exist, which is why the kind is InvalidInput and not NotFound.
        auto r = store.read_limited(name, 1 << 20);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, IoErrorKind::InvalidInput);
        EXPECT_EQ(r.error().to_text(), "not a regular file");
        EXPECT_FALSE(files::open_regular(dir / name));
    }
    auto device = files::read_path_text("/dev/null", 16);
    ASSERT_FALSE(device);
    EXPECT_EQ(device.error().to_text(), "not a regular file");
}

TEST(FolderFiles, FailedTemporaryWriteLeavesTheTargetAlone) {
    kit::TempDir dir;
    kit::write_file(dir / "UCHARS.DAT", "keep");
    fs::create_directory(dir / "UCHARS.DAT.tmp");  // the temporary file cannot be created
    files::FolderFiles store(dir.path());

    // The write fails while creating its sibling, before the target is touched, so the old content
    // survives.
    EXPECT_FALSE(store.write("UCHARS.DAT", bytes_of("lost")));
    EXPECT_EQ(kit::read_file(dir / "UCHARS.DAT"), "keep");
    EXPECT_TRUE(fs::is_directory(dir / "UCHARS.DAT.tmp"));  // not ours to remove
}

TEST(FolderFiles, FailedRenameRemovesTheTemporaryFile) {
    kit::TempDir dir;
    kit::write_file(dir / "SAVE" / "inside", "x");  // a non-empty folder cannot be replaced
    files::FolderFiles store(dir.path());

    // Here the sibling is written and the failure comes at the rename. The store made the sibling
    // itself, so it has to remove it, unlike the folder in the test above that was there
    // beforehand.
    auto r = store.write("SAVE", bytes_of("data"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IoErrorKind::Os);
    EXPECT_FALSE(fs::exists(dir / "SAVE.tmp"));
    EXPECT_TRUE(fs::is_directory(dir / "SAVE"));
}

// A deferred write replaces the file through its sibling as a durable one does, and fails as
// it does.
TEST(WritePath, DeferredWritesReplaceWholeFilesAndFailAlike) {
    kit::TempDir dir;
    kit::write_file(dir / "step.json", "old");
    ASSERT_TRUE(files::write_path(dir / "step.json", bytes_of("new"), files::Sync::Deferred));
    EXPECT_EQ(kit::read_file(dir / "step.json"), "new");
    EXPECT_FALSE(fs::exists(dir / "step.json.tmp"));

    // A folder with something in it cannot be replaced by a file, so the sibling is written but
    // its rename fails.
    kit::write_file(dir / "full" / "inside", "x");
    auto r = files::write_path(dir / "full", bytes_of("data"), files::Sync::Deferred);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IoErrorKind::Os);
    EXPECT_FALSE(fs::exists(dir / "full.tmp"));
}

// Names come from game data: only a plain name inside the folder may reach the disk.
TEST(FolderFiles, NamesThatAreNotPlainFileNamesReachNothing) {
    kit::TempDir outer;
    kit::write_file(outer / "SECRET", "s");
    kit::write_file(outer / "game" / "sub" / "T.DAT", "t");
    // Both stores look into "game", one level below SECRET, so a name that climbed out with ".."
    // would reach a file that really exists.
    files::FolderFiles store(outer / "game");
    files::OverlayFiles overlay(outer / "game");

    // The last name is built with an explicit length of 7 to keep the NUL and the "x" after it.
    // Passed on as a C string it would end at the NUL and read as the harmless "T.DAT".
    const std::string bad[] = {"",           ".",
                               "..",         "../SECRET",
                               "..\\SECRET", "sub/T.DAT",
                               "sub\\T.DAT", (outer / "SECRET").string(),
                               "C:SECRET",   std::string("T.DAT\0x", 7)};
    for (const auto& name : bad) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(files::is_plain_name(name));
        EXPECT_FALSE(store.read(name));
        auto limited = store.read_limited(name, 100);
        ASSERT_FALSE(limited);
        // A bad name reads as a missing file, so a caller needs no extra case for it, while a
        // write reports InvalidInput because its data went nowhere.
        EXPECT_EQ(limited.error().kind, IoErrorKind::NotFound);
        auto w = store.write(name, bytes_of("x"));
        ASSERT_FALSE(w);
        EXPECT_EQ(w.error().kind, IoErrorKind::InvalidInput);

        EXPECT_FALSE(overlay.read(name));
        EXPECT_FALSE(overlay.read_limited(name, 100));
        EXPECT_FALSE(overlay.write(name, bytes_of("x")));
    }
    EXPECT_EQ(kit::read_file(outer / "SECRET"), "s");
    // The overlay refuses bad names as well, although its writes would not reach the disk.
    EXPECT_TRUE(overlay.written.empty());
    EXPECT_TRUE(files::is_plain_name("UCHARS.DAT"));
    // Only the whole names "." and ".." are special; leading dots within a longer name are
    // allowed.
    EXPECT_TRUE(files::is_plain_name("..DAT"));
}

TEST(OverlayFiles, WritesStayInMemoryUnderTheUpperCasedName) {
    kit::TempDir dir;
    files::OverlayFiles overlay(dir.path());
    ASSERT_TRUE(overlay.write("uchars.dat", bytes_of("one")));
    ASSERT_TRUE(overlay.write("UChars.Dat", bytes_of("two")));

    EXPECT_EQ(text_of(*overlay.read("UCHARS.DAT")), "two");
    // Both spellings fold to one key, so the second write replaces the first entry instead of
    // adding another.
    EXPECT_EQ(overlay.written, std::vector<std::string>{"UCHARS.DAT"});
    EXPECT_TRUE(fs::is_empty(dir.path()));
    ASSERT_NE(overlay.written_entry("uchars.dat"), nullptr);
    EXPECT_EQ(text_of(*overlay.written_entry("uchars.dat")), "two");
}

TEST(OverlayFiles, HiddenNamesReadAsMissingUntilWritten) {
    kit::TempDir dir;
    kit::write_file(dir / "UCHARS.DAT", "disk");
    files::OverlayFiles overlay = files::overlay_new(dir.path());
    ASSERT_TRUE(overlay.read("UCHARS.DAT"));

    ASSERT_TRUE(overlay.write("UCHARS.DAT", bytes_of("mem")));
    // Two versions exist by now, "mem" in memory and "disk" in the folder. Hiding has to cover
    // both, or dropping the written entry would bring the folder's file back into view.
    overlay.hide("uchars.dat");
    EXPECT_FALSE(overlay.read("UCHARS.DAT"));
    auto r = overlay.read_limited("UCHARS.DAT", 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IoErrorKind::NotFound);
    EXPECT_TRUE(overlay.written_files().empty());  // hidden after it was written
    EXPECT_EQ(overlay.written_entry("UCHARS.DAT"), nullptr);

    // Writing a hidden name makes it visible again with the new content only; the folder's file
    // still holds "disk".
    ASSERT_TRUE(overlay.write("UCHARS.DAT", bytes_of("again")));
    EXPECT_EQ(text_of(*overlay.read("UCHARS.DAT")), "again");
    EXPECT_EQ(kit::read_file(dir / "UCHARS.DAT"), "disk");
}

TEST(OverlayFiles, WithoutAFolderOnlyWrittenNamesExist) {
    files::OverlayFiles overlay;
    EXPECT_FALSE(overlay.read("T.DAT"));
    auto r = overlay.read_limited("T.DAT", 100);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, IoErrorKind::NotFound);
    EXPECT_FALSE(r.error().code);  // produced here, no system error behind it

    ASSERT_TRUE(overlay.write("A.BIN", Bytes(10, 7)));
    ASSERT_TRUE(overlay.write("B.BIN", Bytes{1}));
    // The budget applies to entries in memory by the same inclusive rule: ten bytes fail a limit
    // of 9 and pass a limit of 10.
    auto over = overlay.read_limited("A.BIN", 9);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().kind, IoErrorKind::InvalidData);
    EXPECT_EQ(over.error().to_text(), "file byte budget exceeded");
    EXPECT_EQ(overlay.read_limited("A.BIN", 10)->size(), 10u);

    auto written = overlay.written_files();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0].first, "A.BIN");
    EXPECT_EQ(written[1].first, "B.BIN");
}

TEST(OverlayFiles, FallsBackToTheFolderWithItsBudget) {
    kit::TempDir dir;
    kit::write_file(dir / "msg.bin", "12345");
    files::OverlayFiles overlay(dir.path());
    // The name is matched in the folder without regard to case, and the caller's budget goes
    // along: five bytes fail a limit of 4.
    EXPECT_EQ(text_of(*overlay.read("MSG.BIN")), "12345");
    EXPECT_EQ(overlay.read_limited("MSG.BIN", 4).error().kind, IoErrorKind::InvalidData);
}

// A written name's stamp moves with each write, also with copies written apart; a hidden name
// has none; a name never written has its folder file's stamp.
TEST(OverlayFiles, StampsFollowWritesAndFallBackToTheFolder) {
    kit::TempDir dir;
    kit::write_file(dir / "font.ly", "disk");
    files::OverlayFiles overlay(dir.path());
    // A separate store over the same folder gives an equal stamp, so the stamp depends on the file
    // and not on the store that was asked.
    EXPECT_EQ(overlay.stamp("FONT.LY"), files::FolderFiles(dir.path()).stamp("FONT.LY"));
    ASSERT_TRUE(overlay.stamp("FONT.LY"));

    ASSERT_TRUE(overlay.write("FONT.LY", bytes_of("one")));
    const auto first = overlay.stamp("font.ly");
    ASSERT_TRUE(first);
    EXPECT_EQ(overlay.stamp("FONT.LY"), first);
    files::OverlayFiles copy = overlay;
    // Writing the same content again still moves the stamp, because it follows writes and not
    // bytes. The two stores each make one write from the same state, so a counter kept per store
    // would give both the same stamp for different content.
    ASSERT_TRUE(overlay.write("FONT.LY", bytes_of("one")));
    ASSERT_TRUE(copy.write("FONT.LY", bytes_of("two")));
    EXPECT_NE(overlay.stamp("FONT.LY"), first);
    EXPECT_NE(copy.stamp("FONT.LY"), first);
    EXPECT_NE(copy.stamp("FONT.LY"), overlay.stamp("FONT.LY"));

    overlay.hide("FONT.LY");
    EXPECT_FALSE(overlay.stamp("FONT.LY"));
    EXPECT_FALSE(files::OverlayFiles().stamp("FONT.LY"));
}

// A store in memory has a generation that every write and hide moves and reads leave; a copy,
// a move and a moved-from store each take one no store had before. A store over a folder, whose
// files change without its knowing, has none.
TEST(OverlayFiles, GenerationsMoveWithEveryChangeAndAreNeverReused) {
    std::set<std::uint64_t> seen;
    // Records a generation in the set shared by all stores of this test. The insert fails if any
    // earlier store or state had the same number, so reuse is caught across stores as well as
    // within one.
    const auto fresh = [&](const files::OverlayFiles& store, const char* what) {
        const auto g = store.generation();
        ASSERT_TRUE(g) << what;
        EXPECT_TRUE(seen.insert(*g).second) << what << " reuses a generation";
    };
    files::OverlayFiles store;
    fresh(store, "new");
    ASSERT_TRUE(store.write("FONT.LY", bytes_of("one")));
    fresh(store, "write");
    const auto written = store.generation();
    (void)store.read("FONT.LY");
    (void)store.stamp("FONT.LY");
    (void)store.written_entry("FONT.LY");
    EXPECT_EQ(store.generation(), written) << "reads";
    store.hide("FONT.LY");
    fresh(store, "hide");
    const auto hidden = store.generation();

    // The copy holds the same content but needs its own number: both stores could change later,
    // and a shared number would no longer tell them apart. Copying leaves the source's generation
    // alone.
    files::OverlayFiles copy = store;
    fresh(copy, "copy");
    EXPECT_EQ(store.generation(), hidden) << "the copied store";
    files::OverlayFiles moved = std::move(copy);
    fresh(moved, "move");
    // The moved-from store no longer has the content its old number stood for, so it too must take
    // a new one.
    fresh(copy, "moved-from");  // NOLINT(bugprone-use-after-move): it stays a store
    copy = moved;
    fresh(copy, "copy assignment");
    moved = std::move(store);
    fresh(moved, "move assignment");
    fresh(store, "moved-from by assignment");  // NOLINT(bugprone-use-after-move)

    kit::TempDir dir;
    EXPECT_FALSE(files::OverlayFiles(dir.path()).generation());
    EXPECT_FALSE(files::FolderFiles(dir.path()).generation());
}

}  // namespace
