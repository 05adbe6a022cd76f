/*
 * Decodes nine-byte button records from a memory image and gives each decision option that a
 * button stands for that button's rectangle. button_record reads a single record and refuses one
 * that crosses the image's end, while space_button_table wraps at 64 KiB and stops at key 0. Both
 * match_screen_buttons overloads hand their records to match_button, which only appends to
 * row_boxes, so matching the same table twice adds the boxes twice.
 */
#include "ks1/play/buttons.h"

#include <string_view>
#include <variant>

#include "engine/io/scancode.h"

namespace ks1::lists {

std::optional<ButtonRecord> button_record(engine::ByteView image, std::size_t offset) {
    // The first test keeps the unsigned subtraction in the second from wrapping when the offset
    // lies past the end.
    if (offset > image.size() || image.size() - offset < kButtonBytes) return std::nullopt;
    auto word = [&](std::size_t at) {
        return static_cast<std::int16_t>(image[offset + at] | image[offset + at + 1] << 8);
    };
    return ButtonRecord{word(0), word(2), word(4), word(6), image[offset + 8]};
}

}  // namespace ks1::lists

namespace ks1::prompts {

namespace {

using engine::input::Key;
using engine::input::MouseEvent;
using engine::play::Decision;

bool starts_with_no(std::string_view label) {
    return label.size() >= 2 && (label[0] == 'n' || label[0] == 'N') &&
           (label[1] == 'o' || label[1] == 'O');
}

}  // namespace

void set_safe_default(Decision& decision) {
    for (const auto& o : decision.options) {
        if (o.id == "no" || starts_with_no(o.label) ||
            (o.label.size() >= 8 && o.label.starts_with("Continue"))) {
            decision.default_id = o.id;
            return;
        }
    }
}

void match_button(Decision& d, const lists::ButtonRecord& b) {
    if (b.key == 0) return;
    // Widened to 32 bits so that x + width cannot overflow 16. The far edges are exclusive: x 10
    // with width 20 covers columns 10 to 29.
    const std::int32_t x0 = b.x, y0 = b.y, x1 = x0 + b.width, y1 = y0 + b.height;
    for (std::size_t j = 0; j < d.options.size(); ++j) {
        const auto& input = d.options[j].input;
        // Options answered by several events, or by none, get no box.
        if (input.size() != 1) continue;
        bool hit = false;
        if (const auto* mouse = std::get_if<MouseEvent>(&input[0]))
            hit = mouse->col >= x0 && mouse->col < x1 && mouse->row >= y0 && mouse->row < y1;
        else if (const auto* key = std::get_if<Key>(&input[0]))
            hit = engine::harness::key_scancode(key->word) == b.key;
        if (hit) d.row_boxes.push_back({j, b.x, b.y, b.width, b.height});
    }
}

void match_screen_buttons(Decision& decision, engine::ByteView image, std::uint16_t start,
                          std::uint16_t first, std::uint16_t last) {
    // The 32-bit counter lets the loop end even when `last` is 65535.
    for (std::uint32_t i = first; i <= last; ++i) {
        const auto at = static_cast<std::uint16_t>(start + lists::kButtonBytes * i);
        if (auto b = lists::button_record(image, at)) match_button(decision, *b);
    }
}

std::vector<lists::ButtonRecord> space_button_table(engine::ByteView image, std::uint16_t start) {
    // 7281 records of 9 bytes take 65529 bytes, the most that fit in 64 KiB, so a table with no
    // end mark never wraps onto its own start.
    constexpr std::size_t kMaxRecords = 7281;
    std::vector<lists::ButtonRecord> table;
    if (image.size() < 0x10000) return table;
    const auto byte = [&](std::uint32_t at) { return image[at & 0xFFFF]; };
    const auto word = [&](std::uint32_t at) {
        return static_cast<std::int16_t>(byte(at) | (byte(at + 1) << 8));
    };
    for (std::size_t i = 0; i < kMaxRecords; ++i) {
        const std::uint32_t at = start + lists::kButtonBytes * i;
        const lists::ButtonRecord b{word(at), word(at + 2), word(at + 4), word(at + 6),
                                    byte(at + 8)};
        if (b.key == 0) break;
        table.push_back(b);
    }
    return table;
}

void match_screen_buttons(Decision& decision, engine::ByteView image, std::uint16_t start) {
    for (const auto& b : space_button_table(image, start)) match_button(decision, b);
}

}  // namespace ks1::prompts
