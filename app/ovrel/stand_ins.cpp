/*
 * Follows one far pointer in the ground image to its text, checking table entry, segment and
 * offset before reading.
 */
#include "app/ovrel/stand_ins.h"

#include <algorithm>

namespace app::side_panel {

std::optional<std::string> ds_table_string(engine::ByteView image, std::size_t table,
                                           std::size_t i) {
    constexpr std::size_t kMaxText = 64;
    const std::size_t at = table + 4 * i;
    // Dividing the room left, rather than multiplying i, keeps a huge index from wrapping past the
    // check.
    if (table > image.size() || i > (image.size() - table) / 4 || image.size() - at < 4)
        return std::nullopt;
    const auto word = [&](std::size_t k) {
        return static_cast<std::uint16_t>(image[k] | (image[k + 1] << 8));
    };
    if (word(at + 2) != kGroundSegment) return std::nullopt;
    const std::size_t offset = word(at);
    if (offset >= image.size()) return std::nullopt;
    const auto rest = image.subspan(offset, std::min(kMaxText, image.size() - offset));
    // With no NUL in reach, the text ends after 64 bytes or at the image's end.
    const auto end = std::ranges::find(rest, std::uint8_t{0});
    const std::string text(rest.begin(), end);
    if (text.empty() || !std::ranges::all_of(text, [](char c) { return c >= 32 && c <= 126; }))
        return std::nullopt;
    return text;
}

}  // namespace app::side_panel
