/*
 * Checks the decision that offer_ground_commands builds: which commands are listed, which are
 * disabled and which input each one sends. A test writes menu and break-up flags into a
 * data-segment image, builds a game from it with the prompt kit, and may set mode and combat on
 * that game before asking for the offer. Ids are compared as ordered vectors, so a changed order
 * fails just as a missing option does.
 */
#include "ks1/ground/prompts/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/prompt_game.h"

namespace {

namespace commands = ks1::commands;
using engine::input::Key;

std::vector<std::string> ids(const engine::play::Decision& d) {
    std::vector<std::string> out;
    for (const auto& o : d.options) out.push_back(o.id);
    return out;
}

// Keeps the order of the offer, so the expected lists below must name disabled ids in the order
// they are offered.
std::vector<std::string> disabled(const engine::play::Decision& d) {
    std::vector<std::string> out;
    for (const auto& o : d.options)
        if (!o.enabled) out.push_back(o.id);
    return out;
}

const std::vector<std::string> kBase = {
    "cmd:back",      "cmd:game",    "cmd:talk",   "cmd:party",
    "cmd:inventory", "cmd:vehicle", "cmd:orders", "cmd:reload",
};
const std::vector<std::string> kChars = {"cmd:char/0", "cmd:char/1", "cmd:char/2", "cmd:char/3",
                                         "cmd:char/4"};

// Appends the parts in argument order without sorting or dropping duplicates, because the result
// stands for the exact option order.
std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(GroundCommands, OptionsFollowModeFightAndMenus) {
    const std::vector<std::string> fight = {
        "cmd:fire",     "cmd:target",   "cmd:attack",   "cmd:next_target", "cmd:fire_mode",
        "cmd:select/0", "cmd:select/1", "cmd:select/2", "cmd:select/3",    "cmd:select/4"};
    struct Case {
        const char* name;
        std::uint8_t mode;
        std::uint16_t broken_up;
        std::uint8_t menus;
        bool combat;
        std::vector<std::string> ids;
        std::vector<std::string> disabled;
    };
    // Mode 8 drops cmd:light. The menu flag and the combat state disable commands but leave them
    // listed, while a broken-up word of 1 appends the whole fight group and disables cmd:talk.
    const Case cases[] = {
        {"explore", 0, 0, 0, false, join({kBase, {"cmd:light"}, kChars}), {}},
        {"combat mode", 8, 0, 0, false, join({kBase, kChars}), {}},
        {"menus shut",
         0,
         0,
         1,
         false,
         join({kBase, {"cmd:light"}, kChars}),
         {"cmd:party", "cmd:inventory", "cmd:vehicle"}},
        {"combat state", 0, 0, 0, true, join({kBase, {"cmd:light"}, kChars}), {"cmd:orders"}},
        // Slot 1 is up; the others are empty and stay disabled.
        {"broken up",
         0,
         1,
         0,
         false,
         join({kBase, {"cmd:light"}, kChars, fight}),
         {"cmd:talk", "cmd:select/0", "cmd:select/2", "cmd:select/3", "cmd:select/4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kit::DsImage ds;
        ds.byte(commands::kMenuBusy, c.menus).word(commands::kBrokenUp, c.broken_up);
        kit::PartyBlockBuilder party;
        // Member 1 is up in each case, which is why cmd:select/1 is absent from the disabled ids
        // of the broken-up case.
        kit::member_up(party, 1, "B");
        ks1::GroundGame game = kit::prompt_game(ds, party);
        game.mode = c.mode;
        if (c.combat) game.combat.emplace();
        const engine::play::Decision d = commands::offer_ground_commands(game);
        EXPECT_EQ(d.kind, engine::play::kGround);
        EXPECT_EQ(engine::play::site_word(d.context), "t.6923");
        EXPECT_FALSE(d.context.who);
        EXPECT_EQ(ids(d), c.ids);
        EXPECT_EQ(disabled(d), c.disabled);
        for (const auto& o : d.options) {
            EXPECT_EQ(o.input.size(), 1u) << o.id;
            EXPECT_FALSE(o.action) << o.id;
        }
    }
}

TEST(GroundCommands, KeysLabelsAndDirections) {
    kit::DsImage ds;
    // The fight commands are listed only with this word set; without it the lookups of cmd:attack
    // and cmd:select/0 below would fail.
    ds.word(commands::kBrokenUp, 1);
    ks1::GroundGame game = kit::prompt_game(ds);
    const engine::play::Decision d = commands::offer_ground_commands(game);
    // Returns a copy. An unknown id records a failure and yields an empty option, so the test goes
    // on to its other checks.
    auto option = [&](std::string_view id) {
        for (const auto& o : d.options)
            if (o.id == id) return o;
        ADD_FAILURE() << id;
        return engine::play::DecisionOption{};
    };
    // These codes are 0x100 plus the PC scancode: 0x11C is Enter, 0x13F is F5 and 0x102 is the 1
    // key. Ids count from 0 while keys and labels count from 1.
    EXPECT_EQ(option("cmd:attack").input, engine::play::Events{Key{0x11C}});
    EXPECT_EQ(option("cmd:char/4").input, engine::play::Events{Key{0x13F}});
    EXPECT_EQ(option("cmd:char/4").label, "Skyfarer 5");
    EXPECT_EQ(option("cmd:select/0").input, engine::play::Events{Key{0x102}});
    EXPECT_EQ(option("cmd:select/0").label, "Select Skyfarer 1");
    EXPECT_EQ(option("cmd:back").input, engine::play::Events{Key{0x101}});

    ASSERT_TRUE(d.time);
    EXPECT_EQ(d.time->max_ticks, 0xFFFFu);
    // The codes follow the numeric keypad, so the diagonals are its corner keys: northeast is
    // 0x149, Page Up.
    const std::map<std::string, std::uint16_t> directions = {
        {"east", 0x14D},  {"north", 0x148},     {"northeast", 0x149}, {"northwest", 0x147},
        {"south", 0x150}, {"southeast", 0x151}, {"southwest", 0x14F}, {"west", 0x14B}};
    EXPECT_EQ(d.time->directions, directions);
}

}  // namespace
