#include "ks1/ground/state/state_observe.h"

#include <gtest/gtest.h>

#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"

namespace {

void put_word(ks1::GroundGame& g, std::uint16_t at, std::uint16_t v) {
    g.memory.ds[at] = static_cast<std::uint8_t>(v);
    g.memory.ds[static_cast<std::uint16_t>(at + 1)] = static_cast<std::uint8_t>(v >> 8);
}

TEST(GroundObservation, TheSummaryReadsTheImage) {
    ks1::GroundGame g = kit::boot_game(kit::boot_world());
    ks1::Bytes map(200);
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint8_t>(i + 1);
    g.memory.segments[0x7000] = map;
    put_word(g, 0x00BC, 0x0030);
    put_word(g, 0x00BE, 0x7000);
    g.memory.ds[0x5C3A] = 1;  // 12 bytes a row
    put_word(g, 0x6D2B, 5);   // 5 rows: 180 bytes, past the segment's end from offset 48
    put_word(g, 0x6B6C, 41);
    put_word(g, 0x63F5, 20);
    put_word(g, 0x5E1F, 0x1234);
    g.memory.ds[0x00E8] = 2;
    const ks1::prompts::GroundSummary s = ks1::state::ground_summary(g);
    ASSERT_EQ(s.map.size(), 180u);
    EXPECT_EQ(s.map[0], 49);
    EXPECT_EQ(s.map[151], 200);
    EXPECT_EQ(s.map[152], 0);  // beyond the segment
    EXPECT_EQ(s.map[179], 0);
    EXPECT_EQ(s.row_size, 12);
    EXPECT_EQ(s.rows, 5);
    EXPECT_EQ(s.first, 20);
    EXPECT_EQ(s.second, 10);
    EXPECT_EQ(s.place, 0x1234);
    EXPECT_EQ(s.level, 2);

    put_word(g, 0x6D2B, 0xFFFF);  // negative rows count as none
    EXPECT_TRUE(ks1::state::ground_summary(g).map.empty());
    put_word(g, 0x6D2B, 0x7FFF);
    g.memory.ds[0x5C3A] = 0xFF;  // a count past one segment is cut there
    EXPECT_EQ(ks1::state::ground_summary(g).map.size(), ks1::state::kSummaryMapLimit);
}

TEST(GroundObservation, AnObservingHostGetsTheProbe) {
    ks1::GroundGame g = kit::boot_game(kit::boot_world());
    auto* host = static_cast<kit::FakeHost*>(g.host.get());
    std::vector<ks1::prompts::StateProbe> probes;
    host->on_notify = [&](engine::AnyRef v) {
        if (auto* p = v.get<ks1::prompts::StateProbe>()) probes.push_back(*p);
    };
    ks1::state::offer_observation(g);
    EXPECT_TRUE(probes.empty());
    host->observes = true;
    ks1::state::offer_observation(g);
    ASSERT_EQ(probes.size(), 1u);
    EXPECT_EQ(probes[0].hash, ks1::prompts::ground_hash(g));
    EXPECT_EQ(probes[0].flag, 0);
    ASSERT_TRUE(probes[0].ground);
    EXPECT_EQ(probes[0].seen_cells, probes[0].ground->seen_cells);
    EXPECT_FALSE(probes[0].scenario);
}

}  // namespace
