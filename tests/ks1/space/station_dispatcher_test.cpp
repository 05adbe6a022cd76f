/*
 * Checks how a station's routine call by name is dispatched: a dead party is refused, a name may
 * be replaced, the installed station table is tried first and the host's own table after it. Some
 * tests install FakeTable through a StationTableScope to log calls and stack values; the others
 * run against the real table. Arguments are words, and texts are passed as an offset into the
 * host's scratch buffer plus a segment word. Effects are read back from the scratch buffer and
 * from the fixture's game, which outlives the host.
 */
#include "ks1/space/station_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/space/ship_stations.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_host.h"
#include "tests/kit/space.h"

namespace space_station_dispatcher_test {

namespace {

using namespace ks1;
using host::RoutineResult;

// The segment word that goes with scratch offsets in the calls below; routines that answer with a
// text's address hand it back as their second word.
constexpr std::uint16_t kParty = 0x9000;

// Owns copies of the name and words, since the views passed to the table need not outlive the
// call. Both stack values are kept to show that the argument and the host's own field agree.
struct Seen {
    std::string name;
    std::vector<std::int32_t> words;
    std::uint32_t stack = 0;
    std::uint32_t host_stack = 0;
};

// Stands in for subsystem 12's table: logs every call and knows only the names it is given.
class FakeTable {
public:
    std::vector<Seen> seen;
    // The transparent comparison lets find take the string_view directly, without building a
    // std::string.
    std::map<std::string, std::function<RoutineResult(host::SpaceServices&)>, std::less<>> known;

    state::StationTable table() {
        // The function captures this, so the FakeTable must outlive the scope it is installed in.
        // Here it is a fixture member and the scope is a local of the test body, which ends first.
        return [this](host::SpaceServices& s, std::string_view name, host::Args words,
                      std::uint32_t stack) {
            // Logged before the lookup, so names the table does not know are recorded too, and an
            // outer call comes before the calls it makes.
            seen.push_back({std::string(name),
                            {words.begin(), words.end()},
                            stack,
                            static_cast<StationHost&>(s).stack});
            if (auto it = known.find(name); it != known.end()) return it->second(s);
            return RoutineResult::not_handled();
        };
    }
};

RoutineResult call(StationHost& h, std::string_view name, std::vector<std::int32_t> words = {}) {
    return h.call_routine(name, words);
}

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { f = kit::space_fixture(); }
    // Gives the host its own zeroed 64 KB scratch buffer and a stack starting at 0xFEFE, while the
    // game is the fixture's, so game changes can be checked through f.
    StationHost host() { return StationHost(engine::Bytes(0x10000, 0), f->game, 0xFEFE, 0); }

