/*
 * Checks the in-flight screens by poking words and bytes into a game image, queuing events on a
 * fake host, calling one screen routine and then reading back the image and the framebuffer. Time
 * comes from a scripted observer where a test depends on the clock. The host also records the
 * decisions it is handed, which tells a human player apart from an agent. Events have to be queued
 * before the call, because the routines read their keys and clicks from that queue while they run.
 */
#include "ks1/space/flight_screens.h"

#include <gtest/gtest.h>

#include "engine/present/prim.h"
#include "ks1/space/fuel_panel.h"
#include "ks1/space/space_assets.h"
#include "ks1/space/space_frames.h"
#include "ks1/space/space_hooks.h"
#include "ks1/space/space_image.h"
#include "ks1/space/system_objects.h"
#include "ks1/space/system_view.h"
#include "tests/kit/screen.h"
#include "tests/kit/space.h"
#include "tests/ks1/space/space_view_kit.h"

namespace {

using namespace ks1;
using namespace ks1::state;
using engine::input::Key;
using engine::input::MouseEvent;
using space_view_test::text_in_rows;

Bytes bytes_of(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// Answers the clock from a list; the last reading repeats.
class Clocked final : public SpaceObserver {
public:
    // The list must hold at least one reading: clock_reading indexes with readings.size() - 1,
    // which wraps for an empty vector.
    explicit Clocked(std::vector<std::uint32_t> r) : readings(std::move(r)) {}
    std::vector<std::uint32_t> readings;
    std::size_t next = 0;
    std::optional<std::uint32_t> clock_reading(SpaceGame&) override {
        // next goes on counting past the end, so min pins the index to the last reading; with
        // three readings, calls 3, 4 and 5 all answer readings[2].
        const std::uint32_t v = readings[std::min(next, readings.size() - 1)];
        ++next;
        return v;
    }
    void event(SpaceGame&, std::uint8_t) override {}
    std::optional<std::uint32_t> seed(SpaceGame&) override { return std::nullopt; }
    void finished(SpaceGame&, std::string_view) override {}
};

// The wait lasts from reading 100 to reading 150, so a pending due tick moves on by 50 and 1000
// becomes 1050. A due tick of 0 has to stay 0, or an idle entry would turn into a scheduled one.
// The third reading, 777, ends up in the wait mark. Both keys end the wait, but only 't' is left
// in the key byte, as its PC scan code 0x14; after 'p' the byte is 0.
TEST(FlightScreens, KeyWaitMovesDueTicksAndKeepsOtherKeys) {
    for (const std::uint16_t key : {std::uint16_t{'t'}, std::uint16_t{'p'}}) {
        SCOPED_TRACE(key);
        auto f = kit::space_fixture();
        SpaceGame& g = f->game;
        g.observer = std::make_shared<Clocked>(std::vector<std::uint32_t>{100, 150, 777});
        space_poke_byte(g, kSpaceKeyByte, 0);
        space_poke_byte(g, kSetAsideKey, 0);
        space_poke_dword(g, kTaskDue, 1000);
        space_poke_dword(g, kTaskDue + 4, 0);
        // This due tick lies 16 below the 32-bit limit, so adding the wait of 50 wraps it to 34,
        // which is 0x22.
        space_poke_dword(g, kTaskDue + 36, 0xFFFFFFF0u);
        // A starting value unlike any clock reading, so that finding 777 afterwards proves the
        // mark was rewritten.
        space_poke_dword(g, kWaitMark, 5);
        f->host->events.push_back(Key{key});
        read_flight_key(g);
        EXPECT_EQ(space_peek_dword(g, kTaskDue), 1050u);
        EXPECT_EQ(space_peek_dword(g, kTaskDue + 4), 0u);
        EXPECT_EQ(space_peek_dword(g, kTaskDue + 36), 0x22u);  // wraps
        EXPECT_EQ(space_peek_dword(g, kWaitMark), 777u);
        EXPECT_EQ(space_peek_word(g, kScrollDirection), 0xFFFF);
        EXPECT_EQ(space_peek_byte(g, kSpaceKeyByte), key == 't' ? 0x14 : 0);
    }
}

// The site tags of the decisions the host was handed, in order.
std::vector<std::string> routines(const kit::SpaceFixture& f) {
    std::vector<std::string> out;
    for (const auto& d : f.host->presented) out.push_back(d.context.routine);
    return out;
}

// Both key bytes are cleared so that no key already in the image can answer a wait; the key that
// does must come from the host's queue.
std::unique_ptr<kit::SpaceFixture> human_ui() {
    auto f = kit::space_fixture();
    f->game.ui_mode = true;
    space_poke_byte(f->game, kSpaceKeyByte, 0);
    space_poke_byte(f->game, kSetAsideKey, 0);
    return f;
}

// Glyphs are 8 pixels wide, so the ten characters of the second line cover columns 88..167. Their
// centre, 128, is also the middle between the two columns probed at 20 and 235, so the line is
// centred in the box and not on the 320-pixel screen.
TEST(FlightScreens, NoticeCentresTheSecondLineUnderTheBanner) {
    const kit::TextLogOn log;
    auto f = human_ui();
    SpaceGame& g = f->game;
    f->host->events.push_back(Key{'x'});
    flight_notice(g, bytes_of("NO SAVE OR LOAD IN FLIGHT"), bytes_of("LAND FIRST"));
    // The same text and pixels are expected on both pages, so the notice is visible whichever page
    // is being shown.
    for (unsigned page : {0u, 1u}) {
        EXPECT_EQ(text_in_rows(g, page, 103, 103), "LAND FIRST");
        const auto runs = engine::textlog::page_text(g.assets.fb, page).shown;
        const auto first =
            std::find_if(runs.begin(), runs.end(), [](const auto& r) { return r.y == 103; });
        // The iterator is dereferenced next, so a missing run has to stop the test here.
        ASSERT_NE(first, runs.end());
        EXPECT_EQ(first->x, 88);
        EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 113, 20), 0);
        EXPECT_EQ(kit::peek_pixel(g.assets.fb, page, 113, 235), 0);
        EXPECT_EQ(text_in_rows(g, page, 89, 89), "NO SAVE OR LOAD IN FLIGHT");
    }
    EXPECT_EQ(space_peek_byte(g, kSpaceKeyByte), 0);  // the notice takes its key

