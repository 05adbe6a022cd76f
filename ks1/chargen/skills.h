#pragma once

#include <cstdint>

namespace ks1 {
struct Roster;
class CgScreen;
}  // namespace ks1

// Skill rules shared by the character generation and the inventory screens.
namespace ks1::skills {

// The process-wide unused-skills flag: 1 while the look setting disables the skills the game
// never uses (the chargen lists skip them, the inventory's skill pages read them as 0). 0 until
// the settings set it.
std::uint8_t unused_skills_flag();
void set_unused_skills_flag(std::uint8_t value);

// Whether a record slot is one of the 34 unused skills.
bool is_unused_slot(std::uint8_t slot);

// Adds b levels of skill a to the character in training and keeps the skill list panel (16
// rows from row 66) up to date; a characteristic skill goes to the characteristic instead. The
// levels added: 0 for an unused skill gained, or a level that would fall below 0.
std::int8_t add_skill(Roster& roster, CgScreen& screen, std::uint8_t a, std::int8_t b);

}  // namespace ks1::skills
