#include "tests/kit/road_ground.h"
#include "ks1/ground/render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/io/input.h"
#include "engine/present/textlog.h"
#include "ks1/display/pages.h"
#include "ks1/display/text.h"
#include "ks1/display/text_window.h"
#include "ks1/ground/items/cells.h"
#include "ks1/ground/landing.h"
#include "ks1/ground/menus/ground_menu.h"
#include "ks1/ground/render/main_screen.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state/state_loop.h"
#include "ks1/ground/walk/objects.h"
#include "ks1/machine/memory_access.h"
#include "tests/kit/fake_host.h"
#include "tests/kit/road_folder.h"
#include "tests/kit/road_save.h"
#include "tests/kit/screen.h"

namespace {

using engine::input::InputEvent;
using engine::input::Key;
using engine::input::KeyUp;
using ks1::GroundGame;
namespace ci = ks1::commands_items;
namespace state = ks1::state;

constexpr std::uint16_t kUp = 0x148, kLeft = 0x14B, kF1 = 0x13B, kEsc = 27;
constexpr std::uint16_t kRow = 0x6B6C, kCol = 0x63F5, kFacing = 0x00E1, kLevel = 0x00E8;
constexpr std::uint16_t kWelcomeSegment = 0x8800;
constexpr std::uint16_t kTakenBits = 108;  // party block: the taken-object bits
constexpr std::uint16_t kEnter = 13;
constexpr std::uint16_t kIntroBits = 0xC1;  // party block: bit 7, the intro is to come
constexpr std::uint8_t kIntroBit = 0x80;

// A stop of the road: its keys, then what it shows once the game has been idle a while.
struct Stop {
    const char* name;
    std::vector<std::uint16_t> keys;
    std::function<void(const GroundGame&)> check;
};

// Plays the stops one after the other: each key pressed and released, then some idle ticks
// (fewer than a message box stays up), the stop's check, the next stop; the run ends after the
// last.
class StopsHost : public kit::FakeHost {
public:
    static constexpr int kIdleTicks = 60;
    const GroundGame* game = nullptr;
    std::vector<Stop> stops;
    std::size_t next = 0;
    int idle = 0;

