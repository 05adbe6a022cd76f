#pragma once

// PNG files of test pictures, for looking at rendered screens: the program's own encoder.

#include <cstdint>
#include <filesystem>
#include <span>

#include "engine/core/result.h"

namespace kit {

// The PNG bytes of width x height pixels 0x00RRGGBB, row by row.
engine::Bytes png_rgb(std::uint32_t width, std::uint32_t height,
                      std::span<const std::uint32_t> pixels);

// Writes them to `path` (through a ".tmp" sibling), creating its folder.
void write_png(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
               std::span<const std::uint32_t> pixels);

}  // namespace kit
