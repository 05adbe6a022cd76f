#include "ks1/space/space_entry.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/system_objects.h"
#include "tests/kit/space.h"

namespace {

using ks1::state::party_byte;
using ks1::state::set_party_byte;

std::unique_ptr<kit::SpaceFixture> fixture() {
    auto plan = kit::default_game_folder();
    kit::SpaceImage image = kit::default_space_image();
    kit::with_key_table(image);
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

}  // namespace
