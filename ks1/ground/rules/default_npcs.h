#pragma once

#include <string_view>

namespace ks1::compendium {

// The built-in rules text (assets/npcs.toml with CR LF line ends), used when no data/npcs.toml
// is read.
extern const std::string_view DEFAULT_NPCS_TOML;

}  // namespace ks1::compendium
