#pragma once

#include <cstdint>

#include "engine/present/fb.h"

// What a fill drawn piece by piece asks the text log once for the whole of it.
namespace engine::textlog {

// Whether a plain fill of the rectangle on `page` would change a run of the log: when not, no
// part of it would either, and a caller filling it row by row (a blit) need not tell the log of
// each row.
bool erase_meets_text(fb::Framebuffer& screen, std::uint64_t page, std::int64_t y, std::int64_t x,
                      std::int64_t height, std::int64_t width);

}  // namespace engine::textlog