    InputEvent poll_event(engine::Clock& clock) override {
        // Past the last stop, Esc leaves any menu a failed stop left open, so the loop ends.
        if (stop && events.empty()) events.push_back(Key{kEsc});
        if (events.empty() && !stop && ++idle > kIdleTicks) {
            idle = 0;
            if (next > 0) {
                SCOPED_TRACE(stops[next - 1].name);
                stops[next - 1].check(*game);
            }
            if (next == stops.size()) {
                stop = true;
            } else {
                for (const std::uint16_t k : stops[next].keys) {
                    events.push_back(Key{k});
                    events.push_back(KeyUp{k});
                    for (int i = 0; i < 10; ++i) events.push_back(engine::input::Idle{});
                }
                ++next;
            }
        }
        return FakeHost::poll_event(clock);
    }
};

std::uint32_t ds(const GroundGame& game, std::uint16_t at, unsigned width) {
    return state::peek_ds(game, at, width);
}

// The text of the shown page's runs in the message box (rows 169 on, left of the panel), in
// reading order.
std::string message_box(const GroundGame& game) {
    const unsigned page = ks1::menu::page_of_cell(game, ks1::render::shown_cell(game));
    std::vector<engine::textlog::TextRun> runs;
    for (const auto& run : engine::textlog::page_text(game.screen, page).shown)
        if (run.y >= 169 && run.x < 192) runs.push_back(run);
    std::ranges::sort(
        runs, [](const auto& a, const auto& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::string out;
    std::int64_t y = -1, pen = 0;
    for (const auto& r : runs) {
        if (!out.empty() && (r.y != y || r.x > pen)) out += ' ';
        out.append(r.text.begin(), r.text.end());
        y = r.y;
        pen = r.x + r.width;
    }
    return out;
}

std::string segment_text(const GroundGame& game, std::uint16_t segment) {
    const auto it = game.memory.segments.find(segment);
    if (it == game.memory.segments.end()) return {};
    return std::string(it->second.begin(),
                       std::find(it->second.begin(), it->second.end(), std::uint8_t{0}));
}

// The walk from the start (22, 6) to the cell east of the talker, facing west, and the talk:
// the talker's answer in the message box.
std::vector<Stop> walk_and_talk() {
    return {
        {"the walk",
         {kUp, kUp, kLeft},
         [](const GroundGame& g) {
             EXPECT_EQ(ds(g, kRow, 2), 2u * kit::kRoadTalkerRow);
             EXPECT_EQ(ds(g, kCol, 2), 2u * (kit::kRoadTalkerCol + 1));
             EXPECT_EQ(ds(g, kFacing, 2), 6u);
             EXPECT_EQ(message_box(g).find(kit::kRoadTalkText), std::string::npos);
         }},
        {"the talk",
         {'c'},
         [](const GroundGame& g) {
             EXPECT_NE(message_box(g).find(kit::kRoadTalkText), std::string::npos)
                 << message_box(g);
         }},
    };
}

// Member 0's cell that holds an instance of the object; -1 when none does.
int object_cell(const GroundGame& game) {
    for (std::uint16_t s = 0; s < ci::kCells; ++s) {
        const std::int16_t w = ci::cell_word(game, 0, s);
        if (w > 0 &&
            state::party_peek_byte(game, ci::instance_place(static_cast<std::uint16_t>(w))) ==
                kit::kRoadObjectId)
            return s;
    }
    return -1;
}

// The road's walk and stops over the road folder's world, through the ground's main loop as the
// window runs it: the talker answers, the object moves into the leader's pack, the door enters
// the annex.
TEST(RoadGround, TheWalksStopsTalkTakeAndEnterTheAnnex) {
    const kit::TextLogOn log_on;
    GroundGame game = kit::road_game();
    auto host = std::make_unique<StopsHost>();
    StopsHost& h = *host;
    h.game = &game;
    game.host = std::move(host);
    const auto at = [](const GroundGame& g, std::uint8_t row, std::uint8_t col) {
        EXPECT_EQ(ds(g, kRow, 2), 2u * row);
        EXPECT_EQ(ds(g, kCol, 2), 2u * col);
    };
    bool entered = false;
    h.stops = walk_and_talk();
    const std::vector<Stop> north = {
        {"the object's cell",
         {kUp, kUp},
         [&](const GroundGame& g) {
             at(g, kit::kRoadObjectRow, kit::kRoadObjectCol);
             EXPECT_EQ(object_cell(g), -1);
             const auto cell = ks1::walk::cell_at(g, kit::kRoadObjectRow, kit::kRoadObjectCol);
             EXPECT_NE(state::peek(g, cell.segment, cell.offset, 1) >> 1, 0u);
         }},
        {"the take",
         {'i', kF1, kF1},
         [&](const GroundGame& g) {
             EXPECT_GE(object_cell(g), 0);
             EXPECT_EQ(segment_text(g, ks1::render::kHostTextSegment),
                       std::string(kit::kRoadObjectName) + " taken.");
             EXPECT_EQ(state::party_peek_byte(g, kTakenBits) & 1u, 1u);
             const auto cell = ks1::walk::cell_at(g, kit::kRoadObjectRow, kit::kRoadObjectCol);
             EXPECT_EQ(state::peek(g, cell.segment, cell.offset, 1) >> 1, 0u);
         }},
        {"the door",
         {kUp},
         [&](const GroundGame& g) {
             entered = true;
             EXPECT_EQ(ds(g, kLevel, 1), 1u);
             at(g, kit::kRoadAnnexRow, kit::kRoadAnnexCol);
             EXPECT_EQ(segment_text(g, kWelcomeSegment),
                       "Welcome to " + std::string(kit::kRoadAnnexName));
             EXPECT_GE(object_cell(g), 0);
         }},
    };
    h.stops.insert(h.stops.end(), north.begin(), north.end());
    state::run_main_loop(game, false);
    EXPECT_EQ(h.next, h.stops.size());
    EXPECT_TRUE(entered);
}

// A new game: the party generated as the program generates it arrives, after the intro's five
// messages, on the road of world 2 at its start cell, and the road's walk there reaches the
// talker as on world 0's road.
TEST(RoadGround, ANewPartyArrivesOnWorldTwosRoadAndMeetsTheTalker) {
    const kit::TextLogOn log_on;
    GroundGame game = kit::road_boot(kit::road_new_party());
    ASSERT_NE(state::party_peek_byte(game, kIntroBits) & kIntroBit, 0u);
    auto host = std::make_unique<StopsHost>();
    StopsHost& h = *host;
    h.game = &game;
    game.host = std::move(host);
    h.stops = {
        {"the intro",
         {kEnter, kEnter, kEnter, kEnter, kEnter},
         [&](const GroundGame& g) {
             EXPECT_EQ(ds(g, ks1::render::kIntroDone, 1), 1u);
             EXPECT_EQ(state::party_peek_byte(g, 6), 2u);
             EXPECT_EQ(state::party_peek_byte(g, 7), 0u);
             EXPECT_EQ(ds(g, kLevel, 1), 0u);
             EXPECT_EQ(ds(g, kRow, 2), 2u * 22);
             EXPECT_EQ(ds(g, kCol, 2), 2u * 6);
         }},
    };
    for (Stop& stop : walk_and_talk()) h.stops.push_back(std::move(stop));
    ks1::landing::main_loop(game);
    EXPECT_EQ(h.next, h.stops.size());
}

}  // namespace

namespace {

// The party command by keys on the road's world, through the ground's main loop: P shows the
// party menu, whose first item breaks the party up; at the road's start, inside the starport
// area, the game refuses it with its message and the party stays together.
TEST(RoadGround, ThePartyMenuAnswersInsideTheStarportArea) {
    GroundGame game = kit::road_game();
    auto host = std::make_unique<StopsHost>();
    StopsHost& h = *host;
    h.game = &game;
    h.stops = {{"break up", {'p', kF1}, [](const GroundGame& g) {
                    EXPECT_EQ(ds(g, ks1::dseg::kBrokenUp, 2), 0u);
                    EXPECT_EQ(segment_text(g, ks1::render::kHostTextSegment),
                              "You can't break your party in the Starport area.");
                }}};
    game.host = std::move(host);
    state::run_main_loop(game, false);
    EXPECT_EQ(h.next, h.stops.size());
}

// The marching-order menu over the road's boxes (the O key's menu, Esc at once): the outline of
// its current item lands on the front formation place, from the box's row and column down the
// box's height and across its width, and is left in the erase colour.
TEST(RoadGround, TheMarchingOrderMenuOutlinesTheFrontPlace) {
    GroundGame game = kit::road_game();
    auto host = std::make_unique<kit::FakeHost>();
    host->events.push_back(Key{kEsc});
    game.host = std::move(host);
    constexpr std::uint8_t kOutline = 6, kErase = 8;
    EXPECT_EQ(ks1::menu::choose_rect(game, kit::kMarchingMenu, ks1::kDataSegment, 5, 0, kOutline,
                                     kErase, 0, 0),
              0xFFFF);
    const auto [x, y] = kit::kRoadMarchingPlaces[0];
    const unsigned page = ds(game, 0x52F4, 1) & 1;  // the shown page: bit 0 of the display byte
    const auto erased = [&](int row, int col) {
        return kit::peek_pixel(game.screen, page, row, col) == kErase;
    };
    for (int col = x; col <= x + 27; ++col) {
        EXPECT_TRUE(erased(y, col) && erased(y + 14, col)) << col;
    }
    for (int row = y; row <= y + 14; ++row) {
        EXPECT_TRUE(erased(row, x) && erased(row, x + 27)) << row;
    }
    EXPECT_FALSE(erased(y + 7, x + 13));
}

}  // namespace

namespace {

// The starport's texts as the road folder's ground font prints them, broken by the text
// window's rule (six pixels a character): every character of each line stands inside its
// window, none past its right edge or off the screen (with 8-pixel advances the purchase prompt
// lost its "Pay" and the information desk's paragraph ran off the screen at "their d").
TEST(RoadGround, TheStarportTextsFitTheirWindows) {
    const kit::TextLogOn log_on;
    GroundGame game = kit::road_game();
    namespace shop = ks1::shop_menu;
    const struct {
        shop::TextWindow window;
        std::string text;
    } cases[] = {
        {shop::kStarportWindow, "Buy one unit, All or Pay"},
        {{5, 6, 309, 164, 21, 1}, "Fuel, cargo and guns are sold at their desks."},
        {{5, 6, 309, 164, 21, 1},
         "Launch from the field east of the port to jump to another system."},
    };
    for (const auto& [window, text] : cases) {
        shop::set_text_window(game, window);
        const unsigned page = ks1::menu::page_of_cell(game, ks1::menu::kDrawPage);
        engine::textlog::reset(game.screen);
        shop::print_wrapped(
            game, engine::ByteView(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            true, 15);
        const std::vector<engine::textlog::TextRun> runs =
            engine::textlog::page_text(game.screen, page).drawn;
        std::string printed = kit::text_of(runs), wanted = text;
        std::erase(printed, ' ');
        std::erase(wanted, ' ');
        EXPECT_EQ(printed, wanted) << text;
        for (const auto& run : runs)
            EXPECT_LE(run.x + run.ink_width, window.left + window.width)
                << text << ": '" << char(run.text[0]) << "' at " << run.x;
    }
}

}  // namespace

namespace {

// A message shown over a longer one in the message box: the box is painted again first, so
// the shown page's text is the new message alone, not its end after the old one's tail.
TEST(RoadGround, AShorterMessageReplacesTheLongerOneInTheBox) {
    const kit::TextLogOn log_on;
    GroundGame game = kit::road_game();
    ks1::render::show_message(game, engine::bytes_of("Please wait, loading digitized sounds ..."));
    ks1::render::show_message(game, engine::bytes_of("You have arrived."));
    EXPECT_EQ(message_box(game), "You have arrived.");
}

}  // namespace
