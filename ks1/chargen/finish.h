#pragma once

#include <cstdint>

#include "ks1/chargen/record.h"
#include "ks1/chargen/screen.h"

namespace ks1 {
struct CgContext;
}

// Finishing a mustered-out character: the skill limit, the derived values and the name.
namespace ks1::finish {

// 0 finished, 1 aborted (Esc in the reduction menu or the name box).
std::uint8_t complete_character(Roster& roster, CgScreen& screen);

// The same, with Up and Down as hot keys of the context moving the skill cursor of the
// reduction loop while a person plays (no file set, no step hook).
std::uint8_t complete_character(Roster& roster, CgScreen& screen, CgContext& cg);

}  // namespace ks1::finish