    // An agent or an observer: nothing drawn, no wait (no key is queued).
    auto a = human_ui();
    a->host->agent = true;
    // Comparing all the planes catches a stray pixel on either page.
    const auto planes = a->game.assets.fb.planes;
    flight_notice(a->game, bytes_of("X"), bytes_of("Y"));
    EXPECT_EQ(a->game.assets.fb.planes, planes);
}

// Station 5 raises the notice and hands the host one decision, while station 8 must do neither.
// The notice is erased again before the call returns, so its text has to be caught while it is up.
TEST(FlightScreens, UnmannedStationNotice) {
    const kit::TextLogOn log;
    for (const std::uint32_t station : {5u, 8u}) {
        auto f = human_ui();
        SpaceGame& g = f->game;
        std::string seen;
        // Runs during the call and reads the page that the toggle byte's low bit selects; seen
        // stays empty if the host is never notified.
        f->host->on_notify = [&](engine::AnyRef) {
            seen = text_in_rows(g, space_peek_byte(g, kPageToggleByte) & 1u, 89, 89);
        };
        f->host->events.push_back(Key{' '});
        f->host->decisions = true;
        // Paints rows 86..99 of page 0 in colour 3, the band the notice covers, so that a band not
        // put back shows up as another colour.
        engine::prim::fill_rect(g.assets.fb, 0, 0, 86, 0, 14, 320, 3, 0);
        // Both snapshots must follow the fill and precede the call, since they are the state the
        // notice has to restore.
        const Bytes image = g.image;
        const auto planes = g.assets.fb.planes;
        station_unmanned_notice(g, station, {});
        if (station == 5) {
            EXPECT_EQ(seen, "NO ONE AT COMMS: ASSIGN FIRST");
            EXPECT_EQ(routines(*f), std::vector<std::string>{"notice"});
        } else {
            EXPECT_EQ(seen, "");
            EXPECT_TRUE(routines(*f).empty());
        }
        // The band comes back; the kept words and the style are as before.
        for (int row = 86; row < 100; ++row)
            EXPECT_EQ(kit::peek_pixel(g.assets.fb, 0, row, 100), 3) << row;
        for (const std::uint16_t at : {0x0345, 0x49EE, 0x2A15, 0x2792, 0x2794})
            EXPECT_EQ(space_peek_word(g, at), image_word(image, at)) << at;
        if (station == 8) {
            EXPECT_EQ(g.assets.fb.planes, planes);
        }
    }
}

