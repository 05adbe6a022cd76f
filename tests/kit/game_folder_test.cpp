/*
 * Round-trip tests for the synthetic game folder: the plan is written to a temporary directory,
 * and its files are read back with the engine's and the game's own readers and compared with the
 * plan. The fixture notes each name it reads, so that the main test can demand at its end that the
 * names read are exactly the expected set. The other tests alter the plan before writing, or run
 * the folder writer and the game itself as child processes and judge them by exit status, error
 * output and the files left behind.
 */
#include "tests/kit/game_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/data/chars.h"
#include "engine/data/container.h"
#include "engine/data/exepack.h"
#include "engine/data/items.h"
#include "engine/data/msg.h"
#include "engine/data/pal.h"
#include "engine/data/world.h"
#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "engine/present/pic.h"
#include "engine/present/text.h"
#include "ks1/gamefiles.h"
#include "ks1/ground/state/state.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/subprocess.h"
#include "tests/kit/tempdir.h"

#include <unistd.h>

namespace {

namespace gamefiles = ks1::gamefiles;
using engine::Bytes;
using engine::ByteView;

// The unpacked program and its header size in bytes.
struct Program {
    // The whole executable, MZ header included; offsets into the load image need `header` added.
    Bytes exe;
    std::size_t header = 0;
};

// Word 8 of an MZ header gives the header's size in 16-byte paragraphs, so a value of 2 puts the
// load image 32 bytes in. A failure is thrown because the function returns a value, where gtest's
// ASSERT macros cannot be used; the exception then fails the test with the file's name.
Program unpack(const std::string& name, ByteView file) {
    auto unpacked = engine::exepack::unpack(file);
    if (!unpacked) throw std::runtime_error(name + ": " + unpacked.error().to_text());
    return {unpacked->exe, 16u * kit::peek_u16(unpacked->exe, 8)};
}

// A range that ends past the bytes gives an empty result, so a file that came out too short shows
// up as a mismatch with the plan's data and not as a read out of bounds.
Bytes slice(ByteView bytes, std::size_t at, std::size_t n) {
    if (at + n > bytes.size()) return {};
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                 bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// gtest builds a new fixture for each test, so a test may change `plan` before it writes the
// folder, and `read` starts out empty.
class GameFolder : public testing::Test {
protected:
    kit::TempDir dir;
    kit::GameFolderPlan plan = kit::default_game_folder();
    std::set<std::string> read;  // the names a reader took

    // Reads one file and notes its name. Reads in the main test must go through here: a file read
    // another way is missing from `read` and fails the comparison at the end.
    Bytes file(const std::string& name) {
        read.insert(name);
        auto bytes = engine::files::read_path_limited(dir.path() / name, 1 << 20);
        if (!bytes) throw std::runtime_error(name + ": not written");
        return *bytes;
    }
};

// Every file of the folder is read back from disk with the reader the program uses for it, and
// gives what the plan put in.
TEST_F(GameFolder, EveryFileReadsWithItsReader) {
    kit::write_game_folder(dir.path(), plan);
    const auto check = gamefiles::check(dir.path());
    EXPECT_TRUE(check.clean()) << gamefiles::report(check, dir.path());

    // Programs: the title data, the chargen segment, the ground and space data segments.
    const Program title = unpack("STARTUP.EXE", file("STARTUP.EXE"));
    const Bytes text(plan.title.title_text.begin(), plan.title.title_text.end());
    // One byte more than the text is compared, so the zero that ends it in the program is checked
    // too.
    EXPECT_EQ(slice(title.exe, title.header + 0x8A8C, text.size() + 1), [&] {
        Bytes t = text;
        t.push_back(0);
        return t;
    }());
    EXPECT_EQ(slice(title.exe, title.header + 0x8284, 16),
              Bytes(plan.title.palette.begin(), plan.title.palette.end()));

    const Program cg = unpack("CG.DAT", file("CG.DAT"));
    // The segment is compared whole, so one changed byte anywhere in the chargen tables fails
    // here.
    EXPECT_EQ(slice(cg.exe, cg.header + kit::kCgDataSegment, plan.cg_data_segment.size()),
              plan.cg_data_segment);

    const Program space = unpack("S.DAT", file("S.DAT"));
    // Only the size is checked here: the load image must reach at least 0x161D0 + 0x343E = 0x1960E
    // bytes.
    EXPECT_GE(space.exe.size(), space.header + kit::kSpaceDataSegment + kit::kSpaceDgroupBytes);

    const Bytes t_dat = file("T.DAT");
    const auto ds = ks1::state::data_segment_from_exe(t_dat);
    ASSERT_TRUE(ds);
    // The four-iterator form of std::equal compares the lengths as well, so a truncated segment
    // does not pass.
    EXPECT_TRUE(std::equal(ds->begin(), ds->end(), plan.ground_data_segment.begin(),
                           plan.ground_data_segment.end()));
    const auto game =
        ks1::state::boot(t_dat, file("DEFAULT.SAV"), std::make_unique<kit::FakeHost>(),
                         std::make_unique<engine::VirtualClock>(0),
                         std::make_unique<engine::files::FolderFiles>(dir.path()));
    // The sound table the boot walks names the folder's .VMF files.
    std::set<std::string> table_sounds;
    // The word at 0x4B12 is the offset of the table. Entries are six bytes apart: the name's
    // offset at +0 and, at +4, a word that is zero in the entry that ends the table.
    const std::uint16_t table = kit::peek_u16(*ds, 0x4B12);
    for (std::uint16_t e = table; kit::peek_u16(*ds, e + 4u) != 0; e += 6) {
        std::string name;
        // Names are zero-ended strings in the same segment, so the offset alone finds them and the
        // entry's word at +2 is not needed.
        for (std::uint16_t at = kit::peek_u16(*ds, e); (*ds)[at] != 0; ++at)
            name += char((*ds)[at]);
        table_sounds.insert(name);
    }
    std::set<std::string> vmf_files;
    for (const auto& [name, samples] : plan.sounds) vmf_files.insert(name);
    // Comparing sets catches both a table entry without a file and a file that the table does not
    // name.
    EXPECT_EQ(table_sounds, vmf_files);

    // Checked only now because the table walk above needs the data segment alone; the game must
    // not be dereferenced before this line.
    ASSERT_TRUE(game) << "T.DAT and DEFAULT.SAV do not boot the ground stage";
    EXPECT_EQ(game->rng_state, 0x12345678u);

    // Pictures and picture containers.
    for (const auto& [name, want] : plan.pictures) {
        const auto pic = engine::bin::unpack_pic(file(name));
        ASSERT_TRUE(pic) << name << ": " << pic.error().to_text();
        EXPECT_EQ(pic->height, want.height) << name;
        EXPECT_EQ(pic->data, want.data) << name;
    }
    for (const auto& [name, want] : plan.picture_sets) {
        const Bytes bytes = file(name);
        const auto entries = engine::container::entries(bytes);
        ASSERT_TRUE(entries) << name << ": " << entries.error().to_text();
        const auto pics = engine::bin::unpack_all(*entries);
        ASSERT_TRUE(pics) << name << ": " << pics.error().to_text();
        // Of a container only the number of pictures is compared; that they unpack at all is
        // covered by the assertion before.
        EXPECT_EQ(pics->size(), want.size()) << name;
    }

    // Drawings, and the title font made from FONT.LY and STARTUP.EXE's tables.
    for (const auto& [name, want] : plan.drawings) {
        const auto drawings = engine::ly::parse(file(name));
        ASSERT_TRUE(drawings) << name << ": " << drawings.error().to_text();
        EXPECT_EQ(*drawings, want) << name;
    }
    // The font tables' offsets count from the start of the load image, so the MZ header is cut off
    // first. In `title.exe` itself the advances would lie at header + 0x8DFA.
    const Bytes title_image(title.exe.begin() + static_cast<std::ptrdiff_t>(title.header),
                            title.exe.end());
    EXPECT_TRUE(
        engine::text::make_font(plan.drawings.at("FONT.LY"), title_image, 0x8DFA, 0x90BB, 8));

    const auto palette = engine::pal::parse(file("MAP.PAL"));
    ASSERT_TRUE(palette) << palette.error().to_text();
    EXPECT_EQ(*palette, Bytes(plan.palette_values.begin(), plan.palette_values.end()));
    EXPECT_TRUE(engine::pal::ega_registers(*palette));

    const Bytes wdat = file("W.DAT");
    const auto world = engine::world::load_world(wdat);
    ASSERT_TRUE(world) << "W.DAT breaks a limit of the game's loader";
    // The count must hold before entry 0 is looked at, which has to be an outdoor map; a plan
    // therefore has to supply that entry, since entries not given become INSIDE maps.
    ASSERT_EQ(world->size(), plan.world_count);
    EXPECT_TRUE(std::holds_alternative<engine::world::Outdoor>((*world)[0]));

    const auto dictionary = engine::bin::read_dictionary(file("SKYF.DAT"));
    ASSERT_TRUE(dictionary) << dictionary.error().to_text();
    // Words are compared by number only, the messages below in full.
    EXPECT_EQ(dictionary->words.size(), plan.words.size());
    const auto messages = engine::msg::read_messages(file("SKYF.MSG"));
    ASSERT_TRUE(messages) << messages.error().to_text();
    EXPECT_EQ(messages->messages, plan.messages);

    // Records.
    const auto items = engine::bin::read_item_file(file("SKYF.ITM"));
    ASSERT_TRUE(items) << items.error().to_text();
    EXPECT_EQ(items->size(), plan.items.size());
    const Bytes roster = file("DCHARS.DAT");
    // The first byte is the record count and is read on the next line, so an empty file has to
    // stop the test here. With 256-byte records, a roster of two takes 1 + 512 = 513 bytes.
    ASSERT_FALSE(roster.empty());
    ASSERT_EQ(roster.size(), 1 + engine::chars::kRecordBytes * roster[0]);
    // One reader, started behind the count byte, serves the whole loop, so each record is read
    // from where the one before it ended.
    engine::bin::ByteReader reader(ByteView(roster).subspan(1));
    for (std::size_t i = 0; i < roster[0]; ++i) {
        const auto record = engine::chars::read_record(reader);
        ASSERT_TRUE(record) << record.error().to_text();
    }
    for (std::size_t n = 0; n < plan.systems.size(); ++n) {
        const std::string name = std::to_string(n) + ".STP";
        const auto objects = engine::bin::read_counted_table(file(name));
        ASSERT_TRUE(objects) << name << ": " << objects.error().to_text();
        EXPECT_EQ(objects->value, plan.systems[n].value) << name;
        EXPECT_EQ(objects->records, plan.systems[n].objects) << name;
    }

    // Sounds: within the boot's budget of 64,128 bytes, the samples behind a 128-byte header.
    for (const auto& [name, samples] : plan.sounds) {
        const Bytes vmf = file(name);
        // The budget counts the header too: 64,128 bytes leave room for 64,000 samples.
        EXPECT_LE(vmf.size(), 64128u) << name;
        EXPECT_EQ(slice(vmf, 128, vmf.size() - 128), samples) << name;
    }

    std::set<std::string> all;
    for (const auto& entry : gamefiles::expected_files()) all.emplace(entry.name);
    // A name added to the expected set fails here until this test also reads that file through
    // file().
    EXPECT_EQ(read, all) << "a file of the folder went unread";
}

TEST_F(GameFolder, TheCharacterGenerationHookFillsCgDat) {
    // Replaces the default segment with 65,536 zeros and one marked byte, which must come back at
    // the same offset after packing and unpacking.
    plan.cg_data_segment.assign(0x10000, 0);
    plan.cg_data_segment[0x1184] = 0x5A;
    kit::write_game_folder(dir.path(), plan);
    const Program cg = unpack("CG.DAT", file("CG.DAT"));
    ASSERT_GE(cg.exe.size(), cg.header + kit::kCgDataSegment + 0x10000);
    EXPECT_EQ(cg.exe[cg.header + kit::kCgDataSegment + 0x1184], 0x5A);

    // Without this picture the plan gives one name too few, and the writer must refuse it instead
    // of leaving a folder with a gap.
    plan.pictures.erase("VES.PIC");
    EXPECT_THROW(kit::game_folder_files(plan), std::logic_error);
}

// What the real program reaches on the folder: the set passes the file check, and the window
// game starts by opening its window (here on a video driver that does not exist, so that it
// ends there; a copy of the binary takes the look.toml the half-made window writes).
TEST_F(GameFolder, TheProgramRunsOnIt) {
    if (kit::binary_path().empty()) GTEST_SKIP() << "run through ctest (KS_TEST_BIN)";
    const kit::ChildRun written = kit::run_child([&] {
        const std::string program = KS_WRITE_GAMEFOLDER;
        const std::string folder = dir.path().string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()),
                        nullptr};
        ::execv(program.c_str(), argv);
        // Reached only when execv fails, since a successful call does not return. The status 127
        // then fails the check on `written.code`.
        return 127;
    });
    ASSERT_EQ(written.code, 0) << written.err;
    EXPECT_TRUE(gamefiles::check(dir.path()).clean());

