// The party panels as drawn: the Party strip's combat overlays (badges, marks, DOWN, the hit
// flash, END TURN) and its modern name row and labels, the Initiative order band's entries, and
// the Combat controls' buttons and who-goes-first halves. Each expected canvas is a model
// painted here box by box from the panels' rules; the panels draw text with an empty font, so
// their text is read back from the glyph records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/panels/combat_controls.h"
#include "app/panels/initiative.h"
#include "app/panels/party_strip.h"
#include "app/panels/render.h"
#include "tests/app/panels/panel_text.h"
#include "tests/app/panels/party_scene.h"

namespace {

using app::panels::GameView;
using app::panels::PanelCanvas;
using ks1::round::Unit;
namespace strip = app::party_strip;

// The model's painting: boxes and single pixels, clipped.
struct Model {
    PanelCanvas c;
    void px(std::int64_t x, std::int64_t y, std::uint8_t v) {
        if (c.contains(x, y)) c.pixels[static_cast<std::size_t>(y * c.width + x)] = v;
    }
    void box(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1, std::uint8_t v) {
        for (std::int64_t y = y0; y <= y1; ++y)
            for (std::int64_t x = x0; x <= x1; ++x) px(x, y, v);
    }
    // A 3 x 5 letter given as rows of '#' and '.'.
    void letter(const std::array<const char*, 5>& rows, std::int64_t x, std::int64_t y,
                std::uint8_t v) {
        for (std::int64_t r = 0; r < 5; ++r)
            for (std::int64_t b = 0; b < 3; ++b)
                if (rows[static_cast<std::size_t>(r)][b] == '#') px(x + b, y + r, v);
    }
};

constexpr std::array<const char*, 5> kM{"#.#", "###", "###", "#.#", "#.#"};
constexpr std::array<const char*, 5> kA{".#.", "#.#", "###", "#.#", "#.#"};

// The text put at (x, y) in fixed cells, and its recorded colour, or "" when a cell is missing.
std::string cells_at(const PanelCanvas& c, std::int64_t x, std::int64_t y, std::size_t n,
                     std::uint8_t colour) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        const auto* g = panel_text::glyph_at(c, x + 6 * static_cast<std::int64_t>(i), y);
        if (!g || g->colour != app::panels::recorded_colour(colour)) return "";
        out += static_cast<char>(g->text[0]);
    }
    return out;
}

// The colours of the glyphs with their top at y in [from, to).
std::vector<std::uint8_t> colours_at(const PanelCanvas& c, std::int64_t y, std::int64_t from,
                                     std::int64_t to) {
    std::vector<std::uint8_t> out;
    for (const auto& run : c.text.shown)
        if (run.y == y && run.x >= from && run.x < to) out.push_back(run.colour);
    return out;
}

// Ada (0), Bo (1) down and Cy (2) with no hits left, in a squad turn with its turn open, the
// 1990 band all colour 3.
struct StripFight {
    ks1::scene::Scene scene = kit::squad_fight_scene();
    GameView view;
    StripFight() {
        scene.party = kit::party_block({"Ada", "Bo", "Cy"}, {0, 1, 2, 7, 7});
        scene.party[258 + 256 + 36] = 10;  // Bo: hits taken reach his hits
        scene.party[258 + 512 + 37] = 0;   // Cy: no hits at all
        auto& c = scene.combat;
        c.turns[0] = {.evade = true, .may_move = true};
        c.turns[1] = {.hold = true, .may_attack = true};
        c.turns[2] = {.evade = true, .hold = true, .may_move = true, .may_attack = true};
        c.order_icons = {"boot", "crosshair", "boot", "", ""};
        c.fx.seq = 7;
        c.fx.hits = {{Unit{Unit::Kind::Npc, 0}, {}, 3}, {Unit{Unit::Kind::Skyfarer, 0}, {}, 3}};
        view.layout_preset = 1;
        view.effect_playing = true;
        view.effect_sequence = 7;
        view.effect_progress = 0.5f;
        std::fill(view.frame.indices.begin(), view.frame.indices.end(), 3);
    }
    PanelCanvas draw() const {
        PanelCanvas canvas = app::panels::new_canvas(320, 64);
        strip::draw({}, scene, view, canvas);
        return canvas;
    }
    // The 1990 band and the formation box, as every strip drawing in the fight starts.
    Model base() const {
        Model m{app::panels::new_canvas(320, 64)};
        m.box(0, 0, 319, 53, 3);
        app::panels::blit_canvas(m.c, app::panels::formation_picture({}, scene.party), 256, 0);
        return m;
    }
};

