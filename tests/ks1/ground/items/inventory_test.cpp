#include "ks1/ground/items/inventory.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ks1/chargen/skills.h"
#include "ks1/display/pages.h"
#include "ks1/display/pointer.h"
#include "ks1/ground/walk/leader.h"
#include "ks1/ui/scene.h"
#include "tests/ks1/ground/items/items_fixture.h"

namespace items_inventory_test {

namespace {

using namespace items_test;
namespace inv = ks1::inventory;
namespace state = ks1::state;

constexpr std::uint8_t kEsc = 0x01, kEnter = 0x1C, kUp = 0x48, kDown = 0x50, kP = 0x19;
constexpr std::uint8_t kPgUp = 0x49, kPgDn = 0x51, kF1 = 0x3B, kF7 = 0x41, kF8 = 0x42;

constexpr std::uint8_t kM = 0x32;

// The screen's buttons: first the command button on the prompt line (rows 80 .. 86, columns
// 98 .. 163), whose key the screen sets from the two variants' keys (M with a pick, P without),
// then pack cell s's at rows 10s .. 10s + 9, columns 200 .. 219.
void put_buttons(GroundGame& g) {
    auto put = [&g](std::uint16_t i, std::uint16_t row, std::uint16_t col, std::uint16_t height,
                    std::uint16_t width, std::uint8_t key) {
        const auto at = static_cast<std::uint16_t>(inv::kButtons + 9 * i);
        state::poke_ds_word(g, at, row);
        state::poke_ds_word(g, at + 2, col);
        state::poke_ds_word(g, at + 4, height);
        state::poke_ds_word(g, at + 6, width);
        state::poke_ds_byte(g, at + 8, key);
    };
    put(0, 80, 98, 7, 66, 0);
    for (std::uint16_t s = 0; s < 19; ++s) put(s + 1, 10 * s, 200, 10, 20, 0x96 + s);
    put(20, 0, 0, 0, 0, 0);
    state::poke_ds_byte(g, inv::kCommandKeys, kM);
    state::poke_ds_byte(g, inv::kCommandKeys + 1, kP);
}

// The booted world with the screen's buttons, the ground trace recording the screen's calls.
GroundGame screen_game(const kit::BootWorld& w = item_world()) {
    GroundGame g = booted(w);
    put_buttons(g);
    g.trace.on = true;
    g.trace.lean = true;
    g.trace.trace_enter("inventory", {}, g.memory);
    return g;
}

void click(GroundGame& g, std::int16_t row, std::int16_t col) {
    host(g).events.push_back(engine::input::MouseEvent{2, 1, col, row});
    host(g).events.push_back(engine::input::Idle{});
}
void click_cell(GroundGame& g, std::uint16_t s) {
    click(g, static_cast<std::int16_t>(10 * s + 4), 205);
}

// The item-screen calls made so far, as "name a b c".
std::vector<std::string> screen_calls(const GroundGame& g) {
    static const std::vector<std::string> names = {"draw_screen",      "draw_cell",   "erase_cell",
                                                   "outline_cell",     "show_prompt", "detail_view",
                                                   "draw_member_gauge"};
    std::vector<std::string> out;
    for (const auto& c : g.trace.open.front().calls) {
        if (std::find(names.begin(), names.end(), c.name) == names.end()) continue;
        std::string line = c.name;
        for (std::uint16_t a : c.args) line += " " + std::to_string(a);
        out.push_back(line);
    }
    return out;
}

bool called(const GroundGame& g, const std::string& line) {
    const auto calls = screen_calls(g);
    return std::find(calls.begin(), calls.end(), line) != calls.end();
}

TEST(InventoryScreen, AMemberWithoutHitsOpensNothing) {
    GroundGame g = booted();
    ci::set_member_byte(g, 2, ci::kHits, 0);
    const engine::Bytes party_before = party(g);
    const auto ds_before = g.memory.ds;
    keys(g, {kEsc});
    inv::run_screen(g, 2);
    EXPECT_EQ(party(g), party_before);
    EXPECT_EQ(g.memory.ds, ds_before);
    EXPECT_EQ(host(g).events.size(), 2u);  // the key was never read
}

TEST(InventoryScreen, OpensOnTheSkillPageAndRaisesBothDecisionsEachPass) {
    GroundGame g = screen_game();
    host(g).decisions = true;
    keys(g, {kDown, kEsc});
    inv::run_screen(g, 0);
    std::vector<std::string> routines;
    for (const auto& d : host(g).presented) routines.push_back(d.context.routine);
    EXPECT_EQ(routines, (std::vector<std::string>{"A8F7", "D2C3", "A8F7", "D2C3"}));
    EXPECT_EQ(screen_calls(g).front(), "draw_screen 0 1");
    EXPECT_EQ(state::peek_ds(g, 0x717C, 2), 54u);  // the map window is back
    EXPECT_EQ(state::peek_ds(g, 0x7170, 2), 112u);
    EXPECT_EQ(state::peek_ds(g, 0x7012, 2), 1u);
}

TEST(InventoryScreen, TheSelectorWrapsAndSurvivesTheScreen) {
    struct Case {
        std::uint16_t from;
        std::initializer_list<std::uint8_t> keys;
        std::uint16_t want;
    };
    const Case cases[] = {{0, {kUp}, 7}, {7, {kDown}, 0}, {0, {4, kDown}, 3}, {5, {9}, 7}};
    for (const Case& c : cases) {
        GroundGame g = screen_game();
        state::poke_ds_word(g, inv::kSelector, c.from);
        keys(g, c.keys);
        keys(g, {kEsc});
        inv::run_screen(g, 0);
        EXPECT_EQ(state::peek_ds(g, inv::kSelector, 2), c.want) << c.from;
    }
}

TEST(InventoryScreen, ClickingTheLowerCellPicksTheObjectAndLeavingDropsIt) {
    GroundGame g = screen_game();
    const std::uint16_t rifle = give(g, 0, 4, kRifle);
    click(g, 500, 500);  // no button: ignored
    click_cell(g, 5);
    keys(g, {kEsc});
    inv::run_screen(g, 0);
    EXPECT_TRUE(called(g, "outline_cell 0 4 10"));
    EXPECT_TRUE(called(g, "show_prompt 0"));
    EXPECT_EQ(word(g, 0, 4), 0u);
    EXPECT_EQ(word(g, 0, 5), 0u);
    const auto cell = ks1::walk::cell_at(g, kPartyRow, kPartyCol);
    EXPECT_EQ(state::peek(g, cell.segment, cell.offset, 1) >> 1, 1u);
    EXPECT_EQ(state::peek(g, ks1::kPartySegment, 0x602 + 9, 2), rifle);
    EXPECT_EQ(state::peek_ds(g, inv::kPicked, 2), 0u);

    // In the starport area the object stays with the refusal.
    GroundGame h = screen_game();
    give(h, 0, 4, kRifle);
    state::poke_ds_byte(h, 0x6D20, 0);
    click_cell(h, 4);
    keys(h, {kEsc});
    inv::run_screen(h, 0);
    EXPECT_EQ(message_text(h), "Littering in the Starport area is severly prohibited!");
    EXPECT_NE(word(h, 0, 4), 0u);
    EXPECT_EQ(state::peek_ds(h, inv::kPicked, 2), 0u);
}

TEST(InventoryScreen, ATwoCellObjectMovedOntoAnotherSwapsBothPairs) {
    // The pick at cell 0 lands on the rifle at 6: by a click on either of its cells, or by Move,
    // whose chooser lists the cells a two-cell object fits, here 0, 2, 3, 4, 6, 8 .. 17.
    // The command button's key after it: a click on the target repaints the prompt line with
    // its Pick variant; a Move swaps without repainting it, so the pick's Move variant stays.
    struct Case {
        const char* what;
        std::function<void(GroundGame&)> script;
        std::uint8_t command_key;
    };
    const Case cases[] = {
        {"click the lower cell",
         [](GroundGame& g) {
             click_cell(g, 0);
             click_cell(g, 7);  // the lower cell stands for its object at 6
         },
         kP},
        {"Move, four entries down",
         [](GroundGame& g) {
             click_cell(g, 0);
             keys(g, {kM, kDown, kDown, kDown, kDown, kEnter});
         },
         kM},
        {"Pick by the command button, Move by its key, F5 for entry 4",
         [](GroundGame& g) {
             click(g, 82, 100);  // P: the chooser over the cells holding objects, 0 and 6
             keys(g, {kEnter, kM, kF1 + 4});
         },
         kM},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame g = screen_game(item_world(0xFFFFFFFF));
        const std::uint16_t first = give(g, 0, 0, kRifle);
        const std::uint16_t second = give(g, 0, 6, kRifle);
        engine::Bytes want = party(g);
        const auto put = [&want](std::uint16_t s, std::uint16_t v) {
            want[ci::cell_place(0, s)] = static_cast<std::uint8_t>(v);
            want[ci::cell_place(0, s) + 1] = static_cast<std::uint8_t>(v >> 8);
        };
        put(0, second);
        put(1, 0xFFFF);
        put(6, first);
        put(7, 0xFFFF);
        c.script(g);
        keys(g, {kEsc});
        inv::run_screen(g, 0);
        EXPECT_EQ(party(g), want);
        EXPECT_EQ(state::peek_ds(g, inv::kPicked, 2), 0u);
        EXPECT_TRUE(called(g, "outline_cell 0 0 10"));
        EXPECT_TRUE(called(g, "draw_cell 0 6"));
        EXPECT_TRUE(called(g, "draw_cell 0 0"));
        EXPECT_EQ(host(g).events.size(), 0u);  // every key was read
        EXPECT_EQ(state::peek_ds(g, inv::kCommandKey, 1), c.command_key);
    }
}

TEST(InventoryScreen, FunctionKeysReadyThePickOrUnreadyWithoutOne) {
    struct Case {
        const char* what;
        std::uint8_t picked_id;
        std::uint8_t key;
        std::uint8_t held_id;  // 0xFF: the target is empty
        bool full_pack;
        std::uint16_t target;
        bool moved;
    };
    const Case cases[] = {
        {"F7 primary", kPistol, kF7, 0xFF, false, 21, true},
        {"F8 second", kPistol, kF8, 0xFF, false, 22, true},
        {"armour whatever the key", kArmour, kF7, 0xFF, false, 20, true},
        {"equipment", kScanner, kF8, 0xFF, false, 19, true},
        {"hand held: stowed first", kPistol, kF7, kTorch, false, 21, true},
        {"hand held, pack full", kPistol, kF7, kTorch, true, 21, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GroundGame g = screen_game();
        state::poke_ds_byte(g, 0x6D20, 0);  // a pick left over is not dropped
        if (c.full_pack)
            for (std::uint16_t s = 0; s < 19; ++s) give(g, 0, s, kPistol);
        const std::uint16_t n = c.full_pack ? word(g, 0, 3) : give(g, 0, 3, c.picked_id);
        const std::uint16_t held = c.held_id == 0xFF ? 0 : give(g, 0, c.target, c.held_id);
        click_cell(g, 3);
        keys(g, {c.key, kEsc});
        inv::run_screen(g, 0);
        if (c.moved) {
            EXPECT_EQ(word(g, 0, c.target), n);
            EXPECT_NE(word(g, 0, 3), n);
            if (held) {
                EXPECT_EQ(word(g, 0, 0), held);
            }
        } else {
            EXPECT_EQ(word(g, 0, c.target), held);
            EXPECT_EQ(word(g, 0, 3), n);
        }
    }
    // Without a pick F9 puts the primary hand's object back into the pack.
    GroundGame g = screen_game();
    const std::uint16_t torch = give(g, 0, 21, kTorch);
    keys(g, {0x43, kEsc});
    inv::run_screen(g, 0);
    EXPECT_EQ(word(g, 0, 21), 0u);
    EXPECT_EQ(word(g, 0, 0), torch);
    EXPECT_TRUE(called(g, "show_prompt 2"));
}

TEST(InventoryScreen, AnotherMembersKeyHandsThePickOverUnlessBrokenUp) {
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken" : "grouped");
        GroundGame g = screen_game();
        state::poke_ds_word(g, ks1::walk::kBrokenUp, broken ? 1 : 0);
        give(g, 1, 0, kPistol);
        const std::uint16_t n = give(g, 0, 5, kPistol);
        click_cell(g, 5);
        keys(g, {kF1 + 1, kEsc});
        inv::run_screen(g, 0);
        EXPECT_TRUE(called(g, "draw_screen 1 1"));
        EXPECT_EQ(word(g, 1, 5), broken ? 0u : n);  // the preferred cell is the picked one
        EXPECT_EQ(word(g, 0, 5), broken ? n : 0u);
    }
}

TEST(InventoryScreen, SkillPagesGoForwardToTheEndAndBackAtOnce) {
    kit::BootWorld w = item_world();
    for (unsigned i = 0; i < 30; ++i) w.party.member_byte(0, ci::kSkills + 2 * i, 1);
    GroundGame g = screen_game(w);
    keys(g, {kPgDn});
    keys(g, {kPgDn});
    keys(g, {kPgUp, kEsc});
    inv::run_screen(g, 0);
    std::vector<std::string> draws;
    for (const auto& line : screen_calls(g))
        if (line.starts_with("draw_screen")) draws.push_back(line);
    // Opening, the second page, nothing at the end, the first page again.
    EXPECT_EQ(draws, (std::vector<std::string>(3, "draw_screen 0 1")));
    EXPECT_EQ(state::peek_ds(g, inv::kSkillStart, 2), 0u);
    EXPECT_EQ(state::peek_ds(g, inv::kSkillEnd, 2), 0u);

    // The 21st skill of the first page is index 40; the unused ones count as 0 when disabled.
    for (const std::uint8_t disabled : {0, 1}) {
        ks1::skills::set_unused_skills_flag(disabled);
        GroundGame h = screen_game(w);
        inv::skill_page(h, 0, false);
        // Disabled, 16 of the 30 are unused: the 14 others never make 21, the count runs out.
        EXPECT_EQ(state::peek_ds(h, inv::kSkillStart, 2), disabled ? 80u : 41u);
        EXPECT_EQ(state::peek_ds(h, inv::kSkillEnd, 2), 1u);
    }
    ks1::skills::set_unused_skills_flag(0);
}

TEST(InventoryScreen, EnterOnTheLastEntryBrowsesThePackInTurn) {
    GroundGame g = screen_game();
    give(g, 0, 2, kPistol);
    give(g, 0, 9, kTorch);
    state::poke_ds_word(g, inv::kSelector, 7);
    keys(g, {kEnter, 0x39, kEnter, 0x39, kEnter, 0x39, kEsc});
    inv::run_screen(g, 0);
    std::vector<std::string> views;
    for (const auto& line : screen_calls(g))
        if (line.starts_with("detail_view")) views.push_back(line);
    EXPECT_EQ(views, (std::vector<std::string>(3, "detail_view 0 7 17")));
    EXPECT_EQ(state::peek_ds(g, inv::kBrowseFrom, 2), 3u);  // 2, 9, then 2 again: next is 3
    EXPECT_EQ(state::peek_ds(g, inv::kPicked, 2), 0u);
    EXPECT_EQ(state::peek_ds(g, inv::kBrowsing, 2), 0u);
}

}  // namespace

namespace {

TEST(InventoryScreen, UnreadyingAnEmptyCellStowsNothing) {
    // The byte where an instance 0 would keep its id names the two-cell rifle: stowing "instance
    // 0" would write a blocked partner into the pack.
    GroundGame g = screen_game();
    state::party_poke_byte(g, ci::instance_place(0), kRifle);
    const std::vector<std::uint16_t> before = cells(g, 0);
    keys(g, {0x44, kEsc});  // F10: cell 22, empty
    inv::run_screen(g, 0);
    EXPECT_EQ(cells(g, 0), before);
    EXPECT_FALSE(called(g, "erase_cell 0 22"));
}

}  // namespace

namespace {

// A host that keeps, for each key it hands over, the frame shown when the key was pressed.
class KeyFrameHost : public kit::FakeHost {
public:
    std::vector<std::vector<std::uint32_t>> seen;
    engine::input::InputEvent poll_event(engine::Clock& clock) override {
        if (!events.empty() && std::holds_alternative<engine::input::Key>(events.front()))
            seen.push_back(last_frame);
        return FakeHost::poll_event(clock);
    }
};

// The frames shown as each key goes in, on a screen opened with the mouse present in `mode`
// (headless, or the ground screen of a window) and with the shown or the hidden page selected
// before. Each key comes with its release in the same poll, as a window delivers a tap.
std::vector<std::vector<std::uint32_t>> frames_at_keys(std::uint8_t mode, bool front,
                                                       std::initializer_list<std::uint8_t> scans) {
    kit::BootWorld w = item_world();
    for (unsigned i = 0; i < 30; ++i) w.party.member_byte(0, ci::kSkills + 2 * i, 1);
    GroundGame g = screen_game(w);
    g.mode = mode;
    auto frames = std::make_unique<KeyFrameHost>();
    KeyFrameHost& h = *frames;
    g.host = std::move(frames);
    state::poke_ds_word(g, ks1::offices::kMousePresent, 1);
    for (const std::uint8_t s : scans) {
        const auto word = static_cast<std::uint16_t>(0x100 + s);
        h.events.insert(h.events.end(), {engine::input::Key{word}, engine::input::KeyUp{word},
                                         engine::input::Idle{}});
    }
    if (front)
        ks1::render::front_buffer(g);
    else
        ks1::render::back_buffer(g);
    inv::run_screen(g, 0);
    return std::move(h.seen);
}

// The screen is drawn on the hidden page and shown by the pointer's page flip: a page drawn on
// the shown page would show the drawing of the press before.
TEST(InventoryScreen, SkillPageKeysShowTheirPageAtOnce) {
    const std::uint8_t ground = static_cast<std::uint8_t>(ks1::scene::ScreenKind::Ground);
    for (const std::uint8_t mode : {ks1::kModeHeadless, ground}) {
        const auto opened = frames_at_keys(mode, false, {kEsc});
        ASSERT_EQ(opened.size(), 1u);
        for (const bool front : {false, true}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(mode) << " front " << front);
            const auto seen = frames_at_keys(mode, front, {kPgDn, kPgDn, kPgUp, kPgDn, kEsc});
            ASSERT_EQ(seen.size(), 5u);
            EXPECT_TRUE(seen[0] == opened[0]);  // the first page, whichever page was selected
            EXPECT_FALSE(seen[1] == seen[0]);   // PgDn: the second page
            EXPECT_TRUE(seen[2] == seen[1]);    // PgDn on the last page: nothing
            EXPECT_TRUE(seen[3] == seen[0]);    // PgUp: the first page
            EXPECT_TRUE(seen[4] == seen[1]);    // PgDn: the second page again
        }
    }
}

}  // namespace

}  // namespace items_inventory_test
