#include "ks1/ground/walk/service_seams.h"

#include <string>

#include "engine/core/latin1.h"
#include "ks1/ground/render/render.h"
#include "ks1/ground/state_memory.h"

namespace ks1::combat {

std::uint16_t take_hit(GroundGame&, std::uint16_t, std::uint16_t, std::uint16_t) {
    return 0;
}
bool hit_npc(GroundGame&, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t) {
    return false;
}
void npc_dies(GroundGame&, std::uint16_t, std::uint16_t) {}
void char_dies(GroundGame&, std::uint16_t) {}
std::uint16_t party_fire(GroundGame&, std::uint16_t) {
    return 0;
}
std::uint16_t monster_attack(GroundGame&, std::uint16_t, std::uint16_t, std::uint16_t) {
    return 0;
}
void hit_party(GroundGame&, std::uint16_t, std::uint16_t) {}

}  // namespace ks1::combat

namespace ks1::walk {

void check_deaths(WalkCall&) {}
void shake_screen(WalkCall&, std::uint16_t, std::uint16_t) {}
std::uint16_t police_check(GroundGame&) {
    return 0;
}
void police_encounter(GroundGame&) {}

}  // namespace ks1::walk

namespace ks1::render {

void show_far_message(GroundGame& game, std::uint16_t offset, std::uint16_t segment) {
    std::string text;
    for (std::uint32_t at = offset; at <= 0xFFFF; ++at) {
        const auto byte = static_cast<std::uint8_t>(
            state::peek(game, segment, static_cast<std::uint16_t>(at), 1));
        if (byte == 0) break;
        engine::latin1::append_utf8(text, byte);
    }
    show_message(game, text);
}
void show_top_strip(GroundGame&) {}

}  // namespace ks1::render

namespace ks1::boot {

void set_palette_register(GroundGame&, std::uint16_t, std::uint8_t) {}
void set_palette_entry(GroundGame&) {}

}  // namespace ks1::boot

namespace ks1::menu {

std::uint16_t choose_rect(GroundGame&, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                          std::uint8_t, std::uint8_t, std::uint16_t, std::uint16_t) {
    return 0;
}

}  // namespace ks1::menu
