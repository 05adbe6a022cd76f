// The Picture panel's tables of the ship stations, the starport screen's boxes, the priced shop
// rows picked for the Buy panel and map points.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "app/panels/picture.h"

namespace {

using app::panels::GameView;
using app::panels::PanelRect;
using app::picture::StationArea;
using app::window::PointerButton;
using app::window::PointerEvent;
using app::window::PointerKind;
using app::window::UiCommands;
using engine::input::Key;
using engine::input::KeyUp;
using engine::textlog::TextRun;
using ks1::scene::Scene;
using ks1::scene::ScreenKind;
namespace ui = app::window::ui;

// One glyph per character of the text from (x, y), 6 apart.
void put(std::vector<TextRun>& screen, std::string_view text, std::int64_t x, std::int64_t y) {
    // The position is passed by value and moves 6 after each glyph, so the caller works out where
    // a following string must begin. "Welcome to the" is 14 characters from x 40, so it ends at 40
    // + 14 * 6 = 124, which is where the starport test puts " STARPORT" to make one unbroken line.
    for (const char c : text) {
        TextRun run;
        run.x = x;
        run.y = y;
        run.width = run.ink_width = 6;
        run.height = 8;
        run.text = {static_cast<std::uint8_t>(c)};
        screen.push_back(std::move(run));
        x += 6;
    }
}

// The id is fixed at "d:7" because the buy selection tests compare a stored id with it. A test
// that needs a list overrides the kind afterwards.
engine::play::Decision decision_at(std::string program, std::string tag) {
    engine::play::Decision d;
    d.kind = engine::play::kMenu;
    d.id = "d:7";
    d.context.program = std::move(program);
    d.context.routine = std::move(tag);
    return d;
}

// Without key words the area only names what lies under the pointer, and a click there goes on as
// a mouse event at the same point.
StationArea label(std::string text) {
    return {std::move(text), std::nullopt};
}
// With a key word, a click on the area sends that key in place of the mouse event.
StationArea keyed(std::string text, std::uint16_t word) {
    return {std::move(text), std::vector<std::uint16_t>{word}};
}

// A station is recognised by the pending decision's tag or by a heading on the screen. The common
// controls need neither, so their cases leave both null. A tag that names no station, such as
// "other", still lets the heading decide.
TEST(StationArea, ByTagByScreenTextAndCommonControls) {
    struct Case {
        const char* tag;   // the decision's site; null: no decision
        const char* word;  // drawn on the screen; null: nothing
        // Adds a row box to the decision, so a case that sets it must also have a tag, as the
        // decision exists only then.
        bool missiles;
        std::uint32_t x, y;
        std::optional<StationArea> want;
    };
    // The two "955C" cases at (240, 175) differ only in the row box, and that alone turns the
    // plain Target label into the missile wording.
    const std::vector<Case> cases = {
        // common controls, whatever the station
        {nullptr, nullptr, false, 220, 10, label("Back to flight - Esc")},
        {nullptr, nullptr, false, 220, 60, keyed("Communications - V, F6", 0x165)},
        {nullptr, nullptr, false, 73, 56, keyed("Pilot station - V, F1", 0x160)},
        {nullptr, nullptr, false, 296, 85, keyed("Ship's bay - V, F8", 0x167)},
        {nullptr, nullptr, false, 30, 65, label("Assign crew - A")},
        {nullptr, nullptr, false, 30, 75, label("Choose station - V")},
        {nullptr, nullptr, false, 10, 90, label("Tactical map - X")},
        {nullptr, nullptr, false, 150, 120, std::nullopt},  // no station found
        // by the site tag
        {"9FDB", nullptr, false, 210, 157, label("Turn gun left - Left arrow")},
        {"955C", nullptr, false, 225, 160, label("Turn gun right - Right arrow")},
        {"955C", nullptr, false, 240, 175, label("Target - T")},
        {"955C", nullptr, false, 280, 175, label("Fire (after Target) - F")},
        {"955C", nullptr, true, 240, 175, label("Tar = Target: aim, then click a tube - T")},
        {"955C", nullptr, true, 210, 190, label("Rel = Reload missiles - R")},
        {"955C", nullptr, true, 150, 170,
         keyed("Missile tube 1 - click Tar first, then this - 1", '1')},
        {"955C", nullptr, true, 207, 192,
         keyed("Missile tube 4 - click Tar first, then this - 4", '4')},
        {"121C", nullptr, false, 130, 180, label("Load program - L")},
        {"121C", nullptr, false, 200, 180, std::nullopt},  // between Run and Stop
        {"pilot", nullptr, false, 150, 140, label("Thrust down - Down arrow")},
        {"medical", nullptr, false, 220, 172, label("Medical - R")},
        {"engineer", nullptr, false, 130, 170, label("Repair component - R")},
        // by the words on the screen
        {"other", "PILOT:", false, 150, 120, label("Thrust up - Up arrow")},
        {nullptr, "COMMS:", false, 170, 110, label("Channel up - Up arrow")},
        {nullptr, "COMMUNICATIONS:", false, 130, 101, label("Communications - Enter")},
        {nullptr, "MEDICAL:", false, 170, 180, label("Medical - H")},
        {nullptr, "GUN2:", false, 210, 157, label("Turn gun left - Left arrow")},
        {nullptr, "COMPUTER:", false, 210, 185, label("Stop program - S")},
        {nullptr, "PILOT", false, 150, 120, std::nullopt},  // the word needs its colon
        // x 23..71 outside the two rows goes to the station's own controls
        {nullptr, "PILOT:", false, 30, 100, std::nullopt},
    };
    for (const Case& c : cases) {
        GameView view;
        if (c.tag) view.pending = decision_at("s", c.tag);
        if (c.word) put(view.frame.text.shown, c.word, 4, 4);
        // The box holds row index, x, y, width and height, so it covers x 209 to 230 and y 168 to
        // 190. Tube 4 at (207, 192) answers although it lies outside the box.
        if (c.missiles) view.pending->row_boxes = {{0, 209, 168, 22, 23}};
        EXPECT_EQ(app::picture::station_area(view, c.x, c.y), c.want)
            << (c.tag ? c.tag : "-") << " " << (c.word ? c.word : "-") << " " << c.x << "," << c.y;
    }
}

// The panel is 320 by 200 from the origin, so a point given to the pointer comes back unchanged in
// the mouse event.
TEST(PicturePointer, StationScreenHoverAndKeys) {
    GameView view;
    view.pending = decision_at("s", "pilot");
    const Scene space{ScreenKind::Space};
    const PanelRect whole{0, 0, 320, 200};
    // A move first clears the hovered target, then sets the tooltip to the area's label.
    EXPECT_EQ(app::picture::pointer(whole, space, view, {PointerKind::Move}, 150, 120),
              (UiCommands{ui::Hover{}, ui::Tooltip{"Thrust up - Up arrow"}}));
    const PointerEvent up{PointerKind::Up, PointerButton::Left};
    // A keyed area sends its key press alone, with no mouse event and no release.
    EXPECT_EQ(app::picture::pointer(whole, space, view, up, 101, 60),
              (UiCommands{ui::Input{Key{0x161}}}));
    // With a tooltip showing, the same click first sends an empty one to take it down, and the key
    // follows.
    view.tooltip = "Gunner 1 - V, F2";
    EXPECT_EQ(app::picture::pointer(whole, space, view, up, 101, 60),
              (UiCommands{ui::Tooltip{}, ui::Input{Key{0x161}}}));
    // A label without keys is the click itself.
    EXPECT_EQ(app::picture::pointer(whole, space, view, up, 150, 120),
              (UiCommands{ui::Input{engine::input::MouseEvent{4, 0, 150, 120}}}));
}

// A box answers only where its word is drawn: "Fuel" at (70, 106) makes the box around it live,
// while the one below at (80, 130) has no glyph and stays silent.
TEST(StarportButtons, BoxesWithAGlyphOnTheStarportScreen) {
    GameView view;
    view.pending = decision_at("t", "1234");
    put(view.frame.text.shown, "Welcome to the", 40, 8);
    put(view.frame.text.shown, " STARPORT", 124, 8);
    put(view.frame.text.shown, "Fuel", 70, 106);
    put(view.frame.text.shown, "Done", 160, 178);
    put(view.frame.text.shown, "Exit", 124, 13);
    // A hit sends the mouse event at the clicked point, then the press and release of the box's
    // key, in that order.
    auto answer = [](std::int16_t x, std::int16_t y, std::uint16_t key) {
        return UiCommands{ui::Input{engine::input::MouseEvent{16, 0, x, y}}, ui::Input{Key{key}},
                          ui::Input{KeyUp{key}}};
    };
    // The Fuel box includes both its corners, (67, 104) and (111, 121), so x 112 is the first
    // column outside it. Done and Fuel both answer with 13, Exit with 27. An empty want means the
    // click sends nothing.
    struct Case {
        std::int64_t x, y;
        UiCommands want;
    } cases[] = {{80, 110, answer(80, 110, 13)},
                 {67, 104, answer(67, 104, 13)},
                 {111, 121, answer(111, 121, 13)},
                 {112, 110, {}},  // the empty cell beside
                 {80, 130, {}},
                 {200, 190, answer(200, 190, 13)},
                 {130, 15, answer(130, 15, 27)},
                 {155, 15, {}}};
    for (const Case& c : cases)
        EXPECT_EQ(app::picture::starport_buttons(view, c.x, c.y), c.want) << c.x << "," << c.y;

    // Through the panel's pointer, before the decision's own rows.
    const PointerEvent up{PointerKind::Up, PointerButton::Left};
    EXPECT_EQ(app::picture::pointer({0, 0, 320, 200}, Scene{ScreenKind::Ground}, view, up, 80, 110),
              answer(80, 110, 13));

    // Each copy below changes one thing in the view that just answered, so each condition is shown
    // to be needed by itself. Here only the routine differs, and the words on the screen are not
    // enough.
    GameView services = view;
    services.pending->context.routine = "13FF2";
    EXPECT_EQ(app::picture::starport_buttons(services, 80, 110), UiCommands{});
    // The selection carries the pending decision's own id, "d:7", so a purchase is already under
    // way and the boxes hold back.
    GameView buying = view;
    buying.buy_selection = std::pair{std::string("d:7"), std::uint64_t{0}};
    EXPECT_EQ(app::picture::starport_buttons(buying, 80, 110), UiCommands{});
    // The same routine and the same words under program "s" do not count as the starport.
    GameView flight = view;
    flight.pending->context.program = "s";
    EXPECT_EQ(app::picture::starport_buttons(flight, 80, 110), UiCommands{});
    GameView elsewhere = view;
    // Glyphs 14 to 22 are the nine of " STARPORT", since the 14 of "Welcome to the" were put
    // first. Changing the order or text of those two calls shifts these indexes.
    elsewhere.frame.text.shown.erase(elsewhere.frame.text.shown.begin() + 14,
                                     elsewhere.frame.text.shown.begin() + 23);
    EXPECT_EQ(app::picture::starport_buttons(elsewhere, 80, 110), UiCommands{});
}

// A click on a priced row becomes a selection for the Buy panel; the row's own key, 'a' for the
// first, is not sent.
TEST(PicturePointer, PricedShopRowPicksForTheBuyPanel) {
    GameView view;
    engine::play::Decision d = decision_at("t", "11571");
    d.kind = engine::play::kList;
    d.title = "Weapons";
    engine::play::List list;
    // The third field is whether the row can be chosen, and the fourth repeats the price shown in
    // the text.
    list.rows = {{"r0", "Laser^$100", true, 100, 0, 0, 0, {Key{'a'}}},
                 {"r1", "Sword^$50", false, 50, 0, 0, 0, {Key{'b'}}}};
    list.increase = {Key{43}};
    list.decrease = {Key{0x14A}};
    list.submit = {Key{13}};
    d.list = list;
    // The boxes lie one under the other, y 100 to 109 and 110 to 119, so a click at y 105 hits the
    // first row and one at y 115 the second.
    d.row_boxes = {{0, 10, 100, 100, 10}, {1, 10, 110, 100, 10}};
    view.pending = d;
    const Scene ground{ScreenKind::Ground};
    const PanelRect whole{0, 0, 320, 200};
    const PointerEvent up{PointerKind::Up, PointerButton::Left};
    EXPECT_EQ(app::picture::pointer(whole, ground, view, up, 20, 105),
              (UiCommands{ui::BuySelection{0}}));
    EXPECT_EQ(app::picture::pointer(whole, ground, view, up, 20, 115), UiCommands{});  // disabled
    // The pad's + and keypad minus only page the list: dropped. Its Enter submits.
    EXPECT_EQ(app::picture::pointer(whole, ground, view, up, 270, 172), UiCommands{});
    EXPECT_EQ(app::picture::pointer(whole, ground, view, up, 270, 182), UiCommands{});
    EXPECT_EQ(app::picture::pointer(whole, ground, view, up, 200, 172),
              (UiCommands{ui::Input{Key{13}}, ui::Input{KeyUp{13}}}));
    // While a selection for this same decision stands, a click on a row sends nothing. The match
    // is by id, so the one left from "d:6" below does not block a new pick.
    view.buy_selection = std::pair{std::string("d:7"), std::uint64_t{0}};
    EXPECT_EQ(app::picture::pointer(whole, ground, view, up, 20, 105), UiCommands{});
    view.buy_selection = std::pair{std::string("d:6"), std::uint64_t{0}};  // an older decision
    EXPECT_EQ(app::picture::pointer(whole, ground, view, up, 20, 105),
              (UiCommands{ui::BuySelection{0}}));
}

// The result is a 16-bit cell, so huge, infinite and NaN inputs have to be brought into range
// before the conversion, which C++ leaves undefined for values that do not fit.
TEST(ClampPoint, FlooredOntoTheMap) {
    // The scene shares this map object, so the later changes to its size reach the scene without
    // assigning it again.
    auto map = std::make_shared<ks1::scene::SceneMap>();
    map->cols = 20;
    map->rows = 12;
    Scene scene{ScreenKind::Ground};
    scene.map = map;
    using P = std::pair<std::int16_t, std::int16_t>;
    // Fractions drop to the cell they lie in, and the upper limit is the last index: x 25 on 20
    // columns gives 19.
    EXPECT_EQ(app::picture::clamp_point(3.7, 4.2, scene), (P{3, 4}));
    EXPECT_EQ(app::picture::clamp_point(-2.5, 11.99, scene), (P{0, 11}));
    EXPECT_EQ(app::picture::clamp_point(25.0, 1e12, scene), (P{19, 11}));
    EXPECT_EQ(
        app::picture::clamp_point(std::nan(""), -std::numeric_limits<double>::infinity(), scene),
        (P{0, 0}));
    // The cap keeps the last column, 32767 - 1 = 32766, within the signed 16-bit result.
    map->cols = 60000;  // counted as 32,767
    EXPECT_EQ(app::picture::clamp_point(1e9, 0, scene), (P{32766, 0}));
    // With no rows the last index would be -1, yet y comes out as 0, so a caller cannot take the
    // result as proof that the cell exists.
    map->rows = 0;
    EXPECT_EQ(app::picture::clamp_point(5, 5, scene), (P{5, 0}));
}

}  // namespace
