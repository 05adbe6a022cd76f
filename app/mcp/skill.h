#pragma once

// The play skill: the server's one resource, and the "instructions" of its initialize answer.

#include <string_view>

namespace app::mcp::skill {

inline constexpr std::string_view kUri = "skill://ks1-play";
inline constexpr std::string_view kName = "KS1 play skill";
inline constexpr std::string_view kMimeType = "text/markdown";
inline constexpr std::string_view kDescription = "Read before the first gameplay decision.";

// The whole document, front matter and carriage returns included.
std::string_view document();

}  // namespace app::mcp::skill
