/*
 * Checks the police at the starport gate, on the way out and on the way back, and the search for
 * weapons. The tests boot an item world through Gate, or Return for the way back, queue any keys
 * needed, run a walk routine and read back memory, random state and the texts collected by a
 * spying host. The gate flag, the offence count and the list of held weapons link the routines:
 * the check sets the first two, the search fills the list, and the encounter on return uses all
 * three.
 */
#include "ks1/ground/walk/police.h"
#include "ks1/ground/render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/present/textlog.h"
#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/state/state_host.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ground/walk/move.h"
#include "ks1/ground/walk/npcs.h"
#include "ks1/ground/walk/services.h"
#include "tests/kit/ground_menus.h"
#include "tests/kit/screen.h"
#include "tests/ks1/ground/game_fixture.h"
#include "tests/ks1/ground/items/items_fixture.h"

namespace {

using engine::input::InputEvent;
using engine::input::Key;
using ks1::GroundGame;
namespace ci = ks1::commands_items;
namespace state = ks1::state;
namespace walk = ks1::walk;
using ground_test::Dice;

constexpr std::uint16_t kYes = 0x13B;  // F1: the first item
constexpr std::uint16_t kNo = 0x13C;   // F2: the second item
constexpr std::uint16_t kEsc = 0x1B;

// Object ids of the gate's item table.
enum Id : std::uint8_t {
    kPistol = 0,  // a weapon, illegal from law level 5
    kRifle = 1,   // a two-slot weapon, illegal from law level 3
    kBlade = 2,   // a weapon, illegal from law level 12
    kRope = 3,    // no weapon, "illegal" from level 0
    kRelease = 57,
};

// Ids index this table, so it needs 58 entries to reach the release at 57; those not named below
// stay a plain Thing. The rope's level 0 would make it illegal everywhere if the search looked at
// the level alone, so it proves that the type is tested as well.
std::vector<kit::ItemDef> gate_items() {
    std::vector<kit::ItemDef> defs(58, kit::ItemDef().name("Thing").type(8));
    defs[kPistol] = kit::ItemDef().name("Pistol").type(2).b38(10).b43(5);
    defs[kRifle] = kit::ItemDef().name("Rifle").type(2).b38(120).b43(3);
    defs[kBlade] = kit::ItemDef().name("Blade").type(2).b38(10).b43(12);
    defs[kRope] = kit::ItemDef().name("Rope").type(8).b43(0);
    defs[kRelease] = kit::ItemDef().name("Release").type(8);
    return defs;
}

// A seed whose first die is `face`.
std::uint32_t seed_for(std::uint16_t face) {
    // Tries seeds upward from 1; draw(6) gives 0 to 5, hence the + 1. Only faces 1 to 6 can be
    // found, and another value would loop without end.
    for (std::uint32_t seed = 1;; ++seed)
        if (Dice{seed}.draw(6) + 1 == face) return seed;
}

std::string without_blanks(std::string text) {
    // Applied both to the page text and to the expected text, so that spacing from the page layout
    // does not matter to the comparison.
    std::erase(text, ' ');
    return text;
}

// A host that notes the message-box text and the text on the shown page at every poll, so that
// a dialogue's texts can be read after it ran.
class TextSpy : public kit::FakeHost {
public:
    // Set by Gate after construction, and needed before the first poll, since note() dereferences
    // it.
    const GroundGame* game = nullptr;
    std::vector<std::string> messages;  // each distinct message once, in the order first seen
    std::string screen;                 // every text run of the shown page seen, blanks removed

    InputEvent poll_event(engine::Clock& clock) override {
        // Reads the screen before the event is handed out, while the text the dialogue is waiting
        // on is still shown; after the key it may be gone.
        note();
        return FakeHost::poll_event(clock);
    }
    void note() {
        const std::string m = items_test::message_text(*game);
        if (!m.empty() && std::ranges::find(messages, m) == messages.end()) messages.push_back(m);
        const unsigned page = ks1::menu::page_of_cell(*game, ks1::render::shown_cell(*game));
        screen +=
            without_blanks(kit::text_of(engine::textlog::page_text(game->screen, page).shown));
    }
};

// The item world at the gate of a law-`law` world: the gate not yet passed, the party at
// (22, 6) facing east, the three gate menus and the world record in the image.
struct Gate {
    // Declared first, so the guard exists before the game boots and outlives it when the Gate is
    // destroyed.
    kit::TextLogOn log_on;
    GroundGame game;
    TextSpy* host = nullptr;