// The two red outlines of slot v.
void flash(Model& m, std::int64_t v) {
    const std::int64_t l = 40 * v;
    m.box(l + 6, 1, l + 39, 2, 12);
    m.box(l + 6, 47, l + 39, 48, 12);
    m.box(l + 6, 1, l + 7, 48, 12);
    m.box(l + 38, 1, l + 39, 48, 12);
}

TEST(PartyStripDraw, ClassicFightShowsBadgesMarksDownFlashAndEndTurn) {
    const StripFight f;
    const PanelCanvas c = f.draw();
    Model m = f.base();
    // Ada: M lit, A grey, flashing red.
    m.box(8, 49, 17, 53, 10);
    m.letter(kM, 11, 49, 0);
    m.box(20, 49, 29, 53, 8);
    m.letter(kA, 23, 49, 7);
    flash(m, 0);
    // Bo: M grey, A lit, down.
    m.box(48, 49, 57, 53, 8);
    m.letter(kM, 51, 49, 7);
    m.box(60, 49, 69, 53, 14);
    m.letter(kA, 63, 49, 0);
    m.box(48, 20, 75, 28, 8);
    // Cy has no hits: no overlays. END TURN in the open squad turn.
    m.box(208, 2, 252, 23, 1);
    EXPECT_EQ(c.pixels, m.c.pixels);

    EXPECT_EQ(cells_at(c, 28, 43, 1, 11), "E");
    EXPECT_EQ(cells_at(c, 40, 43, 1, 14), "R");  // boot
    EXPECT_EQ(cells_at(c, 74, 43, 1, 11), "H");
    EXPECT_EQ(cells_at(c, 80, 43, 1, 14), "T");  // crosshair
    EXPECT_EQ(cells_at(c, 50, 21, 4, 0), "DOWN");
    EXPECT_EQ(cells_at(c, 221, 5, 3, 15), "END");
    EXPECT_EQ(cells_at(c, 218, 14, 4, 15), "TURN");
    for (const auto& run : c.text.shown) {
        EXPECT_LT(run.y, 54) << "classic: no name row";
        EXPECT_FALSE(run.x >= 108 && run.x < 208) << "Cy gets no marks";
    }
}

TEST(PartyStripDraw, HitFlashOnlyWhileItsEffectPlaysItsFirstPart) {
    struct Case {
        const char* what;
        bool playing;
        std::uint32_t sequence;
        float progress;
        std::vector<Unit> hit;
        bool red;
    };
    const Unit ada{Unit::Kind::Skyfarer, 0};
    const std::vector<Case> cases = {
        {"playing, early", true, 7, 0.79f, {ada}, true},
        {"at 0.8", true, 7, 0.8f, {ada}, false},
        {"not playing", false, 7, 0.1f, {ada}, false},
        {"another effect's sequence", true, 6, 0.1f, {ada}, false},
        {"NPC 0 hit, not member 0", true, 7, 0.1f, {{Unit::Kind::Npc, 0}}, false},
    };
    for (const Case& k : cases) {
        StripFight f;
        f.view.effect_playing = k.playing;
        f.view.effect_sequence = k.sequence;
        f.view.effect_progress = k.progress;
        f.scene.combat.fx.hits.clear();
        for (const Unit& u : k.hit) f.scene.combat.fx.hits.push_back({u, {}, 1});
        const PanelCanvas c = f.draw();
        EXPECT_EQ(c.at(6, 1) == 12 && c.at(7, 30) == 12 && c.at(39, 48) == 12, k.red) << k.what;
        EXPECT_EQ(c.at(46, 1), 3) << k.what << ": Bo never flashes";
    }
}

