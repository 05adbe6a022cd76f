/*
 * Checks the gun station as a whole by feeding it a list of keys and scripted menu answers, then
 * reading the hints, the tubes, the tactical grid and the recorded calls. Data flows from the
 * party bytes (weapon, magazine) and the image (tubes, direction, charge) through the station into
 * a fake caller that logs each redraw, menu and beep. Random rolls are steered by choosing a seed,
 * so the number and order of draws matter. Leaving the station sets the active station to -1, so a
 * test that runs it again first puts 11 back.
 */
#include "ks1/space/gun_station.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "engine/present/fb.h"
#include "engine/present/prim.h"
#include "engine/present/text.h"
#include "engine/present/textlog.h"
#include "ks1/space/ship_stations.h"
#include "ks1/space/space_assets.h"
#include "tests/kit/pictures.h"
#include "tests/ks1/space/gunnery_kit.h"

namespace {

using namespace gunnery_test;

// Each direction holds two words here, the x step and then the y step, so direction 0 starts at
// this address with steps 1 and 0.
constexpr std::uint16_t kLaunchSteps = 0x0F66;

class GunStation : public ::testing::Test, public GunneryFixture {
protected:
    GunStation() {
        // The hint pending when each key is read.
        caller.effects["handle_station_key"] = [this](SpaceGame& game) {
            hints.push_back(game.help_line);
        };
        // Direction 0 launches into the cell ahead, (6, 5).
        poke(kLaunchSteps, 1);
        poke(kLaunchSteps + 2, 0);
    }
    // Replaces any keys left from an earlier run. The list has to end with a key that leaves the
    // station, or with one that ends it by another route such as the wreck's transfer.
    engine::Result<void> run(std::vector<std::uint8_t> keys, std::uint16_t gunner = 0) {
        pointer->keys.assign(keys.begin(), keys.end());
        return state::gun(g(), gunner, caller);
    }
    // Puts weapon 9, the launcher, into party byte 200, where these tests keep gunner 0's weapon.
    // Target then asks for a tube before anything is fired.
    void launcher() {
        set_party(200, 9);
        program(0, 2);
    }
    // One byte per tube, counted from 0; a value of 0 means the tube is empty.
    std::uint8_t tube(std::uint16_t t) {
        return state::space_peek_byte(g(), static_cast<std::uint16_t>(state::kTubes + t));
    }
    void set_tube(std::uint16_t t, std::uint8_t v) {
        state::space_poke_byte(g(), static_cast<std::uint16_t>(state::kTubes + t), v);
    }
    // Entry 0 is the hint before the first key, and entry 1 the hint that the first key's action
    // left behind. It grows over runs, so a test that runs the station twice clears it before
    // using indexes again.
    std::vector<std::string> hints;
};

TEST_F(GunStation, EscLeavesTheStation) {
    ASSERT_TRUE(run({kEsc}).has_value());
    EXPECT_EQ(word(state::kActiveStation), -1);
    EXPECT_EQ(word(state::kLastStation), 11);
    EXPECT_EQ(caller.calls.front(), "redraw_active_station");
    EXPECT_EQ(caller.count("redraw_tactical"), 1u);
    // words runs parallel to calls, so index 1 holds the arguments of the second call.
    EXPECT_EQ(caller.words[1], std::vector<std::int16_t>{99});
}

// Draws the expected screen step by step on a copy of the framebuffer and compares it with what
// redraw_gun_station draws. The drawing order in the model counts, since later boxes cover earlier
// ones and the style carries over from one step to the next.
TEST_F(GunStation, TheStationScreenMatchesTheModel) {
    // Forty drawings, each a filled box of its own size and place, for the station items and
    // the target sprites; the crew member's name, the class name of weapons 5..8 and one label.
    engine::ly::Drawings boxes(40);
    for (std::size_t i = 0; i < boxes.size(); ++i)
        boxes[i] = {{static_cast<std::int16_t>(i % 5), static_cast<std::int16_t>(3 * i),
                     static_cast<std::int16_t>(6 + i), static_cast<std::int16_t>(12 + 5 * i), 2,
                     0}};
    g().assets.drawings["STATIONS.LY"] = boxes;
    g().assets.drawings["GUNS.LY"] = boxes;
    const auto text_at = [&](std::uint16_t at, std::string_view text) {
        // The loop runs one step past the text to write the closing zero.
        for (std::size_t i = 0; i <= text.size(); ++i)
            state::space_poke_byte(g(), static_cast<std::uint16_t>(at + i),
                                   i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
    };
    text_at(0x1847, "LASER");
    text_at(0x5200, "CHG");
    // A nine-byte label record: row 170, column 200, the text's address 0x5200, a further word,
    // and colour 12 in the last byte. The model prints "CHG" from the same numbers. The 0xFF goes
    // into the last byte of the next record, and no second label is expected.
    poke(0x0E69, 170);
    poke(0x0E69 + 2, 200);
    poke(0x0E69 + 4, 0x5200);
    poke(0x0E69 + 6, 0x261D);
    state::space_poke_byte(g(), 0x0E69 + 8, 12);
    state::space_poke_byte(g(), 0x0E69 + 9 + 8, 0xFF);
    for (std::size_t i = 0; i < 4; ++i)
        set_party(256 + 2 + i, static_cast<std::uint8_t>("ALDA"[i]));
    set_party(256 + 6, 0);
    state::space_poke_byte(g(), 0x0169, 0x45);
    charge(0, 40);
    ship(0, 6, 5, 500, 3);
    // The target's row is random, so the test takes the same draw first to predict it, between 105
    // and 124. The seed is then set again; without that, the redraw would use the following random
    // number and the row would differ.
    state::space_poke_dword(g(), state::kSpaceSeed, 5);
    const std::uint16_t row = 105 + state::space_rand_next(g()) % 20;
    state::space_poke_dword(g(), state::kSpaceSeed, 5);

    // The model: everything lands on the page hidden at the start.
    const engine::fb::Framebuffer before = g().assets.fb;
    engine::fb::Framebuffer want = before;
    engine::ly::DrawStyle style = g().assets.style;
    const std::uint32_t page = 1;
    // draw_char returns the next column, which carries x along the text. The lambda changes the
    // shared style, so the colour and mode it sets stay in force for the drawings after it.
    const auto print = [&](std::string_view text, int r, int x, std::uint8_t colour) {
        for (const char c : text) {
            style.colour = colour;
            style.mode = 0;
            x = static_cast<int>(engine::text::draw_char(want, 0, page, g().assets.font,
                                                         static_cast<std::uint8_t>(c), r, x, style,
                                                         colour, false, colour));
        }
    };
    engine::textlog::draw_glyph(want, 0, page, boxes, 11, 83, 0, style);
    engine::ly::draw_image(want, 0, page, boxes, 3 + 1, row, 130, style);  // heading 3, slot 0
    engine::textlog::draw_glyph(want, 0, page, boxes, 3, 100, 123, style);
    print("GUN1: ALDA", 91, 132, 0);
    engine::textlog::draw_glyph(want, 0, page, boxes, 34, 83, 0, style);
    // The bar is 40 pixels wide for the charge of 40 set above.
    engine::prim::fill_rect(want, 0, page, 176, 127, 5, 40, 9, style.mode);
    print("LASER", 167, 128, 0);
    print("CHG", 170, 200, 12);
    engine::fb::set_palette_register(want, 10, 5);

    ASSERT_TRUE(state::redraw_gun_station(g(), 0, caller));
    EXPECT_EQ(kit::screen_difference(g().assets.fb, want), "");
    // Guards against an empty success: if the model drew nothing, the comparison above could pass
    // with a redraw that drew nothing either.
    EXPECT_NE(kit::screen_difference(want, before), "");
    EXPECT_EQ(state::space_peek_byte(g(), 0x0172), 0x45);
    EXPECT_EQ(state::space_peek_byte(g(), 0x2A5A) & 1, 1);
}

// Two cases must beep without opening a menu or the sight: no weapon with a launch program
// present, and the launcher without one.
TEST_F(GunStation, TargetWithoutWeaponOrLaunchProgramBeeps) {
    for (const auto& [weapon, launch] : {std::pair{0, true}, {9, false}}) {
        // A fresh caller zeroes the call counts for each case; it also drops the hint hook set in
        // the constructor, which this test does not use.
        caller = FakeCaller{};
        poke(state::kActiveStation, 11);
        set_party(200, static_cast<std::uint8_t>(weapon));
        program(0, 2, launch);
        // The sight copies pages when it opens, so an unchanged count shows that it stayed shut.
        const std::uint32_t copies = g().page_copies;
        ASSERT_TRUE(run({kT, kEsc}).has_value());
        EXPECT_EQ(caller.count("beep"), 1u) << weapon;
        EXPECT_TRUE(caller.menus.empty());
        EXPECT_EQ(g().page_copies, copies) << "no sight opened";
    }
}

// With ships in slots 2 and 3, Enter without moving the sight must hit slot 2: its hull falls from
// 500 to 450 and the other ship keeps 500.
TEST_F(GunStation, AutomaticAimTakesTheFirstOccupiedSlot) {
    program(0, 1);
    poke(0x0333 + 4, 140);  // slot 2 at columns 140..159, away from the sight's start
    ship(0, 6, 4, 500);     // slot 2
    ship(1, 6, 6, 500);     // slot 3
    // Two row draws at the redraw, then the shot's roll.
    seed_draw(3, [](std::uint16_t r) { return r % 100 > 42; });
    ASSERT_TRUE(run({kT, kEnter, kEsc}).has_value());
    EXPECT_EQ(hull(0), 450);
    EXPECT_EQ(hull(1), 500);
    EXPECT_EQ(hints.at(1), "Hit. Click Target again");
}

// A hull of 10 cannot survive a hit, so the shot ends the fight: the ship leaves its grid cell and
// the standing rises from 20 to 22. The wreck's hold opens from inside the station, and ending the
// transfer also leaves the station, which is why the key list has no Esc.
TEST_F(GunStation, AWonFightOpensTheWrecksHoldAndLeavesTheStation) {
    program(0, 1);
    ship(0, 6, 5, 10);
    poke(static_cast<std::uint16_t>(state::ship_record(0) + 2), 3);  // cargo, untimed
    state::space_poke_byte(g(), state::kStanding, 20);
    // One row draw at the redraw, then the shot's roll.
    seed_draw(2, [](std::uint16_t r) { return r % 100 > 42; });
    // T at the station, Enter in the sight, E ends the transfer.
    ASSERT_TRUE(run({kT, kEnter, kE}).has_value());
    EXPECT_EQ(grid_at(6, 5), 0);
    EXPECT_EQ(state::space_peek_byte(g(), state::kStanding), 22);
    EXPECT_EQ(word(state::kActiveStation), -1);
    EXPECT_EQ(word(state::kLastStation), 11);
    std::size_t transfer_redraws = 0;
    // Only redraws with the arguments 2 and 0 belong to the transfer; the station's own redraws
    // are logged under the same name and must not be counted.
    for (std::size_t i = 0; i < caller.calls.size(); ++i)
        transfer_redraws += caller.calls[i] == "redraw_active_station" &&
                            caller.words[i] == std::vector<std::int16_t>{2, 0};
    EXPECT_EQ(transfer_redraws, 2u);
    EXPECT_EQ(state::space_peek_byte(g(), state::kCargoTransfer), 0);
    EXPECT_TRUE(g().help_line.empty());
}

// Fire and a number key both ask for a target first. With weapon 9 the hint is the shorter "Click
// Tar first", and with no weapon there is no hint at all.
TEST_F(GunStation, FireBeforeTargetHints) {
    ASSERT_TRUE(run({kF, kOne, kEsc}).has_value());
    EXPECT_EQ(hints, (std::vector<std::string>{"", "Click Target first", "Click Target first"}));
    hints.clear();
    poke(state::kActiveStation, 11);
    set_party(200, 9);
    ASSERT_TRUE(run({kF, kEsc}).has_value());
    EXPECT_EQ(hints, (std::vector<std::string>{"", "Click Tar first"}));
    hints.clear();
    poke(state::kActiveStation, 11);
    set_party(200, 0);
    ASSERT_TRUE(run({kF, kEsc}).has_value());
    EXPECT_EQ(hints, (std::vector<std::string>{"", ""}));
}

// Directions run from 0 to 7. Left adds one and Right takes one away, so 7 turns to 0 and 0 back
// to 7, while 2 to 3 is the plain case.
TEST_F(GunStation, TurningWraps) {
    for (const auto& [key, from, to] : {std::tuple{kLeft, 7, 0}, {kRight, 0, 7}, {kLeft, 2, 3}}) {
        poke(state::kActiveStation, 11);
        poke(state::kGunDirection, static_cast<std::uint16_t>(from));
        ASSERT_TRUE(run({key, kEsc}).has_value());
        EXPECT_EQ(word(state::kGunDirection), to);
    }
}

// A launch needs a loaded tube and a free cell ahead, and the tube is emptied only when the
// missile really leaves. Menu answers count from 0, so answer 1 means the second tube, though the
// hot keys are "1234".
TEST_F(GunStation, MissileLaunch) {
    launcher();
    set_tube(1, 1);
    ship(0, 6, 5, 500);
    caller.menu_answers = {1};
    ASSERT_TRUE(run({kT, kEsc}).has_value());
    EXPECT_EQ(hints.at(1), "Hostile too close");
    EXPECT_EQ(tube(1), 1);
    EXPECT_EQ(caller.menus.at(0).hot_keys, "1234");
    EXPECT_EQ(caller.menus.at(0).count, 4u);
    EXPECT_TRUE(g().prompt_labels.empty());

    hints.clear();
    // Clearing the cell ahead removes the obstacle, so the same tube can now launch; the missile
    // appears there as the value 100.
    grid(6, 5, 0);
    poke(state::kActiveStation, 11);
    caller.menu_answers = {1};
    ASSERT_TRUE(run({kT, kEsc}).has_value());
    EXPECT_EQ(hints.at(1), "Missile away");
    EXPECT_EQ(tube(1), 0);
    EXPECT_EQ(grid_at(6, 5), 100);

    // An empty tube, and a launch cell off the grid: nothing is written, the missile stays.
    hints.clear();
    poke(state::kActiveStation, 11);
    caller.menu_answers = {1};
    ASSERT_TRUE(run({kT, kEsc}).has_value());
    EXPECT_EQ(hints.at(1), "That tube is empty");
    set_tube(2, 2);
    // From column 9 the x step of 1 leads to column 10, outside the grid.
    poke(state::kOwnGridX, 9);
    // Taken just before the run, so the byte-by-byte check below shows whether the refused launch
    // wrote into the grid's memory.
    const engine::Bytes image = g().image;
    poke(state::kActiveStation, 11);
    caller.menu_answers = {2};
    ASSERT_TRUE(run({kT, kEsc}).has_value());
    EXPECT_EQ(tube(2), 2);
    for (std::uint16_t at = state::kTacticalGrid; at < state::kTacticalGrid + 256; ++at)
        EXPECT_EQ(g().image[at], image[at]) << at;
}

// Opening the sight with a shell does not use it up: leaving without a shot must put the same
// value, 3, back into its tube.
TEST_F(GunStation, AShellGoesBackWhenNotFired) {
    launcher();
    set_tube(2, 3);
    caller.menu_answers = {2};
    // Esc in the sight, then Esc at the station.
    ASSERT_TRUE(run({kT, kEsc, kEsc}).has_value());
    EXPECT_EQ(tube(2), 3);
    EXPECT_EQ(g().page_copies > 0, true);

    // No charge: the sight does not open and the shell stays in its tube.
    charge(0, 0);
    poke(state::kActiveStation, 11);
    caller.menu_answers = {2};
    // With no charge, the attempt must not use a random number either, so the count of draws stays
    // the same over the whole run.
    const std::uint32_t draws = g().random_draws;
    ASSERT_TRUE(run({kT, kEsc}).has_value());
    EXPECT_EQ(tube(2), 3);
    EXPECT_EQ(g().random_draws, draws);
}

// Firing empties the tube even when the shot misses; no ship is placed here, so there is nothing
// to hit.
TEST_F(GunStation, AFiredShellLeavesItsTube) {
    launcher();
    set_tube(0, 4);
    caller.menu_answers = {0};
    ASSERT_TRUE(run({kT, kEnter, kEsc}).has_value());
    EXPECT_EQ(tube(0), 0);
    EXPECT_EQ(hints.at(1), "Missed. Click Tar again");
}

// Reload swaps a magazine slot with a tube, so it works as loading and as unloading. The first run
// moves the value 5 from slot 3 into the empty tube 0, and the same choices in the second run move
// it back.
TEST_F(GunStation, ReloadExchangesBothWays) {
    launcher();
    set_party(state::kMagazine + 3, 5);
    caller.menu_answers = {3, 0};
    ASSERT_TRUE(run({kR, kEsc}).has_value());
    EXPECT_EQ(tube(0), 5);
    EXPECT_EQ(party(state::kMagazine + 3), 0);

    poke(state::kActiveStation, 11);
    caller.menus.clear();
    // A slot, no tube (back to the slot choice, from that slot), then slot 3 and tube 0.
    caller.menu_answers = {7, 0xFFFF, 3, 0};
    ASSERT_TRUE(run({kR, kEsc}).has_value());
    EXPECT_EQ(tube(0), 0);
    EXPECT_EQ(party(state::kMagazine + 3), 5);
    ASSERT_EQ(caller.menus.size(), 4u);
    EXPECT_EQ(caller.menus[0].count, 20u);
    EXPECT_EQ(caller.menus[0].hot_keys, std::nullopt);
    EXPECT_EQ(caller.menus[2].current, 7);

    // A gun does not reload.
    poke(state::kActiveStation, 11);
    caller.menus.clear();
    set_party(200, 5);
    ASSERT_TRUE(run({kR, kEsc}).has_value());
    EXPECT_TRUE(caller.menus.empty());
}

// An error from the caller must come out of gun with its text unchanged, even though Esc was
// queued and would have ended the station normally.
TEST_F(GunStation, AFailingRoutineEndsTheStation) {
    caller.answers["handle_station_key"] = {RoutineResult::err("S: party dead")};
    auto r = run({kEsc});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), "S: party dead");
}