    const kit::TempDir bin;
    kit::place_program(bin / "ks1");
    const kit::ChildRun run =
        kit::run_program((bin / "ks1").string(), {"--gamefiles", dir.path().string()},
                         {{"SDL_VIDEODRIVER", "none-such"}, {"SDL_AUDIODRIVER", "dummy"}});
    EXPECT_EQ(run.code, 1);
    // rfind with position 0 can match only at the start, so this asks that the error output begins
    // with the prefix.
    EXPECT_EQ(run.err.rfind("event loop: ", 0), 0u) << run.err;
}

// write-gamefolder run with `args` in the folder `cwd`.
kit::ChildRun run_writer(const std::vector<std::string>& args, const std::filesystem::path& cwd) {
    // The directory is changed in the child, so the test process keeps its own. The statuses 126
    // (no such directory) and 127 (program not started) differ from the 0 and 2 that the tests
    // expect of the writer.
    return kit::run_child([&] {
        if (::chdir(cwd.c_str()) != 0) return 126;
        const std::string program = KS_WRITE_GAMEFOLDER;
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        // The pointers refer to the strings in `program` and `args`, which must stay alive and
        // unchanged until execv has taken them.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        return 127;
    });
}

// An option the writer does not know, or a flag without its folder, is no folder to write: the
// usage line, exit status 2, and nothing written where it runs.
TEST_F(GameFolder, TheWriterRefusesAnOptionAsItsFolder) {
    // The last two cases do hold a word that could be a folder: one follows an unknown flag, the
    // other has a second folder after it.
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"-h"}, {"--saves"}, {"--bogus", "x"}, {"--saves", "x", "y"}};
    for (const auto& args : cases) {
        const kit::ChildRun r = run_writer(args, dir.path());
        EXPECT_EQ(r.code, 2) << args.front();
        EXPECT_EQ(r.err, "usage: write-gamefolder [--sounds | --scenarios | --saves] DIR\n")
            << args.front();
        // The writer runs inside this directory, so an argument wrongly taken as a relative
        // folder, such as `x` or `--help`, would appear in it.
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << args.front();
    }
}

// With --sounds the ground's sound files hold the samples the game plays (the soak's folder) and
// T.DAT their rates; every other file is the same as without.
TEST_F(GameFolder, TheWriterAddsTheGroundsSoundsWithSounds) {
    const auto write = [&](const std::vector<std::string>& args) {
        const kit::ChildRun r = run_writer(args, dir.path());
        EXPECT_EQ(r.code, 0) << r.err;
    };
    const std::filesystem::path with = dir.path() / "with", without = dir.path() / "without";
    write({"--sounds", with.string()});
    write({without.string()});
    const engine::files::FolderFiles a(with), b(without);
    std::set<std::string> changed;
    // Collects the names whose contents differ between the two folders. The set must match
    // exactly: a file that changes without cause fails the test, and so does one of the three that
    // stays the same.
    for (const auto& entry : std::filesystem::directory_iterator(without)) {
        const std::string name = entry.path().filename().string();
        if (a.read(name) != b.read(name)) changed.insert(name);
    }
    EXPECT_EQ(changed, (std::set<std::string>{"DOOR.VMF", "T.DAT", "WALK.VMF"}));
}

}  // namespace
