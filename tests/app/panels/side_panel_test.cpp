// The Side panel: the world-name table, the place lines, the status view's boxes, the
// equipment card's weapon slot and the pointer.

#include "app/panels/side_panel.h"

#include <gtest/gtest.h>

#include "app/panels/picture.h"

namespace {

namespace sp = app::side_panel;
using app::window::PointerButton;
using app::window::PointerKind;

// A ground image whose world-name entry 1 points at "vestra", and world 0 of system 0 named by
// it with the areas "the old mines" and "map 2".
app::assets::PanelAssets world_assets() {
    app::assets::PanelAssets a;
    // The zero fill leaves every other table entry with segment 0, which the lookup refuses, and
    // supplies the zero byte after the name.
    a.ground_image.assign(7000, 0);
    // Table entries are four bytes each, so entry 1 starts 4 bytes in: an offset word, then a
    // segment word.
    const std::size_t entry = app::assets::kWorldNames + 4;
    // Both words are stored low byte first: 6000 is 0x1770, so the bytes are 0x70 and 0x17.
    a.ground_image[entry] = 6000 & 0xFF;
    a.ground_image[entry + 1] = 6000 >> 8;
    // Segment 0x3062, low byte first. The lookup compares it before it follows the offset, as the
    // segment 0 case below shows.
    a.ground_image[entry + 2] = 0x62;
    a.ground_image[entry + 3] = 0x30;
    const std::string name = "vestra";
    std::copy(name.begin(), name.end(), a.ground_image.begin() + 6000);
    a.worlds.resize(28);
    // The 1 is the index into the world-name table, and the areas are listed in map order starting
    // from map 1.
    a.worlds[0] = {1, {"the old mines", "map 2"}};
    return a;
}

// Builds a scene standing at a place. The party block is large enough for the weapon-slot test,
// which writes up to byte 2691.
ks1::scene::Scene at(std::uint8_t system, std::uint8_t world, std::uint8_t map) {
    ks1::scene::Scene s;
    s.party.assign(4096, 0);
    s.party[6] = system;
    s.party[7] = world;
    s.level = map;
    return s;
}

// Joins the first character of every drawn run in drawing order, so a test can search for a
// phrase. Positions are lost; a test that cares where the text lies must look at the runs
// themselves.
std::string texts(const app::panels::PanelCanvas& canvas) {
    std::string out;
    for (const auto& r : canvas.text.drawn) out += static_cast<char>(r.text[0]);
    return out;
}

TEST(SidePanel, TableStringNeedsTheGroundSegmentAndPrintableText) {
    const auto a = world_assets();
    EXPECT_EQ(sp::ds_table_string(a.ground_image, app::assets::kWorldNames, 1), "vestra");
    EXPECT_FALSE(sp::ds_table_string(a.ground_image, app::assets::kWorldNames, 0));  // segment 0
    EXPECT_FALSE(sp::ds_table_string(a.ground_image, app::assets::kWorldNames, 1000));
    // Entry 0 of a table at 6998 would need bytes 6998 to 7001, but the image ends at 7000. The
    // lookup must give no value here and not read on.
    EXPECT_FALSE(sp::ds_table_string(a.ground_image, 6998, 0));  // entry past the image
}

TEST(SidePanel, PlaceLines) {
    const auto a = world_assets();
    using Lines = std::vector<sp::StatusLine>;
    // An empty want means the place has no name, so even the first line is left out.
    struct Case {
        std::uint8_t system, world, map;
        Lines want;
    };
    // Maps count from 1, so map 1 takes the first area and map 0 takes none. System 1 starts at
    // world index 4, after the four worlds of system 0; that world was only default-filled by the
    // resize.
    const std::vector<Case> cases = {
        {0, 0, 1, {{"place: Vestra", 0}, {"in the old mines", 0}}},
        {0, 0, 2, {{"place: Vestra", 0}}},  // a "map " area
        {0, 0, 3, {{"place: Vestra", 0}}},  // no such area
        {0, 0, 0, {{"place: Vestra", 0}}},
        {0, 4, 1, {}},  // system 0 has four worlds
        {8, 0, 1, {}},
        {1, 0, 1, {}},  // world 4: no name entry
    };
    for (const Case& c : cases)
        EXPECT_EQ(sp::place_lines(a, at(c.system, c.world, c.map)), c.want)
            << int(c.system) << " " << int(c.world) << " " << int(c.map);
}

// In both cases here the panel must draw the same pixels as the picture view: first with no combat
// present, then with combat present on a Picture screen.
TEST(SidePanel, OnlyThe1990ScreenOutsidePartyCombat) {
    const auto a = world_assets();
    ks1::scene::Scene s = at(0, 0, 1);
    app::panels::GameView v;
    app::panels::PanelCanvas plain = app::panels::new_canvas(128, 146);
    app::picture::draw(sp::kRect, s, v, plain);
    app::panels::PanelCanvas canvas = app::panels::new_canvas(128, 146);
    sp::draw(a, s, v, canvas);
    EXPECT_EQ(canvas.pixels, plain.pixels);
    // Combat alone would switch to the status view, as StatusViewBoxes shows. The Picture kind set
    // next must win over it.
    s.combat.present = true;
    s.kind = ks1::scene::ScreenKind::Picture;
    app::panels::PanelCanvas other = app::panels::new_canvas(128, 146);
    sp::draw(a, s, v, other);
    EXPECT_EQ(other.pixels, plain.pixels);
}

TEST(SidePanel, StatusViewBoxes) {
    const auto a = world_assets();
    ks1::scene::Scene s = at(0, 0, 1);
    s.combat.present = true;
    app::panels::GameView v;
    app::panels::PanelCanvas canvas = app::panels::new_canvas(128, 146);
    sp::draw(a, s, v, canvas);
    // The place line at the top, the area line in the lower box with the story facts.
    EXPECT_EQ(canvas.at(1, 1), 7);
    // The box starts at row 1, so a height of 9 makes row 9 its last; column 126 is the last one
    // inside a one-pixel margin of the 128 columns.
    EXPECT_EQ(canvas.at(126, 9), 7);  // the top box is 9 high
    const std::string shown = texts(canvas);
    EXPECT_NE(shown.find("place: Vestra"), std::string::npos);
    EXPECT_NE(shown.find("in the old mines"), std::string::npos);
    // The joined text cannot tell which box holds the area line, so this looks for an "i" drawn at
    // row 52 or lower.
    const auto lower = std::ranges::find_if(
        canvas.text.drawn, [](const auto& r) { return r.y >= 52 && r.text[0] == 'i'; });
    EXPECT_NE(lower, canvas.text.drawn.end());
}

TEST(SidePanel, WeaponSlotWordsOutside1To256ShowNoWeapon) {
    const auto a = world_assets();
    // 257 is 0x0101: code that read only the low byte would take it for slot 1. The 0 is the value
    // just below the valid range.
    for (const std::uint16_t word : {0, 257, 1}) {
        ks1::scene::Scene s = at(0, 0, 1);
        s.combat.present = true;
        s.broken = true;
        s.acting = 1;
        // Member records are 256 bytes apart, and the slot word lies at bytes 504 and 505 plus
        // that step, low byte first. The member number must agree with s.acting.
        const std::size_t m = 1;
        s.party[256 * m + 504] = word & 0xFF;
        s.party[256 * m + 505] = word >> 8;
        // Item slots are five bytes each, so slot 1 starts at 2690. Type 0 still counts as a
        // weapon when the slot word is valid.
        s.party[2685 + 5 * 1] = 0;  // slot 1: item type 0
        s.party[2685 + 5 * 1 + 1] = 7;
        app::panels::GameView v;
        app::panels::PanelCanvas canvas = app::panels::new_canvas(128, 146);
        sp::draw(a, s, v, canvas);
        const std::string shown = texts(canvas);
        // The heading and "exp" appear for all three words, which proves the card was drawn and
        // that only the ammo lines depend on the slot.
        EXPECT_NE(shown.find("primary weapon"), std::string::npos) << word;
        EXPECT_NE(shown.find("exp"), std::string::npos) << word;
        EXPECT_EQ(shown.find("ammo") != std::string::npos, word == 1) << word;
        EXPECT_EQ(shown.find("Rounds 0") != std::string::npos, word == 1) << word;
    }
}

TEST(SidePanel, SecondaryClicksDoNothingPrimaryReachesTheScreen) {
    ks1::scene::Scene s = at(0, 0, 1);
    app::panels::GameView v;
    for (const auto kind : {PointerKind::Down, PointerKind::Up, PointerKind::DoubleClick})
        EXPECT_TRUE(sp::pointer(s, v, {kind, PointerButton::Right, 0, 0}, 5, 5).empty());
    const app::window::PointerEvent up{PointerKind::Up, PointerButton::Left, 0, 0};
    // Compared with the picture's own answer and not with fixed keys, so the test keeps holding if
    // the picture's click rules change.
    EXPECT_EQ(sp::pointer(s, v, up, 5, 6), app::picture::pointer(sp::kRect, s, v, up, 5, 6));
}

}  // namespace
