/*
 * Boots a synthetic ground game and checks the memory the boot leaves behind, then runs the intro
 * on top of it. A test takes kit::boot_world, changes its files, party or data segment where
 * needed, and turns it into a GroundGame with kit::boot_game. It then calls a boot function and
 * reads the emulated segments back, mostly through fixed offsets of the data segment. World
 * changes have to come before the game is built, while fields such as mode, drive and landed are
 * set on the game itself. The run through the whole intro needs a successful game_init first.
 */
#include "ks1/ground/boot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"

namespace {

using namespace ks1;
using state::peek_ds;

// The writes of a boot with the ground trace on, in order.
std::vector<TraceWrite> traced_boot(GroundGame& game, bool* ok) {
    // Tracing has to be on and a frame open before the boot starts, or the first writes would be
    // missed. The frame is not closed here, so open.back() is still the boot's own when its writes
    // are copied out.
    game.trace.on = true;
    game.trace.lean = true;
    game.trace.trace_enter("boot", {}, game.memory);
    *ok = boot::game_init(game);
    return game.trace.open.back().writes;
}

TEST(GameInit, BootsTheSyntheticWorld) {
    GroundGame game = kit::boot_game(kit::boot_world());
    ASSERT_TRUE(boot::game_init(game));
    EXPECT_EQ(peek_ds(game, 0x6D2A, 1), 1u);
    // Items: the count is gone, lower-case bytes are raised by 80h.
    const auto& items = game.memory.segments.at(boot::kItemSegment);
    // Three records of 46 bytes make 138. A count left in front would change the size and shift
    // the first letter away from byte 0. The letter 'i', 69h, becomes E9h, while the digit at byte
    // 4 stays as it is.
    EXPECT_EQ(items.size(), 3u * 46);
    EXPECT_EQ(items[0], 'i' + 0x80);
    EXPECT_EQ(items[4], '0');
    EXPECT_EQ(state::peek_far_ptr(game, 0x6D6D), (state::FarPtr{0, boot::kItemSegment}));
    // The dictionary: the words zero-ended in the text block, their far pointers in the index.
    const state::FarPtr text = state::peek_far_ptr(game, 0x6D69);
    const state::FarPtr index = state::peek_far_ptr(game, 0x6D71);
    // Index entries take four bytes, offset word then segment word. "be" starts at 6 and needs two
    // letters and a zero, so the entry at byte 8 must hold 6 + 3 = 9, where the next word begins,
    // with the text block's segment at byte 10.
    EXPECT_EQ(state::peek_c_string(game, text.segment, 6), "be");
    EXPECT_EQ(state::peek(game, index.segment, 8, 2), 9u);
    EXPECT_EQ(state::peek(game, index.segment, 10, 2), text.segment);
    EXPECT_EQ(game.memory.segments.at(index.segment).size(), boot::kIndexBytes);
    // Short texts: lengths 1, 2, 0, 0, 0, 0, 3 taken from one source run.
    EXPECT_EQ(peek_ds(game, 0x6D35, 1), 'a');
    // The slots are seven bytes apart, a length byte and then the characters, so this is the
    // second slot's text and + 42 is the seventh slot. The two characters are read as one
    // little-endian word, 6362h. Empty slots take nothing from the source run, which is why 'x'
    // follows 'c' there.
    EXPECT_EQ(peek_ds(game, 0x6D3C, 2), 'b' | 'c' << 8);
    EXPECT_EQ(peek_ds(game, 0x6D34 + 42, 1), 3u);
    EXPECT_EQ(peek_ds(game, 0x6D35 + 42, 1), 'x');
    // Sounds: 200 and 130 bytes give 72 and 2 samples.
    EXPECT_EQ(peek_ds(game, 0x6F00, 4), 72u);
    // The first 128 bytes of a sound file are not samples: 200 - 128 = 72 and 130 - 128 = 2. The
    // lengths are four bytes each, and the word at 4A98h counts the two sounds.
    EXPECT_EQ(peek_ds(game, 0x6F04, 4), 2u);
    EXPECT_EQ(peek_ds(game, 0x4A98, 2), 2u);
    // The arrival: level 0 entered at (22, 6), the message shown, the palette finished.
    EXPECT_EQ(peek_ds(game, walk::kLevel, 1), 0u);
    // The row cell holds twice the arrival row, so row 22 reads as 44.
    EXPECT_EQ(peek_ds(game, walk::kRow, 2), 44u);
    // The peek gives an unsigned value; without the cast a stored FFh would compare as 255, not
    // -1.
    EXPECT_EQ(static_cast<std::int8_t>(peek_ds(game, walk::kEvent, 1)), -1);
    EXPECT_EQ(peek_ds(game, 0x6265, 1), 1u);
    EXPECT_EQ(game.screen.palette[0], 0xC0 & 0x3F);
    // Every block the boot allocated lies between 10000h and 30000h, none overlapping.
    std::uint32_t end = 0x10000;
    // Both the break and the running end rely on the segments coming in rising order. A segment
    // number times 16 is its linear address, so 1000h starts at 10000h.
    for (const auto& [number, bytes] : game.memory.segments) {
        if (number >= 0x3000) break;
        EXPECT_GE(number * 16u, end);
        end = number * 16u + static_cast<std::uint32_t>(bytes.size());
    }
    EXPECT_LE(end, 0x30000u);
}

TEST(GameInit, WritesTheFixedCellsThenThePageTableInOrder) {
    GroundGame game = kit::boot_game(kit::boot_world());
    bool ok = false;
    const std::vector<TraceWrite> writes = traced_boot(game, &ok);
    ASSERT_TRUE(ok);
    // The table of the start-up cells: (offset, value, width), page table pair by pair.
    std::vector<std::tuple<std::uint16_t, std::uint32_t, unsigned>> want = {
        {0x6D2A, 1, 1},      {0x6248, 0x30, 1},   {0x6B72, 2, 1},      {0x7238, 0x762F, 2},
        {0x723A, 0x1000, 2}, {0x503E, 0, 2},      {0x5042, 4, 2},      {0x5040, 1, 2},
        {0x717C, 0, 2},      {0x7164, 0, 2},      {0x7170, 200, 2},    {0x7166, 40, 2},
        {0x7194, 0xE2AC, 2}, {0x719A, 0xE274, 2}, {0x7192, 0xCB5E, 2}, {0x52B3, 0xA000, 2}};
    // Each page takes an offset word and a segment word, so the pairs step by 4 and the segments
    // by 200h paragraphs, 8 KiB. The last pair, k = 7, puts AE00h at 7162h.
    for (std::uint16_t k = 0; k < 8; ++k) {
        want.emplace_back(0x7144 + 4 * k, 0, 2);
        want.emplace_back(0x7146 + 4 * k, 0xA000 + 0x200 * k, 2);
    }
    // The first four words are two further far pointers, equal to table pairs 1 (A200h) and 0
    // (A000h). They are expected after the whole table, since the comparison below goes by
    // position.
    for (const auto& w :
         std::vector<std::tuple<std::uint16_t, std::uint32_t, unsigned>>{{0x7168, 0, 2},
                                                                         {0x716A, 0xA200, 2},
                                                                         {0x716C, 0, 2},
                                                                         {0x716E, 0xA000, 2},
                                                                         {0x71A2, 8, 1},
                                                                         {0x52F4, 0, 2},
                                                                         {0x52C4, 0, 1},
                                                                         {0x52C5, 8, 1},
                                                                         {0x52C6, 0x10, 1},
                                                                         {0x52C7, 0x18, 1}})
        want.push_back(w);
    // The boot goes on writing after these cells, so only the beginning of the trace is compared.
    // The assertion also keeps the loop from indexing past a shorter trace.
    ASSERT_GE(writes.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const auto& [at, value, width] = want[i];
        Bytes bytes;
        // Values are split low byte first, so 762Fh with width 2 becomes 2Fh, 76h. A word written
        // as two single bytes would not match, because a trace entry has to carry the full width.
        for (unsigned b = 0; b < width; ++b)
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * b)));
        EXPECT_EQ(writes[i].segment, kDataSegment) << i;
        EXPECT_EQ(writes[i].offset, at) << i;
        EXPECT_EQ(writes[i].bytes, bytes) << i;
    }
}