TEST(PartyStripDraw, OutsideTheSquadTurnNoBadgesAndNoEndTurn) {
    StripFight f;
    f.scene.combat.squad_turn = false;
    const PanelCanvas c = f.draw();
    Model m = f.base();
    m.box(48, 20, 75, 28, 8);  // Bo is still down
    flash(m, 0);
    EXPECT_EQ(c.pixels, m.c.pixels);
    EXPECT_EQ(cells_at(c, 28, 43, 1, 11), "E");
    EXPECT_EQ(panel_text::glyph_at(c, 221, 5), nullptr);
    // A classic strip outside a fight is the 1990 band alone.
    f.scene.fight = f.scene.combat.present = false;
    const PanelCanvas plain = f.draw();
    Model band{app::panels::new_canvas(320, 64)};
    band.box(0, 0, 319, 53, 3);
    EXPECT_EQ(plain.pixels, band.c.pixels);
    EXPECT_TRUE(plain.text.shown.empty());
}

TEST(PartyStripDraw, ModernNameRowLabelsPlaceNumbersAndHighlight) {
    StripFight f;
    f.scene.fight = f.scene.combat.present = false;
    f.scene.combat.squad_turn = f.scene.combat.turn_open = false;
    f.scene.broken = false;
    f.view.layout_preset = 0;
    f.view.hover = app::panels::ViewTarget{3, 1, 0, 0};  // Bo's portrait
    const PanelCanvas c = f.draw();
    Model m{app::panels::new_canvas(320, 64)};
    m.box(0, 0, 319, 53, 3);
    m.box(208, 2, 252, 23, 0);   // the orders area
    m.box(210, 28, 251, 48, 0);  // the marching-order button
    // Places 1 and 2 (Bo, Cy) get their number boxes; place 0's number stands beside it.
    m.box(259, 19, 265, 27, 0);
    m.box(286, 19, 292, 27, 0);
    // Bo framed in colour 11: his slot and his place (middle left).
    m.box(46, 1, 79, 1, 11);
    m.box(46, 48, 79, 48, 11);
    m.box(46, 1, 46, 48, 11);
    m.box(79, 1, 79, 48, 11);
    m.box(258, 18, 284, 18, 11);
    m.box(258, 32, 284, 32, 11);
    m.box(258, 18, 258, 32, 11);
    m.box(284, 18, 284, 32, 11);
    EXPECT_EQ(c.pixels, m.c.pixels);

    using V = std::vector<std::uint8_t>;
    EXPECT_EQ(panel_text::line_at(c, 55, 0, 44), "Ada");
    EXPECT_EQ(colours_at(c, 55, 0, 44), V(3, 15));
    EXPECT_EQ(panel_text::line_at(c, 55, 44, 84), "Bo");
    EXPECT_EQ(colours_at(c, 55, 44, 84), V(2, 11));
    EXPECT_EQ(panel_text::line_at(c, 55, 84, 124), "Cy");
    EXPECT_EQ(colours_at(c, 55, 84, 124), V(2, 136));  // no hits: grey
    EXPECT_EQ(panel_text::line_at(c, 55, 208, 253), "Orders");
    EXPECT_EQ(panel_text::line_at(c, 55, 257, 320), "Marching order");
    EXPECT_EQ(colours_at(c, 55, 208, 320), V(20, 7));
    EXPECT_EQ(panel_text::line_at(c, 4, 208, 253), "Change");
    EXPECT_EQ(colours_at(c, 4, 208, 253), V(6, 15));
    EXPECT_EQ(panel_text::line_at(c, 14, 208, 253), "order");
    EXPECT_EQ(cells_at(c, 260, 8, 1, 15), "1");
    EXPECT_EQ(cells_at(c, 260, 20, 1, 15), "2");
    EXPECT_EQ(cells_at(c, 287, 20, 1, 15), "3");
    EXPECT_EQ(panel_text::glyph_at(c, 260, 34), nullptr) << "nobody at place 3";
    EXPECT_EQ(cells_at(c, 246, 34, 1, 15), ">");

    // The marching-order screen: Done (Esc) in colour 14, the first clicked place framed white.
    f.view.hover = {};
    f.view.pending = kit::marching_decision();
    strip::marching_order_click(f.scene, f.view);
    f.view.strip->lock()->clicks = {2};
    const PanelCanvas screen = f.draw();
    EXPECT_EQ(panel_text::line_at(screen, 4, 208, 253), "Done");
    EXPECT_EQ(panel_text::line_at(screen, 14, 208, 253), "(Esc)");
    EXPECT_EQ(colours_at(screen, 4, 208, 253), V(4, 14));
    for (const auto& [x, y] : {std::pair{285, 18}, {311, 32}, {286, 19}, {310, 31}})
        EXPECT_EQ(screen.at(x, y), 15) << x << "," << y;
    EXPECT_EQ(screen.at(300, 25), 3);
}