    std::unique_ptr<kit::SpaceFixture> f;
    FakeTable fake;
};

TEST_F(Dispatcher, SubsystemTwelveFirstWithTheStackLoweredAroundIt) {
    state::StationTableScope scope(fake.table());
    fake.known["rand"] = [](host::SpaceServices&) { return RoutineResult::ok(7, 8); };
    fake.known["outer"] = [](host::SpaceServices& s) { return s.call_routine("rand", {}); };
    StationHost h = host();

    EXPECT_EQ(call(h, "outer", {1, -2}), RoutineResult::ok(7, 8));
    ASSERT_EQ(fake.seen.size(), 2u);
    EXPECT_EQ(fake.seen[0].words, (std::vector<std::int32_t>{1, -2}));
    // A call into the table runs with the stack lowered by 0x400: 0xFEFE becomes 0xFAFE, and the
    // call nested in it gets 0xF6FE. The host is back at 0xFEFE once the outer call returns.
    EXPECT_EQ(fake.seen[0].stack, 0xFAFEu);
    EXPECT_EQ(fake.seen[0].host_stack, 0xFAFEu);
    EXPECT_EQ(fake.seen[1].stack, 0xF6FEu);
    EXPECT_EQ(h.stack, 0xFEFEu);
    // The own table also has "rand"; it is not reached.
    EXPECT_EQ(f->game.random_draws, 0u);
}

TEST_F(Dispatcher, RenameOwnTableUnknownNamesAndTheDeadParty) {
    state::StationTableScope scope(fake.table());
    StationHost h = host();

    // The name is replaced before the table sees it, so the log and the error text further down
    // carry the new name.
    call(h, "format_columns", {1, 2});
    ASSERT_EQ(fake.seen.size(), 1u);
    EXPECT_EQ(fake.seen[0].name, "remap_numeric_glyphs");

    // Not known to subsystem 12: the own table runs it, with the stack not lowered.
    EXPECT_TRUE(call(h, "rand").is_ok());
    EXPECT_EQ(f->game.random_draws, 1u);

    EXPECT_EQ(call(h, "no_such_routine").text,
              "S host: station service `no_such_routine` is not wired to the shared host");
    EXPECT_EQ(call(h, "format_columns").text,
              "S host: station service `remap_numeric_glyphs` is not wired to the shared host");

    fake.seen.clear();
    // This check comes before any lookup: even "rand", which ran a moment ago, is refused and the
    // log stays empty.
    f->game.party_dead = true;
    EXPECT_EQ(call(h, "rand"), RoutineResult::err("S: party dead"));
    EXPECT_EQ(call(h, "anything"), RoutineResult::err("S: party dead"));
    EXPECT_TRUE(fake.seen.empty());
}

TEST_F(Dispatcher, NestingGuardKeepsRecordsOutOfThePartyBlock) {
    state::StationTableScope scope(fake.table());
    // Calls itself without an end, so only the dispatcher's guard can stop it. At 0x400 a level
    // the 58th call has stack 0x16FE; another would give 0x12FE, below the limit of 0x0F86 + 1024
    // = 0x1386.
    fake.known["deep"] = [](host::SpaceServices& s) { return s.call_routine("deep", {}); };
    StationHost h = host();
    const RoutineResult r = call(h, "deep");
    EXPECT_EQ(r.text, "S host: station call nesting too deep");
    ASSERT_FALSE(fake.seen.empty());
    EXPECT_GE(fake.seen.back().stack, 0x0F86u + 1024);
    EXPECT_LT(fake.seen.back().stack, 0x0F86u + 2048);
    // The stack is restored on the error path as well.
    EXPECT_EQ(h.stack, 0xFEFEu);
}

TEST_F(Dispatcher, RealTableReachesTheSupportRoutinesAndTheRename) {
    // No StationTableScope here, so the calls go to the real table.
    StationHost h = host();
    const std::string text = "12/5";
    for (std::size_t i = 0; i < text.size(); ++i) h.scratch[0x5000 + i] = text[i];
    EXPECT_EQ(call(h, "format_columns", {0x5000, kParty, 0x80}), RoutineResult::ok(0x5000, kParty));
    // The third word, 0x80, is put on top of the character codes: '1' is 0x31 and becomes 0xB1,
    // '/' is 0x2F and becomes 0xAF.
    EXPECT_EQ(h.scratch[0x5000], 0xB1);
    EXPECT_EQ(h.scratch[0x5002], 0xAF);
    EXPECT_EQ(call(h, "struct_copy", {0x5000, kParty, 0x6000, kParty, 2}),
              RoutineResult::ok(0x6000));
    // The copy runs from the first address to the second and carries the already changed '2', 0x32
    // + 0x80.
    EXPECT_EQ(h.scratch[0x6001], 0xB2);
    EXPECT_EQ(call(h, "setmem", {1}).text, "S station setmem: missing arguments");
}

TEST_F(Dispatcher, ComputedRoutines) {
    StationHost h = host();
    SpaceGame& g = f->game;
    g.party[2 * 256 + 278] = 3;
    g.party[2 * 256 + 280] = 4;
    struct Case {
        const char* name;
        std::vector<std::int32_t> words;
        RoutineResult result;
    };
    // Missing words count as 0 in these routines: {200} acts as {200, 0}. In direction_sector the
    // comparison turns at 186, so 185 and 186 fall on different sides. The bar value is 50 * 60 /
    // 100 = 30, held between 0 and 60; a maximum of 0 gives the full 60 for a positive value and 0
    // for 0.
    const Case cases[] = {
        {"direction_sector", {186, 186}, RoutineResult::ok(4)},
        {"direction_sector", {185, 186}, RoutineResult::ok(3)},
        {"direction_sector", {186, 185}, RoutineResult::ok(1)},
        {"direction_sector", {0, 0}, RoutineResult::ok(2)},
        {"direction_sector", {200}, RoutineResult::ok(1)},
        {"direction_sector", {}, RoutineResult::ok(2)},
        {"scaled_bar_value", {50, 100, 60}, RoutineResult::ok(30)},
        {"scaled_bar_value", {150, 100, 60}, RoutineResult::ok(60)},
        {"scaled_bar_value", {50, 0, 60}, RoutineResult::ok(60)},
        {"scaled_bar_value", {0, 0, 60}, RoutineResult::ok(0)},
        {"scaled_bar_value", {-5, 10, 60}, RoutineResult::ok(0)},
        {"scaled_bar_value", {}, RoutineResult::ok(0)},
        {"weight_limit", {2}, RoutineResult::ok(210)},
        {"weight_limit", {200}, RoutineResult::ok(0)},
        {"release_buffer", {}, RoutineResult::ok()},
        {"get_inventory_instance", {0, 3}, RoutineResult::ok(0, 0)},
        {"get_inventory_definition", {0, 3}, RoutineResult::ok(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(call(h, c.name, c.words), c.result);
    }
    // The answer is 1 whether or not a byte is raised, so only comparing the whole block shows
    // that a zero, positive or missing a1 changes nothing.
    const engine::Bytes before = g.party;
    for (const std::int32_t a1 : {0, 5})
        EXPECT_EQ(call(h, "improve_skill", {1, a1}), RoutineResult::ok(1));
    EXPECT_EQ(call(h, "improve_skill", {1}), RoutineResult::ok(1));
    EXPECT_EQ(g.party, before);

    // improve_skill with a negative a1 raises the byte at 256m - a1 + 379.
    g.party[256 + 3 + 379] = 0xFF;
    EXPECT_EQ(call(h, "improve_skill", {1, -3}), RoutineResult::ok(1));
    EXPECT_EQ(g.party[256 + 3 + 379], 0);
}

TEST_F(Dispatcher, ShiftStringStopsAtTheOldZeroAndAfter4096Bytes) {
    StationHost h = host();
    h.scratch[0x5000] = 'a';
    h.scratch[0x5001] = 0xFF;  // becomes 0 and does not stop it
    h.scratch[0x5002] = 'c';
    // Adds the third word to the bytes in place. The end is judged by the byte's value before the
    // addition, so the 0xFF that turns into 0 does not cut off the 'c', and the old zero at 0x5003
    // stays.
    EXPECT_EQ(call(h, "shift_string", {0x5000, kParty, 1}), RoutineResult::ok(0x5000, kParty));
    EXPECT_EQ(h.scratch[0x5000], 'b');
    EXPECT_EQ(h.scratch[0x5001], 0);
    EXPECT_EQ(h.scratch[0x5002], 'd');
    EXPECT_EQ(h.scratch[0x5003], 0);

    // No zero lies within the first 5,000 bytes, so only the limit ends the run: index 4095 is the
    // last one changed.
    for (std::size_t i = 0; i < 5000; ++i) h.scratch[0x8000 + i] = 1;
    call(h, "shift_string", {0x8000, kParty, 1});
    EXPECT_EQ(h.scratch[0x8000 + 4095], 2);
    EXPECT_EQ(h.scratch[0x8000 + 4096], 1);

    // With the segment and the amount missing both count as 0, so the text stays as it was.
    EXPECT_EQ(call(h, "shift_string", {0x5000}), RoutineResult::ok(0x5000, 0));
    EXPECT_EQ(h.scratch[0x5000], 'b');
}

TEST_F(Dispatcher, CopyRectPagesAndLoadLayout) {
    StationHost h = host();
    SpaceGame& g = f->game;
    const std::uint32_t copies = g.page_copies;
    EXPECT_TRUE(call(h, "copy_rect", {0, 0xA200, 0, 0, 8, 2, 0, 0xAE00, 0, 0}).is_ok());
    EXPECT_EQ(g.page_copies, copies + 1);
    // The second and eighth words are the source and target segments. The source is checked first,
    // so with both wrong the message names 0xA100; a missing target reads as 0x0. Refused copies
    // must not raise page_copies.
    EXPECT_EQ(call(h, "copy_rect", {0, 0xA100, 0, 0, 8, 2, 0, 0xB800}).text,
              "S host: copy_rect segment 0xA100 is not an EGA page");
    EXPECT_EQ(call(h, "copy_rect", {0, 0xA000, 0, 0, 8, 2, 0, 0xB800}).text,
              "S host: copy_rect segment 0xB800 is not an EGA page");
    EXPECT_EQ(call(h, "copy_rect", {0, 0xA000}).text,
              "S host: copy_rect segment 0x0 is not an EGA page");
    EXPECT_EQ(g.page_copies, copies + 1);

    const auto put = [&](std::uint16_t at, std::string_view text) {
        // Runs one step past the text to write its closing zero, without which the routines could
        // read on into older bytes.
        for (std::size_t i = 0; i <= text.size(); ++i)
            h.scratch[at + i] = i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0;
    };
    put(0x5000, "ch.Ly");
    // The name matches without regard to case. The answer is offset 8 and segment 0x8F00, and the
    // same address is stored at 0x4996 with the segment in the high half.
    EXPECT_EQ(call(h, "load_layout", {0x5000, kParty}), RoutineResult::ok(8, 0x8F00));
    EXPECT_EQ(state::space_peek_dword(g, 0x4996), 0x8F000008u);
    put(0x5000, "GUNS.LY\xff");
    EXPECT_EQ(call(h, "load_layout", {0x5000, kParty}).text,
              "S host: load_layout `GUNS.LY\xEF\xBF\xBD` is not the record's library");

    EXPECT_TRUE(call(h, "select_shapes", {0x1234, 0x5678}).is_ok());
    EXPECT_EQ(state::space_peek_dword(g, 0x4996), 0x56781234u);
}

TEST_F(Dispatcher, GetTicksAnswersTheClockReadingAsTwoWords) {
    StationHost h = host();
    f->clock->set(0x00030002);
    // The low word comes first: 0x00030002 gives 2, then 3. A single clock read supplies both
    // halves, so they cannot come from different moments.
    EXPECT_EQ(call(h, "get_ticks"), RoutineResult::ok(2, 3));
    EXPECT_EQ(f->game.clock_reads, 1u);
}

TEST_F(Dispatcher, CallerWidensItsWordsAndHandsTheScratchBack) {
    StationCallRecord record(engine::Bytes(0x10000, 0), 0xFEFE);
    record.scratch[0x7000] = 'x';
    const std::int16_t words[] = {0x7000, static_cast<std::int16_t>(0x9000), -1};
    EXPECT_EQ(record.call(f->game, "shift_string", words), RoutineResult::ok(0x7000, kParty));
    // The buffer is lent to the call and must come back whole, ready for the next call on the same
    // record.
    ASSERT_EQ(record.scratch.size(), 0x10000u);
    EXPECT_EQ(record.scratch[0x7000], 'w');

    f->game.party[256 + 1 + 379] = 5;
    // The -1 must still be negative after widening, since improve_skill raises a byte only for a
    // negative a1: here the one at 256 + 1 + 379.
    const std::int16_t skill[] = {1, -1};
    EXPECT_EQ(record.call(f->game, "improve_skill", skill), RoutineResult::ok(1));
    EXPECT_EQ(f->game.party[256 + 1 + 379], 6);
}

TEST_F(Dispatcher, GunHandsTheScratchBufferOnAndGetsItBack) {
    StationHost h = host();
    // A mark in the buffer, to show that the same contents return after the station has run.
    h.scratch[0x9000] = 7;
    // Esc waiting: the station leaves at its first key.
    state::space_poke_word(f->game, state::kActiveStation, 12);
    state::space_poke_byte(f->game, state::kSpaceKeyByte, 1);
    EXPECT_EQ(call(h, "gun", {1}), RoutineResult::ok());
    ASSERT_EQ(h.scratch.size(), 0x10000u);
    EXPECT_EQ(h.scratch[0x9000], 7);
    EXPECT_EQ(state::space_peek_word(f->game, state::kActiveStation), 0xFFFF);
    EXPECT_EQ(state::space_peek_word(f->game, state::kLastStation), 12);
}

TEST_F(Dispatcher, UnterminatedTextsFailTheRoutinesThatReadThem) {
    StationHost h = host();
    // The scratch buffer is zero after these 5,000 bytes, so the error shows that the text reader
    // gives up before it gets that far.
    for (std::size_t i = 0; i < 5000; ++i) h.scratch[0x8000 + i] = 'k';
    const RoutineResult unterminated = RoutineResult::err("S host: unterminated string");
    EXPECT_EQ(call(h, "draw_text", {0x8000, kParty}), unterminated);
    EXPECT_EQ(call(h, "load_layout", {0x8000, kParty}), unterminated);
    // Here the text address is in the seventh and eighth words.
    EXPECT_EQ(call(h, "select_rect", {0, kParty, 0, 0, 6, 8, 0x8000, kParty}), unterminated);
}

}  // namespace

}  // namespace space_station_dispatcher_test
