/*
 * Runs select_rect to its answer on a fixture game and checks the answer, the game image it leaves
 * behind and the outlines it draws. The chooser's waits call the pointer hook, so a test first
 * stores in pointer->at what should happen at a given tick and then calls run, which returns once
 * a scripted key, click or host change ends the wait. Keys and clicks reach the chooser as values
 * poked into the game image, and outlines are read back from the framebuffer. Tests that run the
 * chooser more than once call SetUp in between, because the tick count and the script belong to
 * the installed pointer.
 */
#include "ks1/space/select_rect.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_game.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/space_text.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/scripted_pointer.h"

namespace {

using namespace ks1;
using namespace ks1::state;

// Keyboard scan codes, not characters: a hot key is found through the character that kScanChars
// holds for its scan code.
constexpr std::uint8_t kEnter = 0x1C, kEsc = 0x01, kUp = 0x48, kDown = 0x50, kRight = 0x4D,
                       kF1 = 0x3B, kF3 = 0x3D, kT = 0x14, kA = 0x1E, kB = 0x30;
constexpr std::uint8_t kHighlight = 6, kNormal = 8;

using space_view_test::ScriptedPointer;

class SelectRect : public ::testing::Test {
protected:
    void SetUp() override {
        f = kit::space_fixture();
        // The game takes ownership, so the raw pointer kept for scripting is good only until the
        // next SetUp replaces the fixture.
        auto p = std::make_unique<ScriptedPointer>();
        pointer = p.get();
        f->game.pointer = std::move(p);
        space_poke_byte(f->game, kScanChars + kT, 'T');
        space_poke_byte(f->game, kScanChars + kA, 'A');
        space_poke_byte(f->game, kScanChars + kB, 'B');
        // F3 gets a lower-case x, so with the hot keys "Bx" it answers position 1.
        space_poke_byte(f->game, kScanChars + kF3, 'x');
    }

    // Keys at ticks 1, 2, 3, ...
    void keys(std::vector<std::uint8_t> scans) {
        for (std::size_t i = 0; i < scans.size(); ++i) {
            const std::uint8_t k = scans[i];
            // ScriptedPointer counts the tick before it looks it up, so the first key belongs to
            // tick 1, not 0. The key byte holds one key at a time, hence one tick for each.
            pointer->at[static_cast<std::uint32_t>(i + 1)] = [k](SpaceGame& g) {
                space_poke_byte(g, kSpaceKeyByte, k);
            };
        }
    }

    std::optional<std::uint16_t> run(std::size_t count, std::int16_t current,
                                     std::optional<std::string_view> hot = std::nullopt,
                                     bool agent_check = false) {
        std::optional<engine::ByteView> h;
        // The view borrows the caller's characters, which must outlive the call. No value and an
        // empty string are different inputs here.
        if (hot)
            h = engine::ByteView(reinterpret_cast<const std::uint8_t*>(hot->data()), hot->size());
        return select_rect(f->game, boxes, count, current, kHighlight, kNormal, h, agent_check);
    }

    // Reads the pixel at a box's top left corner, where its outline starts. It can be called from
    // a tick callback while the chooser is still running.
    std::uint8_t colour_of(std::size_t box) {
        SpaceGame& g = f->game;
        // Choosing a page to read writes to the image, so the image is put back and the running
        // chooser does not notice the probe. The pixels live in the framebuffer, outside that
        // copy.
        const engine::Bytes kept = g.image;
        select_draw_page(g);
        const std::uint32_t shown = space_draw_page(g);
        g.image = kept;
        return kit::peek_pixel(g.assets.fb, shown, boxes[box][0], boxes[box][1]);
    }