// Twenty units on a 320-pixel band: NPCs 1..19 and Bo, in turns.
struct Band {
    ks1::scene::Scene scene = kit::squad_fight_scene();
    GameView view;
    Band() {
        scene.combat.round = 3;
        scene.combat.pools = {4, 2};
        for (std::uint8_t side : {0, 1, 2}) {
            ks1::scene::NpcRecord r{};
            r[13] = side;
            scene.npcs.push_back(r);
        }
    }
    PanelCanvas draw(std::uint32_t width = 320) const {
        PanelCanvas c = app::panels::new_canvas(width, 24);
        app::initiative::draw({}, scene, view, c);
        return c;
    }
};

// Entry k of width w in its colour, framed white when it is the first.
void entry(Model& m, std::int64_t k, std::int64_t w, std::uint8_t colour) {
    const std::int64_t x = 26 + k * w;
    m.box(x, 0, x + w - 2, 0, colour);
    m.box(x, 23, x + w - 2, 23, colour);
    if (k == 0) {
        m.box(x, 0, x, 23, 15);
        m.box(x + w - 2, 0, x + w - 2, 23, 15);
    }
}

TEST(InitiativeDraw, TwentyUnitsAtTheLeastWidthDrawTheFirstFourteen) {
    Band b;
    for (int k = 0; k < 20; ++k)
        b.scene.combat.turn_queue.push_back(k % 2 ? Unit{Unit::Kind::Skyfarer, 1}
                                                  : Unit{Unit::Kind::Npc, std::uint8_t(1 + k % 3)});
    // At 320 pixels each entry is 24 wide and ceil(320 / 24) = 14 are drawn, the 13th cut at the
    // edge and the 14th wholly past it.
    const PanelCanvas c = b.draw();
    Model m{app::panels::new_canvas(320, 24)};
    m.box(0, 0, 319, 23, 8);
    for (std::int64_t k = 0; k < 14; ++k)
        entry(m, k, 24, k % 2 ? 2 : std::array<std::uint8_t, 3>{12, 9, 7}[k % 3]);
    EXPECT_EQ(c.pixels, m.c.pixels);
    EXPECT_EQ(cells_at(c, 2, 3, 2, 15), "R3");
    EXPECT_EQ(cells_at(c, 2, 13, 3, 7), "4-2");
    // "NPC 1" does not fit 24 pixels: two halves, no figure.
    EXPECT_EQ(panel_text::line_at(c, 3, 26, 50), "NPC");
    EXPECT_EQ(panel_text::line_at(c, 13, 26, 50), " 1");
    EXPECT_EQ(panel_text::line_at(c, 3, 50, 74), "B");
    EXPECT_EQ(panel_text::line_at(c, 13, 50, 74), "o");
}
TEST(InitiativeDraw, SkippedPairsKeepTheirPlacesAndMembersShowTheirFigure) {
    Band b;
    using K = Unit::Kind;
    b.scene.combat.turn_queue = {Unit{K::Npc, 0}, Unit{K::Skyfarer, 1}, Unit{K::Npc, 9},
                                 Unit{K::Skyfarer, 5}, Unit{K::Npc, 2}};
    b.scene.walkers[1][1] = 11;  // facing 11: column 3 of the figure sheet
    // Picture number 2 is table entry 2, C.DAT picture 4 of it: a sheet whose 16-pixel
    // column t is colour t % 15 + 1, column 0 colour 1, the transparent key.
    auto assets = kit::ground_assets();
    assets->c_dat = assets->obj_dat;
    b.scene.pictures[2] = 0;
    PanelCanvas c = app::panels::new_canvas(320, 24);
    app::initiative::draw(*assets, b.scene, b.view, c);
    Model m{app::panels::new_canvas(320, 24)};
    m.box(0, 0, 319, 23, 8);
    // w = floor(294 / 5) = 58: Bo at 84, NPC 2 at 258; the others leave their places empty.
    entry(m, 1, 58, 2);
    m.box(85, 4, 100, 19, kit::tile_colour(3));
    entry(m, 4, 58, 9);
    EXPECT_EQ(c.pixels, m.c.pixels);
    EXPECT_EQ(panel_text::line_at(c, 5, 84, 142), "Bo");
    EXPECT_EQ(panel_text::line_at(c, 5, 258, 320), "NPC 2");
    EXPECT_EQ(panel_text::line_at(c, 3, 0, 320), "R3") << "no entry split in halves";

    // Outside the squad turn with the toggle off nothing is drawn; with it, the party.
    b.scene.combat.squad_turn = false;
    PanelCanvas off = app::panels::new_canvas(320, 24);
    app::initiative::draw(*assets, b.scene, b.view, off);
    EXPECT_EQ(off.pixels, app::panels::new_canvas(320, 24).pixels);
    b.view.show_initiative = true;
    app::initiative::draw(*assets, b.scene, b.view, off);
    Model party{app::panels::new_canvas(320, 24)};
    party.box(0, 0, 319, 23, 8);
    entry(party, 0, 64, 1);  // Ada, marching first
    // Ada faces 0: column 0 of the sheet is all the transparent colour.
    entry(party, 1, 64, 2);
    party.box(91, 4, 106, 19, kit::tile_colour(3));
    EXPECT_EQ(off.pixels, party.c.pixels);
}

