/*
 * Runs the gunnery hints, the weapon panel and the jump refusal texts on game states set up by
 * hand. The fixture writes weapons, charge, tubes and target slots into the game; a test then asks
 * for a hint or draws the panel and compares text, pixels and the state left behind. The hint
 * cases share one game, so their starting state has to be restored before each. The refusal texts
 * need no game, only a code and two numbers.
 */
#include "ks1/space/weapon_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/space/jump_refusal.h"
#include "tests/kit/screen.h"
#include "tests/ks1/space/gunnery_kit.h"
#include "tests/ks1/space/space_view_kit.h"

namespace {

using namespace gunnery_test;

class WeaponPanel : public ::testing::Test, public GunneryFixture {
public:
    // Tubes are one byte each and counted from 0 here, while the hints count from 1: tube 2 is
    // shown as "3".
    void set_tube(std::uint16_t t, std::uint8_t v) {
        state::space_poke_byte(g(), static_cast<std::uint16_t>(state::kTubes + t), v);
    }
    // An empty optional means that there is no hint at all, which is not the same as an empty
    // text.
    std::optional<std::string> hint(std::uint16_t k = 0) { return state::computer_hints(g(), k); }
};

TEST_F(WeaponPanel, HintRules) {
    struct Case {
        const char* name;
        std::function<void(WeaponPanel&)> setup;
        std::uint16_t gunner;
        std::optional<std::string> want;
    };
    // Party byte 200 + gunner holds the weapon, with 0 for none, 5 for a gun and 9 for the
    // launcher. The first case also takes gunner 0's weapon away, which shows that a pending line
    // comes before the missing weapon. The launcher cases remove one obstacle at a time: the
    // program running, then a tube loaded, then a target.
    const std::vector<Case> cases = {
        {"a pending line whatever else",
         [](WeaponPanel& t) {
             t.g().help_line = "Destroyed. Next hostile";
             t.set_party(200, 0);
         },
         0, "Destroyed. Next hostile"},
        {"no weapon", [](WeaponPanel& t) { t.set_party(201, 0); }, 1, "GUN2: no weapon fitted"},
        {"launcher with Launch loaded, not running",
         [](WeaponPanel& t) {
             t.set_party(200, 9);
             t.program(4, 2, false);
         },
         0, "COMP: run Launch first"},
        {"launcher with empty tubes",
         [](WeaponPanel& t) {
             t.set_party(200, 9);
             t.program(4, 2);
         },
         0, "Click Rel: load a tube"},
        {"charging", [](WeaponPanel& t) { t.charge(0, 0); }, 0, "Gun charging: wait"},
        {"no encounter group", [](WeaponPanel& t) { t.poke(state::kCurrentGroup, 0); }, 0,
         std::nullopt},
        {"no target", [](WeaponPanel&) {}, 0, "Purple arrows: find hostile"},
        {"a gun with a target", [](WeaponPanel& t) { t.slot(3, 0, 200, 110); }, 0, "Click Target"},
        {"the launcher with a target",
         [](WeaponPanel& t) {
             t.set_party(200, 9);
             t.program(4, 2);
             t.set_tube(3, 1);
             t.slot(3, 0, 200, 110);
         },
         0, "Click Tar (red cross-hair)"},
    };
    for (const Case& c : cases) {
        WeaponPanel& t = *this;
        // The first case's pending line would otherwise answer for all later cases.
        g().help_line.clear();
        set_party(200, 5);
        set_party(201, 5);
        set_party(176, 0);
        charge(0, 100);
        charge(1, 100);
        poke(state::kCurrentGroup, 1);
        for (std::uint16_t s = 0; s < 4; ++s) {
            // 0xFFFF marks a slot without a target; slot 3, filled by two cases, must be emptied
            // again.
            poke(static_cast<std::uint16_t>(state::kSlotColumn + 2 * s), 0xFFFF);
            set_tube(s, 0);
        }
        // Runs after the defaults, so a case states only what differs from a charged gun with no
        // target.
        c.setup(t);
        EXPECT_EQ(hint(c.gunner), c.want) << c.name;
    }
}

TEST_F(WeaponPanel, NoWeaponShowsTheShipyardLinesOnBothPagesAndKeepsTheSelection) {
    const kit::TextLogOn log;
    g().ui_mode = true;
    set_party(201, 0);
    state::back_buffer(g());
    // Distinct values, so that a mode or colour the panel fails to put back shows.
    g().assets.style = engine::ly::DrawStyle{{1, 2, 3, 4}, 13, 2};
    const engine::Bytes before = g().image;
    state::weapon_panel(g(), 1);
    EXPECT_EQ(g().image, before);
    EXPECT_EQ(g().assets.style.modes, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(g().assets.style.colour, 13);
    EXPECT_EQ(g().assets.style.mode, 2);
    for (const unsigned page : {0u, 1u}) {
        EXPECT_EQ(space_view_test::text_in_rows(g(), page, 89, 130),
                  "GUN2: no weapon fitted/A shipyard/can fit one.")
            << page;
        EXPECT_EQ(kit::peek_pixel(g().assets.fb, page, 89, 124), 10);
    }
}

TEST_F(WeaponPanel, DrawnOnlyForAHumanInUiModeWithoutObserver) {
    const kit::TextLogOn log;
    set_party(200, 0);
    const auto drawn = [&] {
        // Wipes the planes, so that the pixel of an earlier panel cannot count as drawn.
        std::fill(g().assets.fb.planes.begin(), g().assets.fb.planes.end(), 0);
        state::weapon_panel(g(), 0);
        return kit::peek_pixel(g().assets.fb, 0, 89, 124) == 10;
    };
    EXPECT_FALSE(drawn());
    g().ui_mode = true;
    f->host->agent = true;
    EXPECT_FALSE(drawn());
    f->host->agent = false;
    EXPECT_TRUE(drawn());
    // A charged gun without an encounter group has no hint and no panel.
    set_party(200, 5);
    poke(state::kCurrentGroup, 0);
    EXPECT_FALSE(drawn());
}

TEST_F(WeaponPanel, TubeChoiceHint) {
    EXPECT_EQ(state::tube_choice_hint(g()), "Click tube ");
    set_tube(0, 1);
    set_tube(2, 3);
    EXPECT_EQ(state::tube_choice_hint(g()), "Click tube 1 or 3");
    EXPECT_EQ(state::loaded_tube_numbers(g(), 1, 3), std::vector<std::string>{"3"});
}

TEST(JumpRefusal, Texts) {
    EXPECT_EQ(state::jump_refusal_text(4916, 40, 1),
              "Not enough fuel to jump: you have 40 tons, Jump-2 needs 87. Refuel at a starport "
              "or scoop at a gas giant.");
    // The number shown is the argument plus one in eight bits: 1 gives Jump-2, 255 wraps to
    // Jump-0.
    EXPECT_EQ(state::jump_refusal_text(4916, 0, 255),
              "Not enough fuel to jump: you have 0 tons, Jump-0 needs 87. Refuel at a starport "
              "or scoop at a gas giant.");
    EXPECT_EQ(state::jump_refusal_text(4934, 9, 9).size(), 68u);
    EXPECT_EQ(state::jump_refusal_text(4948, 9, 9).size(), 92u);
    // Codes without a text of their own get the Navigation line, even 4917 right beside 4916.
    for (const std::uint16_t code : {4972, 0, 4917})
        EXPECT_EQ(state::jump_refusal_text(code, 9, 9),
                  "The Navigation program is not running. Open Stations, Computer, and load and "
                  "run Navigation; then jump again.");
    EXPECT_EQ(state::jump_refusal_text(4972, 9, 9).size(), 109u);
}

}  // namespace