TEST(AllocFar, FirstFitBetweenTheSegments) {
    GroundGame game = kit::boot_game(kit::boot_world());
    // Clearing drops the blocks that came with the game, so the four below are the only obstacles.
    game.memory.segments.clear();
    state::alloc_segment(game, 0x1000, 0x100);  // 10000h..100FFh
    state::alloc_segment(game, 0x1020, 0x10);   // 10200h..1020Fh
    state::alloc_segment(game, 0x2FFF, 0x8);    // 2FFF0h..2FFF7h
    state::alloc_segment(game, 0x9000, 0x10);   // past 3000h: ignored
    struct Case {
        std::uint32_t size;
        std::optional<std::uint16_t> segment;
    };
    // 100h fits between the first two blocks, 101h goes after the second; the block at 2FFF0h
    // leaves no room for FF00h more.
    const Case cases[] = {{0x100, 0x1010},   {0x101, 0x1021},        {0x10001, std::nullopt},
                          {0x10000, 0x1032}, {0xFF00, std::nullopt}, {0x100, 0x2032}};
    // The cases share one game and successful blocks stay, so their order matters. The 101h block
    // ends at 10310h, so the next paragraph is 1032h. At that point 1FCD0h bytes are free in one
    // piece, yet 10001h is refused for exceeding 64 KiB, while 10000h fits. From 20320h only FCD0h
    // bytes are left before 2FFF0h: too few for FF00h, enough for 100h.
    for (const Case& c : cases) {
        const auto got = boot::alloc_far(game, c.size);
        EXPECT_EQ(got, c.segment) << std::hex << c.size;
        if (got) {
            EXPECT_EQ(game.memory.segments.at(*got).size(), c.size);
        }
    }
}