    std::unique_ptr<kit::SpaceFixture> f;
    ScriptedPointer* pointer = nullptr;
    // Each entry is row, column, height, width.
    std::vector<MenuEntry> boxes = {{20, 40, 10, 30}, {50, 40, 10, 30}, {80, 40, 10, 30}};
};

TEST_F(SelectRect, KeyTable) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> keys;
        std::size_t count;
        std::int16_t current;
        std::optional<std::string_view> hot;
        std::uint16_t answer;
    };
    // T stands for Enter only when hot keys are given and T is not among them: down from 0 and
    // then T answers 1 with "AB", while "ATB" makes T its own position, 1. With no hot keys T is
    // passed over and the Enter after it answers 2. With count 0 the function keys drop out, but
    // hot keys still answer.
    const Case cases[] = {
        {"enter keeps the start", {kEnter}, 3, 1, {}, 1},
        {"start only inside the boxes", {kEnter}, 3, 3, {}, 0},
        {"negative start", {kEnter}, 3, -1, {}, 0},
        {"esc", {kEsc}, 3, 2, {}, 0xFFFF},
        {"up wraps to the last", {kUp, kEnter}, 3, 0, {}, 2},
        {"down wraps to the first", {kDown, kEnter}, 3, 2, {}, 0},
        {"right moves on", {kRight, kRight, kEnter}, 3, 0, {}, 2},
        {"F1 chooses box 0", {kF1}, 3, 2, {}, 0},
        {"F3 beyond two boxes is a hot key", {kF3}, 2, 1, "Bx", 1},
        {"F3 beyond two boxes without hot keys", {kF3, kEsc}, 2, 1, {}, 0xFFFF},
        {"T is Enter without a T hot key", {kDown, kT}, 3, 0, "AB", 1},
        {"T is a hot key when they hold T", {kT}, 3, 0, "ATB", 1},
        {"T without hot keys is nothing", {kT, kEnter}, 3, 2, {}, 2},
        {"hot key position", {kB}, 3, 0, "AB", 1},
        {"count 0 enter", {kEnter}, 0, 0, {}, 0},
        {"count 0 F1 ignored", {kF1, kDown, kEsc}, 0, 0, {}, 0xFFFF},
        {"count 0 hot key", {kA}, 0, 0, "BA", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // GoogleTest calls SetUp once for the whole test, so each case makes its own. On a used
        // pointer the ticks of the new keys would already have passed and the chooser would never
        // get them.
        SetUp();
        keys(c.keys);
        EXPECT_EQ(run(c.count, c.current, c.hot), c.answer);
        EXPECT_EQ(space_peek_byte(f->game, kSpaceKeyByte), 0);
    }
}

TEST_F(SelectRect, BoxTableAndOutlines) {
    keys({kDown, kEnter});
    EXPECT_EQ(run(3, 0), 1);
    SpaceGame& g = f->game;
    // An entry takes nine bytes, four words and one byte, so box 1 starts at offset 9 and its last
    // byte is at 17. Three entries end at 3 * 9 = 27, where a zero follows.
    EXPECT_EQ(space_peek_word(g, kBoxTable + 9), 50);
    EXPECT_EQ(space_peek_word(g, kBoxTable + 11), 40);
    EXPECT_EQ(space_peek_word(g, kBoxTable + 13), 10);
    EXPECT_EQ(space_peek_word(g, kBoxTable + 15), 30);
    EXPECT_EQ(space_peek_byte(g, kBoxTable + 17), 2);
    EXPECT_EQ(space_peek_byte(g, kBoxTable + 27), 0);
    // Box 0 was current first and has gone back to the normal colour after the move down.
    EXPECT_EQ(colour_of(0), kNormal);
    EXPECT_EQ(colour_of(1), kNormal);
    // The outline's right edge lies one column past the width; its bottom is row + height - 1.
    const engine::Bytes kept = g.image;
    select_draw_page(g);
    const std::uint32_t page = space_draw_page(g);
    g.image = kept;
    // Box 1 is at row 50, column 40, 10 high and 30 wide: its bottom is 50 + 10 - 1 = 59 and its
    // right edge 40 + 30 = 70, so (59, 70) is the corner and the pixels beyond it are not outline.
    EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 59, 70), kNormal);
    EXPECT_NE(kit::peek_pixel(g.assets.fb, page, 60, 70), kNormal);
    EXPECT_NE(kit::peek_pixel(g.assets.fb, page, 59, 71), kNormal);
    EXPECT_EQ(colour_of(2), 0);  // never outlined
}

