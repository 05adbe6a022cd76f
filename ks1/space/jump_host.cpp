#include "ks1/space/jump_host.h"

#include "ks1/space/space_game.h"
#include "ks1/space/space_text.h"

namespace ks1::jump_host {
namespace {

// Widths compare as 16-bit signed values.
std::int16_t width_of(const SpaceGame& game, engine::ByteView text) {
    return static_cast<std::int16_t>(state::space_text_width(game, text));
}

bool ends_clause(const engine::Bytes& word) {
    if (word.empty()) return false;
    const std::uint8_t c = word.back();
    return c == ',' || c == '.' || c == ':' || c == ';';
}

engine::Bytes join(const std::vector<engine::Bytes>& words, std::size_t from, std::size_t to) {
    engine::Bytes line;
    for (std::size_t i = from; i < to; ++i) {
        if (i > from) line.push_back(' ');
        line.insert(line.end(), words[i].begin(), words[i].end());
    }
    return line;
}

}  // namespace

std::vector<engine::Bytes> wrap_text(const SpaceGame& game, engine::ByteView text,
                                     std::int16_t width) {
    std::vector<engine::Bytes> words(1);
    for (const std::uint8_t c : text) {
        if (c == ' ')
            words.emplace_back();
        else
            words.back().push_back(c);
    }
    std::vector<engine::Bytes> lines;
    std::size_t k = 0;
    while (k < words.size()) {
        std::size_t end = k + 1;  // the first word is always taken
        while (end < words.size() && width_of(game, join(words, k, end + 1)) <= width) ++end;
        if (end < words.size() && !ends_clause(words[end - 1])) {
            for (std::size_t j = end - 1; j > k; --j) {
                if (!ends_clause(words[j - 1])) continue;
                if (width_of(game, join(words, k, j)) >= width / 2) end = j;
                break;
            }
        }
        lines.push_back(join(words, k, end));
        k = end;
    }
    return lines;
}

}  // namespace ks1::jump_host
