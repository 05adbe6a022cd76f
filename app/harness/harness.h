#pragma once

// The script harness runs: reading a script file, and the set-up of the ground and the
// character-generation stages under the harness host. The entries main calls are declared in
// app/mode_entries.h.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/result.h"
#include "ks1/ground/state/state.h"

namespace app::harness {

// The script text; "<path>: <reason>" when the file cannot be read, exceeds 1 MiB or is not
// UTF-8.
engine::Result<std::string> read_script(const std::filesystem::path& path);

// A KS4_FAULT value "delay_entry:<tick>", "delay_body:<tick>" or "elapse_nested:<tick>"; the
// tick is decimal with an optional leading "+". None for any other value.
std::optional<ks1::PendingFault> parse_fault(std::string_view value);

}  // namespace app::harness
