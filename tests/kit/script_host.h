#pragma once

#include <filesystem>
#include <string_view>

#include "engine/io/harness.h"

namespace kit {

// A harness host over an input script: the script's checkpoint lines become its clock
// checkpoints, every other line its input, as the harness loader splits them. The script must
// parse (a test failure otherwise).
engine::harness::HarnessHost script_host(std::string_view script,
                                         const std::filesystem::path& dump_root);

}  // namespace kit
