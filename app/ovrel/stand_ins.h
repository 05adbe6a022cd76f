#pragma once

// What the Ovrel page's tabs need of parts that are not built yet, with the least bodies the
// tabs need: the side panel's reader of the ground image's far-pointer name tables and the
// Test tab's entries.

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

namespace app::ovrel {

// The Test tab's entries for the shown sheet (its name; none past the end of the list), its
// number, the number of sheets and the note being typed. For now a heading with the sheet's
// name, or a text saying there is no sheet.
std::vector<PageEntry> test_tab_lines(const std::optional<std::string>& sheet, std::size_t number,
                                      std::size_t count, std::string_view note);

}  // namespace app::ovrel
