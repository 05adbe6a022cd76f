/*
 * Checks how a game's raw memory becomes the Scene that a window draws. Tests write values at
 * fixed offsets in the data segment, the party block or the map segment, call build_scene or
 * add_combat_layer, and compare the fields that come out. MapFixture supplies the map for most of
 * them, and kit::FightBuilder sets up the one full fight. Further tests follow the map as it is
 * shared between publications and the snapshot taken for a decision. Offsets, record sizes and
 * limits are spelled out as numbers here, so a change of layout has to be made in both places.
 */
#include "ks1/ground/scene_build.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ks1/ground/prompts/raise.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fight.h"
#include "tests/kit/scene_lines.h"
#include "tests/ks1/ground/game_fixture.h"

namespace {

using namespace ks1;
using engine::Bytes;

constexpr std::uint16_t kMapSegment = 0x5000;

// A data segment with a map of `sector_rows` x `sector_cols` sectors in segment 0x5000, its rows
// `map_cols` cells apart; cell byte k of the segment is k % 251.
struct MapFixture {
    // Tests add their own cells to this image before calling game(). The three map sizes are kept
    // apart because game() writes them into the image last, over anything placed at those offsets.
    kit::DsImage ds;
    std::uint8_t sector_rows = 1, sector_cols = 1;
    std::uint16_t map_cols = 20;

