#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ks1/space/space_game.h"
#include "ks1/space/space_image.h"

// The jump tables written into a space stage's image for the jump tests.
namespace space_jump_test {

// Systems "Sys0".."Sys7", map cells (10 + 10p, 20p, 8, 30), label rows at y 30 + 10r, x 50
// without labels, reach table 0 from every system: positions 1 and 2, every text of the jump
// screen long enough to print; the party at system 0 with a rating-1 drive, Navigation and the
// near jump program running and 120 tons of fuel.
inline void write_jump_tables(ks1::SpaceGame& g) {
    using namespace ks1;
    const auto word = [&](std::uint16_t at, std::uint16_t v) { state::space_poke_word(g, at, v); };
    const auto text = [&](std::uint16_t at, std::string_view t) {
        for (std::size_t i = 0; i < t.size(); ++i)
            state::space_poke_byte(g, static_cast<std::uint16_t>(at + i),
                                   static_cast<std::uint8_t>(t[i]));
        state::space_poke_byte(g, static_cast<std::uint16_t>(at + t.size()), 0);
    };
    for (std::uint16_t s = 0; s < 8; ++s) {
        text(static_cast<std::uint16_t>(0x5000 + 8 * s), "Sys" + std::to_string(s));
        word(static_cast<std::uint16_t>(1153 + 4 * s), static_cast<std::uint16_t>(0x5000 + 8 * s));
        word(static_cast<std::uint16_t>(1155 + 4 * s), 0x261D);
        state::space_poke_byte(g, static_cast<std::uint16_t>(376 + s), 0b110);
        word(static_cast<std::uint16_t>(1310 + 8 * s), static_cast<std::uint16_t>(10 + 10 * s));
        word(static_cast<std::uint16_t>(1312 + 8 * s), static_cast<std::uint16_t>(20 * s));
        word(static_cast<std::uint16_t>(1314 + 8 * s), 8);
        word(static_cast<std::uint16_t>(1316 + 8 * s), 30);
        state::space_poke_byte(g, static_cast<std::uint16_t>(1482 + s),
                               static_cast<std::uint8_t>(s));
        state::space_poke_byte(g, static_cast<std::uint16_t>(1490 + s),
                               static_cast<std::uint8_t>(s));
    }
    for (std::uint16_t r = 0; r < 12; ++r) {
        const auto at = static_cast<std::uint16_t>(1374 + 9 * r);
        word(at, static_cast<std::uint16_t>(30 + 10 * r));
        word(static_cast<std::uint16_t>(at + 2), 50);
        word(static_cast<std::uint16_t>(at + 4), 0);
        state::space_poke_byte(g, static_cast<std::uint16_t>(at + 8), 7);
    }
    for (const std::uint16_t t :
         {4916, 4934, 4948, 4972, 4995, 5016, 5037, 5050, 5068, 5097, 5114, 5123, 5149})
        text(t, "T" + std::to_string(t));
    text(5097, "Jump-? ok");
    state::set_party_byte(g, 6, 0);
    state::set_party_byte(g, 172, 0x24);
    state::set_party_byte(g, 173, 0x29);
    state::set_party_byte(g, 193, 1);
    state::set_party_byte(g, 252, 120);
}

}  // namespace space_jump_test
