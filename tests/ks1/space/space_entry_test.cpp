#include "ks1/space/space_entry.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/station_dispatcher.h"
#include "ks1/space/system_objects.h"
#include "tests/kit/space.h"

namespace {

using ks1::state::party_byte;
using ks1::state::set_party_byte;

// Follows the stage: hears how it ends, and answers a key wait with the space bar. Under an
// observer the station-key wait only ticks the pointer until the key byte fills, so the answer
// goes in on the pointer ticks; a wait that outlasts `tick_limit` of them throws.
class Watcher final : public ks1::SpaceObserver {
public:
    std::vector<std::string> finished_as;
    std::vector<std::uint8_t> world_at_finish;
    unsigned ticks = 0;
    unsigned tick_limit = 1000;

    std::optional<std::uint32_t> clock_reading(ks1::SpaceGame&) override { return std::nullopt; }
    void event(ks1::SpaceGame& game, std::uint8_t code) override {
        if (code != ks1::state::kEventMouseTick) return;
        if (++ticks > tick_limit) throw std::runtime_error("watcher: a key wait never ends");
        ks1::state::space_poke_byte(game, 0x483A, 0x39);
    }
    std::optional<std::uint32_t> seed(ks1::SpaceGame&) override { return std::nullopt; }
    void finished(ks1::SpaceGame& game, std::string_view how) override {
        finished_as.emplace_back(how);
        world_at_finish.push_back(party_byte(game, 7));
    }
};

// `free_flight`: the image's current-group word holds -1, as a stage in no encounter starts; the
// kit's image holds 0, which the loop takes for an encounter: it runs the stations every pass and
// never reads the key byte.
std::unique_ptr<kit::SpaceFixture> fixture(bool free_flight = false) {
    auto plan = kit::default_game_folder();
    kit::SpaceImage image = kit::default_space_image();
    kit::with_key_table(image);
    if (free_flight) image.word(0x01C3, 0xFFFF);
    plan.space_data_segment = image.dgroup();
    auto host = std::make_unique<kit::SpaceKeysHost>();
    return kit::space_fixture(plan, std::move(host));
}

TEST(SpaceEntry, TheCrewGoesToTheStations) {
    using Table = std::array<std::uint8_t, 12>;
    struct Case {
        const char* name;
        std::array<std::uint8_t, 5> hits;  // unconscious at 5 hits or fewer
        Table before, after;
    };
    const Case cases[] = {
        {"a member listed twice keeps the first slot",
         {20, 20, 20, 20, 20},
         {0, 0, 1, 0, 0, 1},
         {2, 3, 1, 4, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"an unconscious pilot goes to the sick bay",
         {3, 20, 20, 20, 20},
         {1},
         {2, 3, 4, 5, 0, 0, 0, 0, 1, 0, 0, 0}},
        {"a member without hits leaves the table",
         {0, 20, 20, 20, 20},
         {1},
         {2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"five fit members without slots",
         {20, 20, 20, 20, 20},
         {},
         {1, 2, 3, 4, 5, 0, 0, 0, 0, 0, 0, 0}},
        {"unconscious members continue after the last one placed",
         {3, 20, 3, 20, 20},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 4},
         {2, 5, 0, 0, 0, 0, 0, 0, 1, 4, 3, 0}},
        {"the sick bay ends at slot 11", {3, 3, 3, 3, 3}, {}, {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}},
        {"a fit member keeps sick-bay slot 11",
         {20, 20, 20, 20, 20},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5},
         {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto fx = fixture();
        ks1::SpaceGame& g = fx->game;
        for (std::size_t m = 1; m <= 5; ++m) {
            set_party_byte(g, 256 * m + 38, 5);
            set_party_byte(g, 256 * m + 39, c.hits[m - 1]);
        }
        for (std::size_t k = 0; k < 12; ++k) set_party_byte(g, 160 + k, c.before[k]);
        const std::uint8_t program = party_byte(g, 172);
        ks1::state::seat_crew(g);
        Table after{};
        for (std::size_t k = 0; k < 12; ++k) after[k] = party_byte(g, 160 + k);
        EXPECT_EQ(after, c.after);
        EXPECT_EQ(party_byte(g, 172), program);
    }
}

TEST(SpaceEntry, TheEndStepLandsOnTheDockedWorld) {
    auto fx = fixture();
    ks1::SpaceGame& g = fx->game;
    ks1::state::space_set_word_element(g, ks1::state::kObjectDock, 3, 5);
    ks1::state::space_set_word_element(g, ks1::state::kObjectDock, 0, 9);
    set_party_byte(g, 172, 0xFF);
    set_party_byte(g, 191, 0x40);
    EXPECT_FALSE(ks1::state::end_flight(g, 3));
    EXPECT_EQ(party_byte(g, 7), 4);
    EXPECT_EQ(party_byte(g, 172), 0xBF);
    EXPECT_EQ(party_byte(g, 191), 0x00);
    EXPECT_FALSE(ks1::state::end_flight(g, 0));
    EXPECT_EQ(party_byte(g, 7), 0);
}

TEST(SpaceEntry, DeathThenExit) {
    auto fx = fixture();
    ks1::SpaceGame& g = fx->game;
    auto watcher = std::make_shared<Watcher>();
    g.observer = watcher;
    ks1::state::death_screen(g, 1);
    EXPECT_TRUE(g.party_dead);
    EXPECT_TRUE(ks1::state::end_flight(g, -1));
    EXPECT_EQ(watcher->finished_as, (std::vector<std::string>{"death", "exit"}));
    EXPECT_EQ(watcher->world_at_finish, (std::vector<std::uint8_t>{1, 0}));
}

TEST(SpaceEntry, ScenarioEntryNames) {
    // "Station" is no name: the stage ends without flying, after drawing both pages alike.
    {
        auto fx = fixture();
        ks1::SpaceGame& g = fx->game;
        g.scenario_entry = "Station";
        testing::internal::CaptureStderr();
        EXPECT_TRUE(ks1::state::space_entry(g, "0B"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "scenario: unknown space_entry `Station`\n");
        EXPECT_FALSE(g.scenario_entry);
        EXPECT_EQ(ks1::state::space_peek_dword(g, ks1::state::kPartyFarPointer), 0x90000000u);
        const auto& planes = g.assets.fb.planes;
        for (std::size_t plane = 0; plane < 4; ++plane) {
            const std::size_t base = plane * 0x10000;
            EXPECT_TRUE(std::equal(planes.begin() + base, planes.begin() + base + 8000,
                                   planes.begin() + base + 0x2000))
                << "plane " << plane;
        }
    }
    // "jump" opens the jump menu on the first pass without a key: the default image reaches no
    // system, so the menu fails once, and Q, Y end the flight.
    {
        auto fx = fixture(true);
        ks1::SpaceGame& g = fx->game;
        auto* host = static_cast<kit::SpaceKeysHost*>(g.host.get());
        host->game = &g;
        host->script = {{'q', 0}, {'y', 0}};
        g.scenario_entry = "jump";
        testing::internal::CaptureStderr();
        EXPECT_TRUE(ks1::state::space_entry(g, "0B"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "jump: jump: empty reachable menu outside oracle contract\n");
        EXPECT_TRUE(host->script.empty());
    }
    // "station" runs the ship stations on the first pass, before any key.
    {
        auto fx = fixture(true);
        ks1::SpaceGame& g = fx->game;
        auto* host = static_cast<kit::SpaceKeysHost*>(g.host.get());
        host->game = &g;
        host->script = {{'q', 0}, {'y', 0}};
        g.scenario_entry = "station";
        std::vector<std::string> calls;
        std::size_t keys_left = 0;
        ks1::state::StationTableScope scope(
            [&](ks1::host::SpaceServices&, std::string_view name, ks1::host::Args, std::uint32_t) {
                calls.emplace_back(name);
                keys_left = host->script.size();
                return ks1::host::RoutineResult::ok();
            });
        EXPECT_TRUE(ks1::state::space_entry(g, "0B"));
        EXPECT_EQ(calls, (std::vector<std::string>{"dispatch_ship_stations"}));
        EXPECT_EQ(keys_left, 2u);
        EXPECT_TRUE(host->script.empty());
    }
}

}  // namespace
