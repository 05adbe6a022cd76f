/*
 * Checks how a game's state is packed into named byte files and handed to the host as one step.
 * The fixtures build small memory images in which far pointers in the data segment lead to buffers
 * in other segments. The tests then either dump a whole step and inspect the fake host's copy, or
 * ask for the buffers alone and pick one by name. A null pointer gives an empty file, while a
 * length or terminator that breaks the limits ends the process with code 3 and a message, which is
 * why those cases run as exit tests.
 */
#include "ks1/ground/state/state_step.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/machine/memory_access.h"
#include "ks1/machine/trace.h"
#include "tests/ks1/ground/services_fixture.h"

namespace state_step_test {

namespace {

using engine::Bytes;
using ks1::GroundGame;
using services_test::host_of;
using services_test::make_game;
namespace state = ks1::state;

constexpr std::uint16_t kBuffers = 0x5000;  // a segment holding the evidence buffers

// A game whose segment 0x5000 is filled with a counting pattern and whose data segment holds
// the given cells.
GroundGame game_with_buffers(const kit::DsImage& ds) {
    GroundGame game = make_game(ds.image());
    // Since 7 is odd, the pattern i * 7 + 1 takes 256 different values before it repeats, so a
    // copy that starts or ends one byte off has the wrong value at its edge.
    Bytes buffer(0x10000);
    for (std::size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<std::uint8_t>(i * 7 + 1);
    game.memory.segments[kBuffers] = buffer;
    return game;
}

// The order counts, because the dump test compares the whole list. These 38 names come first in a
// step, and the game's frames follow them.
std::vector<std::string> step_file_names() {
    std::vector<std::string> names = {"party.bin", "ds.bin", "trace.jsonl", "map_active.bin"};
    for (int k = 0; k < 8; ++k) names.push_back("map_" + std::to_string(k) + ".bin");
    for (const char* n : {"message.bin", "font.ly", "led.ly", "ground.ly", "top.ly",
                          "dictionary.bin", "dictionary_index.bin"})
        names.emplace_back(n);
    for (int n = 0; n < 19; ++n) names.push_back("sound_" + std::to_string(n) + ".bin");
    return names;
}

TEST(DumpParty, HandsTheStepToTheHostAndEmptiesItsBuffers) {
    kit::DsImage ds;
    // The values are chosen to show the sign of each cell: word 0xFFFB is reported as -5, byte
    // 0xFF as -1 and word 0x8000 as -32768, while byte 0x9E stays positive at 158.
    ds.word(0x6B6C, 0xFFFB).word(0x63F5, 12).byte(0x00E8, 0xFF).byte(0x6FE4, 0x9E);
    ds.word(0x6B6A, 0x8000).byte(0x0094, 3);
    GroundGame game = make_game(ds.image(), 42);
    game.rng_state = 0xDEADBEEF;
    game.rng_draws = {1, 2, 3};
    game.text_records = {engine::ShownText{"HELLO"}, engine::TextNote{"n"}};
    game.frames = {{"frame_0000_a.bin", Bytes{9, 9}}};
    game.screen.palette[15] = 0x3F;
    state::party_poke_byte(game, 6, 0x44);
    game.overlay.emplace();
    ASSERT_TRUE(game.overlay->write("SAVE.DAT", Bytes{5, 6}));

    state::dump_party(game);
    // The fake host holds its own copy of the step, so the contents can still be checked after the
    // dump has emptied the game's lists.
    const auto& host = host_of(game);
    ASSERT_EQ(host.step_copies.size(), 1u);
    const services_test::StepCopy& step = host.step_copies[0];
    EXPECT_EQ(step.draws, (std::vector<std::uint16_t>{1, 2, 3}));
    EXPECT_EQ(step.texts,
              (std::vector<engine::TextRecord>{engine::ShownText{"HELLO"}, engine::TextNote{"n"}}));
    EXPECT_EQ(step.program, "t");
    EXPECT_EQ(step.planes, 262144u);
    EXPECT_EQ(step.regs.size(), 16u);
    EXPECT_EQ(step.regs[15], 0x3F);
    EXPECT_EQ(step.vars, (std::vector<std::pair<std::string, std::int64_t>>{{"x", -5},
                                                                            {"y", 12},
                                                                            {"level", -1},
                                                                            {"key", 0x9E},
                                                                            {"leader", -32768},
                                                                            {"orders", 3}}));
    EXPECT_EQ(step.counter, 42u);
    EXPECT_EQ(step.rng_state, 0xDEADBEEFu);

    std::vector<std::string> names;
    for (const auto& [name, bytes] : step.files) names.push_back(name);
    std::vector<std::string> expected = step_file_names();
    expected.emplace_back("frame_0000_a.bin");
    EXPECT_EQ(names, expected);
    EXPECT_EQ(step.file("party.bin").size(), 3974u);
    EXPECT_EQ(step.file("party.bin")[6], 0x44);
    EXPECT_EQ(step.file("ds.bin"), Bytes(game.memory.ds.begin(), game.memory.ds.end()));
    EXPECT_EQ(step.file("frame_0000_a.bin"), (Bytes{9, 9}));
    EXPECT_TRUE(step.file("map_active.bin").empty());  // null pointers give empty files
    EXPECT_TRUE(step.file("sound_18.bin").empty());

    ASSERT_EQ(host.overlay_dumps.size(), 1u);
    EXPECT_EQ(host.overlay_dumps[0].second, (Bytes{5, 6}));

    // Draws, texts and frames belong to one step; if they stayed, the next dump would hand them
    // over again.
    EXPECT_TRUE(game.rng_draws.empty());
    EXPECT_TRUE(game.text_records.empty());
    EXPECT_TRUE(game.frames.empty());
}

// Two closed trace entries, one of a compared routine and one of another.
void trace_two_routines(GroundGame& game) {
    game.trace.on = true;
    for (const char* name : {"move_party", "check_party_alive"}) {
        game.trace.trace_enter(name, {}, game.memory);
        ks1::trace::leave_routine(game.trace, 0, 0);
    }
}

TEST(DumpParty, KeepsOnlyComparedRoutinesOfTheTrace) {
    GroundGame game = make_game();
    game.recording = true;
    trace_two_routines(game);
    state::dump_party(game);
    const engine::Bytes& trace = host_of(game).step_copies.at(0).file("trace.jsonl");
    const std::string text(trace.begin(), trace.end());
    // With a start position of 0, rfind matches only at the very beginning of the text. Together
    // with the single newline this proves that the file holds the move_party entry alone.
    EXPECT_EQ(text.rfind("{\"name\":\"move_party\"", 0), 0u);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    // The entry that was filtered out is dropped as well, not kept for a later step.
    EXPECT_TRUE(game.trace.closed.empty());

    // With dumps on, the trace was streamed first and the step's file is empty.
    GroundGame streamed = make_game();
    streamed.recording = true;
    host_of(streamed).dumps = true;
    trace_two_routines(streamed);
    state::dump_party(streamed);
    EXPECT_TRUE(host_of(streamed).step_copies.at(0).file("trace.jsonl").empty());
    EXPECT_EQ(host_of(streamed).file_text("trace.jsonl"), text);
}

TEST(DumpParty, MissingPartyBlockGivesAnEmptyFile) {
    GroundGame game = make_game();
    game.memory.segments.erase(ks1::kPartySegment);
    state::dump_party(game);
    EXPECT_TRUE(host_of(game).step_copies.at(0).file("party.bin").empty());
}

// Builds all the buffers and returns one of them, so a broken buffer ends the run even when
// another name is asked for. An unknown name is reported as a failure, which keeps it apart from a
// file that is present but empty.
Bytes evidence(const GroundGame& game, const std::string& name) {
    for (auto& [n, bytes] : state::dump_buffers(game))
        if (n == name) return bytes;
    ADD_FAILURE() << "no " << name;
    return {};
}

TEST(Evidence, MapsAreCopiedThroughTheirPointers) {
    kit::DsImage ds;
    // The copy is 60 times this product: 1,092 x 60 = 65,520 bytes. From offset 16 that ends
    // exactly at 65,536, the largest end that fits the segment.
    ds.far_ptr(0x00BC, 16, kBuffers).byte(0x5C3A, 7).byte(0x5C3B, 13);  // 7 x 12 x 13 = 1,092
    // Map k has its far pointer at 0x606E + 4k, its width at 0x6096 + 26k and its height in the
    // byte after that. Map 7, at 1 by 1, gives 12 x 60 = 720 bytes.
    ds.far_ptr(0x606E + 4 * 2, 0xFFF0, kBuffers).byte(0x6096 + 26 * 2, 0).byte(0x6097 + 52, 5);
    ds.far_ptr(0x606E + 4 * 7, 4, 0x7777).byte(0x6096 + 26 * 7, 1).byte(0x6097 + 26 * 7, 1);
    const GroundGame game = game_with_buffers(ds);
    const Bytes active = evidence(game, "map_active.bin");
    ASSERT_EQ(active.size(), 65520u);
    EXPECT_EQ(active.front(), static_cast<std::uint8_t>(16 * 7 + 1));
    EXPECT_EQ(active.back(), static_cast<std::uint8_t>(65535 * 7 + 1));
    EXPECT_TRUE(evidence(game, "map_2.bin").empty());       // width 0
    EXPECT_EQ(evidence(game, "map_7.bin"), Bytes(720, 0));  // a segment outside the image
}

TEST(EvidenceDeathTest, MapsBeyondTheirLimitsEndTheRun) {
    struct Case {
        std::uint16_t offset;
        std::uint8_t w, h;
    };
    // The first case is too long by itself: 7 x 12 x 14 x 60 = 70,560 bytes. The second has the
    // allowed 65,520 bytes but starts at 17, so it would end one byte past the segment.
    for (const Case c : {Case{0, 7, 14}, Case{17, 7, 13}}) {
        kit::DsImage ds;
        ds.far_ptr(0x606E + 4 * 3, c.offset, kBuffers)
            .byte(0x6096 + 78, c.w)
            .byte(0x6097 + 78, c.h);
        const GroundGame game = game_with_buffers(ds);
        EXPECT_EXIT(state::dump_buffers(game), testing::ExitedWithCode(3),
                    "^ground: invalid map evidence length\n$");
    }
}

TEST(Evidence, MessageEndsAtItsZeroByte) {
    kit::DsImage ds;
    // Segment 0x3062 reaches the data segment itself, where the text is placed at 0x100. The zero
    // byte is part of the result and the 'x' after it is not.
    ds.far_ptr(0x00B8, 0x100, 0x3062).bytes(0x100, Bytes{'H', 'i', 0, 'x'});
    EXPECT_EQ(evidence(game_with_buffers(ds), "message.bin"), (Bytes{'H', 'i', 0}));

    GroundGame unterminated = make_game();
    // No byte of the segment is zero, so the search for the end can't succeed from the offset set
    // below.
    unterminated.memory.segments[kBuffers] = Bytes(0x10000, 'a');
    state::poke_far_ptr(unterminated, 0x00B8, {0xFFF0, kBuffers});
    EXPECT_EXIT(state::dump_buffers(unterminated), testing::ExitedWithCode(3),
                "^ground: unterminated message evidence\n$");
}

// A drawing list in segment 0x5000: count byte and table pointer at 0, the table at 0x10, and
// list e at 0x100 + 0x1000 e with `records[e]` ten-byte records before its end record.
GroundGame game_with_layout(const std::vector<std::size_t>& records) {
    kit::DsImage ds;
    ds.far_ptr(0x641C, 0, kBuffers);  // ground.ly
    GroundGame game = make_game(ds.image());
    // The zero fill also serves as the end record after each list and as the high byte of the
    // table offset at seg[2].
    Bytes seg(0x10000, 0);
    seg[0] = static_cast<std::uint8_t>(records.size());
    seg[1] = 0x10;
    seg[3] = kBuffers & 0xFF;
    seg[4] = kBuffers >> 8;
    for (std::size_t e = 0; e < records.size(); ++e) {
        const std::size_t list = 0x100 + 0x1000 * e;
        seg[0x10 + 4 * e] = static_cast<std::uint8_t>(list);
        seg[0x11 + 4 * e] = static_cast<std::uint8_t>(list >> 8);
        seg[0x12 + 4 * e] = kBuffers & 0xFF;
        seg[0x13 + 4 * e] = kBuffers >> 8;
        for (std::size_t r = 0; r < records[e]; ++r)
            for (std::size_t b = 0; b < 10; ++b)
                seg[list + 10 * r + b] = static_cast<std::uint8_t>(b == 0 ? r % 255 + 1 : b);
    }
    game.memory.segments[kBuffers] = seg;
    return game;
}

TEST(Evidence, DrawingListsKeepTheirRecordsWithoutTheEndRecord) {
    const Bytes file = evidence(game_with_layout({2, 0}), "ground.ly");
    // The file is the number of lists, then for each list a count byte and its records: 2 lists, 2
    // records of ten bytes, then a count of 0 for the empty list, 23 bytes in all.
    const Bytes expected = {2, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0};
    EXPECT_EQ(file, expected);
    EXPECT_TRUE(evidence(game_with_layout({2}), "font.ly").empty());  // its pointer is null

    const Bytes longest = evidence(game_with_layout({255}), "ground.ly");
    EXPECT_EQ(longest.size(), 2u + 2550u);
    // 255 is the most a count byte can hold, and a list of 256 records ends the run, here as the
    // second list after a valid one.
    EXPECT_EQ(longest[1], 255);
    EXPECT_EXIT(state::dump_buffers(game_with_layout({1, 256})), testing::ExitedWithCode(3),
                "^ground: layout evidence budget exceeded\n$");
}

// A dictionary of `words` one-letter words at 0x5000:0010 with its index table at
// 0x6000:0000, every entry pointing at its word; `shift` moves one entry's pointer.
GroundGame game_with_dictionary(std::size_t words, bool terminated = true, std::int32_t shift = 0) {
    kit::DsImage ds;
    ds.far_ptr(0x6D69, 0x10, kBuffers).far_ptr(0x6D71, 0, 0x6000);
    GroundGame game = make_game(ds.image());
    // Everything not overwritten stays 'w', so without the '@' there is no end mark anywhere in
    // the segment.
    Bytes text(0x10000, 'w');
    Bytes table(0x10000, 0);
    for (std::size_t k = 0; k < words; ++k) {
        text[0x10 + 2 * k + 1] = 0;
        // The word's linear address, written as segment 0x5000 plus an offset.
        const std::int64_t offset = 0x10 + 2 * k + (k == 1 ? shift : 0);
        // An offset below zero is expressed through the segment before, 16 bytes lower. For word 1
        // and a shift of -20 the offset is 16 + 2 - 20 = -2, written as 0x4FFF:000E. This works
        // down to -16.
        const auto seg = static_cast<std::uint16_t>(kBuffers + (offset < 0 ? -1 : 0));
        const auto off = static_cast<std::uint16_t>(offset < 0 ? offset + 16 : offset);
        table[4 * k] = off & 0xFF;
        table[4 * k + 1] = off >> 8;
        table[4 * k + 2] = seg & 0xFF;
        table[4 * k + 3] = seg >> 8;
    }
    if (terminated) text[0x10 + 2 * words] = '@';
    game.memory.segments[kBuffers] = text;
    game.memory.segments[0x6000] = table;
    return game;
}

TEST(Evidence, DictionaryAndItsIndexOfDistances) {
    const GroundGame game = game_with_dictionary(3);
    EXPECT_EQ(evidence(game, "dictionary.bin"), (Bytes{'w', 0, 'w', 0, 'w', 0, '@'}));
    // Each entry is the word's distance from the start of the dictionary, stored as two bytes, low
    // byte first: 0, 2 and 4.
    EXPECT_EQ(evidence(game, "dictionary_index.bin"), (Bytes{0, 0, 2, 0, 4, 0}));
    EXPECT_EQ(evidence(game_with_dictionary(2050), "dictionary_index.bin").size(), 4100u);
}

TEST(EvidenceDeathTest, BrokenDictionariesEndTheRun) {
    // One word more than the 2,050 accepted above.
    EXPECT_EXIT(state::dump_buffers(game_with_dictionary(2051)), testing::ExitedWithCode(3),
                "^ground: dictionary evidence budget exceeded\n$");
    // The shifted pointer lies 18 bytes before the dictionary's first word, a distance the index
    // can't hold.
    EXPECT_EXIT(state::dump_buffers(game_with_dictionary(3, true, -20)), testing::ExitedWithCode(3),
                "^ground: invalid dictionary pointer\n$");
    EXPECT_EXIT(state::dump_buffers(game_with_dictionary(3, false)), testing::ExitedWithCode(3),
                "^ground: unterminated dictionary evidence\n$");
}

TEST(Evidence, SoundsHaveTheLengthsOfTheirTable) {
    kit::DsImage ds;
    // Lengths are four-byte values from 0x6F00 and pointers start at 0x6F4C, 76 bytes on, which
    // leaves room for 19 lengths. Sound 18 is thus the last one, and 19 gives an empty result
    // below.
    ds.far_ptr(0x6F4C + 4 * 18, 0x0200, kBuffers).dword(0x6F00 + 4 * 18, 64000);
    ds.far_ptr(0x6F4C, 0x0300, kBuffers).dword(0x6F00, 3);
    const GroundGame game = game_with_buffers(ds);
    EXPECT_EQ(state::vmf_evidence(game, 18).size(), 64000u);
    EXPECT_EQ(state::vmf_evidence(game, 0), (Bytes{static_cast<std::uint8_t>(0x300 * 7 + 1),
                                                   static_cast<std::uint8_t>(0x301 * 7 + 1),
                                                   static_cast<std::uint8_t>(0x302 * 7 + 1)}));
    EXPECT_TRUE(state::vmf_evidence(game, 19).empty());
    EXPECT_TRUE(state::vmf_evidence(game, 5).empty());

    // The first pair is one byte over the 64,000 limit although it would fit the segment. The
    // second has an allowed length but would end at 4,096 + 64,000 = 68,096, past the segment.
    for (const auto& [offset, length] : {std::pair{0u, 64001u}, std::pair{0x1000u, 64000u}}) {
        kit::DsImage bad;
        bad.far_ptr(0x6F4C + 4 * 5, static_cast<std::uint16_t>(offset), kBuffers)
            .dword(0x6F00 + 4 * 5, length);
        EXPECT_EXIT(state::vmf_evidence(game_with_buffers(bad), 5), testing::ExitedWithCode(3),
                    "^ground: invalid VMF evidence size\n$");
    }
}

TEST(ReadFarBytes, WrapsWithinTheSegment) {
    GroundGame game = make_game();
    game.memory.segments[kBuffers] = Bytes(0x10000, 0);
    game.memory.segments[kBuffers][0xFFFF] = 1;
    game.memory.segments[kBuffers][0] = 2;
    // The last two arguments are a start and an end that is left out, both relative to the
    // pointer. Positions 1 and 2 from 0xFFFE are 0xFFFF and, after wrapping, 0. Equal bounds give
    // nothing.
    EXPECT_EQ(state::read_far_bytes(game, {0xFFFE, kBuffers}, 1, 3), (Bytes{1, 2}));
    EXPECT_TRUE(state::read_far_bytes(game, {0, kBuffers}, 3, 3).empty());
}

}  // namespace

}  // namespace state_step_test
