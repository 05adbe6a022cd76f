#include "ks1/ground/combat/classic.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <array>
#include <cstdlib>
#include <functional>

#include <string>
#include <vector>

#include "engine/core/panic.h"
#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/ground/combat/line_of_fire.h"
#include "ks1/ground/rules/adapters.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/ground/walk/order.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/fight.h"
#include "tests/kit/ground_boot.h"
#include "tests/kit/ground_screen.h"
#include "tests/kit/pictures.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"

namespace combat_classic_test {

namespace {

using namespace ks1;
using round::Cell;
using round::Unit;
using state::peek_ds;

// ---- line of fire on a 12 x 12 map of open cells (flags 0, tile 20) -------------------------

constexpr std::uint16_t kMap = 0x8000;

GroundGame open_map() {
    kit::DsImage ds;
    ds.far_ptr(0x00BC, kMap, kDataSegment).word(0x6D2B, 12).byte(0x5C3A, 1);
    for (unsigned i = 0; i < 144; ++i) ds.byte(kMap + 3 * i + 1, 20);
    return ground_test::make_game(ds.image());
}
void put_cell(GroundGame& g, int r, int c, std::uint8_t flags, std::uint8_t tile,
              std::uint8_t unit = 0) {
    const auto at = static_cast<std::uint16_t>(kMap + 3 * (12 * r + c));
    state::poke_ds_byte(g, at, flags);
    state::poke_ds_byte(g, at + 1, tile);
    state::poke_ds_byte(g, at + 2, unit);
}

TEST(LineOfFire, CellPassable) {
    struct Case {
        std::uint8_t flags, tile;
        bool indoor, thrown, passable;
    };
    const std::vector<Case> cases = {
        {0, 15, false, false, true},   {0, 37, false, false, true},   {0, 14, false, false, false},
        {0, 38, false, false, false},  {0, 38, false, true, true},    {0, 220, false, true, false},
        {0, 239, true, true, false},   {0, 240, false, true, true},   {1, 5, true, false, true},
        {1, 99, true, false, true},    {1, 4, true, false, false},    {1, 159, true, false, true},
        {1, 179, true, false, true},   {1, 198, true, true, true},    {1, 198, true, false, false},
        {1, 212, true, false, false},  {1, 214, true, false, true},   {1, 236, true, true, false},
        {1, 0, false, true, true},     {1, 150, false, false, true},  {1, 110, false, false, true},
        {1, 120, false, false, false}, {1, 4, false, false, false},   {1, 136, false, false, true},
        {1, 185, false, false, true},  {1, 218, false, false, false}, {1, 235, false, false, true},
    };
    GroundGame g = open_map();
    for (const Case& c : cases) {
        state::poke_ds_byte(g, 0x6FB3, c.indoor ? 'I' : 'O');
        const std::uint8_t cell[3] = {c.flags, c.tile, 0};
        EXPECT_EQ(fire::cell_passable(g, cell, static_cast<std::uint8_t>(c.tile / 20), c.thrown),
                  c.passable)
            << int(c.flags) << " " << int(c.tile) << " " << c.indoor << c.thrown;
    }
}

TEST(LineOfFire, LineCellsRunPastTheTargetUpToAWall) {
    GroundGame g = open_map();
    const std::vector<Cell> line = fire::line_cells(g, {0, 0}, {1, 3});
    ASSERT_EQ(line.size(), 11u);  // to column 11, the map's last
    EXPECT_EQ(std::vector<Cell>(line.begin(), line.begin() + 5),
              (std::vector<Cell>{{0, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 5}}));
    EXPECT_EQ(line.back(), (Cell{4, 11}));
    EXPECT_TRUE(fire::line_cells(g, {3, 3}, {3, 3}).empty());

    put_cell(g, 1, 4, 0, 0);  // a wall behind the target
    EXPECT_EQ(fire::line_cells(g, {0, 0}, {1, 3}), (std::vector<Cell>{{0, 1}, {1, 2}, {1, 3}}));
    put_cell(g, 1, 3, 0, 0);  // the target's own cell belongs to the line whatever it holds
    EXPECT_EQ(fire::line_cells(g, {0, 0}, {1, 3}), (std::vector<Cell>{{0, 1}, {1, 2}, {1, 3}}));
    put_cell(g, 1, 2, 0, 0);  // a wall in front of the target
    EXPECT_EQ(fire::line_cells(g, {0, 0}, {1, 3}), (std::vector<Cell>{{0, 1}}));
}

TEST(LineOfFire, Cover) {
    GroundGame g = open_map();
    EXPECT_FALSE(fire::in_cover(g, {0, 0}, {2, 2}));
    put_cell(g, 1, 1, 0, 0);
    EXPECT_TRUE(fire::in_cover(g, {0, 0}, {2, 2}));   // the wall lies on the shooter's side
    EXPECT_FALSE(fire::in_cover(g, {1, 2}, {2, 2}));  // adjacent: never in cover
    EXPECT_FALSE(fire::in_cover(g, {4, 4}, {2, 2}));  // the wall lies behind the target
    put_cell(g, 1, 1, 0, 35);                         // blasted: shots pass
    EXPECT_FALSE(fire::in_cover(g, {0, 0}, {2, 2}));
    EXPECT_TRUE(fire::in_cover(g, {2, 0}, {0, 0}));  // a neighbour off the map covers
}

TEST(LineOfFire, UnitsOnACellAndTheirNames) {
    GroundGame g = open_map();
    state::poke_ds_byte(g, 0x6418, 3);
    const std::uint16_t npc3 = 0x63F4 + 46 * 3;
    state::poke_ds_word(g, npc3 + 32, 9);
    state::poke_ds_word(g, npc3 + 34, 13);
    put_cell(g, 4, 6, 0, 20, 0x43);
    put_cell(g, 5, 5, 0, 20, 2);        // NPC 2 has no position
    put_cell(g, 6, 6, 0, 20, 5);        // past the count
    state::poke_ds_word(g, 0x6B6C, 9);  // the grouped party on cell (4, 6)
    state::poke_ds_word(g, 0x63F5, 13);
    state::party_poke_byte(g, 0, 0x05);  // slots 0 and 2 filled
    state::party_poke_byte(g, 0x102 + 0x25, 10);
    state::party_poke_byte(g, 0x102 + 0x100 + 0x25, 10);
    state::party_poke_byte(g, 0x102 + 0x200 + 0x25, 10);
    const char name[] = "Ilse\xe9";
    for (unsigned k = 0; k < 5; ++k)
        state::party_poke_byte(g, 0x102 + k, static_cast<std::uint8_t>(name[k]));
    EXPECT_EQ(fire::unit_at(g, 4, 6),
              (std::vector<Unit>{
                  {Unit::Kind::Npc, 3}, {Unit::Kind::Skyfarer, 0}, {Unit::Kind::Skyfarer, 2}}));
    EXPECT_TRUE(fire::unit_at(g, 5, 5).empty());
    EXPECT_TRUE(fire::unit_at(g, 6, 6).empty());
    EXPECT_EQ(adapters::read_image_string(g, 0, 20), "Ilse\u00e9");
    EXPECT_EQ(adapters::read_image_string(g, 1, 3), "ls");
}

// Ada (slot 0) at (10, 5) with a rifle aims at hostile NPC 1 eight cells east; Bo stands three
// cells along the line, Cy one cell along it (a nearer range band), neutral NPC 2 and hostile
// NPC 3 between them and the target.
TEST(LineOfFire, TheWarningNamesFriendsInTheLine) {
    constexpr std::uint8_t kRifle = 7;
    const auto scene = [](kit::FightBuilder& f) {
        f.member({.slot = 0, .name = "Ada"})
            .member({.slot = 1, .name = "Bo"})
            .member({.slot = 2, .name = "Cy"})
            .order({0, 1, 2});
        f.walker(0, 10, 5).walker(1, 10, 8).walker(2, 10, 6);
        f.npc({.n = 1, .row = 10, .col = 13}).occupant(10, 13, 1);
        f.npc({.n = 2, .row = 10, .col = 9, .attitude = 2}).occupant(10, 9, 2);
        f.npc({.n = 3, .row = 10, .col = 11}).occupant(10, 11, 3);
    };
    kit::FightBuilder f;
    scene(f);
    f.hand(0, kRifle, 3, 20);
    GroundGame g = f.game();
    EXPECT_EQ(fire::line_to_target(g, 0, 1), "; Bo, NPC 2 in the line!");
    // The line runs on past the target, and a target that is not hostile is named itself.
    EXPECT_EQ(fire::line_to_target(g, 0, 2), "; Bo, NPC 2 in the line!");
    EXPECT_EQ(fire::line_to_target(g, 0, 3), "; Bo, NPC 2 in the line!");

    // A wall in front of Bo: nobody is in the line.
    kit::FightBuilder walled;
    scene(walled);
    walled.hand(0, kRifle, 3, 20).cell(10, 7, 0, 0);
    EXPECT_EQ(fire::line_to_target(walled.game(), 0, 1), "");

    // Empty-handed, or with a grenade readied: no warning.
    kit::FightBuilder unarmed;
    scene(unarmed);
    EXPECT_EQ(fire::line_to_target(unarmed.game(), 0, 1), "");
    kit::FightBuilder thrower;
    scene(thrower);
    thrower.hand(0, kRifle, 3, 20).ds_byte(0x5C54 + 3, 1);
    EXPECT_EQ(fire::line_to_target(thrower.game(), 0, 1), "");
}

// ---- the classic combat on the booted NPC world --------------------------------------------

// Entered on level 0: the party at cell (22, 6), the view's first half cell (34, 0).
GroundGame entered(const kit::BootWorld& world) {
    GroundGame game = kit::boot_game(world);
    EXPECT_TRUE(state::init_world(game, 0, 0));
    state::poke_ds_byte(game, walk::kLevel, 0xFF);
    walk::WalkCall call = walk::top_level(game);
    EXPECT_TRUE(walk::enter_area(call, 0, 0, 0));
    state::poke_ds_byte(game, walk::kEvent, 0xFF);
    game.trace = ground_test::recording_trace();
    game.trace.trace_enter("test", {}, game.memory);
    return game;
}

GroundGame world_with(const std::vector<engine::world::ObjectRecord>& npcs) {
    kit::BootWorld world = kit::npc_world(npcs);
    kit::keep_alive(world);
    world.party.byte(0, 0x1F);  // all five alive
    return entered(world);
}

std::vector<std::string> events(const GroundGame& game, std::string_view name) {
    std::vector<std::string> out;
    for (const TraceCall& c : game.trace.open.back().calls) {
        if (c.name != name) continue;
        std::string line = c.name;
        for (std::uint16_t a : c.args) line += " " + std::to_string(a);
        out.push_back(line);
    }
    return out;
}

constexpr std::uint16_t kNpc1 = 0x63F4 + 46;
std::uint16_t member(unsigned m, unsigned field) {
    return static_cast<std::uint16_t>(0x102 + 0x100 * m + field);
}

TEST(ClassicCombat, HitNpc) {
    struct Case {
        const char* what;
        std::uint8_t hits, rank, morale, law;
        std::uint16_t damage, penetration;
        std::uint16_t killed;
        std::uint8_t hits_left, rank_left, morale_left, offences;
        std::int16_t shown;
    };
    const std::vector<Case> cases = {
        {"full damage", 20, 2, 50, 3, 6, 9, 0, 17, 2, 38, 0, 6},
        {"penetration below the rank", 20, 4, 50, 3, 6, 3, 0, 20, 4, 38, 0, 0},
        {"below rank and a half: halved", 20, 4, 50, 3, 8, 5, 0, 18, 4, 34, 0, 4},
        {"morale breaks: rank lowered before the cut", 20, 4, 5, 3, 8, 3, 0, 18, 3, 30, 0, 4},
        // morale: 50 - 510 as a byte
        {"damage 255 shows half the hits", 21, 1, 50, 3, 255, 9, 0, 16, 1, 52, 0, 10},
        {"hits 255 take nothing", 255, 1, 50, 3, 4, 9, 0, 255, 1, 42, 0, 0},
        {"killed", 3, 1, 50, 3, 9, 9, 1, 0, 1, 32, 0, 9},
        {"law 9 sets the offences", 20, 1, 50, 9, 2, 9, 0, 19, 1, 46, 2, 2},
    };
    for (const Case& c : cases) {
        GroundGame g = world_with({kit::boot_npc(20, 3, 0, c.hits, 0)});
        state::poke_ds_byte(g, kNpc1 + 11, c.rank);
        state::poke_ds_byte(g, kNpc1 + 41, c.morale);
        const state::FarPtr world = state::peek_far_ptr(g, 0x5E02);
        state::poke_far(g, world, 6, c.law, 1);
        state::poke_ds_byte(g, 0x6B76, 0);
        EXPECT_EQ(combat::hit_npc(g, 20, 3, c.damage, c.penetration), c.killed) << c.what;
        EXPECT_EQ(peek_ds(g, kNpc1 + 10, 1), c.hits_left) << c.what;
        EXPECT_EQ(peek_ds(g, kNpc1 + 11, 1), c.rank_left) << c.what;
        EXPECT_EQ(peek_ds(g, kNpc1 + 41, 1), c.morale_left) << c.what;
        EXPECT_EQ(peek_ds(g, kNpc1 + 38, 1), 1u) << c.what;
        EXPECT_EQ(peek_ds(g, 0x6B76, 1), c.offences) << c.what;
        EXPECT_EQ(events(g, "show_effect"),
                  std::vector<std::string>{
                      fmt::format("show_effect {} 40 6", static_cast<std::uint16_t>(c.shown))})
            << c.what;
    }
    GroundGame g = world_with({});
    EXPECT_EQ(combat::hit_npc(g, 20, 3, 9, 9), 0u);  // nobody on the cell
    EXPECT_TRUE(events(g, "show_effect").empty());
}

TEST(ClassicCombat, TakeHit) {
    struct Case {
        const char* what;
        std::uint8_t hits, split, flags, vehicle;
        std::uint16_t penetration, damage;
        std::uint16_t result;
        std::uint8_t hits_left, flags_left, condition_left;
    };
    const std::vector<Case> cases = {
        {"hurt", 20, 5, 0, 0, 100, 6, 1, 14, 0, 50},
        {"the flags nibble halves the hit", 20, 5, 0x20, 0, 100, 6, 1, 17, 0x10, 50},
        {"damage 255 drops to the split line", 20, 5, 0, 0, 9, 255, 3, 5, 0, 50},
        {"damage 255 with the nibble: half of that", 20, 5, 0x10, 0, 9, 255, 1, 13, 0, 50},
        {"split 0: damage 255 kills", 20, 0, 0, 0, 9, 255, 2, 0, 2, 50},
        {"knocked unconscious", 20, 15, 0, 0, 100, 6, 3, 14, 0, 50},
        {"no hits left", 0, 0, 0, 0, 100, 6, 0, 0, 0, 50},
        {"a vehicle takes the hit", 20, 5, 0, 1, 100, 60, 0, 20, 0, 0},
        {"a vehicle and damage 255", 20, 5, 0, 1, 100, 255, 0, 20, 0, 50},
    };
    for (const Case& c : cases) {
        GroundGame g = world_with({});
        state::party_poke_byte(g, member(1, 0x25), c.hits);
        state::party_poke_byte(g, member(1, 0x24), c.split);
        state::party_poke_byte(g, member(1, 0x28), c.flags);
        state::poke_ds_byte(g, walk::kVehicle, c.vehicle);
        state::poke_ds_byte(g, 0x6D23, 50);
        walk::WalkCall call = walk::top_level(g);
        EXPECT_EQ(combat::take_hit(call, 1, c.penetration, c.damage), c.result) << c.what;
        EXPECT_EQ(state::party_peek_byte(g, member(1, 0x25)), c.hits_left) << c.what;
        EXPECT_EQ(state::party_peek_byte(g, member(1, 0x28)), c.flags_left) << c.what;
        EXPECT_EQ(peek_ds(g, 0x6D23, 1), c.condition_left) << c.what;
    }
}

TEST(ClassicCombat, TickPartyShowsOneMarkerForTheGroupedParty) {
    GroundGame g = world_with({});
    walk::WalkCall call = walk::top_level(g);
    const std::uint32_t before = state::party_peek_byte(g, member(3, 0x25));
    combat::tick_party(call, 100, 4);
    EXPECT_EQ(events(g, "show_effect").size(), 1u);
    EXPECT_EQ(events(g, "take_hit").size(), 5u);
    EXPECT_EQ(state::party_peek_byte(g, member(3, 0x25)), before - 4);

    // A broken-up party: only the acting walker.
    GroundGame b = world_with({});
    state::poke_ds_word(b, 0x6D0E, 1);
    state::poke_ds_word(b, 0x6B6A, 2);
    walk::WalkCall bc = walk::top_level(b);
    combat::tick_party(bc, 100, 4);
    EXPECT_EQ(events(b, "take_hit"), std::vector<std::string>{"take_hit 2 100 4"});
}

TEST(ClassicCombat, CharDiesTakesAFifthOnce) {
    GroundGame g = world_with({});
    state::party_poke_word(g, 0x88, 12345);
    state::party_poke_word(g, 0x8A, 0);
    state::party_poke_byte(g, 0xA0 + 4, 3);  // member 2 holds station 4
    state::poke_ds_byte(g, 0x6D20, 1);
    walk::WalkCall call = walk::top_level(g);
    const std::uint32_t alive = state::party_peek_byte(g, 0);
    combat::char_dies(call, 2);
    EXPECT_EQ(state::party_peek_word(g, 0x88), 9876u);
    EXPECT_EQ(state::party_peek_byte(g, 0), alive & ~4u);
    EXPECT_EQ(state::party_peek_byte(g, member(2, 0x28)) & 2, 2u);
    EXPECT_EQ(state::party_peek_byte(g, member(2, 0x25)), 0u);
    EXPECT_EQ(state::party_peek_byte(g, 0xA4), 0u);
    combat::char_dies(call, 2);  // the dead bit is tested first
    EXPECT_EQ(state::party_peek_word(g, 0x88), 9876u);
    EXPECT_EQ(events(g, "drop_all").size(), 1u);

    // Negative credits lose a fifth rounded toward zero.
    state::party_poke_word(g, 0x88, 0xFFF9);  // -7
    state::party_poke_word(g, 0x8A, 0xFFFF);
    combat::char_dies(call, 3);
    EXPECT_EQ(state::party_peek_word(g, 0x88), 0xFFFAu);  // -6

    // Raw member words beyond the party leave the mask alone.
    combat::char_dies(call, 40);
    EXPECT_EQ(state::party_peek_byte(g, 0), alive & ~12u);
}

TEST(ClassicCombat, TheLastDeathEndsTheGame) {
    GroundGame g = world_with({});
    state::party_poke_byte(g, 0, 1);
    // A screen game, so that the game over unwinds after a key.
    auto keys = std::make_unique<kit::ScreenKeysHost>();
    keys->script = {'a'};
    g.host = std::move(keys);
    g.mode = 3;
    walk::WalkCall call = walk::top_level(g);
    EXPECT_THROW(combat::char_dies(call, 0), walk::GameEnded);
    EXPECT_TRUE(g.game_ended);
}

TEST(ClassicCombat, RelieveStation) {
    struct Case {
        const char* what;
        std::array<std::uint8_t, 12> stations;
        std::array<std::uint8_t, 12> after;
    };
    // Member 1 (value 2) is knocked out; member 3 (value 4) is conscious, member 4 (5) is not.
    const std::vector<Case> cases = {
        {"an empty reserve",
         {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
        {"a conscious reserve takes over",
         {0, 2, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0},
         {0, 4, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
        {"past an unconscious reserve",
         {0, 2, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 5, 2, 0, 0}},
        {"already a reserve",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0}},
        {"no station: from reserve 8",
         {0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}},
        {"all reserves unconscious",
         {0, 2, 0, 0, 0, 0, 0, 0, 5, 5, 5, 5},
         {0, 0, 0, 0, 0, 0, 0, 0, 5, 5, 5, 5}},
    };
    for (const Case& c : cases) {
        GroundGame g = world_with({});
        state::party_poke_byte(g, member(4, 0x25), 2);
        state::party_poke_byte(g, member(4, 0x24), 5);
        for (unsigned k = 0; k < 12; ++k) state::party_poke_byte(g, 0xA0 + k, c.stations[k]);
        combat::relieve_station(g, 1);
        std::array<std::uint8_t, 12> got{};
        for (unsigned k = 0; k < 12; ++k)
            got[k] = static_cast<std::uint8_t>(state::party_peek_byte(g, 0xA0 + k));
        EXPECT_EQ(got, c.after) << c.what;
    }
}

TEST(ClassicCombat, ShotPath) {
    GroundGame g = world_with({});
    // Outside the view: at once on the shooter.
    std::int16_t tx = 20, ty = 4;
    EXPECT_EQ(combat::shot_path(g, 44, 12, tx, ty, -1, false), 1u);
    EXPECT_EQ(tx, 44);
    EXPECT_EQ(ty, 12);
    // Open ground: the target is reached.
    tx = 40, ty = 20;
    EXPECT_EQ(combat::shot_path(g, 44, 12, tx, ty, 0, false), 0u);
    EXPECT_EQ(tx, 40);
    // The point never reaches the target's row: 26 steps, then on the shooter.
    tx = 35, ty = 9;
    EXPECT_EQ(combat::shot_path(g, 35, 10, tx, ty, 0, false), 1u);
    EXPECT_EQ(tx, 35);
    EXPECT_EQ(ty, 10);
    // A wall stops the shot where it stands; a thrown object passes it.
    const state::FarPtr wall = walk::cell_at(g, 22, 8);
    state::poke(g, wall.segment, wall.offset, 0, 1);
    state::poke(g, wall.segment, static_cast<std::uint16_t>(wall.offset + 1), 0, 1);
    tx = 44, ty = 20;
    EXPECT_EQ(combat::shot_path(g, 44, 12, tx, ty, 0, false), 1u);
    EXPECT_EQ(tx >> 1, 22);
    EXPECT_EQ(ty >> 1, 8);
    tx = 44, ty = 20;
    EXPECT_EQ(combat::shot_path(g, 44, 12, tx, ty, 0, true), 0u);
}

TEST(ClassicCombat, SkillRollDrawsOnceAndCountsUses) {
    for (const std::uint32_t seed : {1u, 7u, 12345u}) {
        GroundGame g = world_with({});
        state::party_poke_byte(g, member(0, 0x29 + 4), 3);
        state::party_poke_byte(g, member(0, 0x29 + 36), 5);
        state::party_poke_byte(g, member(0, 0x79 + 4), 0);
        state::party_poke_byte(g, member(0, 0x79 + 36), 0);
        g.rng_state = seed;
        const std::uint32_t next = seed * 22695477u + 1u;
        const std::int32_t die = static_cast<std::int32_t>(((next >> 16) & 0x7FFF) % 6) + 1;
        const std::array<combat::RollEntry, 2> entries = {combat::RollEntry{0, 4, 1},
                                                          combat::RollEntry{2, 2, 0}};
        // 1D6 + 3 + 2 + 5 / 2 against exactly that total and one more.
        EXPECT_TRUE(combat::skill_roll(g, 0, static_cast<std::int16_t>(die + 7), entries));
        g.rng_state = seed;
        EXPECT_FALSE(combat::skill_roll(g, 0, static_cast<std::int16_t>(die + 8), entries));
        EXPECT_EQ(state::party_peek_byte(g, member(0, 0x79 + 4)), 2u);
        EXPECT_EQ(state::party_peek_byte(g, member(0, 0x79 + 36)), 2u);
    }
}

TEST(ClassicCombat, DropAllLittering) {
    GroundGame g = world_with({});
    state::party_poke_word(g, member(1, 0xCC + 2 * 3), 7);
    state::party_poke_word(g, member(1, 0xCC + 2 * 9), 8);
    state::poke_ds_byte(g, 0x6D20, 0);
    state::poke_ds_word(g, 0x6EFC, 5);
    walk::WalkCall call = walk::top_level(g);
    combat::drop_all(call, 1);
    EXPECT_EQ(state::party_peek_word(g, member(1, 0xCC + 2 * 3)), 7u);
    EXPECT_EQ(state::party_peek_word(g, member(1, 0xCC + 2 * 9)), 8u);
    EXPECT_EQ(peek_ds(g, 0x6EFC, 2), 0u);
}

TEST(ClassicCombat, AnimateShotListsTheShot) {
    GroundGame g = world_with({});
    const auto [tx, ty] = combat::animate_shot(g, 0, 44, 12, 40, 14, 3, 0);
    EXPECT_EQ(tx, 40);
    EXPECT_EQ(ty, 14);
    EXPECT_EQ(peek_ds(g, 0x6C3F, 1), 18u);
    EXPECT_EQ(g.trace.shots, (std::vector<TraceShot>{{22, 6, 20, 7, 0}}));
    g.trace.on = false;
    combat::animate_shot(g, 0, 44, 12, 40, 14, 3, 0);
    EXPECT_EQ(g.trace.shots.size(), 1u);
}

// A message the NPC cannot say ends the process with code 3 and the "ground: " line; a host's
// FatalScope unwinds it instead.
void say_missing_message() {
    GroundGame g = world_with({kit::boot_npc(20, 3, 0)});
    state::poke_ds_word(g, kNpc1 + 22, 999);
    walk::WalkCall call = walk::top_level(g);
    combat::npc_speech(call, kNpc1, kDataSegment, 0);
}

TEST(ClassicCombatDeathTest, UnsaidSpeechEndsWithCode3) {
    EXPECT_EXIT(say_missing_message(), testing::ExitedWithCode(3), "ground: ");
}

TEST(ClassicCombat, UnsaidSpeechUnwindsUnderAFatalScope) {
    engine::FatalScope scope;
    try {
        say_missing_message();
        ADD_FAILURE() << "no fatal end";
    } catch (const engine::FatalExit& e) {
        EXPECT_EQ(e.code(), 3);
        EXPECT_EQ(e.text().rfind("ground: ", 0), 0u);
    }
}

// ---- through the built walk ------------------------------------------------------------------

// The object-type table the game start loads from SKYF.ITM (the headless boot leaves its far
// pointer at 0000:0000, where every record reads as zeros): `n` empty 46-byte records.
constexpr std::uint16_t kItemSegment = 0x9100;
void item_table(GroundGame& g, unsigned n = 16) {
    state::alloc_segment(g, kItemSegment, 46 * n);
    state::poke_far_ptr(g, 0x6D6D, state::FarPtr{0, kItemSegment});
}
void item_field(GroundGame& g, unsigned type, unsigned field, std::uint32_t v, unsigned width = 1) {
    state::poke(g, kItemSegment, static_cast<std::uint16_t>(46 * type + field), v, width);
}

// The map's object entries where a game start puts them (party offset 0x602, left at 0000:0000
// by the headless boot) and active objects 1..8 free to take a dropped object.
void object_lists(GroundGame& g) {
    const state::FarPtr party = state::peek_far_ptr(g, 0x6D65);
    state::poke_far_ptr(
        g, walk::kEntryList,
        state::FarPtr{static_cast<std::uint16_t>(party.offset + 0x602), party.segment});
    for (unsigned n = 1; n <= 8; ++n)
        state::party_poke_byte(g, static_cast<std::uint16_t>(walk::kInstanceBase + 5 * n), 0xFF);
}

// Every call of that name recorded anywhere in the trace, in the order the entries closed (the
// open entries last).
std::vector<std::string> all_events(const GroundGame& game, std::string_view name) {
    std::vector<std::string> out;
    const auto scan = [&](const TraceEntry& e) {
        for (const TraceCall& c : e.calls) {
            if (c.name != name) continue;
            std::string line = c.name;
            for (std::uint16_t a : c.args) line += " " + std::to_string(a);
            out.push_back(line);
        }
    };
    for (const TraceEntry& e : game.trace.closed) scan(e);
    for (const TraceEntry& e : game.trace.open) scan(e);
    return out;
}

TEST(ClassicCombatWalk, AHostileNpcsTickHurtsAMember) {
    struct Case {
        const char* what;
        std::uint8_t row;  // the NPC's cell in the party's column 6; the party stands on (22, 6)
        std::uint8_t kind, ammo, ammo_left;
    };
    for (const Case& c : std::vector<Case>{{"a club next to the party", 21, 0, 1, 1},
                                           {"a gun two cells off spends a round", 20, 104, 5, 4}}) {
        constexpr std::uint8_t kWeapon = 3;
        engine::world::ObjectRecord o = kit::boot_npc(c.row, 6, 0, 40, 0, kWeapon);
        o.value28 |= std::uint32_t{c.ammo} << 16;  // record byte 30
        GroundGame g = world_with({o});
        item_table(g);
        item_field(g, kWeapon, 39, c.kind);
        item_field(g, kWeapon, 41, 100);  // penetration 100: no armour counts
        item_field(g, kWeapon, 42, 5);
        // The tick's first draw decides the attack (at most hits / 10 = 4), the second picks the
        // victim; the roll (1D6 + DM 2 + 40 / 8 against 6) cannot miss.
        std::uint32_t seed = 1;
        while (ground_test::Dice{seed}.draw(10) > 4) ++seed;
        ground_test::Dice dice{seed};
        dice.draw(10);
        const std::uint16_t victim = dice.draw(5);
        g.rng_state = seed;
        walk::WalkCall call = walk::top_level(g);
        walk::call_routine_wide(call, "npc_tick", {0});
        EXPECT_EQ(all_events(g, "take_hit"),
                  std::vector<std::string>{fmt::format("take_hit {} 100 5", victim)})
            << c.what;
        for (unsigned m = 0; m < 5; ++m)
            EXPECT_EQ(state::party_peek_byte(g, member(m, 0x25)), m == victim ? 15u : 20u)
                << c.what << " member " << m;
        EXPECT_EQ(peek_ds(g, kNpc1 + 30, 1), c.ammo_left) << c.what;
        // It remembers the point it hit, the party's position.
        EXPECT_EQ(peek_ds(g, kNpc1 + 42, 2), 44u) << c.what;
        EXPECT_EQ(peek_ds(g, kNpc1 + 44, 2), 12u) << c.what;
    }
}

TEST(ClassicCombatWalk, AnEmptyMagazineOrAZeroWeaponHurtsNobody) {
    // An NPC with no ammo never attacks, even with a club; one whose weapon record reads as
    // zeros (no object-type table) attacks and hits for 0.
    for (const bool ammo : {false, true}) {
        engine::world::ObjectRecord o = kit::boot_npc(21, 6, 0, 40, 0, 3);
        if (ammo) o.value28 |= 1u << 16;
        GroundGame g = world_with({o});
        if (!ammo) {
            item_table(g);
            item_field(g, 3, 41, 100);
            item_field(g, 3, 42, 5);
        }
        std::size_t hits = 0;
        for (int t = 0; t < 20; ++t) {
            g.trace = ground_test::recording_trace();  // one trace a tick keeps its budget
            g.trace.trace_enter("test", {}, g.memory);
            walk::WalkCall call = walk::top_level(g);
            walk::call_routine_wide(call, "npc_tick", {0});
            hits += all_events(g, "take_hit").size();
        }
        EXPECT_EQ(hits != 0, ammo);
        for (unsigned m = 0; m < 5; ++m)
            EXPECT_EQ(state::party_peek_byte(g, member(m, 0x25)), 20u) << ammo << " " << m;
    }
}

TEST(ClassicCombatWalk, RammingKillsAnNpcThatDropsItsObjects) {
    GroundGame g = world_with({kit::boot_npc(23, 6, 0, 0, 0, 0)});
    item_table(g);
    object_lists(g);
    state::poke_ds_word(g, kNpc1 + 14, 1);  // it carries object types 1 and 2
    state::poke_ds_word(g, kNpc1 + 16, 2);
    state::poke_ds_byte(g, walk::kVehicle, 1);
    const state::FarPtr cell = walk::cell_at(g, 23, 6);
    ASSERT_EQ(state::peek_far(g, cell, 2, 1) & 0x3F, 1u);
    walk::WalkCall call = walk::top_level(g);
    walk::call_routine_wide(call, "try_move", {23, 6});

    // The dispatcher's call and the routine's own event.
    EXPECT_EQ(all_events(g, "npc_dies"),
              (std::vector<std::string>{"npc_dies 23 6", "npc_dies 23 6"}));
    EXPECT_EQ(peek_ds(g, kNpc1 + 2, 1), 20u);  // off every level
    EXPECT_EQ(peek_ds(g, kNpc1 + 10, 1), 0u);
    EXPECT_EQ(state::peek_far(g, cell, 2, 1) & 0x3F, 0u);
    EXPECT_EQ(state::party_peek_byte(g, 0x81), 1u);
    // Both objects lie on the cell: its entry chain holds type 2, then type 1.
    const state::FarPtr entries = state::peek_far_ptr(g, walk::kEntryList);
    const auto entry = [&](std::uint32_t e, std::uint32_t by, unsigned width) {
        return state::peek_far(g, entries, walk::kEntryBytes * e + by, width);
    };
    const auto type_of = [&](std::uint32_t e) {
        return state::party_peek_byte(
            g, static_cast<std::uint16_t>(walk::kInstanceBase + 5 * entry(e, 0, 2)));
    };
    const std::uint32_t top = state::peek_far(g, cell, 0, 1) >> 1;
    ASSERT_NE(top, 0u);
    EXPECT_EQ(type_of(top), 2u);
    const std::uint32_t below = entry(top, 2, 1);
    ASSERT_NE(below, 0u);
    EXPECT_EQ(type_of(below), 1u);
    EXPECT_EQ(entry(below, 2, 1), 0u);
    EXPECT_EQ(entry(top, 4, 2), 23u);
    EXPECT_EQ(entry(top, 6, 2), 6u);
}

// Member 0's walker on the party's cell (22, 6), aimed at cell (22, 10), holding active object 1
// of a weapon (type 4) of that attack kind with 6 rounds loaded; `skill` is its level in the
// weapon's skill 3.
constexpr std::uint16_t kWalker0 = 0x5C54;
constexpr std::uint16_t kRounds = walk::kInstanceBase + 5 + 2;
void armed(GroundGame& g, std::uint8_t kind, std::uint8_t skill) {
    item_table(g);
    object_lists(g);
    constexpr std::uint8_t kGun = 4;
    item_field(g, kGun, 29, 2, 2);  // a weapon
    item_field(g, kGun, 39, kind);
    item_field(g, kGun, 37, 3);
    item_field(g, kGun, 41, 9);
    item_field(g, kGun, 42, 9);
    state::party_poke_byte(g, walk::kInstanceBase + 5, kGun);
    state::party_poke_byte(g, kRounds, 6);
    state::party_poke_word(g, member(0, 0xCC + 2 * 21), 1);
    const std::uint16_t w = kWalker0;
    state::poke_ds_byte(g, w, 1);
    state::poke_ds_word(g, w + 8, 44);
    state::poke_ds_word(g, w + 10, 12);
    state::poke_ds_word(g, w + 12, 44);
    state::poke_ds_word(g, w + 14, 20);
    state::poke_ds_byte(g, w + 5, 0);
    state::poke_ds_byte(g, w + 6, 0);
    state::party_poke_byte(g, member(0, 0x29 + 3), skill);
}

TEST(ClassicCombat, PartyFireInOrdersModeOnlySetsTheTarget) {
    GroundGame g = world_with({});
    armed(g, 104, 2);  // skill 2: a fire timer of 3
    const std::uint16_t w = kWalker0;
    const state::FarPtr cell = walk::cell_at(g, 22, 10);
    state::poke_far(g, cell, 2, 5, 1);
    state::poke_ds_byte(g, 0x0094, 1);
    const std::uint32_t seed = g.rng_state;

    walk::WalkCall call = walk::top_level(g);
    EXPECT_EQ(walk::call_routine_wide(call, "party_fire", {0}), 1u);
    EXPECT_EQ(peek_ds(g, w + 5, 1), 5u);
    EXPECT_EQ(peek_ds(g, w + 6, 1), 3u);                // "walker_set_pose" ran
    EXPECT_EQ(state::party_peek_byte(g, kRounds), 6u);  // nothing spent
    EXPECT_EQ(g.rng_state, seed);                       // no roll
    EXPECT_TRUE(all_events(g, "skill_roll").empty());
    EXPECT_EQ(peek_ds(g, 0x6D18, 1), 0u);  // no completed shot

    // A target already set stays.
    state::poke_ds_byte(g, w + 5, 7);
    EXPECT_EQ(walk::call_routine_wide(call, "party_fire", {0}), 1u);
    EXPECT_EQ(peek_ds(g, w + 5, 1), 7u);
}

TEST(ClassicCombatWalk, PartyFire) {
    struct Case {
        const char* what;
        std::uint8_t kind, skill;
        std::function<void(GroundGame&)> setup;
        std::uint16_t result;
        std::uint8_t rounds_left;
        std::uint32_t uses;  // of the weapon skill and of Jack-of-all-Trades each
        std::uint8_t npc_level;
        std::uint8_t tile;  // of the aimed cell (22, 10) afterwards
    };
    const auto npc_on_target = [](GroundGame& g) {
        state::poke_far(g, walk::cell_at(g, 22, 10), 2, 1, 1);  // NPC 1, no hits left
        state::poke_ds_byte(g, 0x6D1D, 1);                      // the pending sounds wait
    };
    const auto wall = [](GroundGame& g) {
        state::poke_far(g, walk::cell_at(g, 22, 8), 0, 0, 1);
        state::poke_far(g, walk::cell_at(g, 22, 8), 1, 0, 1);
    };
    const std::vector<Case> cases = {
        {"a sure hit kills the NPC", 104, 20, npc_on_target, 1, 5, 1, 20, 10},
        {"a shot into open ground", 104, 20, {}, 1, 5, 2, 0, 10},
        {"the line check refuses a walled line", 104, 20,
         [&](GroundGame& g) {
             wall(g);
             state::poke_ds_byte(g, 0x6D11, 1);
         },
         0, 6, 0, 0, 10},
        {"no rounds loaded", 104, 20, [](GroundGame& g) { state::party_poke_byte(g, kRounds, 0); },
         0, 0, 0, 0, 10},
        {"a thrown object (kind 73 counts rounds) blasts the cell", 73, 20, {}, 1, 5, 2, 0, 35},
        {"a grenade: type 2 blasts it to 36", 0, 0,
         [](GroundGame& g) {
             state::poke_ds_byte(g, kWalker0 + 3, 2);
             state::party_poke_byte(g, member(0, 0xC9 + 1), 1);
             state::party_poke_byte(g, member(0, 0x29 + 16), 20);
         },
         1, 6, 0, 0, 36},
    };
    for (const Case& c : cases) {
        GroundGame g = world_with({kit::boot_npc(30, 30, 4, 0)});
        armed(g, c.kind, c.skill);
        state::poke_ds_byte(g, kNpc1 + 2, 0);
        state::poke_ds_word(g, kNpc1 + 32, 44);
        state::poke_ds_word(g, kNpc1 + 34, 20);
        if (c.setup) c.setup(g);
        const bool grenade = peek_ds(g, kWalker0 + 3, 1) != 0;
        walk::WalkCall call = walk::top_level(g);
        EXPECT_EQ(walk::call_routine_wide(call, "party_fire", {0}), c.result) << c.what;
        EXPECT_EQ(state::party_peek_byte(g, kRounds), c.rounds_left) << c.what;
        const unsigned skill = grenade ? 16 : 3;
        EXPECT_EQ(state::party_peek_byte(g, member(0, 0x79 + skill)), grenade ? 2 : c.uses)
            << c.what;
        EXPECT_EQ(state::party_peek_byte(g, member(0, 0x79 + 36)), grenade ? 2 : c.uses) << c.what;
        if (grenade) {
            EXPECT_EQ(state::party_peek_byte(g, member(0, 0xC9 + 1)), 0u) << c.what;
        }
        EXPECT_EQ(peek_ds(g, kNpc1 + 2, 1), c.npc_level) << c.what;
        EXPECT_EQ(state::peek_far(g, walk::cell_at(g, 22, 10), 1, 1), c.tile) << c.what;
        EXPECT_EQ(peek_ds(g, 0x6D18, 1), c.result) << c.what;  // a completed shot
        if (c.result == 0 && c.rounds_left != 0) {
            EXPECT_EQ(peek_ds(g, 0x6D11, 1), 2u) << c.what;  // the refusal is reported
        }
        if (c.npc_level == 20) {
            EXPECT_EQ(peek_ds(g, 0x6C2E, 1), 1u) << c.what;
            EXPECT_EQ(peek_ds(g, 0x6C3F, 1), 9u) << c.what;  // the shot's sound code 8, + 1
            EXPECT_EQ(state::party_peek_byte(g, 0x81), 1u) << c.what;
        }
    }
}

TEST(ClassicCombat, Npc321DyingTwiceRunsTheEnding) {
    kit::BootWorld world = kit::npc_world({kit::boot_npc(20, 3, 0), kit::boot_npc(20, 5, 0)});
    kit::keep_alive(world);
    kit::add_ending_picture(world);
    // The closing messages 189..191 of the won game.
    world.files.put("SKYF.MSG",
                    kit::message_file(std::vector<std::vector<std::uint16_t>>(192, {0})));
    GroundGame g = entered(world);
    for (const std::uint16_t npc : {kNpc1, static_cast<std::uint16_t>(kNpc1 + 46)})
        state::poke_ds_word(g, npc, 321);
    auto keys = std::make_unique<kit::ScreenKeysHost>();
    keys->script = {'a', 'b', 'c', 27};
    kit::ScreenKeysHost* host = keys.get();
    g.host = std::move(keys);
    g.mode = 3;
    walk::WalkCall call = walk::top_level(g);
    combat::npc_dies(call, 20, 3);  // the first time it is only pending
    EXPECT_EQ(peek_ds(g, 0x00B7, 1), 1u);
    EXPECT_FALSE(g.game_ended);
    EXPECT_EQ(host->script.size(), 4u);
    EXPECT_THROW(combat::npc_dies(call, 20, 5), walk::GameEnded);
    EXPECT_TRUE(g.game_ended);
    EXPECT_TRUE(host->script.empty());
}

TEST(ClassicCombat, DropAllClearsBothSlotsOfATwoCellItem) {
    struct Case {
        const char* what;
        std::uint16_t slot;
        std::uint8_t size;
        bool next_cleared;  // slot + 1 as well (there is none after 22)
    };
    for (const Case& c : std::vector<Case>{{"one cell", 4, 99, false},
                                           {"two cells", 4, 100, true},
                                           {"two cells in the last slot", 22, 200, false}}) {
        GroundGame g = world_with({});
        item_table(g);
        object_lists(g);
        item_field(g, 6, 38, c.size);
        state::party_poke_byte(g, walk::kInstanceBase + 5 * 9, 6);  // active object 9: type 6
        state::party_poke_word(g, member(1, 0xCC + 2 * c.slot), 9);
        if (c.slot < 22) state::party_poke_word(g, member(1, 0xCC + 2 * (c.slot + 1)), 0xFFFF);
        state::poke_ds_byte(g, 0x6D20, 1);
        walk::WalkCall call = walk::top_level(g);
        combat::drop_all(call, 1);
        EXPECT_EQ(state::party_peek_word(g, member(1, 0xCC + 2 * c.slot)), 0u) << c.what;
        if (c.slot < 22) {
            EXPECT_EQ(state::party_peek_word(g, member(1, 0xCC + 2 * (c.slot + 1))),
                      c.next_cleared ? 0u : 0xFFFFu)
                << c.what;
        }
        // Dropped on the party's cell (22, 6).
        EXPECT_NE(state::peek_far(g, walk::cell_at(g, 22, 6), 0, 1) >> 1, 0u) << c.what;
    }
}

// ---- the drawn shot: trail, beams and hit marker against screens painted apart --------------
//
// Each expected screen is the screen before the call with the pixels the independent model
// below puts on the shown page, poked one by one; nothing else on any page may change.

struct DrawnShot {
    GroundGame game;
    unsigned shown = 0;
    engine::fb::Framebuffer want;
};

// The booted world (view origin (34, 0)) with the shown page's view area in colour 7, so that
// dots of colour 0 show.
DrawnShot drawn_shot() {
    DrawnShot d{world_with({}), 0, {}};
    d.shown = menu::page_of_cell(d.game, render::shown_cell(d.game));
    for (int row = 54; row < 200; ++row)
        for (int x = 0; x < 320; ++x) kit::poke_pixel(d.game.screen, d.shown, row, x, 7);
    d.want = d.game.screen;
    return d;
}

// The flight's model: the point moves from (x0 · 8 + 8, y0 · 8 + 8) in sixteenths of a cell by
// the half difference (doubled when both are below 6 cells), a 2 x 2 dot of colour 0 after each
// step, until its cell is the target's (open ground stops nothing).
std::vector<std::pair<int, int>> model_trail(int x0, int y0, int tx, int ty, int vx, int vy) {
    int dx = (tx - x0) >> 1, dy = (ty - y0) >> 1;
    if (std::abs(dx) < 6 && std::abs(dy) < 6) dx *= 2, dy *= 2;
    int px = 8 * x0 + 8, py = 8 * y0 + 8;
    std::vector<std::pair<int, int>> dots;
    for (int step = 0; step < 26 && !((px >> 4) == (tx >> 1) && (py >> 4) == (ty >> 1)); ++step) {
        px += dx, py += dy;
        dots.emplace_back(px - 8 * vx + 54, py - 8 * vy);
    }
    return dots;
}

TEST(ClassicCombatPictures, TheTrailIsOneDotAStep) {
    struct Case {
        const char* what;
        std::int16_t x0, y0, tx, ty;
        std::size_t dots;
    };
    for (const Case& c :
         std::vector<Case>{{"across the view: a sixteenth a step", 44, 2, 44, 22, 16},
                           {"near and diagonal: an eighth a step", 44, 12, 40, 16, 7},
                           {"down the view", 36, 12, 46, 12, 8}}) {
        DrawnShot d = drawn_shot();
        const auto dots = model_trail(c.x0, c.y0, c.tx, c.ty, 34, 0);
        ASSERT_EQ(dots.size(), c.dots) << c.what;
        for (const auto& [row, x] : dots)
            for (int r = 0; r < 2; ++r)
                for (int k = 0; k < 2; ++k) kit::poke_pixel(d.want, d.shown, row + r, x + k, 0);
        std::int16_t tx = c.tx, ty = c.ty;
        EXPECT_EQ(combat::shot_path(d.game, c.x0, c.y0, tx, ty, -1, false), 0u) << c.what;
        EXPECT_EQ(kit::screen_difference(d.game.screen, d.want), "") << c.what;
        // Mode 0 tests the same path and draws nothing.
        DrawnShot quiet = drawn_shot();
        tx = c.tx, ty = c.ty;
        EXPECT_EQ(combat::shot_path(quiet.game, c.x0, c.y0, tx, ty, 0, false), 0u) << c.what;
        EXPECT_EQ(kit::screen_difference(quiet.game.screen, quiet.want), "") << c.what;
    }
}

TEST(ClassicCombatPictures, BeamsAndTheirShadows) {
    struct Case {
        const char* what;
        std::uint8_t kind;
        std::int16_t tx, ty;
        std::uint8_t colour, shadow;
    };
    for (const Case& c : std::vector<Case>{{"kind 171 across", 171, 44, 22, 8, 0},
                                           {"kind 172 on the diagonal", 172, 36, 20, 6, 6},
                                           {"kind 170 in the given colour", 170, 44, 4, 11, 0}}) {
        DrawnShot d = drawn_shot();
        // From (line0, col0) of the shooter to (line1, col1) of the impact: line = (x - 34) · 8
        // + 62, column = y · 8 + 8; the shadow one pixel down and right, the beam over it.
        const int line0 = (44 - 34) * 8 + 62, col0 = 12 * 8 + 8;
        const int line1 = (c.tx - 34) * 8 + 62, col1 = c.ty * 8 + 8;
        const int n = std::max(std::abs(line1 - line0), std::abs(col1 - col0));
        for (const int offset : {1, 0})
            for (int i = 0; i <= n; ++i)
                kit::poke_pixel(d.want, d.shown, line0 + offset + (line1 - line0) * i / n,
                                col0 + offset + (col1 - col0) * i / n,
                                offset == 1 ? c.shadow : c.colour);
        const auto [x, y] = combat::animate_shot(d.game, c.kind, 44, 12, c.tx, c.ty, 0, 11);
        EXPECT_EQ(x, c.tx) << c.what;
        EXPECT_EQ(y, c.ty) << c.what;
        EXPECT_EQ(kit::screen_difference(d.game.screen, d.want), "") << c.what;
    }
}

TEST(ClassicCombatPictures, TheHitMarkerOnlyInsideTheView) {
    struct Case {
        const char* what;
        std::uint16_t x, y;
        std::uint8_t sound;
        bool drawn;
        std::uint32_t ticks;
    };
    for (const Case& c : std::vector<Case>{{"inside, sound off", 40, 6, 0, true, 2},
                                           {"inside, sound on", 40, 6, 1, true, 1},
                                           {"the view's last half cells", 46, 22, 0, true, 2},
                                           {"above the view", 33, 6, 0, false, 0},
                                           {"below the view", 47, 6, 0, false, 0},
                                           {"right of the view", 40, 23, 0, false, 0}}) {
        DrawnShot d = drawn_shot();
        state::poke_ds_byte(d.game, 0x6B68, c.sound);
        // The fixture's item 48 of GROUND.LY is one pixel at (1, 1) of its origin, drawn at
        // ((x - 34) · 8 + 54, y · 8).
        if (c.drawn)
            kit::poke_pixel(d.want, d.shown, (c.x - 34) * 8 + 54 + 1, c.y * 8 + 1,
                            kit::layout_item_colour(48));
        const std::uint32_t before = d.game.clock->now();
        fire::show_effect(d.game, -1, c.x, c.y);
        EXPECT_EQ(kit::screen_difference(d.game.screen, d.want), "") << c.what;
        EXPECT_EQ(d.game.clock->now() - before, c.ticks) << c.what;
    }
}

TEST(ClassicCombatPictures, TheHitMarkerCarriesItsNumber) {
    kit::TextLogOn log_on;
    DrawnShot d = drawn_shot();
    fire::show_effect(d.game, 12, 40, 6);
    const engine::textlog::PageText text = engine::textlog::page_text(d.game.screen, d.shown);
    // The number's text row starts 4 rows below the marker's origin (102, 48), 5 pixels right.
    ASSERT_EQ(kit::text_of(text.drawn), "12");
    EXPECT_EQ(text.drawn.front().y, 102 + 4);
    EXPECT_EQ(text.drawn.front().x, 48 + 5);
    // No number: the marker alone.
    DrawnShot bare = drawn_shot();
    fire::show_effect(bare.game, -1, 40, 6);
    EXPECT_EQ(kit::text_of(engine::textlog::page_text(bare.game.screen, bare.shown).drawn), "");
}

}  // namespace

}  // namespace combat_classic_test
