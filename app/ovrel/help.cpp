#include "app/ovrel/help.h"

#include <algorithm>
#include <array>

#include "engine/core/utf8.h"

namespace app::help {

namespace {

bool is_space(char32_t c) {
    static constexpr std::array<char32_t, 9> kOthers = {0x20,   0x85,   0xA0,   0x1680, 0x2028,
                                                        0x2029, 0x202F, 0x205F, 0x3000};
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x2000 && c <= 0x200A) ||
           std::ranges::find(kOthers, c) != kOthers.end();
}

// Marks dropped and typographic characters replaced.
std::u32string plain(std::u32string_view text) {
    std::u32string out;
    for (const char32_t c : text) {
        switch (c) {
            case U'#':
            case U'*':
            case U'`':
                break;
            case 0x2014:
            case 0x2013:
                out += U'-';
                break;
            case 0x2192:
                out += U"->";
                break;
            case 0x2018:
            case 0x2019:
                out += U'\'';
                break;
            case 0x201C:
            case 0x201D:
                out += U'"';
                break;
            case 0xD7:
                out += U'x';
                break;
            case 0x2264:
                out += U"<=";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string ascii(std::u32string_view line) {
    std::string out;
    for (const char32_t c : line) out += c < 0x80 ? static_cast<char>(c) : '?';
    return out;
}

// One input line wrapped greedily at `width`, words longer than it cut into pieces.
void wrap_line(std::u32string_view line, std::size_t width, std::vector<std::string>& out) {
    std::u32string current;
    bool emitted = false;
    const auto emit = [&] {
        out.push_back(ascii(current));
        current.clear();
        emitted = true;
    };
    for (std::size_t at = 0; at < line.size();) {
        if (is_space(line[at])) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < line.size() && !is_space(line[end])) ++end;
        for (std::size_t p = at; p < end;) {
            const std::u32string_view piece = line.substr(p, std::min(width, end - p));
            p += piece.size();
            if (!current.empty() && current.size() + 1 + piece.size() <= width) {
                current += U' ';
                current += piece;
            } else {
                if (!current.empty()) emit();
                current = piece;
            }
        }
        at = end;
    }
    if (!current.empty() || !emitted) emit();
}

}  // namespace

std::vector<std::string> plain_lines(std::string_view text, std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    const std::u32string all = plain(engine::utf8::scalars(text));
    std::vector<std::string> out;
    std::u32string_view rest = all;
    while (true) {
        const std::size_t lf = rest.find(U'\n');
        std::u32string_view line = rest.substr(0, lf);
        if (lf != std::u32string_view::npos && line.ends_with(U'\r')) line.remove_suffix(1);
        wrap_line(line, width, out);
        if (lf == std::u32string_view::npos) break;
        rest.remove_prefix(lf + 1);
        if (rest.empty()) break;  // a final line feed starts no further line
    }
    return out;
}

}  // namespace app::help
