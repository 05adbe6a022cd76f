/*
 * Checks how an image character becomes a 256-byte roster record and how rosters move between file
 * bytes, the in-memory table and the chargen image. Small hand-made item and skill tables stand
 * behind the conversion tests, so the expected slots can be worked out by hand. Loading writes the
 * table and the image together, so the load test compares both. Party slots hold a record's index
 * plus one, with 0 for nobody.
 */
#include <gtest/gtest.h>

#include "ks1/chargen/pool.h"
#include "ks1/chargen/record.h"
#include "tests/kit/records.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

using ks1::CgCharacter;
using ks1::CharacterRecord;

// A record stores an item as its code plus one, which leaves 0 for an empty slot: Gun shows up as
// 2, Rope as 6.
constexpr std::uint8_t kGun = 1, kRifle = 2, kRope = 5, kLamp = 6, kFood = 7;

ks1::CgTables items_image() {
    kit::CgDat dat;
    dat.item(kGun, 8, "Gun").item(kRifle, 13, "Rifle");
    dat.item(kRope, 0, "Rope").item(kLamp, 3, "Lamp").item(kFood, 1, "Food");
    // Pilot goes to skill slot 10; None, with 0xFF, gets no slot.
    dat.skill(4, "Pilot", 0, 10).skill(5, "None", 0, 0xFF);
    return *ks1::tables::from_cg_dat(kit::build_mz(dat.exe()));
}

CgCharacter character(std::initializer_list<std::uint8_t> from_45_down) {
    CgCharacter c{};
    // 0xFF marks an empty place among the 16 item bytes, 30 to 45. Filling runs downwards from 45,
    // so a list may hold at most 16 items before it leaves the area.
    std::fill(c.begin() + 30, c.begin() + 46, 0xFF);
    std::size_t at = 45;
    for (std::uint8_t item : from_45_down) c[at--] = item;
    return c;
}

std::vector<std::uint16_t> slots(const CharacterRecord& r) {
    std::vector<std::uint16_t> out;
    for (std::size_t s = 0; s < 23; ++s) out.push_back(kit::peek_u16(r, 204 + 2 * s));
    return out;
}