    GroundGame game() const {
        // Works on a copy, so game() can stay const and the fixture's own image keeps only what
        // the test put there.
        kit::DsImage image = ds;
        image.byte(0x5C3A, sector_rows).byte(0x5C3B, sector_cols).word(0x6D2B, map_cols);
        // The far pointer and the segment allocated below must name the same segment, since the
        // scene finds its cells through this pointer.
        image.far_ptr(0x00BC, 0, kMapSegment);
        GroundGame g = ground_test::make_game(image.image());
        state::alloc_segment(g, kMapSegment, 0x10000);
        Bytes& cells = g.memory.segments.at(kMapSegment);
        // The pattern repeats every 251 bytes rather than every 256, so bytes that lie 256 apart
        // differ and a read at a wrong offset shows up in the value. Offset 300, for example,
        // holds 49.
        for (std::size_t k = 0; k < cells.size(); ++k)
            cells[k] = static_cast<std::uint8_t>(k % 251);
        return g;
    }
};

TEST(BuildScene, ScalarsComeFromTheirCells) {
    MapFixture f;
    f.ds.byte(0x6FB3, 'T').byte(0x6FB4, '3');
    // 0x6422 + 46 * 2 is the start of the third NPC record, since the records are 46 bytes long
    // and the first begins at 0x6422. Its first word, 0x1234, is expected as talk_npc=4660.
    f.ds.word(0x6D0C, 900).byte(0x6B75, 1).byte(0x6B90, 2).word(0x6422 + 46 * 2, 0x1234);
    f.ds.byte(0x6D0B, 0).byte(0x00E9, 7).word(0x6415, 34).word(0x6266, 12).word(0x6B6C, 44);
    f.ds.word(0x63F5, 13).word(0x00E1, 0x0105).word(0x6B6A, 3).word(0x6D0E, 1);
    f.ds.byte(0x00E8, 3).byte(0x6C3B, 2).byte(0x00E7, 9).byte(0x6418, 31).word(0x0285, 0x285);
    f.ds.word(0x0287, 0x287).word(0x641A, 0x41A).word(0x00E3, 0x100).byte(0x6C42, 4);
    f.ds.byte(0x0094, 5).byte(0x6D11, 6).byte(0x52C8, 14);
    GroundGame game = f.game();
    game.memory.bios_ticks = 123456;
    const scene::Scene s = scene::build_scene(game, scene::ScreenKind::Record);
    // Values written in hex appear here in decimal: 0x0105 is facing=261 and 0x41A is
    // ds_641a=1050. One sector is 12 rows by 20 columns at 3 bytes a cell, which gives cells=720.
    const std::vector<std::string> want = {
        "kind=5",         "map=12x20 map_cols=20 floor=2 letter=84 cells=720",
        "ticks=123456",   "countdown=900",
        "talk_npc=4660",  "spare=none",
        "sound_off=true", "event=7",
        "view_top=34",    "view_left=12",
        "row=44",         "col=13",
        "facing=261",     "walker=3",
        "broken=true",    "level=3",
        "vehicle=2",      "ds_00e7=9",
        "spare_flag=0",   "monster_count=31",
        "ds_0285=645",    "ds_0287=647",
        "ds_641a=1050",   "ds_00e3_set=true",
        "dark=false",  // level 3 is never dark
        "ds_6c42=4",      "orders_mode=5",
        "ds_6d11=6",      "text_colour=14",
        "combat=false",
    };
    // The whole list is compared in order, so a line added to or dropped from scene_lines fails
    // this test until the list above is brought into step.
    EXPECT_EQ(kit::scene_lines(s), want);
}

TEST(BuildScene, EmptySceneAndNoTalkPartner) {
    const scene::Scene empty = scene::new_scene(scene::ScreenKind::Cg);
    EXPECT_EQ(empty.kind, scene::ScreenKind::Cg);
    // Even an empty scene has a map object; only its cell list is empty, so the pointer can be
    // followed without a check.
    EXPECT_TRUE(empty.map->cells.empty());
    EXPECT_FALSE(empty.ticks || empty.countdown || empty.talk_npc);
    EXPECT_TRUE(empty.npcs.empty() && empty.objects.empty() && empty.party.empty());
    EXPECT_FALSE(empty.combat.present);

    GroundGame game = MapFixture{}.game();
    const scene::Scene s = scene::build_scene(game, scene::ScreenKind::Ground);
    EXPECT_FALSE(s.talk_npc);
    // These fields are tested for being present, not for their value: a built scene has them,
    // while the new scene above has none.
    EXPECT_TRUE(s.ticks && s.countdown);
    EXPECT_FALSE(s.spare);
}

TEST(BuildScene, RecordsAreCopiedByteForByte) {
    MapFixture f;
    // Fills five walker records of 86 bytes with their running offset, cut to a byte. The last
    // byte is number 4 * 86 + 85 = 429, stored as 429 - 256 = 173.
    for (std::uint16_t i = 0; i < 5 * 86; ++i)
        f.ds.byte(static_cast<std::uint16_t>(0x5C54 + i), static_cast<std::uint8_t>(i));
    // Marks the first byte of the first NPC record and the last byte of the 32nd. Records here
    // count from 1 off base 0x63F4, so record 1 becomes npcs[0] and record 32 becomes npcs[31].
    f.ds.byte(0x63F4 + 46, 0xA1).byte(0x63F4 + 46 * 32 + 45, 0xA2);
    GroundGame game = f.game();
    // The object list lives in the party block, reached through its far pointer.
    state::poke_far_ptr(game, 0x6B6E, state::FarPtr{0x602, kPartySegment});
    state::party_poke_byte(game, 0x602, 0x77);
    // The last byte of the last object: 128 records of 9 bytes make 127 the highest index and 8
    // the highest offset within it.
    state::party_poke_byte(game, 0x602 + 9 * 127 + 8, 0x78);
    state::party_poke_byte(game, 3973, 0x79);
    const scene::Scene s = scene::build_scene(game, scene::ScreenKind::Ground);
    EXPECT_EQ(s.walkers[0][0], 0);
    EXPECT_EQ(s.walkers[4][85], static_cast<std::uint8_t>(4 * 86 + 85));
    ASSERT_EQ(s.npcs.size(), 32u);
    EXPECT_EQ(s.npcs[0][0], 0xA1);
    EXPECT_EQ(s.npcs[31][45], 0xA2);
    ASSERT_EQ(s.objects.size(), 128u);
    EXPECT_EQ(s.objects[0][0], 0x77);
    EXPECT_EQ(s.objects[127][8], 0x78);
    ASSERT_EQ(s.party.size(), kPartyBlockBytes);
    EXPECT_EQ(s.party[3973], 0x79);
    EXPECT_EQ(s.message.size(), 64u);
}

TEST(BuildScene, DarkOnlyUnlitOnLevelsOneAndTwo) {
    struct Case {
        std::uint8_t level;
        std::uint16_t lights;
        bool dark;
    };
    // Dark needs both level 1 or 2 and a light count of zero. Levels 0 and 3 with no lights stay
    // bright, and a single light is enough on level 2.
    for (const Case& c : {Case{1, 0, true}, Case{2, 0, true}, Case{2, 1, false}, Case{3, 0, false},
                          Case{0, 0, false}}) {
        MapFixture f;
        f.ds.byte(0x00E8, c.level);
        GroundGame game = f.game();
        state::party_poke_word(game, 0xF82, c.lights);
        EXPECT_EQ(scene::build_scene(game, scene::ScreenKind::Ground).dark, c.dark)
            << int(c.level) << " " << c.lights;
    }
}

TEST(SceneMap, CellsFollowTheGamesRowLengthAndAreCutAtFFFFBytes) {
    MapFixture f;
    f.map_cols = 25;  // rows lie 25 cells apart though the map shows 20 columns
    GroundGame game = f.game();
    const scene::Scene s = scene::build_scene(game, scene::ScreenKind::Ground);
    const auto c = scene::map_cell(*s.map, 2, 3);
    ASSERT_TRUE(c);
    // Three bytes a cell and 25 cells a row put row 2, column 3 at byte 3 * 53 = 159. With rows of
    // 20 cells it would be byte 129, so the check tells the two widths apart.
    const std::size_t k = 3 * (2 * 25 + 3);
    EXPECT_EQ(c->flags, k % 251);
    // The tile is the two bytes after the flags, low byte first: 160 and 161 give 160 + 161 * 256
    // = 41376.
    EXPECT_EQ(c->tile, (k + 1) % 251 | ((k + 2) % 251) << 8);

    MapFixture big;
    // Ten sectors each way make 120 rows of 200 cells, or 72,000 bytes, which is more than the
    // 65,535 kept. Those hold exactly 21,845 whole cells, numbered 0 to 21,844, and 109 * 200 + 44
    // is the last of them.
    big.sector_rows = 10;
    big.sector_cols = 10;
    big.map_cols = 200;
    GroundGame large = big.game();
    const scene::Scene cut = scene::build_scene(large, scene::ScreenKind::Ground);
    EXPECT_EQ(cut.map->rows, 120);
    EXPECT_EQ(cut.map->cols, 200);
    EXPECT_EQ(cut.map->cells.size(), 0xFFFFu);
    EXPECT_TRUE(scene::map_cell(*cut.map, 109, 44));   // cell 21,844: the last one kept
    EXPECT_FALSE(scene::map_cell(*cut.map, 109, 45));  // its bytes were cut off
    EXPECT_FALSE(scene::map_cell(*cut.map, 119, 199));
    // One step outside each of the four edges must give no cell, negative indexes included.
    for (auto [r, col] : {std::pair{-1, 0}, {0, -1}, {120, 0}, {0, 200}})
        EXPECT_FALSE(scene::map_cell(*cut.map, r, col));
    for (auto [r, col] : {std::pair{0, 0}, {0, 199}, {108, 0}})
        EXPECT_TRUE(scene::map_cell(*cut.map, r, col)) << r << "," << col;
}

TEST(SceneMap, NullMapPointerGivesNoCells) {
    MapFixture f;
    GroundGame game = f.game();
    // Segment and offset are both zero, which counts as no map. The row count still comes out as
    // 12 because it is derived from the sector count, not from the cells.
    state::poke_far_ptr(game, 0x00BC, state::FarPtr{0, 0});
    const scene::Scene s = scene::build_scene(game, scene::ScreenKind::Ground);
    EXPECT_EQ(s.map->rows, 12);
    EXPECT_TRUE(s.map->cells.empty());
    // An offset of 0 with a segment is a map.
    state::poke_far_ptr(game, 0x00BC, state::FarPtr{0, kMapSegment});
    EXPECT_EQ(scene::build_scene(game, scene::ScreenKind::Ground).map->cells.size(), 720u);
}

TEST(SceneMap, PublicationsShareTheMapUntilItChanges) {
    GroundGame game = MapFixture{}.game();
    game.mode = 3;
    // Holding the pointers keeps each published map alive, so two equal addresses below mean the
    // same map and not memory that was used again.
    std::vector<std::shared_ptr<const scene::SceneMap>> maps;
    auto& host = ground_test::host_of(game);
    host.on_notify = [&](engine::AnyRef v) {
        // Other kinds of notification yield no Scene pointer and are passed over, which keeps the
        // count at one map for each publication.
        if (const auto* s = v.get<scene::Scene>()) maps.push_back(s->map);
    };
    state::publish_scene(game);
    state::publish_scene(game);
    state::poke(game, kMapSegment, 5, 0xEE, 1);  // a cell changes
    state::publish_scene(game);
    state::poke_ds_byte(game, 0x00E8, 1);  // the level alone is not the map
    state::publish_scene(game);
    ASSERT_EQ(maps.size(), 4u);
    EXPECT_EQ(maps[0], maps[1]);
    EXPECT_NE(maps[1], maps[2]);
    EXPECT_EQ(maps[2], maps[3]);
    EXPECT_EQ(maps[2]->cells[5], 0xEE);
    // The change produced a new map and left the old one as it was, so a reader still holding an
    // earlier scene does not see its cells move.
    EXPECT_EQ(maps[0]->cells[5], 5);
    // The game keeps the last published map, the one the final publication shared.
    EXPECT_EQ(game.scene_map, maps[3]);
}

TEST(CombatLayer, CopiesTheFightAndSplitsAimFromHover) {
    GroundGame game = MapFixture{}.game();
    // Without a combat state the layer equals a default one, so callers need no separate case for
    // it.
    EXPECT_EQ(scene::add_combat_layer(game), scene::CombatLayer{});
    squad::CombatState c;
    c.encounter = true;
    c.round = 3;
    for (int i = 0; i < 10; ++i) c.p1.log.push_back("line " + std::to_string(i));
    c.p1.logged = 12;
    c.p1.strip = "Ann's turn";
    // The three turns separate the rules: one that has attacked may still move, a finished one may
    // do neither despite its 4 mp, and one with 0 mp may still attack but not move.
    c.p1.turns[0] = round::Turn{.attacked = true, .mp = 4};
    c.p1.turns[1] = round::Turn{.done = true, .mp = 4};
    c.p1.turns[2] = round::Turn{.hold = true, .evade = true, .mp = 0};
    c.p1.encounter.emplace();
    c.p1.encounter->def = "gate";
    c.p1.encounter->round = 3;
    c.p1.encounter->pools = {9, 5};
    // These points belong to round 3, the encounter's current round, so they are taken off the
    // first pool: 9 - 2 - 3 leaves 4.
    c.p22.round = 3;
    c.p22.declared = 2;
    c.p22.spent = 3;
    // An alert value of 0 counts as alerted and an empty one does not, which makes alerted_count
    // 2.
    c.p1.npcs[4].alerted = 1;
    c.p1.npcs[6].alerted = std::nullopt;
    c.p1.npcs[7].alerted = 0;
    c.orders.hover = "fire at";
    c.orders.target = round::Cell{3, 4};
    c.fire.pending.emplace_back().cell = {5, 6};
    game.combat = c;
    const scene::CombatLayer l = scene::add_combat_layer(game);
    EXPECT_TRUE(l.present);
    EXPECT_EQ(l.log.size(), 10u);
    EXPECT_EQ(l.log_tail, (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5",
                                                    "line 6", "line 7", "line 8", "line 9"}));
    EXPECT_EQ(l.log_head, (std::vector<std::string>{"line 0", "line 1", "line 2", "line 3",
                                                    "line 4", "line 5", "line 6", "line 7"}));
    EXPECT_EQ(l.logged, 12u);
    EXPECT_EQ(l.strip, "Ann's turn");
    EXPECT_TRUE(l.turns[0].may_move);
    EXPECT_FALSE(l.turns[0].may_attack);
    EXPECT_FALSE(l.turns[1].may_move || l.turns[1].may_attack);  // done
    EXPECT_FALSE(l.turns[2].may_move);
    EXPECT_TRUE(l.turns[2].may_attack && l.turns[2].hold && l.turns[2].evade);
    EXPECT_EQ(l.pools, (std::pair<std::int32_t, std::int32_t>{9, 5}));
    EXPECT_EQ(l.points_left, "4");
    EXPECT_EQ(l.alerted_count, 2u);
    EXPECT_EQ(l.pending_cells, (std::vector<round::Cell>{{5, 6}}));
    // Aimed at a cell with the weapon in hand: the hover text is the aim.
    EXPECT_EQ(l.aim_text, "fire at");
    EXPECT_TRUE(l.hover_text.empty());