// Writes the click map as 9-byte records: four words for row, column, height and width, then one
// code byte. The second record therefore starts at kFlightClickMap + 9 with its code at + 17. An
// all-zero record follows the two buttons.
void put_buttons(SpaceGame& g) {
    // (row, column, height, width, code): Yes at rows 150..159, No at rows 170..179.
    const std::array<std::array<std::uint16_t, 5>, 3> entries = {
        {{150, 40, 10, 30, 0x1F}, {170, 40, 10, 30, 0x21}, {0, 0, 0, 0, 0}}};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto at = static_cast<std::uint16_t>(kFlightClickMap + 9 * i);
        for (std::uint16_t k = 0; k < 4; ++k)
            space_poke_word(g, static_cast<std::uint16_t>(at + 2 * k), entries[i][k]);
        space_poke_byte(g, static_cast<std::uint16_t>(at + 8),
                        static_cast<std::uint8_t>(entries[i][4]));
    }
    space_poke_byte(g, kQuitTexts + 8, 0xFF);
}

// Takes the row first, as the click map does, while MouseEvent wants the column before the row.
MouseEvent click(std::int16_t row, std::int16_t col) {
    return MouseEvent{2, 1, col, row};
}

// Confirming returns 27, the Esc code, and declining returns 78, the letter N, so pressing Esc
// gives 78 and pressing Y gives 27. Other keys and clicks outside the buttons leave the question
// open. The last case probes one pixel beyond each edge of Yes: rows 149 and 160, columns 39 and
// 70, around rows 150..159 and columns 40..69.
TEST(FlightScreens, QuitConfirmationKeys) {
    using Events = std::vector<engine::input::InputEvent>;
    const struct {
        const char* name;
        Events events;
        std::uint16_t want;
    } cases[] = {
        {"Esc", {Key{27}}, 78},
        {"N", {Key{'n'}}, 78},
        {"Y", {Key{'y'}}, 27},
        {"another key, then Y", {Key{'a'}, Key{'y'}}, 27},
        {"the Yes button", {click(155, 50)}, 27},
        {"the No button", {click(175, 50)}, 78},
        {"beside the buttons, then Esc",
         {click(149, 50), click(160, 50), click(155, 39), click(155, 70), Key{27}},
         78},
    };
    for (const bool agent : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (agent ? " (agent)" : ""));
            auto f = kit::space_fixture();
            SpaceGame& g = f->game;
            f->host->agent = agent;
            put_buttons(g);
            // An idle poll after each event: one event reaches each wait.
            for (const auto& e : c.events) {
                f->host->events.push_back(e);
                f->host->events.push_back(engine::input::Idle{});
            }
            // A human host that wants decisions is handed the confirmation once. An agent that
            // wants them holds the clock until it answers, which this host never does, so the
            // agent runs here without decisions and is handed none.
            f->host->decisions = !agent;
            EXPECT_EQ(confirm_quit_flight(g), c.want);
            // The count constructor yields one "4ED0" for a human and an empty list for an agent.
            EXPECT_EQ(routines(*f), std::vector<std::string>(agent ? 0 : 1, "4ED0"));
        }
    }
}

// After a frame with no objects, both pages must hold the same picture.
TEST(FlightScreens, FlightFrameCopiesTheShownPageAndSetsThePointerBox) {
    auto f = kit::space_fixture();
    SpaceGame& g = f->game;
    space_poke_word(g, kObjectCount, 0);
    space_poke_word(g, kCurrentObject, 0xFFFF);
    space_poke_word(g, kShipDrawing, 100);
    // Starts at 1 so that the 0 read afterwards shows it was cleared.
    space_poke_word(g, kStationsRun, 1);
    g.ui_mode = true;  // no drawn pointer on the shown page
    init_space_screen(g);
    flight_frame(g);
    EXPECT_EQ(space_peek_word(g, 0x0353), 11);
    EXPECT_EQ(space_peek_word(g, kStationsRun), 0);
    EXPECT_EQ(space_peek_word(g, kScrollDirection), 0);
    EXPECT_EQ(g.pointer_box, (std::array<std::int16_t, 4>{506, 624, 67, 192}));
    EXPECT_EQ(g.system_view_mode, -1);
    const Bytes p0 = engine::fb::planar_to_indexed(g.assets.fb, 0);
    const Bytes p1 = engine::fb::planar_to_indexed(g.assets.fb, 1);
    // mismatch walks p1 alongside p0 and needs it to be at least as long, which holds as both are
    // pages of one framebuffer. Reaching p0's end means the pages are equal.
    const auto diff = std::mismatch(p0.begin(), p0.end(), p1.begin());
    EXPECT_EQ(diff.first, p0.end()) << "first difference at pixel " << (diff.first - p0.begin());
}

}  // namespace
