/*
 * Compares what StationHost reads, writes, presents and prompts with bytes placed directly in the
 * game's blocks. A test makes a game fixture and lays a host over it; both work on the same game,
 * so pokes through the game reach the host and the host's writes are read back from the game. The
 * host adds a 64 KiB scratch buffer, which supplies what lies past the party block in the same
 * segment. The prompt tests share a further fixture with names, stations and rectangles, and look
 * at the prompts the test host recorded.
 */
#include "ks1/space/station_host.h"

#include <gtest/gtest.h>

#include <memory>

#include "ks1/space/space_image.h"
#include "ks1/space/space_prompts.h"
#include "tests/kit/space.h"

namespace space_station_host_test {

namespace {

using namespace ks1;
using ks1::host::PromptKind;

// Segment 0x9000 is shared: offsets below 3,974 (0x0F86) fall in the party block, higher ones in
// the scratch buffer at the same offset. The side block and the image have segments of their own.
constexpr std::uint16_t kParty = 0x9000;
constexpr std::uint16_t kSide = 0x9100;
constexpr std::uint16_t kImage = 0x261D;

// The host works on the caller's game, not on a copy, so the fixture that owns g has to outlive
// the returned host.
StationHost host_over(SpaceGame& g) {
    return StationHost(engine::Bytes(0x10000, 0), g, 0xFEFE, 0);
}

// Keeps event codes in order of arrival. Having any observer set also changes where frames go and
// whether prompts are raised, which two tests below depend on.
class Quiet final : public SpaceObserver {
public:
    std::vector<std::uint8_t> events;
    std::optional<std::uint32_t> clock_reading(SpaceGame&) override { return 0; }
    void event(SpaceGame&, std::uint8_t code) override { events.push_back(code); }
    std::optional<std::uint32_t> seed(SpaceGame&) override { return std::nullopt; }
    void finished(SpaceGame&, std::string_view) override {}
};

TEST(StationHost, FarMemoryPlacesEachByteBySegmentAndOffset) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    StationHost h = host_over(g);
    g.image[0xFFFF] = 0x34;
    g.image[0x0000] = 0x12;
    g.image[0x8000] = 0x00;
    g.image[0x8001] = 0x80;
    // Offset 0x0F85 is 3,973, the last party byte, and the next one comes from scratch. A two-byte
    // read across the border gives 0xAB as the low byte and 0xCD as the high one, so 0xCDAB.
    g.party[0x0F85] = 0xAB;
    h.scratch[0x0F86] = 0xCD;
    h.scratch[0x2000] = 0x11;
    h.scratch[0x2001] = 0x22;
    h.scratch[0x2002] = 0x33;
    h.scratch[0x2003] = 0x44;
    h.scratch[0x2004] = 0x55;
    g.side.assign(16, 0x77);

