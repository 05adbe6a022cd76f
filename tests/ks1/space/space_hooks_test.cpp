/*
 * Checks how the space game calls its replaceable observer and pointer hooks, and how polled or
 * recorded mouse input reaches the data image. A case builds a fixture, plants words in the image
 * or a pointer state in the fake host, calls a state function and reads back fields, cells or
 * screen planes. A hook is moved out of its field while it runs and put back afterwards, even when
 * it unwinds. Drawing also depends on a flag outside the game, which a guard object sets and
 * clears.
 */
#include "ks1/space/space_hooks.h"

#include <gtest/gtest.h>

#include "engine/core/panic.h"
#include "ks1/space/pointer_flag.h"
#include "ks1/space/space_image.h"
#include "tests/kit/space.h"

namespace {

using namespace ks1;
using engine::Bytes;

// Logs each event with the counter the stage had increased before reporting it.
class RecordingObserver : public SpaceObserver {
public:
    std::vector<std::pair<std::uint8_t, std::uint32_t>> log;
    // An empty value makes the game read its own clock; a set one is used in the clock's place.
    std::optional<std::uint32_t> reading;
    std::vector<std::string> ends;
    // Installed into the game at the next event, to show it is dropped.
    std::shared_ptr<SpaceObserver> intruder;

    std::optional<std::uint32_t> clock_reading(SpaceGame&) override { return reading; }
    void event(SpaceGame& game, std::uint8_t code) override {
        EXPECT_FALSE(game.observer) << "the hook is out of its field while it runs";
        std::uint32_t counter = 0;
        switch (code) {
            case 0:
                counter = game.clock_reads;
                break;
            case 1:
                counter = game.random_draws;
                break;
            case 4:
                counter = game.mouse_ticks;
                break;
            default:
                break;
        }
        log.emplace_back(code, counter);
        if (intruder) game.observer = std::exchange(intruder, nullptr);
    }
    std::optional<std::uint32_t> seed(SpaceGame&) override { return std::nullopt; }
    void finished(SpaceGame&, std::string_view how) override { ends.emplace_back(how); }
};

// Replaces the pointer field from inside its own call, which would destroy the running object if
// the caller had left it in game.pointer. The replacement has a null counter, so it must be
// dropped before another update can reach it.
class CountingPointer : public SpacePointer {
public:
    int* updates;
    explicit CountingPointer(int* counter) : updates(counter) {}
    void update_cursor(SpaceGame& game) override {
        ++*updates;
        game.pointer = std::make_unique<CountingPointer>(nullptr);  // dropped on return
    }
    void hide_cursor(SpaceGame&) override {}
    void show_cursor(SpaceGame&) override {}
    std::pair<bool, std::uint16_t> redraw_tactical(SpaceGame&, std::uint16_t) override {
        return {true, 7};
    }
    void redraw_station(SpaceGame&) override {}
};

// The flag outlasts a fixture, so the destructor clears it even when a failed assertion leaves the
// test early. It sets 0, not the value found before, so nested guards would not restore the outer
// value.
struct DrawnFlag {
    explicit DrawnFlag(std::uint8_t v) { state::drawn_pointer_flag() = v; }
    ~DrawnFlag() { state::drawn_pointer_flag() = 0; }
};

TEST(SpaceHooks, CountersGrowWithOrWithoutAnObserver) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    f->clock->count = 41;
    EXPECT_EQ(state::space_get_ticks(game), 41u);
    EXPECT_EQ(game.clock_reads, 1u);
    EXPECT_EQ(game.last_clock, 41u);
    state::space_random(game);
    EXPECT_EQ(game.random_draws, 1u);

    auto observer = std::make_shared<RecordingObserver>();
    game.observer = observer;
    observer->reading = 900;
    EXPECT_EQ(state::space_get_ticks(game), 900u);  // never compared with the clock
    EXPECT_EQ(game.last_clock, 900u);
    observer->reading.reset();
    EXPECT_EQ(state::space_get_ticks(game), 41u);
    const std::uint32_t seed = state::space_peek_dword(game, 0x343A);
    EXPECT_EQ(state::space_random_below(game, 0), 0);
    EXPECT_EQ(game.random_draws, 1u);  // no draw
    EXPECT_EQ(state::space_peek_dword(game, 0x343A), seed);
    // A negative bound counts by its magnitude: -7 gives 0 to 6.
    const std::uint16_t below = state::space_random_below(game, -7);
    EXPECT_LT(below, 7);
    state::space_mouse_tick(game);
    state::space_notify_finished(game, "exit");
    // The first clock read and the first draw came before the observer was installed, so the
    // logged counters start at 2: reads 2 and 3, draw 2, then mouse tick 1. The zero-bound call
    // leaves no entry.
    EXPECT_EQ(observer->log, (std::vector<std::pair<std::uint8_t, std::uint32_t>>{
                                 {0, 2}, {0, 3}, {1, 2}, {4, 1}}));
    EXPECT_EQ(observer->ends, std::vector<std::string>{"exit"});
}

