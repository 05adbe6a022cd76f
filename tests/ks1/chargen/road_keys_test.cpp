// The road folder's character generation under its key list: the same keys make the character
// and start with it in the party, whatever the seed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/io/clock.h"
#include "ks1/chargen/pool.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/road_folder.h"
#include "tests/ks1/chargen/fixture.h"

namespace {

// The age byte of a generated record: 18 on enlistment, four years a term.
constexpr std::size_t kAgeByte = 34;

struct SeedCase {
    std::uint16_t seed;
    int terms;  // two where a twelve forced a second term
};

class RoadChargenKeys : public ::testing::TestWithParam<SeedCase> {};

TEST_P(RoadChargenKeys, MakeTheHeroWhateverTheDice) {
    auto host = std::make_unique<kit::KeyNamesHost>(kit::road_chargen_keys());
    const kit::KeyNamesHost* h = host.get();
    auto files = std::make_unique<kit::FakeFiles>();
    kit::FakeFiles* f = files.get();
    // The new disk starts from the folder's default characters.
    f->put("DCHARS.DAT", kit::road_folder_files().at("DCHARS.DAT"));
    auto cg = ks1::cg::run_session(kit::build_mz(kit::road_cg_dat().exe()), cgtest::test_glyphs(),
                                   {}, std::move(host), std::make_unique<engine::VirtualClock>(100),
                                   std::move(files));
    ASSERT_NE(cg, nullptr);
    ks1::cg::seed_rng(*cg, GetParam().seed);
    const ks1::pool::PartyOutcome out = ks1::pool::generate_party(*cg);
    EXPECT_FALSE(h->asked_past_the_list);
    EXPECT_EQ(out.outcome, 3);
    ASSERT_TRUE(out.party[0].has_value());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.party[0]->data())), "Hero");
    EXPECT_EQ((*out.party[0])[kAgeByte], 18 + 4 * GetParam().terms);
    for (std::size_t k = 1; k < out.party.size(); ++k) EXPECT_FALSE(out.party[k].has_value());
    EXPECT_TRUE(f->get("UCHARS.DAT"));
}

INSTANTIATE_TEST_SUITE_P(Seeds, RoadChargenKeys,
                         ::testing::Values(SeedCase{0, 1}, SeedCase{2749, 1}, SeedCase{5498, 1},
                                           SeedCase{43984, 2}, SeedCase{26061, 2},
                                           SeedCase{48493, 2}));

}  // namespace
