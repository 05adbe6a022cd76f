// The road folder's space stage, headless: its S.DAT, its system files and its ship, played by
// a key script. Taken off from the world of system 0, the ship flies east under the take-off's
// thrust; jumped to system 1 it comes out over that system's world, docks there, and L lands it
// on the ground area the world's dock names, which the folder's W.DAT holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <variant>

#include "engine/data/world.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/space/space_entry.h"
#include "ks1/space/space_image.h"
#include "tests/kit/ground.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_space.h"
#include "tests/kit/space.h"

namespace {

using ks1::state::party_byte;

struct RoadSpace {
    std::unique_ptr<kit::SpaceFixture> fx;
    kit::SpaceKeysHost* host = nullptr;
};

// The stage as the launch from the road's start builds it: docked at system 0's world.
RoadSpace road_space() {
    kit::GameFolderPlan plan = kit::default_game_folder();
    plan.space_data_segment = kit::road_space_image().dgroup();
    kit::put_road_systems(plan);
    kit::PartyBlockBuilder party;
    kit::put_road_ship(party);
    plan.party_block = party.block();
    auto host = std::make_unique<kit::SpaceKeysHost>();
    RoadSpace r;
    r.host = host.get();
    r.fx = kit::space_fixture(plan, std::move(host));
    r.host->game = &r.fx->game;
    return r;
}

TEST(RoadSpace, TakeOffJumpDockAndLandOnTheSecondWorld) {
    RoadSpace r = road_space();
    // T; J once the ship is on its way (a pass waits up to 18 ticks, a frame each), Enter for
    // the only system in reach; L after the arrival.
    r.host->script = {{'t', 0}, {'j', 200}, {13, 0}, {'l', 100}};
    EXPECT_FALSE(ks1::state::space_entry(r.fx->game, "0B"));
    EXPECT_TRUE(r.host->script.empty());

    // Away from system 0's world (columns 186..189 of the system): the take-off's thrust moved
    // the ship east.
    EXPECT_TRUE(std::any_of(r.host->shown.begin(), r.host->shown.end(),
                            [](const auto& s) { return s.first >= 190; }));
    EXPECT_EQ(party_byte(r.fx->game, 6), 1);
    EXPECT_EQ(party_byte(r.fx->game, 7), kit::kRoadSecondArea);
    EXPECT_LE(party_byte(r.fx->game, 252), kit::kRoadFuel / 2);

    // That area is an outdoor entry of the folder's W.DAT, where the party walks.
    const kit::GameFolderFiles files = kit::road_folder_files();
    const auto world = engine::world::load_world(files.at("W.DAT"));
    ASSERT_TRUE(world);
    const std::size_t entry = ks1::state::kWorldFirstEntry[1] + kit::kRoadSecondArea;
    ASSERT_LT(entry, world->size());
    EXPECT_TRUE(std::holds_alternative<engine::world::Outdoor>((*world)[entry]));
}

}  // namespace
