#pragma once

// Plain display lines of a help text: Markdown marks dropped, typographic characters replaced
// by plain ones, the rest of non-ASCII shown as "?", wrapped at a width in characters.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace app::help {

// The lines of `text` (UTF-8; ill-formed bytes count as one non-ASCII character each), every
// input line giving at least one. Width 0 counts as 1; the largest width does not wrap.
std::vector<std::string> plain_lines(std::string_view text, std::size_t width);

}  // namespace app::help
