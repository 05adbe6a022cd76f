/*
 * Tests writing to named places in a ground game's memory image, reading them back, and capturing
 * the game as a JSON record. Each test builds its own image with ground_game(). Writes through
 * write_target or write_byte_run change the image and note name and value in a SymbolicModel;
 * read_back later compares those notes with the image, while capture_record works from the game
 * alone. Raw st::poke calls bypass the model, so the tests use them to plant values at known
 * addresses and to make memory disagree with the notes.
 */
#include "app/scenario/pokes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/ground/state/state_step.h"
#include "ks1/machine/memory_access.h"

namespace {

namespace pokes = app::pokes;
namespace st = ks1::state;
using app::schema::Value;

constexpr std::uint16_t kPartySeg = 0x9000;
constexpr std::uint16_t kWorldSeg = 0x7000;  // level maps, the current map, world law records
constexpr std::uint16_t kLevel0Cells = 0x0100;
// Records are 46 bytes long and index 0 lies one record past 0x63F4, so t.monsters[n] starts at
// kMonster1 + 46 * n. Index 2 is therefore at kMonster1 + 92 and is the record a one-based count
// calls 3.
constexpr std::uint16_t kMonster1 = 0x63F4 + 46;  // "t.monsters[0]"

// A ground image with the party block at 9000:0000 behind the pointer at 0x6D65, and level 0's
// map (240 cells) at 7000:0100.
ks1::GroundGame ground_game() {
    ks1::GroundGame game;
    // This buffer ends after kPartyBytes, unlike the full 64 KiB world segment, which lets the
    // digest test read past the end of a short segment.
    game.memory.segments[kPartySeg] = engine::Bytes(app::schema::kPartyBytes, 0);
    game.memory.segments[kWorldSeg] = engine::Bytes(0x10000, 0);
    // A far pointer is stored offset first, then segment, low byte first: 9000:0000 becomes 00 00
    // 00 90 at 0x6D65 (28005), the bytes the t.party_ptr case expects to find untouched.
    st::poke_far_ptr(game, 0x6D65, {0x0000, kPartySeg});
    st::poke_far_ptr(game, 0x606E, {kLevel0Cells, kWorldSeg});
    st::poke_ds_byte(game, 24726, 1);
    st::poke_ds_byte(game, 24727, 1);
    return game;
}

// Reads n bytes straight from the image, without going through the symbolic names, so a wrong
// address in the name lookup cannot cancel itself out. The offset wraps at 16 bits within the
// segment.
std::vector<std::uint8_t> bytes_at(const ks1::GroundGame& g, std::uint16_t seg, std::uint16_t at,
                                   unsigned n) {
    std::vector<std::uint8_t> out;
    for (unsigned i = 0; i < n; ++i)
        out.push_back(
            static_cast<std::uint8_t>(st::peek(g, seg, static_cast<std::uint16_t>(at + i), 1)));
    return out;
}

// Returns member names in the order the object holds them, so the tests can pin the order of the
// captured record as well as its contents.
std::vector<std::string> keys(const Value& object) {
    std::vector<std::string> out;
    for (const auto& [k, v] : object.items()) out.emplace_back(k);
    return out;
}

// One table covers accepted and refused writes. It pins the exact error text, because the refusals
// differ by kind of target: 300 into a map cell is a "byte overflow", while 256 into
// t.monster_count "does not fit target". A "+n" suffix addresses one byte of a field, and n must
// lie inside it: raw+45 is the last byte of a 46-byte record, raw+46 is unmapped.
TEST(ScenarioPokes, WriteTargetForms) {
    constexpr std::uint16_t ds = ks1::kDataSegment;
    // A map cell takes 3 bytes with attr last, so cell 5 has its attr at 0x0100 + 15 + 2 = 0x0111.
    // The map has 240 cells, so index 240 is the first one refused.
    const std::uint16_t cell5 = kLevel0Cells + 3 * 5 + 2;
    const struct {
        const char* name;
        std::uint32_t value;
        const char* error;  // empty: the write succeeds
        std::uint16_t segment, offset;
        // May run longer than the field to show that its neighbour is left alone: t.squad_broken
        // lists three bytes, FF FF 00, for a two-byte write.
        std::vector<std::uint8_t> bytes;  // what the place holds afterwards
    } cases[] = {
        {"t.maps[0].cells[5].attr",
         300,
         "t.maps[0].cells[5].attr: byte overflow",
         kWorldSeg,
         cell5,
         {0}},
        {"t.maps[0].cells[5].attr", 200, "", kWorldSeg, cell5, {200}},
        {"t.maps[0].cells[5].attr+0", 7, "", kWorldSeg, cell5, {7}},
        {"t.maps[0].cells[5].attr+1",
         7,
         "t.maps[0].cells[5].attr+1: byte outside indirect target",
         kWorldSeg,
         cell5,
         {0}},
        {"t.maps[0].cells[240].attr",
         1,
         "t.maps[0].cells[240].attr: unknown symbolic target",
         kWorldSeg,
         kLevel0Cells + 3 * 240 + 2,
         {0}},
        {"t.monster_count", 255, "", ds, 25624, {0xFF}},
        {"t.monster_count", 256, "t.monster_count: value does not fit target", ds, 25624, {0}},
        {"t.squad_broken", 65535, "", ds, 27918, {0xFF, 0xFF, 0}},
        {"t.squad_broken",
         65536,
         "t.squad_broken: value does not fit target",
         ds,
         27918,
         {0, 0, 0}},
        {"t.row", 65535, "", ds, 0x6B6C, {0xFF, 0xFF}},  // -1 as a 16-bit pattern
        {"party.credits", 0xDEADBEEF, "", kPartySeg, 136, {0xEF, 0xBE, 0xAD, 0xDE}},
        {"t.monsters[0].raw+3", 255, "", ds, kMonster1 + 3, {0xFF}},
        {"t.monsters[0].raw+3",
         256,
         "t.monsters[0].raw+3: value does not fit target",
         ds,
         kMonster1 + 3,
         {0}},
        {"t.monsters[0].raw",
         1,
         "t.monsters[0].raw: value does not fit target",
         ds,
         kMonster1,
         {0}},
        {"t.no_such_field", 1, "t.no_such_field: unknown symbolic target", ds, 0, {0}},
        {"t.party_ptr", 5, "unmapped symbolic poke t.party_ptr+0", ds, 28005, {0, 0, 0, 0x90}},
        {"t.monsters[0].raw+46",
         1,
         "unmapped symbolic poke t.monsters[0].raw+46",
         ds,
         kMonster1 + 46,
         {0}},
        {"t.monsters[0].raw+x", 1, "invalid poke byte index", ds, kMonster1, {0}},
        {"rng.S+0", 1, "unmodeled poke rng.S+0", ds, 0x5C20, {0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
        // A fresh image and model for each case, so bytes or notes left by one write cannot
        // satisfy the checks of the next.
        ks1::GroundGame game = ground_game();
        pokes::SymbolicModel model;
        const auto written = pokes::write_target(model, game, c.name, c.value);
        if (*c.error == '\0') {
            ASSERT_TRUE(written) << written.error();
            ASSERT_EQ(model.written.size(), 1u);
            // The note is kept under the name exactly as the caller spelled it, suffix included,
            // and holds the unsigned value.
            EXPECT_EQ(model.written.at(c.name), c.value);
            const auto back = pokes::read_target(model, game, c.name);
            ASSERT_TRUE(back) << back.error();
            // Reading gives the unsigned bit pattern: t.row comes back as 65535, not -1.
            EXPECT_EQ(*back, c.value);
        } else {
            ASSERT_FALSE(written);
            EXPECT_EQ(written.error(), c.error);
            // A refused write must leave no note, or a later read_back would check a value that
            // was never stored.
            EXPECT_TRUE(model.written.empty());
        }
        // Runs for refused writes too, which must leave memory as ground_game() made it. The
        // rng.S+0 case looks at 0x5C20, where the T seed lives, to show that a refused S write
        // does not spill into it.
        EXPECT_EQ(bytes_at(game, c.segment, c.offset, static_cast<unsigned>(c.bytes.size())),
                  c.bytes);
    }
}

TEST(ScenarioPokes, SeedAndRepeatedWrites) {
    ks1::GroundGame game = ground_game();
    pokes::SymbolicModel model;
    ASSERT_TRUE(pokes::write_target(model, game, "rng.T", 0x12345678));
    // The T seed exists twice, as game.rng_state and as four bytes at 0x5C20 in the data segment;
    // one write has to update both or they drift apart.
    EXPECT_EQ(game.rng_state, 0x12345678u);
    EXPECT_EQ(bytes_at(game, ks1::kDataSegment, 0x5C20, 4),
              (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(model.written, (std::map<std::string, std::uint32_t>{{"rng.T", 0x12345678}}));
    // Byte suffixes count from the low end: 0x12345678 is stored as 78 56 34 12, so +2 is 0x34.
    EXPECT_EQ(*pokes::read_target(model, game, "rng.T+2"), 0x34u);

    ASSERT_TRUE(pokes::write_target(model, game, "t.monster_count", 4));
    // A second write to a name replaces its note instead of adding one, so the model expects the
    // last value: two names in total, with t.monster_count at 9.
    ASSERT_TRUE(pokes::write_target(model, game, "t.monster_count", 9));
    EXPECT_EQ(model.written.size(), 2u);
    EXPECT_EQ(model.written.at("t.monster_count"), 9u);
}

// Reading has its own refusals. An unknown name is an "unmapped symbolic poke" here but an
// "unknown symbolic target" when written, and a whole raw record can be read only byte by byte.
TEST(ScenarioPokes, ReadTargetForms) {
    ks1::GroundGame game = ground_game();
    const pokes::SymbolicModel model;
    const struct {
        const char* name;
        const char* error;
    } failures[] = {
        {"t.monsters[0].raw", "t.monsters[0].raw: use byte targets for a byte span"},
        {"t.no_such_field", "unmapped symbolic poke t.no_such_field"},
        {"t.party_ptr", "unmapped symbolic poke t.party_ptr"},
        {"t.monsters[0].raw+q", "invalid poke byte index"},
    };
    for (const auto& f : failures) {
        const auto r = pokes::read_target(model, game, f.name);
        ASSERT_FALSE(r) << f.name;
        EXPECT_EQ(r.error(), f.error);
    }
    // "party" reads through the far pointer, its offset included.
    game.memory.segments[kPartySeg] = engine::Bytes(0x2000, 0);
    // The block now starts at offset 0x10, so credits at field offset 136 sit at 0x10 + 136 = 152.
    // Code that used the segment but ignored the offset would read zeros here.
    st::poke_far_ptr(game, 0x6D65, {0x0010, kPartySeg});
    st::poke(game, kPartySeg, 0x10 + 136, 0x01020304, 4);
    EXPECT_EQ(*pokes::read_target(model, game, "party.credits"), 0x01020304u);
    EXPECT_EQ(*pokes::read_target(model, game, "party.credits+3"), 0x01u);
    // World law reads through its pointer while it is set; unset, the name is no target.
    EXPECT_FALSE(pokes::read_target(model, game, "t.world_law"));
    st::poke_far_ptr(game, 0x5E02, {0x0040, kWorldSeg});
    // The law byte is 6 past the pointer's target: 0x40 + 6 = 0x46.
    st::poke(game, kWorldSeg, 0x46, 11, 1);
    EXPECT_EQ(*pokes::read_target(model, game, "t.world_law"), 11u);
}

TEST(ScenarioPokes, ByteRuns) {
    ks1::GroundGame game = ground_game();
    pokes::SymbolicModel model;
    // An empty run succeeds and notes nothing.
    ASSERT_TRUE(pokes::write_byte_run(model, game, "t.monsters[0].raw", {}));
    EXPECT_TRUE(model.written.empty());

    // One byte more than a record holds. Values are index + 1, so no byte is 0 and each shows
    // which index it came from.
    engine::Bytes record(47);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i + 1);
    const auto run = pokes::write_byte_run(model, game, "t.monsters[0].raw", record);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error(), "unmapped symbolic poke t.monsters[0].raw+46");
    // A run is not undone on failure: the 46 bytes before the bad index stay written and noted,
    // each under its own "+n" name, and the byte after the record stays 0.
    EXPECT_EQ(model.written.size(), 46u);
    EXPECT_EQ(model.written.at("t.monsters[0].raw+45"), 46u);
    EXPECT_EQ(bytes_at(game, ks1::kDataSegment, kMonster1, 46),
              std::vector<std::uint8_t>(record.begin(), record.end() - 1));
    EXPECT_EQ(st::peek_ds(game, kMonster1 + 46, 1), 0u);
}

TEST(ScenarioPokes, ReadBackOrderStagesAndMismatch) {
    ks1::GroundGame game = ground_game();
    pokes::SymbolicModel model;
    EXPECT_TRUE(pokes::read_back(model, game)->empty());
    for (const char* name :
         {"t.monsters[2].raw+0", "party.credits", "t.monsters[10].raw+0", "party.chars[1].hits"})
        ASSERT_TRUE(pokes::write_target(model, game, name, 5)) << name;
    // Replaces the 5 written in the loop, so read_back has to report 70000.
    ASSERT_TRUE(pokes::write_target(model, game, "party.credits", 70000));
    const auto first = pokes::read_back(model, game);
    ASSERT_TRUE(first) << first.error();
    std::vector<std::string> names;
    for (const auto& e : *first) names.push_back(e.name);
    // The order is that of the names as text, not of writing or of array index: "[10]" comes
    // before "[2]" because '1' sorts before '2', and "party.chars" before "party.credits" because
    // 'h' sorts before 'r'.
    EXPECT_EQ(names, (std::vector<std::string>{"party.chars[1].hits", "party.credits",
                                               "t.monsters[10].raw+0", "t.monsters[2].raw+0"}));
    EXPECT_EQ((*first)[1].value, Value(70000u));
    EXPECT_TRUE((*first)[1].value.is_number_unsigned());

    // The loader's first stage ends: its names leave the record, and a later change of them
    // is no mismatch.
    for (const auto& e : *first) model.written.erase(e.name);
    // Changes credits in memory from 70000 to 1. With its note erased above, this must go
    // unnoticed.
    st::poke(game, kPartySeg, 136, 1, 4);
    ASSERT_TRUE(pokes::write_target(model, game, "t.monsters[2].attitude", 3));
    const auto second = pokes::read_back(model, game);
    ASSERT_TRUE(second) << second.error();
    ASSERT_EQ(second->size(), 1u);
    EXPECT_EQ((*second)[0].name, "t.monsters[2].attitude");

    // A later rebuild of record 3 changes the attitude byte behind the recorded write.
    st::poke_ds_byte(game, kMonster1 + 2 * 46 + 13, 9);
    const auto stale = pokes::read_back(model, game);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error(),
              "t.monsters[2].attitude: final read-back mismatch (expected 3, got 9)");
}

TEST(ScenarioPokes, CaptureRecordShape) {
    ks1::GroundGame game = ground_game();
    // Only rng_state is set, not the bytes at 0x5C20, so the captured T value (0xCAFEF00D is
    // 3405705229) must come from the field.
    game.rng_state = 0xCAFEF00D;
    // A word of 0xFFFE has to be captured as signed, giving x = -2.
    st::poke_ds_word(game, kMonster1 + 0x20, 0xFFFE);
    st::poke_ds_byte(game, kMonster1 + 0x0D, 4);
    // The last of the 20 office bytes, which catches a capture that stops one short.
    st::poke_ds_byte(game, 0x5DFB + 19, 1);
    const Value record = pokes::capture_record(game);
    EXPECT_EQ(keys(record),
              (std::vector<std::string>{"v", "step", "key", "prog", "rng", "party", "t", "bios"}));
    EXPECT_EQ(record["v"], 1);
    EXPECT_EQ(record["step"], 0);
    EXPECT_TRUE(record["key"].is_null());
    EXPECT_EQ(record["prog"], "T");
    EXPECT_EQ(record["rng"].dump(), R"({"STARTUP":null,"CG":null,"T":3405705229,"S":null})");
    EXPECT_EQ(record["bios"]["ticks"], st::peek(game, ks1::kBiosSegment, 0x6C, 4));

    const Value& t = record["t"];
    // Unlike read_target, which refuses t.world_law while its pointer is unset, the capture must
    // always have a value to report.
    EXPECT_EQ(t["world_law"], 0);  // a 0:0 pointer reads 0
    EXPECT_EQ(t["office_open"].size(), 20u);
    EXPECT_EQ(t["office_open"][19], 1);
    ASSERT_EQ(t["monsters"].size(), 32u);
    const Value& m = t["monsters"][0];
    EXPECT_EQ(m["x"], -2);
    EXPECT_EQ(m["attitude"], 4);
    EXPECT_EQ(keys(m), (std::vector<std::string>{
                           "level",    "x",       "y",         "attitude", "hits",     "weapon",
                           "ammo",     "raw",     "id",        "home_row", "home_col", "type",
                           "move",     "picture", "rank",      "token",    "facing",   "steps",
                           "reactive", "turn",    "animation", "morale"}));
    // 46 bytes as two hex digits each.
    EXPECT_EQ(m["raw"].get<std::string>().size(), 92u);
    const auto tk = keys(t);
    const auto at = std::find(tk.begin(), tk.end(), "monsters");
    ASSERT_NE(at, tk.end());
    EXPECT_EQ(std::vector<std::string>(at + 1, tk.end()),
              (std::vector<std::string>{"vehicle_row", "vehicle_col", "vehicle_picture_id",
                                        "vehicle_picture_height", "vehicle_picture_width",
                                        "starport_area", "squad_broken"}));
    const Value again = pokes::capture_record(game);
    EXPECT_EQ(again.dump(), record.dump());  // member for member, in order

    st::poke_far_ptr(game, 0x5E02, {0x0040, kWorldSeg});
    st::poke(game, kWorldSeg, 0x46, 11, 1);
    EXPECT_EQ(pokes::capture_record(game)["t"]["world_law"], 11);
}

// The map digest covers 36 x cols x rows12 bytes from the far pointer at 0x00BC, so 20 x 2 gives
// 1440. Bytes the image cannot supply count as zeros, without shortening the span or wrapping to
// the segment's start: from 0xFF00 only 256 bytes remain, and 1184 zeros follow.
TEST(ScenarioPokes, CaptureMapDigest) {
    constexpr const char* kNoBytes = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    const struct {
        std::uint16_t cols;
        std::uint8_t rows12;
        std::uint16_t segment, offset;
        std::uint32_t inside;  // bytes read from the segment; the rest of 36 x cols x rows12 is 0
    } cases[] = {
        {0, 2, kWorldSeg, 0x0200, 0},    {0xFFFF, 2, kWorldSeg, 0x0200, 0},
        {20, 0, kWorldSeg, 0x0200, 0},   {20, 2, kWorldSeg, 0x0200, 1440},
        {20, 2, kWorldSeg, 0xFF00, 256},  // past the segment's end: zeros
        {20, 2, 0x5000, 0x0200, 0},       // a segment the image lacks reads zeros
        {20, 2, kPartySeg, 0x0F80, 6},    // past the end of a short buffer: zeros
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + " x " + std::to_string(c.rows12));
        ks1::GroundGame game = ground_game();
        engine::Bytes& seg = game.memory.segments[kWorldSeg];
        // The pattern takes 256 different values before it repeats, so a read that starts a few
        // bytes off changes the digest.
        for (std::size_t i = 0; i < seg.size(); ++i) seg[i] = static_cast<std::uint8_t>(i * 7 + 1);
        engine::Bytes& party = game.memory.segments[kPartySeg];
        for (std::size_t i = 0; i < party.size(); ++i) party[i] = static_cast<std::uint8_t>(i + 3);
        st::poke_far_ptr(game, 0x00BC, {c.offset, c.segment});
        st::poke_ds_word(game, 0x6D2B, c.cols);
        st::poke_ds_byte(game, 0x5C3A, c.rows12);
        // The column count is signed: 0xFFFF is -1 and must give an empty span, not 65535 columns.
        const std::int16_t cols = static_cast<std::int16_t>(c.cols);
        const std::size_t length = cols > 0 ? 36u * static_cast<std::size_t>(cols) * c.rows12 : 0;
        const engine::Bytes& held = c.segment == kPartySeg ? party : seg;
        engine::Bytes expected(held.begin() + c.offset, held.begin() + c.offset + c.inside);
        expected.resize(length, 0);
        const std::string digest = pokes::capture_record(game)["t"]["map_sha1"];
        EXPECT_EQ(digest, app::schema::sha1_hex(expected));
        if (length == 0) {
            EXPECT_EQ(digest, kNoBytes);
        }
    }
}

// The largest span the map size fields allow (300,792,060 bytes), hashed without holding it;
// map_digest_golden.py beside this file derives the digest.
TEST(ScenarioPokes, CaptureMapDigestOfTheLargestMap) {
    ks1::GroundGame game = ground_game();
    engine::Bytes& seg = game.memory.segments[kWorldSeg];
    for (std::size_t i = 0; i < seg.size(); ++i) seg[i] = static_cast<std::uint8_t>(i * 7 + 1);
    st::poke_far_ptr(game, 0x00BC, {0x0200, kWorldSeg});
    // The highest positive signed word with the highest byte gives 36 x 32767 x 255 = 300,801,060
    // bytes. Only 65,024 of them, from 0x0200 to the segment's end, come from memory; the rest are
    // zeros.
    st::poke_ds_word(game, 0x6D2B, 32767);
    st::poke_ds_byte(game, 0x5C3A, 255);
    EXPECT_EQ(pokes::capture_record(game)["t"]["map_sha1"],
              "51d375481adcffe01cc887d328201868fc17470c");
}

// Capturing the party and encoding the result must give back the live block byte for byte, so the
// capture may not drop bytes that no decoded value shows, such as those behind a text terminator.
TEST(ScenarioPokes, CapturedPartyEncodesToTheLiveBlock) {
    const Value& party_node = app::schema::reviewed_schema().at("properties").at("party");
    ks1::GroundGame game = ground_game();
    engine::Bytes& block = game.memory.segments[kPartySeg];
    // Every byte set, text fields with bytes behind their terminator included.
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i * 37 + 5);
    pokes::SymbolicModel model;
    ASSERT_TRUE(
        pokes::write_byte_run(model, game, "party.ship_name", engine::Bytes{'K', 'E', 'S', 0}));
    ASSERT_TRUE(pokes::write_target(model, game, "party.credits", 123456));
    ASSERT_TRUE(pokes::write_target(model, game, "party.chars[1].hits", 40));
    const auto encoded =
        app::schema::encode_party(party_node, pokes::capture_record(game)["party"]);
    ASSERT_TRUE(encoded) << encoded.error();
    EXPECT_EQ(*encoded, block);

    // No party block: the capture decodes an empty block.
    ks1::GroundGame bare;
    const auto empty = app::schema::encode_party(party_node, pokes::capture_record(bare)["party"]);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_EQ(*empty, engine::Bytes(app::schema::kPartyBytes, 0));
}

}  // namespace
