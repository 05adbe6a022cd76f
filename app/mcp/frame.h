#pragma once

// The game screen as the MCP `view` tool and the route runs carry it: the last presented
// 320x200 frame as PNG bytes, and those bytes as base64 text.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/core/result.h"

namespace app::mcp {

namespace frame {

inline constexpr std::uint32_t kWidth = 320;
inline constexpr std::uint32_t kHeight = 200;
inline constexpr std::size_t kWords = std::size_t{kWidth} * kHeight;
inline constexpr std::string_view kNoFrame = "no complete 320x200 frame has been presented";

// The PNG bytes of the frame's 64,000 pixel words 0x00RRGGBB (top byte ignored), as the PNG
// encoder writes them (192,278 bytes); kNoFrame for any other number of words, the empty list
// before the first presented frame included.
engine::Result<engine::Bytes> png_320x200(std::span<const std::uint32_t> pixels);

// Appends one PNG chunk (the encoder's own chunk writer).
void png_chunk(engine::Bytes& out, std::string_view type, std::span<const std::uint8_t> data);

}  // namespace frame

// Standard base64 (RFC 4648) with "=" padding and no line breaks: 4 * ceil(n / 3) characters.
std::string base64_encode(std::span<const std::uint8_t> bytes);

}  // namespace app::mcp
