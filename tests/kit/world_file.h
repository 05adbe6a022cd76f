#pragma once

#include <cstddef>
#include <map>

#include "tests/kit/bytes.h"

namespace kit {

// A whole W.DAT as the game loader accepts it: `count` entries, each the given entry or else a
// small INSIDE map.
Bytes world_file(const std::map<std::size_t, Bytes>& entries, std::size_t count = 28);

}  // namespace kit
