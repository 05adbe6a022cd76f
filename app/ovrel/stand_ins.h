#pragma once

// What the Ovrel page's tabs need of parts that are not built yet, with the least bodies the
// tabs need: the side panel's reader of the ground image's far-pointer name tables.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ovrel/layout.h"
#include "engine/core/result.h"

namespace app::side_panel {

// The ground data segment's number, which every far pointer of a name table holds.
inline constexpr std::uint16_t kGroundSegment = 0x3062;

// Entry i of the far-pointer table at `table` of the ground image (offset word, segment word
// that must be the ground segment): the NUL-terminated text it points to, at most 64 bytes,
// when it is not empty and every byte is printable ASCII; else none (also past the image).
std::optional<std::string> ds_table_string(engine::ByteView image, std::size_t table,
                                           std::size_t i);

}  // namespace app::side_panel
