#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/result.h"
#include "engine/play/decision.h"

// The 1990 button records and the options' rectangles taken from them, over any stage's image.
namespace ks1::lists {

// A 1990 button record: 9 bytes, top y, left x, height, width (16-bit little-endian), key byte
// (0 = no button).
struct ButtonRecord {
    std::int16_t y = 0;
    std::int16_t x = 0;
    std::int16_t height = 0;
    std::int16_t width = 0;
    std::uint8_t key = 0;
};
inline constexpr std::size_t kButtonBytes = 9;

// The record at `offset` of an image; none when it does not lie wholly inside.
std::optional<ButtonRecord> button_record(engine::ByteView image, std::size_t offset);

}  // namespace ks1::lists

namespace ks1::prompts {

// Preselects the first option that reads as a refusal or a plain continue ("no", "No...",
// "Continue..."); otherwise the default stays.
void set_safe_default(engine::play::Decision& decision);

// Appends the boxes of one button record to every option it stands for: a single Mouse event
// inside the button or a single Key event with the button's scancode.
void match_button(engine::play::Decision& decision, const lists::ButtonRecord& button);
// The boxes of the records first..last of a button table in a space image (offsets wrap at 16
// bits).
void match_screen_buttons(engine::play::Decision& decision, engine::ByteView image,
                          std::uint16_t start, std::uint16_t first, std::uint16_t last);
// A space button table: records from `start` up to the first with key byte 0, at most 7,281,
// each byte's offset wrapping at 16 bits.
std::vector<lists::ButtonRecord> space_button_table(engine::ByteView image, std::uint16_t start);
// Row boxes for the options that the records of a space button table stand for.
void match_screen_buttons(engine::play::Decision& decision, engine::ByteView image,
                          std::uint16_t start);

}  // namespace ks1::prompts