    explicit Gate(std::uint8_t law, std::uint32_t seed = 1) {
        kit::BootWorld w = items_test::item_world();
        // Everything placed in w, the item file, menus and rectangles, has to be there before
        // booted() builds the game from it; later changes go through the pokes.
        w.files.put("SKYF.ITM", kit::item_file(gate_items()));
        const std::vector<std::string> yes_no = {"Yes", "No", "ESC"};
        kit::menu_record(w.ds, walk::kSearchMenu, yes_no, 0xC000);
        kit::menu_record(w.ds, walk::kClaimMenu, yes_no, 0xC040);
        kit::menu_record(w.ds, walk::kReleaseMenu, {{"Release", "Pay", "ESC"}}, 0xC080);
        kit::rect_table(w.ds, ks1::menu::kMenuRects, kit::menu_rects(6));
        game = items_test::booted(w);
        auto spy = std::make_unique<TextSpy>();
        host = spy.get();
        host->game = &game;
        game.host = std::move(spy);
        game.mode = ks1::render::kKindGround;
        state::poke_ds_byte(game, walk::kGateChecked, 0);
        // The law level is stored twice, here and in the world record whose far pointer is set
        // below. The arrest test sets them apart, so both have to be filled.
        state::poke_ds_byte(game, walk::kWorldLaw, law);
        state::poke_far_ptr(game, walk::kWorldRecord, {0xF000, ks1::kDataSegment});
        state::poke_ds_byte(game, 0xF000 + walk::kWorldRecordLaw, law);
        state::poke_ds_word(game, walk::kFacing, 2);
        game.rng_state = seed;
        state::alloc_segment(game, ks1::render::kHostTextSegment, 1);
    }
    void press(std::initializer_list<std::uint16_t> words) {
        for (const std::uint16_t k : words) {
            // Each key is followed by an idle event, so one press leaves two entries in the queue
            // and an unread key shows up as a size of 2.
            host->events.push_back(Key{k});
            host->events.push_back(engine::input::Idle{});
        }
    }
    std::vector<std::string> messages() {
        // Notes once more first, because the last message may appear after the final poll.
        host->note();
        return host->messages;
    }
    std::uint32_t ds(std::uint16_t at, unsigned width = 1) const {
        return state::peek_ds(game, at, width);
    }
    std::uint16_t held() const { return static_cast<std::uint16_t>(ds(walk::kHeldCount)); }
    std::pair<std::uint16_t, std::uint16_t> entry(std::uint16_t n) const {
        // An entry is 4 bytes, the object word and then the member word, so entry 2 starts 8 bytes
        // into the list.
        const auto at = static_cast<std::uint16_t>(walk::kHeldEntries + 4 * n);
        return {static_cast<std::uint16_t>(ds(at, 2)),
                static_cast<std::uint16_t>(ds(static_cast<std::uint16_t>(at + 2), 2))};
    }
    void hold(std::uint16_t n, std::uint16_t object, std::uint16_t member) {
        const auto at = static_cast<std::uint16_t>(walk::kHeldEntries + 4 * n);
        state::poke_ds_word(game, at, object);
        state::poke_ds_word(game, static_cast<std::uint16_t>(at + 2), member);
    }
    void set_skill(std::uint16_t m, std::uint16_t k, std::uint8_t v) {
        ci::set_member_byte(game, m, static_cast<std::uint16_t>(ci::kSkills + k), v);
    }
    std::uint32_t credits(std::uint16_t m) const {
        // A 32-bit amount kept as two words, low half first: 70,000 is stored as 4,464 and 1.
        return state::party_peek_word(game, ci::member_field(m, 0xFC)) |
               state::party_peek_word(game, ci::member_field(m, 0xFE)) << 16;
    }
    void set_credits(std::uint16_t m, std::uint32_t v) {
        state::party_poke_word(game, ci::member_field(m, 0xFC), v & 0xFFFF);
        state::party_poke_word(game, ci::member_field(m, 0xFE), v >> 16);
    }
    std::uint32_t party_credits() const {
        return state::party_peek_word(game, 0x88) | state::party_peek_word(game, 0x8A) << 16;
    }
    void set_party_credits(std::uint32_t v) {
        state::party_poke_word(game, 0x88, v & 0xFFFF);
        state::party_poke_word(game, 0x8A, v >> 16);
    }
    // Fills member m's pack with ropes.
    void fill_pack(std::uint16_t m) {
        for (std::uint16_t s = 0; s < 19; ++s) items_test::give(game, m, s, kRope);
    }
};

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

const std::string kAsk = quoted("Will you submit to a search for illegal weapons?");
const std::string kNothing = quoted("No illegal weapons found. Thank you for your time.");
const std::string kTaken =
    quoted("Illegal weapons confiscated. You may claim them upon return to the starport.");
const std::string kClaimAsk = "Do you wish to claim your weapons?";
const std::string kAllBack = quoted("All of your weapons have been returned.");
const std::string kSomeKept = quoted("Some weapons remain confiscated as your hands are full.");

// ---------------------------------------------------------------------------------------------

TEST(PoliceCheck, TheGateByLawLevelAndAnswer) {
    // A no costs an offence at law 7 and still lets the party through, but turns it back at law 8;
    // Esc turns it back even at law 7. Being turned back returns 0, leaves the gate flag clear and
    // adds no offence, so the question comes again.
    struct Case {
        const char* what;
        std::uint8_t law;
        std::vector<std::uint16_t> keys;
        std::uint16_t result;
        std::uint8_t gate;      // the gate flag afterwards
        std::uint8_t offences;  // afterwards, from 0
        bool turned;            // turned round, its cell kept
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"law 0 never asks", 0, {}, 1, 1, 0, false, {}},
        {"yes: searched", 7, {kYes}, 1, 1, 0, false, {kAsk, kNothing}},
        {"no on a law-7 world: an offence",
         7,
         {kNo},
         1,
         1,
         1,
         false,
         {kAsk, quoted("Then you are in violation. Police may detain you at any time.")}},
        {"no on a law-8 world: turned back",
         8,
         {kNo},
         0,
         0,
         0,
         true,
         {kAsk, quoted("Then you must remain in the Starport area.")}},
        {"Esc on a law-7 world: turned back",
         7,
         {kEsc},
         0,
         0,
         0,
         true,
         {kAsk, quoted("You remain in the Starport area.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Gate g(c.law);
        for (const std::uint16_t k : c.keys) g.press({k});
        // A key is left waiting in every case, even at law 0 where nothing is asked, to show that
        // the check drops it.
        state::poke_ds_byte(g.game, ks1::state::kKeyByte, 0x2E);
        const std::uint32_t cell = g.ds(0x00FA, 2);
        const std::uint32_t window = g.ds(walk::kViewHeight, 2);
        EXPECT_EQ(walk::police_check(g.game), c.result);
        EXPECT_EQ(g.ds(walk::kGateChecked), c.gate);
        EXPECT_EQ(g.ds(walk::kOffences), c.offences);
        EXPECT_EQ(g.ds(ks1::state::kKeyByte), 0u);
        EXPECT_EQ(g.messages(), c.messages);
        EXPECT_TRUE(g.host->events.empty());
        EXPECT_EQ(g.ds(walk::kFacing, 2), c.turned ? 6u : 2u);
        // The word holds the cell's row in the low byte and its column in the high one: half cells
        // (44, 12) are cell (22, 6), so 22 + 6 * 256 = 1558. A turn changes the facing from 2 to 6
        // but not the place.
        EXPECT_EQ(g.ds(0x00FA, 2), c.turned ? 22u + 6u * 256 : cell);
        EXPECT_EQ(g.ds(walk::kRow, 2), 44u);
        EXPECT_EQ(g.ds(walk::kCol, 2), 12u);
        // Whenever the official spoke, the ground screen and its message window are back.
        EXPECT_EQ(g.game.mode, ks1::render::kKindGround);
        EXPECT_EQ(g.ds(walk::kViewHeight, 2), c.law == 0 ? window : 112u);
    }
}

TEST(PoliceCheck, AskedOncePerTripAndAgainAfterATurnBack) {
    Gate g(8);
    g.press({kNo});
    EXPECT_EQ(walk::police_check(g.game), 0);
    // Turned back: the next try asks again, and yes lets the party go.
    g.press({kYes});
    EXPECT_EQ(walk::police_check(g.game), 1);
    EXPECT_TRUE(g.host->events.empty());
    // Once passed, it does not ask again on this trip; the waiting key is still dropped.
    state::poke_ds_byte(g.game, ks1::state::kKeyByte, 0x2E);
    g.press({kNo});
    EXPECT_EQ(walk::police_check(g.game), 1);
    // The key and its idle event are both still queued, so no menu took them.
    EXPECT_EQ(g.host->events.size(), 2u);
    EXPECT_EQ(g.ds(ks1::state::kKeyByte), 0u);
}

// ---------------------------------------------------------------------------------------------

TEST(WeaponSearch, WhatIsTakenAndWhatIsLeft) {
    struct Give {
        std::uint16_t m, s;
        std::uint8_t id;
    };
    struct Case {
        const char* what;
        std::uint8_t law;
        std::vector<Give> items;
        std::uint8_t held_before;
        std::uint16_t hide_skill;  // skill 59 of every member
        std::uint16_t face;        // the first die
        // Expected: the entries stored (by the index into `items`, and member), draws made.
        std::vector<std::size_t> taken;
        int draws;
    };
    // In these cases only slot 22 gets a hide check; slots 20 and 21 are emptied like the pack. At
    // law 7 with skill 0, a die of 5 hides the pistol and a 4 does not, while skill 10 passes even
    // on a 1. For the rifle at law 8 a 6 still fails, so that check is harder.
    const Case cases[] = {
        {"an illegal weapon in slot 3 goes without a check", 7, {{1, 3, kPistol}}, 0, 0, 6, {0}, 0},
        {"legal below its level",
         4,
         {{1, 3, kPistol}, {0, 0, kBlade}, {2, 2, kRope}},
         0,
         0,
         6,
         {},
         0},
        {"a two-slot weapon frees both slots", 3, {{0, 0, kRifle}}, 0, 0, 6, {0}, 0},
        {"slot 22: hidden after a passed check", 7, {{2, 22, kPistol}}, 0, 10, 1, {}, 1},
        {"slot 22: taken after a failed check (law 8, two-slot)",
         8,
         {{2, 22, kRifle}},
         0,
         0,
         6,
         {0},
         1},
        {"slot 22 check passes on the die alone", 7, {{2, 22, kPistol}}, 0, 0, 5, {}, 1},
        {"slot 22 check fails on a 4", 7, {{2, 22, kPistol}}, 0, 0, 4, {0}, 1},
        {"50 entries: nothing more is taken, nothing drawn",
         12,
         {{0, 3, kPistol}, {1, 22, kBlade}},
         50,
         0,
         1,
         {},
         0},
        {"49 entries: one more", 12, {{0, 3, kPistol}, {4, 5, kBlade}}, 49, 0, 1, {0}, 0},
        {"a count above 50 from the image takes nothing", 12, {{0, 3, kPistol}}, 200, 0, 1, {}, 0},
        {"members in order, slots in order",
         12,
         {{3, 21, kBlade}, {0, 20, kPistol}, {3, 2, kPistol}, {0, 1, kRifle}},
         0,
         0,
         6,
         {3, 1, 2, 0},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint32_t seed = seed_for(c.face);
        Gate g(c.law, seed);
        std::vector<std::uint16_t> objects;
        for (const Give& it : c.items)
            objects.push_back(items_test::give(g.game, it.m, it.s, it.id));
        for (std::uint16_t m = 0; m < 5; ++m)
            g.set_skill(m, 59, static_cast<std::uint8_t>(c.hide_skill));
        state::poke_ds_byte(g.game, walk::kHeldCount, c.held_before);
        walk::search_for_weapons(g.game);

        // New entries go behind those already held: with 49 before, the new one is entry 49 and
        // the count becomes 50, the limit. From 50 up nothing is stored, so the value 0 is not
        // used.
        const std::uint16_t first = c.held_before >= 50 ? 0 : c.held_before;
        EXPECT_EQ(g.held(), c.held_before + c.taken.size());
        // The expected order follows members, then slots, not the order of giving: for {3, 21},
        // {0, 20}, {3, 2}, {0, 1} the list must read items 3, 1, 2, 0.
        for (std::size_t k = 0; k < c.taken.size(); ++k) {
            const Give& it = c.items[c.taken[k]];
            EXPECT_EQ(g.entry(static_cast<std::uint16_t>(first + k)),
                      std::make_pair(objects[c.taken[k]], it.m));
        }
        for (std::size_t i = 0; i < c.items.size(); ++i) {
            const Give& it = c.items[i];
            const bool gone = std::ranges::find(c.taken, i) != c.taken.end();
            EXPECT_EQ(items_test::word(g.game, it.m, it.s), gone ? 0 : objects[i]) << i;
            // A rifle in the pack marks the cell after it with 0xFFFF. Both cells must be cleared
            // together, or the marker would stay behind without its weapon. Slots from 19 up are
            // left out of this check.
            if (it.id == kRifle && it.s < 19) {
                EXPECT_EQ(items_test::word(g.game, it.m, it.s + 1), gone ? 0 : 0xFFFF) << i;
            }
        }
        // Replays the expected number of draws from the same seed and compares the state, which
        // shows a draw too many or too few.
        Dice dice{seed};
        for (int d = 0; d < c.draws; ++d) dice.draw(6);
        EXPECT_EQ(g.game.rng_state, dice.state);
        EXPECT_EQ(items_test::message_text(g.game), c.taken.empty() ? kNothing : kTaken);
    }
}

TEST(WeaponSearch, OnlyWordsOf1To256NameObjects) {
    Gate g(12);
    // Object 65,535 would be read at party-block byte 2680 and object 300 past the block, where
    // reads give 0: both would name a pistol.
    state::party_poke_byte(g.game, 2680, kPistol);
    // Object id 0 is the pistol, so a read past the block would look like a real weapon, illegal
    // at law 12. The words have to be rejected by range before their id is trusted.
    ci::set_cell_word(g.game, 0, 4, 0xFFFF);
    ci::set_cell_word(g.game, 1, 22, 300);
    walk::search_for_weapons(g.game);
    EXPECT_EQ(g.held(), 0);
    EXPECT_EQ(items_test::word(g.game, 0, 4), 0xFFFF);
    EXPECT_EQ(items_test::word(g.game, 1, 22), 300);
    // Still the seed given by Gate's default, so slot 22 caused no hide check either.
    EXPECT_EQ(g.game.rng_state, 1u);
    EXPECT_EQ(items_test::message_text(g.game), kNothing);
}

// ---------------------------------------------------------------------------------------------

// The return: offences 2 and the gate flag set; credits by member, the party's own.
struct Return : Gate {
    // The lowest first die makes the guard check fail unless skills help, so the tests reach the
    // arrest without more setup. The Gate constructor runs first and clears the gate flag, which
    // is why it is set here afterwards.
    explicit Return(std::uint8_t law, std::uint32_t seed = seed_for(1)) : Gate(law, seed) {
        state::poke_ds_byte(game, walk::kGateChecked, 1);
        state::poke_ds_byte(game, walk::kOffences, 2);
    }
};

// The arrest needs two offences and a world record law of at least 8. The bail is the cap, or all
// the money when there is less. The three caps fit 4,000 * law - 22,000 in 16 bits: 10,000 at law
// 8, 38,000 at law 15, and -2,000 at law 5, which wraps to 63,536.
TEST(PoliceEncounter, TheArrestAndTheBail) {
    struct Case {
        const char* what;
        std::uint8_t law;        // DS:5E1A, which sets the cap
        std::uint8_t world_law;  // the world record's byte, which decides the arrest
        std::uint8_t offences;
        std::uint32_t party;               // the party's credits
        std::array<std::uint32_t, 5> own;  // members' credits
        std::uint8_t no_hits;              // a member with 0 hits (5: none)
        bool arrested;
        std::uint16_t bail;
        std::uint32_t party_after;
        std::array<std::uint32_t, 5> own_after;
    };
    // The party's own credits go first, then those of members 0 to 4. With 3,000 in the party and
    // 5,000 from member 0, member 1 has no hits and is passed over, and member 2 gives the missing
    // 2,000. In the wrapping case 1 + 0xFFFFFFFF would be 0 in 32 bits, yet the full 10,000 is
    // taken: 1 from the party and 9,999 from member 0.
    const Case cases[] = {
        {"law 8: cap 10,000, the party pays",
         8,
         8,
         2,
         20000,
         {1, 2, 3, 4, 5},
         5,
         true,
         10000,
         10000,
         {1, 2, 3, 4, 5}},
        {"law 15: cap 38,000", 15, 15, 2, 50000, {}, 5, true, 38000, 12000, {}},
        {"the cap reads DS:5E1A, the arrest the world record",
         15,
         8,
         3,
         50000,
         {},
         5,
         true,
         38000,
         12000,
         {}},
        {"a world record below 8 never arrests", 15, 7, 2, 50000, {}, 5, false, 0, 50000, {}},
        {"one offence is not enough", 8, 8, 1, 50000, {}, 5, false, 0, 50000, {}},
        {"little money: all of it",
         8,
         8,
         2,
         1000,
         {200, 0, 34, 0, 0},
         5,
         true,
         1234,
         0,
         {0, 0, 0, 0, 0}},
        {"the rest from members 0 to 4 in order, skipping one without hits",
         8,
         8,
         2,
         3000,
         {5000, 4000, 6000, 1, 1},
         1,
         true,
         10000,
         0,
         {0, 4000, 4000, 1, 1}},
        {"the money is summed without wrapping",
         8,
         8,
         2,
         1,
         {0xFFFFFFFF, 0, 0, 0, 0},
         5,
         true,
         10000,
         0,
         {0xFFFFFFFF - 9999, 0, 0, 0, 0}},
        {"law 5: the cap wraps", 5, 8, 2, 70000, {}, 5, true, 63536, 6464, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Return r(c.law);
        state::poke_ds_byte(r.game, 0xF000 + walk::kWorldRecordLaw, c.world_law);
        state::poke_ds_byte(r.game, walk::kOffences, c.offences);
        r.set_party_credits(c.party);
        for (std::uint16_t m = 0; m < 5; ++m) r.set_credits(m, c.own[m]);
        if (c.no_hits < 5) ci::set_member_byte(r.game, c.no_hits, ci::kHits, 0);
        const std::uint32_t start = r.game.clock->now();
        walk::police_encounter(r.game);

        EXPECT_EQ(r.party_credits(), c.party_after);
        for (std::uint16_t m = 0; m < 5; ++m) EXPECT_EQ(r.credits(m), c.own_after[m]) << m;
        EXPECT_EQ(r.ds(walk::kOffences), c.arrested ? 0u : c.offences);
        // Cleared whether or not there was an arrest, so the next trip out is asked at the gate
        // again.
        EXPECT_EQ(r.ds(walk::kGateChecked), 0u);
        const std::string told = without_blanks(
            "\"Due to crimes committed on this world, you have been arrested. Manditory bail is "
            "set at $" +
            std::to_string(c.bail) + ".\"");
        // The demand appears on the page and not among the box messages, so it is looked for in
        // the collected screen text; it must be absent when nobody is arrested.
        EXPECT_EQ(r.host->screen.find(told) != std::string::npos, c.arrested) << r.host->screen;
        if (c.arrested) {
            EXPECT_EQ(r.messages(),
                      std::vector<std::string>{quoted("Bail paid. Please try to be better in the "
                                                      "future.")});
            EXPECT_EQ(r.game.clock->now() - start, 90u);  // 50 ticks told, 40 paid
            EXPECT_EQ(r.game.mode, ks1::render::kKindGround);
        }
    }
}

TEST(PoliceEncounter, APassedCheckKeepsTheOffencesAndTheLeaderBoasts) {
    // Seed 1's first die, with skill 59 of 6: a total of at least 7.
    Return r(8);
    r.set_skill(3, 59, 6);
    // kLeader decides whose skills and name are used, so both are given to member 3.
    state::poke_ds_byte(r.game, walk::kLeader, 3);
    // A 20-byte name with no zero byte after it: only the name is read.
    for (std::uint16_t i = 0; i < 20; ++i)
        ci::set_member_byte(r.game, 3, i, static_cast<std::uint8_t>('a' + i));
    r.set_party_credits(50000);
    const std::uint32_t start = r.game.clock->now();
    walk::police_encounter(r.game);
    EXPECT_EQ(r.ds(walk::kOffences), 2u);
    EXPECT_EQ(r.party_credits(), 50000u);
    EXPECT_EQ(r.ds(walk::kGateChecked), 0u);
    EXPECT_EQ(r.game.clock->now() - start, 18u);
    EXPECT_EQ(r.messages(),
              std::vector<std::string>{"abcdefghijklmnopqrst says, \"I told you I could get us "
                                       "past that guard.\""});
    // The check drew one die and used skills 59, 61 and 64 of the leader.
    Dice dice{seed_for(1)};
    dice.draw(6);
    EXPECT_EQ(r.game.rng_state, dice.state);
    // Each byte at 0x79 + k, such as 0xB4 for k = 59, must be 1 in the leader's record after the
    // check.
    for (const std::uint16_t k : {59, 61, 64, 36})
        EXPECT_EQ(ci::member_byte(r.game, 3, static_cast<std::uint16_t>(0x79 + k)), 1) << k;
}

TEST(PoliceEncounter, AnImperialReleaseOrTheBail) {
    for (const bool use : {true, false}) {
        SCOPED_TRACE(use ? "release" : "Esc pays");
        Return r(8);
        r.set_party_credits(20000);
        // The release of a member without hits does not count; member 2's last one is used.
        items_test::give(r.game, 0, 1, kRelease);
        ci::set_member_byte(r.game, 0, ci::kHits, 0);
        // Member 0 is out for lack of hits, so member 2 comes first, and within a member the last
        // release wins: cell 9 is emptied, not cell 4 and not member 4's.
        const std::uint16_t first = items_test::give(r.game, 2, 4, kRelease);
        const std::uint16_t last = items_test::give(r.game, 2, 9, kRelease);
        const std::uint16_t other = items_test::give(r.game, 4, 0, kRelease);
        state::poke_ds_byte(r.game, walk::kHeldCount, 1);
        // Gives the pistol only to create the object; the cell is then emptied so that the weapon
        // is in the held list and no longer in the pack.
        r.hold(0, items_test::give(r.game, 1, 7, kPistol), 1);
        ci::set_cell_word(r.game, 1, 7, 0);
        // Any answer but Esc uses the release, "Pay" too; then the claim: keep them held.
        if (use)
            r.press({kNo, kNo});
        else
            r.press({kEsc});
        walk::police_encounter(r.game);

        EXPECT_EQ(r.ds(walk::kOffences), 0u);
        EXPECT_EQ(items_test::word(r.game, 2, 4), first);
        EXPECT_EQ(items_test::word(r.game, 2, 9), use ? 0 : last);
        EXPECT_EQ(items_test::id_of(r.game, last), use ? 0xFF : kRelease);
        EXPECT_EQ(items_test::word(r.game, 4, 0), other);
        EXPECT_EQ(r.party_credits(), use ? 20000u : 10000u);
        const std::string told = without_blanks(
            "\"Due to crimes committed on this world, you have been arrested. You may use an "
            "imperial release, or pay your bail. Bail is set at $10000.\"");
        EXPECT_NE(r.host->screen.find(told), std::string::npos) << r.host->screen;
        // Paying the bail forfeits the held weapons; after the release they can be claimed.
        std::vector<std::string> said;
        if (!use)
            said.push_back(quoted("Bail paid. Your illegal weapons will not be returned to you."));
        else
            said = {kClaimAsk, quoted("We will continue to hold them for you.")};
        EXPECT_EQ(r.messages(), said);
        EXPECT_EQ(r.held(), use ? 1 : 0);
        EXPECT_TRUE(r.host->events.empty());
    }
}

TEST(PoliceEncounter, TheClaim) {
    struct Case {
        const char* what;
        std::uint16_t key;
        bool full;             // member 1's pack is full
        bool no_hits;          // member 1 has no hits
        std::uint16_t member;  // of the second entry
        std::string said;
        std::uint16_t held_after;
        bool second_back;
    };
    // The count stays at 3 unless every entry is dealt with, though returned entries are zeroed in
    // place. So in the mixed cases member 0's pistol comes back while entry 2 waits.
    const Case cases[] = {
        {"all returned", kYes, false, false, 1, kAllBack, 0, true},
        {"a full pack keeps its entry", kYes, true, false, 1, kSomeKept, 3, false},
        {"a member without hits keeps its entry held", kYes, false, true, 1, kSomeKept, 3, false},
        {"a member word above 4 is left alone", kYes, false, false, 7, kSomeKept, 3, false},
        {"no: held on", kNo, false, false, 1, quoted("We will continue to hold them for you."), 3,
         false},
        {"Esc: held on", kEsc, false, false, 1, quoted("We will continue to hold them for you."), 3,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Return r(8);
        // Without offences there is no arrest, so the only question, and the only key needed, is
        // the claim.
        state::poke_ds_byte(r.game, walk::kOffences, 0);
        if (c.full) r.fill_pack(1);
        if (c.no_hits) ci::set_member_byte(r.game, 1, ci::kHits, 0);
        const std::uint16_t pistol = items_test::instance(r.game, kPistol);
        const std::uint16_t rifle = items_test::instance(r.game, kRifle);
        // Entry 0 was given back before; 1 is member 0's pistol, 2 the rifle.
        state::poke_ds_byte(r.game, walk::kHeldCount, 3);
        r.hold(0, 0, 0);
        // An entry with object 0 counts as already returned, and must not keep the list from being
        // finished.
        r.hold(1, pistol, 0);
        r.hold(2, rifle, c.member);
        r.press({c.key});
        walk::police_encounter(r.game);

        const bool yes = c.key == kYes;
        EXPECT_EQ(r.messages(), (std::vector<std::string>{kClaimAsk, c.said}));
        EXPECT_EQ(r.held(), c.held_after);
        EXPECT_EQ(r.entry(1).first, yes ? 0 : pistol);
        EXPECT_EQ(r.entry(2).first, c.second_back ? 0 : rifle);
        EXPECT_EQ(items_test::word(r.game, 0, 0), yes ? pistol : 0);
        // Left out for the full pack, whose first cell holds a rope, and for member 7, who is not
        // one of the five.
        if (!c.full && c.member == 1) {
            EXPECT_EQ(items_test::cells(r.game, 1)[0], c.second_back ? rifle : 0);
        }
        EXPECT_EQ(r.ds(walk::kGateChecked), 0u);
        EXPECT_TRUE(r.host->events.empty());
    }
}

TEST(PoliceEncounter, AClaimLeftIncompleteIsTakenUpLater) {
    Return r(8);
    state::poke_ds_byte(r.game, walk::kOffences, 0);
    r.fill_pack(1);
    const std::uint16_t pistol = items_test::instance(r.game, kPistol);
    const std::uint16_t blade = items_test::instance(r.game, kBlade);
    state::poke_ds_byte(r.game, walk::kHeldCount, 2);
    r.hold(0, pistol, 0);
    r.hold(1, blade, 1);
    r.press({kYes});
    walk::police_encounter(r.game);
    EXPECT_EQ(r.held(), 2);
    // The zero is what records that the pistol went back, as the count is still 2; without it the
    // second claim would hand it out again.
    EXPECT_EQ(r.entry(0).first, 0);
    // The next return, with room made: the pistol is not handed out twice.
    ci::set_cell_word(r.game, 1, 5, 0);
    // Set again because the encounter clears the gate flag, and without it the routine makes no
    // claim, as the last lines show.
    state::poke_ds_byte(r.game, walk::kGateChecked, 1);
    r.press({kYes});
    walk::police_encounter(r.game);
    EXPECT_EQ(r.held(), 0);
    EXPECT_EQ(items_test::word(r.game, 1, 5), blade);
    EXPECT_EQ(std::ranges::count(items_test::cells(r.game, 0), pistol), 1);
    // Messages are noted only on first sight, so the repeated question adds nothing and the newest
    // text is last.
    EXPECT_EQ(r.messages().back(), kAllBack);
    // Without the gate flag there is no claim at all.
    state::poke_ds_byte(r.game, walk::kHeldCount, 1);
    r.hold(0, pistol, 0);
    walk::police_encounter(r.game);
    EXPECT_EQ(r.held(), 1);
}

}  // namespace