    // A built-in weapon, another round of points, no fight open.
    state::poke_ds_byte(game, 0x5C54 + 3, 1);
    // The points now belong to a round other than the encounter's 3, so they are not counted and
    // the full pool of 9 is shown.
    game.combat->p22.round = 2;
    game.combat->encounter = false;
    const scene::CombatLayer m = scene::add_combat_layer(game);
    EXPECT_EQ(m.hover_text, "fire at");
    EXPECT_TRUE(m.aim_text.empty());
    EXPECT_EQ(m.points_left, "9");
    // The first turn still has 4 mp and could move a moment ago; with the encounter flag off,
    // nobody may move or attack.
    EXPECT_FALSE(m.turns[0].may_move || m.turns[0].may_attack);
}

// The window reads the fight flag and the log lines from the scene itself: a fight and its log
// are there while the combat state has them, and nothing without one.
TEST(BuildScene, CarriesTheFightAndTheLogLinesForTheWindow) {
    GroundGame game = MapFixture{}.game();
    const scene::Scene none = scene::build_scene(game, scene::ScreenKind::Ground);
    EXPECT_FALSE(none.fight);
    EXPECT_EQ(none.message_count, 0u);
    EXPECT_TRUE(none.messages.empty() && none.message_history.empty());

    squad::CombatState c;
    for (int i = 0; i < 10; ++i) c.p1.log.push_back("line " + std::to_string(i));
    c.p1.logged = 70;  // lines dropped from the front still count
    game.combat = c;
    // Only the encounter flag changes between the passes. The fight field follows it, while the
    // log lines must be there both times, because they depend on the combat state alone.
    for (const bool encounter : {false, true}) {
        SCOPED_TRACE(encounter);
        game.combat->encounter = encounter;
        const scene::Scene s = scene::build_scene(game, scene::ScreenKind::Ground);
        EXPECT_EQ(s.fight, encounter);
        EXPECT_EQ(s.message_count, 70u);
        EXPECT_EQ(s.messages, (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5",
                                                        "line 6", "line 7", "line 8", "line 9"}));
        EXPECT_EQ(s.message_history, c.p1.log);
    }
}