// Tubes hold 1 to 4 and only slots 5 and 9 are free, so the first two tubes fill them in order and
// the values 3 and 4 find no room. Occupied slots are not overwritten, and the tube bytes read the
// same afterwards.
TEST_F(GunStation, UnloadKeepsWhatFreeSlotsTake) {
    for (std::uint16_t t = 0; t < 4; ++t) set_tube(t, static_cast<std::uint8_t>(t + 1));
    for (std::size_t n = 0; n < 20; ++n) set_party(state::kMagazine + n, 9);
    set_party(state::kMagazine + 5, 0);
    set_party(state::kMagazine + 9, 0);
    state::unload_tubes(g());
    EXPECT_EQ(party(state::kMagazine + 5), 1);
    EXPECT_EQ(party(state::kMagazine + 9), 2);
    for (std::uint16_t t = 0; t < 4; ++t) EXPECT_EQ(tube(t), t + 1);
}

// Labels count tubes from 1, so the value set at index 1 appears as "Tube 2". image_cstring stops
// at the zero byte or at the given length, whichever comes first: a limit of 1 cuts "ab" to "a".
TEST_F(GunStation, TubeLabelsAndImageText) {
    set_tube(1, 2);
    EXPECT_EQ(state::tube_labels(g(), 0, 3),
              (std::vector<std::string>{"Tube 1: empty", "Tube 2: missile", "Tube 3: empty",
                                        "Tube 4: empty"}));
    state::space_poke_byte(g(), 0x5000, 'a');
    state::space_poke_byte(g(), 0x5001, 'b');
    state::space_poke_byte(g(), 0x5002, 0);
    EXPECT_EQ(state::image_cstring(g(), 0x5000, 8), (engine::Bytes{'a', 'b'}));
    EXPECT_EQ(state::image_cstring(g(), 0x5000, 1), (engine::Bytes{'a'}));
}

// For tile 47, the expected 32 equals 16 * (47 / 20) and the expected 14 equals 2 * (47 % 20),
// which fits 20 tiles to a row. The test reads only these recorded words and no pixels.
TEST_F(GunStation, TilesRecordTheirBlit) {
    state::draw_tile(g(), 47, 100, 3);
    EXPECT_EQ(word(0x49F2), 32);
    EXPECT_EQ(word(0x49F4), 16);
    EXPECT_EQ(word(0x49EC), 14);
    EXPECT_EQ(word(0x49F6), 2);
}

}  // namespace