    struct Case {
        std::uint16_t offset, segment;
        unsigned width;
        std::uint32_t value;
    };
    // Offsets wrap at 16 bits, so the image read at 0xFFFF takes 0x34 there and 0x12 at 0x0000.
    // Widths above 4 act as 4, which is why width 7 stops before the 0x55 byte. Bytes past the end
    // of the side block, or in a segment that maps to no block such as 0xB800, read as 0.
    const Case cases[] = {
        {0xFFFF, kImage, 2, 0x1234},     {0x0F85, kParty, 2, 0xCDAB},   {0x0F85, kParty, 1, 0xAB},
        {0x2000, kParty, 7, 0x44332211}, {0x2000, kParty, 3, 0x332211}, {0x2000, kParty, 0, 0},
        {0x000F, kSide, 2, 0x0077},      {0x0010, kSide, 4, 0},         {0x0000, 0xB800, 1, 0},
        {0x0000, 0xB800, 4, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(h.read_far(c.offset, c.segment, c.width), c.value)
            << std::hex << c.segment << ":" << c.offset << " width " << c.width;

    EXPECT_EQ(h.read_u16(0xFFFF), 0x1234);
    EXPECT_EQ(h.read_u16(0x8000), -32768);
    // The pair is the low word, then the high word: bytes 00 34 from 0xFFFE and, after the wrap,
    // 12 00 from 0x0000.
    EXPECT_EQ(h.read_u32(0xFFFE), (std::pair<std::uint16_t, std::uint16_t>{0x3400, 0x0012}));

    // Index 15 is the last side byte, so the low byte 0x04 is stored and the other three are
    // dropped; a write past the end must not grow the block.
    h.write_far(0x000F, kSide, 0x01020304, 4);
    EXPECT_EQ(g.side.size(), 16u);
    EXPECT_EQ(g.side[15], 0x04);
    h.write_far(0x0100, 0xB800, 0xFFFFFFFF, 4);
    h.write_far(0x2000, kParty, 0xEEEEEEEE, 0);
    EXPECT_EQ(h.scratch[0x2000], 0x11);
    h.write_far(0x0F85, kParty, 0x9988, 2);
    EXPECT_EQ(g.party[0x0F85], 0x88);
    EXPECT_EQ(h.scratch[0x0F86], 0x99);
    h.write_far(0x3000, kParty, 0x0A0B0C0D, 9);
    EXPECT_EQ(h.read_far(0x3000, kParty, 4), 0x0A0B0C0Du);
    EXPECT_EQ(h.scratch[0x3004], 0);

    h.write_u32(0xFFFE, 0xA1B2C3D4);
    EXPECT_EQ(g.image[0xFFFE], 0xD4);
    EXPECT_EQ(g.image[0x0001], 0xA1);

    // A party block shorter than 3,974 bytes reads 0 and keeps its length.
    g.party.resize(100);
    EXPECT_EQ(h.read_far(0x0F00, kParty, 1), 0u);
    h.write_far(0x0F00, kParty, 5, 1);
    EXPECT_EQ(g.party.size(), 100u);
}

TEST(StationHost, PointerOperationsFollowTheCurrentFarPointer) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    StationHost h = host_over(g);
    // The dword has the segment in its high half and the offset in its low half. This one is
    // 0x9000:0x0000, so argument 172 reaches party[172].
    state::space_poke_dword(g, kCurrentPointer, 0x90000000);
    g.party[172] = 0x21;
    g.party[173] = 0x80;
    EXPECT_EQ(h.read_ptr_u8(172), 0x21);
    EXPECT_EQ(h.read_ptr_u16(172), static_cast<std::int16_t>(0x8021));
    h.write_ptr(174, 9);
    EXPECT_EQ(g.party[174], 9);

    // A pointer near the end of the party block reaches into the scratch buffer byte by byte.
    state::space_poke_dword(g, kCurrentPointer, 0x90000F80);
    g.party[0x0F85] = 0x01;
    h.scratch[0x0F86] = 0x02;
    EXPECT_EQ(h.read_ptr_u16(5), 0x0201);

    state::space_poke_dword(g, kCurrentPointer, 0x261D0100);
    h.write_ptr(3, 0x5A);
    EXPECT_EQ(g.image[0x0103], 0x5A);
}

TEST(StationHost, ModeFlagAndPendingKey) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    StationHost h = host_over(g);
    // Argument 2 asks for the stored flag and leaves it as it is; 0 and 1 are stored and also
    // returned.
    EXPECT_EQ(h.mode_flag(2), 0);
    EXPECT_EQ(h.mode_flag(1), 1);
    EXPECT_EQ(h.mode_flag(2), 1);
    EXPECT_EQ(h.flag, 1);
    EXPECT_EQ(h.mode_flag(5), 5);
    EXPECT_EQ(h.mode_flag(0), 0);
    EXPECT_EQ(h.mode_flag(2), 0);

    // The pair tells whether a key was waiting, then gives the key. Taking key 4 clears
    // pending_key, but the host remembers the value, so the next call answers {0, 4} and not {0,
    // 0}.
    EXPECT_EQ(h.take_station_choice(), (std::pair<std::int32_t, std::int32_t>{0, 0}));
    g.pending_key = 4;
    EXPECT_EQ(h.take_station_choice(), (std::pair<std::int32_t, std::int32_t>{1, 4}));
    EXPECT_FALSE(g.pending_key);
    EXPECT_EQ(h.take_station_choice(), (std::pair<std::int32_t, std::int32_t>{0, 4}));

