#pragma once

#include <cstdint>

#include "ks1/chargen/record.h"
#include "ks1/chargen/screen.h"

// Stand-ins for the skill list and characteristic routines of the chargen screens until they
// are built: the rules without the skill list panel.
namespace ks1::skills {

// Changes a skill of the list by `levels` (a characteristic skill goes to attributes::raise);
// the change made.
std::int8_t add_skill(Roster& roster, CgScreen& screen, std::uint8_t id, std::int8_t levels);

}  // namespace ks1::skills

namespace ks1::attributes {

// Characteristic n grows by `change` (a byte added without sign), capped at 15; the change.
std::uint8_t raise(CgScreen& screen, std::uint8_t n, std::uint8_t change);

// The characteristic roll with its re-roll menu; true when it was aborted.
bool roll_step(Roster& roster, CgScreen& screen);

}  // namespace ks1::attributes
