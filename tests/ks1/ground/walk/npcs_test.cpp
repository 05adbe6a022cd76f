#include "ks1/ground/walk/npcs.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ks1/ground/state/state_loop.h"
#include "ks1/ground/state/state_world.h"
#include "ks1/ground/walk/area.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/ground_boot.h"
#include "tests/ks1/ground/walk/walk_spy.h"

namespace {

using namespace ks1;
using state::peek_ds;
using walk_test::Spy;

// The ground generator as the test works it out: state x 22695477 + 1, bits 16 to 30, mod n.
struct Draws {
    std::uint32_t state;
    std::uint32_t next(std::uint32_t n) {
        state = state * 22695477u + 1u;
        return ((state >> 16) & 0x7FFF) % n;
    }
};

std::uint16_t npc_rec(unsigned k) {
    return static_cast<std::uint16_t>(walk::kMonsters + walk::kMonsterBytes * k);
}
std::uint16_t walker_rec(unsigned i) {
    return static_cast<std::uint16_t>(walk::kWalkers + walk::kWalkerBytes * i);
}
std::uint16_t at(std::uint16_t record, std::uint16_t field) {
    return static_cast<std::uint16_t>(record + field);
}
std::uint32_t field(const GroundGame& game, std::uint16_t record, std::uint16_t f,
                    unsigned width = 1) {
    return peek_ds(game, at(record, f), width);
}
void set(GroundGame& game, std::uint16_t record, std::uint16_t f, std::uint32_t v,
         unsigned width = 1) {
    state::poke(game, kDataSegment, at(record, f), v, width);
}
std::uint8_t npc_on_cell(const GroundGame& game, std::uint16_t r, std::uint16_t c) {
    const auto p = walk::cell_at(game, r, c);
    return static_cast<std::uint8_t>(
        state::peek(game, p.segment, static_cast<std::uint16_t>(p.offset + 2), 1) & 0x3F);
}

// Item definition `id` of a table in segment 9200h (reached through DS:6D6D): its type word and
// bytes (field, value).
void put_def(GroundGame& game, std::uint8_t id, std::uint16_t type,
             std::initializer_list<std::pair<std::uint16_t, std::uint8_t>> bytes) {
    constexpr std::uint16_t kDefs = 0x9200;
    if (!game.memory.segments.contains(kDefs)) state::alloc_segment(game, kDefs, 46 * 16);
    state::poke_far_ptr(game, walk::kItemDefs, state::FarPtr{0, kDefs});
    const auto def = static_cast<std::uint16_t>(46 * id);
    state::poke(game, kDefs, static_cast<std::uint16_t>(def + walk::kDefType), type, 2);
    for (const auto& [at, v] : bytes)
        state::poke(game, kDefs, static_cast<std::uint16_t>(def + at), v, 1);
}

// The booted world entered on level 0: the party at cell (22, 6), the view's top-left cell
// (17, 0), no pending event.
GroundGame entered(const kit::BootWorld& world) {
    GroundGame game = kit::boot_game(world);
    EXPECT_TRUE(state::init_world(game, 0, 0));
    state::poke_ds_byte(game, walk::kLevel, 0xFF);
    walk::WalkCall call = walk::top_level(game);
    EXPECT_TRUE(walk::enter_area(call, 0, 0, 0));
    state::poke_ds_byte(game, walk::kEvent, 0xFF);
    EXPECT_EQ(peek_ds(game, walk::kViewRow, 2), 34u);
    EXPECT_EQ(peek_ds(game, walk::kViewCol, 2), 0u);
    return game;
}

// The kit's NPC world with these NPCs, entered.
GroundGame npc_game(const std::vector<engine::world::ObjectRecord>& npcs) {
    return entered(kit::npc_world(npcs));
}

std::uint32_t tick(GroundGame& game, std::uint16_t redraw = 0) {
    const std::uint16_t args[] = {redraw};
    return walk::run_routine(game, "npc_tick", args);
}

TEST(NpcTick, OrdersModeChangesNothing) {
    GroundGame game = npc_game({kit::boot_npc(20, 3, 0)});
    state::poke_ds_byte(game, walk::kOrdersMode, 1);
    set(game, walker_rec(1), walk::kWalkerTarget, 1);
    game.rng_state = 99;
    const auto before = game.memory.ds;
    EXPECT_EQ(tick(game, 1), 0u);
    EXPECT_EQ(game.memory.ds, before);
    EXPECT_EQ(game.rng_state, 99u);
}

// Armed NPCs in view decide by attitude; every NPC stands (type 4 with steps left), so the
// attack decisions make all the draws.
TEST(NpcTick, ArmedNpcsInViewAttackByTheirDraws) {
    const auto setup = [] {
        GroundGame game = npc_game({
            kit::boot_npc(20, 3, 4, 50, 0, 1),   // 1: path A, hits 50
            kit::boot_npc(20, 4, 4, 0, 1, 1),    // 2: path B through the offences
            kit::boot_npc(20, 5, 4, 0, 2, 1),    // 3: path B, reactive after a collision
            kit::boot_npc(20, 6, 4, 0, 3, 1),    // 4: attitude 3, not reactive: nothing
            kit::boot_npc(20, 7, 4, 50, 0, 0),   // 5: unarmed
            kit::boot_npc(5, 3, 4, 50, 0, 1),    // 6: outside the view
            kit::boot_npc(21, 3, 4, 0, 1, 1),    // 7: path B, may call helpers
            kit::boot_npc(21, 11, 4, 9, 0, 1),   // 8: path A, hits 9: only a draw of 0
            kit::boot_npc(17, 0, 4, 250, 0, 1),  // 9: path A, hits -6: only a draw of 0
        });
        state::poke_ds_byte(game, walk::kOffences, 1);
        state::poke_ds_byte(game, walk::kCollision, 1);
        state::poke_ds_word(game, walk::kBrokenUp, 1);
        state::poke_ds_word(game, walk::kWalker, 4);
        set(game, npc_rec(2), walk::kNpcReactive, 1);
        set(game, npc_rec(6), walk::kNpcHelpers, 1, 2);
        return game;
    };
    for (const std::uint32_t seed : {1u, 7u, 12345u, 0xDEADBEEFu, 0x80000000u}) {
        GroundGame game = setup();
        Spy spy(game, {"monster_attack"});
        game.rng_state = seed;
        tick(game);

        Draws d{seed};
        std::vector<std::string> want;
        const auto attack = [&](unsigned k, unsigned a) {
            want.push_back(fmt::format("monster_attack {},{},{}", npc_rec(k), kDataSegment, a));
        };
        const auto path_b = [&](bool helpers) {
            return d.next(10) <= 2 || (helpers && d.next(10) < 5);
        };
        if (d.next(10) <= 5 || path_b(false)) attack(0, 0);
        if (path_b(false)) attack(1, 1);
        if (path_b(false)) attack(2, 2);
        if (path_b(true)) attack(6, 1);
        if (d.next(10) == 0 || path_b(false)) attack(7, 0);
        if (d.next(10) == 0 || path_b(false)) attack(8, 0);
        EXPECT_EQ(spy.log, want) << "seed " << seed;
        EXPECT_EQ(game.rng_state, d.state) << "seed " << seed;
    }
}

// NPC moves: a walker (type 0) steps two half cells east with no draw; a type-1 NPC steps and
// draws whether to keep turning; a blocked NPC picks a new turn; a standing NPC (type 4) with no
// steps left turns and draws new steps.
TEST(NpcTick, NpcsMoveAndTurnByTheirDraws) {
    const auto setup = [] {
        GroundGame base = npc_game({
            kit::boot_npc(20, 3, 0),  // 1: walks east
            kit::boot_npc(19, 8, 1),  // 2: class 1 on its own ground, walks east turning
            kit::boot_npc(18, 3, 1),  // 3: class 1 on open ground: blocked
            kit::boot_npc(18, 9, 4),  // 4: stands
        });
        const auto put_npc = [&base](unsigned k, std::uint8_t facing, std::uint8_t steps,
                                     std::int8_t turn, std::int8_t animation) {
            set(base, npc_rec(k), walk::kNpcFacing, facing);
            set(base, npc_rec(k), walk::kNpcStepsLeft, steps);
            set(base, npc_rec(k), walk::kNpcTurn, static_cast<std::uint8_t>(turn));
            set(base, npc_rec(k), walk::kNpcAnimation, static_cast<std::uint8_t>(animation));
        };
        put_npc(0, 2, 3, 0, 0);
        put_npc(1, 2, 4, 1, 0);
        put_npc(2, 2, 0, 0, 0);
        put_npc(3, 6, 0, -1, -1);
        for (const std::uint16_t c : {8, 9}) {
            const auto p = walk::cell_at(base, 19, c);
            state::poke(base, p.segment, static_cast<std::uint16_t>(p.offset + 1), 70, 1);
        }
        return base;
    };

    for (const std::uint32_t seed : {3u, 1000u, 0xCAFEF00Du, 0x7FFFFFFFu}) {
        GroundGame g = setup();
        g.rng_state = seed;
        EXPECT_EQ(tick(g), 1u);

        Draws d{seed};
        // NPC 2 moved: type & 3 is 1, so a draw above 2 keeps its turn.
        const std::int8_t turn2 = d.next(10) <= 2 ? 0 : 1;
        // NPC 3 is blocked with no turn: a new turn, steps and animation.
        std::int8_t turn3 = 0, anim3 = -1;
        std::uint32_t steps3 = 0;
        if (d.next(10) < 5) {
            steps3 = 5 + d.next(10);
        } else {
            turn3 = static_cast<std::int8_t>(d.next(30) / 10 - 1);
            steps3 = 2 + d.next(10);
            anim3 = 1;
        }
        // NPC 4: facing 6 turned by -1, 20 to 39 steps, turn 1 or -1.
        const std::uint32_t steps4 = d.next(20) + 20;
        const std::int8_t turn4 = d.next(10) <= 4 ? -1 : 1;
        EXPECT_EQ(g.rng_state, d.state) << "seed " << seed;

        EXPECT_EQ(field(g, npc_rec(0), walk::kNpcY, 2), 7u);
        EXPECT_EQ(field(g, npc_rec(0), walk::kNpcStepsLeft), 2u);
        EXPECT_EQ(field(g, npc_rec(0), walk::kNpcAnimation), 1u);
        EXPECT_EQ(npc_on_cell(g, 20, 3), 1);  // half way, the NPC still marks its cell

        EXPECT_EQ(field(g, npc_rec(1), walk::kNpcY, 2), 17u);
        EXPECT_EQ(static_cast<std::int8_t>(field(g, npc_rec(1), walk::kNpcTurn)), turn2);

        EXPECT_EQ(field(g, npc_rec(2), walk::kNpcY, 2), 6u);
        EXPECT_EQ(static_cast<std::int8_t>(field(g, npc_rec(2), walk::kNpcTurn)), turn3);
        EXPECT_EQ(field(g, npc_rec(2), walk::kNpcFacing), (2u + turn3) & 7);
        EXPECT_EQ(field(g, npc_rec(2), walk::kNpcStepsLeft), steps3);
        // The animation toggles after the turn unless the NPC now stands.
        EXPECT_EQ(static_cast<std::int8_t>(field(g, npc_rec(2), walk::kNpcAnimation)),
                  anim3 == -1 ? -1 : 0);

        EXPECT_EQ(field(g, npc_rec(3), walk::kNpcFacing), 5u);
        EXPECT_EQ(field(g, npc_rec(3), walk::kNpcStepsLeft), steps4);
        EXPECT_EQ(static_cast<std::int8_t>(field(g, npc_rec(3), walk::kNpcTurn)), turn4);

        // The next tick finishes the half steps without drawing for NPC 1.
        tick(g);
        EXPECT_EQ(field(g, npc_rec(0), walk::kNpcY, 2), 8u);
        EXPECT_EQ(field(g, npc_rec(0), walk::kNpcStepsLeft), 1u);
        EXPECT_EQ(field(g, npc_rec(0), walk::kNpcAnimation), 0u);
        EXPECT_EQ(npc_on_cell(g, 20, 3), 0);
        EXPECT_EQ(npc_on_cell(g, 20, 4), 1);
    }
}

// Walker 1 fires at NPC 1 through party_fire, answered here as a shot not made. The timer counts
// down as a byte; with an empty magazine and no spare the walker takes its second hand once, then
// drops the target.
TEST(NpcTick, WalkerWithAnEmptyMagazineSwitchesHandsThenDropsItsTarget) {
    GroundGame game = npc_game({kit::boot_npc(20, 3, 4)});
    put_def(game, 1, 2, {{37, 3}, {39, 0x20}, {40, 30}});
    put_def(game, 2, 1, {{37, 4}});
    // Walker 1's hands: instance 1 (the empty rifle, no magazine) and instance 2.
    state::party_poke_byte(game, walk::kInstanceBase + 5, 1);
    state::party_poke_byte(game, walk::kInstanceBase + 10, 2);
    state::party_poke_byte(game, walk::kMemberCells + 256 + 2 * 21, 1);
    state::party_poke_byte(game, walk::kMemberCells + 256 + 2 * 22, 2);
    state::party_poke_byte(game, 0x102 + 0x100 + 0x29 + 4, 7);  // skill 4: timer 1
    const std::uint16_t w = walker_rec(1);
    set(game, w, walk::kWalkerTarget, 1);
    set(game, w, walk::kWalkerTimer, 1);
    Spy spy(game, {"party_fire", "try_reload", "walker_set_pose"});
    spy.effects["party_fire"] = [](walk::WalkCall&, Spy::Args) { return 0u; };

    tick(game);
    EXPECT_EQ(spy.log, (std::vector<std::string>{"party_fire 1", "try_reload 1",
                                                 fmt::format("walker_set_pose {},12386", w)}));
    EXPECT_EQ(field(game, w, walk::kWalkerHand), 1u);
    EXPECT_EQ(field(game, w, walk::kWalkerTimer), 1u);  // from skill 4 of the second hand
    EXPECT_EQ(field(game, w, walk::kWalkerAimX, 2), 40u);
    EXPECT_EQ(field(game, w, walk::kWalkerAimY, 2), 6u);

    spy.log.clear();
    tick(game);
    EXPECT_EQ(spy.log, (std::vector<std::string>{"party_fire 1", "try_reload 1"}));
    EXPECT_EQ(field(game, w, walk::kWalkerTarget), 0u);

    // A target that has left the level: the timer runs through 255 without a shot.
    set(game, w, walk::kWalkerTarget, 1);
    set(game, w, walk::kWalkerTimer, 1);
    set(game, npc_rec(0), walk::kNpcLevel, 3);
    spy.log.clear();
    tick(game);
    EXPECT_EQ(field(game, w, walk::kWalkerTimer), 0u);
    tick(game);
    EXPECT_EQ(field(game, w, walk::kWalkerTimer), 255u);
    EXPECT_TRUE(spy.log.empty());
}

TEST(NpcTick, ShotsAnswerTheRetryAndTheBuiltInWeapon) {
    GroundGame game = npc_game({kit::boot_npc(20, 3, 4)});
    const std::uint16_t w2 = walker_rec(2), w3 = walker_rec(3);
    set(game, w2, walk::kWalkerTarget, 1);
    set(game, w2, walk::kWalkerTimer, 1);
    set(game, w3, walk::kWalkerTarget, 1);
    set(game, w3, walk::kWalkerTimer, 1);
    set(game, w3, walk::kWalkerBuiltin, 1);
    Spy spy(game, {"party_fire", "try_reload", "walker_set_pose"});
    // Walker 2's shot asks for a retry; walker 3's built-in weapon fails.
    spy.effects["party_fire"] = [](walk::WalkCall& call, Spy::Args a) {
        if (a[0] == 2) state::poke_ds_byte(call.game, walk::kNoAnimation, walk::kRetryShot);
        return 0u;
    };
    tick(game);
    EXPECT_EQ(spy.log, (std::vector<std::string>{"party_fire 2", "party_fire 3"}));
    EXPECT_EQ(field(game, w2, walk::kWalkerTimer), 1u);
    EXPECT_EQ(field(game, w2, walk::kWalkerTarget), 1u);
    EXPECT_EQ(field(game, w3, walk::kWalkerTarget), 0u);
    EXPECT_EQ(field(game, w3, walk::kWalkerBuiltin), 0u);
    EXPECT_EQ(peek_ds(game, walk::kNoAnimation, 1), 0u);

    // A shot that fires sets the timer: the built-in weapon uses skill 16.
    set(game, w3, walk::kWalkerTarget, 1);
    set(game, w3, walk::kWalkerBuiltin, 1);
    set(game, w3, walk::kWalkerTimer, 1);
    set(game, w2, walk::kWalkerTarget, 0);
    state::party_poke_byte(game, 0x102 + 0x300 + 0x29 + 16, 2);
    spy.effects["party_fire"] = [](walk::WalkCall&, Spy::Args) { return 1u; };
    spy.log.clear();
    tick(game);
    EXPECT_EQ(spy.log, (std::vector<std::string>{"party_fire 3",
                                                 fmt::format("walker_set_pose {},12386", w3)}));
    EXPECT_EQ(field(game, w3, walk::kWalkerTimer), 3u);
}

TEST(WalkerSetPose, TimerByTheSkillOfTheHeldWeapon) {
    GroundGame game = npc_game({});
    put_def(game, 5, 1, {{37, 12}});
    state::party_poke_byte(game, walk::kInstanceBase + 5, 5);
    state::party_poke_byte(game, walk::kMemberCells + 512 + 2 * 22, 1);  // member 2, cell 22
    const std::uint16_t w = walker_rec(2);
    set(game, w, walk::kWalkerHand, 1);
    set(game, w, walk::kWalkerTarget, 9);
    const std::pair<std::uint8_t, std::uint8_t> cases[] = {{0, 5}, {1, 4}, {2, 3}, {3, 3},
                                                           {4, 2}, {6, 2}, {7, 1}, {200, 1}};
    for (const auto& [skill, timer] : cases) {
        state::party_poke_byte(game, 0x102 + 0x200 + 0x29 + 12, skill);
        const std::uint16_t args[] = {w, kDataSegment};
        EXPECT_EQ(walk::run_routine(game, "walker_set_pose", args), 0u);
        EXPECT_EQ(field(game, w, walk::kWalkerTimer), timer) << int{skill};
    }
    // An empty hand drops the target and leaves the timer.
    set(game, w, walk::kWalkerHand, 0);
    const std::uint16_t args[] = {w, kDataSegment};
    walk::run_routine(game, "walker_set_pose", args);
    EXPECT_EQ(field(game, w, walk::kWalkerTarget), 0u);
    EXPECT_EQ(field(game, w, walk::kWalkerTimer), 1u);
}

TEST(TryReload, TakesAMagazineOnlyForAnEmptyMagazineWeaponWithASpare) {
    struct Case {
        const char* what;
        std::uint16_t type;
        std::uint8_t flags, qty, charge;
        bool reloads;
    };
    const Case cases[] = {
        {"empty with two spares", 2, 0x20, 2, 0, true},  {"no spare", 2, 0x20, 0, 0, false},
        {"still charged", 2, 0x20, 2, 5, false},         {"no magazines", 2, 0x00, 2, 0, false},
        {"not a magazine weapon", 3, 0x20, 2, 0, false},
    };
    for (const Case& c : cases) {
        for (const std::uint16_t selected : {0, 1}) {
            GroundGame game = npc_game({});
            put_def(game, 1, c.type, {{39, c.flags}, {40, 30}});
            state::party_poke_byte(game, walk::kInstanceBase + 5, 1);
            state::party_poke_byte(game, walk::kInstanceBase + 6, c.qty);
            state::party_poke_byte(game, walk::kInstanceBase + 7, c.charge);
            state::party_poke_byte(game, walk::kMemberCells + 2 * 21, 1);
            state::poke_ds_word(game, walk::kWalker, selected);
            Spy spy(game, {"walker_panel"});
            const std::uint16_t args[] = {0};
            EXPECT_EQ(walk::run_routine(game, "try_reload", args), c.reloads ? 1u : 0u) << c.what;
            EXPECT_EQ(state::party_peek_byte(game, walk::kInstanceBase + 6),
                      c.reloads ? c.qty - 1u : c.qty)
                << c.what;
            EXPECT_EQ(state::party_peek_byte(game, walk::kInstanceBase + 7),
                      c.reloads ? 30u : c.charge)
                << c.what;
            const bool panel = c.reloads && selected == 0;
            EXPECT_EQ(spy.log, panel ? std::vector<std::string>{"walker_panel 0,1"}
                                     : std::vector<std::string>{})
                << c.what;
        }
    }
    // An empty hand.
    GroundGame game = npc_game({});
    const std::uint16_t args[] = {3};
    EXPECT_EQ(walk::run_routine(game, "try_reload", args), 0u);
}

// Walker 1 of a broken-up party follows its route east, a half cell a tick, while the party
// (walker 0) keeps its own place, facing and phase.
TEST(NpcTick, WalkersFollowTheirRoutes) {
    GroundGame game = npc_game({});
    state::poke_ds_word(game, walk::kBrokenUp, 1);
    state::poke_ds_word(game, walk::kWalkPhase, 2);
    const std::uint16_t w = walker_rec(1);
    set(game, w, 0, 1);
    set(game, w, walk::kWalkerX, 40, 2);
    set(game, w, walk::kWalkerY, 4, 2);
    set(game, w, walk::kWalkerFacing, 2);
    set(game, w, walk::kWalkerDestX, 40, 2);
    set(game, w, walk::kWalkerDestY, 8, 2);
    set(game, w, walk::kWalkerRouteLen, 2);
    set(game, w, walk::kWalkerRoute, 2);
    set(game, w, walk::kWalkerRoute + 1, 2);
    set(game, w, walk::kWalkerRoute + 2, 7);  // beyond the route
    const auto party = [&] {
        return std::array{peek_ds(game, walk::kRow, 2), peek_ds(game, walk::kCol, 2),
                          peek_ds(game, walk::kFacing, 2), peek_ds(game, walk::kWalker, 2),
                          peek_ds(game, walk::kWalkPhase, 2)};
    };
    const auto before = party();
    std::vector<std::array<std::uint32_t, 3>> seen;
    for (int t = 0; t < 5; ++t) {
        const std::uint32_t moved = tick(game);
        seen.push_back(
            {field(game, w, walk::kWalkerY, 2), field(game, w, walk::kWalkerRouteLen), moved});
        EXPECT_EQ(party(), before) << "tick " << t;
    }
    EXPECT_EQ(seen, (std::vector<std::array<std::uint32_t, 3>>{
                        {5, 2, 1}, {6, 1, 1}, {7, 1, 1}, {8, 0, 1}, {8, 0, 0}}));
    EXPECT_EQ(field(game, w, walk::kWalkerX, 2), 40u);
    EXPECT_EQ(field(game, w, walk::kWalkerDestX, 2), 0u);
    EXPECT_EQ(field(game, w, walk::kWalkerDestY, 2), 0u);
    EXPECT_EQ(field(game, w, walk::kWalkerPhase, 2), 0u);
    EXPECT_EQ(peek_ds(game, walk::kNoAnimation, 1), 0u);
}

// The party combat takes over: while a fight is held the walkers do not fire and the NPCs do
// not attack; once its round state is set up nothing of the area moves either.
TEST(NpcTick, PartyCombatStateChoosesThePhases) {
    struct Case {
        const char* what;
        bool fight, round;
        bool shots, moves;
    };
    const Case cases[] = {
        {"no fight", false, false, true, true},
        {"fight before its round state", true, false, false, true},
        {"fight with its round state", true, true, false, false},
    };
    for (const Case& c : cases) {
        GroundGame game = npc_game({kit::boot_npc(20, 3, 0, 50, 0, 1)});
        set(game, npc_rec(0), walk::kNpcFacing, 2);
        set(game, walker_rec(1), walk::kWalkerTarget, 1);
        set(game, walker_rec(1), walk::kWalkerTimer, 1);
        if (c.fight) game.combat.emplace();
        if (c.round) game.combat->p1.encounter.emplace();
        Spy spy(game, {"party_fire", "monster_attack", "play_pending_sounds", "npc_can_step"});
        spy.effects["party_fire"] = [](walk::WalkCall&, Spy::Args) { return 1u; };
        game.rng_state = 5;  // the first draw of 10 is 1: NPC 1 attacks
        tick(game);
        std::vector<std::string> want;
        if (c.shots) want = {"party_fire 1", fmt::format("monster_attack {},12386,0", npc_rec(0))};
        want.emplace_back("play_pending_sounds");
        if (c.moves) want.emplace_back(fmt::format("npc_can_step 20,4,{},12386", npc_rec(0)));
        EXPECT_EQ(spy.log, want) << c.what;
        EXPECT_EQ(field(game, npc_rec(0), walk::kNpcY, 2), c.moves ? 7u : 6u) << c.what;
        EXPECT_EQ(peek_ds(game, walk::kNoAnimation, 1), 0u) << c.what;
        EXPECT_EQ(peek_ds(game, walk::kWalkersFiring, 1), 0u) << c.what;
    }
}

TEST(NpcTick, RedrawsOnlyForAChangeOrAPendingRebuild) {
    struct Case {
        const char* what;
        std::uint8_t npc_row;  // the NPC walks east from (row, 3)
        std::uint16_t marker;
        std::uint16_t redraw;
        std::uint32_t result;
        bool redrawn;
    };
    const Case cases[] = {
        {"nothing near the view, marker clear", 2, 0, 1, 0, false},
        {"nothing near the view, rebuild pending", 2, 0xFFFF, 1, 0, true},
        {"an NPC just above the view moves", 16, 0, 0, 1, false},
        {"an NPC in view moves, redraw asked", 20, 0, 1, 1, true},
    };
    for (const Case& c : cases) {
        GroundGame game = npc_game({kit::boot_npc(c.npc_row, 3, 0)});
        set(game, npc_rec(0), walk::kNpcFacing, 2);
        state::poke_ds_word(game, walk::kViewRebuild, c.marker);
        Spy spy(game, {"redraw"});
        spy.effects["redraw"] = [](walk::WalkCall&, Spy::Args) { return 0u; };
        EXPECT_EQ(tick(game, c.redraw), c.result) << c.what;
        EXPECT_EQ(spy.log.size(), c.redrawn ? 1u : 0u) << c.what;
        EXPECT_EQ(peek_ds(game, walk::kViewRebuild, 2), c.result != 0 ? 0xFFFFu : c.marker)
            << c.what;
    }
}

// The main loop's NPC job runs the tick: after 40 idle ticks the walking NPC has moved.
TEST(NpcTick, MainLoopRunsItAsTheNpcJob) {
    kit::BootWorld world = kit::npc_world({kit::boot_npc(20, 3, 0)});
    kit::keep_alive(world);
    GroundGame game = entered(world);
    set(game, npc_rec(0), walk::kNpcFacing, 2);
    set(game, npc_rec(0), walk::kNpcStepsLeft, 1);
    Spy spy(game, {"npc_tick"});
    spy.effects["npc_tick"] = [&spy](walk::WalkCall& call, Spy::Args a) {
        if (spy.log.size() == 2) {
            auto& host = static_cast<kit::FakeHost&>(*call.game.host);
            host.events.push_back(engine::input::Key{'a'});
            host.stop = true;
        }
        return spy.through("npc_tick", call, a);
    };
    state::run_main_loop(game, false);
    EXPECT_EQ(spy.log, (std::vector<std::string>{"npc_tick 1", "npc_tick 1"}));
    EXPECT_EQ(field(game, npc_rec(0), walk::kNpcY, 2), 8u);
    EXPECT_EQ(npc_on_cell(game, 20, 4), 1);
}

}  // namespace
