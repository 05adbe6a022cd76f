#include "ks1/ground/combat/combat_steps.h"

#include <algorithm>
#include <utility>
#include <variant>

namespace ks1::round {

void tick(GroundGame& /*game*/, const std::vector<squad::GroundCommand>& /*commands*/) {}

bool combat_key(GroundGame& /*game*/, std::uint8_t /*key*/) {
    return false;
}

bool current_def_flags(const GroundGame& game) {
    if (!game.combat || !game.combat->p1.encounter) return false;
    const RoundState& p1 = game.combat->p1;
    const auto def = std::ranges::find(p1.defs, p1.encounter->def, &Def::id);
    return def != p1.defs.end() && std::holds_alternative<ending::Locked>(def->end);
}

void set_acting_member(GroundGame& game, std::uint32_t cost) {
    if (!game.combat) return;
    RoundState& p1 = game.combat->p1;
    if (p1.encounter) return;
    const std::uint32_t ticks = 11 * cost;
    p1.pending += ticks;
    p1.explore_ticks += ticks;
    p1.walked += ticks;
}

void announce_and_wait(GroundGame& /*game*/, std::uint8_t /*unit*/) {}

void push_log(GroundGame& game, std::string text) {
    if (!game.combat) return;
    std::vector<std::string>& log = game.combat->p1.log;
    log.push_back(std::move(text));
    if (log.size() > kLogLines) log.erase(log.begin());
}

}  // namespace ks1::round