TEST_F(SelectRect, TheCurrentBoxBlinksEveryNineTicks) {
    std::map<std::uint32_t, std::uint8_t> seen;
    // With nine ticks to a phase, these samples fall in the first, second and third phase, away
    // from the changes.
    for (const std::uint32_t t : {5u, 15u, 25u})
        pointer->at[t] = [&, t](SpaceGame&) { seen[t] = colour_of(1); };
    pointer->at[30] = [](SpaceGame& g) { space_poke_byte(g, kSpaceKeyByte, kEnter); };
    EXPECT_EQ(run(3, 1), 1);
    EXPECT_EQ(seen, (std::map<std::uint32_t, std::uint8_t>{
                        {5, kHighlight}, {15, kNormal}, {25, kHighlight}}));
    EXPECT_EQ(colour_of(1), kNormal);

    // In view mode 2 the highlight is colour 0.
    SetUp();
    space_poke_word(f->game, kSpaceViewMode, 2);
    // Starts at a value other than 0, so the check below also proves that the callback ran.
    std::uint8_t lit = 0xFF;
    pointer->at[3] = [&](SpaceGame&) { lit = colour_of(0); };
    pointer->at[4] = [](SpaceGame& g) { space_poke_byte(g, kSpaceKeyByte, kEsc); };
    EXPECT_EQ(run(3, 0), 0xFFFF);
    EXPECT_EQ(lit, 0);
}

TEST_F(SelectRect, ClicksHitTheBoxTable) {
    const auto click = [](std::int16_t row, std::int16_t column) {
        return [=](SpaceGame& g) {
            space_poke_word(g, kSpaceMouseRow, static_cast<std::uint16_t>(row));
            space_poke_word(g, kSpaceMouseColumn, static_cast<std::uint16_t>(column));
            space_poke_byte(g, kSpaceKeyByte, kKeyClick);
        };
    };
    pointer->at[1] = click(5, 5);    // outside every box: the chooser goes on
    // Row 85 lies within 80 to 90 and column 50 within 40 to 70.
    pointer->at[2] = click(85, 50);  // box 2
    EXPECT_EQ(run(3, 0), 2);
    // Two ticks show that the first click did not end the wait.
    EXPECT_EQ(pointer->ticks, 2u);
    EXPECT_EQ(space_peek_byte(f->game, kCommandHit), 0);
    EXPECT_EQ(space_peek_byte(f->game, kSpaceKeyByte), 0);
}

TEST_F(SelectRect, AnAgentThatStopsDrivingGetsNothing) {
    f->host->agent = true;
    pointer->at[3] = [this](SpaceGame&) { f->host->agent = false; };
    // No value is kept apart from the 0xFFFF that Esc answers.
    EXPECT_EQ(run(3, 1, std::nullopt, true), std::nullopt);
    EXPECT_EQ(pointer->ticks, 3u);
    EXPECT_EQ(colour_of(1), kNormal);
    // The hidden page is selected again.
    EXPECT_EQ(space_peek_byte(f->game, kSpaceShownPage), 0);

    // Without the agent check the same host keeps the chooser waiting for a key.
    SetUp();
    f->host->agent = true;
    pointer->at[3] = [this](SpaceGame&) { f->host->agent = false; };
    pointer->at[5] = [](SpaceGame& g) { space_poke_byte(g, kSpaceKeyByte, kEnter); };
    EXPECT_EQ(run(3, 1), 1);
}

TEST_F(SelectRect, RaisesTheListPromptWithTheBoxes) {
    f->host->decisions = true;
    keys({kEnter});
    EXPECT_EQ(run(3, 2, "AB"), 2);
    ASSERT_EQ(f->host->presented.size(), 1u);
    const auto& d = f->host->presented[0];
    EXPECT_EQ(d.context.routine, "D7B4");
    // The default's id ends in the current choice, 2.
    EXPECT_EQ(d.default_id, "menu:d7b4/2");
    ASSERT_EQ(d.row_boxes.size(), 3u);
    // The prompt takes x from the entry's column and y from its row, the reverse of the entry's
    // order.
    EXPECT_EQ(d.row_boxes[1].x, 40);
    EXPECT_EQ(d.row_boxes[1].y, 50);
    EXPECT_EQ(d.row_boxes[1].width, 30);
    EXPECT_EQ(d.row_boxes[1].height, 10);
    EXPECT_EQ(d.options[0].label, "Choice 1 (A)");
}

}  // namespace
