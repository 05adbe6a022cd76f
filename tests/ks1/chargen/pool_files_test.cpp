// Pool files in a temporary folder: loading UCHARS.DAT and DCHARS.DAT into the roster and the
// chargen image, saving the used slots back, and the headings of each failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "engine/io/clock.h"
#include "engine/io/files.h"
#include "ks1/chargen/context.h"
#include "ks1/chargen/pool.h"
#include "tests/kit/cg_career.h"
#include "tests/kit/records.h"
#include "tests/kit/tempdir.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

using engine::Bytes;
namespace rec = ks1::record;

// Each test gets its own temporary folder as the game's file store, with a context on a virtual
// clock, so the files written are real and the heading delays can be measured in ticks. The roster
// and the chargen image hold two copies of the same pool, and the tests check or change both.
struct PoolFiles : ::testing::Test {
    // Declared first so that it is destroyed last, after the context whose files point into it.
    kit::TempDir dir;
    // Borrowed: the context owns the clock once the constructor has moved it in, so this is valid
    // only while cg lives.
    engine::VirtualClock* clock = nullptr;
    std::unique_ptr<ks1::CgContext> cg;
    ks1::Roster roster;

    PoolFiles() {
        auto c = std::make_unique<engine::VirtualClock>(100);
        clock = c.get();
        cg = ks1::cg::run_session(kit::build_mz(kit::career_cg_dat().exe()), cgtest::test_glyphs(),
                                  {}, std::make_unique<cgtest::CgHost>(), std::move(c),
                                  std::make_unique<engine::files::FolderFiles>(dir.path()));
        roster = rec::new_roster(cg->image);
    }
    void put(const std::string& name, const Bytes& bytes) {
        kit::write_file(dir / name, std::string(bytes.begin(), bytes.end()));
    }
    Bytes file(const std::string& name) {
        const std::string s = kit::read_file(dir / name);
        return Bytes(s.begin(), s.end());
    }
    std::uint8_t ds(std::uint16_t at) { return cg->image.ds()[at]; }
    // Texts pile up until cleared, so a heading shown earlier still counts; entries other than
    // shown text are skipped.
    bool heading(std::string_view text) {
        return std::ranges::any_of(cg->texts, [text](const engine::TextRecord& t) {
            const auto* p = std::get_if<engine::ShownText>(&t);
            return p && p->text == text;
        });
    }
    // Reads up to the first zero byte, or the whole record if there is none.
    std::string name_in(std::size_t slot) {
        const auto r = roster.records.record(slot);
        return std::string(r.begin(), std::find(r.begin(), r.end(), 0));
    }
};

