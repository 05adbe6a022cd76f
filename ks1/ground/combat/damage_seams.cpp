#include "ks1/ground/combat/damage_seams.h"

#include <array>

#include <fmt/format.h>

namespace ks1::round {

adapters::RulesProfile npc_record(const GroundGame& game, std::uint8_t n) {
    static const compendium::Compendium kEmpty;
    return adapters::npc_profile(game, n, game.combat ? game.combat->compendium : kEmpty);
}

std::string npc_display_name(std::string_view label, std::uint8_t n) {
    const std::string plain = fmt::format("NPC {}", n);
    if (label == plain) return plain;
    return fmt::format("{} ({})", label, plain);
}

}  // namespace ks1::round

namespace ks1::fire {

void show_effect(GroundGame& game, std::int16_t number, std::uint16_t x, std::uint16_t y) {
    const std::array<std::uint16_t, 3> args = {static_cast<std::uint16_t>(number), x, y};
    trace::record_event(game.trace, "show_effect", args, 0, 0);
}

}  // namespace ks1::fire
