#include "ks1/starport/buildings.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "ks1/display/pointer.h"
#include "ks1/ground/render/render.h"
#include "tests/ks1/starport/starport_fixture.h"

namespace {

using namespace starport_test;
namespace starport = ks1::starport;
namespace state = ks1::state;

// A host whose pointer button stays held for the first `held` polls.
class HeldHost : public kit::FakeHost {
public:
    int held = 0;
    int polls = 0;
    engine::PointerState pointer() override {
        return {static_cast<std::uint16_t>(polls < held ? 1 : 0), 100, 100};
    }
    engine::input::InputEvent poll_event(engine::Clock& clock) override {
        ++polls;
        return FakeHost::poll_event(clock);
    }
};

struct Door : Port {
    HeldHost* host_ = nullptr;
    explicit Door(std::uint8_t event) {
        auto h = std::make_unique<HeldHost>();
        host_ = h.get();
        game.host = std::move(h);
        game.mode = 0;
        state::poke_ds_byte(game, starport::kDoorEvent, event);
        state::poke_ds_byte(game, static_cast<std::uint16_t>(starport::kShopBackgrounds + event),
                            2);
        state::poke_ds_word(game, starport::kViewReset, 0x1234);
    }
    std::vector<std::uint16_t> view_words() const {
        std::vector<std::uint16_t> out;
        for (const std::uint16_t at : {0x717C, 0x7164, 0x7170, 0x7166})
            out.push_back(static_cast<std::uint16_t>(ds(at, 2)));
        return out;
    }
};

TEST(Buildings, TheFrameAroundEachBuilding) {
    struct Case {
        std::uint8_t event;
        std::size_t keys;  // read by the building
        bool view_reset;
    };
    // The imperial base reads a key; the weapons and general stores are left by Esc at their
    // first menu, the casino, closed with its bank at 0, by Esc after its text; the rental
    // office has no menu in this world (the offices have their own tests).
    for (const Case& c : {Case{11, 0, false}, Case{12, 1, true}, Case{16, 1, true},
                          Case{18, 1, true}, Case{19, 1, false}}) {
        SCOPED_TRACE(fmt::format("event {}", c.event));
        Door door(c.event);
        door.input({Key{c.event == 19 || c.event == 11 ? std::uint16_t{' '} : kEsc}});
        EXPECT_TRUE(starport::enter_building(door.game));
        EXPECT_EQ(door.host().events.size(), c.keys == 1 ? 0u : 2u);
        EXPECT_EQ(door.ds(starport::kViewReset, 2), c.view_reset ? 0xFFFFu : 0x1234u);
        EXPECT_EQ(door.view_words(), (std::vector<std::uint16_t>{54, 0, 112, 24}));
        EXPECT_EQ(door.ds(ks1::render::kInBuilding, 1), 0u);
        EXPECT_EQ(door.game.mode, 3);
    }
}

TEST(Buildings, TheImperialBaseShowsItsRefusal) {
    Door door(19);
    door.input({Key{' '}});
    std::string shown;
    door.host_->held = 0;
    starport::enter_building(door.game);
    for (const auto& [y, t] : kit::page_lines(door.game.screen, door.shown_page())) shown += t;
    EXPECT_NE(shown.find("\"You are not"), std::string::npos) << shown;
}

TEST(Buildings, OtherEventsChangeNothing) {
    for (const std::uint8_t event : {0, 10, 20, 255}) {
        Door door(event);
        const ks1::Ds before = door.game.memory.ds;
        const std::uint8_t mode = door.game.mode;
        EXPECT_FALSE(starport::enter_building(door.game));
        EXPECT_TRUE(before == door.game.memory.ds);
        EXPECT_EQ(door.game.mode, mode);
    }
}

TEST(Buildings, WithAMouseTheFrameWaitsForTheButtonToBeLetGo) {
    for (const int held : {0, 5}) {
        Door door(12);
        // The closed casino's text takes a key after the button is let go.
        std::vector<InputEvent> events(static_cast<std::size_t>(held), engine::input::Idle{});
        events.push_back(Key{kEsc});
        door.input(events);
        state::poke_ds_word(door.game, ks1::offices::kMousePresent, 1);
        door.host_->held = held;
        starport::enter_building(door.game);
        EXPECT_GE(door.host_->polls, held);
    }
    // Mode 8 stays 8.
    Door quiet(12);
    quiet.input({Key{kEsc}});
    quiet.game.mode = 8;
    starport::enter_building(quiet.game);
    EXPECT_EQ(quiet.game.mode, 8);
}

}  // namespace
