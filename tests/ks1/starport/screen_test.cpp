/*
 * Drives the starport screen, its button loop and the request that closes an open service, by
 * queueing scripted keys and clicks and then reading back data-segment values, the cursor and
 * pixels. The loop tests hand starport_menu a table of fake services, so what ran shows where the
 * cursor was at each Enter. Others go through enter_starport or resume_starport, which supply the
 * services themselves. The return request is reached without a game object and outlives one, so a
 * request left raised would leak into the next menu; several tests therefore check that it ends in
 * its default state.
 */
#include "ks1/starport/screen.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <stdexcept>

#include "engine/play/answerer.h"
#include "ks1/starport/list_window.h"
#include "ks1/starport/shop_menu.h"
#include "tests/kit/play_stage.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace {

using namespace starport_test;
namespace starport = ks1::starport;
namespace state = ks1::state;

// Services that note the position they were started from.
starport::Services noting(std::vector<int>& ran) {
    // The closures hold ran by reference and p by value, so the vector must outlive the returned
    // Services, while each closure keeps its own position.
    starport::Services s;
    for (unsigned p = 0; p < 18; ++p)
        s.run[p] = [&ran, p](ks1::GroundGame&) { ran.push_back(int(p)); };
    return s;
}

// Every Enter appends the current position to ran, so the list proves the path as well as the end
// point. In "up from row 0 wraps to row 4", Up goes from 1 to 13 and Enter notes 13; Right and Up
// then lead to 11, which the second Enter notes.
TEST(StarportLoop, KeysAndClicksMoveTheCursorAndInvokeServices) {
    struct Case {
        const char* what;
        // Bit n enables row n, a row being the position divided by three. 0x03 leaves rows 0 and
        // 1, so a click on position 7, in row 2, changes nothing. Position 16 goes with bit 4 as
        // well: mask 0x10 still reaches it.
        std::uint8_t mask;
        std::vector<InputEvent> input;  // Esc is added
        std::vector<int> ran;
        int cursor;
    };
    const Case cases[] = {
        {"Enter invokes Information", 0xFF, {Key{kEnter}}, {1}, 1},
        {"left and right swap within a row",
         0xFF,
         {Key{kLeft}, Key{kEnter}, Key{kRight}, Key{kEnter}},
         {2, 1},
         1},
        {"up from row 0 wraps to row 4",
         0xFF,
         {Key{kUp}, Key{kEnter}, Key{kRight}, Key{kUp}, Key{kEnter}},
         {13, 11},
         11},
        {"up from Refuel goes to Buy cargo", 0xFF, {Key{kUp}, Key{kUp}, Key{kEnter}}, {10}, 10},
        {"up from Ship supplies goes to Sell cargo",
         0xFF,
         {Key{kUp}, Key{kLeft}, Key{kUp}, Key{kEnter}},
         {11},
         11},
        {"down from Refuel to Information, from Repairs to Save",
         0xFF,
         {Key{kUp}, Key{kDown}, Key{kEnter}, Key{kUp}, Key{kRight}, Key{kDown}, Key{kEnter}},
         {1, 2},
         2},
        {"right wraps the bottom row",
         0xFF,
         {Key{kUp}, Key{kLeft}, Key{kRight}, Key{kEnter}},
         {13},
         13},
        {"save's up goes to Repairs", 0xFF, {Key{kRight}, Key{kUp}, Key{kEnter}}, {14}, 14},
        {"mask 1: up and down stay, right goes to Save",
         1,
         {Key{kUp}, Key{kDown}, Key{kEnter}, Key{kRight}, Key{kEnter}},
         {1, 2},
         2},
        {"down across disabled rows", 0x11, {Key{kDown}, Key{kEnter}}, {13}, 13},
        {"up across disabled rows", 0x11, {Key{kUp}, Key{kUp}, Key{kEnter}}, {1}, 1},
        {"left steps over the bottom row", 0x10, {Key{kLeft}, Key{kLeft}, Key{kEnter}}, {16}, 16},
        // The first search step tests the old frame's row: from the disabled row 0, down steps
        // twice.
        {"without row 0 the cursor starts on Information",
         0x1E,
         {Key{kEnter}, Key{kDown}, Key{kEnter}},
         {1, 7},
         7},
        {"a click selects, a second invokes",
         0xFF,
         {press(5), press(5), press(8), Key{kEnter}},
         {5, 8},
         8},
        {"a click on a disabled button keeps the cursor", 0x03, {press(7), Key{kEnter}}, {1}, 1},
        {"a label position has no service", 0xFF, {Key{kEsc - 27 + 'x'}, Key{kEnter}}, {1}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Port port(c.mask);
        // The start position is given twice, in the cursor words here and as an argument to
        // starport_menu below; keep the two equal when changing a case.
        port.cursor_on(1);
        std::vector<InputEvent> input = c.input;
        input.push_back(Key{kEsc});
        port.input(input);
        std::vector<int> ran;
        starport::starport_menu(port.game, kit::kPortClass, 1, noting(ran));
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(port.cursor(), c.cursor);
        // An empty queue shows that the loop read the whole script up to the closing Esc and did
        // not return early.
        EXPECT_TRUE(port.host().events.empty());
        EXPECT_EQ(starport::return_request(), starport::ReturnRequest{});
    }
}

TEST(StarportLoop, AMaskOfZeroReturnsAtOnceAfterDrawing) {
    Port port(0);
    // One key takes two events once it is spaced out, so a count of two afterwards means that the
    // loop took neither.
    port.host().events = spaced({Key{kEnter}});
    starport::enter_starport(port.game);
    EXPECT_EQ(port.host().events.size(), 2u);  // nothing read
    // These values must be in place even though the loop never waits for a key: enter_starport
    // sets the class, the cursor and the text window before it looks for an enabled row.
    EXPECT_EQ(port.ds(starport::kStarportClass, 1), kit::kPortProfileClass);
    EXPECT_EQ(port.cursor(), 1);
    EXPECT_EQ(port.ds(ks1::shop_menu::kWindowLeft, 2), 162u);
    EXPECT_EQ(port.ds(ks1::shop_menu::kMessageLine, 2), 18u);
}

// The planet adds one, not its number: system 3 gives 2 * 3 = 6 with planet 0, and 7 with planet
// 2.
TEST(StarportLoop, TheStarportIndexCountsTheSystemTwiceAndThePlanetOnce) {
    for (const auto& [system, planet, index] :
         std::vector<std::tuple<int, int, unsigned>>{{0, 0, 0}, {3, 0, 6}, {3, 2, 7}}) {
        // Mask 0 makes enter_starport return without reading input, so the index can be checked
        // with nothing queued.
        Port port(0);
        state::party_poke_byte(port.game, 6, static_cast<std::uint32_t>(system));
        state::party_poke_byte(port.game, 7, static_cast<std::uint32_t>(planet));
        starport::enter_starport(port.game);
        EXPECT_EQ(port.ds(starport::kStarportIndex, 2), index);
    }
}

// The window pixel a service leaves, and how many moves it survives.
TEST(StarportLoop, TheTextWindowIsClearedOnTheThirdSearchStepAfterAService) {
    struct Case {
        unsigned service;
        std::vector<InputEvent> moves;
        bool cleared;
    };
    // What counts is search steps, not key presses, which is why two moves are enough from
    // position 4 while position 1 needs three.
    const Case cases[] = {
        {1, {Key{kRight}, Key{kLeft}}, false},
        {1, {Key{kRight}, Key{kLeft}, Key{kRight}}, true},
        {4, {Key{kRight}}, false},
        {4, {Key{kRight}, Key{kLeft}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("service {}, {} moves", c.service, c.moves.size()));
        Port port;
        port.cursor_on(c.service);
        // Enter comes first so that the service leaves its mark before the moves are made; the
        // final Esc ends the loop without a further move.
        std::vector<InputEvent> input = {Key{kEnter}};
        input.insert(input.end(), c.moves.begin(), c.moves.end());
        input.push_back(Key{kEsc});
        port.input(input);
        starport::Services s;
        // The mark goes to the page named by kDrawCell, while the check below reads the shown
        // page. The test depends on both being the same page.
        s.run[c.service] = [](ks1::GroundGame& g) {
            kit::poke_pixel(g.screen, ks1::menu::page_of_cell(g, ks1::render::kDrawCell), 20, 200,
                            3);
        };
        ks1::render::front_buffer(port.game);
        starport::starport_menu(port.game, kit::kPortClass, static_cast<std::uint16_t>(c.service),
                                s);
        // Colour 3 is the service's mark; 9 is what the pixel holds once the window has been
        // cleared.
        EXPECT_EQ(kit::peek_pixel(port.game.screen, port.shown_page(), 20, 200), c.cleared ? 9 : 3);
    }
}

// A service that shows a two-row menu and notes its result.
struct MenuService {
    // Holds one menu result per run of the service: 0 when the menu was left, otherwise the chosen
    // row counted from 1.
    std::vector<std::uint16_t> results;
    starport::Services services(std::vector<int>& ran) {
        starport::Services s = noting(ran);
        // Replaces position 4 alone; the other positions still just note themselves. The closure
        // keeps this and a reference to ran, so the MenuService and the vector must both outlive
        // the Services.
        s.run[4] = [this, &ran](ks1::GroundGame& g) {
            ran.push_back(4);
            const engine::Bytes title = {'B', 'a', 'n', 'k'};
            results.push_back(ks1::shop_menu::menu(g, title, {{'I', 'n'}, {'O', 'u', 't'}}));
        };
        return s;
    }
};

// All cases share one script, and ran tells the outcomes apart. If the click raises a request, the
// bank closes, the cursor goes to 7 and both remaining Enters run 7, giving 4, 7, 7. If it acts as
// a plain Esc, the first Enter reopens the bank and the second is used up inside its menu, giving
// 4, 4.
TEST(ReturnRequest, AClickOnAStarportButtonClosesTheServiceAndMovesTheCursor) {
    struct Case {
        const char* what;
        std::uint8_t mode;
        InputEvent click;
        std::vector<int> ran;  // after the click: Enter
        int cursor;
    };
    const Case cases[] = {
        {"an enabled button takes the cursor", 0, release_at(80, 145), {4, 7, 7}, 7},
        {"the Leave box keeps the service's button", 0, release_at(130, 15), {4, 4}, 4},
        {"the Leave box answers though the long title has none", 0, release_at(154, 22), {4, 4}, 4},
        {"a disabled button is a plain Esc", 0, release_at(80, 165), {4, 4}, 4},
        {"a row label is a plain Esc", 0, release_at(30, 145), {4, 4}, 4},
        {"mode 8 never raises the request", 8, release_at(80, 145), {4, 4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 0xF7 has bit 3 clear, so row 3 is the disabled row that the click at 80, 165 hits. The
        // name alone has 16 characters, which makes the title too long for a Leave box to be
        // drawn.
        Port port(0xF7, "a very long name");
        port.game.mode = c.mode;
        state::poke_ds_word(port.game, ks1::shop_menu::kNoBlink, 1);
        port.cursor_on(4);
        port.input({Key{kEnter}, c.click, Key{kEnter}, Key{kEnter}, Key{kEsc}});
        std::vector<int> ran;
        MenuService bank;
        starport::starport_menu(port.game, kit::kPortClass, 4, bank.services(ran));
        // The second Enter picks the menu's first row when the bank is open again.
        ASSERT_FALSE(bank.results.empty());
        // The service gets the same 0 for a raised request and for a plain Esc; the difference
        // shows only in the starport's cursor.
        EXPECT_EQ(bank.results[0], 0);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(port.cursor(), c.cursor);
        EXPECT_EQ(starport::return_request().state, 0);
        EXPECT_TRUE(port.host().events.empty());
    }
}

// An exception skips the normal end of the loop, so the request has to be cleared during unwinding
// as well. Otherwise the next menu on the thread would close by itself, because a raised request
// answers Esc without reading a key.
TEST(ReturnRequest, AServiceThatUnwindsLeavesNoRequestBehind) {
    Port port;
    port.game.mode = 0;
    port.cursor_on(4);
    port.input({Key{kEnter}, release_at(80, 145)});
    starport::Services s;
    s.run[4] = [](ks1::GroundGame& g) {
        EXPECT_EQ(ks1::shop_menu::menu(g, {}, {{'A'}}), 0);
        // State 2 is a raised request, and 7 is the position of the button that was clicked. The
        // service can still see it here, since it is cleared only after the service has ended.
        EXPECT_EQ(starport::return_request(), (starport::ReturnRequest{2, 7}));
        throw std::runtime_error("unwound");
    };
    EXPECT_THROW(starport::starport_menu(port.game, kit::kPortClass, 4, s), std::runtime_error);
    EXPECT_EQ(starport::return_request(), starport::ReturnRequest{});
    // The next menu on this thread reads its keys.
    port.input({Key{kEnter}});
    // Result 1 means that Enter was read and chose the first row. With a request still raised the
    // menu would have returned 0.
    EXPECT_EQ(ks1::shop_menu::menu(port.game, {}, {{'A'}}), 1);

    // Entering the starport clears a request left by some other path.
    starport::return_request() = {2, 5};
    Port again(0);
    starport::enter_starport(again.game);
    EXPECT_EQ(starport::return_request(), starport::ReturnRequest{});
}

TEST(ReturnRequest, RaisedOnlyForANewClickOutsideScenariosAndContinuations) {
    // Only pending() matters here: its true answer is what keeps a click from raising the request.
    // The other hooks report nothing.
    struct Pending : ks1::ScenarioHooks {
        bool apply(ks1::GroundGame&) override { return false; }
        bool pending() override { return true; }
        std::optional<std::string> probe() override { return std::nullopt; }
        std::optional<std::string> enter_space(ks1::SpaceGame&) override { return std::nullopt; }
        std::optional<std::uint32_t> note(std::string_view) override { return std::nullopt; }
    };
    Port port;
    port.game.mode = 0;
    // State 1 is the armed state, from which a click can raise the request. It is set by hand
    // because no starport_menu is running here.
    starport::return_request() = {1, 0};
    port.input({release_at(80, 145)});
    EXPECT_EQ(starport::shop_key(port.game), 27);
    EXPECT_EQ(starport::return_request(), (starport::ReturnRequest{2, 7}));
    // Raising the request also uses up the click: both mouse marks are reset, so the next key wait
    // does not take the same click for a new one.
    EXPECT_FALSE(port.game.mouse_seen);
    EXPECT_EQ(port.ds(starport::kMouseMoved, 2), 0u);
    // While it is raised no key is read.
    port.input({Key{'a'}});
    EXPECT_EQ(starport::shop_key(port.game), 27);
    // Both events of the one key are still queued, so the 27 came from the raised request and not
    // from input.
    EXPECT_EQ(port.host().events.size(), 2u);

    starport::return_request() = {1, 0};
    port.game.scenario = std::make_unique<Pending>();
    port.input({release_at(80, 145)});
    // With a scenario pending the same click still reads as Esc, but the request stays armed and
    // names no position.
    EXPECT_EQ(starport::shop_key(port.game), 27);
    EXPECT_EQ(starport::return_request(), (starport::ReturnRequest{1, 0}));
}

TEST(StarportVisit, EveryDecisionAtTheKeyWaitsIsTheStarportsOwn) {
    Port port;
    ks1::GroundGame& game = port.game;
    game.host = std::make_unique<kit::SessionHost>();
    // The game owns the new host, so this reference is good only until game.host is replaced.
    auto& host = static_cast<kit::SessionHost&>(*game.host);
    std::vector<std::string> sites;
    // The picks in order: the bank is run and asks nothing, so the loop asks again; the
    // information office then waits for its own key and takes the first "back"; the last "back"
    // leaves the starport. That gives four questions, of which the third is not the loop's.
    std::deque<std::string> picks = {"cmd:bank", "cmd:info", "back", "back"};
    host.session.answer_hook = [&](engine::play::PlaySession& s) {
        sites.push_back(s.pending()->context.routine);
        // An ASSERT inside the lambda returns from the lambda only, not from the test. Here it
        // keeps front() from being called on an empty deque.
        ASSERT_FALSE(picks.empty());
        ASSERT_TRUE(
            engine::answerer::choose(s, {s.pending()->id, engine::play::PickId{picks.front()}}));
        picks.pop_front();
    };
    starport::enter_starport(game);
    EXPECT_TRUE(picks.empty());
    // The information office's key wait is its own.
    EXPECT_EQ(sites, (std::vector<std::string>{"13FF2", "13FF2", "161EE", "13FF2"}));
    EXPECT_EQ(starport::return_request(), starport::ReturnRequest{});
}

TEST(StarportResume, TheCursorWordsChooseTheStartButton) {
    struct Case {
        unsigned at;
        int ran;
    };
    // Position 4's frame is found; a frame of no position starts on Information.
    for (const Case& c : {Case{4, 4}, Case{16, 16}, Case{99, 1}}) {
        Port port;
        // Positions run from 0 to 17, so 99 stands for no position: the left edge is overwritten
        // with 1, which matches no button's frame.
        if (c.at < 18)
            port.cursor_on(c.at);
        else
            ks1::state::poke_ds_word(port.game, starport::kCursorLeft, 1);
        // The resumed loop runs the starport's own services; the information office reads a
        // key, the other services return at once.
        port.input({Key{kEnter}, Key{kEsc}, Key{kEsc}});
        starport::resume_starport(port.game);
        // The starport's own services note nothing, so the cursor stands in for what ran. The
        // queue is not checked for being empty, because only the information office uses up the
        // first Esc; after another service one Esc is left over.
        EXPECT_EQ(port.cursor(), c.ran);
    }
}

// The screen: layout items, the Leave box, the cursor frame, and the labels.
TEST(StarportScreen, DrawsLayoutTitleLeaveBoxLabelsAndCursor) {
    // " STARPORT" adds nine characters to the name, so "abcdef" gives a title of 15, which still
    // leaves room for the box, and "abcdefg" gives 16, which does not. Mode 8 has no box whatever
    // the length.
    struct Case {
        const char* what;
        std::uint8_t mode;
        std::string name;
        bool leave;
    };
    const Case cases[] = {
        {"a short title in mode 0", 0, "ovrel", true},
        {"a title of 15 characters", 0, "abcdef", true},
        {"a title of 16 characters", 0, "abcdefg", false},
        {"mode 8", 8, "ovrel", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Port port(0x13, c.name, [](kit::BootWorld& w) { w.ds.byte(starport::kPictureChoice, 2); });
        port.game.mode = c.mode;
        port.cursor_on(5);
        ks1::render::front_buffer(port.game);
        const unsigned page = port.shown_page();
        // A copy, which must be taken before the draw: afterwards it could no longer stand for the
        // old picture.
        engine::fb::Framebuffer want = port.game.screen;
        starport::draw_starport_screen(port.game, 1);
        // Apart from the drawn pixels below, the expected screen is the old one.
        kit::poke_pixel(want, page, 1, 1, kit::stpt_colour(0));
        kit::poke_pixel(want, page, 22, 27, kit::stpt_colour(18));
        kit::poke_pixel(want, page, 24, 83, kit::stpt_colour(12));
        const kit::PortFrame f = kit::port_frame(5);
        // Both ends are included. The top and bottom edges are checked over their full width; the
        // sides are not.
        for (int x = f.left; x <= f.right; ++x) {
            EXPECT_EQ(kit::peek_pixel(port.game.screen, page, f.top, x), 6) << x;
            EXPECT_EQ(kit::peek_pixel(port.game.screen, page, f.bottom, x), 6) << x;
        }
        // The inner part, rows 13 to 20 from column 125 on, is left out because the word in the
        // box is drawn there. Elsewhere colour 7 must be present with the box and absent without
        // it.
        for (int y = 11; y <= 22; ++y)
            for (int x = 121; x <= 154; ++x)
                if (y < 13 || y > 20 || x < 125) {
                    EXPECT_EQ(kit::peek_pixel(port.game.screen, page, y, x) == 7, c.leave)
                        << y << "," << x;
                }
        for (const auto& [y, x] : {std::pair{1, 1}, {22, 27}, {24, 83}})
            EXPECT_EQ(kit::peek_pixel(port.game.screen, page, y, x),
                      kit::peek_pixel(want, page, y, x));
        std::map<std::int64_t, std::string> lines = kit::page_lines(port.game.screen, page);
        // Joined into one string so that a label is found whatever line it is on, and a failure
        // prints the whole page.
        std::string all;
        for (const auto& [y, text] : lines) all += fmt::format("{}:{}|", y, text);
        std::string title = c.name;
        for (char& ch : title) ch = static_cast<char>(std::toupper(ch));
        // The Leave box covers the end of a title drawn with the kit font's wider glyphs.
        EXPECT_TRUE(lines[8].starts_with(c.leave ? title : title + " STARPORT")) << all;
        EXPECT_EQ(all.find("Leave") != std::string::npos, c.leave) << all;
        // Rows 0, 1 and 4 are enabled: their buttons are labelled, Bank on two lines.
        EXPECT_NE(all.find("Info"), std::string::npos) << all;
        EXPECT_NE(all.find("Desk"), std::string::npos) << all;
        // Belongs to a row that mask 0x13 leaves disabled, so it must not appear.
        EXPECT_EQ(all.find("Hire"), std::string::npos) << all;
        EXPECT_NE(all.find("stores"), std::string::npos) << all;
        EXPECT_NE(all.find("Crew"), std::string::npos) << all;  // row labels always
        EXPECT_NE(all.find("Good"), std::string::npos) << all;  // greeting 1
        // The draw leaves the menu colour at 6, the same colour as the cursor frame.
        EXPECT_EQ(port.ds(ks1::menu::kColour, 1), 6u);
    }
}

}  // namespace
