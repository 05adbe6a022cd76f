// The title assets from a kit game folder and their failure rows; data/npcs.toml found beside the
// executable or in the working directory, its size cap and its message.

#include "app/game_road/game_assets.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include "tests/kit/game_folder.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

namespace {

namespace fs = std::filesystem;
using app::main::list_gamefiles;

// Walks the same road as a start: list the folder, unpack STARTUP.EXE, load the title from its
// image. An unpacking failure is recorded as a test failure as well as giving no title, so a
// broken kit folder cannot pass for the refusal that the tests below expect.
std::optional<ks1::TitleState> title_of(const fs::path& folder) {
    const app::main::GameFileListing listing = list_gamefiles(folder);
    const auto startup = app::main::read_startup_exe(listing);
    if (!startup) {
        ADD_FAILURE() << "the kit STARTUP.EXE does not unpack";
        return std::nullopt;
    }
    return app::main::load_title_assets(listing, startup->exe);
}

TEST(LoadTitleAssets, TheKitFolderGivesTheTitle) {
    const kit::TempDir dir;
    kit::write_game_folder(dir.path());
    const auto title = title_of(dir.path());
    ASSERT_TRUE(title);
    const std::string text = "SYNTHETIC GAME FOLDER";
    EXPECT_EQ(title->title_text, engine::Bytes(text.begin(), text.end()));
    EXPECT_EQ(title->spin_word, (engine::Bytes{'S', 'P', 'I', 'N'}));
    EXPECT_EQ(title->drawings.size(), kit::default_game_folder().drawings["TITLE.LY"].size());
}

TEST(LoadTitleAssets, MissingPicturesOrAShortImageGiveNoTitle) {
    // Each case damages one picture file in an otherwise whole folder, so the refusal can be put
    // down to that file.
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
    };
    const std::vector<Case> cases = {
        {"no TIT.PIC", [](const fs::path& d) { fs::remove(d / "TIT.PIC"); }},
        {"a VES.PIC that does not unpack",
         [](const fs::path& d) { kit::write_file(d / "VES.PIC", "x"); }},
        {"TIT.PIC a folder",
         [](const fs::path& d) {
             // The file has to go first, as a folder cannot be created under a name that a file
             // still holds.
             fs::remove(d / "TIT.PIC");
             fs::create_directory(d / "TIT.PIC");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kit::TempDir dir;
        kit::write_game_folder(dir.path());
        c.spoil(dir.path());
        EXPECT_FALSE(title_of(dir.path()));
    }
    const kit::TempDir dir;
    kit::write_game_folder(dir.path());
    // The folder is whole here and only the image is wrong: nine zero bytes in place of the
    // unpacked executable.
    EXPECT_FALSE(app::main::load_title_assets(list_gamefiles(dir.path()), engine::Bytes(9, 0)));
}

TEST(LoadTitleAssets, AFontThatCannotBeReadEndsWithCodeOne) {
    struct Case {
        const char* file;
        const char* content;  // null: removed
    };
    for (const Case& c : {Case{"TITLE.LY", nullptr}, Case{"FONT.LY", "\x05"}}) {
        SCOPED_TRACE(c.file);
        const kit::TempDir dir;
        kit::write_game_folder(dir.path());
        if (c.content) {
            kit::write_file(dir / c.file, c.content);
        } else {
            fs::remove(dir / c.file);
        }
        // The load ends the process on a font it cannot read, so it runs in a child. Had title_of
        // returned instead, the child would give 0 and the check for code 1 would fail.
        const kit::ChildRun run = kit::run_child([&] {
            title_of(dir.path());
            return 0;
        });
        EXPECT_EQ(run.code, 1);
        EXPECT_EQ(run.err, std::string(c.file) + ": cannot decode\n");
    }
}

// load_npcs_data run in a child whose working directory is `cwd`; the compendium's version on
// standard output.
kit::ChildRun npcs_in(const fs::path& exe_folder, const fs::path& cwd) {
    // The directory change stays in the child and leaves the test's own working directory alone.
    // Code 99 marks a failed chdir, which also leaves standard output empty.
    return kit::run_child([&] {
        if (::chdir(cwd.c_str()) != 0) return 99;
        const ks1::squad::CombatState state = app::main::load_npcs_data(exe_folder);
        std::printf("[%s] %zu\n", state.compendium->version.c_str(),
                    state.compendium->roles.size());
        return 0;
    });
}

// Can be called again for the same folder: create_directories accepts one that exists, so the
// table below swaps the text from case to case.
void put_npcs(const fs::path& folder, const std::string& text) {
    fs::create_directories(folder / "data");
    kit::write_file(folder / "data" / "npcs.toml", text);
}

// A rules text of exactly `size` bytes naming its version.
std::string sized_text(std::size_t size) {
    // The two opening lines take 23 bytes and the final newline one, so a size of 1048576 gets
    // 1048552 '#' characters in a single comment line. The size must be at least 24, or the
    // subtraction wraps.
    std::string text = "[meta]\nversion = \"big\"\n";
    text += std::string(size - text.size() - 1, '#') + "\n";
    return text;
}

TEST(LoadNpcsData, TheCandidatesAndTheMessage) {
    constexpr std::string_view kTail = ": NPCs use the derived numbers (R-9)\n";
    const kit::TempDir root;
    const fs::path exe = root / "exe", cwd = root / "cwd", empty = root / "empty";
    fs::create_directories(exe);
    fs::create_directories(empty);
    // This file stays in place for the whole test. In the refused cases below the version is
    // therefore empty and not "relative", which shows that a bad file beside the executable does
    // not fall back to this one.
    put_npcs(cwd, "[meta]\nversion = \"relative\"\n");
    const std::string beside = (exe / "data" / "npcs.toml").string();

    // Neither: the compendium stays empty, and a file that is not there is nothing wrong.
    kit::ChildRun run = npcs_in(exe, empty);
    EXPECT_EQ(run.out, "[] 0\n");
    EXPECT_EQ(run.err, "");
    // Only the working directory's.
    run = npcs_in(exe, cwd);
    EXPECT_EQ(run.out, "[relative] 0\n");
    EXPECT_EQ(run.err, "");

    struct Case {
        const char* what;
        std::string text;
        std::string version;
        std::string error;  // empty: no message
    };
    // The size cap is inclusive: 1048576 bytes load and 1048577 do not. The reader counts lines
    // from 1 and columns from 0, so in the second line, version "x", the opening quote stands at 8
    // where '=' was expected.
    const std::vector<Case> cases = {
        {"beside the executable first", "[meta]\nversion = \"beside\" # note\n", "beside", ""},
        {"exactly 1 MiB", sized_text(1 << 20), "big", ""},
        {"one byte more", sized_text((1 << 20) + 1), "", "exceeds 1 MiB"},
        {"a line the reader refuses", "[meta]\nversion \"x\"\n", "",
         "npcs.toml line 2: expected '=' at 8"},
        {"bytes that are not UTF-8", "[meta]\nversion = \"\xff\"\n", "",
         "stream did not contain valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put_npcs(exe, c.text);
        run = npcs_in(exe, cwd);
        EXPECT_EQ(run.code, 0);
        EXPECT_EQ(run.out, "[" + c.version + "] 0\n");
        // A message is the full path of the refused file, the reason and the common tail; a file
        // that loads prints nothing.
        EXPECT_EQ(run.err, c.error.empty() ? "" : beside + ": " + c.error + std::string(kTail));
    }
}

}  // namespace
