/*
 * Checks what a host is told about a running game through its notifications. The first test writes
 * cells into the data segment and a map into another segment, then reads them back through the
 * summary. The others collect the probes that reach a fake host and compare them with a hash and a
 * summary computed directly from the same game. The host must be marked as observing before a
 * probe is offered, or nothing arrives.
 */
#include "ks1/ground/state/state_observe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"

namespace {

// Stores the low byte first: 0x1234 at 0x5E1F puts 0x34 there and 0x12 at 0x5E20. The cast of the
// second address makes it wrap from 0xFFFF to 0 rather than run past the segment.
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
    // Segment byte i holds i + 1 and the map starts at offset 48, so map byte i should be 49 + i.
    // The segment's last byte, at 199, therefore lands at index 151 with value 200.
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
        // Notifications carrying another type give a null pointer here and are skipped. The probe
        // is copied, so the checks below don't depend on the notified object still existing.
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

// A probe over an unchanged game repeats the last one without hashing again; any change to what
// the hash or the summary is made of gives a new one, for each of two games observed in turn.
TEST(GroundObservation, EachProbeFollowsItsGame) {
    ks1::GroundGame a = kit::boot_game(kit::boot_world());
    ks1::GroundGame b = kit::boot_game(kit::boot_world());
    // One differing byte gives the two games different hashes, so a result kept from one game
    // would show up when the other is probed.
    b.memory.ds[0x4000] ^= 0x5A;
    std::vector<ks1::prompts::StateProbe> probes;
    for (ks1::GroundGame* g : {&a, &b}) {
        auto* host = static_cast<kit::FakeHost*>(g->host.get());
        host->observes = true;
        // The callback outlives this loop pass, so it may use probes but not g or host, which are
        // gone by the time it runs.
        host->on_notify = [&](engine::AnyRef v) {
            if (auto* p = v.get<ks1::prompts::StateProbe>()) probes.push_back(*p);
        };
    }
    // Needs an observing host, since back() on an empty list is undefined. Both expected values
    // are computed afresh from the game, so a stale repeated probe fails here.
    const auto probe = [&](ks1::GroundGame& g) {
        ks1::state::offer_observation(g);
        EXPECT_EQ(probes.back().hash, ks1::prompts::ground_hash(g));
        EXPECT_EQ(probes.back().ground, ks1::state::ground_summary(g));
        return probes.back().hash;
    };
    const std::string first = probe(a);
    EXPECT_EQ(probe(a), first);
    EXPECT_NE(probe(b), first);
    EXPECT_EQ(probe(a), first);
    struct Change {
        const char* name;
        void (*apply)(ks1::GroundGame&);
    };
    // The changes pile up on the same game and their order matters: the round can be raised only
    // after the entry before it has created the combat state.
    const Change changes[] = {
        {"a data-segment byte", [](ks1::GroundGame& g) { g.memory.ds[0x1234] ^= 1; }},
        {"a segment byte",
         [](ks1::GroundGame& g) { g.memory.segments.begin()->second.back() ^= 1; }},
        {"the clock", [](ks1::GroundGame& g) { g.clock->set(g.clock->now() + 1); }},
        {"the random state", [](ks1::GroundGame& g) { ++g.rng_state; }},
        {"the loop", [](ks1::GroundGame& g) { ++g.loop.npc_deadline; }},
        {"a party-combat state", [](ks1::GroundGame& g) { g.combat.emplace(); }},
        {"its round", [](ks1::GroundGame& g) { ++g.combat->round; }},
        {"the last key", [](ks1::GroundGame& g) { ++g.last_key; }},
        {"the palette", [](ks1::GroundGame& g) { g.screen.palette[3] ^= 1; }},
    };
    std::vector<std::string> seen = {first};
    for (const Change& c : changes) {
        c.apply(a);
        const std::string hash = probe(a);
        // Compared with all earlier hashes, not just the last, so a change that brings back an
        // older hash fails too.
        EXPECT_EQ(std::ranges::find(seen, hash), seen.end()) << c.name;
        seen.push_back(hash);
        EXPECT_EQ(probe(a), hash) << c.name;
    }
}

}  // namespace
