#pragma once

#include <array>
#include <cstdint>

#include "tests/kit/bytes.h"
#include "tests/kit/pictures.h"

// Picture files of the ground screens whose pictures tell apart by their sizes and palettes.
namespace kit {

// Picture n of numbered_pictures: rows 10 + n, 1 + n % 3 bytes a row, palette byte i = 16n + i,
// pixels of colour 1 + n % 15.
PicFile numbered_picture(unsigned n);
// A container of `count` numbered pictures.
Bytes numbered_pictures(unsigned count);

}  // namespace kit
