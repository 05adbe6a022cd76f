#pragma once

#include <string>
#include <string_view>

namespace engine::utf8 {

// The text form of raw bytes: well-formed UTF-8 is kept exactly, and each maximal ill-formed
// subsequence becomes U+FFFD. Never fails.
std::string lossy(std::string_view bytes);

// The Unicode scalars of lossy(bytes).
std::u32string scalars(std::string_view bytes);

}  // namespace engine::utf8