TEST_F(PoolFiles, LoadsRecordsIntoSlotsAndTheImage) {
    put("UCHARS.DAT", kit::roster_file({kit::char_record("Ann"), kit::char_record("Bob", 2)}));
    EXPECT_EQ(ks1::pool::load_pool_file(roster, *cg, "UCHARS.DAT"), 0);
    EXPECT_EQ(ds(rec::kCount), 2);
    EXPECT_EQ(ds(rec::kNextSlot), 2);
    EXPECT_EQ(roster.records.in_use,
              (std::vector<std::uint8_t>{1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(name_in(1), "Bob");
    // Records are 256 bytes apart, so slot 1 starts 256 bytes into the image's copy.
    EXPECT_EQ(ds(rec::kRecords + 256), 'B');
    EXPECT_EQ(roster.party, (std::array<std::uint8_t, 5>{}));
}

TEST_F(PoolFiles, EmptyAndShortFiles) {
    // An empty file keeps the count in force and derives the in-use bytes from it.
    cg->image.ds()[rec::kCount] = 2;
    put("DCHARS.DAT", {});
    EXPECT_EQ(ks1::pool::load_pool_file(roster, *cg, "DCHARS.DAT"), 0);
    EXPECT_EQ(ds(rec::kCount), 2);
    EXPECT_EQ(roster.records.in_use[1], 1);
    EXPECT_EQ(roster.records.in_use[2], 0);

    // Count 3 with two full records and half a third: the half lands over slot 2's start.
    std::ranges::fill(roster.records.record(2), std::uint8_t{0xAA});
    Bytes bytes = kit::roster_file(
        {kit::char_record("Ann"), kit::char_record("Bob", 2), kit::char_record("Cy", 3)});
    bytes[0] = 3;
    // 1 + 512 + 128 = 641 bytes, while the count byte still claims three records.
    bytes.resize(1 + 256 * 2 + 128);
    put("UCHARS.DAT", bytes);
    EXPECT_EQ(ks1::pool::load_pool_file(roster, *cg, "UCHARS.DAT"), 0);
    EXPECT_EQ(name_in(2), "Cy");
    EXPECT_EQ(roster.records.record(2)[127], bytes[1 + 512 + 127]);
    // Byte 128 is the first one the file does not reach, so it keeps the old 0xAA.
    EXPECT_EQ(roster.records.record(2)[128], 0xAA);
    // The in-use bytes follow the count, not the amount of data that arrived.
    EXPECT_EQ(roster.records.in_use[2], 1);
}

TEST_F(PoolFiles, UnreadableFilesShowTheirHeadingAndChangeNothing) {
    // Missing, and one byte over the budget of a count byte and 255 records.
    put("DCHARS.DAT", Bytes(ks1::pool::kPoolFileBudget + 1, 1));
    for (const char* name : {"UCHARS.DAT", "DCHARS.DAT"}) {
        // Otherwise the heading of the first file would satisfy the check for the second.
        cg->texts.clear();
        const std::uint32_t before = clock->now();
        EXPECT_EQ(ks1::pool::load_pool_file(roster, *cg, name), 0xFFFF) << name;
        EXPECT_TRUE(heading("UNREADABLE"));
        EXPECT_EQ(clock->now() - before, 36u);
        EXPECT_EQ(ds(rec::kCount), 0);
    }
}

TEST_F(PoolFiles, DeleteThenSaveCloseTheGap) {
    put("UCHARS.DAT", kit::roster_file({kit::char_record("Ann"), kit::char_record("Bob", 2),
                                        kit::char_record("Cy", 3)}));
    ks1::pool::load_pool_file(roster, *cg, "UCHARS.DAT");
    // The delete of slot 1 as the pool menu does it.
    roster.records.in_use[1] = 0;
    // The delete touches the image as well as the roster: the in-use byte in both, then the
    // image's count.
    cg->image.ds()[rec::kInUse + 1] = 0;
    cg->image.ds()[rec::kCount] = 2;
    // The save flag: with 0 here save_pool writes nothing.
    cg->image.ds()[0x2781] = 1;
    ks1::pool::save_pool(roster, *cg);
    EXPECT_TRUE(heading("SAVING"));
    const Bytes saved = file("UCHARS.DAT");
    ASSERT_EQ(saved.size(), 1u + 2 * 256);
    EXPECT_EQ(saved[0], 2);
    EXPECT_FALSE(std::filesystem::exists(dir / "UCHARS.DAT.tmp"));
    ks1::Roster again = rec::new_roster(cg->image);
    roster = std::move(again);
    ks1::pool::load_pool_file(roster, *cg, "UCHARS.DAT");
    // Cy was in slot 2 before the save, so finding it in slot 1 shows that the file closed up the
    // records.
    EXPECT_EQ(name_in(1), "Cy");
}

TEST_F(PoolFiles, SavingAnEmptyPoolAndTheRefusals) {
    cg->image.ds()[0x2781] = 1;
    ks1::pool::save_pool(roster, *cg);
    // An empty pool still gives a file, one count byte of 0.
    EXPECT_EQ(file("UCHARS.DAT"), Bytes{0});

    // Save flag clear: nothing written, the heading for 36 ticks.
    put("UCHARS.DAT", {7});
    cg->image.ds()[0x2781] = 0;
    std::uint32_t before = clock->now();
    ks1::pool::save_pool(roster, *cg);
    EXPECT_TRUE(heading("NOT SAVING"));
    EXPECT_EQ(clock->now() - before, 36u);
    // The marker byte written above survives, so the refused save did not touch the file.
    EXPECT_EQ(file("UCHARS.DAT"), Bytes{7});

    // A write that fails.
    cg->image.ds()[0x2781] = 1;
    // This folder is never created inside the temporary one, so the write can't succeed.
    cg->game_files = std::make_unique<engine::files::FolderFiles>(dir / "missing");
    before = clock->now();
    ks1::pool::save_pool(roster, *cg);
    EXPECT_TRUE(heading("WRITE FAILED"));
    EXPECT_EQ(clock->now() - before, 36u);
}

}  // namespace
