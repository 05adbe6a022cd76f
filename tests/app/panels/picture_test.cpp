// The Picture panel: its rectangle of the 1990 screen with the glyphs over it, the flight
// screen's labels and command keys, and what the pointer on it means.

#include "app/panels/picture.h"

#include <gtest/gtest.h>

#include "app/mouse/decision.h"

namespace {

using app::panels::GameView;
using app::panels::PanelRect;
using app::window::PointerButton;
using app::window::PointerEvent;
using app::window::PointerKind;
using app::window::UiCommands;
using engine::textlog::TextRun;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;
namespace ui = app::window::ui;

// Builds a one-letter run in a 6 by 8 cell whose ink fills the whole width. The overlap test below
// shows that ink_width, not width, decides how far a glyph reaches, so a test that wants a thin
// glyph overwrites that field afterwards.
TextRun glyph(char c, std::int64_t x, std::int64_t y) {
    TextRun run;
    run.x = x;
    run.y = y;
    run.width = 6;
    run.ink_width = 6;
    run.height = 8;
    run.text = {static_cast<std::uint8_t>(c)};
    return run;
}

// The label depends on the point and, in two rows, on the glyphs the screen shows. Without glyphs
// y 95 means Jump and y 110 means Quit flight; an L or a T drawn there turns them into Land and
// Take off. The points at x 252, 253, 313 and 314 pin the edges of the column: 253 and 313 are
// inside, their neighbours are not.
TEST(FlightLabel, Table) {
    const std::vector<TextRun> land_take_off{glyph('L', 260, 93), glyph('T', 255, 105)};
    // An L one pixel left of the T's 255 no longer counts, and the row stays Jump.
    const std::vector<TextRun> at_254{glyph('L', 254, 93)};
    struct Case {
        std::uint32_t x, y;
        const std::vector<TextRun>* screen;
        std::optional<std::string> text;
        std::optional<char> key;
    };
    // The table stores pointers to these lists, so the empty one needs a name and must live as
    // long as the cases.
    const std::vector<TextRun> none;
    const Case cases[] = {
        {253, 67, &none, "Crew stations - S", 'S'},
        {313, 76, &none, "Crew stations - S", 'S'},
        {300, 88, &none, "Communications - C", 'C'},
        {300, 95, &land_take_off, "Land - L", 'L'},
        {300, 95, &at_254, "Jump - J", 'J'},
        {300, 110, &land_take_off, "Take off - T", 'T'},
        {300, 110, &none, "Quit flight - Q", 'Q'},
        {300, 115, &none, "Pause - P", 'P'},
        {293, 157, &none, "Stop - keypad 5", '5'},
        {313, 139, &none, "Thrust up - Up arrow", std::nullopt},
        {300, 194, &none, "Thrust down - Down arrow", std::nullopt},
        {300, 135, &none, std::nullopt, std::nullopt},  // the right column without a control
        {253, 140, &none, "Rotate left - Left arrow", std::nullopt},
        {290, 168, &none, "Rotate right - Right arrow", std::nullopt},
        {314, 70, &none, std::nullopt, std::nullopt},
        {252, 70, &none, std::nullopt, std::nullopt},
        {100, 100, &none, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = app::picture::flight_label(*c.screen, c.x, c.y);
        // Presence is compared first, and a mismatch is recorded here. The next line then skips
        // the rest when either side is empty, since reading text or key from an empty optional
        // would be undefined.
        EXPECT_EQ(got.has_value(), c.text.has_value()) << c.x << "," << c.y;
        if (!got || !c.text) continue;
        EXPECT_EQ(got->text, *c.text) << c.x << "," << c.y;
        EXPECT_EQ(got->key, c.key) << c.x << "," << c.y;
    }
}

// The rectangle covers 12 to 21 on both axes. The x glyph spans columns 10 to 15 and is kept at
// (-2, -2); the y glyph ends at column 11 and is dropped. A thin glyph at 12 is in, one at 11 is
// out. The z glyph touches the last pixel, 21, and lands at (9, 9), while w starts at 22, one too
// far.
TEST(ItemsInRect, OverlapAndRelativePlaces) {
    TextRun thin = glyph('a', 12, 12);
    thin.ink_width = 0;  // counts as 1
    TextRun thin_left = glyph('b', 11, 12);
    thin_left.ink_width = 0;
    const std::vector<TextRun> glyphs{glyph('x', 10, 10), glyph('y', 6, 10),  thin,
                                      thin_left,          glyph('z', 21, 21), glyph('w', 22, 12)};
    const auto in = app::picture::items_in_rect(glyphs, {12, 12, 10, 10});
    // The result keeps the order of the input: x, a, z. An assertion rather than an expectation,
    // because the lines below index the result.
    ASSERT_EQ(in.size(), 3u);
    EXPECT_EQ(std::pair(in[0].x, in[0].y), std::pair(std::int64_t{-2}, std::int64_t{-2}));
    EXPECT_EQ(in[1].text.data()[0], 'a');
    EXPECT_EQ(std::pair(in[2].x, in[2].y), std::pair(std::int64_t{9}, std::int64_t{9}));
}

// Pixel (x, y) holds (x + y) % 15 + 1, so no pixel is 0 and a copied one can be told from a canvas
// left blank. Neighbours differ, which makes a copy shifted by one pixel fail. The palette entry
// and the page are marks to look for after drawing.
GameView patterned_view() {
    GameView view;
    for (std::size_t i = 0; i < 64000; ++i)
        view.frame.indices[i] = static_cast<std::uint8_t>((i % 320 + i / 320) % 15 + 1);
    view.frame.palette[3] = 42;
    view.frame.text.page = 7;
    return view;
}

// The rectangle runs to column 339 and row 209, past the 320 by 200 frame. Only its first 20
// columns and 10 rows have a source; the rest of the canvas must stay 0. Glyphs move with the
// rectangle, so A at (305, 192) ends at (5, 2), and B, which lies outside it, is left out.
TEST(PictureDraw, RectangleOfTheFrameWithItsGlyphs) {
    GameView view = patterned_view();
    view.frame.text.shown = {glyph('A', 305, 192), glyph('B', 10, 10)};
    view.frame.text.drawn = {glyph('C', 300, 190)};
    app::panels::PanelCanvas canvas = app::panels::new_canvas(40, 20);
    app::picture::draw({300, 190, 40, 20}, Scene{ScreenKind::Picture}, view, canvas);
    for (std::uint32_t y = 0; y < 20; ++y) {
        for (std::uint32_t x = 0; x < 40; ++x) {
            // The bounds come before the index: column 20 would otherwise read the start of the
            // next frame row, and row 10 would read past the 64000 pixels. For (0, 0) the index is
            // 190 * 320 + 300 = 61100, whose value is 490 % 15 + 1 = 11.
            const std::uint8_t want =
                x < 20 && y < 10 ? view.frame.indices[(190 + y) * 320 + 300 + x] : 0;
            ASSERT_EQ(canvas.at(x, y), want) << x << "," << y;
        }
    }
    EXPECT_EQ(canvas.text.palette[3], 42);
    EXPECT_EQ(canvas.text.page, 7u);
    ASSERT_EQ(canvas.text.shown.size(), 1u);
    EXPECT_EQ(canvas.text.shown[0].x, 5);
    EXPECT_EQ(canvas.text.shown[0].y, 2);
    ASSERT_EQ(canvas.text.drawn.size(), 1u);
}

// Of the two letters S in the Crew stations row, the one further left at 258 is marked, although
// it is lower case and comes later in the list. The C of Communications is marked but not the o
// after it, and the X in the Pause row is not that label's letter.
TEST(PictureDraw, FlightCommandKeysMarked) {
    GameView view;
    view.frame.text.shown = {glyph('S', 262, 68), glyph('s', 258, 68), glyph('C', 260, 80),
                             glyph('o', 266, 80), glyph('X', 260, 116)};
    app::panels::PanelCanvas canvas = app::panels::new_canvas(320, 200);
    app::picture::draw({0, 0, 320, 200}, Scene{ScreenKind::Space}, view, canvas);
    std::vector<bool> hot;
    for (const TextRun& run : canvas.text.shown)
        hot.push_back((run.colour & app::decision::kHotMark) != 0);
    // The flags follow the order of view.frame.text.shown, so this also relies on draw keeping
    // that order.
    EXPECT_EQ(hot, (std::vector<bool>{false, true, true, false, false}));
    // Off the flight screen nothing is marked.
    app::panels::PanelCanvas ground = app::panels::new_canvas(320, 200);
    app::picture::draw({0, 0, 320, 200}, Scene{ScreenKind::Picture}, view, ground);
    for (const TextRun& run : ground.text.shown) EXPECT_EQ(run.colour & 0x20, 0);
}

PointerEvent up(PointerButton b = PointerButton::Left) {
    return {PointerKind::Up, b};
}

// Wraps the key as an Input command, so that an expected list can be compared with the returned
// one as a whole.
ui::Input key(std::uint16_t w) {
    return ui::Input{engine::input::Key{w}};
}

// The first argument is the event code: the tests below expect 4 for a left release and 16 for a
// right one. The place is in screen pixels, not relative to the panel.
ui::Input mouse(std::uint16_t e, std::int16_t x, std::int16_t y) {
    return ui::Input{engine::input::MouseEvent{e, 0, x, y}};
}

// While an acknowledgement is pending, a left release on the screen does not become a click. It
// becomes the key of the default option, pressed and then released, wherever the point is.
TEST(PicturePointer, AckAnswersAnywhereInside) {
    GameView view;
    engine::play::Decision ack;
    ack.kind = engine::play::kAck;
    ack.options = {{"a", "A", {engine::input::Key{13}}, nullptr, true},
                   {"b", "B", {engine::input::Key{32}}, nullptr, true}};
    // The second option is the default, so answering with the first one by mistake would send 13
    // instead of 32.
    ack.default_id = "b";
    view.pending = ack;
    const Scene scene{ScreenKind::Picture};
    const PanelRect whole{0, 0, 320, 200};
    const UiCommands space{key(32), ui::Input{engine::input::KeyUp{32}}};
    EXPECT_EQ(app::picture::pointer(whole, scene, view, up(), 3, 190), space);
    EXPECT_EQ(app::picture::pointer(whole, scene, view, up(), 319, 0), space);
    EXPECT_EQ(app::picture::pointer(whole, scene, view, up(PointerButton::Right), 3, 3),
              UiCommands{});
    // Column 320 is one past the screen, so even a pending acknowledgement is not answered from
    // there.
    EXPECT_EQ(app::picture::pointer(whole, scene, view, up(), 320, 3), UiCommands{});
    view.pending->default_id = "gone";  // the first option then
    const UiCommands enter{key(13), ui::Input{engine::input::KeyUp{13}}};
    EXPECT_EQ(app::picture::pointer(whole, scene, view, up(), 100, 100), enter);
}

TEST(PicturePointer, ClicksKeysAndCameraWithoutDecision) {
    GameView view;
    const Scene scene{ScreenKind::Picture};
    const PanelRect whole{0, 0, 320, 200};
    EXPECT_EQ(app::picture::pointer(whole, scene, view, up(), 10, 20),
              UiCommands{mouse(4, 10, 20)});
    EXPECT_EQ(app::picture::pointer(whole, scene, view, up(PointerButton::Right), 10, 20),
              UiCommands{mouse(16, 10, 20)});
    EXPECT_EQ(app::picture::pointer(whole, scene, view, up(PointerButton::Middle), 10, 20),
              UiCommands{});
    // A rectangle shifted right: screen x 320 is outside.
    EXPECT_EQ(app::picture::pointer({300, 0, 40, 10}, scene, view, up(), 20, 5), UiCommands{});
    // The panel's own column is added to the rectangle's origin: 300 + 19 = 319, the last column
    // of the screen.
    EXPECT_EQ(app::picture::pointer({300, 0, 40, 10}, scene, view, up(), 19, 5),
              UiCommands{mouse(4, 319, 5)});
    PointerEvent k{PointerKind::Key};
    k.key = 0x148;
    EXPECT_EQ(app::picture::pointer(whole, scene, view, k, 0, 0), UiCommands{key(0x148)});
    // With a tooltip showing, the same key event first yields an empty Tooltip command, which has
    // to precede the key in the list.
    view.tooltip = "shown";
    EXPECT_EQ(app::picture::pointer(whole, scene, view, k, 0, 0),
              (UiCommands{ui::Tooltip{}, key(0x148)}));

    // A double click picks a camera target only when the panel's rectangle is the party strip; the
    // whole screen gives nothing for the same point. Column 46 is the first of the second slot,
    // hence member 1. Columns 5 and 206 and row 50 lie just outside the slots.
    const PointerEvent twice{PointerKind::DoubleClick, PointerButton::Left};
    const PanelRect strip{0, 0, 320, 54};
    const Scene ground{ScreenKind::Ground};
    EXPECT_EQ(app::picture::pointer(strip, ground, view, twice, 46, 10),
              (UiCommands{ui::CameraTarget{0, 1}}));
    EXPECT_EQ(app::picture::pointer(strip, ground, view, twice, 5, 10), UiCommands{});
    EXPECT_EQ(app::picture::pointer(strip, ground, view, twice, 206, 10), UiCommands{});
    EXPECT_EQ(app::picture::pointer(strip, ground, view, twice, 46, 50), UiCommands{});
    EXPECT_EQ(app::picture::pointer(whole, ground, view, twice, 46, 10), UiCommands{});
}

// Moving over a label shows its text, and moving off it sends an empty Tooltip. A left release on
// a label sends the label's key, 0x50 being the letter P, while a point between two labels falls
// through to an ordinary mouse event.
TEST(PicturePointer, FlightScreenLabels) {
    GameView view;
    const Scene space{ScreenKind::Space};
    const PanelRect whole{0, 0, 320, 200};
    const PointerEvent move{PointerKind::Move};
    EXPECT_EQ(app::picture::pointer(whole, space, view, move, 300, 120),
              (UiCommands{ui::Hover{}, ui::Tooltip{"Pause - P"}}));
    EXPECT_EQ(app::picture::pointer(whole, space, view, move, 10, 10),
              (UiCommands{ui::Hover{}, ui::Tooltip{}}));
    EXPECT_EQ(app::picture::pointer(whole, space, view, up(), 300, 120), UiCommands{key(0x50)});
    EXPECT_EQ(app::picture::pointer(whole, space, view, up(), 300, 160), UiCommands{key(0x14C)});
    EXPECT_EQ(app::picture::pointer(whole, space, view, up(), 300, 105),
              UiCommands{mouse(4, 300, 105)});
    view.tooltip = "Quit flight - Q";
    EXPECT_EQ(app::picture::pointer(whole, space, view, up(), 300, 105),
              (UiCommands{ui::Tooltip{}, mouse(4, 300, 105)}));
    // A press alone gives nothing, not even the clearing of the tooltip that is still set; the
    // release is what acts.
    EXPECT_EQ(app::picture::pointer(whole, space, view, {PointerKind::Down}, 300, 105),
              UiCommands{});
}

}  // namespace

namespace {

TEST(ContinuePanel, DefaultOptionElseContinue) {
    GameView view;
    // The panel gets no rectangle with the event and checks the point against this size, which the
    // router records for a routed event. The misses below at 320 and 200 depend on it.
    view.routed_size = {320, 200};
    const PointerEvent release{PointerKind::Up, PointerButton::Left};
    EXPECT_FALSE(app::continue_panel::active(view));
    EXPECT_EQ(app::continue_panel::pointer(view, release, 5, 5), UiCommands{});
    engine::play::Decision ack;
    ack.kind = engine::play::kAck;
    // The option named continue is second on purpose of the check: without a default the panel
    // looks it up by id and does not take the first option, as the Picture panel would.
    ack.options = {{"other", "O", {engine::input::Key{32}}, nullptr, true},
                   {"continue", "C", {engine::input::Key{13}}, nullptr, true}};
    view.pending = ack;
    EXPECT_TRUE(app::continue_panel::active(view));
    const UiCommands enter{ui::Input{engine::input::Key{13}}, ui::Input{engine::input::KeyUp{13}}};
    const UiCommands space{ui::Input{engine::input::Key{32}}, ui::Input{engine::input::KeyUp{32}}};
    EXPECT_EQ(app::continue_panel::pointer(view, release, 5, 5), enter);
    view.pending->default_id = "other";
    EXPECT_EQ(app::continue_panel::pointer(view, release, 319, 199), space);
    view.pending->default_id = "nobody";  // falls back to "continue"
    EXPECT_EQ(app::continue_panel::pointer(view, release, 0, 0), enter);
    // Each miss differs from an accepted click in one respect: a coordinate just outside the
    // panel, a press instead of a release, or the other button.
    struct Miss {
        PointerEvent event;
        std::int32_t x, y;
    } misses[] = {{release, 320, 5},
                  {release, 5, 200},
                  {release, -1, 5},
                  {{PointerKind::Down, PointerButton::Left}, 5, 5},
                  {{PointerKind::Up, PointerButton::Right}, 5, 5}};
    for (const Miss& m : misses)
        EXPECT_EQ(app::continue_panel::pointer(view, m.event, m.x, m.y), UiCommands{})
            << m.x << "," << m.y;
    // The default still names nobody, so both lookups fail and the click gives nothing rather than
    // some other option's key.
    view.pending->options[1].id = "later";  // neither a default nor "continue"
    EXPECT_EQ(app::continue_panel::pointer(view, release, 5, 5), UiCommands{});
    // The kind alone switches the panel off: the continue option is back, yet a menu is not
    // answered by it.
    view.pending->kind = engine::play::kMenu;
    view.pending->options[1].id = "continue";
    EXPECT_FALSE(app::continue_panel::active(view));
    EXPECT_EQ(app::continue_panel::pointer(view, release, 5, 5), UiCommands{});
}

}  // namespace