    EXPECT_TRUE(h.live());
    EXPECT_EQ(h.data_segment(), 0x261D);
    EXPECT_EQ(h.unsupported(), host::RoutineResult::ok(15));
    g.ui_mode = true;
    EXPECT_EQ(h.station_mode(), 1);
}

TEST(StationHost, PresentFrameTellsTheObserverOrHandsTheFrameToTheHost) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    StationHost h = host_over(g);
    auto quiet = std::make_shared<Quiet>();
    g.observer = quiet;
    // With an observer the frame becomes event 7 and the host gets no pixels. Without one the same
    // call hands over 64,000 bytes. The answer is true both times.
    EXPECT_TRUE(h.present_frame());
    EXPECT_EQ(quiet->events, std::vector<std::uint8_t>{7});
    EXPECT_TRUE(f->host->last_frame.empty());
    g.observer.reset();
    EXPECT_TRUE(h.present_frame());
    EXPECT_EQ(f->host->last_frame.size(), 64000u);
}

// The first figure is due minus last_clock; the second adds one period for each unit after the
// first. The results fit 18.2 ticks a second, rounded up. For gun 1, 1070 - 1000 = 70 ticks gives
// 4s, and 70 + 1100 = 1170 ticks is about 64.3s, so 2m.
TEST(StationHost, RepairProgressLine) {
    struct Case {
        const char* name;
        int system;  // 1..4, 0 for no repair
        std::uint32_t due;
        std::uint8_t units;
        std::uint16_t period;
        std::optional<std::string> line;
    };
    // A due time in the past counts as 0, a period with its top bit set adds nothing to the total,
    // and both figures stop at 99.
    const Case cases[] = {
        {"no repair", 0, 0, 0, 0, std::nullopt},
        {"91 ticks", 1, 1091, 1, 0, "comp +1 in 5s, all 1m"},
        {"nothing left", 2, 900, 0, 500, "man +1 in 0s, all 0m"},
        {"gun 1", 3, 1070, 2, 1100, "gun1 +1 in 4s, all 2m"},
        {"negative period", 4, 1001, 3, 0x8000, "gun2 +1 in 1s, all 1m"},
        {"capped", 1, 0xFFFFFFFF, 200, 30000, "comp +1 in 99s, all 99m"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto f = kit::space_fixture();
        SpaceGame& g = f->game;
        g.ui_mode = true;
        g.last_clock = 1000;
        // 0xFFFF marks a system without a repair. All four are set so first, which leaves the
        // case's own system as the one that can produce a line.
        for (int n = 1; n <= 4; ++n)
            state::space_poke_word(g, static_cast<std::uint16_t>(0x34BC + 2 * (n - 1)), 0xFFFF);
        if (c.system > 0) {
            const int n = c.system;
            state::space_poke_word(g, static_cast<std::uint16_t>(0x34BC + 2 * (n - 1)), 1);
            state::space_poke_dword(g, static_cast<std::uint16_t>(0x345E + 4 * n), c.due);
            state::space_poke_word(g, static_cast<std::uint16_t>(0x349A + 2 * n), c.period);
            g.party[static_cast<std::size_t>(193 + n)] = c.units;
        }
        StationHost h = host_over(g);
        EXPECT_EQ(h.station_record(), c.line);
        g.ui_mode = false;
        EXPECT_EQ(h.station_record(), std::nullopt);
    }
}

TEST(StationHost, FarHelpersAndRectList) {
    auto f = kit::space_fixture();
    StationHost h = host_over(f->game);
    host::write_far_byte(h, 0x4000, kParty, 0x42);
    EXPECT_EQ(host::read_far_byte(h, 0x4000, kParty), 0x42);
    const std::uint16_t words[] = {1, 2, 3, 0xFFFF, 5, 6, 7, 8};
    // After four words the offset reaches 0x10000 and is cut to 16 bits, so the last four words
    // land at offsets 0 to 7, in the party block rather than in scratch.
    for (std::uint16_t i = 0; i < 8; ++i) h.write_far(0xFFF8 + 2 * i, kParty, words[i], 2);
    const auto rects = host::read_rect_list(h, 0xFFF8, kParty, 2);
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0], (std::array<std::int16_t, 4>{1, 2, 3, -1}));
    EXPECT_EQ(rects[1], (std::array<std::int16_t, 4>{5, 6, 7, 8}));
    EXPECT_TRUE(host::read_rect_list(h, 0, kParty, -1).empty());
    // The same words as far records, the first word lowest; the second record alone, whose
    // place wrapped past the segment's end.
    EXPECT_EQ(host::read_far_records8(h, kParty, 0xFFF8, 1, 2),
              (std::vector<std::uint64_t>{0x0008000700060005}));
    // The last two arguments are a first index and an end index that is not included: 0, 1 takes
    // record 0, and 2, 2 takes none. The segment comes before the offset here, the reverse of
    // read_rect_list.
    EXPECT_EQ(host::read_far_records8(h, kParty, 0xFFF8, 0, 1),
              (std::vector<std::uint64_t>{0xFFFF000300020001}));
    EXPECT_TRUE(host::read_far_records8(h, kParty, 0xFFF8, 2, 2).empty());
}

class StationPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        f = kit::space_fixture();
        f->host->decisions = true;
        SpaceGame& g = f->game;
        g.ui_mode = true;
        const auto name = [&](int m, std::string_view text) {
            std::copy(text.begin(), text.end(), g.party.begin() + 256 * m + 2);
            g.party[static_cast<std::size_t>(256 * m + 2) + text.size()] = 0;
        };
        name(1, "Ada");
        name(2, "Brom");
        name(3, "Cyd");
        // A byte from 160 to 171 holds the member at a station, and 0 leaves it unassigned. Crew
        // covers several bytes and lists its names in byte order, so 3 at 167 and 2 at 170 give
        // "Cyd, Brom"; the 9 between them is skipped.
        for (std::size_t i = 160; i < 172; ++i) g.party[i] = 0;
        g.party[160] = 1;  // pilot
        g.party[163] = 2;  // computer
        g.party[167] = 3;  // crew
        g.party[170] = 2;
        g.party[169] = 9;  // names nobody
        // Eight station rectangles at DS:0x0355 (row, column, height, width).
        for (std::uint16_t i = 0; i < 8; ++i) {
            state::space_poke_word(g, 0x0355 + 8 * i, 10 * i);
            state::space_poke_word(g, 0x0357 + 8 * i, 100);
            state::space_poke_word(g, 0x0359 + 8 * i, 9);
            state::space_poke_word(g, 0x035B + 8 * i, i == 7 ? 0xFFFF : 40);
        }
    }

    std::unique_ptr<kit::SpaceFixture> f;
};

TEST_F(StationPrompt, StationMenuLabelsNameTheCrewAndRowsAreColumnFirst) {
    SpaceGame& g = f->game;
    StationHost h = host_over(g);
    const std::int32_t args[] = {0x0355, 0x261D, 8, 0};
    h.raise_prompt("1C1C", PromptKind{1, 8, 2}, args);
    ASSERT_EQ(f->host->presented.size(), 1u);
    const auto& options = f->host->presented[0].options;
    ASSERT_EQ(options.size(), 9u);  // and "Back"
    EXPECT_EQ(options[0].label, "Pilot: Ada");
    EXPECT_EQ(options[1].label, "Gunner 1: Unassigned");
    EXPECT_EQ(options[3].label, "Computer: Brom");
    EXPECT_EQ(options[7].label, "Crew: Cyd, Brom");
    // The labels last for the call alone: the list is empty again once the prompt has been
    // presented.
    EXPECT_TRUE(g.prompt_labels.empty());

    // Without UI mode the rows are still published but the labels are not.
    g.ui_mode = false;
    f->host->presented.clear();
    h.raise_prompt("1C1C", PromptKind{1, 8, 0}, args);
    ASSERT_EQ(f->host->presented.size(), 1u);
    EXPECT_EQ(f->host->presented[0].options[0].label, "Choice 1");
}