engine::play::Decision combat_turn(std::uint8_t member,
                                   std::vector<std::pair<std::string, bool>> options) {
    engine::play::Decision d;
    d.kind = engine::play::kCombatTurn;
    d.context.program = "t";
    d.context.who = member;
    for (auto& [id, enabled] : options)
        d.options.push_back({id,
                             id == "first:party" ? "Party first" : "Them first",
                             {engine::input::Key{'p'}},
                             nullptr,
                             enabled});
    return d;
}

TEST(CombatControlsDraw, WhoGoesFirstByHalves) {
    for (const std::uint32_t width : {320u, 251u}) {
        const ks1::scene::Scene s = kit::squad_fight_scene();
        GameView view;
        view.pending = combat_turn(1, {{"first:party", true}, {"first:npcs", false}});
        PanelCanvas c = app::panels::new_canvas(width, 22);
        std::fill(c.pixels.begin(), c.pixels.end(), 5);
        app::combat_controls::draw({}, s, view, c);
        EXPECT_EQ(c.pixels, app::panels::new_canvas(width, 22).pixels) << width;
        EXPECT_EQ(cells_at(c, 2, 6, 11, 15), "Party first") << width;
        EXPECT_EQ(cells_at(c, width / 2 + 2, 6, 10, 8), "Them first") << width;
        // The decision of another member is not asked: the buttons show.
        view.pending->context.who = 0;
        PanelCanvas buttons = app::panels::new_canvas(width, 22);
        app::combat_controls::draw({}, s, view, buttons);
        EXPECT_EQ(cells_at(buttons, 2, 6, 4, 8), "Fire") << width;
    }
}

