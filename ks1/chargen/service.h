#pragma once

#include <cstdint>

#include "ks1/chargen/career.h"
#include "ks1/chargen/record.h"
#include "ks1/chargen/screen.h"

// Enlistment, the draft and the terms of service of the character in training.
namespace ks1::service {

// Puts the character into a service, by enlistment or the draft, and adds the automatic
// skills; true when a menu was left without a choice while a character is being made.
bool enlist(Roster& roster, CgScreen& screen);

// One four-year term. Outcome 0 the character died, 1 the term was completed, 2 the character
// left the service after an injury.
career::StepResult serve_term(Roster& roster, CgScreen& screen);

// The highlight callback of the skill-table menu: previews the six skills of table `index`.
void show_table_skills(Roster& roster, CgScreen& screen, std::uint16_t index);

}  // namespace ks1::service
