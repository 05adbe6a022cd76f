#include "engine/io/scancode.h"

#include <array>
#include <string_view>

namespace engine::harness {

namespace {

// The characters of the main keyboard rows, from the scan code of each row's first key.
struct Row {
    std::uint8_t first;
    std::string_view keys;
};
constexpr std::array<Row, 4> kRows = {{
    {2, "1234567890-="},
    {16, "qwertyuiop[]"},
    {30, "asdfghjkl;'`"},
    {43, "\\zxcvbnm,./"},
}};

}  // namespace

std::optional<std::uint8_t> key_scancode(std::uint16_t word) {
    if (word >= 0x100) {
        if (word <= 0x1FF) return static_cast<std::uint8_t>(word & 0xFF);
        return std::nullopt;
    }
    switch (word) {
        case 8:
            return 14;
        case 9:
            return 15;
        case 13:
            return 28;
        case 27:
            return 1;
        case ' ':
            return 57;
        case '*':
            return 55;
        case '+':
            return 78;
        default:
            break;
    }
    char c = static_cast<char>(word);
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const Row& row : kRows) {
        const std::size_t at = row.keys.find(c);
        if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first + at);
    }
    return std::nullopt;
}

}  // namespace engine::harness