// The fight's panels read whose turn it is, the fight's texts, the members' pending orders and
// walk ends, and the party's members and mask from the scene, all from the combat state.
TEST(CombatLayer, FightFieldsFollowTheEncounter) {
    kit::FightBuilder b;
    b.step_tables()
        .member({.slot = 0, .name = "Ann"})
        .member({.slot = 1, .name = "Bo"})
        .member({.slot = 3, .name = "Cy", .hits = 0})  // down
        .order({0, 1, 3})
        .party(5, 6, 0)
        .walker(0, 5, 6)
        .walker(1, 8, 9, {2, 2});  // a walk of two steps east queued: to (8, 11)
    GroundGame game = b.game();
    // Party bytes 6 and 7 come back as the pair in level_ids at the end of the test.
    state::party_poke_byte(game, 6, 2);
    state::party_poke_byte(game, 7, 1);
    kit::open_encounter(game, kit::fight_def("ambush", round::boundary::Level{}));
    // A reference into the game's own combat state, so the changes made for each case below are
    // what add_combat_layer reads.
    round::RoundState& r = game.combat->p1;
    r.strip = "Your move: Bo";
    r.acting = round::Unit{round::Unit::Kind::Skyfarer, 1};
    game.combat->fire.pending.emplace_back().cell = {2, 3};

    struct Case {
        const char* name;
        bool choosing;
        round::Side side;
        bool interrupt;
        bool all_done;
        bool squad_turn, turn_open;
        std::uint8_t phase, hint;
    };
    // The phase is 2 while the first side is being chosen, 0 when the party may act and 1 when the
    // NPCs do. An interrupt gives phase 0 although the side is still the NPCs'. The hint is 0 only
    // during the choice.
    for (const Case& c : {
             Case{"choosing who goes first", true, round::Side::Party, false, false, false, false,
                  2, 0},
             Case{"the party's turn", false, round::Side::Party, false, false, true, true, 0, 1},
             Case{"every member done", false, round::Side::Party, false, true, true, false, 0, 1},
             Case{"the NPCs' turn", false, round::Side::Npcs, false, false, false, false, 1, 1},
             Case{"a member interrupts", false, round::Side::Npcs, true, false, true, true, 0, 1},
         }) {
        SCOPED_TRACE(c.name);
        r.encounter->choosing = c.choosing;
        r.encounter->side = c.side;
        r.encounter->interrupt.reset();
        if (c.interrupt) r.encounter->interrupt = std::pair<std::uint8_t, std::uint8_t>{4, 1};
        // Slot 3 is not marked done, yet the turn closes once slots 0 and 1 are: a member who is
        // down does not keep it open.
        r.turns[0].done = c.all_done;
        r.turns[1].done = c.all_done;
        const scene::CombatLayer l = scene::add_combat_layer(game);
        EXPECT_TRUE(l.squad_fight);
        EXPECT_EQ(l.squad_turn, c.squad_turn);
        EXPECT_EQ(l.turn_open, c.turn_open);
        EXPECT_EQ(l.phase, c.phase);
        EXPECT_EQ(l.hint, Bytes{c.hint});
        EXPECT_EQ(l.texts[0], "Your move: Bo");
        EXPECT_EQ(l.order_icons, l.member_targets);
        EXPECT_EQ(l.order_icons[1], "boot");
        // The marker is where the queued walk ends, followed by the member's slot: two steps east
        // from column 9 reach column 11.
        EXPECT_EQ(l.markers, (std::vector<scene::CombatLayer::Marker>{{8, 11, 1}}));
        EXPECT_EQ(l.target_squares, (std::vector<round::Cell>{{2, 3}}));
        EXPECT_FALSE(l.menu_marker);
    }

    // The scene: the acting member, each member's presence and half-cell place, the party mask
    // and the level's world and area.
    const scene::Scene s = scene::build_scene(game, scene::ScreenKind::Ground);
    EXPECT_EQ(s.acting, 1);
    // Each entry is a presence byte followed by two words, low byte first, holding twice the row
    // and twice the column: cell (8, 9) becomes 16 and 18. Slots without a standing member have
    // presence 0 and show the party's own cell (5, 6) as 10 and 12.
    EXPECT_EQ(s.members, (std::vector<Bytes>{{1, 10, 0, 12, 0},
                                             {1, 16, 0, 18, 0},
                                             {0, 10, 0, 12, 0},
                                             {0, 10, 0, 12, 0},
                                             {0, 10, 0, 12, 0}}));
    // Bits 0, 1 and 3 are set. The mask keeps the fallen member in slot 3, while the presence byte
    // above does not.
    EXPECT_EQ(s.party_masks, (std::vector<std::uint8_t>{0b1011}));
    EXPECT_EQ(s.level_ids, (std::array<std::uint16_t, 2>{2, 1}));

    // An open order menu outside a fight: only the menu marker; an NPC's turn leaves the
    // selected member acting.
    game.combat->orders.menu.emplace();
    game.combat->p1.acting = round::Unit{round::Unit::Kind::Npc, 4};
    // The strip text and the queued walk are still in place, so the empty texts and markers below
    // come from the flag alone.
    game.combat->encounter = false;
    const scene::Scene after = scene::build_scene(game, scene::ScreenKind::Ground);
    EXPECT_TRUE(after.combat.menu_marker);
    EXPECT_FALSE(after.combat.squad_fight || after.combat.squad_turn || after.combat.turn_open);
    EXPECT_EQ(after.combat.texts, (std::array<std::string, 2>{}));
    EXPECT_TRUE(after.combat.markers.empty());
    EXPECT_EQ(after.acting, 0);
}

