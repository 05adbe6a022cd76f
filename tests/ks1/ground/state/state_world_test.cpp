/*
 * Runs init_world on small made-up world files and checks it down to the order of single memory
 * writes. The main test traces a call and compares its writes with a list built by hand from the
 * same sample level, with a separate copy of the random generator supplying the drawn values.
 * Other tests cover refusals, the trace line, the release of stored map segments and the reset of
 * combat state. The last test covers mark_cell_visited, which flags the map cell under the party.
 */
#include "ks1/ground/state/state_world.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/data/world.h"
#include "ks1/ground/combat/squad.h"
#include "ks1/machine/memory_access.h"
#include "ks1/machine/trace.h"
#include "tests/kit/ground_pictures.h"
#include "tests/kit/world.h"
#include "tests/kit/world_file.h"
#include "tests/ks1/ground/services_fixture.h"

namespace state_world_test {

namespace {

using engine::Bytes;
using ks1::GroundGame;
using services_test::host_of;
using services_test::make_game;
namespace state = ks1::state;
namespace world = engine::world;

using Write = std::tuple<std::uint16_t, std::uint16_t, Bytes>;  // segment, offset, bytes

constexpr std::uint16_t kDs = ks1::kDataSegment;

// Low byte first, as the program's memory holds numbers: le(600, 2) gives 0x58, 0x02.
Bytes le(std::uint32_t v, unsigned n) {
    Bytes b;
    for (unsigned i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return b;
}

// The level of world 1, level 2 (entry 6): start (300, 7), tileset bytes 2, 1, 0 and a line
// feed, level byte 14 of 3; three characters: one flagged, one gone, one of kind 4.
world::Outdoor sample_outdoor() {
    world::Outdoor o;
    o.level = kit::sample_level();
    o.level.value28 = 0x0A000102;
    o.level.value32 = 300;
    o.level.value34 = 7;
    // Just the low byte, 3, turns up in the expected writes, as the single byte at 0x6418. It
    // agrees with the three objects added below.
    o.level.value14 = 0x11223303;
    for (std::uint8_t n = 0; n < 3; ++n) o.objects.push_back(kit::sample_object(n));
    o.objects[2].bytes7[0] = 4;
    o.extras = {{0x1234, 0xAABBCCDD}, {0x5678, 0x01020304}};
    return o;
}

Bytes outdoor_bytes(const world::Outdoor& o) {
    kit::OutdoorPlan plan;
    plan.level = o.level;
    // Five words are given here. The sixth that init_world writes is an offset, which the expected
    // list takes from world::kFirstArea.
    plan.words = {11, 22, 33, 44, 55};
    plan.objects = o.objects;
    plan.extras = o.extras;
    return kit::outdoor_entry(plan);
}

Bytes sample_wdat() {
    return kit::world_file({{6, outdoor_bytes(sample_outdoor())}});
}

// A game whose files hold W.DAT; its party marks character 0x101 gone and 0x100 flagged.
GroundGame world_game(const Bytes& wdat) {
    GroundGame game = make_game();
    static_cast<kit::FakeFiles&>(*game.files).put("W.DAT", wdat);
    static_cast<kit::FakeFiles&>(*game.files).put("C.DAT", kit::numbered_pictures(8));
    // Each table holds one bit per character. 0x101 / 8 is 32 with remainder 1, so the gone mark
    // is bit 1 of byte 8 + 32 = 40. 0x100 has remainder 0, so its flag is bit 0 of byte 58 + 32 =
    // 90.
    state::party_poke_byte(game, 8 + 0x101 / 8, 0x02);
    state::party_poke_byte(game, 58 + 0x100 / 8, 0x01);
    return game;
}

// The writes of one call, through the ground trace.
std::vector<Write> traced_writes(GroundGame& game, bool& entered, std::uint16_t w,
                                 std::uint16_t l) {
    game.trace.on = true;
    game.trace.lean = true;
    // The entry is opened by hand and never closed, so the writes can be read from the open list
    // after the call. A write is recorded only while some routine is open.
    ks1::trace::enter_routine(game.trace, "init_world", {});
    entered = state::init_world(game, w, l);
    std::vector<Write> out;
    for (const ks1::TraceWrite& t : game.trace.open.back().writes)
        out.emplace_back(t.segment, t.offset, t.bytes);
    return out;
}

// The generator of the 1990 program from state 0: the results of bounded draws.
struct Draws {
    std::uint32_t state = 0;
    std::uint16_t next(std::uint16_t n, std::uint32_t* after) {
        // The unsigned state wraps at 32 bits, and a draw uses bits 16 to 30. From state 0 the
        // first state is 1, which draws 0. The second is 22695478, whose upper part is 346, so a
        // draw below 5 gives 346 % 5 = 1.
        state = state * 22695477u + 1u;
        *after = state;
        return static_cast<std::uint16_t>(((state >> 16) & 0x7FFF) % n);
    }
};

TEST(InitWorld, WritesTheLevelInTheWriteOrderOfThe1990Program) {
    const Bytes wdat = sample_wdat();
    GroundGame game = world_game(wdat);
    game.recording = true;
    bool entered = false;
    const std::vector<Write> writes = traced_writes(game, entered, 1, 2);
    ASSERT_TRUE(entered);

    const world::Outdoor o = sample_outdoor();
    Draws draws;
    std::uint32_t rng = 0;
    std::vector<Write> expected;
    // Appends one expected data-segment write. The width matters, because a word written as two
    // single bytes would make two entries and fail the comparison.
    auto ds = [&](std::uint16_t at, std::uint32_t v, unsigned n) {
        expected.emplace_back(kDs, at, le(v, n));
    };
    Bytes level;
    world::write_level(o.level, level);
    expected.emplace_back(kDs, 0x5E06, level);
    // The sixth word is the object-list offset: right after the level, no areas.
    const std::uint16_t words[] = {11, 22, 33, 44, 55, world::kFirstArea};
    for (int i = 0; i < 6; ++i) ds(0x6C2F + 2 * i, words[i], 2);
    // Offset and segment of a far pointer, written as two words. 0x3062 is the data segment, and
    // 0x5E14 lies 14 bytes into the level record just written at 0x5E06.
    ds(0x5E02, 0x5E14, 2);
    ds(0x5E04, 0x3062, 2);
    // The start position goes out first as single bytes, so 300, which is 0x12C, keeps only 0x2C.
    // The words that follow hold twice the position, 600 and 14, each stored in two places.
    ds(0x00FA, 0x2C, 1);
    ds(0x00FB, 7, 1);
    ds(0x6B6C, 600, 2);
    ds(0x6C27, 600, 2);
    ds(0x63F5, 14, 2);
    ds(0x6420, 14, 2);
    // World and level numbers go into the party block at bytes 6 and 7, through its segment and
    // not through the data segment.
    expected.emplace_back(0x9000, 6, Bytes{1});
    expected.emplace_back(0x9000, 7, Bytes{2});
    ds(0x4CE5, 0, 1);
    // The table of W.DAT is read past its first doubleword, so entry 6 is found at byte 4 * 6 + 4
    // = 28.
    ds(0x6B52, state::read_u32_at(wdat, 4 * 6 + 4), 4);
    // Level pictures 2, 1, 0 go into slots 3, 4, 5 from C.DAT pictures 6, 5, 4; the empty
    // slot tables read as picture 0 in every slot.
    for (const auto& [a, slot] : {std::pair{2, 3}, std::pair{1, 4}, std::pair{0, 5}}) {
        const kit::PicFile pic = kit::numbered_picture(a + 4);
        // Slot records are 24 bytes apart: slot 3 starts at 0x6298 + 72 = 0x62E0.
        const auto d = static_cast<std::uint16_t>(0x6298 + 24 * slot);
        ds(0x4D8A, a + 4, 1);
        // This address is also the entry for level picture 0 in the table filled at the end of the
        // round. Picture 0 comes last, so its final value is slot 5.
        ds(0x6FC6, 0, 1);
        ds(0x4CE5, 1, 1);
        expected.emplace_back(kDs, 0x524E, Bytes(pic.palette.begin(), pic.palette.end()));
        // The four leading words are written twice with the last two exchanged. Memory ends up
        // with 4 and 1, so only the trace can show the first pass.
        for (const auto& [w4, w6] : {std::pair{1, 4}, std::pair{4, 1}}) {
            ds(d, pic.height, 2);
            ds(d + 2, pic.width, 2);
            ds(d + 4, w4, 2);
            ds(d + 6, w6, 2);
        }
        ds(d + 0x10, 1, 2);
        ds(d + 0x12, 1, 2);
        ds(d + 0x0C, pic.height, 2);
        ds(d + 0x0E, pic.width, 2);
        // Two tables that are inverses of each other, from level picture to slot and from slot to
        // level picture. For picture 2, 0x6FC8 receives 3 and 0x4CE1 receives 2.
        ds(0x6FC6 + a, slot, 1);
        ds(0x4CDE + slot, a, 1);
    }
    ds(0x6418, 3, 1);
    for (std::uint16_t k = 0; k < 3; ++k) {
        // Character records are 46 bytes apart, so the third starts at 0x6422 + 92 = 0x647E.
        const std::uint16_t r = 0x6422 + 46 * k;
        Bytes record;
        world::write_object(o.objects[k], record);
        expected.emplace_back(kDs, r, record);
        // The character marked gone gets its record and this one byte, then nothing more. It uses
        // no random draws, so character 2 continues the sequence where character 0 stopped.
        if (k == 1) {
            ds(r + 2, 20, 1);
            continue;
        }
        // These two words are doubled like the start position: 0x0303 becomes 0x0606.
        ds(r + 3, 0x0303 * 2, 2);
        ds(r + 5, 0x0505 * 2, 2);
        ds(r + 32, 0, 2);
        ds(r + 34, 0, 2);
        // The new generator state is written back before the drawn value is stored, so each draw
        // shows up as two writes in this order. For character 0 the draws are 0 and 1, which store
        // 0 at offset 36 and 1 + 5 = 6 at offset 37.
        const std::uint16_t a = draws.next(8, &rng);
        ds(0x5C20, rng, 4);
        ds(r + 36, a, 1);
        const std::uint16_t b = draws.next(5, &rng);
        ds(0x5C20, rng, 4);
        ds(r + 37, b + 5, 1);
        ds(r + 39, 1, 1);
        ds(r + 40, 1, 1);
        ds(r + 42, 0, 2);
        ds(r + 44, 0, 2);
        ds(r + 41, k * 10, 1);  // byte 11 of sample object k is k
        ds(r + 8, 8 + 2, 1);
        ds(r + 38, 0, 1);
        // Overwrites the 1 stored at the same offset a few writes earlier, so both writes have to
        // be in the list.
        if (k == 2) ds(r + 40, 0xFF, 1);
        if (k == 0) ds(r + 26, 466, 2);
    }
    ds(0x6B69, 2, 1);
    for (std::uint16_t j = 0; j < 2; ++j) {
        Bytes extra;
        world::write_extra(o.extras[j], extra);
        // An extra takes six bytes, a word and a doubleword, which gives the step between them.
        expected.emplace_back(kDs, 0x6340 + 6 * j, extra);
    }
    ds(0x6B63, 0, 1);
    // A draw below 25 plus 5 stores a value from 5 to 29.
    const std::uint16_t c = draws.next(25, &rng);
    ds(0x5C20, rng, 4);
    ds(0x6D12, c + 5, 1);
    // The sum is 110000, too large for a word, hence the four bytes.
    ds(0x6D13, 12 * 5000 + 50000, 4);
    // Eight far pointers are cleared, each as an offset word and then a segment word.
    for (std::uint16_t m = 0; m < 8; ++m) {
        ds(0x606E + 4 * m, 0, 2);
        ds(0x6070 + 4 * m, 0, 2);
    }

    // The sizes must agree before the loop, which indexes both lists with one counter.
    ASSERT_EQ(writes.size(), expected.size());
    for (std::size_t i = 0; i < writes.size(); ++i) EXPECT_EQ(writes[i], expected[i]) << i;
    EXPECT_EQ(game.rng_draws.size(), 5u);  // two for each character not gone, one at the end
    EXPECT_EQ(game.rng_state, rng);
}

// Most refusals come before any write to the data segment. The bad tileset byte is noticed only
// after the level and start position are in memory, and these are not rolled back, so a false
// result does not mean that memory is unchanged.
TEST(InitWorld, RefusesWhatItCannotEnter) {
    world::Outdoor bad_tileset = sample_outdoor();
    bad_tileset.level.value28 = 0x0A00010C;  // picture 12 does not exist
    struct Case {
        const char* what;
        std::optional<Bytes> wdat;
        std::uint16_t w, l;
        bool writes;  // whether the level was written before the refusal
    };
    // World 1, level 2 is entry 6. The file made with six entries ends at entry 5, and the file
    // made without an outdoor entry has something there that init_world will not enter.
    const Case cases[] = {
        {"world 4 has two levels", sample_wdat(), 4, 2, false},
        {"no world 8", sample_wdat(), 8, 0, false},
        {"no W.DAT", std::nullopt, 1, 2, false},
        {"a W.DAT the loader rejects", Bytes{1, 0, 0, 0, 8, 0, 0, 0}, 1, 2, false},
        {"too few entries", kit::world_file({}, 6), 1, 2, false},
        {"an indoor entry", kit::world_file({}), 1, 2, false},
        {"a bad tileset byte", kit::world_file({{6, outdoor_bytes(bad_tileset)}}), 1, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame game = make_game();
        // Without a value the file is not put at all, which is the missing-file case.
        if (c.wdat) static_cast<kit::FakeFiles&>(*game.files).put("W.DAT", *c.wdat);
        const ks1::Ds before = game.memory.ds;
        EXPECT_FALSE(state::init_world(game, c.w, c.l));
        EXPECT_EQ(game.memory.ds != before, c.writes);
        if (c.writes) {
            EXPECT_EQ(state::peek(game, kDs, 0x6B6C, 2), 600u);  // start position written
            EXPECT_EQ(state::peek(game, kDs, 0x6418, 1), 0u);    // characters not
        }
    }
}

// Both data files are written to the overlay, and the call succeeds with them. The search is
// anchored at position 0, so the init_world line must be the first text in boot.jsonl.
TEST(InitWorld, TracesItsCallAndReadsTheOverlayFirst) {
    GroundGame game = services_test::recorded_game();
    game.overlay.emplace();
    ASSERT_TRUE(game.overlay->write("W.DAT", sample_wdat()));
    ASSERT_TRUE(game.overlay->write("C.DAT", kit::numbered_pictures(8)));
    EXPECT_TRUE(state::init_world(game, 1, 2));
    const std::string trace = host_of(game).file_text("boot.jsonl");
    EXPECT_EQ(trace.rfind("{\"name\":\"init_world\",\"args\":[1, 2],", 0), 0u);
}

TEST(InitWorld, DropsTheSegmentsOfStoredMaps) {
    GroundGame game = world_game(sample_wdat());
    for (std::uint16_t seg : {0x6000, 0x8800, 0x6100, 0x6200}) state::alloc_segment(game, seg, 16);
    state::poke_far_ptr(game, 0x606E, {0, 0x6000});       // dropped
    state::poke_far_ptr(game, 0x606E + 4, {0, 0x8800});   // above the range: kept
    state::poke_far_ptr(game, 0x606E + 8, {0, 0x6100});   // the party block's segment: kept
    state::poke_far_ptr(game, 0x606E + 12, {2, 0x6200});  // not at offset 0: kept
    // This word names the segment that must be kept even though the third pointer refers to it at
    // offset 0 and within the range.
    state::poke_ds_word(game, 0x6D67, 0x6100);
    ASSERT_TRUE(state::init_world(game, 1, 2));
    EXPECT_FALSE(game.memory.segments.contains(0x6000));
    for (std::uint16_t seg : {0x8800, 0x6100, 0x6200})
        EXPECT_TRUE(game.memory.segments.contains(seg)) << seg;
    // All eight pointers are cleared, including those whose segments were kept.
    for (std::uint16_t m = 0; m < 8; ++m)
        EXPECT_EQ(state::peek_far_ptr(game, 0x606E + 4 * m), (state::FarPtr{0, 0}));
}

// Many fields are given values that differ from a fresh state, so a field left out of the reset
// shows up in the comparison. The worn ablative entry, the log and the logged count are the ones
// expected to survive.
TEST(InitWorld, ClearsThePerWorldPartyCombatState) {
    GroundGame game = make_game();
    ks1::squad::CombatState combat;
    combat.encounter = true;
    combat.round = 4;
    combat.pools[3] = 9;
    combat.derived = {1};
    combat.ablat_worn[0] = 2;
    combat.p1.done = {"ambush"};
    combat.p1.encounter.emplace();
    combat.p1.npcs[3] = {};
    combat.p1.acting = ks1::round::Unit{};
    combat.p1.strip = "strip";
    combat.p1.explore_ticks = 5;
    combat.p1.walked = 6;
    combat.p1.log = {"line"};
    combat.p1.logged = 1;
    combat.fire.reloading[1] = true;
    combat.p22.declared = 3;
    combat.p6.advance[2] = true;
    game.combat = combat;
    EXPECT_FALSE(state::init_world(game, 9, 0));  // reset before the world is looked at

    ks1::squad::CombatState expected;
    expected.ablat_worn[0] = 2;
    expected.p1.log = {"line"};
    expected.p1.logged = 1;
    EXPECT_EQ(*game.combat, expected);
}

// Bit 0x40 is the visited mark. It is added once, beside bits already there such as 0x80. A cell
// that has it, or that has bit 0x20, is left alone and the result is false.
TEST(MarkCellVisited, MarksTheCellUnderThePartyOnce) {
    struct Case {
        std::uint8_t flag, after;
        bool marked;
    };
    for (const Case c : {Case{0x80, 0xC0, true}, Case{0x00, 0x40, true}, Case{0x41, 0x41, false},
                         Case{0x20, 0x20, false}}) {
        GroundGame game = make_game();
        state::alloc_segment(game, 0x5000, 0x200);
        // The map does not begin at offset 0 here, so code that ignored the pointer's offset would
        // miss the cell.
        state::poke_far_ptr(game, 0x00BC, {0x10, 0x5000});
        state::poke_ds_word(game, 0x6D2B, 10);
        // (7, 5) in half-cells is cell (3, 2): 0x10 + 3 x (3 x 10 + 2), flag byte 2 further.
        state::poke(game, 0x5000, 0x10 + 96 + 2, c.flag, 1);
        EXPECT_EQ(state::mark_cell_visited(game, 7, 5), c.marked);
        EXPECT_EQ(state::peek(game, 0x5000, 0x10 + 96 + 2, 1), c.after);
        // The cell coordinates, 7 / 2 = 3 and 5 / 2 = 2, are stored even when the cell is not
        // marked.
        EXPECT_EQ(state::peek(game, kDs, 0x6419, 1), 3u);
        EXPECT_EQ(state::peek(game, kDs, 0x63F4, 1), 2u);
    }
}

}  // namespace

}  // namespace state_world_test