TEST(SpaceHooks, AHookInstalledDuringACallIsDropped) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    auto observer = std::make_shared<RecordingObserver>();
    auto other = std::make_shared<RecordingObserver>();
    observer->intruder = other;
    game.observer = observer;
    // During this event the intruder sits in game.observer; when the call returns, the original is
    // put back over it. The second report shows that the other observer received nothing.
    state::space_report_event(game, 6);
    EXPECT_EQ(game.observer, observer);
    state::space_report_event(game, 6);
    EXPECT_TRUE(other->log.empty());

    int updates = 0;
    auto pointer = std::make_unique<CountingPointer>(&updates);
    SpacePointer* held = pointer.get();
    game.pointer = std::move(pointer);
    state::space_mouse_tick(game);
    EXPECT_EQ(updates, 1);
    EXPECT_EQ(game.pointer.get(), held);
    EXPECT_EQ(state::space_hook_redraw_tactical(game, 0),
              (std::pair<bool, std::uint16_t>{true, 7}));

    // An empty pointer field is filled when a cursor call first needs it.
    game.pointer.reset();
    state::space_cursor_hide(game);  // the drawn pointer serves and stays
    EXPECT_NE(dynamic_cast<DrawnPointer*>(game.pointer.get()), nullptr);
}

TEST(SpaceHooks, AnUnwindingHookIsPutBack) {
    class Throwing : public RecordingObserver {
    public:
        void event(SpaceGame&, std::uint8_t) override { engine::panic("S: test unwind"); }
    };
    auto f = kit::space_fixture();
    auto observer = std::make_shared<Throwing>();
    f->game.observer = observer;
    // The panic must reach the caller, yet the field must be refilled on the way out; otherwise
    // one failure would leave the game without its observer.
    EXPECT_THROW(state::space_report_event(f->game, 1), engine::Panic);
    EXPECT_EQ(f->game.observer, observer);
}

TEST(SpaceHooks, PointerBoxWithMinimumAboveMaximumPanics) {
    auto f = kit::space_fixture();
    // The box is minimum column, maximum column, minimum row, maximum row. With 150 above 100
    // there is no row to clamp to, so the poll panics instead of choosing one.
    f->game.pointer_box = {0, 639, 150, 100};
    f->host->pointer_state = {0, 10, 10};
    EXPECT_THROW(state::space_poll_mouse(f->game), engine::Panic);
}

TEST(SpaceHooks, MousePollClampsDoubledColumnsAndKeepsOut) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    game.pointer_box = {20, 600, 0, 199};
    f->host->pointer_state = {3, 5, 120};
    // Host column 5 doubles to 10, below the minimum 20, so 20 is stored and 20 / 2 = 10 is
    // returned. The result packs the buttons in bits 0 to 15, the column from bit 16 and the row
    // from bit 32.
    std::uint64_t polled = state::space_poll_mouse(game);
    EXPECT_EQ(game.mouse_pos, (std::array<std::int16_t, 2>{20, 120}));
    EXPECT_EQ(polled, 3u | 10ull << 16 | 120ull << 32);
    f->host->pointer_state = {0, -1, 50};  // no position: the last one stays
    state::space_poll_mouse(game);
    EXPECT_EQ(game.mouse_pos, (std::array<std::int16_t, 2>{20, 120}));
    EXPECT_EQ(game.mouse_buttons, 0);

    // The keep-out zone: coming down from row 40 stops at row 46, moving left at column 193.
    state::space_poke_word(game, 0x4868, 1);
    // The word at 0x4854 supplies the row the pointer came from, and so decides which edge of the
    // zone stops it.
    state::space_poke_word(game, 0x4854, 40);
    f->host->pointer_state = {0, 100, 60};
    polled = state::space_poll_mouse(game);
    EXPECT_EQ(polled >> 16, 100u | 46ull << 16);
    state::space_poke_word(game, 0x4854, 100);
    f->host->pointer_state = {0, 150, 100};
    polled = state::space_poll_mouse(game);
    EXPECT_EQ(polled >> 16, 193u | 100ull << 16);
    EXPECT_EQ(game.mouse_pos, (std::array<std::int16_t, 2>{386, 100}));
    // Both keep-out stops also move the host's pointer. The earlier clamp from column 5 to 10 is
    // absent, so it changed the game's position only.
    EXPECT_EQ(f->host->pointer_moves,
              (std::vector<std::pair<std::int16_t, std::int16_t>>{{100, 46}, {193, 100}}));
}

