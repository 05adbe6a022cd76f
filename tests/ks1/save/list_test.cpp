/*
 * Exercises the save list: what is read from a save for its summary, how files become twelve
 * labelled slots, and how credits, dates and file times turn into text and numbers. placed()
 * builds a save whose summary values are known, write_save() puts it on disk, and the tests follow
 * it through list_saves, slot_labels and format_slot_rows. Autosave order depends on modification
 * times, so the test sets them explicitly.
 */
#include "ks1/save/list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "ks1/save/file.h"
#include "tests/kit/ground.h"
#include "tests/kit/saves.h"
#include "tests/kit/tempdir.h"

namespace {

using namespace ks1;
namespace fs = std::filesystem;

void write_save(const fs::path& path, const SaveState& s) {
    const engine::Bytes b = save::encode(s);
    kit::write_file(path, std::string(b.begin(), b.end()));
}

// A save whose place names, credits and day are set.
SaveState placed(std::uint8_t first, std::uint8_t second, std::uint32_t credits,
                 std::uint16_t day) {
    SaveState s = kit::machine_save();
    kit::DsImage ds;
    // The place names are found through a table of 4-byte far pointers at 0x15E1, indexed by the
    // two place bytes. Entry 2 is a name in the data segment, entry 3 one in another segment, and
    // entry 4 a text of 20 letters, longer than a summary shows.
    ds.far_ptr(kPartyPointer, 0, kPartySegment)
        .byte(0x5E1F, first)
        .byte(0x5E20, second)
        .far_ptr(0x15E1 + 4 * 2, 0x4000, kDataSegment)
        .bytes(0x4000, engine::Bytes{'r', 'e', 'g', 'u', 'l', 'u', 's', 0})
        .far_ptr(0x15E1 + 4 * 3, 0x10, 0x1234)
        .far_ptr(0x15E1 + 4 * 4, 0x4100, kDataSegment)
        .bytes(0x4100, engine::Bytes(20, 'x'));
    s.ds = ds.image();
    // The padding puts the name at offset 0x10, where entry 3 points.
    s.segments[0x1234] = engine::Bytes(0x10, 0);
    // The explicit length 5 keeps the closing zero byte, which a plain literal would lose.
    for (char c : std::string("Port\0", 5))
        s.segments[0x1234].push_back(static_cast<std::uint8_t>(c));
    engine::Bytes& party = s.segments[kPartySegment];
    // Clearing keeps the segment's size. The writes below index straight into it, so
    // machine_save() has to supply at least 0xF86 bytes.
    std::fill(party.begin(), party.end(), 0);
    // Stored low byte first: 1000 is 0x3E8 and becomes E8 03 00 00.
    for (int i = 0; i < 4; ++i) party[0x88 + i] = static_cast<std::uint8_t>(credits >> (8 * i));
    party[0x127] = 1;  // member 0 present with 5 credits
    party[0x1FE] = 5;
    // Member records are 0x100 bytes apart.
    party[0x127 + 0x100] = 0;  // member 1 absent: its credits do not count
    party[0x1FE + 0x100] = 50;
    party[0xF84] = static_cast<std::uint8_t>(day);
    party[0xF85] = static_cast<std::uint8_t>(day >> 8);
    return s;
}

TEST(SlotList, EmptyFolderAndADirectoryListAsEmpty) {
    kit::TempDir dir;
    // It has the name of a save but is a directory, so slot 3 has to stay empty.
    fs::create_directory(dir / "game3.kssav");
    const auto labels = save::slot_labels(save::list_saves(dir.path()));
    // This has to stop the test on failure, since the loop indexes twelve labels.
    ASSERT_EQ(labels.size(), 12u);
    const char* names[] = {"Game 1", "Game 2", "Game 3", "Game 4",     "Game 5",     "Game 6",
                           "Game 7", "Game 8", "Quick",  "Autosave 1", "Autosave 2", "Autosave 3"};
    for (std::size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(labels[i].name, names[i]);
        EXPECT_EQ(labels[i].state, "Empty");
        EXPECT_EQ(labels[i].details, "");
    }
}

TEST(SlotList, SummaryOfPlacesCreditsAndDay) {
    // 255 stands for no place. Two equal places give one name, two different ones are joined by a
    // slash, and with one of them missing the other stands alone. The first letter is raised, and
    // a name ends after 16 characters.
    EXPECT_EQ(save::summarize(placed(255, 255, 0, 0)).place, "In flight");
    SaveState starport = placed(255, 255, 0, 0);
    starport.mode = kSavedInStarport;
    EXPECT_EQ(save::summarize(starport).place, "In flight starport");
    EXPECT_EQ(save::summarize(placed(2, 2, 0, 0)).place, "Regulus");
    EXPECT_EQ(save::summarize(placed(2, 3, 0, 0)).place, "Regulus / Port");
    EXPECT_EQ(save::summarize(placed(255, 3, 0, 0)).place, "Port");
    EXPECT_EQ(save::summarize(placed(4, 255, 0, 0)).place, "X" + std::string(15, 'x'));
    const save::SaveSummary s = save::summarize(placed(2, 2, 1000, 321));
    // The party's 1,000 and 5 from the member who is present; the absent member's 50 stay out.
    EXPECT_EQ(s.credits, 1005u);
    EXPECT_EQ(s.day, 321);
}

TEST(SlotList, AutosavesNewestFirstAndLabelsLineUp) {
    kit::TempDir dir;
    write_save(dir / "game1.kssav", placed(2, 2, 1000, 7));
    write_save(dir / "game2.kssav", placed(3, 3, 1234567, 123));
    // Twenty letters are no save, which makes the quick slot a damaged file.
    kit::write_file(dir / "quick.kssav", std::string(20, 'q'));
    for (const char* f : {"auto1.kssav", "auto2.kssav", "auto3.kssav"}) {
        write_save(dir / f, placed(2, 2, 0, 1));
    }
    const auto base = fs::file_time_type::clock::now() - std::chrono::hours(10);
    // Set after the files are written, because writing would renew the times. The order by age
    // differs from the order by name.
    fs::last_write_time(dir / "auto3.kssav", base + std::chrono::hours(1));
    fs::last_write_time(dir / "auto2.kssav", base + std::chrono::hours(2));
    fs::last_write_time(dir / "auto1.kssav", base);
    const auto entries = save::list_saves(dir.path());
    EXPECT_EQ(entries[9].file_name, "auto2.kssav");
    EXPECT_EQ(entries[10].file_name, "auto3.kssav");
    EXPECT_EQ(entries[11].file_name, "auto1.kssav");
    // The number follows the place in the list, not the file name: auto1.kssav is the oldest and
    // so becomes number 3.
    EXPECT_EQ(entries[11].number, 3);

    const auto labels = save::slot_labels(entries);
    const std::string date1 = save::date_text(entries[0].modified, save::local_time_offset());
    EXPECT_EQ(labels[0].state, "Regulus");
    // Fixed columns keep the rows aligned. The date is set flush right in 12 characters, room for
    // a two-digit day such as "17 Mar 09:05".
    EXPECT_EQ(labels[0].details,
              "Day 7    Cr 1,005      " + std::string(12 - date1.size(), ' ') + date1);
    EXPECT_TRUE(labels[1].details.starts_with("Day 123  Cr 1,234,572  "));
    EXPECT_EQ(labels[8].state, "(damaged file)");
    // A damaged file's details are as wide as a good one's.
    EXPECT_EQ(labels[8].details.size(), labels[0].details.size());
    EXPECT_EQ(labels[2].details, "");

    const auto rows = save::format_slot_rows(labels, 8, 4);
    // The name is padded to 8 and the state cut to 4 characters, with a space after each.
    EXPECT_EQ(rows[0], "Game 1   Regu " + labels[0].details);
    EXPECT_EQ(rows[2], "Game 3   Empt ");
}

TEST(SlotList, CreditsAndDates) {
    EXPECT_EQ(save::credits_text(0), "0");
    EXPECT_EQ(save::credits_text(999), "999");
    EXPECT_EQ(save::credits_text(1000), "1,000");
    EXPECT_EQ(save::credits_text(1234567), "1,234,567");
    // 2024-03-07 09:05 UTC, then an hour ahead and the start of the file-time era.
    const std::uint64_t ft = (1709802300ULL + 11644473600ULL) * 10000000ULL;
    EXPECT_EQ(save::date_text(ft, 0), "7 Mar 09:05");
    EXPECT_EQ(save::date_text(ft, 3600), "7 Mar 10:05");
    // The offset is applied before the day is taken, so ten hours back from 09:05 falls on the day
    // before.
    EXPECT_EQ(save::date_text(ft, -10 * 3600), "6 Mar 23:05");
    EXPECT_EQ(save::date_text(0, 0), "1 Jan 00:00");
}

// Last-write times across the file clock's range: the earliest it holds (1881-09-22) reads
// as its date, a time past the end the clock can convert reads as unknown (0).
TEST(SlotList, FileTimesTheClockCannotConvertReadAsUnknown) {
    using namespace std::chrono;
    using FileTime = fs::file_time_type;
    // The Unix time, in nanoseconds, of the file clock's own zero point. Converting a file time to
    // Unix time means adding this number.
    const std::int64_t epoch =
        duration_cast<nanoseconds>(file_clock::to_sys(FileTime{}).time_since_epoch()).count();
    const auto unix_ns = [](std::int64_t ns) {  // independent of the code under test
        // File times count steps of 100 ns from 1601, and 116444736000000000 of them lead up to
        // 1970. The sum stays positive for 1881 too.
        return static_cast<std::uint64_t>(ns / 100 + 116444736000000000);
    };
    const auto at = [](std::int64_t ns) { return FileTime{FileTime::duration{ns}}; };
    EXPECT_EQ(save::file_time_of(FileTime{}), unix_ns(epoch));
    EXPECT_EQ(save::file_time_of(at(-epoch)), 116444736000000000u);  // 1970-01-01
    EXPECT_EQ(save::file_time_of(FileTime::min()), unix_ns(INT64_MIN + epoch));
    // The last time that converts: adding the epoch gives exactly INT64_MAX. One nanosecond later
    // the sum would overflow, and the result is 0.
    EXPECT_EQ(save::file_time_of(at(INT64_MAX - epoch)), unix_ns(INT64_MAX));
    EXPECT_EQ(save::file_time_of(at(INT64_MAX - epoch + 1)), 0u);
    EXPECT_EQ(save::file_time_of(FileTime::max()), 0u);
}

}  // namespace
