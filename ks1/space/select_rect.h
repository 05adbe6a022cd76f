#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/core/result.h"
#include "ks1/space/station_dispatcher.h"

// The box chooser of the station screens: the current box blinks, the arrows move it, Enter,
// Esc, F1..F10, hot keys and clicks choose.
namespace ks1::state {

inline constexpr std::uint16_t kBoxTable = 0x48D3;   // 9-byte entries: four words, box number
inline constexpr std::uint16_t kScanChars = 0x27A5;  // the character of each scan code
inline constexpr std::uint32_t kBlinkTicks = 9;

// The chosen index, 0xFFFF for Esc, or none when an agent stopped driving the game while the
// chooser waited (agent_check only). Leaves the hidden page selected and the key byte 0.
std::optional<std::uint16_t> select_rect(SpaceGame& game, std::span<const MenuEntry> boxes,
                                         std::size_t count, std::int16_t current,
                                         std::uint8_t highlight, std::uint8_t normal,
                                         std::optional<engine::ByteView> hot_keys,
                                         bool agent_check);

// The outline of box `index` in the colour, write mode replace, on the current page, when the
// index names one of the `count` boxes.
void unhighlight_rect(SpaceGame& game, std::span<const MenuEntry> boxes, std::size_t count,
                      std::int32_t index, std::uint8_t colour);

}  // namespace ks1::state