TEST(LoadLayout, BuildsTheInMemoryForm) {
    kit::BootWorld world = kit::boot_world();
    world.files.put("TWO.LY", kit::build_ly({{{1, 2, 3, 4, 5, 6}}, {}}));
    GroundGame game = kit::boot_game(world);
    ASSERT_TRUE(boot::load_layout(game, "TWO.LY", 0x6000));
    const state::FarPtr at = state::peek_far_ptr(game, 0x6000);
    EXPECT_EQ(at.offset, 0u);
    const Bytes& block = game.memory.segments.at(at.segment);
    const auto lo = static_cast<std::uint8_t>(at.segment),
               hi = static_cast<std::uint8_t>(at.segment >> 8);
    // Byte 0 is the list count, followed by three far pointers carrying the block's own segment.
    // The first points to 5, where the pointers to the two lists begin. List one starts at 13 and
    // takes ten bytes and a closing zero, so list two starts at 24 and is just its zero. In an
    // entry, bytes 5 and 6 come first and 1 to 4 follow as words.
    EXPECT_EQ(block, (Bytes{2, 5, 0, lo, hi, 13, 0, lo, hi, 24, 0, lo, hi,
                            5, 6, 1, 0,  2,  0,  3, 0,  4,  0,  0, 0}));
    EXPECT_FALSE(boot::load_layout(game, "NONE.LY", 0x6000));
    // This file is added after the first game was built, so a second game is made from the changed
    // world.
    world.files.put("BAD.LY", Bytes{3, 0});
    GroundGame bad = kit::boot_game(world);
    EXPECT_FALSE(boot::load_layout(bad, "BAD.LY", 0x6000));
}