TEST(CgRecord, ItemPlacement) {
    const ks1::CgTables image = items_image();
    constexpr std::uint16_t P = 0xFFFF;
    struct Case {
        const char* what;
        CgCharacter c;
        std::vector<std::uint16_t> want;
    };
    // A weapon takes a slot pair, its code plus one and then 0xFFFF. The first four go to slots 0,
    // 3, 6 and 9, leaving single gaps at 2, 5, 8 and 11 that plain items fill first. The fifth
    // weapon uses 11 and 12, the next three start at 14, 16 and 18, and a ninth finds no room. In
    // the last case eleven Ropes fill the gaps and slots 12 to 18, so the Lamp is left out.
    const std::vector<Case> cases = {
        {"three plain items", character({kRope, kLamp, kFood}), {6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"weapon then item", character({kGun, kRope}), {2, P, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"nine weapons",
         character({kGun, kGun, kGun, kGun, kRifle, kGun, kGun, kGun, kGun}),
         {2, P, 0, 2, P, 0, 2, P, 0, 2, P, 3, P, 0, 2, P, 2, P, 2, P, 0, 0, 0}},
        {"items stop at slot 18",
         character({kGun, kGun, kGun, kGun, kRope, kRope, kRope, kRope, kRope, kRope, kRope, kRope,
                    kRope, kRope, kRope, kLamp}),
         {2, P, 6, 2, P, 6, 2, P, 6, 2, P, 6, 6, 6, 6, 6, 6, 6, 6, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CharacterRecord r =
            ks1::record::character_from_image(c.c, {}, image, std::array<std::uint8_t, 20>{});
        EXPECT_EQ(slots(r), c.want);
    }
    // The same walk marks the placed weapons as gone: eight of the nine.
    CgCharacter nine = character({kGun, kGun, kGun, kGun, kRifle, kGun, kGun, kGun, kGun});
    ks1::record::drop_placed_weapons(nine, image, 0);
    // Nine weapons sat in bytes 45 down to 37. The eight placed become 0xFF and join the 7 places
    // that were empty all along, 8 + 7 = 15, while the ninth stays at 37.
    EXPECT_EQ(std::count(nine.begin() + 30, nine.begin() + 46, 0xFF), 15);
    EXPECT_EQ(nine[37], kGun);
}

TEST(CgRecord, FieldsNameAndSkills) {
    const ks1::CgTables image = items_image();
    CgCharacter c = character({});
    const std::string name = "ABCDEFGHIJKLMNO";  // 15 characters
    std::copy(name.begin(), name.end(), c.begin() + 1);
    for (int k = 0; k < 6; ++k) c[16 + k] = static_cast<std::uint8_t>(k + 7);
    c[22] = 3;
    c[23] = 4;
    c[24] = 0xFE;
    c[27] = 200;
    c[28] = 100;
    c[50] = 0xE5;  // retirement pay 229: (229 + 11) / 240 = 1
    c[52] = 1;
    c[46] = 0x78;
    c[49] = 0x80;
    std::array<std::uint8_t, 20> previous;
    previous.fill(0xAA);
    const CharacterRecord r =
        ks1::record::character_from_image(c, {{4, 3}, {5, 9}}, image, previous);
    EXPECT_EQ(std::string(r.begin(), r.begin() + 15), name);
    EXPECT_EQ(r[15], 0);
    EXPECT_EQ(r[16], 0xAA) << "bytes after the name's zero keep the previous record";
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(r[20 + k], k + 7);
        // The six values are written twice, at 20 and again at 26.
        EXPECT_EQ(r[26 + k], k + 7);
    }
    EXPECT_EQ(r[32], 3);
    EXPECT_EQ(r[34], 0xFE);
    EXPECT_EQ(r[35], 44);  // (200 + 100) mod 256
    EXPECT_EQ(r[36], 200);
    EXPECT_EQ(r[37], 44);
    EXPECT_EQ(r[38], 45);
    EXPECT_EQ(r[39], 1);
    EXPECT_EQ(r[40], 1);
    EXPECT_EQ(r[41 + 10], 3) << "skill 4 names slot 10";
    // Bytes 41 to 203 are 163 places; 162 zeros mean that only Pilot was written and skill 5 was
    // dropped.
    EXPECT_EQ(std::count(r.begin() + 41, r.begin() + 204, 0), 162);
    EXPECT_EQ(kit::peek_u16(r, 250), 30);
    EXPECT_EQ(r[252], 0x78);
    EXPECT_EQ(r[255], 0x80);
}

TEST(CgRecord, LoadRosterFromShortEmptyAndOversizedFiles) {
    struct Case {
        const char* what;
        engine::Bytes file;
        std::uint8_t count_before;
        std::uint8_t count;
        std::size_t copied;  // bytes of the file's record area that arrive
    };
    engine::Bytes two_and_half =
        kit::roster_file({kit::char_record("A"), kit::char_record("B"), kit::char_record("C")});
    two_and_half.resize(1 + 256 * 2 + 128);
    // 200 records would run past the image's room for 15, since 0x1840 + 15 * 256 = 0x2740 is
    // where the in-use bytes begin.
    engine::Bytes huge(1 + 256 * 200, 0x33);
    huge[0] = 200;
    const std::vector<Case> cases = {
        {"count 3, two and a half records", two_and_half, 0, 3, 2 * 256 + 128},
        {"empty file keeps the count", {}, 2, 2, 0},
        {"count 0", {0}, 4, 0, 0},
        {"count 200 loads as 15", huge, 0, 15, 15 * 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ks1::CgTables image = items_image();
        const auto ds = image.ds();
        ds[0x2780] = c.count_before;
        // These in-use bytes start at 1, so the load has to clear those from the count upwards.
        std::fill(ds.begin() + 0x2740, ds.begin() + 0x274F, 1);
        std::fill(ds.begin() + 0x2750, ds.begin() + 0x2790, 0x5A);  // beyond the in-use bytes
        // Set again because the fill above covers 0x2780 too.
        ds[0x2780] = c.count_before;
        ks1::Roster roster = ks1::record::new_roster(image);
        const auto loaded = ks1::record::load_roster(roster.records, image, c.file);
        EXPECT_EQ(loaded.count, c.count);
        EXPECT_EQ(loaded.next_slot, c.count);
        EXPECT_EQ(ds[0x2780], c.count);
        EXPECT_EQ(kit::peek_u16(ds, 0x277E), c.count);
        for (std::size_t n = 0; n < 15; ++n) {
            EXPECT_EQ(ds[0x2740 + n], n < c.count ? 1 : 0) << n;
            EXPECT_EQ(roster.records.in_use[n], n < c.count ? 1 : 0) << n;
        }
        EXPECT_EQ(ds[0x2750], 0x5A) << "nothing written past the roster area";
        // The empty file has no count byte to skip, so with nothing copied the range stays empty
        // at the file's start.
        EXPECT_TRUE(std::equal(c.file.begin() + (c.copied ? 1 : 0),
                               c.file.begin() + (c.copied ? 1 + c.copied : 0),
                               ds.begin() + 0x1840));
        EXPECT_TRUE(std::equal(c.file.begin() + (c.copied ? 1 : 0),
                               c.file.begin() + (c.copied ? 1 + c.copied : 0),
                               roster.records.bytes.begin()));
    }
}

TEST(CgRecord, RosterBytesRoundTripInSlotOrder) {
    const ks1::CgTables image = items_image();
    ks1::Roster roster = ks1::record::new_roster(image);
    const engine::Bytes file = kit::roster_file(
        {kit::char_record("Ann", 3), kit::char_record("Bob", 5), kit::char_record("Cy", 7)});
    ks1::record::load_roster(roster.records, image, file);
    auto same = ks1::record::roster_file_bytes(roster.records);
    ASSERT_TRUE(same);
    EXPECT_EQ(*same, file);
    roster.records.in_use[1] = 0;  // deleted: the file closes the gap
    auto two = ks1::record::roster_file_bytes(roster.records);
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, kit::roster_file({kit::char_record("Ann", 3), kit::char_record("Cy", 7)}));
    roster.records.in_use.assign(15, 0);
    EXPECT_EQ(*ks1::record::roster_file_bytes(roster.records), engine::Bytes{0});
}

TEST(CgRecord, PartySlotsBecomeOptionalRecords) {
    cgtest::Cg cg;
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    roster.records.record(2)[0] = 'Q';
    // 3 names record 2 and 1 names record 0; 16 would be record 15, one past the last of the 15.
    roster.party = {3, 0, 16, 1, 0};
    const auto party = ks1::record::encode_party_slots(roster);
    ASSERT_TRUE(party[0]);
    EXPECT_EQ((*party[0])[0], 'Q');
    EXPECT_FALSE(party[1]);
    EXPECT_FALSE(party[2]) << "slot 16 names a record beyond the table";
    EXPECT_TRUE(party[3]);
    // Return to DOS, the main menu's fourth item, leaves with no party.
    cg.host->keys = {0x150, 0x150, 0x150, 0x0D};
    const ks1::pool::PartyOutcome out = ks1::pool::generate_party(*cg);
    EXPECT_EQ(out.outcome, 0);
    EXPECT_EQ(std::count(out.party.begin(), out.party.end(), std::nullopt), 5);
    // Each size fits a 64-bit size_t, but their product, 2 to the power 80, does not, so no table
    // comes back.
    EXPECT_FALSE(ks1::record::zeroed_table(std::size_t(1) << 40, std::size_t(1) << 40));
}

TEST(CgRecord, PartyBoxNamesTheRosterRecordsThroughTheContext) {
    cgtest::Cg cg;
    ks1::Roster roster = ks1::record::new_roster(cg->image);
    const std::string name = "Zo\xC3\xAB";  // one Latin-1 byte in the record
    const engine::Bytes bytes = {'Z', 'o', 0xEB, 0};
    std::copy(bytes.begin(), bytes.end(), roster.records.record(4).begin());
    const engine::record::RecordTable names = roster.records.names();
    // The context is given only a pointer, so the name table has to live until the draw is done.
    cg->roster_names = &names;
    cg->set_colour(5);
    const std::array<std::uint8_t, 5> party = {0, 5, 0, 0, 0};
    engine::record::draw_roster_names(*cg, party);
    EXPECT_EQ(cg->text_colour, 0);
    ASSERT_EQ(cg->texts.size(), 1u);
    EXPECT_EQ(std::get<engine::ShownText>(cg->texts[0]).text, name);
    // The cursor moved 3 * 8 = 24 pixels: three record characters, although the shown text has
    // four bytes.
    EXPECT_EQ(cg->cursor(), (ks1::CursorPos{132, 210 + 3 * 8})) << "row 132 for slot 1";
}

}  // namespace