TEST_F(StationPrompt, RowsAreReadFromTheFarList) {
    SpaceGame& g = f->game;
    g.ui_mode = false;
    StationHost h = host_over(g);
    g.prompt_labels = {"kept"};
    // The rows (a, b, c, d) = (row, column, height, width) go out as (b, a, d, c).
    const std::int32_t args[] = {0x0355, 0x261D};
    h.raise_prompt("1C1C", PromptKind{1, 8, 0}, args);
    ASSERT_EQ(f->host->presented.size(), 1u);
    const auto& boxes = f->host->presented[0].row_boxes;
    ASSERT_EQ(boxes.size(), 8u);
    EXPECT_EQ(boxes[1].x, 100);
    EXPECT_EQ(boxes[1].y, 10);
    EXPECT_EQ(boxes[1].width, 40);
    EXPECT_EQ(boxes[1].height, 9);
    EXPECT_EQ(boxes[7].width, -1);
    EXPECT_EQ(g.prompt_labels, std::vector<std::string>{"kept"});
}

TEST_F(StationPrompt, NothingIsRaisedWithAnObserverWithoutDecisionsOrWithAPendingMenuKey) {
    SpaceGame& g = f->game;
    StationHost h = host_over(g);
    const std::int32_t args[] = {0x0355, 0x261D};
    // A waiting key holds back the 1C1C menu but not the AB12 prompt, so the same pending_key
    // gives no prompt and then one.
    g.pending_key = 3;
    h.raise_prompt("1C1C", PromptKind{1, 8, 0}, args);
    EXPECT_TRUE(f->host->presented.empty());
    h.raise_prompt("AB12", PromptKind{1, 2, 0}, {});
    EXPECT_EQ(f->host->presented.size(), 1u);
    g.pending_key.reset();

    f->host->presented.clear();
    g.observer = std::make_shared<Quiet>();
    h.raise_prompt("1C1C", PromptKind{1, 8, 0}, args);
    g.observer.reset();
    f->host->decisions = false;
    h.raise_prompt("1C1C", PromptKind{1, 8, 0}, args);
    EXPECT_TRUE(f->host->presented.empty());
    EXPECT_TRUE(g.prompt_labels.empty());
}

TEST_F(StationPrompt, StateBytesAreTheScratchTheStackAndTheArguments) {
    SpaceGame& g = f->game;
    StationHost h = host_over(g);
    const std::int32_t args[] = {7, -1};
    h.raise_prompt("AB12", PromptKind{0, 0, 0}, args);
    const std::string first = f->host->presented.at(0).state_hash;
    h.raise_prompt("AB12", PromptKind{0, 0, 0}, args);
    EXPECT_EQ(f->host->presented.at(1).state_hash, first);
    // One input changes at a time and is put back before the next, so a differing hash can be
    // traced to the scratch byte, the stack or the last argument.
    h.scratch[0x8000] = 1;
    h.raise_prompt("AB12", PromptKind{0, 0, 0}, args);
    h.scratch[0x8000] = 0;
    h.stack = 0xFAFE;
    h.raise_prompt("AB12", PromptKind{0, 0, 0}, args);
    h.stack = 0xFEFE;
    const std::int32_t other[] = {7, -2};
    h.raise_prompt("AB12", PromptKind{0, 0, 0}, other);
    ASSERT_EQ(f->host->presented.size(), 5u);
    for (std::size_t i = 2; i < 5; ++i) EXPECT_NE(f->host->presented[i].state_hash, first) << i;
    // The same as one text: the scratch buffer, then the stack and each argument as 32-bit words.
    engine::Bytes joined = h.scratch;
    // Words are appended lowest byte first, and the argument -1 becomes 0xFFFFFFFF. Since the
    // 65,536 scratch bytes plus these 12 must hash to the same value, their order is part of the
    // result.
    for (const std::uint32_t w : {0xFEFEu, 7u, 0xFFFFFFFFu})
        for (int i = 0; i < 4; ++i) joined.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    play::station_command_prompt(g, "AB12", play::HashKey(joined));
    ASSERT_EQ(f->host->presented.size(), 6u);
    EXPECT_EQ(f->host->presented[5].state_hash, first);
}

}  // namespace

}  // namespace space_station_host_test
