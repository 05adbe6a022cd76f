#pragma once

// The three font faces that are part of the program, embedded at build time in face order:
// 0 Px437 IBM EGA 8x14, 1 IBM Plex Mono Regular, 2 VT323 Regular.

#include <cstddef>
#include <cstdint>
#include <span>

namespace app::fonts {

inline constexpr std::size_t kBuiltinFaceCount = 3;

// The bytes of face `face`; empty for a face number above 2.
std::span<const std::uint8_t> builtin_face(std::size_t face);

}  // namespace app::fonts
