/*
 * Turns palette text into byte values and builds the starting DAC table and a register set. The
 * three public functions share no state; parse goes token by token and gives up on the whole text
 * at the first bad one.
 */
#include "engine/data/pal.h"

namespace engine::pal {

namespace {

// Space, tab, line feed, form feed and carriage return; not the vertical tab.
bool is_space(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace

bin::Decoded<Bytes> parse(ByteView text) {
    // This pass runs over the whole text first, so a non-ASCII byte is reported even when a bad
    // number comes before it.
    for (std::uint8_t c : text)
        if (c >= 0x80) return bin::fail(bin::Bad{"pal: not ascii"});
    Bytes values;
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_space(text[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && !is_space(text[end])) ++end;
        std::size_t k = i;
        if (text[k] == '+') ++k;
        // A '+' with no digits after it is an error, not zero.
        if (k == end) return bin::fail(bin::Bad{"pal: value"});
        unsigned value = 0;
        for (; k < end; ++k) {
            const std::uint8_t c = text[k];
            if (c < '0' || c > '9') return bin::fail(bin::Bad{"pal: value"});
            value = value * 10 + (c - '0');
            // Testing after each digit keeps value at or below 255 * 10 + 9 = 2559, so a long run
            // of digits cannot wrap round.
            if (value > 255) return bin::fail(bin::Bad{"pal: value"});
        }
        values.push_back(static_cast<std::uint8_t>(value));
        i = end;
    }
    if (values.empty()) return bin::fail(bin::Bad{"pal: empty"});
    return values;
}

Dac default_dac() {
    Dac dac{};
    for (unsigned c = 0; c < 64; ++c) {
        const unsigned i = (c >> 4) & 1;
        const unsigned red = 42 * ((c >> 2) & 1) + 21 * i;
        // The mask drops bits 3 and 5, so entries 6, 14, 38 and 46 become 42, 21, 0. Entry 22 has
        // bit 4 set and keeps the general rule, with green 42 + 21 = 63.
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
