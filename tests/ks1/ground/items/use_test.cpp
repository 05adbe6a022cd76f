/*
 * Runs the use command from queued key presses to its effects on members, instances and the map. A
 * test puts an object in a hand cell (21 primary, 22 second), prepares the state, queues the
 * answers to the coming questions, and calls use_item, which takes them in order: the user, the
 * hand if both are full, and a target where the object needs one. Message text, return value and
 * party block are then compared. Drugs, healing and oxygen share run_effect, while hands, lights
 * and charges have their own loops because they ask different questions.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ks1/ground/items/commands.h"
#include "ks1/ground/walk/objects.h"
#include "tests/ks1/ground/items/items_fixture.h"

namespace items_use_test {

namespace {

using namespace items_test;
namespace state = ks1::state;

constexpr std::uint8_t kEsc = 0x01;
constexpr std::uint8_t kF1 = 0x3B;

std::uint8_t member(const GroundGame& g, std::uint16_t m, std::uint16_t field) {
    return ci::member_byte(g, m, field);
}

TEST(UseCommand, TheHandsDecideWhetherAHandIsAskedFor) {
    struct Case {
        const char* what;
        std::uint8_t primary, second;  // 0xFF: empty
        std::initializer_list<std::uint8_t> keys;
        std::uint16_t result;
        std::string text;  // the message shown
        std::string last_question;
    };
    // Two full hands bring up the hand question even if only one object is usable; a single full
    // hand skips it. So a lone rope gives "Nothing to use." while a rope chosen from two gives
    // "You can't use that.". Object names carry raised lower-case letters: 'o', 6Fh, is expected
    // as EFh.
    const Case cases[] = {
        {"both empty", 0xFF, 0xFF, {kF1}, 0xFFFF, "Nothing to use.", "Who will use an item?"},
        {"one unusable", kRope, 0xFF, {kF1}, 0xFFFF, "Nothing to use.", "Who will use an item?"},
        {"unusable of two",
         kRope,
         kTorch,
         {kF1, kF1},
         0xFFFF,
         "You can't use that.",
         "Primary: R" + raised("ope") + "; Second: T" + raised("orch") + ". Use which?"},
        {"second hand alone", 0xFF, kTorch, {kF1}, 0, "Light turned on.", "Who will use an item?"},
        {"second of two",
         kRope,
         kTorch,
         {kF1, kF1 + 1},
         0,
         "Light turned on.",
         "Primary: R" + raised("ope") + "; Second: T" + raised("orch") + ". Use which?"},
        {"hand question backed out",
         kRope,
         kTorch,
         {kF1, kEsc},
         0xFFFF,
         "",
         "Primary: R" + raised("ope") + "; Second: T" + raised("orch") + ". Use which?"},
        {"member question backed out", kTorch, 0xFF, {kEsc}, 0xFFFF, "", "Who will use an item?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame g = booted();
        if (c.primary != 0xFF) give(g, 0, 21, c.primary);
        if (c.second != 0xFF) give(g, 0, 22, c.second);
        keys(g, c.keys);
        // The result is 0 once an object has been put to use and FFFFh when the command ends
        // without that, whether by refusal or by backing out.
        EXPECT_EQ(ci::use_item(g), c.result);
        EXPECT_EQ(message_text(g), c.text);
        EXPECT_EQ(question(g), c.last_question);
        // Both text pointers must be at their default on each way out, including the two cases
        // that leave by Esc.
        EXPECT_EQ(state::peek_far_ptr(g, ci::kMemberText), (state::FarPtr{}));
        EXPECT_EQ(state::peek_far_ptr(g, ci::kHandText), (state::FarPtr{}));
        // An empty queue proves that exactly the expected number of questions was asked: a skipped
        // question would leave its key behind.
        EXPECT_TRUE(host(g).events.empty());
    }
}

// Member 0 uses the object of id `id` (qty, charge) in the primary hand on member 1 (answered
// by F2 where a target is asked for); `setup` prepares the members first.
struct Effect {
    const char* what;
    std::uint8_t id;
    std::uint8_t qty;
    std::function<void(GroundGame&)> setup;
    std::string text;
    bool consumed;
    std::function<void(const GroundGame&)> check;
    bool refusal = false;  // the party block stays as it was, byte for byte
};

void run_effect(const Effect& c) {
    SCOPED_TRACE(c.what);
    GroundGame g = booted();
    // The object goes in before setup runs, so setup may change anything about it or the members.
    // The snapshot comes after setup, so a refusal is measured against the prepared state.
    const std::uint16_t n = give(g, 0, 21, c.id, c.qty);
    if (c.setup) c.setup(g);
    const engine::Bytes before = party(g);
    keys(g, {kF1, kF1 + 1});
    // The result is 0 for refusals too; only the message and the party block tell them apart from
    // a real effect.
    EXPECT_EQ(ci::use_item(g), 0u);
    EXPECT_EQ(message_text(g), c.text);
    // A consumed object must vanish in two places: the hand cell becomes 0 and the instance id
    // becomes FFh, which marks the instance as free for instance() to hand out again.
    EXPECT_EQ(word(g, 0, 21), c.consumed ? 0u : n);
    EXPECT_EQ(id_of(g, n), c.consumed ? 0xFF : c.id);
    if (c.check) c.check(g);
    if (c.refusal) {
        EXPECT_EQ(party(g), before);
    }
}

TEST(UseCommand, DrugsChangeTheTargetsCondition) {
    auto condition = [](std::uint8_t want) {
        return [want](const GroundGame& g) { EXPECT_EQ(member(g, 1, ci::kCondition), want); };
    };
    auto with_condition = [](std::uint8_t v) {
        return [v](GroundGame& g) { ci::set_member_byte(g, 1, ci::kCondition, v); };
    };
    // The fast drug sets bit 2 of the condition (01h to 05h) and the anti drug clears it, leaving
    // the other bits alone. The combat drug fills the upper four bits (04h to F4h). An anti drug
    // without effect is still used up, whereas the unknown kind 4 changes nothing and shows no
    // message.
    const Effect cases[] = {
        {"fast", kFastDrug, 0, with_condition(0x01), "Fast drug administered.", true,
         condition(0x05)},
        {"anti", kAntiDrug, 0, with_condition(0x05), "Fast drug effects eliminated.", true,
         condition(0x01)},
        {"anti without", kAntiDrug, 0, with_condition(0x01), "No effect.", true, condition(0x01)},
        {"combat", kCombatDrug, 0, with_condition(0x04), "Combat drug administered.", true,
         condition(0xF4)},
        {"kind 4", kOddDrug, 0, with_condition(0x04), "", false, condition(0x04), true},
    };
    for (const Effect& c : cases) run_effect(c);
}

TEST(UseCommand, HealingFollowsTheDamageTheKitAndTheSkill) {
    // The maximum comes first, then the current hits; both belong to member 1, the patient.
    auto hits = [](std::uint8_t max, std::uint8_t now) {
        return [max, now](GroundGame& g) {
            ci::set_member_byte(g, 1, ci::kMaxHits, max);
            ci::set_member_byte(g, 1, ci::kHits, now);
        };
    };
    auto after = [](std::uint8_t now, std::optional<std::uint8_t> qty) {
        return [now, qty](const GroundGame& g) {
            EXPECT_EQ(member(g, 1, ci::kHits), now);
            const auto n = static_cast<std::uint16_t>(ci::cell_word(g, 0, 21));
            // A consumed kit leaves 0 in the hand cell, so there is no instance whose quantity
            // could be read; such cases pass no quantity.
            if (qty) {
                EXPECT_EQ(state::party_peek_byte(g, ci::instance_place(n) + 1), *qty);
            }
        };
    };
    // The skill is set on member 0, who applies the kit, and not on the patient.
    auto skill = [](std::function<void(GroundGame&)> then, std::uint8_t v) {
        return [then, v](GroundGame& g) {
            then(g);
            ci::set_member_byte(g, 0, ci::kMedicalSkill, v);
        };
    };
    // A kit heals to the maximum whatever it holds; its cost is the damage less the user's skill,
    // at least 1 and at most what is left. Damage 10 with skill 2 costs 8, capped at 3, which
    // empties and consumes the kit; with skill 5 it costs 5, so 9 becomes 4. Damage 3 with skill 9
    // costs 1. Only hits equal to the maximum count as full: 30 hits with a maximum of 10 are
    // brought down to 10. Hits of 0 are beyond help.
    const Effect cases[] = {
        {"speed heal", kSpeedHeal, 0, hits(30, 12), "Speed Healed.", true, after(30, {})},
        {"speed heal at full", kSpeedHeal, 0, hits(30, 30), "No healing required.", false,
         after(30, {}), true},
        {"speed heal too late", kSpeedHeal, 0, hits(30, 0), "It is too late for that skyfarer.",
         false, after(0, {}), true},
        {"speed heal wraps", kSpeedHeal, 0, hits(10, 30), "Speed Healed.", true, after(10, {})},
        {"kit: cost 8 capped at 3", kMedkit, 3, skill(hits(30, 20), 2), "Healed.", true,
         after(30, {})},
        {"kit: skill above damage", kMedkit, 5, skill(hits(30, 27), 9), "Healed.", false,
         after(30, 4)},
        {"kit: hits above maximum", kMedkit, 5, hits(30, 40), "Healed.", false, after(30, 4)},
        {"kit: cost 5", kMedkit, 9, skill(hits(30, 20), 5), "Healed.", false, after(30, 4)},
        {"kit at full", kMedkit, 5, hits(30, 30), "No healing required.", false, after(30, 5),
         true},
        {"kit used up", kMedkit, 0, hits(30, 20), "Medkit all used up.", false, after(20, 0), true},
        {"kit too late", kMedkit, 5, hits(30, 0), "It is too late for that skyfarer.", false,
         after(0, 5), true},
    };
    for (const Effect& c : cases) run_effect(c);
}

TEST(UseCommand, OxygenTankFillsOnlyAnEmptyingSupply) {
    auto oxygen = [](std::uint8_t v) {
        return [v](GroundGame& g) { ci::set_member_byte(g, 1, ci::kOxygen, v); };
    };
    auto want = [](std::uint8_t v) {
        return [v](const GroundGame& g) { EXPECT_EQ(member(g, 1, ci::kOxygen), v); };
    };
    // A supply of 45 is full and leaves the party block untouched. From 12 the supply goes
    // straight to 45, and the whole tank is spent.
    const Effect cases[] = {
        {"full", kTank, 0, oxygen(45), "No oxygen required.", false, want(45), true},
        {"low", kTank, 0, oxygen(12), "Oxygen supply replentished.", true, want(45)},
    };
    for (const Effect& c : cases) run_effect(c);
}

TEST(UseCommand, ALightIsUsedByTheSelectedWalkerAndStaysInHand) {
    GroundGame g = booted();
    const std::uint16_t n = give(g, 0, 21, kTorch);
    // The count starts at 2 rather than 0, so the check after the loop shows that switching on and
    // off again leaves the lights already present as they were.
    state::party_poke_word(g, ks1::walk::kLights, 2);
    for (const char* text : {"Light turned on.", "Light turned off."}) {
        // One key is enough, since a light asks for no target. Both rounds share one game because
        // the second depends on the torch having been lit by the first.
        keys(g, {kF1});
        EXPECT_EQ(ci::use_item(g), 0u);
        EXPECT_EQ(message_text(g), text);
    }
    EXPECT_EQ(state::party_peek_word(g, ks1::walk::kLights), 2u);
    EXPECT_EQ(word(g, 0, 21), n);
}

TEST(UseCommand, ABreachingChargeOpensOnlyADoorInAColumnOfThree) {
    struct Case {
        const char* what;
        std::uint8_t letter;
        std::uint8_t tile;
        std::int8_t column_step;  // the door is at column 6 + step
        std::uint8_t door_bits;
        std::string text;
        bool spent;
        std::uint8_t tile_after;
    };
    const std::string away =
        "These charges are specially designed to breach closed and locked doors.";
    // A door needs both a level letter such as 'I' and tile 240; with 'T' or tile 235 the charge
    // is kept. At a door the charge is spent even when the door holds: column 7 opens, column 6
    // does not. The lock bit changes only the message.
    const Case cases[] = {
        {"no door", 'I', 235, 1, 0, away, false, 235},
        {"outside", 'T', 240, 1, 0, away, false, 240},
        {"column 7, locked", 'I', 240, 1, 0x08, "Breached.", true, 0x25},
        {"column 7, unlocked", 'I', 240, 1, 0x00,
         "Good job. You have just blasted open an unlocked door.", true, 0x25},
        {"column 6", 'I', 240, 0, 0x08, "That door refused to yield.", true, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame g = booted();
        state::poke_ds_byte(g, ci::kLevelLetter, c.letter);
        // The target cell is found through two lookups: facing 2 selects step record 1, and the
        // second byte of that 3-byte record is the column step. A step of 1 leads from column 6 to
        // 7, and a step of 0 stays on the party's own cell.
        state::poke_ds_word(g, 0x00E1, 2);      // facing 2
        state::poke_ds_byte(g, 0x00D8 + 2, 1);  // step record 1
        state::poke_ds_byte(g, 0x0095 + 3 + 1, static_cast<std::uint8_t>(c.column_step));
        state::poke_ds_byte(g, ci::kDoorIndex, 35);  // bit 3
        state::poke_ds_byte(g, ci::kDoorBits, c.door_bits);
        const auto door = ks1::walk::cell_at(g, kPartyRow, 6 + c.column_step);
        state::poke(g, door.segment, door.offset, 0x01, 1);
        state::poke(g, door.segment, door.offset + 1, c.tile, 1);
        // Taken just before the command so that the last check can show the view column ends where
        // it began.
        const std::uint32_t view = state::peek_ds(g, ci::kViewColumn, 2);
        const std::uint16_t n = give(g, 0, 21, kCharge);
        keys(g, {kF1});
        EXPECT_EQ(ci::use_item(g), 0u);
        EXPECT_EQ(message_text(g), c.text);
        EXPECT_EQ(id_of(g, n), c.spent ? 0xFF : kCharge);
        EXPECT_EQ(state::peek(g, door.segment, door.offset + 1, 1), c.tile_after);
        // An opened door changes two bytes: its tile becomes 25h and the byte before it is
        // cleared. A door that holds keeps its 1 there.
        EXPECT_EQ(state::peek(g, door.segment, door.offset, 1), c.tile_after == 0x25 ? 0u : 1u);
        EXPECT_EQ(state::peek_ds(g, ci::kViewColumn, 2), view);
    }
}

}  // namespace

}  // namespace items_use_test
