#include "engine/data/pal.h"

namespace engine::pal {

Dac default_dac() {
    Dac dac{};
    for (unsigned c = 0; c < 64; ++c) {
        const unsigned i = (c >> 4) & 1;
        const unsigned red = 42 * ((c >> 2) & 1) + 21 * i;
        const unsigned green = (c & 0x17) == 6 ? 21 : 42 * ((c >> 1) & 1) + 21 * i;
        const unsigned blue = 42 * (c & 1) + 21 * i;
        dac[3 * c] = static_cast<std::uint8_t>(red);
        dac[3 * c + 1] = static_cast<std::uint8_t>(green);
        dac[3 * c + 2] = static_cast<std::uint8_t>(blue);
    }
    return dac;
}

std::optional<Registers> ega_registers(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 16) return std::nullopt;
    Registers regs{};
    for (std::size_t n = 0; n < 16; ++n) regs[n] = bytes[n] & 0x3F;
    return regs;
}

}  // namespace engine::pal