TEST(CombatControlsDraw, FiveBandsWithTheirLabelsEnabledByTheScene) {
    struct Case {
        const char* what;
        bool broken, squad_turn, turn_open, aims, may_attack, vehicle, rapid;
        std::array<std::string, 5> labels;
        std::array<std::uint8_t, 5> colours;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"open squad turn, aiming", true, true, true, true, true, false, false,
         {"Fire", "Reload", "Orders", "Regroup", "End turn"}, {15, 15, 15, 8, 15}},
        {"aiming but no attack left", true, true, false, true, false, false, false,
         {"Fire", "Reload", "Orders", "Regroup", "End turn"}, {8, 15, 8, 8, 8}},
        {"together, in a vehicle, no squad turn", false, false, false, true, false, true, false,
         {"Fire", "Reload", "Orders", "Break", "End turn"}, {15, 8, 8, 8, 8}},
        {"together on foot, not aiming", false, true, true, false, true, false, false,
         {"Fire", "Reload", "Orders", "Break", "End turn"}, {8, 8, 15, 15, 15}},
        {"rapid-fire targets being chosen", true, false, false, false, false, false, true,
         {"Confirm", "Reload", "Orders", "Regroup", "End turn"}, {15, 15, 8, 15, 8}},
    };
    // clang-format on
    for (const Case& k : cases) {
        ks1::scene::Scene s = kit::squad_fight_scene();
        s.broken = k.broken;
        s.combat.squad_turn = k.squad_turn;
        s.combat.turn_open = k.turn_open;
        s.walkers[1][5] = k.aims ? 3 : 0;
        s.combat.turns[1].may_attack = k.may_attack;
        s.vehicle = k.vehicle ? 1 : 0;
        GameView view;
        if (k.rapid) view.pending = combat_turn(1, {{"fire:rapid", true}});
        PanelCanvas c = app::panels::new_canvas(322, 22);
        app::combat_controls::draw({}, s, view, c);
        Model m{app::panels::new_canvas(322, 22)};
        for (std::int64_t b = 0; b < 5; ++b) m.box(64 * b, 0, 64 * b + 62, 19, 1);
        EXPECT_EQ(c.pixels, m.c.pixels) << k.what;
        for (std::size_t b = 0; b < 5; ++b)
            EXPECT_EQ(cells_at(c, 64 * std::int64_t(b) + 2, 6, k.labels[b].size(), k.colours[b]),
                      k.labels[b])
                << k.what << ", button " << b;
    }
    // Outside party combat the bar is left as it was.
    ks1::scene::Scene calm = kit::squad_fight_scene();
    calm.fight = calm.combat.present = false;
    PanelCanvas c = app::panels::new_canvas(320, 22);
    std::fill(c.pixels.begin(), c.pixels.end(), 5);
    app::combat_controls::draw({}, calm, GameView{}, c);
    EXPECT_TRUE(std::ranges::all_of(c.pixels, [](std::uint8_t v) { return v == 5; }));
    EXPECT_TRUE(c.text.shown.empty());
}

}  // namespace

namespace {

// The marching-order menu up in the party-combat mode with no fight running: the game's
// outline of the front place (rows 4 to 18, columns 270 to 297, in colour 6) stands in the
// strip as the band carries it; once a fight runs, the strip's formation picture covers the box.
TEST(PartyStripDraw, TheMarchingOrderMenusOutlineShowsOutsideAFight) {
    StripFight f;
    f.scene.fight = false;
    f.scene.combat.squad_turn = f.scene.combat.turn_open = false;
    f.scene.broken = false;
    ASSERT_TRUE(f.scene.combat.present);
    f.view.layout_preset = 0;
    f.view.pending = kit::marching_decision();
    std::ranges::fill(f.view.frame.indices, 0);
    const auto outline = [](std::int64_t x, std::int64_t y) {
        return ((y == 4 || y == 18) && x >= 270 && x <= 297) ||
               ((x == 270 || x == 297) && y >= 4 && y <= 18);
    };
    for (std::int64_t y = 0; y < 54; ++y)
        for (std::int64_t x = 256; x < 320; ++x)
            if (outline(x, y)) f.view.frame.indices[static_cast<std::size_t>(y * 320 + x)] = 6;
    const auto box = [](const PanelCanvas& c) {
        std::vector<std::uint8_t> out;
        for (std::int64_t y = 0; y < 54; ++y)
            for (std::int64_t x = 256; x < 320; ++x) out.push_back(c.at(x, y));
        return out;
    };
    const PanelCanvas shown = f.draw();
    for (std::int64_t y = 0; y < 54; ++y)
        for (std::int64_t x = 256; x < 320; ++x)
            if (outline(x, y)) {
                EXPECT_EQ(shown.at(x, y), 6) << x << "," << y;
            }
    EXPECT_EQ(shown.at(283, 11), 0);

    f.scene.fight = true;
    const PanelCanvas fight = f.draw();
    Model m{app::panels::new_canvas(320, 64)};
    app::panels::blit_canvas(m.c, app::panels::formation_picture({}, f.scene.party), 256, 0);
    EXPECT_EQ(box(fight), box(m.c));
}

}  // namespace
