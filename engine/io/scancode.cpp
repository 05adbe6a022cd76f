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

// The scan code of every character of those rows (0 for none), the first row and key holding
// it: a table rather than a search of the rows, as every key label drawn looks keys up.
constexpr std::array<std::uint8_t, 256> kRowCodes = [] {
    std::array<std::uint8_t, 256> out{};
    for (const Row& row : kRows)
        for (std::size_t at = 0; at < row.keys.size(); ++at) {
            std::uint8_t& code = out[static_cast<unsigned char>(row.keys[at])];
            if (code == 0) code = static_cast<std::uint8_t>(row.first + at);
        }
    return out;
}();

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
    if (const std::uint8_t code = kRowCodes[static_cast<unsigned char>(c)]; code != 0) return code;
    return std::nullopt;
}

}  // namespace engine::harness