TEST(CombatLayer, SelectedSlotIsTheLeaderOrTheWalkerCappedAtFour) {
    struct Case {
        std::uint8_t leader, walker;
        std::uint16_t broken;
        std::uint8_t selected;
    };
    // The broken word picks the source: zero takes the leader's cell, nonzero the walker's. The
    // results fit keeping the low three bits and then capping at 4: 0x0E gives 6 and so 4, 0x0F
    // gives 7 and so 4, and 0x09 gives 1.
    for (const Case& c : {Case{2, 1, 0, 2}, Case{2, 1, 1, 1}, Case{0x0E, 0, 0, 4},
                          Case{0, 0x0F, 1, 4}, Case{0x09, 0, 0, 1}}) {
        GroundGame game = MapFixture{}.game();
        game.combat = squad::CombatState{};
        state::poke_ds_byte(game, 0x6B8F, c.leader);
        state::poke_ds_byte(game, 0x6B6A, c.walker);
        state::poke_ds_word(game, 0x6D0E, c.broken);
        EXPECT_EQ(scene::add_combat_layer(game).selected, c.selected)
            << int(c.leader) << " " << int(c.walker) << " " << c.broken;
    }
}

TEST(AnchorSnapshot, CarriesTheGroundSceneAndTheMembersUpWithTheirCells) {
    // Both modes must yield the same Ground scene and the same members.
    for (std::uint8_t mode : {7, 8}) {
        GroundGame game = MapFixture{}.game();
        game.mode = mode;
        state::party_poke_byte(game, 0, 0b10101);  // slots 0, 2 and 4 filled
        // Each member's block is 256 bytes long and starts at 0x102, so slot 2 has its hits at
        // 0x102 + 512 + 0x25.
        for (std::uint16_t m : {0, 2, 4})
            state::party_poke_byte(game, static_cast<std::uint16_t>(0x102 + 256 * m + 0x25), 10);
        // Slot 4 is filled and has hits, but its byte at 0x24 equals them, and that keeps it out
        // of the members expected below.
        state::party_poke_byte(game, 0x102 + 256 * 4 + 0x24, 10);  // slot 4 split to its hits
        state::poke_ds_word(game, 0x6B6C, 44);
        state::poke_ds_word(game, 0x63F5, 13);
        const prompts::DecisionSnapshot snap = prompts::anchor_snapshot(game, 77);
        EXPECT_EQ(snap.scene.kind, scene::ScreenKind::Ground);
        EXPECT_EQ(snap.scene.map->cells.size(), 720u);
        // The position is stored in half cells and halved with the remainder dropped: 44 gives row
        // 22 and 13 gives column 6. Both remaining members stand in that cell.
        EXPECT_EQ(snap.members, (std::vector<prompts::MemberCell>{{0, 22, 6}, {2, 22, 6}}));
        EXPECT_EQ(snap.clock, 77u);
        EXPECT_FALSE(snap.encounter);
    }
}

}  // namespace
