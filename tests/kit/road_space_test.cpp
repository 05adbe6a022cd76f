// The road folder's space stage, headless: its S.DAT, its system files and its ship, played by
// a key script. Taken off from the world of system 0, the ship flies east under the take-off's
// thrust; jumped to system 1 it comes out over that system's world, docks there, and L lands it
// on the ground area the world's dock names, which the folder's W.DAT holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <variant>

#include "engine/data/world.h"
#include "engine/present/textlog.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/space/jump_host.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_entry.h"
#include "ks1/space/space_image.h"
#include "ks1/space/system_view.h"
#include "tests/kit/ground.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_space.h"
#include "tests/kit/screen.h"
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
    kit::put_road_jump_screen(plan);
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

// The text on the title row (rows 0..11) of `page`: its runs from left to right, so that two
// texts over each other read as their characters mixed.
std::string title_row(const ks1::SpaceGame& g, unsigned page) {
    auto runs = engine::textlog::page_text(g.assets.fb, page).shown;
    std::erase_if(runs, [](const auto& run) { return run.y > 11; });
    std::stable_sort(runs.begin(), runs.end(),
                     [](const auto& a, const auto& b) { return a.x < b.x; });
    std::string out;
    for (const auto& run : runs) out.append(run.text.begin(), run.text.end());
    return out;
}

// The jump screen is drawn over the flight screen, whose title both pages hold: the jump map's
// header is then the title row's one text, while the notice of a blocked jump waits for its key.
TEST(RoadSpace, TheJumpMapsHeaderIsTheTitleRowsOneText) {
    const kit::TextLogOn log;
    RoadSpace r = road_space();
    ks1::SpaceGame& g = r.fx->game;
    g.ui_mode = true;
    ks1::state::init_space_screen(g);
    ks1::state::back_buffer(g);
    ks1::render::draw_in_system(g, -1);
    ks1::state::select_draw_page(g);
    ks1::render::draw_in_system(g, -1);
    for (const unsigned page : {0u, 1u}) ASSERT_EQ(title_row(g, page), "Flying in the Sys0 system");

    ks1::state::set_party_byte(g, 252, 40);  // too little fuel for a jump
    // The first frame presented: the jump screen, on the page it was drawn on.
    std::string header;
    r.host->on_present = [&] {
        if (header.empty()) header = title_row(g, ks1::state::space_draw_page(g));
    };
    r.host->script = {{' ', 0}};
    ASSERT_TRUE(ks1::jump_host::run_jump_menu(g));
    EXPECT_EQ(header, "Jump map - you are at Sys0");
}

}  // namespace