TEST(LoadDigitizedSounds, SizesAndBudget) {
    struct Case {
        std::optional<std::size_t> bytes;  // none: no file
        std::uint32_t length;
        int segment;  // the pointer's segment word; -1: a block of its own
    };
    // Too short and over the budget empty the slot; a missing file leaves it alone.
    const Case cases[] = {{127, 0, 0},        {128, 0, -1},  {129, 1, -1},
                          {64128, 64000, -1}, {64129, 0, 0}, {std::nullopt, 0x12345, 0x4444}};
    for (const Case& c : cases) {
        kit::BootWorld world = kit::boot_world();
        kit::set_sound_table(world, {"ONE.VMF"});
        if (c.bytes) world.files.put("ONE.VMF", Bytes(*c.bytes, 7));
        // Length and segment word are filled with recognisable values first, so a slot that was
        // emptied can be told from one that was left alone.
        world.ds.dword(0x6F00, 0x12345).word(0x6F4E, 0x4444);
        GroundGame game = kit::boot_game(world);
        ASSERT_TRUE(boot::load_digitized_sounds(game));
        EXPECT_EQ(peek_ds(game, 0x6F00, 4), c.length) << (c.bytes ? *c.bytes : 0);
        const auto segment = static_cast<std::uint16_t>(peek_ds(game, 0x6F4E, 2));
        if (c.segment >= 0) {
            EXPECT_EQ(segment, c.segment);
        } else {
            // A file of exactly 128 bytes still gets a block, one of size 0, so only a longer one
            // has a first sample to look at.
            ASSERT_TRUE(game.memory.segments.contains(segment));
            EXPECT_EQ(game.memory.segments.at(segment).size(), c.length);
            if (c.length) {
                EXPECT_EQ(game.memory.segments.at(segment)[0], 7);
            }
        }
        // The count comes out as 1 in each case, even when the file is missing or refused: it does
        // not tell how many sounds were loaded.
        EXPECT_EQ(peek_ds(game, 0x4A98, 2), 1u);
        EXPECT_EQ(peek_ds(game, 0x4B1A, 1), 1u);
    }
}

TEST(GameInit, FailsOnEachMissingOrBrokenFile) {
    struct Case {
        const char* what;
        void (*change)(kit::BootWorld&);
    };
    // Each case spoils one file of a fresh world, so a failure can come from that file alone. The
    // lambdas capture nothing, which lets them convert to the plain function pointer in Case.
    const Case cases[] = {
        {"FONT.LY", [](kit::BootWorld& w) { w.files.put("FONT.LY", Bytes{9}); }},
        {"short SKYF.ITM",
         [](kit::BootWorld& w) {
             w.files.put("SKYF.ITM", Bytes{2, 0, 1});
         }},
        {"1,425 items", [](kit::BootWorld& w) { w.files.put("SKYF.ITM", kit::item_file(1425)); }},
        {"2,051 words",
         [](kit::BootWorld& w) {
             w.files.put("SKYF.DAT", kit::dictionary_file(std::vector<std::string>(2051, "w")));
         }},
        {"unterminated dictionary", [](kit::BootWorld& w) { w.files.put("SKYF.DAT", "ab@"); }},
        {"TOP.LY", [](kit::BootWorld& w) { w.files.put("TOP.LY", Bytes{}); }},
        {"OBJ.DAT", [](kit::BootWorld& w) { w.files.put("OBJ.DAT", Bytes{}); }},
        {"C.DAT", [](kit::BootWorld& w) { w.files.put("C.DAT", Bytes{}); }},
        {"arrival", [](kit::BootWorld& w) { w.files.put("W.DAT", Bytes{}); }},
    };
    for (const Case& c : cases) {
        kit::BootWorld world = kit::boot_world();
        c.change(world);
        GroundGame game = kit::boot_game(world);
        EXPECT_FALSE(boot::game_init(game)) << c.what;
    }
    // 1,424 items and 2,050 words still boot.
    kit::BootWorld world = kit::boot_world();
    // 1,424 records of 46 bytes are 65,504 bytes and fit in a 64 KiB segment; 1,425 would be
    // 65,550. The words are a single letter each, so 2,050 of them take only 4,100 bytes with
    // their zeros, and it is their number that is tested.
    world.files.put("SKYF.ITM", kit::item_file(1424));
    world.files.put("SKYF.DAT", kit::dictionary_file(std::vector<std::string>(2050, "w")));
    GroundGame game = kit::boot_game(world);
    EXPECT_TRUE(boot::game_init(game));
}

