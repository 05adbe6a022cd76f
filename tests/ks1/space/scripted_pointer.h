#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "ks1/space/space_game.h"

// A pointer hook for the station choosers' waits: each mouse tick lets one tick pass on the
// game's clock and then does what the script holds for the new tick (a key, a click, ...).
namespace space_view_test {

class ScriptedPointer final : public ks1::SpacePointer {
public:
    std::map<std::uint32_t, std::function<void(ks1::SpaceGame&)>> at;
    std::uint32_t ticks = 0;

    void update_cursor(ks1::SpaceGame& game) override {
        game.clock->wait_tick();
        ++ticks;
        if (auto it = at.find(ticks); it != at.end()) it->second(game);
    }
    void hide_cursor(ks1::SpaceGame&) override {}
    void show_cursor(ks1::SpaceGame&) override {}
    std::pair<bool, std::uint16_t> redraw_tactical(ks1::SpaceGame&, std::uint16_t) override {
        return {false, 0};
    }
    void redraw_station(ks1::SpaceGame&) override {}
};

}  // namespace space_view_test
