#pragma once

#include <cstddef>
#include <map>

#include "tests/kit/bytes.h"

// The W.DAT entries of the places the built-in encounter data (assets/scenario/encounters.toml)
// names, so that a world init over a kit folder finds every encounter's area, level, rectangle
// and participant records.
namespace kit {

// Entry index -> an outdoor entry whose five level words all name one open map of 3 x 1
// sectors, with 33 object records (the participants go up to record 32). Entry 0 is not among
// them.
std::map<std::size_t, Bytes> encounter_place_entries();

}  // namespace kit