TEST(GameInit, SoundModeALandedAndMissingWorldFiles) {
    kit::BootWorld world = kit::boot_world();
    world.files.put("T.DAT", Bytes{});
    world.files.put("S0.VMF", Bytes{});
    GroundGame game = kit::boot_game(world);
    game.drive = 'A';
    game.landed = true;
    state::alloc_segment(game, boot::kItemSegment, 46);  // the landing keeps the item table
    state::poke_far_ptr(game, 0x6D6D, state::FarPtr{0, boot::kItemSegment});
    state::party_poke_byte(game, 6, 0);
    ASSERT_TRUE(boot::game_init(game));
    // T.DAT empty still reads; no sounds in mode A; the item table kept as it was.
    EXPECT_EQ(peek_ds(game, 0x4B1A, 1), 0u);
    EXPECT_EQ(peek_ds(game, 0x6F00, 4), 0u);
    // One record of 46 bytes is still there; loading the item file again would have made it 138.
    EXPECT_EQ(game.memory.segments.at(boot::kItemSegment).size(), 46u);
    EXPECT_EQ(peek_ds(game, 0x6B68, 1), 0u);
}

TEST(Intro, TheFirstStepPutsThePartyInWorldTwo) {
    kit::BootWorld world = kit::boot_world();
    // World 5 and a non-zero byte 7 make sure that the 2 and the 0 checked below were written by
    // the step.
    world.party.byte(6, 5).byte(7, 1);
    GroundGame game = kit::boot_game(world);
    game.mode = 3;
    boot::show_intro_step(game, 0);
    EXPECT_EQ(game.mode, 4);
    EXPECT_EQ(state::party_peek_byte(game, 6), 2u);
    EXPECT_EQ(state::party_peek_byte(game, 7), 0u);
    EXPECT_EQ(peek_ds(game, 0x6E0E, 2), 0x39u);
    EXPECT_EQ(peek_ds(game, 0x6E00, 2), 0xC0u);
    // The START.PIC window: all 40 rows, half of its 30 bytes a row, from source column 0.
    EXPECT_EQ(peek_ds(game, 0x719E, 2), 40u);
    EXPECT_EQ(peek_ds(game, 0x71A0, 2), 15u);
    EXPECT_EQ(peek_ds(game, 0x7196, 2), 0u);
    boot::show_intro_step(game, 4);
    EXPECT_EQ(peek_ds(game, 0x7196, 2), 14u);
    // Steps past 4 do nothing.
    game.mode = 3;
    // Mode is put back to 3 because step 0 moves it to 4; a step that did anything similar would
    // show.
    boot::show_intro_step(game, 5);
    EXPECT_EQ(game.mode, 3);
}

TEST(IntroDeathTest, MissingStartPicEndsWithExitCode3) {
    kit::BootWorld world = kit::boot_world();
    world.files.put("START.PIC", Bytes{1, 2, 3});
    GroundGame game = kit::boot_game(world);
    // EXPECT_EXIT runs the call in a child process, so its exit does not end the test run, and
    // matches the text against the child's stderr.
    EXPECT_EXIT(boot::intro(game), testing::ExitedWithCode(3),
                "ground: START.PIC missing or invalid");
}

TEST(IntroDeathTest, AMessageThatCannotBeShownEndsWithExitCode3) {
    kit::BootWorld world = kit::boot_world();
    world.files.put("SKYF.MSG", kit::message_file({{0}}));
    GroundGame game = kit::boot_game(world);
    EXPECT_EXIT(boot::show_intro_step(game, 1), testing::ExitedWithCode(3), "ground: ");
}

TEST(Intro, FiveKeysTakeTheNewPartyThroughToTheMainScreen) {
    GroundGame game = kit::boot_game(kit::boot_world());
    ASSERT_TRUE(boot::game_init(game));
    // The cast holds only as long as kit::boot_game installs a FakeHost as the game's host.
    auto& host = static_cast<kit::FakeHost&>(*game.host);
    // An interactive poll takes every queued event at once, so an idle pass ends each key.
    for (int i = 0; i < 5; ++i) {
        host.events.push_back(engine::input::Key{' '});
        host.events.push_back(engine::input::Idle{});
    }
    boot::intro(game);
    EXPECT_TRUE(host.events.empty());
    EXPECT_EQ(peek_ds(game, render::kIntroDone, 1), 1u);
    const state::FarPtr party = state::peek_far_ptr(game, kPartyPointer);
    // The read covers four bytes, so the upper word must be zero as well as the lower one being
    // 30000.
    EXPECT_EQ(state::peek(game, party.segment, static_cast<std::uint16_t>(party.offset + 0x88), 4),
              30000u);
}

}  // namespace
