#include "engine/io/scancode.h"

#include <array>
#include <string_view>

namespace engine::harness {

namespace {

// Characters of the main keyboard rows, each at its scan code.
constexpr std::array<std::string_view, 4> kRows = {
    "\x01" "1234567890-=",  // scan codes 2..13 after the placeholder at 1
    "qwertyuiop[]",         // 16..27
    "asdfghjkl;'`",         // 30..41
    "\\zxcvbnm,./",         // 43..53
};
constexpr std::array<std::uint8_t, 4> kRowStart = {1, 16, 30, 43};

}  // namespace

std::optional<std::uint8_t> key_scancode(std::uint16_t word) {
    if (word >= 0x100) {
        if (word <= 0x1FF) return static_cast<std::uint8_t>(word & 0xFF);
        return std::nullopt;
    }
    switch (word) {
        case 8: return 14;
        case 9: return 15;
        case 13: return 28;
        case 27: return 1;
        case ' ': return 57;
        case '*': return 55;
        case '+': return 78;
        default: break;
    }
    char c = static_cast<char>(word);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (std::size_t r = 0; r < kRows.size(); ++r) {
        // The placeholder of the first row never matches a printable key.
        const std::size_t at = kRows[r].find(c);
        if (at != std::string_view::npos && !(r == 0 && at == 0))
            return static_cast<std::uint8_t>(kRowStart[r] + at);
    }
    return std::nullopt;
}

}  // namespace engine::harness
