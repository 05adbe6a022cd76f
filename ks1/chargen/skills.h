#pragma once

#include <cstdint>

// Skill rules shared by the character generation and the inventory screens.
namespace ks1::skills {

// The process-wide unused-skills flag: 1 while the look setting disables the skills the game
// never uses (the chargen lists skip them, the inventory's skill pages read them as 0). 0 until
// the settings set it.
std::uint8_t unused_skills_flag();
void set_unused_skills_flag(std::uint8_t value);

// Whether a record slot is one of the 34 unused skills.
bool is_unused_slot(std::uint8_t slot);

}  // namespace ks1::skills
