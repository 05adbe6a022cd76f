#pragma once

// Party blocks and squad-turn ground scenes for the party panels' tests.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "app/panels/party_strip.h"
#include "engine/play/decision.h"
#include "tests/app/panels/ground_scene.h"

namespace kit {

// A party block with the named members present and placed (record byte 37 is 10), in the given
// marching order.
inline engine::Bytes party_block(const std::vector<std::string>& names,
                                 app::party_strip::Order order) {
    engine::Bytes b(258 + 256 * 5, 0);
    for (std::size_t m = 0; m < names.size(); ++m) {
        b[0] |= static_cast<std::uint8_t>(1u << m);
        std::copy(names[m].begin(), names[m].end(), b.begin() + 258 + 256 * m);
        b[258 + 256 * m + 37] = 10;
    }
    std::copy(order.begin(), order.end(), b.begin() + 1);
    return b;
}

// The game's marching-order screen: a "DE5E" menu whose first row box is the front place.
inline engine::play::Decision marching_decision() {
    engine::play::Decision d;
    d.context.program = "t";
    d.context.routine = "DE5E";
    d.row_boxes.push_back({0, 270, 4, 27, 15});
    return d;
}

// A squad-turn fight on a 40 x 40 map: Ada at (10, 10) and Bo at (12, 15), broken up, Bo
// acting, the turn open.
inline ks1::scene::Scene squad_fight_scene() {
    GroundScene g(40, 40);
    g.party(10, 10).walker(0, 10, 10).walker(1, 12, 15);
    ks1::scene::Scene s = g.build();
    s.party = party_block({"Ada", "Bo"}, {0, 1, 7, 7, 7});
    s.fight = true;
    s.combat.present = true;
    s.combat.squad_turn = true;
    s.combat.turn_open = true;
    s.broken = true;
    s.acting = 1;
    return s;
}

}  // namespace kit