TEST(SpaceHooks, RecordedMouseEvents) {
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    game.observer = std::make_shared<RecordingObserver>();
    game.mouse_buttons = 2;
    f->host->pointer_state = {1, 7, 7};
    EXPECT_EQ(state::space_set_mouse(game, 16u | 1ull << 16 | 400ull << 32 | 250ull << 48), 1);
    EXPECT_EQ(state::space_peek_byte(game, 0x483A), 1);
    // The cells receive the position limited to the 320 by 200 screen, row 250 as 199 and column
    // 400 as 319, while mouse_raw keeps what was recorded.
    EXPECT_EQ(state::space_peek_word(game, 0x485E), 199);
    EXPECT_EQ(state::space_peek_word(game, 0x4860), 319);
    EXPECT_EQ(game.mouse_raw, (std::array<std::int16_t, 2>{400, 250}));
    state::space_set_mouse(game, 2u | 30ull << 32 | 40ull << 48);
    EXPECT_EQ(state::space_peek_byte(game, 0x483A), 110);
    // With an observer the host is not asked and the buttons stay as they were.
    EXPECT_EQ(state::space_poll_mouse(game), 2u | 30ull << 16 | 40ull << 32);
}

// A screen whose pages are all a pattern, so that every overwritten pixel shows.
void fill_pattern(SpaceGame& game) {
    // 37 is odd, so the 256 bytes of a block all differ; without i >> 8 each block would repeat
    // the one before, since 37 * 256 is 0 modulo 256.
    for (std::size_t i = 0; i < game.assets.fb.planes.size(); ++i)
        game.assets.fb.planes[i] = static_cast<std::uint8_t>(i * 37 + (i >> 8));
}

TEST(SpaceHooks, PointerStripAtRow195IsRestoredPixelExact) {
    const DrawnFlag flag(1);
    auto f = kit::space_fixture();
    SpaceGame& game = f->game;
    state::init_space_screen(game);
    state::back_buffer(game);
    fill_pattern(game);
    const Bytes before = game.assets.fb.planes;
    state::space_poke_word(game, 0x4856, 1);
    f->host->pointer_state = {0, 100, 195};
    state::space_cursor_show(game);
    EXPECT_EQ(state::space_peek_word(game, 0x4862), 195);
    EXPECT_EQ(state::space_peek_word(game, 0x4864), 100);
    EXPECT_NE(game.assets.fb.planes, before);  // the glyph is drawn on the shown page
    // The strip starts at column 100 rounded down to a byte boundary, 96, and is 16 pixels wide.
    // From row 195 only 5 rows are left on a 200-row screen. The old pixels must lie in page 5
    // from row 120.
    for (int r = 0; r < 5; ++r)
        for (int x = 96; x < 112; ++x)
            EXPECT_EQ(engine::fb::pixel_index(game.assets.fb.view(), 5, 120 + r, x - 96),
                      engine::fb::pixel_index(engine::fb::ConstPlanes(before.data(), 262144), 0,
                                              195 + r, x));
    // Rows 125..127 of the slot were not part of the 5-row strip.
    EXPECT_EQ(engine::fb::pixel_index(game.assets.fb.view(), 5, 125, 0),
              engine::fb::pixel_index(engine::fb::ConstPlanes(before.data(), 262144), 5, 125, 0));
    state::space_cursor_hide(game);
    // The model: the pattern with only the 5-row strip copied into the save slot.
    engine::fb::Framebuffer model;
    model.planes = before;
    // Columns are counted in bytes of 8 pixels: 96 / 8 = 12 and 16 / 8 = 2. Hiding restores the
    // shown page but leaves the save slot as written.
    engine::fb::copy_rect(model, 0, 195, 12, 5, 2, 5, 120, 0);
    EXPECT_EQ(game.assets.fb.planes, model.planes);
    EXPECT_EQ(state::space_peek_word(game, 0x4862), 0xFFFF);
    EXPECT_EQ(state::space_peek_byte(game, 0x49EE), 0);  // back on the hidden page
}

TEST(SpaceHooks, WithoutADrawnPointerOnlyCellsAndStyleChange) {
    // The pointer stays undrawn for two separate reasons: the flag is 0 in the first pass, and in
    // the second ui_mode is on although the flag is 1.
    for (const bool ui : {false, true}) {
        SCOPED_TRACE(ui);
        const DrawnFlag flag(ui ? 1 : 0);
        auto f = kit::space_fixture();
        SpaceGame& game = f->game;
        game.ui_mode = ui;
        state::init_space_screen(game);
        fill_pattern(game);
        const Bytes before = game.assets.fb.planes;
        // Nonzero values show that the style is reset even though no pixel is drawn.
        game.assets.style.colour = 5;
        game.assets.style.mode = 16;
        state::space_poke_word(game, 0x4856, 1);
        f->host->pointer_state = {0, 50, 50};
        state::space_cursor_show(game);
        f->host->pointer_state = {0, 60, 70};
        state::space_mouse_tick(game);
        EXPECT_EQ(state::space_peek_word(game, 0x4862), 70);
        EXPECT_EQ(state::space_peek_word(game, 0x4864), 60);
        EXPECT_EQ(game.assets.fb.planes, before);
        EXPECT_EQ(game.assets.style.colour, 0);
        EXPECT_EQ(game.assets.style.mode, 0);
    }
}

}  // namespace
